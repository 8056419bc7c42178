// Key-list parsing and the keyboard dispatcher, driven through real mode
// switches and the real configuration table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "runtime/keyboard.h"
#include "runtime/game_mode.h"
#include "test_support.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Found by argument-dependent lookup, so it lives beside key_code.
static std::ostream& operator<<(std::ostream& out, const key_code& k)
{
    return out << "{" << k.code << ", " << k.special << "}";
}

namespace {

// One call received by a handler. The comparison covers all six fields, so a test can check a
// whole sequence of calls at once.
struct key_call {
    int handler;
    int key, special, release, x, y;
    bool operator==(const key_call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const key_call& c)
{
    return out << "handler " << c.handler << " got (" << c.key << ", " << c.special << ", " << c.release << ", "
               << c.x << ", " << c.y << ")";
}

// Shared by all the record handlers, which have no object of their own to write to. SetUp() and
// press() empty it, so it never carries over between tests.
std::vector<key_call> calls;

// Each Id makes a separate function, so the number it stores tells which binding was taken.
template <int Id>
void record(int key, int special, int release, int x, int y)
{
    calls.push_back({Id, key, special, release, x, y});
}

// Numbering starts at 1 because press() returns 0 when no handler was called.
enum { LEFT = 1, BRAKE, DEFAULT, TAB, OTHER };

class KeyboardTest : public ::testing::Test {
protected:
    // The keymap and the game mode outlive a single test, so both are reset here. The mode is set
    // and also requested: a request still pending from an earlier test would make the dispatcher
    // drop keys.
    void SetUp() override
    {
        register_config_commands(env_.interp());
        clear_keymap();
        calls.clear();
        game_state.mode = no_mode;
        request_game_mode(no_mode);
    }
    void TearDown() override { clear_keymap(); }

    static void switch_to(int mode)
    {
        // A request alone does not change the mode; the switch happens in the next frame.
        request_game_mode(mode);
        run_frame();
    }
    // Presses a key and returns the handler that received it (0: none).
    static int press(int key, int special = 0)
    {
        // Emptied first, so that what is found afterwards comes from this key alone.
        calls.clear();
        dispatch_key(key, special, 0, 0, 0);
        // A key goes to one handler at most, even when several entries match it, so looking at the
        // first call is enough.
        EXPECT_LE(calls.size(), 1u);
        return calls.empty() ? 0 : calls.front().handler;
    }
    void set_param(const std::string& name, const std::string& value)
    {
        // The braces keep a list with spaces, such as "h leftt", together as a single Tcl word.
        ASSERT_EQ(env_.eval("kiv_set_param " + name + " {" + value + "}"), TCL_OK) << env_.result();
    }

    script_env env_;
};

TEST(KeyListParsing, NamesWarningsAndCodes)
{
    struct parse_case {
        const char* list;
        std::vector<key_code> keys;
        const char* warnings;
    };
    // A code only means something together with its special flag: "k" is {107, 0}, but "down" is
    // {274, 1}. Names are matched without regard to case, so "Q" gives 113, the code of 'q'. Keys
    // come back in the order listed and repeats are kept: "left" and "LEFT" give two entries.
    const std::vector<parse_case> cases = {
        {"k space down", {{107, 0}, {32, 0}, {274, 1}}, ""},
        {"Q", {{113, 0}}, ""},
        {"= 1 \\", {{'=', 0}, {'1', 0}, {'\\', 0}}, ""},
        {"  j\tleft\r\nLEFT  ", {{'j', 0}, {276, 1}, {276, 1}}, ""},
        {"", {}, ""},
        {" \t\r\n", {}, ""},
        // An unknown first name is skipped without a word, later ones warn.
        {"bogus left", {{276, 1}}, ""},
        {"left bogus", {{276, 1}}, "Glissora warning: Unrecognized key 'bogus'\n"},
        {"bogus", {}, ""},
        {"bogus other", {}, "Glissora warning: Unrecognized key 'other'\n"},
        // A byte beyond ASCII is still an ordinary key code, never negative.
        {"\xe9", {{0xe9, 0}}, ""},
        {"F1 f12 Page_Up page_down home end insert up right",
         {{282, 1}, {293, 1}, {280, 1}, {281, 1}, {278, 1}, {279, 1}, {277, 1}, {273, 1}, {275, 1}}, ""},
        {"right_shift left_shift right_ctrl left_ctrl right_alt left_alt",
         {{300, 1}, {301, 1}, {302, 1}, {303, 1}, {304, 1}, {305, 1}}, ""},
        {"tab space backspace enter delete escape", {{9, 0}, {32, 0}, {8, 0}, {13, 0}, {127, 0}, {27, 0}}, ""},
        {"f2 f3 f4 f5 f6 f7 f8 f9 f10 f11 f13",
         {{283, 1}, {284, 1}, {285, 1}, {286, 1}, {287, 1}, {288, 1}, {289, 1}, {290, 1}, {291, 1}, {292, 1}},
         "Glissora warning: Unrecognized key 'f13'\n"},
    };
    for (const parse_case& c : cases) {
        CaptureStderr();
        const std::vector<key_code> keys = parse_key_list(c.list);
        // The whole output is compared, so an empty string demands silence.
        EXPECT_EQ(GetCapturedStderr(), c.warnings) << c.list;
        EXPECT_EQ(keys, c.keys) << c.list;
    }
}

// A key's name, as the settings screen writes it into a binding, is read
// back as that key; keys without a name get none.
TEST(KeyListParsing, EveryNamedKeyIsReadBackFromItsName)
{
    for (int special = 0; special <= 1; special++) {
        // Every code is tried with both values of the flag, so a name that parses to the wrong
        // code or the wrong flag is caught.
        for (int code = 1; code <= WSK_LAST; code++) {
            const key_code key{code, special};
            const std::string name = key_code_name(key);
            if (name.empty()) continue;
            // A capital is the key of its small letter, as the dispatcher takes it.
            const bool capital = special == 0 && code >= 'A' && code <= 'Z';
            // 'K' is 75, and 75 - 65 + 97 gives 107, the code of 'k'.
            const key_code read_back{capital ? code - 'A' + 'a' : code, special};
            EXPECT_EQ(parse_key_list(name), std::vector<key_code>{read_back}) << name;
        }
    }
    struct name_case {
        key_code key;
        const char* name;
    };
    // The keys with an empty name show what cannot be written into a binding: keypad and lock
    // keys, a letter marked as special, control codes and bytes beyond ASCII. parse_key_list()
    // does accept the byte 0xe9, but it still gets no name.
    const name_case cases[] = {
        {{' ', 0}, "space"}, {{13, 0}, "enter"}, {{'k', 0}, "k"}, {{'=', 0}, "="},
        {{WSK_LEFT, 1}, "left"}, {{WSK_F1 + 4, 1}, "f5"}, {{WSK_PAGEUP, 1}, "page_up"},
        {{WSK_KP0 + 3, 1}, ""}, {{WSK_CAPSLOCK, 1}, ""}, {{'a', 1}, ""}, {{0xe9, 0}, ""}, {{7, 0}, ""},
    };
    for (const name_case& c : cases) EXPECT_EQ(key_code_name(c.key), c.name) << c.key.code;
}

TEST_F(KeyboardTest, FixedKeysReachTheirHandlerInTheirModeOnly)
{
    bind_keys(mode_racing, keymap_fixed, "k space down", nullptr, record<BRAKE>);
    switch_to(mode_racing);

    struct press_case { int key; int special; int handler; };
    // The flag is part of the key: 274 is the down arrow only as a special key, and 'k' marked as
    // special is not the letter.
    for (const press_case& c : std::initializer_list<press_case>{
             {'k', 0, BRAKE}, {'K', 0, BRAKE}, {' ', 0, BRAKE}, {274, 1, BRAKE},
             {274, 0, 0}, {'k', 1, 0}, {'j', 0, 0}, {273, 1, 0},
             // Codes outside the key-code range are dropped, not looked up.
             {-1, 0, 0}, {308, 1, 0}, {100000, 0, 0}}) {
        EXPECT_EQ(press(c.key, c.special), c.handler) << c.key << "/" << c.special;
    }

    // The binding belongs to the racing mode alone, so the same key does nothing after the switch.
    switch_to(mode_paused);
    EXPECT_EQ(press('k'), 0);
}

TEST_F(KeyboardTest, HandlerReceivesTheLowerCasedKeyAndTheEventDetails)
{
    bind_keys(mode_racing, keymap_fixed, "Q", nullptr, record<OTHER>);
    switch_to(mode_racing);
    // The third argument marks a release; the handler is called for that too and has to tell the
    // two apart itself.
    dispatch_key('q', 0, 1, 12, 34);
    // A capital letter's code is folded into the same key.
    dispatch_key('Q', 0, 0, 5, 6);
    EXPECT_EQ(calls, (std::vector<key_call>{{OTHER, 'q', 0, 1, 12, 34}, {OTHER, 'q', 0, 0, 5, 6}}));
}

TEST_F(KeyboardTest, AllModeEntriesApplyEverywhereAndLaterEntriesWin)
{
    bind_keys(keymap_all_modes, keymap_fixed, "tab", nullptr, record<TAB>);
    // Both entries claim tab in the credits mode. This one was added later and wins there, while
    // the other still serves every other mode.
    bind_keys(mode_credits, keymap_fixed, "tab x", nullptr, record<OTHER>);

    switch_to(mode_splash);
    EXPECT_EQ(press('\t'), TAB);
    EXPECT_EQ(press('x'), 0);
    switch_to(mode_credits);
    EXPECT_EQ(press('\t'), OTHER);
    EXPECT_EQ(press('x'), OTHER);
}

TEST_F(KeyboardTest, DefaultHandlerTakesEveryKeyNotBoundOtherwise)
{
    // The racing mode's shape: configurable entries plus a catch-all, the
    // catch-all added last must not hide the bound keys.
    bind_keys(mode_racing, keymap_configurable, "j", config_get_turn_left_key, record<LEFT>);
    bind_keys(mode_racing, keymap_configurable, "k", config_get_brake_key, record<BRAKE>);
    bind_keys(mode_racing, keymap_default, "", nullptr, record<DEFAULT>);
    bind_keys(mode_paused, keymap_default, "", nullptr, record<OTHER>);
    switch_to(mode_racing);

    struct press_case { int key; int special; int handler; };
    // The last five keys are in range but bound to nothing, so they reach the catch-all; among
    // them are code 0 and special code 307, one below the 308 that is dropped as out of range.
    for (const press_case& c : std::initializer_list<press_case>{
             {'j', 0, LEFT}, {276, 1, LEFT}, {'k', 0, BRAKE}, {' ', 0, BRAKE}, {274, 1, BRAKE},
             {'a', 0, DEFAULT}, {'l', 0, DEFAULT}, {273, 1, DEFAULT}, {0, 0, DEFAULT}, {307, 1, DEFAULT}}) {
        EXPECT_EQ(press(c.key, c.special), c.handler) << c.key << "/" << c.special;
    }
    switch_to(mode_paused);
    EXPECT_EQ(press('j'), OTHER);
}

TEST_F(KeyboardTest, UnrecognisedConfiguredListFallsBackWithAWarning)
{
    bind_keys(mode_racing, keymap_configurable, "j", config_get_turn_left_key, record<LEFT>);
    // A list without a single known name counts as unrecognised as a whole, and the entry's own
    // fallback "j" is used.
    set_param("turn_left_key", "leftt");
    switch_to(mode_racing);

    // The capture starts after the switch because the configured list is read at the first key
    // press in the new mode, not during the switch itself.
    CaptureStderr();
    EXPECT_EQ(press('j'), LEFT);
    EXPECT_EQ(GetCapturedStderr(), "Glissora warning: key specification 'leftt' is unrecognized; using 'j' instead.\n");
    // The left arrow was in the setting that was replaced. The fallback is the entry's "j" alone
    // and does not bring the old list back.
    EXPECT_EQ(press(276, 1), 0);
}

TEST_F(KeyboardTest, PartlyRecognisedConfiguredListBindsWhatItKnows)
{
    bind_keys(mode_racing, keymap_configurable, "j", config_get_turn_left_key, record<LEFT>);
    // One known name is enough to use the list, so "h" is bound and the fallback "j" is not. The
    // bad name is reported because it is not the first in the list.
    set_param("turn_left_key", "h leftt");
    switch_to(mode_racing);

    CaptureStderr();
    EXPECT_EQ(press('h'), LEFT);
    EXPECT_EQ(GetCapturedStderr(), "Glissora warning: Unrecognized key 'leftt'\n");
    EXPECT_EQ(press('j'), 0);
}

TEST_F(KeyboardTest, KeysBetweenAModeRequestAndTheSwitchAreDropped)
{
    bind_keys(mode_racing, keymap_default, "", nullptr, record<DEFAULT>);
    bind_keys(mode_paused, keymap_default, "", nullptr, record<OTHER>);

    request_game_mode(mode_racing);
    // The mode is still no_mode while racing is requested, so not even a catch-all gets the key.
    EXPECT_EQ(press('a'), 0);
    run_frame();
    EXPECT_EQ(press('a'), DEFAULT);

    request_game_mode(mode_paused);
    // The key is not given to the old mode either, although racing is still the current one and
    // has a catch-all.
    EXPECT_EQ(press('a'), 0);
    run_frame();
    EXPECT_EQ(press('a'), OTHER);
}

TEST_F(KeyboardTest, ChangedBindingTakesEffectAtTheNextModeChange)
{
    bind_keys(mode_racing, keymap_configurable, "j", config_get_turn_left_key, record<LEFT>);
    bind_keys(mode_paused, keymap_default, "", nullptr, record<OTHER>);
    switch_to(mode_racing);
    // This press builds the key table from the old setting, which has to exist before the change
    // for the next checks to mean anything.
    EXPECT_EQ(press('j'), LEFT);

    set_param("turn_left_key", "h");
    // Within the same mode the table is kept, so the new key is unknown and the old one still
    // works until racing is left and entered again.
    EXPECT_EQ(press('h'), 0);
    EXPECT_EQ(press('j'), LEFT);

    switch_to(mode_paused);
    EXPECT_EQ(press('h'), OTHER);
    switch_to(mode_racing);
    EXPECT_EQ(press('h'), LEFT);
    EXPECT_EQ(press('j'), 0);
}

TEST_F(KeyboardTest, KeymapHoldsAThousandEntries)
{
    for (int i = 0; i < max_keymap_entries; i++) {
        // The result is 0 when the entry was added and 1 when the keymap is full. Binding the same
        // key again is no error, but it still takes up an entry.
        ASSERT_EQ(add_keymap_entry(mode_racing, keymap_fixed, "a", nullptr, record<OTHER>), 0) << i;
    }
    EXPECT_EQ(add_keymap_entry(mode_racing, keymap_fixed, "b", nullptr, record<OTHER>), 1);
    // bind_keys() turns a full keymap into a fatal error where add_keymap_entry() only reports it.
    // The call dies in a child process, so the keymap here stays as it was.
    EXPECT_DEATH(bind_keys(mode_racing, keymap_fixed, "b", nullptr, record<OTHER>),
                 "glissora unexpected error \\[.*\\]: out of keymap entries");

    // The rejected entry really was not added.
    switch_to(mode_racing);
    EXPECT_EQ(press('a'), OTHER);
    EXPECT_EQ(press('b'), 0);
}

// A keymap entry that can be added but cannot be turned into keys, with the message expected when
// that is tried.
struct broken_entry_case {
    const char* name;
    int kind;
    const char* keys;
    key_list_func key_func;
    const char* message;
};

// Makes a failing case show up by its name instead of as raw bytes.
void PrintTo(const broken_entry_case& c, std::ostream* out) { *out << c.name; }

// Stands in for a configured list without a known key, so that with "bogus" as the fallback too
// there is nothing left to bind.
std::string bogus_keys() { return "bogus"; }

class KeyboardDeathTest : public KeyboardTest, public ::testing::WithParamInterface<broken_entry_case> {};

TEST_P(KeyboardDeathTest, BrokenEntriesAreInternalChecksAtTheRebuild)
{
    const broken_entry_case& c = GetParam();
    // Neither adding the entry nor switching the mode looks at its keys. The first key press
    // builds the table and runs into the problem, so only that call belongs inside the death
    // check.
    bind_keys(mode_racing, c.kind, c.keys, c.key_func, record<OTHER>);
    switch_to(mode_racing);
    EXPECT_DEATH(press('a'), std::string("glissora unexpected error \\[.*keyboard.cpp:[0-9]+\\]: ") + c.message);
}

// The name of each case becomes part of the test's name, so it may hold only letters, digits and
// underscores. The kind 7 is none of the keymap kinds and so reaches the branch that is meant to
// be unreachable.
INSTANTIATE_TEST_SUITE_P(
    Entries, KeyboardDeathTest,
    ::testing::Values(
        broken_entry_case{"ConfigurableWithoutKeyFunc", keymap_configurable, "j", nullptr,
                          "No key_func for configurable key"},
        broken_entry_case{"ConfigurableWithBadFallback", keymap_configurable, "bogus", bogus_keys,
                          "couldn't insert keytable entry"},
        broken_entry_case{"FixedWithoutKeys", keymap_fixed, "", nullptr, "failed to insert keytable entries"},
        broken_entry_case{"FixedWithUnknownKey", keymap_fixed, "bogus", nullptr, "failed to insert keytable entries"},
        broken_entry_case{"UnknownKind", 7, "a", nullptr, "supposedly unreachable code reached!"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
