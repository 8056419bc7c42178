// The options file as data: its `set NAME VALUE` lines are read with Tcl's
// own parser and nothing in it is run, so a command or a substitution in the
// file is reported instead of executed. The writer's quoting lives here too,
// so that both sides of the format agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One accepted `set` line: the variable's name and value as `set` would
// have taken them, and the line the command starts on (from 1).
struct option_setting {
    std::string name;
    std::string value;
    int line = 0;
};

// A command that was skipped, and the level-1 warning text that says so.
struct option_warning {
    int line = 0;
    std::string message;
};

struct options_reading {
    std::vector<option_setting> settings;
    std::vector<option_warning> warnings;
    // The parser's own message when the text is not a well-formed script
    // (an unmatched quote, brace or bracket). Settings read before the
    // faulty command are kept.
    std::optional<std::string> syntax_error;
    // The line the faulty command starts on (from 1); 0 without an error.
    int syntax_error_line = 0;
};

// The bytes of an options file as the text read_options_text takes, the
// same whatever the locale: UTF-8 characters as they stand (those beyond
// U+FFFF too), any other byte as the Latin-1 character of its value (so a
// file saved in another encoding still reads), NUL as Tcl's two-byte NUL,
// and CR LF or a lone CR as one line end.
std::string options_text_from_bytes(std::string_view bytes);

// Reads `text` (UTF-8, as Tcl holds strings); `file_name` only names the
// file in the warnings ("FILE:LINE: ignoring `COMMAND': ..."). Touches no
// interpreter the game uses.
options_reading read_options_text(std::string_view text, const std::string& file_name);

// A text value between double quotes, with every backslash, double quote,
// dollar sign and square bracket escaped, so that reading the line back
// gives exactly `value`.
std::string quote_option_value(std::string_view value);

// The start of a command for a message: its first line, at most about 60
// bytes (cut on a character boundary, "..." marking the cut), with control
// characters shown as '?' so that a file cannot drive the terminal.
std::string command_excerpt(std::string_view command);
