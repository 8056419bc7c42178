// The questions about the race just run, the score and the time split.
#include <climits>
#include <functional>

#include <gtest/gtest.h>

#include "foundation/diag.h"
#include "runtime/game_state.h"
#include "runtime/startup.h"
#include "race/course_mgr.h"
#include "screens/game_logic_util.h"
#include "race/save.h"
#include "test_support.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Each test starts from the same small tree: event Run with the cups Canine (One, Two, Three),
// Walrus (Four) and Empty (no races), where the races share one set of requirements. The player is
// noname at level 1, and Canine's race One is current. Tests may change these fields of the global
// game_state, because the constructor sets them again for the next one.
class GameLogicTest : public ::testing::Test {
protected:
    GameLogicTest()
    {
        // The questions about progress read the game's record through them.
        install_race_hooks();
        register_course_manager_commands(env_.interp());
        reset_course_manager();
        init_course_manager();
        init_saved_games();
        // One value per difficulty level, from 0 to 3: at level 1 a race needs 2 herring, 20
        // points and a time of at most 90 s.
        const std::string req = " -herring {1 2 3 4} -time {100 90 80 70} -score {10 20 30 40}";
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot
        // be used in a constructor. A script error shows the interpreter's own message.
        EXPECT_EQ(env_.eval("kiv_events {{-name Run -icon I -cups {"
                            "{-name Canine -icon I -races {{-course c -name One" + req + "} {-course c -name Two" +
                            req + "} {-course c -name Three" + req + "}}} "
                            "{-name Walrus -icon I -races {{-course c -name Four" + req + "}}} "
                            "{-name Empty -icon I -races {}}}}}"),
                  TCL_OK)
            << env_.result();
        game_state.players[0] = player_state{};
        game_state.players[0].name = "noname";
        game_state.difficulty = 1;
        game_state.practice_mode = 0;
        game_state.race_aborted = 0;
        game_state.time = 0;
        race("Canine", "One");
    }
    ~GameLogicTest() override
    {
        // The destructor's body runs before env_ is destroyed, so the tree is reset while its
        // interpreter still exists. Practice mode has to go back to 0 because game_state outlives
        // the fixture.
        reset_course_manager();
        game_state.practice_mode = 0;
    }

    // Makes a race of the tree the current one.
    void race(const char* cup, const char* name)
    {
        game_state.current_event = "Run";
        game_state.current_cup = cup;
        // Both lookups are dereferenced at once, so the event and the cup must be in the tree;
        // only the race name is checked afterwards.
        cup_data& c = find_cup(&find_event("Run")->data, cup)->data;
        for (race_node* r = list_head(&c.races); r != nullptr; r = list_next(r)) {
            if (r->data.name == name) game_state.current_race = r->data;
        }
        // Without a match in the loop, current_race keeps the race set before, which this check
        // reports.
        ASSERT_EQ(game_state.current_race.name, name);
    }

    script_env env_;
};

TEST_F(GameLogicTest, ARaceIsWonWhenEveryRequirementOfTheLevelIsMet)
{
    struct result_case {
        int difficulty;
        double time;
        int herring, score, aborted;
        bool won;
        const char* debug;
    };
    // The level picks the column of the requirements: level 0 asks for 1 herring, 10 points and
    // 100 s, level 3 for 4, 40 and 70 s. Herring and score are lower limits and time is an upper
    // one, all inclusive. The lost races that were not aborted miss exactly one requirement each.
    const result_case cases[] = {
        {1, 90, 2, 20, 0, true, "won race"},  // exactly at every requirement
        {1, 45.5, 9, 999, 0, true, "won race"},
        {1, 90.001, 2, 20, 0, false, "lost race"},
        {1, 89, 1, 20, 0, false, "lost race"},
        {1, 89, 2, 19, 0, false, "lost race"},
        {3, 70, 4, 40, 0, true, "won race"},
        {3, 71, 4, 40, 0, false, "lost race"},
        {0, 100, 1, 10, 0, true, "won race"},
        {1, 10, 99, 999, 1, false, nullptr},  // aborted: lost, and nothing said
    };
    set_debug_mode(DEBUG_GAME_LOGIC, true);
    for (const result_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.difficulty << " time " << c.time);
        game_state.difficulty = c.difficulty;
        game_state.time = c.time;
        game_state.players[0].herring = c.herring;
        game_state.players[0].score = c.score;
        game_state.race_aborted = c.aborted;
        CaptureStderr();
        EXPECT_EQ(was_current_race_won(), c.won);
        // A null debug means that stderr must stay empty. The comparison is exact, so a second
        // line of output would fail as well.
        EXPECT_EQ(GetCapturedStderr(), c.debug ? std::string("glissora debug (game_logic): ") + c.debug + "\n" : "");
    }
    set_debug_mode(DEBUG_GAME_LOGIC, false);
}

TEST_F(GameLogicTest, TheLastRaceOfACupIsKnownByItsName)
{
    race("Canine", "Three");
    EXPECT_TRUE(is_current_race_last_race_in_cup());
    race("Canine", "Two");
    EXPECT_FALSE(is_current_race_last_race_in_cup());
    game_state.current_race.name = "Three";  // sharing the last race's name counts as last
    EXPECT_TRUE(is_current_race_last_race_in_cup());
    race("Walrus", "Four");
    EXPECT_TRUE(is_current_race_last_race_in_cup());
}

TEST_F(GameLogicTest, TheCurrentCupIsCompleteOnceSavedAtTheCurrentLevel)
{
    EXPECT_FALSE(is_current_cup_complete());
    set_saved_cup_completion("noname", "Run", 2, "Walrus");
    EXPECT_FALSE(is_current_cup_complete());
    set_saved_cup_completion("noname", "Run", 1, "Canine");
    EXPECT_TRUE(is_current_cup_complete());
    // Walrus was saved at level 2 and the current level is 1; the entry at level 1 belongs to
    // Canine. Neither counts here.
    race("Walrus", "Four");
    EXPECT_FALSE(is_current_cup_complete());
}

TEST_F(GameLogicTest, BestScoreIsBeatenOnlyByAHigherScore)
{
    game_state.players[0].score = 500;
    EXPECT_FALSE(did_player_beat_best_score());  // nothing saved
    // The last value is the saved score. The player's 500 only equals it, which does not beat it;
    // 501 does.
    set_saved_race_results("noname", "Run", "Canine", "One", 1, {80, 3, 500});
    EXPECT_FALSE(did_player_beat_best_score());
    game_state.players[0].score = 501;
    EXPECT_TRUE(did_player_beat_best_score());
    game_state.difficulty = 2;
    EXPECT_FALSE(did_player_beat_best_score());  // another level has its own best

    // Practice results are kept under the practice names.
    game_state.practice_mode = 1;
    game_state.current_event = "__Practice_Event__";
    game_state.current_cup = "__Practice_Cup__";
    game_state.current_race.name = "Bunny Hill";
    set_saved_race_results("noname", "__Practice_Event__", "__Practice_Cup__", "Bunny Hill", 2, {80, 3, 400});
    // The player still has the 501 from above, against the 400 saved here for level 2.
    EXPECT_TRUE(did_player_beat_best_score());
}

TEST_F(GameLogicTest, ScoreCountsSecondsLeftOfTheLevelZeroLimitAndHerring)
{
    struct score_case {
        double limit, time;
        int herring, difficulty, score;
    };
    // Each second left is worth 100 and each herring 200: (60 - 50.25) * 100 + 2 * 200 = 1375. In
    // the first row the sum is -450. The last row's 1e302 has to be limited while it is still a
    // double, because converting an out-of-range value to int is undefined.
    const score_case cases[] = {
        {60, 70.5, 3, 1, 0},       // -1050 + 600 is raised to 0
        {60, 50.25, 2, 1, 1375},   // 975 + 400
        {60, 50.25, 2, 3, 1375},   // the level-0 limit whatever the difficulty
        {60, 60.009, 0, 1, 0},     // -0.9 truncates to 0
        {60, 59.991, 0, 1, 0},     // 0.9 truncates to 0
        {60, 59.98, 0, 1, 2},
        {1e300, 1, 0, 1, INT_MAX}, // a limit beyond any race does not overflow
    };
    for (const score_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.time << " " << c.herring);
        game_state.current_race.time_req[0] = c.limit;
        // Written after the limit, so a row with difficulty 0 would overwrite it; the rows use 1
        // and 3.
        game_state.current_race.time_req[c.difficulty] = 1;  // never read
        game_state.difficulty = c.difficulty;
        game_state.time = c.time;
        player_state player;
        player.herring = c.herring;
        EXPECT_EQ(update_player_score(player), c.score);
        EXPECT_EQ(player.score, c.score);
    }
}

TEST(GameLogicTimeTest, TimesAreRoundedToHundredthsBeforeTheyAreSplit)
{
    struct time_case {
        double seconds;
        int minutes, whole, hundredths;
    };
    // Rounding first lets the carry reach the minutes: 59.996 becomes 60.00 and so 1 min 0 s, not
    // 59 s and 100 hundredths. Minutes are not split into hours, and a negative time gives zeros.
    const time_case cases[] = {
        {0, 0, 0, 0},         {125.5, 2, 5, 50},    {59.996, 1, 0, 0}, {59.994, 0, 59, 99},
        {3599.999, 60, 0, 0}, {61.004, 1, 1, 0},    {0.006, 0, 0, 1},  {-3, 0, 0, 0},
    };
    for (const time_case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const time_components t = get_time_components(c.seconds);
        EXPECT_EQ(t.minutes, c.minutes);
        EXPECT_EQ(t.seconds, c.whole);
        EXPECT_EQ(t.hundredths, c.hundredths);
    }
}

TEST_F(GameLogicTest, ImpossibleStatesAreInternalChecks)
{
    struct check_case {
        const char* what;
        std::function<void()> setup;
        std::function<void()> query;
        const char* message;
    };
    const auto practice = [] { game_state.practice_mode = 1; };
    // An empty name is what the checks report as null.
    const auto no_event = [] { game_state.current_event.clear(); };
    const auto no_cup = [] { game_state.current_cup.clear(); };
    const auto unknown_event = [] { game_state.current_event = "Nope"; };
    const auto unknown_cup = [] { game_state.current_cup = "Nope"; };
    const auto empty_cup = [] { game_state.current_cup = "Empty"; };
    const auto last = [] { is_current_race_last_race_in_cup(); };
    const auto complete = [] { is_current_cup_complete(); };
    // The messages are regular expressions, hence the escaped parentheses in the first row.
    const check_case cases[] = {
        {"won in practice", practice, [] { was_current_race_won(); },
         "was_current_race_won\\(\\) called in practice mode"},
        {"last in practice", practice, last, "is_current_race_last_race_in_cup called in practice mode"},
        {"complete in practice", practice, complete, "is_current_cup_complete called in practice mode"},
        {"last, no event", no_event, last, "current event is null"},
        {"last, no cup", no_cup, last, "current cup is null"},
        {"last, unknown event", unknown_event, last, "couldn't find event"},
        {"last, unknown cup", unknown_cup, last, "couldn't find cup"},
        {"last, no races", empty_cup, last, "race list is empty"},
        {"complete, no event", no_event, complete, "current event is null"},
        {"complete, no cup", no_cup, complete, "current cup is null"},
        {"complete, unknown event", unknown_event, complete, "couldn't find event"},
        {"complete, unknown cup", unknown_cup, complete, "couldn't find cup"},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The statement runs in a child process, so a row's setup does not change the game_state
        // that the next row starts from.
        EXPECT_DEATH(
            {
                c.setup();
                c.query();
            },
            c.message);
    }
}

}  // namespace
