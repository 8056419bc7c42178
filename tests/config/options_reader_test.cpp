// The options file read as data: which lines set what, and what is refused.
#include <gtest/gtest.h>

#include "config/options_reader.h"

namespace {

// The value is the text left once Tcl quoting is undone, and the line counts from 1 and is the one
// the command starts on.
struct setting_case {
    const char* name;
    const char* value;
    int line;
};

// The message holds just the command's excerpt; warning() adds the file name, the line and the
// reason around it.
struct warning_case {
    int line;
    const char* message;
};

struct reader_case {
    const char* what;
    const char* text;
    std::vector<setting_case> settings;
    std::vector<warning_case> warnings;
};

// Expected for commands other than `set`, and also for `set` with too few or too many words. It is
// compared letter for letter with the reader's wording.
const char* const only_sets = "the options file only sets parameters";
// Expected when a word could get its value just by running a command or reading a variable, even
// if the line is otherwise a proper `set`.
const char* const no_substitution =
    "the options file only sets parameters to plain values, without $ or [ ] substitution";

std::string warning(int line, const std::string& command, const char* reason)
{
    return "options.txt:" + std::to_string(line) + ": ignoring `" + command + "': " + reason;
}

TEST(OptionsReader, AcceptsPlainSetLinesAndWarnsAboutTheRestWithTheirLines)
{
    const std::vector<reader_case> cases = {
        {"bare words, comments and blank lines",
         "# Glissora configuration file\n#\n\n# fov\nset fov 75\n\nset fullscreen true\n",
         {{"fov", "75", 5}, {"fullscreen", "true", 7}},
         {}},
        {"a quoted value with the writer's escapes",
         "set data_dir \"C:\\\\games\\\\\\[g\\] \\$HOME \\\"d\\\" {x} ;y\\\\\"\n",
         {{"data_dir", "C:\\games\\[g] $HOME \"d\" {x} ;y\\", 1}},
         {}},
        {"a braced value is taken as it stands", "set debug {[exec x] $y \\n}\n",
         {{"debug", "[exec x] $y \\n", 1}}, {}},
        {"backslash sequences and continued lines", "set a \"tab\\there\\u00e9\"\nset b {one \\\n   two}\nset c 3\n",
         {{"a", "tab\there\xc3\xa9", 1}, {"b", "one  two", 2}, {"c", "3", 4}},
         {}},
        {"two commands on a line", "set a 1; set b 2\n", {{"a", "1", 1}, {"b", "2", 1}}, {}},
        {"a name that is no parameter is still a variable", "set my_colour red", {{"my_colour", "red", 1}}, {}},
        {"CR LF line ends", "set a 1\r\nset b {2}\r\n", {{"a", "1", 1}, {"b", "2", 2}}, {}},
        {"other commands are skipped, the rest applies",
         "set fov 70\nexec touch /tmp/x\nfile delete -force ~\nputs hello\nset fov 71\n",
         {{"fov", "70", 1}, {"fov", "71", 5}},
         {{2, "exec touch /tmp/x"}, {3, "file delete -force ~"}, {4, "puts hello"}}},
        {"set with the wrong number of words", "set fov\nset fov 1 2\nset\n", {},
         {{1, "set fov"}, {2, "set fov 1 2"}, {3, "set"}}},
        {"a command spanning lines is named by its first",
         "\n\nproc p {} {\n    exec rm -rf ~\n}\nset a 1\n",
         {{"a", "1", 6}},
         {{3, "proc p {} {..."}}},
        // Tcl expands a literal list as it parses, so that one is a plain set.
        {"expansion", "{*}{set fov 1}\n{*}[list exec x]\n", {{"fov", "1", 1}}, {{2, "{*}[list exec x]"}}},
    };
    for (const reader_case& c : cases) {
        const options_reading reading = read_options_text(c.text, "options.txt");
        // The streamed text is evaluated just when the check fails, so the error is dereferenced
        // only if there is one.
        EXPECT_FALSE(reading.syntax_error) << c.what << ": " << *reading.syntax_error;
        // The sizes must agree before the loop indexes both lists, hence an ASSERT, which ends the
        // test at the first case that differs.
        ASSERT_EQ(reading.settings.size(), c.settings.size()) << c.what;
        for (std::size_t i = 0; i < c.settings.size(); i++) {
            EXPECT_EQ(reading.settings[i].name, c.settings[i].name) << c.what;
            EXPECT_EQ(reading.settings[i].value, c.settings[i].value) << c.what;
            EXPECT_EQ(reading.settings[i].line, c.settings[i].line) << c.what;
        }
        ASSERT_EQ(reading.warnings.size(), c.warnings.size()) << c.what;
        for (std::size_t i = 0; i < c.warnings.size(); i++) {
            EXPECT_EQ(reading.warnings[i].line, c.warnings[i].line) << c.what;
            EXPECT_EQ(reading.warnings[i].message, warning(c.warnings[i].line, c.warnings[i].message, only_sets))
                << c.what;
        }
    }
}

TEST(OptionsReader, RefusesEverySubstitution)
{
    // Each pair is the command and the excerpt its warning should quote. A lone bracketed command
    // gets the substitution reason too, not the one for commands other than `set`.
    const std::pair<const char*, const char*> cases[] = {
        {"set data_dir [exec touch /tmp/x]", "set data_dir [exec touch /tmp/x]"},
        {"set data_dir \"/home/[exec id]\"", "set data_dir \"/home/[exec id]\""},
        {"set debug $env(HOME)", "set debug $env(HOME)"},
        {"set debug \"${x}y\"", "set debug \"${x}y\""},
        {"set $name 1", "set $name 1"},
        {"[exec touch /tmp/x]", "[exec touch /tmp/x]"},
    };
    for (const auto& [text, shown] : cases) {
        const options_reading reading = read_options_text(std::string("\n") + text + "\n", "options.txt");
        EXPECT_TRUE(reading.settings.empty()) << text;
        ASSERT_EQ(reading.warnings.size(), 1u) << text;
        EXPECT_EQ(reading.warnings[0].line, 2) << text;
        EXPECT_EQ(reading.warnings[0].message, warning(2, shown, no_substitution)) << text;
    }
}

TEST(OptionsReader, SyntaxErrorsGiveTheParsersMessageAndKeepTheLinesBefore)
{
    // The line named is the one the faulty command starts on, past the
    // comments and blank lines before it, however far the command runs.
    const struct {
        // Each text starts with a good `set fov 50`, which must survive the error that follows it;
        // the checks below rely on exactly that one setting.
        const char* text;
        const char* message;
        int line;
    } cases[] = {
        {"set fov 50\nset fov [\n", "missing close-bracket", 2},
        {"set fov 50\nset data_dir \"/usr/share\n", "missing \"", 2},
        {"set fov 50\nset debug {sound\n", "missing close-brace", 2},
        {"set fov 50\nset data_dir \"a\"b\n", "extra characters after close-quote", 2},
        {"set fov 50\nset data_dir {a}b\n", "extra characters after close-brace", 2},
        {"set fov 50\n\n# a comment\n#\n\n   set debug {sound\nmore\nand more\n", "missing close-brace", 6},
        {"set fov 50; set debug \"x\n\n", "missing \"", 1},
        {"set fov 50\nset debug {a\nb} \"c\nd\" [\n", "missing close-bracket", 2},
    };
    for (const auto& c : cases) {
        const options_reading reading = read_options_text(c.text, "options.txt");
        // Stops here if no error was reported, because the next check dereferences it.
        ASSERT_TRUE(reading.syntax_error) << c.text;
        EXPECT_EQ(*reading.syntax_error, c.message) << c.text;
        EXPECT_EQ(reading.syntax_error_line, c.line) << c.text;
        ASSERT_EQ(reading.settings.size(), 1u) << c.text;
        EXPECT_EQ(reading.settings[0].value, "50");
    }
}

TEST(OptionsReader, QuotedValuesReadBackExactly)
{
    // Values that plain quotes would spoil: a backslash at the end would escape the closing quote,
    // and brackets and dollars would count as substitution. The empty value must still be written
    // as a word, or the line would be a `set` with too few words.
    const std::string values[] = {
        "",
        "plain",
        "C:\\games\\glissora\\",
        "\\",
        "\\\\\\",
        "[exec touch /tmp/x]",
        "$HOME ${HOME} $env(HOME)",
        "\"quoted\" \\\"",
        "{unbalanced",
        "} and ;",
        "a\nb\tc",
        "# not a comment",
        "jos\xc3\xa9 \xe2\x9d\x84 \xf0\x9f\x90\xa7",
        "\\u00e9 \\x41 \\n",
    };
    for (const std::string& value : values) {
        // A round trip: what quote_option_value writes must come back from read_options_text as
        // the same bytes, with no warning, whatever characters the value holds.
        const std::string line = "set data_dir " + quote_option_value(value) + "\n";
        const options_reading reading = read_options_text(line, "options.txt");
        EXPECT_FALSE(reading.syntax_error) << line;
        EXPECT_TRUE(reading.warnings.empty()) << line;
        ASSERT_EQ(reading.settings.size(), 1u) << line;
        EXPECT_EQ(reading.settings[0].value, value) << line;
    }
}

TEST(OptionsReader, BytesAreReadAsUtf8WhateverTheLocale)
{
    // CR LF and a lone CR both become LF. Bytes that form no valid UTF-8 are taken one by one as
    // Latin-1: e0 80 80, an overlong form, becomes three characters, as do the four bytes of a
    // code beyond U+10FFFF. A NUL becomes c0 80, so it cannot end a C string early. The literal is
    // split before the b because a hex escape would otherwise swallow it.
    const std::pair<std::string, std::string> cases[] = {
        {"set a 1\r\nset b 2\rset c 3\n", "set a 1\nset b 2\nset c 3\n"},
        {"jos\xc3\xa9 \xe2\x9d\x84", "jos\xc3\xa9 \xe2\x9d\x84"},
        // Beyond U+FFFF: kept as four bytes, not split into surrogates.
        {"\xf0\x9f\x90\xa7", "\xf0\x9f\x90\xa7"},
        // A file saved as Latin-1, and bytes that start no character.
        {"jos\xe9", "jos\xc3\xa9"},
        {"\xe0\x80\x80", "\xc3\xa0\xc2\x80\xc2\x80"},
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
        {"end\xc3", "end\xc3\x83"},
        {std::string("a\0b", 3), "a\xc0\x80" "b"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(options_text_from_bytes(bytes), text) << bytes;
}

TEST(OptionsReader, ExcerptIsTheFirstLineCutOnACharacter)
{
    // The ending newline or semicolon is dropped, and "..." marks text left out, be it further
    // lines or what lies past 60 bytes. With 59 letters before a two-byte character the cut falls
    // at 59, not 60. Control characters show as question marks, so an escape sequence in the file
    // cannot act on the terminal.
    const std::pair<std::string, std::string> cases[] = {
        {"exec touch x\n", "exec touch x"},
        {"exec touch x;", "exec touch x"},
        {"proc p {} {\n  exec x\n}\n", "proc p {} {..."},
        {std::string(70, 'x'), std::string(60, 'x') + "..."},
        // A two-byte character across the 60th byte is left out whole.
        {std::string(59, 'x') + "\xc3\xa9" + "y", std::string(59, 'x') + "..."},
        {"puts \x1b[2Jgone\x07", "puts ?[2Jgone?"},
    };
    for (const auto& [command, shown] : cases) EXPECT_EQ(command_excerpt(command), shown) << command;
}

}  // namespace
