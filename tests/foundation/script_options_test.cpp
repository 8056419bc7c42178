// The list wrapper and the walk over a command's options: each kind of
// option, how a walk ends, and its rules.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "foundation/script.h"
#include "foundation/script_options.h"
#include "test_support.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

TEST(ScriptList, SplitsAListIntoItsElements)
{
    // Braces and quotes each group words into one element and are stripped, and {} counts as an
    // element of its own, which makes four.
    const script_list list("a {b c} \"d e\" {}");
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.size(), 4);
    EXPECT_STREQ(list[1], "b c");
    EXPECT_STREQ(list[2], "d e");
    EXPECT_STREQ(list[3], "");
    ASSERT_EQ(list.elements().size(), 4u);
    EXPECT_STREQ(list.elements()[0], "a");

    // Blank text is a valid list of no elements, so `ok` is what separates it from text that
    // cannot be split.
    const script_list empty("  ");
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(empty.size(), 0);
    EXPECT_TRUE(empty.elements().empty());
}

TEST(ScriptList, TextThatIsNoListHasNoElements)
{
    script_env env;
    // Without an interpreter the failure is silent, so the result of `env` must still be empty
    // afterwards.
    const script_list quiet("{a b");
    EXPECT_FALSE(quiet.ok());
    EXPECT_EQ(quiet.size(), 0);
    EXPECT_TRUE(quiet.elements().empty());
    EXPECT_EQ(env.result(), "");

    // Given an interpreter, the same text leaves Tcl's message in its result.
    const script_list told("{a b", env.interp());
    EXPECT_FALSE(told.ok());
    EXPECT_EQ(env.result(), "unmatched open brace in list");
}

// What the options of the tests below set.
struct settings {
    bool on = false;
    double number = 0;
    float small = 0;
    double triple[3] = {0, 0, 0};
    std::array<float, 2> pair = {0, 0};
    int ints[2] = {0, 0};
    const char* word = nullptr;
    std::string text;
    // Separates an option given an empty text from one not given: "-text {}" is described as
    // "text=(seen)", the untouched state as "text=".
    bool has_text = false;
    // The -1 in this and the next two fields means untouched, because 0 is a value that an option
    // can store, as "-yes no" does.
    int speed = -1;
    int position = -1;
    int yes = -1;
    int actions = 0;
    std::string called;

    // Puts the whole state on one line, so a single string comparison also catches an option that
    // changed a field it should not touch. `with` edits this text and relies on its form:
    // key=value fields with a space between them, and "on=" first.
    std::string describe() const
    {
        char buffer[400];
        // %g drops trailing zeros, so the expected texts can say "number=2.5" and "number=16".
        std::snprintf(buffer, sizeof buffer,
                      "on=%d number=%g small=%g triple=%g,%g,%g pair=%g,%g ints=%d,%d word=%s text=%s%s speed=%d "
                      "position=%d yes=%d actions=%d called=%s",
                      on, number, small, triple[0], triple[1], triple[2], pair[0], pair[1], ints[0], ints[1],
                      word ? word : "-", text.c_str(), has_text ? "(seen)" : "", speed, position, yes, actions,
                      called.c_str());
        return buffer;
    }
};

constexpr const char* speed_names[] = {"slow", "fast"};
// Runs parallel to speed_names: "fast" is the second name, so it stores 20.
constexpr int speed_values[] = {10, 20};
constexpr option_choices speeds{speed_names, speed_values};
// With no values given, the position of the name is stored, so "fast" gives 1. The last argument
// makes the match ignore case: "-position FAST" is taken, while "-speed FAST" is a bad value.
constexpr option_choices positions{speed_names, {}, true};

// A walk's ending and everything it left, copied out.
struct outcome {
    // The texts are strings of their own because the interpreter, the list and the settings are
    // all local to `walk` and gone when it returns.
    option_walk::ending end;
    std::string option, error, result, warnings, settings;
};

// Runs one walk over the words with a fresh interpreter and fresh settings, so no case sees what
// another left behind.
outcome walk(const char* words, const option_rules& rules = {})
{
    script_env env;
    settings s;
    // An action takes no word from the list, hence the null value. A null return means success.
    const auto action = [&](Tcl_Interp*, const char* value) -> const char* {
        EXPECT_EQ(value, nullptr);
        s.actions++;
        return nullptr;
    };
    // The returned text ends the walk as its error. "bad" returns before `called` grows, so "-call
    // a -call bad" leaves "called=a". "note" succeeds but leaves text in the interpreter's result,
    // which the tests of keep_result need.
    const auto call = [&](Tcl_Interp* interp, const char* value) -> const char* {
        if (std::string(value) == "bad") return "a bad call";
        if (std::string(value) == "note") Tcl_AppendResult(interp, "a note; ", (char*)nullptr);
        s.called += value;
        return nullptr;
    };
    // Options that share a field, such as -on and -off, show that the later one wins. Some entries
    // have no failing_with on purpose: their bad values must end the walk with an empty error.
    const script_option options[] = {
        option_flag("-on", s.on, true),
        option_flag("-off", s.on, false),
        option_number("-number", s.number).failing_with("not a number"),
        option_number("-small", s.small),
        option_tuple({"-triple", "-three"}, s.triple).failing_with("not three numbers"),
        option_tuple("-pair", s.pair),
        option_tuple("-ints", s.ints),
        option_text("-word", s.word),
        option_text("-text", s.text).marking(s.has_text),
        option_choice("-speed", s.speed, speeds).failing_with("slow or fast"),
        option_choice("-position", s.position, positions),
        option_yes_no("-yes", s.yes),
        option_ignored({"-ignored", "-skipped"}),
        option_action("-action", action),
        option_call("-call", call),
    };
    const script_list list(words);
    EXPECT_TRUE(list.ok()) << words;
    // Captures just the walk, so that `warnings` holds nothing from the setup.
    CaptureStderr();
    const option_walk w = walk_script_options(env.interp(), list.elements(), options, rules);
    // The members of a braced list are set from left to right. A walk that names no option has a
    // null pointer there, which must become an empty string, since a std::string cannot be built
    // from null.
    outcome o{w.end, w.option ? w.option : "", w.error, env.result(), GetCapturedStderr(), s.describe()};
    return o;
}

// The untouched settings with the named fields changed ("on=1;number=2").
std::string with(const std::string& changes)
{
    // Starts from the untouched text and replaces one field per change. For "number=2;small=1" the
    // first pass cuts out "number=2", finds "number=" and overwrites "number=0"; the next pass
    // starts after the semicolon.
    settings s;
    std::string text = s.describe();
    for (std::size_t at = 0; at < changes.size();) {
        // The last change has no semicolon after it, so find gives npos and min cuts that to the
        // end of the text; `at` then moves past the end and the loop stops.
        const std::size_t end = std::min(changes.find(';', at), changes.size());
        const std::string change = changes.substr(at, end - at);
        const std::string key = change.substr(0, change.find('=') + 1);
        // The first match is taken. "on=" is also the tail of "position=", so this works only
        // because describe writes the `on` field first. A key that is not in the text makes
        // replace throw.
        const std::size_t from = text.find(key);
        // The last field, "called=", has no space after it and runs to the end of the text.
        const std::size_t to = std::min(text.find(' ', from), text.size());
        text.replace(from, to - from, change);
        at = end + 1;
    }
    return text;
}

std::string warning(const std::string& text) { return "%%% glissora warning: " + text + "\n"; }

TEST(ScriptOptions, EachKindOfOptionAppliesItsValue)
{
    struct good_case {
        const char* words;
        std::string settings;
    };
    // A repeated option keeps its last value, and numbers may be hexadecimal: 0x10 stores 16. For
    // -yes, "YES" stores 1, while "no" and "1" both store 0, not the untouched -1.
    const good_case cases[] = {
        {"", with("")},
        {"-on", with("on=1")},
        {"-on -off", with("on=0")},
        {"-number 2.5 -small 0.25", with("number=2.5;small=0.25")},
        {"-number 1 -number 0x10", with("number=16")},
        {"-triple {1 2 3}", with("triple=1,2,3")},
        {"-three {4 5 6}", with("triple=4,5,6")},
        {"-pair {0.5 0.25} -ints {-1 7}", with("pair=0.5,0.25;ints=-1,7")},
        {"-word w -text {a b}", with("word=w;text=a b(seen)")},
        {"-text {}", with("text=(seen)")},
        {"-speed fast", with("speed=20")},
        {"-position FAST", with("position=1")},
        {"-yes YES", with("yes=1")},
        {"-yes no", with("yes=0")},
        {"-yes 1", with("yes=0")},
        {"-ignored x -skipped {1 2} -on", with("on=1")},
        {"-action -action", with("actions=2")},
        {"-call a -call b", with("called=ab")},
    };
    for (const good_case& c : cases) {
        SCOPED_TRACE(c.words);
        const outcome o = walk(c.words);
        EXPECT_EQ(o.end, option_walk::done);
        EXPECT_EQ(o.option, "");
        EXPECT_EQ(o.error, "");
        // A walk that succeeds leaves the interpreter's result empty unless a callback wrote to
        // it.
        EXPECT_EQ(o.result, "");
        EXPECT_EQ(o.warnings, "");
        EXPECT_EQ(o.settings, c.settings);
    }
}

// A walk ends at the first word it cannot take; the options before it
// stay applied.
TEST(ScriptOptions, AWalkEndsAtAnUnknownOptionAMissingValueOrABadValue)
{
    struct bad_case {
        const char* words;
        option_walk::ending end;
        const char* option;
        const char* error;
        std::string result;
        std::string settings;
    };
    // Option names are matched with their case, so "-ON" is unknown. In "-number 1 -number x
    // -number 3" the 1 stays and the 3 is never reached. A tuple of the wrong length stores
    // nothing and gives only the tuple message; a bad element gives the number parser's message
    // with the tuple message right behind it.
    const bad_case cases[] = {
        {"-on -bogus -off", option_walk::unknown_option, "-bogus", "", "", with("on=1")},
        {"-ON", option_walk::unknown_option, "-ON", "", "", with("")},
        {"on", option_walk::unknown_option, "on", "", "", with("")},
        {"-on -number", option_walk::missing_value, "-number", "", "", with("on=1")},
        {"-action -call", option_walk::missing_value, "-call", "", "", with("actions=1")},
        {"-number 1 -number x -number 3", option_walk::bad_value, "-number", "not a number",
         "expected floating-point number but got \"x\"", with("number=1")},
        {"-small x", option_walk::bad_value, "-small", "", "expected floating-point number but got \"x\"", with("")},
        {"-triple {1 2}", option_walk::bad_value, "-triple", "not three numbers", "Expected a tuple of 3 doubles.\n",
         with("")},
        // The elements before a bad one may be stored, as the tuple parsers
        // of doubles and integers do; floats are stored only all together.
        {"-three {7 x 9}", option_walk::bad_value, "-three", "not three numbers",
         "expected floating-point number but got \"x\"Expected a tuple of 3 doubles.\n", with("triple=7,0,0")},
        {"-pair {1 2 3}", option_walk::bad_value, "-pair", "", "Expected a tuple of 2 doubles.\n", with("")},
        {"-ints {1 2.5}", option_walk::bad_value, "-ints", "",
         "expected integer but got \"2.5\"Expected a tuple of 2 integers.\n", with("ints=1,0")},
        {"-speed FAST", option_walk::bad_value, "-speed", "slow or fast", "", with("")},
        {"-position medium", option_walk::bad_value, "-position", "", "", with("")},
        {"-call a -call bad -call c", option_walk::bad_value, "-call", "a bad call", "", with("called=a")},
        {"-text t -call bad", option_walk::bad_value, "-call", "a bad call", "", with("text=t(seen)")},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.words);
        const outcome o = walk(c.words);
        EXPECT_EQ(o.end, c.end);
        EXPECT_EQ(o.option, c.option);
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.result, c.result);
        // Failures are reported through the returned walk and the result, not on stderr.
        EXPECT_EQ(o.warnings, "");
        EXPECT_EQ(o.settings, c.settings);
    }
}

TEST(ScriptOptions, UnknownWordsCanBeWarnedAboutAndSkippedAlone)
{
    // Setting this text turns an unknown word from the end of the walk into a warning; %s stands
    // for the word.
    const option_rules rules{.unknown_warning = "test: unrecognized parameter `%s'"};
    struct skip_case {
        const char* words;
        option_walk::ending end;
        std::string warnings;
        std::string settings;
    };
    // Only the unknown word itself is skipped, since the walk cannot tell whether a value belongs
    // to it. A known option without its value still ends the walk. The word "100%s" must come out
    // unchanged, which shows that it is not used as a format itself.
    const skip_case cases[] = {
        {"-bogus -on", option_walk::done, warning("test: unrecognized parameter `-bogus'"), with("on=1")},
        // Its value is read as an option in turn.
        {"-shade 3 -number 2", option_walk::done,
         warning("test: unrecognized parameter `-shade'") + warning("test: unrecognized parameter `3'"),
         with("number=2")},
        {"-on -bogus", option_walk::done, warning("test: unrecognized parameter `-bogus'"), with("on=1")},
        {"-bogus -number", option_walk::missing_value, warning("test: unrecognized parameter `-bogus'"), with("")},
        {"{100%s}", option_walk::done, warning("test: unrecognized parameter `100%s'"), with("")},
    };
    for (const skip_case& c : cases) {
        SCOPED_TRACE(c.words);
        const outcome o = walk(c.words, rules);
        EXPECT_EQ(o.end, c.end);
        EXPECT_EQ(o.warnings, c.warnings);
        EXPECT_EQ(o.settings, c.settings);
    }
}

TEST(ScriptOptions, ALoneLastWordCanBeLeftUnread)
{
    const option_rules rules{.unknown_warning = "test: unrecognized parameter `%s'", .lone_last_word_ignored = true};
    struct lone_case {
        const char* words;
        std::string warnings;
        std::string settings;
    };
    // The last word is dropped without a look at what it is: an option lacking its value, an
    // unknown word and even the flag -on, which needs no value, all leave no trace and no warning.
    const lone_case cases[] = {
        {"-number", "", with("")},
        {"-number 2 -number", "", with("number=2")},
        {"-number 2 -bogus", "", with("number=2")},
        {"-on", "", with("")},
        {"-bogus -number 2 -on", warning("test: unrecognized parameter `-bogus'"), with("number=2")},
    };
    for (const lone_case& c : cases) {
        SCOPED_TRACE(c.words);
        const outcome o = walk(c.words, rules);
        EXPECT_EQ(o.end, option_walk::done);
        EXPECT_EQ(o.warnings, c.warnings);
        EXPECT_EQ(o.settings, c.settings);
    }
}

// Tcl's parsers replace the result; a walk can keep what earlier options
// left in front of their message instead.
TEST(ScriptOptions, TheResultBeforeABadValueCanBeKept)
{
    // By default the number parser's message wipes out the note that the earlier call left.
    EXPECT_EQ(walk("-call note -number x").result, "expected floating-point number but got \"x\"");
    EXPECT_EQ(walk("-call note -number x", {.keep_result = true}).result,
              "a note; expected floating-point number but got \"x\"");
    // The tuple message is kept behind the note in the same way, here for a wrong count of
    // elements.
    EXPECT_EQ(walk("-call note -triple {1 2}", {.keep_result = true}).result,
              "a note; Expected a tuple of 3 doubles.\n");
    // When every option succeeds, each note appears once; keeping the result does not double it.
    EXPECT_EQ(walk("-call note -call note", {.keep_result = true}).result, "a note; a note; ");
}

TEST(ScriptOptions, KeepingTheResultAroundAParser)
{
    script_env env;
    int value = 0;
    EXPECT_EQ(keeping_result(env.interp(), [&] { return Tcl_GetInt(env.interp(), "x", &value); }), TCL_ERROR);
    EXPECT_EQ(env.result(), "expected integer but got \"x\"");
    // TCL_STATIC tells Tcl that the literal stays valid and must not be freed; the cast is there
    // because the parameter is a plain char pointer.
    Tcl_SetResult(env.interp(), const_cast<char*>("before: "), TCL_STATIC);
    EXPECT_EQ(keeping_result(env.interp(), [&] { return Tcl_GetInt(env.interp(), "y", &value); }), TCL_ERROR);
    EXPECT_EQ(env.result(), "before: expected integer but got \"y\"");
    // After a success the earlier result is put back as it was, with nothing added.
    EXPECT_EQ(keeping_result(env.interp(), [&] { return Tcl_GetInt(env.interp(), "12", &value); }), TCL_OK);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(env.result(), "before: expected integer but got \"y\"");
    // A null interpreter has no result to keep, but the parser still runs and its return code is
    // passed on.
    EXPECT_EQ(keeping_result(nullptr, [&] { return Tcl_GetInt(nullptr, "z", &value); }), TCL_ERROR);
}

}  // namespace
