// The generated courses: recipes parse (and bad ones are refused with
// their line), every course is raceable by the generator's own ride down
// its line, and every course loads through the game's start-up script and
// load_course without a single warning at warning_level 100, in all three
// conditions, mirrored and not; mirroring twice restores it exactly.
#include <gtest/gtest.h>

#include "config/config.h"
#include "course/course_light.h"
#include "course/course_load.h"
#include "course/fog.h"
#include "course/surface.h"
#include "course/trees.h"
#include "courses.h"
#include "player_course.h"
#include "race/course_mgr.h"
#include "race/race_controls.h"
#include "render/fonts.h"
#include "render/textures.h"
#include "runtime/game_state.h"
#include "runtime/startup.h"
#include "sim/forces.h"
#include "sim/key_frames.h"
#include "sim/physics.h"
#include "test_course.h"
#include "test_support.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Tests the path a course takes from recipe text to a course loaded in the game. The first tests
// work on the generator alone: they parse recipes, read the report of its ride down the line and
// build a player's course folder in a temporary directory. The GameCourses tests run the game's
// own loader against the built data directory, inside one interpreter and OpenGL context shared by
// the whole fixture. Mirroring, race conditions and the loaded course are therefore global state
// that passes from one test to the next, so a test that changes mirroring switches it off again at
// its end.
const fs::path recipe_dir = GLISSORA_RECIPE_DIR;
const fs::path data_dir = fs::path(GLISSORA_BUILD_DIR) / "data";

// Takes the course list from the recipe folder itself, so a new recipe is tested without any
// change here. The names are sorted because directory_iterator gives no fixed order, and a stable
// order keeps failures and the tie-break in the largest-course test repeatable.
std::vector<std::string> course_names()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(recipe_dir))
        if (entry.path().extension() == ".recipe") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file name is passed along as the label the parser puts in front of its messages. A file that
// cannot be opened reads as empty text here, so refusing it is left to the parser.
content::course_recipe recipe(const std::string& name)
{
    std::ifstream f(recipe_dir / (name + ".recipe"));
    const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    return content::parse_course_recipe(text, name + ".recipe");
}

// ---------------------------------------------------------------- recipes

TEST(CourseRecipe, ReadsSettingsAndSections)
{
    const content::course_recipe r = content::parse_course_recipe("name test_run   # comment\n"
                                                                  "title \"Test Run\"\n"
                                                                  "size 40 300\n"
                                                                  "\n"
                                                                  "kicker 100 110 1.5\n"
                                                                  "ice 150 180\n"
                                                                  "fork 190 280 18 forest\n"
                                                                  "fork 20 90 12\n"
                                                                  "straight 92 99\n"
                                                                  "mix pine 2 spruce 1\n",
                                                                  "t");
    EXPECT_EQ(r.name, "test_run");
    EXPECT_EQ(r.title, "Test Run");
    EXPECT_EQ(r.play_width, 40);
    EXPECT_EQ(r.play_length, 300);
    ASSERT_EQ(r.sections.size(), 5u);
    EXPECT_EQ(r.sections[0].kind, "kicker");
    EXPECT_EQ(r.sections[0].value, 1.5);
    EXPECT_EQ(r.sections[1].kind, "ice");
    EXPECT_EQ(r.sections[1].to, 180);
    EXPECT_EQ(r.sections[2].value, 18);
    EXPECT_EQ(r.sections[2].word, "forest");
    EXPECT_EQ(r.sections[3].word, "rock") << "a fork's island is rock unless it says otherwise";
    EXPECT_EQ(r.sections[4].kind, "straight");
    ASSERT_EQ(r.tree_mix.size(), 2u);
    EXPECT_EQ(r.tree_mix[0].first, "pine");
    EXPECT_EQ(r.conditions.size(), 3u);
}

TEST(CourseRecipe, RefusesBadRecipesNamingTheLine)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"name a\nspeed 3\n", "r:2: unknown setting `speed'"},
        {"name a\nangle steep\n", "r:2: `steep' is not a number"},
        {"name a\nangle 3\n", "r:2: angle must be 5..60 degrees"},
        {"name a\nseed -1\n", "r:2: seed must be 0..4294967295"},
        {"name a\nseed 4294967296\n", "r:2: seed must be 0..4294967295"},
        {"name a\nsize 40\n", "r:2: `size' takes 2 values"},
        {"name a\nroll 50 40 1\n", "r:2: a section runs from a smaller to a larger distance"},
        {"name a\nsize 40 300\nrunout 20\nice 310 330\n", "r: section `ice' ends beyond the course"},
        {"name a\nmix oak 1\n", "r:2: unknown tree `oak'"},
        {"name a\nconditions foggy\n", "r:2: unknown conditions `foggy'"},
        {"name a\njump_flags maybe\n", "r:2: `jump_flags' is yes or no"},
        {"name a\nmoguls 10 50\n", "r:2: `moguls' takes 3 values"},
        {"name a\nfork 10 50 12 ice\n", "r:2: a fork's island is rock or forest"},
        {"name a\nstraight 10 50 2\n", "r:2: `straight' takes 2 values"},
        {"title \"x\n", "r:1: unterminated quoted text"},
        {"size 40 300\n", "r: the recipe has no `name'"},
        {"name a/b\n", "r:1: a course name is letters, digits and `_'"},
        {"name a\nsize 12 300\ncorridor 6\n", "r: the corridor does not fit the play width"},
        {"name a\nsize 1e300 1e300\n",
         "r: the course grid would be over 4096 points a side; make the course smaller or its cells larger"},
        {"name a\nsize 40 300\ncell 1 0.01\n",
         "r: the course grid would be over 4096 points a side; make the course smaller or its cells larger"},
        {"name a\nherring 1e-300\n", "r: herring, resets and trees need at least 1 m between them"},
    };
    for (const auto& c : cases) {
        try {
            content::parse_course_recipe(c.text, "r");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

// ---------------------------------------------------------------- design

// What a player meets, as the generator's ride down the line measures it:
// the run keeps moving, herring trace the whole line, reset points follow
// it closely, and courses with kickers throw the racer into the air.
TEST(GeneratedCourses, AreRaceableDownTheirLine)
{
    const std::vector<std::string> names = course_names();
    // Without a minimum, an empty or misplaced recipe folder would give a loop with no passes and
    // a test that succeeds without checking a course.
    ASSERT_GE(names.size(), 5u);
    // The start values lie outside any real course length, so the first course replaces both.
    double shortest = 1e9, longest = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const content::course_recipe r = recipe(name);
        const content::generated_course c = content::generate_course(r);
        const content::course_report& rep = c.report;
        shortest = std::min(shortest, r.play_length);
        longest = std::max(longest, r.play_length);

        EXPECT_LE(rep.nx * rep.ny, 100 * 800) << "grid too large for a software renderer";
        // This amounts to an average of at least 5 m/s: a 1200 m course must be ridden in under
        // 240 s.
        EXPECT_LT(rep.line_time, 2.0 * r.play_length / 10.0) << "the line is too slow";
        EXPECT_GT(rep.mean_speed, 10.0);
        EXPECT_LT(rep.max_speed, 45.0);
        // A recipe whose par time is not positive is left out of this comparison. Where there is
        // one, it must be longer than the generator's own ride, so that the par can be beaten.
        if (r.par_time > 0) {
            EXPECT_GT(r.par_time, rep.line_time);
        }
        // Allows the gaps between herring to average one and a half times the recipe's spacing.
        // With 300 m and a spacing of 5 m that is 300 / 7.5, at least 40 herring. The cast drops
        // any fraction, which makes the bound slightly easier.
        EXPECT_GE(rep.herring, static_cast<int>(r.play_length / (r.herring_spacing * 1.5)));
        EXPECT_GE(rep.resets, static_cast<int>(r.play_length / 100));
        EXPECT_GT(rep.trees, 100);
        EXPECT_GE(rep.flags, 4);
        const bool has_kicker = std::any_of(r.sections.begin(), r.sections.end(),
                                            [](const content::course_section& s) { return s.kind == "kicker"; });
        const int kickers = static_cast<int>(std::count_if(r.sections.begin(), r.sections.end(),
                                                           [](const auto& s) { return s.kind == "kicker"; }));
        if (has_kicker) {
            int big = 0;
            // The comparison adds 1 for each jump of 0.4 s or more. Only the totals are compared;
            // a jump is not matched to the kicker it came from.
            for (const content::jump_report& j : rep.jumps) big += j.air_time >= 0.4;
            EXPECT_GE(big, kickers) << "every kicker should give at least 0.4 s of air";
        }
    }
    // The set as a whole must offer variety: at least one course of 400 m or less and at least one
    // of 1200 m or more.
    EXPECT_LE(shortest, 400);
    EXPECT_GE(longest, 1200);
}

// ---------------------------------------------------------------- loading in the game

long peak_rss_kb()
{
    // On Linux ru_maxrss is in kilobytes and is a high-water mark for the whole process. It never
    // falls, so a load shows up in it only where it goes above everything that ran earlier.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resident memory now, from /proc (0 where it cannot be read).
long resident_kb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // rfind with position 0 tests whether the line starts with the label, and 6 is the label's
    // length. atol then skips the blanks and stops at the unit, so "VmRSS:   51200 kB" gives
    // 51200.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The game's start-up as far as courses need it: the commands, the data
// directory the build generated and glissora_init.tcl.
class GameCourses : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Kept for the whole process: the course commands live in this
        // interpreter.
        use_shared_gl_context();
        env_ = new script_env;
        game_start start;
        start.data_dir = data_dir.string();
        start.configure = [] { config_set_warning_level(100); };
        start.model = false;
        CaptureStderr();
        start_game(start);
        const std::string warnings = GetCapturedStderr();
        ASSERT_EQ(warnings, "");
    }

    // Static because SetUpTestSuite is static and each test gets a fresh fixture object, while the
    // interpreter has to outlive them all.
    static script_env* env_;
};

script_env* GameCourses::env_ = nullptr;

TEST_F(GameCourses, EveryCourseLoadsWithoutAWarningInEveryConditionMirroredOrNot)
{
    const std::vector<std::string> names = course_names();
    ASSERT_GE(names.size(), 5u);
    const char* conditions[] = {"sunny", "cloudy", "night"};
    for (const std::string& name : names) {
        for (int c = race_sunny; c <= race_night; ++c) {
            for (bool mirrored : {false, true}) {
                SCOPED_TRACE(name + " " + conditions[c] + (mirrored ? " mirrored" : ""));
                game_state.current_race.conditions = c;
                CaptureStderr();
                load_course(name);
                set_course_mirroring(mirrored);
                const std::string warnings = GetCapturedStderr();
                EXPECT_EQ(warnings, "");

                int nx, ny;
                get_course_divisions(&nx, &ny);
                EXPECT_GT(nx, 2);
                EXPECT_GT(ny, 2);
                EXPECT_TRUE(get_course_name().has_value());
                // Fog in the colour of the sky's horizon.
                const char* horizon = Tcl_GetVar2(env_->interp(), "glissora_sky_horizon", conditions[c], TCL_GLOBAL_ONLY);
                ASSERT_NE(horizon, nullptr);
                double h[4] = {0, 0, 0, 0};
                ASSERT_EQ(std::sscanf(horizon, "%lf %lf %lf %lf", &h[0], &h[1], &h[2], &h[3]), 4);
                for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(get_fog_colour()[k], static_cast<float>(h[k]));
                texture_object sky = 0;
                EXPECT_TRUE(get_texture_binding("sky_front", &sky));
                texture_record* record = nullptr;
                ASSERT_TRUE(get_texture(std::string("sky_") + conditions[c] + "_front", &record));
                EXPECT_EQ(record->id, sky) << "the sky of the race's conditions is bound";

                // Everything stands on the course, and the line is clear:
                // no tree within 2 m of a herring.
                double width, length, pw, pl;
                get_course_dimensions(&width, &length);
                get_play_dimensions(&pw, &pl);
                const double margin = (width - pw) / 2;
                std::vector<point3> herring;
                int resets = 0;
                for (const item_instance& it : get_items()) {
                    const item_type& type = get_item_types()[it.item_type];
                    if (type.reset_point) ++resets;
                    if (type.nocollect) continue;
                    herring.push_back(it.position);
                    EXPECT_GE(it.position.x, margin);
                    EXPECT_LE(it.position.x, width - margin);
                    EXPECT_LE(-it.position.z, pl);
                }
                EXPECT_GT(herring.size(), 40u);
                EXPECT_GT(resets, 3);
                EXPECT_GT(get_num_trees(), 100);
                for (const tree_instance& t : get_trees()) {
                    for (const point3& h : herring)
                        EXPECT_GT(std::hypot(t.position.x - h.x, t.position.z - h.z), 2.0)
                            << "tree at " << t.position.x << ", " << t.position.z;
                }
                double sx, sz;
                get_start_pt(&sx, &sz);
                EXPECT_GT(sx, margin);
                EXPECT_LT(sx, width - margin);
                EXPECT_LT(sz, 0);
            }
        }
    }
    set_course_mirroring(false);
}

// The shapes the new sections promise, as the game's own surface has
// them: a crest falls away on both sides of the herring, a half-pipe
// rises into walls beside its floor, moguls make the ground along a row
// go up and down.
TEST_F(GameCourses, CrestsHalfPipesAndMogulsHaveTheirShape)
{
    // Both count herring positions, not sections. They are tested at the end because the checks
    // sit behind several conditions: without the counts, recipes lacking these sections would let
    // the test pass with nothing measured.
    int checked = 0, herring_off_floor = 0;
    for (const std::string& name : course_names()) {
        const content::course_recipe r = recipe(name);
        load_course(name);
        std::vector<point3> herring;
        for (const item_instance& it : get_items()) {
            const item_type& type = get_item_types()[it.item_type];
            if (!type.reset_point && !type.nocollect) herring.push_back(it.position);
        }
        for (const content::course_section& s : r.sections) {
            // The middle of the section, clear of its ramps.
            const double from = s.from + 0.25 * (s.to - s.from), to = s.to - 0.25 * (s.to - s.from);
            for (const point3& h : herring) {
                const double d = -h.z;
                // Keeps the middle half of the section. One from 100 to 180 m is tested between
                // 120 and 160 m.
                if (d < from || d > to) continue;
                SCOPED_TRACE(name + ": " + s.kind + " at " + std::to_string(d) + " m");
                const double here = surface_height_at(h.x, h.z);
                if (s.kind == "crest") {
                    // Goes far enough sideways to clear both the corridor and the bank beside it.
                    // With a crest value of 2, the ground there must be more than 1 m lower than
                    // at the herring, on both sides.
                    const double off = r.corridor + r.bank_run;
                    EXPECT_LT(surface_height_at(h.x - off, h.z), here - 0.5 * s.value);
                    EXPECT_LT(surface_height_at(h.x + off, h.z), here - 0.5 * s.value);
                    ++checked;
                } else if (s.kind == "halfpipe") {
                    // The floor is the flat lowest ground across the pipe;
                    // its walls stand a corridor's width from its middle.
                    double floor_y = here;
                    // The herring may stand part way up a wall, so its own height cannot serve as
                    // the floor. The lowest sample within a corridor's width to either side is
                    // used instead.
                    for (double x = h.x - r.corridor; x <= h.x + r.corridor; x += 0.25)
                        floor_y = std::min(floor_y, surface_height_at(x, h.z));
                    // The limits start inside out and widen with each sample within 5 cm of the
                    // floor; the comma puts both updates under the one condition. With a corridor
                    // of 8 and near-floor samples from x = 17 to 21, the floor is 4 m wide and the
                    // pipe's middle is 19, wherever the herring stands.
                    double left = 1e9, right = -1e9;
                    for (double x = h.x - 1.5 * r.corridor; x <= h.x + 1.5 * r.corridor; x += 0.25) {
                        if (surface_height_at(x, h.z) < floor_y + 0.05) left = std::min(left, x), right = std::max(right, x);
                    }
                    const double middle = (left + right) / 2;
                    EXPECT_LT(right - left, r.corridor) << "the floor is narrower than the pipe";
                    // Measured from the middle of the pipe and not from the herring, so both walls
                    // are tested at the same distance. For a value of 3 each must rise more than
                    // 1.8 m above the floor.
                    EXPECT_GT(surface_height_at(middle - r.corridor, h.z), floor_y + 0.6 * s.value);
                    EXPECT_GT(surface_height_at(middle + r.corridor, h.z), floor_y + 0.6 * s.value);
                    // And the herring weave up its walls, off the floor.
                    herring_off_floor += here > floor_y + 0.2;
                    ++checked;
                } else if (s.kind == "moguls") {
                    // Takes the highest and lowest ground along a 10 m row across the slope,
                    // centred on the herring. Moguls of value 1 must make them differ by more than
                    // 0.4 m.
                    double lo = 1e9, hi = -1e9;
                    for (double x = h.x - 5; x <= h.x + 5; x += 0.25) {
                        const double y = surface_height_at(x, h.z);
                        lo = std::min(lo, y), hi = std::max(hi, y);
                    }
                    EXPECT_GT(hi - lo, 0.4 * s.value);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 50);
    EXPECT_GT(herring_off_floor, 10);
}

// Takes a snapshot before, during and after mirroring. The middle one must differ from the first,
// since a mirroring that did nothing would also restore everything.
TEST_F(GameCourses, MirroringTwiceRestoresEveryGridExactly)
{
    for (const std::string& name : course_names()) {
        SCOPED_TRACE(name);
        load_course(name);
        const course_snapshot before = course_snapshot::take();
        set_course_mirroring(true);
        const course_snapshot mirrored = course_snapshot::take();
        EXPECT_FALSE(mirrored.elevations == before.elevations) << "mirroring changed nothing";
        double width, length;
        get_course_dimensions(&width, &length);
        // Mirroring reflects x about the middle of the course: with a width of 60, a start at 25
        // moves to 35.
        EXPECT_DOUBLE_EQ(mirrored.start_x, width - before.start_x);
        set_course_mirroring(false);
        expect_identical(before, course_snapshot::take());
    }
}

// The largest course, loaded the way the game loads it (script, images,
// trees, normals and vertex array), timed and with its memory measured.
TEST_F(GameCourses, LargestCourseLoadTimeAndMemory)
{
    std::string largest;
    long cells = 0;
    for (const std::string& name : course_names()) {
        const content::course_recipe r = recipe(name);
        // Works out the grid from the recipe, without generating the course: a row has one point
        // more than it has cells. A play width of 40 with margins of 10 and 1 m cells gives 61
        // points across, and 300 m plus 20 m of runout in 0.5 m cells gives 641 along, 39101 in
        // all.
        const long n = std::lround((r.play_width + 2 * r.margin) / r.cell_across + 1) *
                       std::lround((r.play_length + r.runout) / r.cell_along + 1);
        if (n > cells) cells = n, largest = name;
    }
    ASSERT_FALSE(largest.empty());
    game_state.current_race.conditions = race_night;
    // Memory is read outside the timed stretch, so that reading /proc does not count as load time.
    const long peak_before = peak_rss_kb(), resident_before = resident_kb();
    const auto start = std::chrono::steady_clock::now();
    load_course(largest);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long peak_after = peak_rss_kb(), resident_after = resident_kb();
    int nx, ny;
    get_course_divisions(&nx, &ny);
    std::printf("largest course %s: %d x %d grid, %d trees, %d items; load %.1f ms; resident %.1f -> %.1f MB, "
                "peak %.1f -> %.1f MB (the textures of the start-up script included)\n",
                largest.c_str(), nx, ny, get_num_trees(), get_num_items(), ms, resident_before / 1024.0,
                resident_after / 1024.0, peak_before / 1024.0, peak_after / 1024.0);
    // The figures are recorded in the test report for comparison between runs. Only the load time
    // has a limit; memory use cannot fail the test.
    RecordProperty("load_ms", static_cast<int>(ms));
    RecordProperty("resident_growth_kb", static_cast<int>(resident_after - resident_before));
    // The vertex array must hold exactly one entry for each grid point.
    EXPECT_EQ(get_course_vertex_array().size(), static_cast<std::size_t>(nx) * ny);
    EXPECT_LT(ms, 5000);
}

// ---------------------------------------------------------------- player courses

// A small course of a player's own, quick to generate.
const char* player_recipe = "name my_run\n"
                            "title \"Kiv's {Own} Run\"\n"
                            "description \"Down the hill; mind the $ [ice].\"\n"
                            "size 30 120\n"
                            "angle 25\n"
                            "par 33\n"
                            "ice 40 60\n";

// Binary mode keeps the bytes as they are on disk. A missing file reads as an empty string and not
// as an error.
std::string read_text(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is flushed and closed before the function returns and can
// be read at once. Existing content is replaced, and the folder must already exist.
void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, hidden ones included.
std::vector<std::string> folder_names(const fs::path& dir)
{
    // A working folder left behind by the tool would be listed here too, which is what lets the
    // tests below show that nothing half made remains.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Follows one recipe through the tool. The callback gets the folder while the course is still
// being made, and the picture it writes there must turn up in the finished folder, which shows
// that the callback's files move along with the course.
TEST(PlayerCourse, TheRecipeMakesTheCourseFolderWithItsListing)
{
    temp_dir work;
    const fs::path recipe_file = work.file("mine.recipe"), out = work.file("courses");
    write_text(recipe_file, player_recipe);
    fs::path finished_in;
    const content::player_course_result made =
        content::make_player_course(recipe_file, out, [&](const fs::path& folder, const std::string& name) {
            EXPECT_EQ(name, "my_run");
            finished_in = folder;
            write_text(folder / "preview_sunny.rgb", "picture");
        });
    EXPECT_EQ(made.name, "my_run");
    EXPECT_EQ(made.folder, out / "my_run");
    EXPECT_NE(finished_in, made.folder) << "the pictures are drawn before the folder is in place";
    EXPECT_EQ(folder_names(out), std::vector<std::string>{"my_run"});
    EXPECT_EQ(folder_names(made.folder), (std::vector<std::string>{"course.tcl", "elev.rgb", "practice.txt",
                                                                   "preview_sunny.rgb", "terrain.rgb", "trees.rgb"}));

    // The listing reads back, as the game reads it, to exactly the recipe's words.
    script_env env;
    const std::string listing = read_text(made.folder / "practice.txt");
    int count = 0;
    const char** words = nullptr;
    ASSERT_EQ(Tcl_SplitList(env.interp(), listing.c_str(), &count, &words), TCL_OK) << listing;
    // Tcl_SplitList returns the pointers and the strings in one block, so the words are copied
    // before a single Tcl_Free releases them all.
    std::vector<std::string> got(words, words + count);
    Tcl_Free(reinterpret_cast<char*>(words));
    EXPECT_EQ(got, (std::vector<std::string>{"-name", "Kiv's {Own} Run", "-description",
                                             "Down the hill; mind the $ [ice].", "-par_time", "33"}));
}

// Quotes each text as a Tcl word and lets Tcl itself split it again. The count must be 1 as well
// as the text equal: "plain words" left unquoted would come back as two words.
TEST(PlayerCourse, TclWordsReadBackAsTheyWere)
{
    script_env env;
    for (const std::string text : {"plain words", "", "{", "a}b{", "back\\slash", "line\nbreak", "\"quoted\"",
                                   "$x [y] ;z"}) {
        const std::string word = content::tcl_word(text);
        int count = 0;
        const char** words = nullptr;
        ASSERT_EQ(Tcl_SplitList(env.interp(), word.c_str(), &count, &words), TCL_OK) << word;
        ASSERT_EQ(count, 1) << word;
        EXPECT_EQ(std::string(words[0]), text);
        Tcl_Free(reinterpret_cast<char*>(words));
    }
}

// Makes the tool fail at three different points, while parsing, while reading and in the callback,
// with an older course of the same name already in place. After each failure that course must be
// unchanged and alone in the folder.
TEST(PlayerCourse, AFailureLeavesTheCoursesAsTheyWere)
{
    temp_dir work;
    const fs::path out = work.file("courses");
    fs::create_directories(out / "my_run");
    write_text(out / "my_run" / "course.tcl", "the older course");
    const fs::path recipe_file = work.file("mine.recipe");

    const struct {
        const char* recipe;   // null: no recipe file
        bool finish_fails;
        const char* message;
    } cases[] = {
        {"name my_run\nsize 30 120\nspeed 3\n", false, "mine.recipe:3: unknown setting `speed'"},
        {nullptr, false, "cannot read"},
        {player_recipe, true, "no pictures today"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Removes the recipe of the previous case, so the case with a null recipe really finds no
        // file. On the first pass there is nothing to remove, which is not an error.
        fs::remove(recipe_file);
        if (c.recipe != nullptr) write_text(recipe_file, c.recipe);
        try {
            content::make_player_course(recipe_file, out, [&](const fs::path&, const std::string&) {
                if (c.finish_fails) throw std::runtime_error("no pictures today");
            });
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& e) {
            // Searches for the text instead of comparing it whole, as a message may also carry a
            // path that differs from run to run.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(folder_names(out), std::vector<std::string>{"my_run"}) << "nothing half made";
        EXPECT_EQ(read_text(out / "my_run" / "course.tcl"), "the older course");
    }

    // A folder of the course's name that is not a course is left alone.
    fs::create_directories(out / "other" / "my_run");
    // This folder has the course's name but holds only a note and no course.tcl, unlike the older
    // course made above.
    write_text(out / "other" / "my_run" / "notes.txt", "mine");
    write_text(recipe_file, player_recipe);
    try {
        content::make_player_course(recipe_file, out / "other");
        ADD_FAILURE() << "a folder that is not a course was replaced";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("is not a course"), std::string::npos) << e.what();
    }
    EXPECT_EQ(folder_names(out / "other"), std::vector<std::string>{"my_run"});
    EXPECT_EQ(read_text(out / "other" / "my_run" / "notes.txt"), "mine");
    // Cleared away so that the listing of the courses folder below can again be expected to hold
    // my_run alone.
    fs::remove_all(out / "other");

    // Made again, the course replaces the older one whole.
    write_text(out / "my_run" / "stale.rgb", "old");
    write_text(recipe_file, player_recipe);
    content::make_player_course(recipe_file, out);
    EXPECT_EQ(folder_names(out), std::vector<std::string>{"my_run"});
    EXPECT_FALSE(fs::exists(out / "my_run" / "stale.rgb"));
    EXPECT_NE(read_text(out / "my_run" / "course.tcl"), "the older course");
}

// The game passes over a player's course named like one of its own, so the
// tool refuses it before writing anything; other names are made as ever.
TEST(PlayerCourse, ANameOfAnInstalledCourseIsRefusedAndNothingIsWritten)
{
    temp_dir work;
    const fs::path data = work.file("data"), out = work.file("courses"), recipe_file = work.file("mine.recipe");
    fs::create_directories(data / "courses" / "my_run");
    write_text(recipe_file, player_recipe);
    try {
        content::make_player_course(recipe_file, out, {}, data);
        ADD_FAILURE() << "a course named like an installed one was made";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), recipe_file.string() +
                                             ": the course `my_run' has the name of one of the game's own courses (" +
                                             (data / "courses" / "my_run").string() +
                                             "), which the game would race instead; give it another name");
    }
    EXPECT_FALSE(fs::exists(out)) << "nothing is written";

    // A file of that name is no course the game has; nor is another name.
    fs::remove_all(data / "courses" / "my_run");
    write_text(data / "courses" / "my_run", "not a course");
    fs::create_directories(data / "courses" / "their_run");
    EXPECT_EQ(content::make_player_course(recipe_file, out, {}, data).folder, out / "my_run");
    EXPECT_EQ(folder_names(out), std::vector<std::string>{"my_run"});
}

// The tool's course, in the player's folder, loads as an installed one does.
TEST_F(GameCourses, APlayerCourseLoadsFromThePlayersFolder)
{
    temp_dir work;
    const fs::path recipe_file = work.file("mine.recipe"), out = work.file("courses");
    write_text(recipe_file, player_recipe);
    content::make_player_course(recipe_file, out);
    set_player_courses_dir(out.string());
    game_state.current_race.conditions = race_sunny;
    CaptureStderr();
    std::string error;
    const bool loaded = try_load_course("my_run", &error);
    EXPECT_EQ(GetCapturedStderr(), "");
    // Comes before the ASSERT, which leaves the test at once when it fails and would skip this
    // call. The lookup of the installed course below also runs after it.
    set_player_courses_dir("");
    ASSERT_TRUE(loaded) << error;
    // The title, with its quote and braces, has passed through the Tcl listing and must reach the
    // game unaltered.
    EXPECT_EQ(get_course_name(), "Kiv's {Own} Run");
    EXPECT_EQ(find_course_dir("first_tracks"), (data_dir / "courses" / "first_tracks").string())
        << "an installed course is found where it is installed";
}

// ---------------------------------------------------------------- the line rider against the game

// The time the game's physics takes down the loaded course from its start
// line, nothing held, at the race bench's fixed frame step: the racer placed
// as a race places him, then the racing mode's control handling and
// advance_player frame after frame.
double race_time_down_the_loaded_course()
{
    static bool finished;
    finished = false;
    set_course_end_hook([] { finished = true; });
    set_physics_clock_source([] { return game_state.time; });
    player_state& player = game_state.players[0];
    double x, z;
    get_start_pt(&x, &z);
    player.position = {x, 0, z};
    player.controls = {};
    init_physics(player);
    game_state.time = 0;
    const double dt = 1.0 / 60;
    double charge_start_time = 0;
    while (!finished && game_state.time < 300) {
        apply_held_controls(player, held_controls{}, player.airborne != 0, game_state.time, dt, charge_start_time);
        advance_player(player, dt);
        game_state.time += dt;
    }
    set_course_end_hook(nullptr);
    set_physics_clock_source(nullptr);
    return finished ? game_state.time : -1;
}

// On a plain straight slope the generator's point mass and the game's
// physics feel the same gravity, friction and drag, so the time the
// generator writes into course.tcl is within 2 % of the game's race down
// it. Slopes steep enough to gather speed, where friction and drag decide
// the time (on a gentler one the racer only creeps at the speed below which
// nothing holds him back), on snow and on ice: a constant that differs
// between the two (a friction, the drag, the mass) shows in one of them.
TEST_F(GameCourses, TheLineRidersTimeOnAPlainSlopeIsTheGamesWithin2Percent)
{
    const struct {
        const char* name;
        const char* settings;
    } slopes[] = {
        {"plain_snow", "angle 31\n"},
        {"plain_steep_snow", "angle 45\n"},
        {"plain_ice", "angle 25\nice 0 260\n"},
    };
    temp_dir work;
    const fs::path out = work.file("courses");
    set_player_courses_dir(out.string());
    game_state.current_race.conditions = race_sunny;
    for (const auto& slope : slopes) {
        SCOPED_TRACE(slope.name);
        // Straight, no trees in the play area, no jumps: only the slope.
        const std::string text = std::string("name ") + slope.name + "\nsize 30 200\nswing 0 150\n"
                                 "trees 0 4\n" + slope.settings;
        const fs::path recipe_file = work.file(std::string(slope.name) + ".recipe");
        write_text(recipe_file, text);
        const content::course_report predicted =
            content::generate_course(content::parse_course_recipe(text, recipe_file.filename().string())).report;
        content::make_player_course(recipe_file, out);
        std::string error;
        ASSERT_TRUE(try_load_course(slope.name, &error)) << error;
        ASSERT_TRUE(predicted.jumps.empty());

        const double raced = race_time_down_the_loaded_course();
        ASSERT_GT(raced, 0) << "the racer did not reach the end of the course";
        std::printf("%s: line rider %.2f s, game %.2f s (%+.2f %%)\n", slope.name, predicted.line_time, raced,
                    100 * (predicted.line_time - raced) / raced);
        EXPECT_NEAR(predicted.line_time, raced, 0.02 * raced);
    }
    set_player_courses_dir("");
}

} // namespace
