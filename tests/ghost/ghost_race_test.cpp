// Races against the ghost through the real modes: the best finished run
// kept per course, light and mirroring, a ghost of a changed course or a
// broken file ignored and replaced only by a finished run, the ghost drawn
// and hidden by its key, and split times at the reset points.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "config/config.h"
#include "course/course_load.h"
#include "model/player_model.h"
#include "race/course_mgr.h"
#include "race/ghost_format.h"
#include "render/fonts.h"
#include "render/hud.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "runtime/startup.h"
#include "screens/game_over.h"
#include "screens/ghost.h"
#include "screens/loading.h"
#include "screens/pause_reset.h"
#include "screens/racing.h"
#include "test_course.h"

using namespace std::string_literals;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The game clock advances by exactly this much per frame, so the same race run twice takes the
// same steps.
constexpr double frame_step = 1.0 / 60;

// Drives the real game loop on a test clock. The game's own state is global and outlives a test,
// so SetUp puts back whatever an earlier test may have changed, while the data and ghost folders
// are new members for each test.
class GhostRaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the first test of the suite; the tests share the started game.
        game_env = &start_test_game();
    }

    void SetUp() override
    {
        clear_keymap();
        register_race_modes();
        register_game_over();
        // Each test builds its own course under the same name "slope", so what is remembered of
        // the last test's course has to go.
        forget_race_course();
        config_set_data_dir(data.path());
        config_set_do_intro_animation(false);
        config_set_x_resolution(256);
        config_set_y_resolution(256);
        // Keeps the ghosts of the tests out of the per-user directory.
        set_ghost_folder(ghosts.path());
        // There is only a toggle, and the setting outlives a test, so it is flipped only when the
        // ghost is hidden.
        if (!ghost_shown()) toggle_ghost();

        // 40 x 60 m at 40 degrees, all snow, reset points (yellow) at
        // three heights down the course.
        test_image items = make_test_image(9, 31, 3, 0);
        // Red and green at 255 on a black image give the colour 255 255 0 that the course script
        // assigns to reset points. Three such pixels mean three checkpoints, which the split
        // counts below depend on.
        for (int y : {8, 18, 27}) items.at(5, y, 0) = items.at(5, y, 1) = 255;
        data.add_image("slope", "items.rgb", items);
        // Every pixel is equal, so the image adds no bumps to the slope.
        data.add_image("slope", "elev.rgb", make_test_image(9, 31, 1, 127));
        data.add_image("slope", "terrain.rgb", make_test_image(9, 31, 1, 255));
        data.add_course("slope", course_script);

        // Also clears the mirrored flag that one of the tests sets.
        game_state.current_race = {};
        game_state.current_race.course = "slope";
        game_state.practice_mode = 1;
        game_state.race_aborted = 0;
        go_to(mode_race_select);
    }

    // The folder setting is global, while the temporary folder belongs to this test alone.
    void TearDown() override { set_ghost_folder(std::nullopt); }

    // Stops early once the mode `until` is reached and returns the number of frames run. The
    // result is n both when the mode came in the last frame and when it never came, so callers
    // check the mode afterwards.
    int run_frames(int n, int until = no_mode)
    {
        for (int k = 0; k < n; k++) {
            test_game_clock() += frame_step;
            run_frame();
            if (game_state.mode == until) return k + 1;
        }
        return n;
    }

    void key_press(int code)
    {
        // The frame between press and release lets a mode change requested by the key take effect.
        dispatch_key(code, 0, 0, 0, 0);
        run_frames(1);
        dispatch_key(code, 0, 1, 0, 0);
    }

    // A requested mode is entered in the next frame, not at once. A failed ASSERT in a helper like
    // this returns from the helper only.
    void go_to(int mode)
    {
        request_game_mode(mode);
        run_frames(1);
        ASSERT_EQ(game_state.mode, mode);
    }

    void start_race()
    {
        go_to(mode_loading);
        run_frames(10, mode_racing);
        ASSERT_EQ(game_state.mode, mode_racing);
    }

    // A whole race, from the loading screen to the end of the course.
    void race_to_finish()
    {
        start_race();
        // The limit of 3600 frames, one minute of game time, ends a race that would never reach
        // the finish.
        run_frames(60 * 60, mode_game_over);
        ASSERT_EQ(game_state.mode, mode_game_over);
        // A race that is quit also ends in mode_game_over; this flag tells it from a finished one.
        ASSERT_EQ(game_state.race_aborted, 0);
    }

    std::string ghost_path(bool mirrored = false) const
    {
        return ghosts.file(mirrored ? "slope-sunny-mirrored.ghost" : "slope-sunny.ghost");
    }

    static ghost_run read_ghost(const std::string& path)
    {
        const std::string bytes = read_file(path);
        const decoded_ghost d = decode_ghost_file({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        // ASSERT macros work only in functions returning void, so a bad file is reported by
        // throwing, which the test framework counts as a failure.
        if (!d.run) throw std::runtime_error(path + ": " + ghost_fault_text(d.fault));
        return *d.run;
    }

    // The stored ghost with its clock stretched by `factor`: a slower (> 1)
    // or faster (< 1) run on the same line.
    void stretch_stored_ghost(double factor) const
    {
        ghost_run run = read_ghost(ghost_path());
        // Frame times and finish time are scaled together, because the decoder refuses a frame
        // later than the finish. With a factor of 0.5 a run of 10 seconds becomes one of 5 over
        // the same positions.
        run.finish_time *= factor;
        for (ghost_frame& f : run.frames) f.time = static_cast<float>(f.time * factor);
        write_file(ghost_path(), encode_ghost_file(run));
    }

    // The colour of the reset item has to match the pixels painted in SetUp, and the image names
    // have to match those added there.
    static constexpr const char* course_script =
        "kiv_course_dim 40 60\nkiv_angle 40\nkiv_start_pt 20 3\n"
        "kiv_elev elev.rgb\nkiv_terrain terrain.rgb\n"
        "kiv_item_spec -name reset -reset_point -colour {255 255 0}\n"
        "kiv_trees items.rgb\n";

    static script_env* game_env;
    test_data_dir data;
    temp_dir ghosts;
};

script_env* GhostRaceTest::game_env = nullptr;

}  // namespace

TEST_F(GhostRaceTest, AFinishedRunIsKeptInThePlayersFolderAndListsItsSplits)
{
    set_ghost_folder(std::nullopt);   // the per-user directory
    std::string user_dir;
    ASSERT_TRUE(get_user_dir(user_dir));
    const std::string path = user_dir + "/ghosts/slope-sunny.ghost";
    // A ghost left here from before would take part in the race and break the checks for a first
    // run.
    ASSERT_FALSE(file_exists(path));

    start_race();
    EXPECT_FALSE(race_has_ghost());
    // Counts the racing frames one at a time, to compare with the number of frames recorded in the
    // ghost.
    int frames = 0;
    while (game_state.mode == mode_racing && frames < 60 * 60) {
        frames++;
        run_frames(1);
        EXPECT_EQ(shown_hud_split(game_state.time), nullptr) << "no ghost, nothing to compare with";
    }
    ASSERT_EQ(game_state.mode, mode_game_over);

    const ghost_run run = read_ghost(path);
    EXPECT_EQ(run.course, "slope");
    EXPECT_EQ(run.conditions, race_sunny);
    EXPECT_FALSE(run.mirrored);
    // The finish time is kept as a double and compares exactly. The frame times are floats, so the
    // last of them is checked with a tolerance.
    EXPECT_DOUBLE_EQ(run.finish_time, game_state.time);
    EXPECT_EQ(static_cast<int>(run.frames.size()), frames) << "one frame per racing frame at 60 per second";
    EXPECT_NEAR(run.frames.back().time, game_state.time, 1e-4);
    EXPECT_LT(run.frames.back().position[2], -55) << "the last frame is at the end of the course";

    // Three reset points, then the finish; no best run yet.
    const std::span<const ghost_split_row> rows = get_ghost_split_rows();
    ASSERT_EQ(rows.size(), 4u);
    double previous = 0;
    for (const ghost_split_row& row : rows) {
        EXPECT_GT(row.time, previous);
        // -1 stands for no best time to compare with.
        EXPECT_EQ(row.best, -1);
        previous = row.time;
    }
    EXPECT_DOUBLE_EQ(rows.back().time, game_state.time);
    // This folder lies outside the fixture's temporary ones, so the test removes it itself;
    // otherwise a later run would find the ghost.
    std::filesystem::remove_all(user_dir + "/ghosts");
}

TEST_F(GhostRaceTest, TheNextRaceShowsItsSplitsAgainstTheGhostAndAnEqualRunLeavesTheFile)
{
    race_to_finish();
    const std::string first = read_file(ghost_path());
    // The rows are a span over storage owned elsewhere, and the next race fills in new ones, so
    // they are copied.
    const std::vector<ghost_split_row> first_rows(get_ghost_split_rows().begin(), get_ghost_split_rows().end());

    start_race();
    EXPECT_TRUE(race_has_ghost());
    // The same race again, frame for frame: every split is even.
    while (game_state.mode == mode_racing && shown_hud_split(game_state.time) == nullptr) run_frames(1);
    ASSERT_EQ(game_state.mode, mode_racing);
    // Starts at a value other than the expected one, so the check below passes only if the call
    // writes it.
    hud_split_lead lead = hud_split_lead::behind;
    EXPECT_STREQ(shown_hud_split(game_state.time, &lead), "0.00");
    EXPECT_EQ(lead, hud_split_lead::even);
    EXPECT_EQ(shown_hud_split(game_state.time + 2.1), nullptr) << "shown for two seconds";

    run_frames(60 * 60, mode_game_over);
    ASSERT_EQ(game_state.mode, mode_game_over);
    EXPECT_EQ(read_file(ghost_path()), first) << "not faster: the ghost stays";
    const std::span<const ghost_split_row> rows = get_ghost_split_rows();
    ASSERT_EQ(rows.size(), first_rows.size());
    for (std::size_t k = 0; k < rows.size(); k++) {
        // The best times come from the ghost's float frames and are looser than the times of the
        // run itself, which repeats the first race step for step.
        EXPECT_NEAR(rows[k].best, first_rows[k].time, 1e-3) << k;
        EXPECT_NEAR(rows[k].time, first_rows[k].time, 1e-9) << k;
    }
}

TEST_F(GhostRaceTest, OnlyAFasterRunReplacesTheGhost)
{
    race_to_finish();
    const double run_time = game_state.time;

    // A ghost twice as fast stays, and the racer is behind it.
    stretch_stored_ghost(0.5);
    // Taken after the stretching, so the later comparison shows whether the race left this file
    // alone.
    const std::string fast = read_file(ghost_path());
    start_race();
    while (game_state.mode == mode_racing && shown_hud_split(game_state.time) == nullptr) run_frames(1);
    hud_split_lead lead = hud_split_lead::even;
    ASSERT_NE(shown_hud_split(game_state.time, &lead), nullptr);
    EXPECT_EQ(shown_hud_split(game_state.time)[0], '+');
    EXPECT_EQ(lead, hud_split_lead::behind);
    run_frames(60 * 60, mode_game_over);
    EXPECT_EQ(read_file(ghost_path()), fast);

    // One twice as slow is beaten and replaced by this run.
    stretch_stored_ghost(4);
    // The stored ghost had half the time of the run, so the factor of 4 brought it to twice that
    // time.
    race_to_finish();
    EXPECT_NEAR(read_ghost(ghost_path()).finish_time, run_time, 1e-6);
    // The rows compare with the ghost that was raced, not with the one just saved. Its times were
    // double, so a split of 3 seconds had a best of 6 and the difference is -3, minus the split
    // itself.
    for (const ghost_split_row& row : get_ghost_split_rows()) EXPECT_NEAR(row.time - row.best, -row.time, 1e-3);
}

TEST_F(GhostRaceTest, AGhostOfAChangedCourseIsIgnoredAndReplacedOnlyByAFinishedRun)
{
    race_to_finish();
    ghost_run stale = read_ghost(ghost_path());
    stale.course_hash ^= 1;   // as if an elevation had changed since
    stale.finish_time = 1;    // and unbeatable
    // Keeps the frames within the new finish time of 1 second: even a race of a whole minute
    // shrinks to 0.06. Otherwise the file would be refused as broken, not as belonging to another
    // course.
    for (ghost_frame& f : stale.frames) f.time = static_cast<float>(f.time / 1000);
    write_file(ghost_path(), encode_ghost_file(stale));
    const std::string stale_bytes = read_file(ghost_path());

    CaptureStderr();
    start_race();
    const std::string warnings = GetCapturedStderr();
    EXPECT_NE(warnings.find("another version of `slope'"), std::string::npos) << warnings;
    EXPECT_FALSE(race_has_ghost());

    key_press('q');
    EXPECT_EQ(game_state.mode, mode_game_over);
    EXPECT_EQ(read_file(ghost_path()), stale_bytes) << "a quit race replaces nothing";

    // The stale file is still there and causes the warning again; capturing keeps it out of the
    // test output.
    CaptureStderr();
    race_to_finish();
    GetCapturedStderr();
    const ghost_run fresh = read_ghost(ghost_path());
    // Flipping the same bit twice restores the hash of the course as it is now.
    EXPECT_EQ(fresh.course_hash, stale.course_hash ^ 1);
    EXPECT_DOUBLE_EQ(fresh.finish_time, game_state.time);
}

TEST_F(GhostRaceTest, ABrokenGhostFileIsKeptAsideBeforeAFinishedRunReplacesIt)
{
    // The s suffix makes a std::string that keeps the NUL bytes; a plain literal would end at the
    // first one. The beginning matches a real ghost, so the fault lies further in.
    const std::string garbage = "kivg\x01\x00\x00\x00 not much of a ghost"s;
    std::filesystem::create_directories(ghosts.path());
    write_file(ghost_path(), garbage);

    CaptureStderr();
    start_race();
    std::string warnings = GetCapturedStderr();
    EXPECT_NE(warnings.find("is broken"), std::string::npos) << warnings;
    EXPECT_FALSE(race_has_ghost());
    key_press('q');
    EXPECT_EQ(read_file(ghost_path()), garbage);
    // Quitting neither replaces the broken file nor makes the copy; that waits for a finished run.
    EXPECT_FALSE(file_exists(ghost_path() + ".broken"));

    CaptureStderr();
    race_to_finish();
    warnings = GetCapturedStderr();
    EXPECT_NE(warnings.find("Kept the broken ghost file"), std::string::npos) << warnings;
    EXPECT_EQ(read_file(ghost_path() + ".broken"), garbage);
    EXPECT_DOUBLE_EQ(read_ghost(ghost_path()).finish_time, game_state.time);

    // Another broken file later never replaces the first copy.
    write_file(ghost_path(), "junk");
    CaptureStderr();
    race_to_finish();
    GetCapturedStderr();
    EXPECT_EQ(read_file(ghost_path() + ".broken"), garbage);
    // The second broken file gets a number, since the plain .broken name is taken.
    EXPECT_EQ(read_file(ghost_path() + ".broken.2"), "junk");
}

TEST_F(GhostRaceTest, AMirroredRaceKeepsItsOwnGhost)
{
    race_to_finish();
    const std::string plain = read_file(ghost_path());
    // Course and light stay the same, so only the mirroring can send this run to another file.
    game_state.current_race.mirrored = 1;
    race_to_finish();
    EXPECT_EQ(read_file(ghost_path()), plain);
    const ghost_run mirrored = read_ghost(ghost_path(true));
    EXPECT_TRUE(mirrored.mirrored);
}

TEST_F(GhostRaceTest, TheGhostIsDrawnWithoutDisturbingKivAndItsKeyHidesIt)
{
    race_to_finish();
    start_race();
    run_frames(30);
    ASSERT_TRUE(race_has_ghost());

    // Mesa's software renderer cannot replay display lists in feedback mode.
    config_set_use_sphere_display_list(false);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A box far larger than the course, because feedback mode returns only what survives clipping
    // and a cut model would spoil the counts.
    glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const auto polygons = [] { return feedback_polygons([] { draw_ghost(game_state.time); }); };
    const auto racer_polygons = [] { return feedback_polygons([] { draw_player_model(); }); };

    // The ghost is drawn with the same model as the racer, so its pose must not be left behind in
    // the player's.
    const kiv_pose before = get_player_model_pose();
    const int drawn = polygons();
    EXPECT_EQ(drawn, racer_polygons()) << "the same model";
    EXPECT_GT(drawn, 0);
    const kiv_pose after = get_player_model_pose();
    EXPECT_EQ(after.root, before.root);
    EXPECT_EQ(after.root_inverse, before.root_inverse);
    EXPECT_EQ(after.turn_animation, before.turn_animation);
    EXPECT_EQ(after.speed, before.speed);

    // No frame is run around these key events, so the toggle has to act at once and the racer
    // stays put, which keeps the polygon counts comparable. The release that follows must not
    // toggle again.
    dispatch_key('g', 0, 0, 0, 0);
    dispatch_key('g', 0, 1, 0, 0);
    EXPECT_FALSE(ghost_shown());
    EXPECT_EQ(polygons(), 0);
    dispatch_key('g', 0, 0, 0, 0);
    EXPECT_TRUE(ghost_shown());
    EXPECT_EQ(polygons(), drawn);
    // The setting is global, so it is switched back on for the tests that follow.
    config_set_use_sphere_display_list(true);
}
