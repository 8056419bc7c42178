// The event tree and open courses through their script commands, their
// error messages, and the progression queries over a small tree with
// saved cup completions.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "runtime/game_state.h"
#include "runtime/startup.h"
#include "race/course_mgr.h"
#include "race/save.h"
#include "test_support.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// GoogleTest builds a new fixture for each test, so the event tree, the open courses and the
// player's record start out fresh in front of every test body. A test can therefore call
// kiv_events without meeting the rule that it works once.
class CourseMgrTest : public ::testing::Test {
protected:
    CourseMgrTest()
    {
        // The questions about progress read the game's record through them.
        install_race_hooks();
        // Registering the commands does not need an initialized manager; only running the list
        // commands does.
        register_course_manager_commands(env_.interp());
        // The reset has to come before init_course_manager, which ends the program when the
        // manager is already initialized. It also makes the fixture independent of the state an
        // earlier test left behind.
        reset_course_manager();
        init_course_manager();
        std::string dir;
        EXPECT_TRUE(get_user_dir(dir));
        init_saved_games();  // the fresh per-user directory holds none
        // The progression queries look up completions by player name and difficulty. The tests
        // save theirs under "noname" at level 1, so these two values must match what they pass to
        // set_saved_cup_completion.
        game_state.players[0].name = "noname";
        game_state.difficulty = 1;
    }
    // Members are destroyed after this body has run, so the interpreter in env_ still exists while
    // the manager is reset.
    ~CourseMgrTest() override { reset_course_manager(); }

    // The result of a command that must fail.
    std::string error_of(const std::string& script)
    {
        std::string result;
        // This is a non-fatal check: if the command wrongly succeeds, the script is printed and
        // the result still goes back to the caller, whose own comparison then runs too.
        EXPECT_EQ(env_.eval(script, &result), TCL_ERROR) << script;
        return result;
    }

    script_env env_;
};

// Collects the names in list order, so a comparison with a vector checks both the contents and the
// sequence.
std::vector<std::string> names_of(linked_list<race_data>& races)
{
    std::vector<std::string> names;
    for (race_node* r = list_head(&races); r != nullptr; r = list_next(r)) names.push_back(r->data.name);
    return names;
}

TEST_F(CourseMgrTest, RaceConditionsByName)
{
    // Each row sets the value directly in game_state and expects the command to translate it back
    // to its script name.
    const std::pair<int, const char*> cases[] = {{race_sunny, "sunny"}, {race_cloudy, "cloudy"}, {race_night, "night"}};
    for (const auto& [conditions, name] : cases) {
        game_state.current_race.conditions = conditions;
        std::string result;
        EXPECT_EQ(env_.eval("kiv_get_race_conditions", &result), TCL_OK);
        EXPECT_EQ(result, name);
    }
    // game_state is global and outlives the fixture, whose constructor does not set the
    // conditions, so the test puts back a plain value.
    game_state.current_race.conditions = race_sunny;

    // The command takes no arguments, so even a valid condition name is refused.
    EXPECT_EQ(error_of("kiv_get_race_conditions night"),
              "Error in call to kiv_get_race_conditions: Incorrect number of arguments\n"
              "Usage: kiv_get_race_conditions");
}

// ------------------------------------------------------------- kiv_events

TEST_F(CourseMgrTest, EventTreeKeepsScriptOrderAndEveryRaceField)
{
    // The script mixes letter case and spellings on purpose: YES, yes, true and 1 for flags, NIGHT
    // and Cloudy for conditions. The second race gives -course twice and leaves out its name, and
    // the second event has an empty cup list.
    ASSERT_EQ(env_.eval(R"(kiv_events {
        {-name "Herring Run" -icon no_such_texture -cups {
            {-name "Canine Cup" -icon no_such_texture -races {
                {-course bunny_hill -name "Bunny Hill" -description "A gentle start"
                 -herring {1 2 3 4} -time {100 90 80.5 70} -score {10 20 30 40}
                 -mirrored YES -conditions NIGHT -windy yes -snowing 1}
                {-course first_choice -herring {0 0 0 0} -time {1 1 1 1} -score {0 0 0 0}
                 -mirrored true -conditions Cloudy -course twisty_slope}
            }}
            {-name "Walrus Cup" -icon no_such_texture -races {
                {-course c -name "Ice Floe" -herring {0 0 0 0} -time {0 0 0 0} -score {0 0 0 0}}}}
        }}
        {-name "Glacier Tour" -icon no_such_texture -cups {}}
    })"),
              TCL_OK)
        << env_.result();

    linked_list<event_data>* events = get_event_list();
    // The count checks that use ASSERT stop the test here, because the lines after them
    // dereference nodes that would not exist in a shorter list.
    ASSERT_EQ(events->count, 2);
    event_data& run = list_head(events)->data;
    EXPECT_EQ(run.name, "Herring Run");
    // The binding comes from the event's name and not from its -icon value, which is the same for
    // every event and cup in the script.
    EXPECT_EQ(event_icon_binding(run), "Herring Run");
    EXPECT_EQ(list_tail(events)->data.name, "Glacier Tour");
    // An empty cup list is accepted, while leaving out -cups altogether is an error.
    EXPECT_EQ(list_tail(events)->data.cups.count, 0);
    ASSERT_EQ(run.cups.count, 2);
    EXPECT_EQ(list_tail(&run.cups)->data.name, "Walrus Cup");

    cup_data& canine = list_head(&run.cups)->data;
    EXPECT_EQ(cup_icon_binding(canine), "Canine Cup");
    ASSERT_EQ(canine.races.count, 2);
    const race_data& bunny = list_head(&canine.races)->data;
    EXPECT_EQ(bunny.course, "bunny_hill");
    EXPECT_EQ(bunny.name, "Bunny Hill");
    EXPECT_EQ(bunny.description, "A gentle start");
    // The requirement values are chosen so that each index has its own number: at level 2 the
    // herring requirement is 3 and the score requirement is 30. A shifted or swapped element would
    // show up.
    for (int level = 0; level < 4; level++) {
        EXPECT_EQ(bunny.herring_req[level], level + 1);
        EXPECT_EQ(bunny.score_req[level], 10 * (level + 1));
    }
    // Times keep their fraction. 80.5 has an exact binary form, so comparing with plain equality
    // is sound.
    EXPECT_EQ(bunny.time_req[2], 80.5);
    // The script wrote YES and NIGHT in capitals, so flag and condition values are matched without
    // regard to case.
    EXPECT_EQ(bunny.mirrored, 1);
    EXPECT_EQ(bunny.conditions, race_night);
    EXPECT_EQ(bunny.windy, 1);
    EXPECT_EQ(bunny.snowing, 0);  // only "yes" sets a flag

    const race_data& twisty = list_tail(&canine.races)->data;
    EXPECT_EQ(twisty.course, "twisty_slope");  // a repeated option replaces the earlier value
    // A race without -name is accepted and gets an empty name; the course and the three
    // requirements are what it must have.
    EXPECT_EQ(twisty.name, "");
    // The script gave "true", which is not "yes", so the flag stays 0 and no error is raised.
    EXPECT_EQ(twisty.mirrored, 0);
    EXPECT_EQ(twisty.conditions, race_cloudy);

    // The lookups return the list node itself, so comparing it with the tail pointer proves that
    // the right element was found and not a copy.
    EXPECT_EQ(find_event("Glacier Tour"), list_tail(events));
    // Names are compared with case, unlike the flag and condition values. A name that is not found
    // gives null.
    EXPECT_EQ(find_event("glacier tour"), nullptr);
    EXPECT_EQ(find_cup(&run, "Walrus Cup"), list_tail(&run.cups));
    EXPECT_EQ(find_cup(&run, "Orca Cup"), nullptr);
}

// One failing script and the parts of its expected result. The test adds the command's prefix and
// usage line, so a row holds just what differs.
struct command_error_case {
    std::string script;
    std::string message;  // after the command's prefix
    // The default lets most rows leave this out. Where it is set, it stands directly in front of
    // the "Error in call to" text.
    std::string before = "";  // what a tuple or number reader wrote ahead of it
};

// Wraps a race in an otherwise valid event and cup, so that an error can come only from the race.
// The nesting uses [list ...] and not braces because the argument is evaluated as script: "\{"
// then becomes a lone open brace, which is not a valid list. Inside braces the backslash would not
// be substituted.
std::string with_race(const std::string& race)
{
    return "kiv_events [list [list -name E -icon I -cups [list [list -name C -icon I -races [list " + race +
           "]]]]]";
}

// Does the same one level up: the event is valid and the cup is the part under test.
std::string with_cup(const std::string& cup) { return "kiv_events [list [list -name E -icon I -cups [list " + cup + "]]]"; }

// The leading space lets this be appended straight after another option's value.
const std::string requirements = " -herring {1 2 3 4} -time {1 2 3 4} -score {1 2 3 4}";

TEST_F(CourseMgrTest, EventErrorsGiveTheirMessageAndLeaveNoEvents)
{
    // Several rows also fix the order of the checks. An unknown option is reported as unrecognized
    // even when it has no value, as in {-name C -course}. A malformed -time is reported before the
    // missing -herring and -score, since options are read before the race is checked for
    // completeness. The row with 2000 letters requires a long option name to come back whole in
    // the message.
    const command_error_case cases[] = {
        {"kiv_events", "Incorrect number of arguments"},
        {"kiv_events {} {}", "Incorrect number of arguments"},
        {R"(kiv_events "\{")", "Argument is not a list"},
        {R"(kiv_events [list "\{"])", "event data is not a list"},
        {"kiv_events {{}}", "Must specify a name in event data"},
        {"kiv_events {{-icon I -cups {}}}", "Must specify a name in event data"},
        {"kiv_events {{-name E -cups {}}}", "Must specify an icon texture in event data"},
        {"kiv_events {{-name E -icon I}}", "Must specify a cup list in event data"},
        {"kiv_events {{-name}}", "No data supplied for -name in event data"},
        {"kiv_events {{-name E -icon}}", "No data supplied for -icon in event data"},
        {"kiv_events {{-name E -icon I -cups}}", "No data supplied for -cups in event data"},
        {"kiv_events {{-name E -colour red -cups {}}}", "Unrecognized argument `-colour'"},
        {R"(kiv_events [list [list -name E -icon I -cups "\{"]])", "Cup data is not a list in event data"},
        {with_cup(R"("\{")"), "cup data is not a list"},
        {with_cup("{}"), "Must specify a name in cup data"},
        {with_cup("{-name C -races {}}"), "Must specify an icon texture in cup data"},
        {with_cup("{-name C -icon I}"), "Must specify a race list in cup data"},
        {with_cup("{-name}"), "No data supplied for -name in cup data"},
        {with_cup("{-name C -icon}"), "No data supplied for -icon in cup data"},
        {with_cup("{-name C -icon I -races}"), "No data supplied for -races in cup data"},
        {with_cup("{-name C -course x}"), "Unrecognized argument `-course'"},
        {with_cup(R"([list -name C -icon I -races "\{"])"), "Race data is not a list in event data"},
        {with_race(R"("\{")"), "race data is not a list"},
        {with_race("{}"), "No course specified in race data"},
        {with_race("{-herring {1 2 3 4}}"), "No course specified in race data"},
        {with_race("{-course c -herring {1 2 3 4}}"), "Must specify requirement for herring, time, and score."},
        {with_race("{-course c -herring {1 2 3} -time {1 2 3 4} -score {1 2 3 4}}"),
         "Value for -herring is not a list or has the wrong number of elements", "Expected a tuple of 4 integers.\n"},
        {with_race("{-course c -time {1 2}}"), "Value for -time is not a list or hsa the wrong number of elements",
         "Expected a tuple of 4 doubles.\n"},
        {with_race("{-course c -score {a b c d}}"),
         "Value for -score is not a list or has the wrong number of elements",
         "expected integer but got \"a\"Expected a tuple of 4 integers.\n"},
        {with_race("{-course c -conditions dusk}"), "Invalid value for -conditions in race data"},
        {with_race(R"({-course c -herring "\{"})"),
         "Value for -herring is not a list or has the wrong number of elements",
         "unmatched open brace in listExpected a tuple of 4 integers.\n"},
        {with_race("{-course c -bogus}"), "unrecognized option `-bogus' in race data"},
        {with_cup("{-name C -course}"), "Unrecognized argument `-course'"},
        {"kiv_events {{-name E -colour}}", "Unrecognized argument `-colour'"},
        {with_race("{-course c -mirrored yes -bogus 1}"), "unrecognized option `-bogus' in race data"},
        {with_race("{-course c -name R -" + std::string(2000, 'w') + "}"),
         "unrecognized option `-" + std::string(2000, 'w') + "' in race data"},
    };
    // Every race option in turn is put last without a value. The race already has its course and
    // all requirements, so nothing else can be at fault; for -course and the three requirements
    // this relies on a repeated option being allowed.
    for (const char* option : {"-course", "-name", "-description", "-herring", "-time", "-score", "-mirrored",
                               "-conditions", "-windy", "-snowing"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(error_of(with_race("{-course c" + requirements + " " + option + "}")),
                  std::string("Error in call to kiv_events: No data supplied for ") + option +
                      " in race data\nUsage: kiv_events { list of event data }");
        // The failure must leave no events for the loop's sake too: if any stayed, the next pass
        // would be told that kiv_events has already been called.
        EXPECT_EQ(get_event_list()->count, 0);
    }
    for (const command_error_case& c : cases) {
        SCOPED_TRACE(c.script);
        // A good event ahead of the bad one is removed too.
        EXPECT_EQ(error_of(c.script), c.before + "Error in call to kiv_events: " + c.message +
                                          "\nUsage: kiv_events { list of event data }");
        EXPECT_EQ(get_event_list()->count, 0);
    }
    // The first event is complete and is read before the one without an icon, so an empty list
    // afterwards shows that it was taken out again and not merely never reached.
    const std::string good = "{-name Good -icon I -cups {}}";
    EXPECT_EQ(error_of("kiv_events {" + good + " {-name Bad}}"),
              "Error in call to kiv_events: Must specify an icon texture in event data\n"
              "Usage: kiv_events { list of event data }");
    EXPECT_EQ(get_event_list()->count, 0);
}

TEST_F(CourseMgrTest, EventsAreGivenOnceAndASecondCallLeavesNone)
{
    EXPECT_EQ(env_.eval("kiv_events {}"), TCL_OK);  // adds nothing, so it does not count
    EXPECT_EQ(env_.eval("kiv_events {{-name E -icon I -cups {}}}"), TCL_OK);
    EXPECT_EQ(get_event_list()->count, 1);
    // The second script is valid in itself, so the repeated call is the only reason it can fail.
    EXPECT_EQ(error_of("kiv_events {{-name F -icon I -cups {}}}"),
              "Error in call to kiv_events: kiv_events has already been called; it can only be called once.\n"
              "Usage: kiv_events { list of event data }");
    // The refused call does more than reject F: the event E from the earlier call is gone as well.
    EXPECT_EQ(get_event_list()->count, 0);
}

// ------------------------------------------------------- kiv_open_courses

TEST_F(CourseMgrTest, OpenCoursesAppendAcrossCallsWithAParTimeOf120ByDefault)
{
    // The two calls are captured separately, so that the warning can be pinned on the second one.
    // One capture has to be ended before the next begins, as GoogleTest allows a single stderr
    // capture at a time.
    CaptureStderr();
    EXPECT_EQ(env_.eval("kiv_open_courses {{-course bunny_hill -name {Bunny Hill} -description Easy -par_time 42.5}"
                        " {-course twisty -name Twisty}}"),
              TCL_OK);
    const std::string quiet = GetCapturedStderr();
    CaptureStderr();
    EXPECT_EQ(env_.eval("kiv_open_courses {{-course lakes -name Lakes -par_time}}"), TCL_OK);
    const std::string bare = GetCapturedStderr();

    // The first call includes a course with no -par_time at all, which takes the default silently.
    // Only the option without its value causes a warning.
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(bare, "%%% glissora warning: No data supplied for -par_time in open course data.  Using 120 seconds.\n");
    linked_list<open_course_data>* courses = get_open_course_list();
    // Two courses from the first call and one from the second: unlike kiv_events, this command may
    // be called repeatedly and adds to the list.
    ASSERT_EQ(courses->count, 3);
    const open_course_data& bunny = list_head(courses)->data;
    EXPECT_EQ(bunny.course, "bunny_hill");
    EXPECT_EQ(bunny.name, "Bunny Hill");
    EXPECT_EQ(bunny.description, "Easy");
    EXPECT_EQ(bunny.par_time, 42.5);
    EXPECT_EQ(list_next(list_head(courses))->data.par_time, 120);
    EXPECT_EQ(list_tail(courses)->data.name, "Lakes");
    EXPECT_EQ(list_tail(courses)->data.par_time, 120);
}

// A -par_time without a value only warns, with the par time so far, and
// ends the options; the course must still have its course and name.
TEST_F(CourseMgrTest, AParTimeWithoutAValueWarnsAndEndsTheOptions)
{
    struct bare_case {
        const char* script;
        int status;
        std::string result, warning;
    };
    const std::string usage = "\nUsage: kiv_open_courses { list of open courses }";
    // The first row sets 3 before the bare option, so the warning names 3 and not the default of
    // 120. The other two warn and then still fail, because the check for a course and a name comes
    // after the options are read.
    const bare_case cases[] = {
        {"kiv_open_courses {{-par_time 3 -course c -name n -par_time}}", TCL_OK, "", "Using 3 seconds."},
        {"kiv_open_courses {{-course c -par_time}}", TCL_ERROR,
         "Error in call to kiv_open_courses: No name specified in open course data" + usage, "Using 120 seconds."},
        {"kiv_open_courses {{-par_time}}", TCL_ERROR,
         "Error in call to kiv_open_courses: No course specified in open course data" + usage, "Using 120 seconds."},
    };
    for (const bare_case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string result;
        CaptureStderr();
        EXPECT_EQ(env_.eval(c.script, &result), c.status);
        EXPECT_EQ(GetCapturedStderr(), "%%% glissora warning: No data supplied for -par_time in open course data.  " +
                                           c.warning + "\n");
        EXPECT_EQ(result, c.result);
    }
    // Only the first row's course is in the list; the two failed calls added nothing.
    ASSERT_EQ(get_open_course_list()->count, 1);
    EXPECT_EQ(list_head(get_open_course_list())->data.par_time, 3);
}

TEST_F(CourseMgrTest, OpenCourseErrorsKeepTheCoursesBeforeTheBadOne)
{
    // In the row with "abc", the number reader's message runs straight into the command's own
    // error text, with no line break between them.
    const command_error_case cases[] = {
        {"kiv_open_courses", "Wrong number of arguments"},
        {"kiv_open_courses {} {}", "Wrong number of arguments"},
        {R"(kiv_open_courses "\{")", "Argument is not a list"},
        {R"(kiv_open_courses [list "\{"])", "open course data is not a list"},
        {"kiv_open_courses {{}}", "No course specified in open course data"},
        {"kiv_open_courses {{-name N}}", "No course specified in open course data"},
        {"kiv_open_courses {{-course c}}", "No name specified in open course data"},
        {"kiv_open_courses {{-course}}", "No data supplied for -course in open course data"},
        {"kiv_open_courses {{-course c -name}}", "No data supplied for -name in open course data"},
        {"kiv_open_courses {{-course c -name n -description}}",
         "No data supplied for -description in open course data"},
        {"kiv_open_courses {{-course c -name n -colour red}}", "unrecognized option `-colour' in open course data"},
        {"kiv_open_courses {{-course c -name n -par_time abc}}", "Invalid value for -par_time in open course data",
         "expected floating-point number but got \"abc\""},
        {"kiv_open_courses {{-course c -name n -colour}}", "unrecognized option `-colour' in open course data"},
    };
    for (const command_error_case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(error_of(c.script), c.before + "Error in call to kiv_open_courses: " + c.message +
                                          "\nUsage: kiv_open_courses { list of open courses }");
    }
    // In every row the bad course is the only one, so nothing may have been added.
    EXPECT_EQ(get_open_course_list()->count, 0);
    // Only the effect matters here, so the returned message is not compared. Course A is appended
    // before the second entry fails for want of a name, and it stays, whereas kiv_events drops
    // everything on an error.
    error_of("kiv_open_courses {{-course a -name A} {-course b}}");
    ASSERT_EQ(get_open_course_list()->count, 1);
    EXPECT_EQ(list_head(get_open_course_list())->data.name, "A");
}

// This uses TEST and not the fixture, whose constructor would already have initialized the
// manager. GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST(CourseMgrDeathTest, ListCommandsNeedTheManagerAndItStartsOnce)
{
    script_env env;
    register_course_manager_commands(env.interp());
    reset_course_manager();
    // The statement runs in a child process, so the death there leaves this process and its
    // uninitialized manager as they were for the next check.
    EXPECT_DEATH(env.eval("kiv_events {}"), "course_mgr module not initialized");
    EXPECT_DEATH(env.eval("kiv_open_courses {}"), "course_mgr module not initialized");
    init_course_manager();
    EXPECT_DEATH(init_course_manager(), "Attempt to initialize course manager twice");
    // The manager is still initialized here, since the second initialization died in the child
    // process alone.
    reset_course_manager();
}

// ------------------------------------------------------------ progression

class ProgressionTest : public CourseMgrTest {
protected:
    // The base constructor has already run, so the commands are registered and the manager is
    // ready when the tree is built.
    ProgressionTest()
    {
        // All three cups share this text, so their races have equal names and courses and differ
        // only as list nodes. The position test depends on that.
        const std::string races = " -races {{-course c -name One" + requirements + "} {-course c -name Two" +
                                  requirements + "} {-course c -name Three" + requirements + "}}";
        EXPECT_EQ(env_.eval("kiv_events {{-name Run -icon I -cups {{-name Canine -icon I" + races +
                            "} {-name Walrus -icon I" + races + "} {-name Orca -icon I" + races + "}}}}"),
                  TCL_OK)
            << env_.result();
        // This pointer and those in cups_ lead into the manager's own list. They hold only while
        // the events exist, so a test on this fixture must not call kiv_events again: the second
        // call empties the list.
        event_ = &find_event("Run")->data;
        // The cups are stored in script order: 0 is Canine, 1 is Walrus and 2 is Orca.
        for (cup_node* c = list_head(&event_->cups); c != nullptr; c = list_next(c)) cups_.push_back(c);
    }

    // The cups for which a query holds, by name.
    template <class Query>
    std::string cups_where(Query query)
    {
        // Matches are joined with single spaces in cup order, for example "Canine Walrus". No
        // match gives an empty string.
        std::string names;
        for (cup_node* c : cups_) {
            if (query(event_, c)) names += (names.empty() ? "" : " ") + c->data.name;
        }
        return names;
    }

    event_data* event_ = nullptr;
    std::vector<cup_node*> cups_;
};

TEST_F(ProgressionTest, CupsOpenOneAfterAnotherAtTheCurrentDifficulty)
{
    // The state expected after one more cup has been saved. An empty string stands for no cup.
    struct step {
        const char* saved;  // completed at level 1, or null
        const char* last;
        const char* complete;
        const char* next;
    };
    // The rows depend on their order, because completions saved by earlier rows remain. Once
    // Walrus is saved, Canine and Walrus count as complete and Orca is next; after Orca, the final
    // cup, no cup is next.
    const step steps[] = {
        {nullptr, "", "", "Canine"},
        {"Canine", "Canine", "Canine", "Walrus"},
        {"Walrus", "Walrus", "Canine Walrus", "Orca"},
        {"Orca", "Orca", "Canine Walrus Orca", ""},
    };
    // A completion at another level does not count.
    set_saved_cup_completion("noname", "Run", 2, "Orca");
    for (const step& s : steps) {
        SCOPED_TRACE(s.saved != nullptr ? s.saved : "none");
        // The first row saves nothing, so only the level 2 completion exists and Canine must still
        // be the next cup.
        if (s.saved != nullptr) set_saved_cup_completion("noname", "Run", 1, s.saved);
        cup_node* last = get_last_completed_cup(event_);
        EXPECT_EQ(last != nullptr ? last->data.name : "", s.last);
        EXPECT_EQ(cups_where(is_cup_complete), s.complete);
        EXPECT_EQ(cups_where(is_cup_next), s.next);
    }
}

TEST_F(ProgressionTest, ASavedCupTheEventNoLongerHasIsIgnoredWithAWarning)
{
    // The event has no cup of this name, so the saved entry cannot be matched to a node.
    set_saved_cup_completion("noname", "Run", 1, "Narwhal");
    CaptureStderr();
    EXPECT_EQ(get_last_completed_cup(event_), nullptr);
    // The player is treated as having completed nothing, which makes the first cup the next one.
    EXPECT_EQ(cups_where(is_cup_next), "Canine");
    EXPECT_EQ(cups_where(is_cup_complete), "");
    // rfind with position 0 tests whether the text starts with the warning. Several queries ran
    // during the capture, so the check leaves open whether the warning is repeated.
    EXPECT_EQ(GetCapturedStderr().rfind("%%% glissora warning: Couldn't find saved cup `Narwhal'\n", 0), 0u);
}

TEST_F(ProgressionTest, RacePositionsWithinACup)
{
    cup_data& cup = cups_[0]->data;
    EXPECT_EQ(names_of(cup.races), (std::vector<std::string>{"One", "Two", "Three"}));
    race_node* one = list_head(&cup.races);
    race_node* two = list_next(one);
    race_node* three = list_tail(&cup.races);
    // The result is the second race's position minus the first's: One is at 0 and Three at 2,
    // which gives 2, and swapping the arguments gives -2.
    EXPECT_EQ(compare_race_positions(&cup, one, three), 2);
    EXPECT_EQ(compare_race_positions(&cup, three, one), -2);
    EXPECT_EQ(compare_race_positions(&cup, one, two), 1);
    EXPECT_EQ(compare_race_positions(&cup, two, two), 0);

    // This race is also called "One" and has the same course as the first race here, but it is a
    // node of another cup. Races are thus found by node and not by content.
    race_node* elsewhere = list_head(&cups_[1]->data.races);
    EXPECT_DEATH(compare_race_positions(&cup, one, elsewhere), "race1 or race2 aren't races in the cup");
    // A null race or a null cup ends the program with its own message; neither is reported through
    // the return value, where 0 already means the same position.
    EXPECT_DEATH(compare_race_positions(&cup, nullptr, one), "race is null");
    EXPECT_DEATH(compare_race_positions(nullptr, one, two), "null data");
}

}  // namespace
