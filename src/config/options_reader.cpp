#include "config/options_reader.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <tcl.h>

namespace {

constexpr std::size_t excerpt_bytes = 60;

// Frees what Tcl_ParseCommand allocated for a long command, however the
// parse ended (freeing twice is harmless).
struct parse_guard {
    Tcl_Parse& parse;
    ~parse_guard() { Tcl_FreeParse(&parse); }
};

struct interp_deleter {
    void operator()(Tcl_Interp* ip) const { Tcl_DeleteInterp(ip); }
};

// The parser explains a syntax error only into an interpreter's result, so
// the faulty command is parsed again in a throwaway one: the game's own
// interpreter keeps its result and error state.
std::string parser_message(const char* start, int size)
{
    const std::unique_ptr<Tcl_Interp, interp_deleter> scratch(Tcl_CreateInterp());
    Tcl_Parse parse;
    const parse_guard guard{parse};
    if (Tcl_ParseCommand(scratch.get(), start, size, 0, &parse) == TCL_OK) return "syntax error";
    return Tcl_GetStringResult(scratch.get());
}

enum class word_kind { literal, substituted, expanded };

// A word's tokens: the word itself, then its components (text pieces,
// backslash sequences, variable and command substitutions).
word_kind word_value(const Tcl_Token* word, std::string& value)
{
    value.clear();
    if (word->type == TCL_TOKEN_EXPAND_WORD) return word_kind::expanded;
    for (int i = 1; i <= word->numComponents; i++) {
        const Tcl_Token& part = word[i];
        if (part.type == TCL_TOKEN_TEXT) {
            value.append(part.start, part.size);
        } else if (part.type == TCL_TOKEN_BS) {
            char buffer[TCL_UTF_MAX + 4];
            const int length = Tcl_UtfBackslash(part.start, nullptr, buffer);
            value.append(buffer, length);
        } else {
            return word_kind::substituted;
        }
    }
    return word_kind::literal;
}

std::string ignoring(const std::string& file_name, int line, std::string_view command, const char* reason)
{
    return file_name + ":" + std::to_string(line) + ": ignoring `" + command_excerpt(command) + "': " + reason;
}

// One parsed command: a setting, a warning, or nothing for a command of no
// words (comments and blank lines).
void take_command(const Tcl_Parse& parse, int line, const std::string& file_name, options_reading& reading)
{
    if (parse.numWords == 0) return;
    const std::string_view command(parse.commandStart, parse.commandSize);

    std::string words[3];
    bool expanded = false;
    const Tcl_Token* token = parse.tokenPtr;
    for (int w = 0; w < parse.numWords && w < 3 && !expanded; w++) {
        const word_kind kind = word_value(token, words[w]);
        if (kind == word_kind::substituted) {
            reading.warnings.push_back({line, ignoring(file_name, line, command,
                                                       "the options file only sets parameters to plain values, "
                                                       "without $ or [ ] substitution")});
            return;
        }
        expanded = kind == word_kind::expanded;
        token += 1 + token->numComponents;
    }
    if (expanded || parse.numWords != 3 || words[0] != "set") {
        reading.warnings.push_back(
            {line, ignoring(file_name, line, command, "the options file only sets parameters")});
        return;
    }
    reading.settings.push_back({std::move(words[1]), std::move(words[2]), line});
}

// The length of the UTF-8 character at `s` (well formed, or one of the
// forms Tcl itself keeps in strings: C0 80 for NUL and encoded surrogates),
// or 0 when the byte starts none.
std::size_t utf8_length(std::string_view s)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto continuation = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead == 0xC0) return continuation(1) && byte(1) == 0x80 ? 2 : 0;
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        return lead == 0xE0 && byte(1) < 0xA0 ? 0 : 3;   // no overlong forms
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;      // overlong
        if (lead == 0xF4 && byte(1) > 0x8F) return 0;      // beyond U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

std::string options_text_from_bytes(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            text += '\n';
            i += i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
        } else if (c == 0) {
            text += "\xC0\x80";
            i++;
        } else if (c < 0x80) {
            text += static_cast<char>(c);
            i++;
        } else if (const std::size_t length = utf8_length(bytes.substr(i))) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
            i++;
        }
    }
    return text;
}

options_reading read_options_text(std::string_view text, const std::string& file_name)
{
    options_reading reading;
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* counted = p;
    int line = 1;
    while (p < end) {
        const int size = static_cast<int>(std::min<std::ptrdiff_t>(end - p, INT_MAX));
        Tcl_Parse parse;
        const parse_guard guard{parse};
        if (Tcl_ParseCommand(nullptr, p, size, 0, &parse) != TCL_OK) {
            // The parser has skipped the blanks and comments before the
            // command by then; its first line is the one to name.
            const char* start = parse.commandStart;
            if (start == nullptr || start < counted || start > end) start = p;
            reading.syntax_error = parser_message(p, size);
            reading.syntax_error_line = line + static_cast<int>(std::count(counted, start, '\n'));
            break;
        }
        line += static_cast<int>(std::count(counted, parse.commandStart, '\n'));
        counted = parse.commandStart;
        take_command(parse, line, file_name, reading);

        const char* next = parse.commandStart + parse.commandSize;
        if (next <= p) break;   // nothing left but blanks and comments
        p = next;
    }
    return reading;
}

std::string quote_option_value(std::string_view value)
{
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"' || c == '$' || c == '[' || c == ']') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string command_excerpt(std::string_view command)
{
    const std::size_t line_end = command.find('\n');
    std::string_view shown = command.substr(0, line_end);
    while (!shown.empty() && (shown.back() == ';' || shown.back() == ' ' || shown.back() == '\t' ||
                              shown.back() == '\r')) {
        shown.remove_suffix(1);
    }
    bool cut = line_end != std::string_view::npos && line_end + 1 < command.size() &&
               command.find_first_not_of(" \t\r\n;", line_end) != std::string_view::npos;
    if (shown.size() > excerpt_bytes) {
        std::size_t length = excerpt_bytes;
        // Back up to the first byte of a UTF-8 character.
        while (length > 0 && (static_cast<unsigned char>(shown[length]) & 0xC0) == 0x80) length--;
        shown = shown.substr(0, length);
        cut = true;
    }
    std::string excerpt;
    for (char c : shown) {
        const unsigned char u = static_cast<unsigned char>(c);
        excerpt += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return cut ? excerpt + "..." : excerpt;
}
