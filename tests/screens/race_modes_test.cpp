// The race's modes driven through the real frame and key path: a course
// loaded behind the loading screen, the start animation, racing to the
// finish, the pause, the reset, the quit key and screenshots.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "config/config.h"
#include "course/course_load.h"
#include "course/course_render.h"
#include "course/trees.h"
#include "model/player_model.h"
#include "race/course_mgr.h"
#include "render/fonts.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "runtime/startup.h"
#include "screens/loading.h"
#include "screens/pause_reset.h"
#include "screens/racing.h"
#include "screens/retry.h"
#include "sim/camera.h"
#include "sim/particles.h"
#include "sim/track_marks.h"
#include <GL/gl.h>
#include <vector>
#include "test_course.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

constexpr double frame_step = 1.0 / 60;

// The game's content (fonts, textures, the model) from the generated data
// folder, once per program; each test adds its own small course.
class RaceModesTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, so the costly start is not
    // repeated; SetUp does the work for each single test.
    static void SetUpTestSuite()
    {
        game_env = &start_test_game();
    }

    void SetUp() override
    {
        // The tests share one process, so the keys are cleared before they are registered again.
        clear_keymap();
        register_retry_key();
        register_race_modes();
        // A race on the same course in the same light keeps the loaded one. The tests share the
        // name slope, but each writes its own files, so the course of the test before has to be
        // forgotten.
        forget_race_course();
        config_set_data_dir(data.path());
        // Some tests turn the animation off and leave it off, so it is switched on here for the
        // next one.
        config_set_do_intro_animation(true);
        // The screenshot test counts on this size for its header and its number of bytes.
        config_set_x_resolution(256);
        config_set_y_resolution(256);

        // 40 x 150 m at 25 degrees, all snow; reset points (yellow) at
        // three heights up the course, a herring (green) on the way.
        test_image items = make_test_image(9, 31, 3, 0);
        for (int y : {8, 18, 27}) items.at(5, y, 0) = items.at(5, y, 1) = 255;
        items.at(5, 20, 1) = 255;
        data.add_image("slope", "items.rgb", items);
        // The two key frames are 0.5 s apart, and the later one lies 1 m down the slope. The tests
        // rely on both numbers, for the length of the intro and for the place where the race
        // starts.
        data.add_course("slope",
                        "kiv_course_dim 40 150\nkiv_angle 25\nkiv_start_pt 20 3\n"
                        "kiv_elev elev.rgb\nkiv_terrain terrain.rgb\n"
                        "kiv_item_spec -name herring -texture herring -colour {0 255 0}\n"
                        "kiv_item_spec -name reset -reset_point -colour {255 255 0}\n"
                        "kiv_trees items.rgb\n"
                        "kiv_key_frame 0 0 0 0.1 180 0 0 0 0 0\n"
                        "kiv_key_frame 0.5 0 1 0 180 90 0 0 0 0\n");
        // A picture of one value makes the ground even, so the slope comes from the angle of 25
        // degrees alone.
        data.add_image("slope", "elev.rgb", make_test_image(9, 31, 1, 127));
        data.add_image("slope", "terrain.rgb", make_test_image(9, 31, 1, 255));

        // Clearing the whole race also drops the night conditions that an earlier test may have
        // set.
        game_state.current_race = {};
        game_state.current_race.course = "slope";
        game_state.race_aborted = 0;
        // Start from a mode of no screen, as if the race had been chosen there.
        go_to(mode_race_select);
    }

    // Frames on the test clock; stops early once `until` is the mode.
    int run_frames(int n, int until = no_mode)
    {
        for (int k = 0; k < n; k++) {
            // The clock moves before the frame, so each frame sees 1/60 s pass however long it
            // really takes.
            test_game_clock() += frame_step;
            run_frame();
            if (game_state.mode == until) return k + 1;
        }
        return n;
    }

    void go_to(int mode)
    {
        // A request takes effect in the next frame, hence the one frame before the check.
        request_game_mode(mode);
        run_frames(1);
        ASSERT_EQ(game_state.mode, mode);
    }

    // Loading, intro and into the race.
    void start_race()
    {
        go_to(mode_loading);
        // 200 frames are over 3 s, ample for the loading frame and the 30 or so frames of the
        // intro.
        run_frames(200, mode_racing);
        ASSERT_EQ(game_state.mode, mode_racing);
    }

    static void key(int code, bool release = false, int special = 0) { dispatch_key(code, special, release, 0, 0); }

    static script_env* game_env;
    test_data_dir data;
};

script_env* RaceModesTest::game_env = nullptr;

TEST_F(RaceModesTest, LoadingTheIntroAndRacingToTheFinish)
{
    go_to(mode_loading);
    run_frames(1);
    EXPECT_EQ(game_state.mode, mode_intro) << "the loading screen takes one frame";
    const player_state& player = game_state.players[0];
    double start_x, start_z;
    get_start_pt(&start_x, &start_z);
    EXPECT_DOUBLE_EQ(player.position.x, start_x);

    // The animation runs its half second, then the race begins.
    const int intro_frames = run_frames(100, mode_racing);
    EXPECT_EQ(game_state.mode, mode_racing);
    // 0.5 s is 30 frames; the 3 frames of tolerance allow for the changes of mode at either end.
    EXPECT_NEAR(intro_frames * frame_step, 0.5, 3 * frame_step);
    EXPECT_LT(game_state.time, frame_step) << "the race clock stands still in the intro";

    // Down the slope until the physics finds the end of the course.
    run_frames(60 * 60, mode_game_over);
    EXPECT_EQ(game_state.mode, mode_game_over);
    EXPECT_EQ(game_state.race_aborted, 0);
    EXPECT_GT(game_state.time, 1.0);
    // The course has just one herring, and a racer who is not steered runs into it.
    EXPECT_EQ(player.herring, 1);
}

TEST_F(RaceModesTest, TheSameRaceKeepsItsCourseAndOtherLightReloadsIt)
{
    start_race();
    // The generation changes when a course is loaded, so an equal number afterwards shows that the
    // loaded course was kept.
    const unsigned generation = get_course_generation();
    go_to(mode_race_select);
    start_race();
    EXPECT_EQ(get_course_generation(), generation) << "same course, same light: not loaded again";
    // Keeping the course must not keep the result of the race before.
    EXPECT_EQ(game_state.players[0].herring, 0);

    go_to(mode_race_select);
    game_state.current_race.conditions = race_night;
    start_race();
    EXPECT_NE(get_course_generation(), generation);
}

// The race starts where the start animation ends (its last frame is 1 m
// down the slope), whether the player watched it, skipped it or turned it
// off, and however the intro's frames fell: the race must not depend on it.
TEST_F(RaceModesTest, TheRaceStartsWhereTheAnimationEndsHoweverTheIntroWent)
{
    double start_x, start_z;
    enum class intro { watched, skipped, off };
    for (const intro way : {intro::watched, intro::skipped, intro::off}) {
        SCOPED_TRACE(static_cast<int>(way));
        config_set_do_intro_animation(way != intro::off);
        go_to(mode_loading);
        run_frames(1);
        ASSERT_EQ(game_state.mode, mode_intro);
        // Three frames let the animation get under way, so the racer is somewhere between its two
        // key frames when the key ends it.
        if (way == intro::skipped) {
            run_frames(3);
            key('x');
        }
        if (way == intro::off) {
            run_frames(1);
            EXPECT_EQ(game_state.mode, mode_racing) << "no animation: the intro hands over at once";
        }
        // run_frames steps before it looks at the mode. With the animation off the race is already
        // on, and this still runs one more racing frame, which the tolerance of 0.1 m below has to
        // cover.
        run_frames(200, mode_racing);
        ASSERT_EQ(game_state.mode, mode_racing);
        get_start_pt(&start_x, &start_z);
        const player_state& player = game_state.players[0];
        EXPECT_NEAR(player.position.x, start_x, 1e-9);
        // Downhill is towards smaller z, so 1 m down the slope is start_z - 1.
        EXPECT_NEAR(player.position.z, start_z - 1, 0.1) << "one racing frame from the animation's end";
        go_to(mode_race_select);
    }
}

TEST_F(RaceModesTest, AKeySkipsTheIntro)
{
    go_to(mode_loading);
    // The first frame leaves the loading screen and the second runs in the intro, so the key
    // arrives while the animation plays.
    run_frames(2);
    ASSERT_EQ(game_state.mode, mode_intro);
    key('x');
    run_frames(1);
    EXPECT_EQ(game_state.mode, mode_racing);
}

TEST_F(RaceModesTest, ACourseThatFailsToLoadSendsThePlayerBack)
{
    game_state.current_race.course = "no_such_course";
    CaptureStderr();
    go_to(mode_loading);
    run_frames(2);
    const std::string errors = GetCapturedStderr();
    EXPECT_EQ(game_state.mode, mode_race_select);
    EXPECT_NE(errors.find("couldn't load course no_such_course"), std::string::npos) << errors;
}

// The snow colour a course's script sets goes with the course: the next
// course's flakes are white again unless its own script colours them.
TEST_F(RaceModesTest, ACoursesSnowColourGoesWithIt)
{
    data.add_image("red_snow", "elev.rgb", make_test_image(9, 31, 1, 127));
    data.add_image("red_snow", "terrain.rgb", make_test_image(9, 31, 1, 255));
    data.add_course("red_snow", "kiv_course_dim 40 150\nkiv_angle 25\nkiv_elev elev.rgb\nkiv_terrain terrain.rgb\n"
                                "kiv_particle_colour {1 0 0 0.5}\n");
    const colour4 red{1, 0, 0, 0.5}, white{1, 1, 1, 1};

    // Races load their course behind the loading screen.
    const std::pair<const char*, colour4> races[] = {{"red_snow", red}, {"slope", white}, {"red_snow", red}};
    for (const auto& [course, colour] : races) {
        SCOPED_TRACE(course);
        game_state.current_race.course = course;
        start_race();
        EXPECT_EQ(get_particle_colour(), colour);
        go_to(mode_race_select);
    }

    // As does every other load, and one that fails.
    load_course("slope");
    EXPECT_EQ(get_particle_colour(), white);
    load_course("red_snow");
    std::string error;
    // The snow is red just before this call, so white afterwards shows that the old colour goes
    // even when no new course replaces it.
    EXPECT_FALSE(try_load_course("no_such_course", &error));
    EXPECT_EQ(get_particle_colour(), white);
}

TEST_F(RaceModesTest, ThePauseFreezesTheRaceAndAKeyPressResumes)
{
    start_race();
    run_frames(30);
    key('p');
    run_frames(1);
    ASSERT_EQ(game_state.mode, mode_paused);
    const player_state& player = game_state.players[0];
    // These are copies, while player refers to the live state, so the later checks compare before
    // with after.
    const point3 position = player.position;
    const vector3 velocity = player.velocity;
    const double time = game_state.time;
    run_frames(30);
    EXPECT_EQ(player.position.z, position.z);
    EXPECT_EQ(game_state.time, time) << "paused time does not count";

    key('p', true);   // releases do not resume
    run_frames(1);
    EXPECT_EQ(game_state.mode, mode_paused);
    key('x');
    run_frames(1);
    EXPECT_EQ(game_state.mode, mode_racing);
    // The velocity may change a little, because the frame that resumes the race can already move
    // the racer.
    EXPECT_NEAR(player.velocity.z, velocity.z, 0.5) << "the racer goes on where it stopped";
    run_frames(5);
    EXPECT_LT(player.position.z, position.z);
}

TEST_F(RaceModesTest, TheResetPutsTheRacerBackAtTheNearestResetPointUpTheCourse)
{
    start_race();
    player_state& player = game_state.players[0];
    double highest_reset = -1e9;
    for (const item_instance& item : get_items()) {
        if (get_item_types()[item.item_type].reset_point) highest_reset = std::max(highest_reset, item.position.z);
    }
    // z falls on the way down, so the largest z is the highest reset point. The racer runs until
    // it is 2 m past that one, or for 20 s at most.
    for (int k = 0; k < 60 * 20 && player.position.z > highest_reset - 2; k++) run_frames(1);
    // The reset point the racer has most recently passed.
    double expected_z = 0;
    bool found = false;
    for (const item_instance& item : get_items()) {
        // Points at or below the racer are skipped. Of those above, the smallest z is the nearest,
        // worked out here without the game's own search.
        if (!get_item_types()[item.item_type].reset_point || item.position.z <= player.position.z) continue;
        if (!found || item.position.z < expected_z) expected_z = item.position.z;
        found = true;
    }
    ASSERT_TRUE(found) << "the racer has passed a reset point: at z = " << player.position.z;

    key(8);   // backspace
    run_frames(1);
    ASSERT_EQ(game_state.mode, mode_reset);
    // About 24 frames; with the one above that is some 0.42 s, still short of the half second. The
    // next 12 bring it to about 0.62 s, when the move must have happened.
    run_frames(static_cast<int>(0.4 / frame_step));
    EXPECT_LT(player.position.z, expected_z) << "not moved before half a second";
    run_frames(static_cast<int>(0.2 / frame_step));
    EXPECT_NEAR(player.position.z, expected_z, 1e-9);
    EXPECT_NEAR(player.position.x, 20, 3);
    run_frames(static_cast<int>(0.6 / frame_step), mode_racing);
    EXPECT_EQ(game_state.mode, mode_racing);
}

TEST_F(RaceModesTest, WhereAResetLands)
{
    start_race();
    player_state& player = game_state.players[0];
    std::vector<double> resets;
    for (const item_instance& item : get_items()) {
        if (get_item_types()[item.item_type].reset_point) resets.push_back(item.position.z);
    }
    // The table below indexes three points, so any other count has to end the test here.
    ASSERT_EQ(resets.size(), 3u);
    std::sort(resets.begin(), resets.end());   // lowest (furthest down) first

    struct reset_case {
        double from_z;
        double to_z;
        const char* why;
    };
    // In the last row -4 + 10 would be 6, beyond the top of the course, so the result is held at
    // -1.
    const reset_case cases[] = {
        {resets[0] - 5, resets[0], "the nearest one up the course"},
        {resets[1] - 0.5, resets[1], "not the one further up"},
        {resets[1], resets[2], "one exactly at the racer is not behind it"},
        {resets[2] + 5, resets[2] + 15, "above every point: 10 m up the course"},
        {-4, -1, "near the top: never beyond z = -1"},
    };
    for (const reset_case& c : cases) {
        player.position = {7, 0, c.from_z};
        move_to_reset_point(player);
        EXPECT_NEAR(player.position.z, c.to_z, 1e-9) << c.why;
    }
    // With no reset point above the racer, x cannot come from one and is set to the middle, 40 / 2
    // = 20. Starting at 7 makes the change visible.
    player.position = {7, 0, resets[2] + 5};
    move_to_reset_point(player);
    EXPECT_DOUBLE_EQ(player.position.x, 20) << "half the course width";
}

TEST_F(RaceModesTest, TheQuitKeyAbortsTheRace)
{
    start_race();
    key('q');
    run_frames(1);
    EXPECT_EQ(game_state.mode, mode_game_over);
    // The flag tells this apart from a finished race, which ends in the same mode with 0.
    EXPECT_EQ(game_state.race_aborted, 1);
}

TEST_F(RaceModesTest, AJumpChargesWhileTheKeyIsHeldAndGoesOffOnRelease)
{
    start_race();
    key('e');
    run_frames(30);
    const player_controls& c = game_state.players[0].controls;
    EXPECT_EQ(c.jump_charging, 1);
    // The key stays down because no release is sent. The charge counts seconds from the frame that
    // first sees the key, so 30 frames give about 29 steps.
    EXPECT_NEAR(c.jump_charge, 29 * frame_step, 2 * frame_step);
    key('e', true);
    run_frames(1);
    EXPECT_EQ(c.jump_charging, 0);
    EXPECT_EQ(c.jumping, 1) << "the physics took the jump";
}

TEST_F(RaceModesTest, SteeringKeysTurnTheRacerAndCameraKeysSwitchTheView)
{
    start_race();
    key('j');
    run_frames(5);
    EXPECT_EQ(game_state.players[0].controls.turn_factor, -1);
    key('j', true);
    run_frames(1);
    EXPECT_EQ(game_state.players[0].controls.turn_factor, 0);

    key('3');
    run_frames(1);
    EXPECT_EQ(game_state.players[0].view.mode, view_above);
    // The choice is written to the configuration too, not only to the racer's view.
    EXPECT_EQ(config_get_view_mode(), view_above);
    key('2');
    run_frames(1);
    EXPECT_EQ(game_state.players[0].view.mode, view_behind);
}

TEST_F(RaceModesTest, TheScreenshotKeyWritesThePicture)
{
    temp_dir dir;
    const std::string cwd = std::filesystem::current_path();
    // The picture goes to the current directory, so the test works in a temporary one. A failed
    // assertion inside start_race returns from that helper only, so the old directory is still
    // restored below.
    std::filesystem::current_path(dir.path());
    start_race();
    run_frames(3);
    // No frame follows before the directory changes back: the picture is written while the key is
    // handled.
    key('=');
    std::filesystem::current_path(cwd);

    const std::string picture = read_file(dir.file("kiv_sshot_0.ppm"));
    const std::string header = "P6\n# A Raw PPM file\n# width\n256\n# height\n256\n# max component value\n255\n";
    ASSERT_EQ(picture.size(), header.size() + 256 * 256 * 3);
    EXPECT_EQ(picture.substr(0, header.size()), header);
    // Snow and sky, not a black picture.
    long sum = 0;
    // Plain char may be signed, and bright bytes would then count as negative without the cast.
    for (std::size_t k = header.size(); k < picture.size(); k++) sum += static_cast<unsigned char>(picture[k]);
    EXPECT_GT(sum / static_cast<long>(256 * 256 * 3), 60);
}

}  // namespace

namespace {

// Polygons the course pass hands to OpenGL from the racer's camera.
int course_polygons()
{
    const int polygons = feedback_polygons([] {
        load_view_matrix(game_state.players[0]);
        render_course(get_view_frustum());
    });
    // OpenGL reports a negative count when the feedback buffer overflows, so this also catches a
    // buffer that is too small.
    EXPECT_GT(polygons, 0) << "feedback buffer large enough, course in view";
    return polygons;
}

TEST_F(RaceModesTest, RacingOnSnowLeavesTracksThatTheCourseShows)
{
    start_race();
    run_frames(60);
    EXPECT_GT(get_track_mark_counters().next_quad, 10);
    const int with_tracks = course_polygons();
    config_set_track_marks(false);
    // No frame runs between the two counts, so the camera and the course are the same and the
    // difference is the tracks alone.
    const int without = course_polygons();
    config_set_track_marks(true);
    EXPECT_GT(with_tracks, without + 10);
}

TEST_F(RaceModesTest, TheRetryKeyStartsTheRaceAgainAtOnceOnTheLoadedCourse)
{
    // Takes the first key of the list. Its code and its special flag are both passed on, as
    // dispatch_key needs the two together.
    const key_code retry = parse_key_list(retry_key_name).at(0);
    start_race();
    const unsigned generation = get_course_generation();
    double start_x, start_z;
    get_start_pt(&start_x, &start_z);
    player_state& player = game_state.players[0];

    // From the race under way, and from the pause: everything as at a start.
    for (const bool paused : {false, true}) {
        run_frames(60);
        ASSERT_GT(get_track_mark_counters().next_quad, 10);
        // Puts in values that a new start must clear. Marking the herring as taken covers the
        // items as well, whatever the racer has collected by now.
        player.herring = 3;
        player.score = 500;
        for (item_instance& item : get_items()) {
            if (item.collectable == 1) item.collectable = 0;
        }
        if (paused) {
            key('p');
            run_frames(1);
            ASSERT_EQ(game_state.mode, mode_paused);
        }
        key(retry.code, false, retry.special);
        key(retry.code, true, retry.special);
        // The first frame takes the racer out of the race or the pause, and the second is back in
        // racing. Since 2 is also returned when racing is not reached, the mode is checked next.
        EXPECT_EQ(run_frames(2, mode_racing), 2) << "no start animation on a retry";
        ASSERT_EQ(game_state.mode, mode_racing);
        EXPECT_EQ(get_course_generation(), generation) << "the course is not loaded again";
        EXPECT_EQ(game_state.race_aborted, 0);
        EXPECT_LT(game_state.time, 1e-6) << "the clock starts again";
        EXPECT_EQ(player.herring, 0);
        EXPECT_EQ(player.score, 0);
        EXPECT_NEAR(player.position.x, start_x, 0.1);
        EXPECT_NEAR(player.position.z, start_z - 1, 0.2) << "where the start animation ends";
        EXPECT_LE(get_track_mark_counters().next_quad, 1) << "the old tracks are gone";
        int collectable = 0;
        for (const item_instance& item : get_items()) collectable += item.collectable == 1;
        // The reset points do not count as collectable, so the sum is the one herring.
        EXPECT_EQ(collectable, 1) << "the herring is back";
    }
}

// The installed course with the most grid points, read from the size in
// its elevation picture's header.
std::string largest_installed_course()
{
    std::string largest;
    long most = 0;
    for (const auto& entry : std::filesystem::directory_iterator(GLISSORA_BUILD_DIR "/data/courses")) {
        std::ifstream elev(entry.path() / "elev.rgb", std::ios::binary);
        unsigned char header[10] = {};
        // A folder without the picture, or with one shorter than 10 bytes, is passed over.
        if (!elev.read(reinterpret_cast<char*>(header), sizeof header)) continue;
        // Width and height are 16-bit numbers with the high byte first: bytes 1 and 0 make 256.
        const long points = long{header[6] * 256 + header[7]} * (header[8] * 256 + header[9]);
        // Of courses with equal size the first one found stays. With no readable picture the name
        // stays empty, which the test checks before using it.
        if (points > most) most = points, largest = entry.path().filename().string();
    }
    return largest;
}

// On the largest course a retry loads nothing; the time from the key to
// the end of the first racing frame is printed (the figure, not a limit).
TEST_F(RaceModesTest, ARetryOnTheLargestCourseLoadsNothing)
{
    const std::string course = largest_installed_course();
    ASSERT_FALSE(course.empty());
    // Replaces the small folder from SetUp by the built data; the next SetUp sets its own again.
    config_set_data_dir(GLISSORA_BUILD_DIR "/data");
    game_state.current_race.course = course;
    config_set_do_intro_animation(false);
    start_race();
    run_frames(30);
    const unsigned generation = get_course_generation();
    const key_code retry = parse_key_list(retry_key_name).at(0);
    const auto frame_start = std::chrono::steady_clock::now();
    // One ordinary racing frame, timed for comparison with the retry.
    run_frames(1);
    const double frame_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_start).count();
    // Measured on the real clock, since the test clock moves by fixed steps whatever the work
    // costs.
    const auto start = std::chrono::steady_clock::now();
    key(retry.code, false, retry.special);
    const int frames = run_frames(5, mode_racing);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(get_course_generation(), generation);
    std::printf("retry on %s: key to the end of the first racing frame %.1f ms (a racing frame %.1f ms)\n",
                course.c_str(), ms, frame_ms);
    // Goes into GoogleTest's report as whole milliseconds; the fraction is cut off.
    RecordProperty("retry_ms", static_cast<int>(ms));
}

}  // namespace

