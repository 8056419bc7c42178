// The events the game ships: the source the team writes (refused with its
// line when it would make a tree the screens or saved games cannot use),
// the requirements derived from a race's run (each level at least as hard
// as the one below, the run itself winning every level), and the script
// the build writes, loaded through the game's own commands: every race of
// the source is there with its course and weather, on a course that
// exists, with icons bound and every course open for practice.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "config/config.h"
#include "events_source.h"
#include "render/textures.h"
#include "requirements.h"
#include "runtime/game_state.h"
#include "race/course_mgr.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The script and the course folders are read from the build's data folder, but the text they are
// checked against comes from the source tree, so a script built from another text shows up as a
// difference.
const fs::path data_dir = fs::path(GLISSORA_BUILD_DIR) / "data";
const fs::path source_file = fs::path(GLISSORA_SOURCE_DIR) / "tools/events/events.txt";

// Reads the whole file unchanged, line ends included. A file that cannot be opened gives an empty
// string and no error, so the caller's own checks have to notice it.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------- the source

TEST(EventsSource, ReadsEventsCupsRacesAndTheirWeather)
{
    // Each line is one entry that belongs to the nearest fitting entry above it: a cup to its
    // event, a race to its cup, `about' to its race. The `#' after the icon starts a comment. The
    // second argument is the name that messages put before the line number.
    const auto events = events::parse_events_source("event \"Big One\" icon_a   # first\n"
                                                    "cup \"Cup A\" icon_b\n"
                                                    "race slope_a \"Race One\"\n"
                                                    "about \"Down we go: fast.\"\n"
                                                    "race slope_b \"Race Two\" night mirrored windy snowing\n",
                                                    "s");
    // The size checks are ASSERTs because the lines after them index into the vectors; going on
    // with an empty one would read past its end.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "Big One");
    EXPECT_EQ(events[0].icon, "icon_a");
    ASSERT_EQ(events[0].cups.size(), 1u);
    const auto& races = events[0].cups[0].races;
    ASSERT_EQ(races.size(), 2u);
    EXPECT_EQ(races[0].course, "slope_a");
    EXPECT_EQ(races[0].description, "Down we go: fast.");
    // A race with no weather word gets conditions 0, the value the last test knows as race_sunny.
    EXPECT_EQ(races[0].conditions, 0);
    EXPECT_FALSE(races[0].mirrored || races[0].windy || races[0].snowing);
    EXPECT_EQ(races[1].conditions, 2);
    EXPECT_TRUE(races[1].mirrored && races[1].windy && races[1].snowing);
    // Lines count from 1 and every entry counts: event 1, cup 2, first race 3, its description 4,
    // second race 5.
    EXPECT_EQ(races[1].line, 5);
}

TEST(EventsSource, RefusesWhatTheGameCouldNotUseNamingTheLine)
{
    const std::string ok = "event \"E\" e\ncup \"C\" c\n";
    // One character more than the longest name allowed, so the case sits right on the limit of 39.
    const std::string forty(40, 'x');
    const struct {
        std::string text, message;
    } cases[] = {
        {"cup \"C\" c\n", "s:1: a cup before any event"},
        {"event \"E\" e\nrace a \"R\"\n", "s:2: a race before any cup"},
        {"event \"E\" e\ncup \"C\" c\nabout \"x\"\n", "s:3: `about' before any race"},
        {ok + "race a \"R\" dusk\n", "s:3: unknown race option `dusk'"},
        {ok + "race a \"R\" night sunny\n", "s:3: the race's conditions are given twice"},
        {ok + "race a \"" + forty + "\"\n", "s:3: the race name `" + forty + "' is longer than 39 characters"},
        {ok + "race a \"R {1}\"\n", "s:3: the race name `R {1}' holds one of { } \" \\ $ [ ]"},
        {ok + "race a \"R\"\nabout \"costs $5\"\n", "s:4: the description `costs $5' holds one of { } \" \\ $ [ ]"},
        {ok + "race ../a \"R\"\n", "s:3: the course `../a' is not letters, digits and `_'"},
        {"event \"E\" e\n", "s: event `E' has no cups"},
        {ok, "s: cup `C' has no races"},
        {ok + "race a \"R\"\ncup \"C\" d\nrace a \"S\"\n", "s: two cups named `C' in event `E'"},
        {ok + "race a \"R\"\nrace b \"R\"\n", "s:4: two races named `R' in cup `C'"},
        {ok + "race a \"R\"\n" + ok + "race a \"R\"\n", "s: two events named `E'"},
        {"event \"E\"\n", "s:1: `event' takes a name and an icon"},
        {"season \"E\" e\n", "s:1: unknown entry `season'"},
        {"event \"E e\n", "s:1: unterminated quoted text"},
    };
    // Messages with `s:' and no number are for what belongs to no single line: an event without
    // cups, a cup without races, two cups or two events of one name. A second race of the same
    // name is still reported at its own line.
    for (const auto& c : cases) {
        try {
            events::parse_events_source(c.text, "s");
            // Reached only when the parser throws nothing. The failure is noted and the loop goes
            // on, so one run shows every text that was wrongly accepted.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            // The whole message is compared, so changing its wording, quotes or line number in the
            // parser means changing the table above too. An exception of another type is not
            // caught here and ends the test.
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

// ---------------------------------------------------------------- requirements

// The levels are in order, never below 0, and the (expert's) run wins all
// four.
void expect_levels_grow_harder_and_the_run_wins_them_at(const events::race_run& run, const events::requirements& q)
{
    // A score is counted from the easiest level's time limit, not from the limit of the level
    // being judged, so one run has one score, and that is held against all four levels.
    const int run_score = events::race_score(q.time[0], run.time, run.herring);
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_LE(run.time, q.time[level]);
        EXPECT_GE(run.herring, q.herring[level]);
        EXPECT_GE(run_score, q.score[level]);
        EXPECT_GE(q.herring[level], 0);
        EXPECT_GE(q.score[level], 0);
        if (level > 0) {
            // Harder means a time limit that is no longer, and herring and score that are no
            // lower. Equal neighbours are allowed, which a run with few herring needs: with 0
            // herring the checks above force all four herring limits to 0.
            EXPECT_LE(q.time[level], q.time[level - 1]);
            EXPECT_GE(q.herring[level], q.herring[level - 1]);
            EXPECT_GE(q.score[level], q.score[level - 1]);
        }
    }
}

// For an expert's run alone. The novice test calls the helper above with requirements of its own,
// because a novice can move the first two levels outside the bounds set here.
void expect_levels_grow_harder_and_the_run_wins_them(const events::race_run& run)
{
    SCOPED_TRACE("run of " + std::to_string(run.time) + " s with " + std::to_string(run.herring) + " herring");
    const events::requirements q = events::derive_requirements(run);
    expect_levels_grow_harder_and_the_run_wins_them_at(run, q);
    // The easiest level forgives a much slower run with far fewer herring;
    // the hardest leaves little room.
    EXPECT_GE(q.time[0], 1.5 * run.time);
    // Half the herring at most, rounded down: 75 allows up to 37, and a run with 1 herring must
    // have 0 at the easiest level.
    EXPECT_LE(q.herring[0], run.herring / 2);
    // The extra second leaves room for rounding the limit up. For 28.15 s the bound is 30.56, and
    // the limit is 29.
    EXPECT_LE(q.time[3], 1.05 * run.time + 1);
    // The cast cuts off the fraction: for 68 herring 57.8 becomes 57, and the level asks for 61.
    EXPECT_GE(q.herring[3], static_cast<int>(0.85 * run.herring));
    // A run just meeting level 1's time and herring does not also make its
    // score: the score asks for more of one of them.
    if (run.herring > 10) {
        // The first argument is again the easiest level's time, as in every score here. Of the
        // runs in the next test, those with 3, 0 and 1 herring skip this check.
        EXPECT_LT(events::race_score(q.time[0], q.time[1], q.herring[1]), q.score[1]);
    }
}

TEST(Requirements, EachLevelIsHarderAndTheRunWinsEveryLevel)
{
    // The first three are ordinary runs. The last three have 3, 0 and 1 herring, where rounding
    // could most easily push a limit below 0 or out of order.
    const events::race_run runs[] = {
        {true, 28.15, 68, 68}, {true, 99.23, 209, 224}, {true, 41.0, 75, 101},
        {true, 12.5, 3, 40},   {true, 60.0, 0, 50},     {true, 30.0, 1, 1},
    };
    for (const events::race_run& run : runs) expect_levels_grow_harder_and_the_run_wins_them(run);
}

TEST(Requirements, WholeSecondsAndFiftiesAsWritten)
{
    const events::requirements q = events::derive_requirements({true, 28.15, 68, 68});
    EXPECT_EQ(q.time[0], 46);   // 28.15 x 1.6 = 45.04, up
    EXPECT_EQ(q.time[3], 29);   // 28.71, up
    EXPECT_EQ(q.herring[0], 23);
    EXPECT_EQ(q.herring[3], 61);
    // 100 x (46 - 28.15) + 200 x 64.6 = 14705 -> 14700
    EXPECT_EQ(q.score[3], 14700);
    // With the weights worked out above this would be 100 x (46 - 50) + 200 x 1 = -200, which is
    // raised to 0.
    EXPECT_EQ(events::race_score(46, 50, 1), 0) << "never below 0";
}

// A novice's run eases the first two levels by the race's leniency: all
// the way, and he wins them; not at all, and they are the expert's; the
// levels stay in order and the expert still wins every one.
TEST(Requirements, ANovicesRunEasesTheFirstLevelsByTheRacesLeniency)
{
    const events::race_run expert{true, 30.55, 60, 68};
    // The expert's levels with no novice set, against which every eased set below is compared.
    const events::requirements hard = events::derive_requirements(expert);
    const struct {
        double time;
        int herring;
    } novices[] = {{27.4, 32}, {53.1, 40}, {45.0, 5}, {31.0, 60}};
    // The first novice is faster than the expert, 27.4 s against 30.55, so his time taken straight
    // as a limit would shut the expert out. The others are much slower, short of herring, or
    // almost as good as the expert.
    for (const auto& n : novices) {
        SCOPED_TRACE("novice " + std::to_string(n.time) + " s, " + std::to_string(n.herring) + " herring");
        for (const double leniency : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE("leniency " + std::to_string(leniency));
            events::race_run run = expert;
            run.novice = {true, n.time, n.herring};
            run.leniency = leniency;
            const events::requirements q = events::derive_requirements(run);
            expect_levels_grow_harder_and_the_run_wins_them_at(run, q);
            // The two hardest levels keep the expert's time and herring at any leniency. Their
            // scores are left out on purpose: scores count from q.time[0], which a novice can
            // move, and each second more there adds 100 points.
            for (int level = 2; level < 4; ++level) {
                EXPECT_EQ(q.time[level], hard.time[level]);
                EXPECT_EQ(q.herring[level], hard.herring[level]);
            }
            // Comparing doubles exactly is fine here, since leniency is one of the three literals
            // above and is not computed. For 0.5 only the order, the expert's wins and the two
            // hardest levels are checked.
            if (leniency == 0) {
                for (int level = 0; level < 2; ++level) {
                    EXPECT_EQ(q.time[level], hard.time[level]);
                    EXPECT_EQ(q.herring[level], hard.herring[level]);
                    EXPECT_EQ(q.score[level], hard.score[level]);
                }
            }
            if (leniency == 1) {
                // The novice's score is counted from the eased time limit, the same base as the
                // scores it has to reach.
                const int novice_score = events::race_score(q.time[0], n.time, n.herring);
                for (int level = 0; level < 2; ++level) {
                    EXPECT_LE(n.time, q.time[level]) << "level " << level;
                    EXPECT_GE(n.herring, q.herring[level]) << "level " << level;
                    EXPECT_GE(novice_score, q.score[level]) << "level " << level;
                }
            }
        }
    }
    // Full leniency makes this the sharpest case: if the lost run counted, its 3 herring would
    // pull the first two levels down to 3 or less.
    events::race_run lost = expert;
    lost.novice = {false, 90, 3};
    lost.leniency = 1;
    const events::requirements q = events::derive_requirements(lost);
    EXPECT_EQ(q.herring[1], hard.herring[1]) << "a novice who did not finish eases nothing";
}

TEST(Requirements, AnUnfinishedRaceSetsNone)
{
    // An expert's run that did not finish is an error, unlike a novice's, which is passed over:
    // without it there is nothing to derive levels from.
    EXPECT_THROW(events::derive_requirements({false, 90, 10, 20}), std::runtime_error);
}

// ---------------------------------------------------------------- the shipped script

// The generated data folder's content through the game's own commands.
class ShippedEvents : public ::testing::Test {
protected:
    // Runs once for the whole suite. The GL context comes first because the scripts load icons
    // into textures, and the commands must be registered before any script can call them.
    static void SetUpTestSuite()
    {
        use_shared_gl_context();
        env_ = new script_env;
        register_texture_commands(env_->interp());
        register_course_manager_commands(env_->interp());
        init_textures();
    }

    // Empties the course manager before each test, as both fill the same lists. The last test
    // takes the first event as its own and expects a single open course, so entries left from the
    // shipped script would break it.
    void SetUp() override
    {
        reset_course_manager();
        init_course_manager();
    }

    // Runs a script from the data folder, as the start-up script does (the
    // icons are loaded relative to it); returns the Tcl status.
    static int run_in_data_dir(const std::string& script, std::string* result)
    {
        // The working directory belongs to the whole process, so it is put back before the status
        // is returned, whether the script succeeded or not.
        const fs::path cwd = fs::current_path();
        fs::current_path(data_dir);
        const int status = env_->eval(script, result);
        fs::current_path(cwd);
        return status;
    }

    // Static because gtest makes a new fixture object for each test, while the interpreter and its
    // registered commands are set up once and shared.
    static script_env* env_;
};

script_env* ShippedEvents::env_ = nullptr;

// The pointers lead into the cup's own list and are not copies, so they hold only as long as that
// list does. A cup without races gives an empty vector.
std::vector<const race_data*> races_of(const cup_data& cup)
{
    std::vector<const race_data*> out;
    for (auto* r = list_head(&cup.races); r != nullptr; r = r->next) out.push_back(&r->data);
    return out;
}

TEST_F(ShippedEvents, EveryRaceOfTheSourceIsThereOnACourseThatExists)
{
    std::string result;
    ASSERT_EQ(run_in_data_dir("source events.tcl", &result), TCL_OK) << result;
    const auto source = events::parse_events_source(slurp(source_file), "events.txt");
    ASSERT_EQ(source.size(), 3u) << "three events the player grows through";

    std::set<std::string> courses_raced;
    // The game's lists are walked in step with the source, so order counts as well as content. A
    // null inside the loops means the game has too few entries; one left over after a loop means
    // it has too many.
    auto* event = list_head(get_event_list());
    for (const events::event_source& e : source) {
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->data.name, e.name);
        texture_object icon = 0;
        EXPECT_TRUE(get_texture_binding(e.name, &icon)) << "no icon bound for " << e.name;
        auto* cup = list_head(&event->data.cups);
        for (const events::cup_source& c : e.cups) {
            ASSERT_NE(cup, nullptr);
            EXPECT_EQ(cup->data.name, c.name);
            EXPECT_TRUE(get_texture_binding(c.name, &icon)) << "no icon bound for " << c.name;
            const auto races = races_of(cup->data);
            EXPECT_GE(races.size(), 3u) << c.name;
            EXPECT_LE(races.size(), 5u) << c.name;
            // Must stop the test on a difference, as the loop below uses one index for both
            // vectors.
            ASSERT_EQ(races.size(), c.races.size());
            for (std::size_t k = 0; k < races.size(); ++k) {
                const race_data& r = *races[k];
                const events::race_source& want = c.races[k];
                SCOPED_TRACE(c.name + " / " + want.name);
                EXPECT_EQ(r.name, want.name);
                EXPECT_EQ(r.course, want.course);
                EXPECT_EQ(r.description, want.description);
                EXPECT_FALSE(r.description.empty());
                EXPECT_EQ(r.conditions, want.conditions);
                EXPECT_EQ(r.mirrored != 0, want.mirrored);
                EXPECT_EQ(r.windy != 0, want.windy);
                EXPECT_EQ(r.snowing != 0, want.snowing);
                EXPECT_TRUE(fs::is_regular_file(data_dir / "courses" / r.course / "course.tcl"));
                courses_raced.insert(r.course);
                for (int level = 1; level < 4; ++level) {
                    EXPECT_LE(r.time_req[level], r.time_req[level - 1]);
                    EXPECT_GE(r.herring_req[level], r.herring_req[level - 1]);
                    EXPECT_GE(r.score_req[level], r.score_req[level - 1]);
                }
                // Herring limits do not fall from level to level, so a 0 at the hardest level
                // would mean that no level asks for any herring.
                EXPECT_GT(r.time_req[3], 10);
                EXPECT_GT(r.herring_req[3], 0);
            }
            cup = cup->next;
        }
        EXPECT_EQ(cup, nullptr);
        event = event->next;
    }
    EXPECT_EQ(event, nullptr);

    // Every course is raced somewhere and open for practice, once.
    std::set<std::string> courses;
    // Every entry of the folder counts as a course by its name, so a stray file there would also
    // make the comparison below fail.
    for (const auto& entry : fs::directory_iterator(data_dir / "courses")) courses.insert(entry.path().filename());
    EXPECT_GE(courses.size(), 12u);
    EXPECT_EQ(courses_raced, courses);
    // A multiset keeps repeats. With 12 courses and one of them opened twice, the set made from it
    // still equals the folder's, but its size is 13, and the last check catches that.
    std::multiset<std::string> open;
    for (auto* o = list_head(get_open_course_list()); o != nullptr; o = o->next) {
        open.insert(o->data.course);
        EXPECT_FALSE(o->data.name.empty());
        EXPECT_GT(o->data.par_time, 10);
        EXPECT_LT(o->data.par_time, 180) << o->data.course;
    }
    EXPECT_EQ(std::set<std::string>(open.begin(), open.end()), courses);
    EXPECT_EQ(open.size(), courses.size());
}

// The writer and the game's parser agree on every field, for races the
// shipped events do not have (a race without a description, every flag).
TEST_F(ShippedEvents, WrittenScriptReadsBackThroughTheCommands)
{
    const auto source = events::parse_events_source("event \"Test Event\" event_herring_hunt\n"
                                                    "cup \"Test Cup\" cup_fir\n"
                                                    "race first_tracks \"Plain\"\n"
                                                    "race first_tracks \"Every Flag\" cloudy mirrored windy snowing\n"
                                                    "about \"It's: windy, isn't it?\"\n",
                                                    "t");
    // One run for each race, in the order of the source; the loop below pairs them by index.
    const std::vector<events::race_run> runs = {{true, 30.5, 40, 60}, {true, 33.25, 50, 60}};
    const std::string script = events::events_script(source, runs, {{"first_tracks", "First", "", 45}}, "t");

    std::string result;
    ASSERT_EQ(run_in_data_dir(script, &result), TCL_OK) << result;

    auto* event = list_head(get_event_list());
    ASSERT_NE(event, nullptr);
    const auto races = races_of(list_head(&event->data.cups)->data);
    ASSERT_EQ(races.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        // The shipped races can only be checked for their order, since their runs are not at hand.
        // Here the runs are known, so every limit must come back exactly as derived.
        const events::requirements q = events::derive_requirements(runs[k]);
        for (int level = 0; level < 4; ++level) {
            EXPECT_EQ(races[k]->time_req[level], q.time[level]);
            EXPECT_EQ(races[k]->herring_req[level], q.herring[level]);
            EXPECT_EQ(races[k]->score_req[level], q.score[level]);
        }
    }
    EXPECT_EQ(races[0]->description, "");
    EXPECT_EQ(races[0]->conditions, race_sunny);
    EXPECT_EQ(races[0]->mirrored | races[0]->windy | races[0]->snowing, 0);
    // The colon, apostrophes, comma and question mark must come through the script's quoting
    // unchanged.
    EXPECT_EQ(races[1]->description, "It's: windy, isn't it?");
    EXPECT_EQ(races[1]->conditions, race_cloudy);
    // The `&' gives 1 only if all three flags are set, and the `|' above gives 0 only if none is.
    EXPECT_EQ(races[1]->mirrored & races[1]->windy & races[1]->snowing, 1);
    auto* open = list_head(get_open_course_list());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->data.par_time, 45);
    EXPECT_EQ(open->data.description, "");
    EXPECT_EQ(open->next, nullptr);
}

} // namespace
