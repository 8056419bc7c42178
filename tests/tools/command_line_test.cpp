// What the tools share: their command-line reader and the tokenizer of
// their hand-written sources.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "source_words.h"

namespace {

constexpr tools::tool_usage usage{"glissora_test_tool", "usage: glissora_test_tool [--name VALUE]\n"};

constexpr const char* light_names[] = {"sunny", "cloudy", "night"};

// The defaults stand for options not given; -1 cannot be mistaken for an index into light_names.
struct parsed {
    std::string data;
    double dt = 0;
    int light = -1;
    std::vector<std::string> at;
    bool flag = false;
};

// The options of a made-up tool, read as the tools read theirs.
parsed parse(std::vector<std::string> words)
{
    // The pointers lead into the strings of words, which is taken by value and so outlives the
    // reader. No null pointer closes the array, so argc alone marks its end.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    parsed p;
    tools::command_line args(static_cast<int>(argv.size()), argv.data(), usage);
    while (args.next()) {
        if (args.is("--data")) p.data = args.value();
        else if (args.is("--dt")) p.dt = args.number();
        else if (args.is("--light")) p.light = args.choice(light_names, "lights are sunny, cloudy or night");
        else if (args.is("--at")) p.at = args.list();
        else if (args.is("--flag")) p.flag = true;
        else args.unknown();
    }
    return p;
}

TEST(CommandLine, ReadsValuesNumbersChoicesAndLists)
{
    // The first --dt is consumed as the value of --data and the second is the option. In the list,
    // the empty item between two commas is kept, while the comma at the end adds no fourth item.
    // 0.25 is exact in binary, so it can be compared for equality.
    const parsed p = parse({"tool", "--flag", "--data", "--dt", "--dt", "0.25", "--light", "night", "--at", "8,,120,"});
    EXPECT_EQ(p.data, "--dt") << "a value is the next word, whatever it looks like";
    EXPECT_EQ(p.dt, 0.25);
    EXPECT_EQ(p.light, 2);
    EXPECT_EQ(p.at, (std::vector<std::string>{"8", "", "120"}));
    EXPECT_TRUE(p.flag);
}

// The rejected numbers differ in kind: no number at all, one too large for a double, an empty
// word, and a number with text after it.
TEST(CommandLine, AProblemPrintsItWithTheUsageAndExitsWith2)
{
    const struct {
        std::vector<std::string> argv;
        const char* problem;
    } cases[] = {
        {{"tool", "--data"}, "--data needs a value"},
        {{"tool", "--dt", "fast"}, "--dt needs a number, not `fast'"},
        {{"tool", "--dt", "1e999"}, "--dt needs a number, not `1e999'"},
        {{"tool", "--dt", ""}, "--dt needs a number, not `'"},
        {{"tool", "--dt", "2s"}, "--dt needs a number, not `2s'"},
        {{"tool", "--light", "foggy"}, "lights are sunny, cloudy or night"},
        {{"tool", "--flag", "extra"}, "unknown argument extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        // The anchors make the pattern cover the whole error output, so an extra line fails the
        // test. The usage's brackets are escaped to match literally; the problem texts go in
        // unescaped and must stay free of regex characters.
        const std::string expected = std::string("^glissora_test_tool: ") + c.problem +
                                     "\nusage: glissora_test_tool \\[--name VALUE\\]\n$";
        EXPECT_EXIT(parse(c.argv), ::testing::ExitedWithCode(2), expected);
    }
}

TEST(CommandLine, TheUsageAloneHasNoProblemLine)
{
    // An empty problem drops the line with the tool's name, yet the exit code is still 2.
    EXPECT_EXIT(usage(""), ::testing::ExitedWithCode(2), "^usage: glissora_test_tool \\[--name VALUE\\]\n$");
}

// A quote opens quoted text only at the start of a word, so a"b c" splits at its blank and keeps
// its quotes. A # outside quotes ends the line even inside a word: run#1 gives run. A carriage
// return counts as a blank, and "" gives one empty word.
TEST(SourceWords, SplitsAtBlanksKeepsQuotedTextWholeAndStopsAtAComment)
{
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  \t\r", {}},
        {"# only a comment", {}},
        {"size 40\t300\r", {"size", "40", "300"}},
        {"title \"A Long  Run\" # said twice", {"title", "A Long  Run"}},
        {"name run#1", {"name", "run"}},
        {"about \"\"", {"about", ""}},
        {"about \"# not a comment\"", {"about", "# not a comment"}},
        {"a\"b c\"", {"a\"b", "c\""}},
    };
    for (const auto& c : cases) EXPECT_EQ(tools::split_words(c.line, "f:1"), c.words) << c.line;
    try {
        // The second argument is the place named at the front of the error message.
        tools::split_words("title \"open", "recipe:7");
        ADD_FAILURE() << "an unterminated quote was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "recipe:7: unterminated quoted text");
    }
}

TEST(SourceWords, EveryEntryComesWithItsLineAndPlace)
{
    std::vector<std::string> seen;
    tools::for_each_entry("a 1\n\n# note\n  b \"two words\"\nc", "src",
                          [&](const std::vector<std::string>& words, const std::string& where, int line) {
                              seen.push_back(where + " " + std::to_string(line) + " " + words[0] + " " +
                                             std::to_string(words.size()));
                          });
    EXPECT_EQ(seen, (std::vector<std::string>{"src:1 1 a 2", "src:4 4 b 2", "src:5 5 c 1"}));
}

}  // namespace
