// A FIFO where the game reads a per-user or data file (a saved game, a
// ghost, a course's practice.txt, a picture) is skipped at once with a
// warning naming it: opening it to read would wait for a writer for ever.
// A FIFO is never replaced either: it is not a file the game wrote.
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "race/save.h"
#include "render/image.h"
#include "runtime/game_state.h"
#include "screens/ghost.h"
#include "screens/player_courses.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

bool is_fifo(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

struct fifo_case {
    const char* what;
    // Where the FIFO goes, from the folder the case is given.
    std::function<std::string(const std::string& dir)> place;
    // What the game does that reads it, and what it does after.
    std::function<void(const std::string& dir)> read;
    std::function<void(const std::string& dir, const std::string& warnings)> check;
};

TEST(FifoFiles, AreSkippedWithAWarningAndNeverWaitedOn)
{
    script_env env;
    std::string user_dir;
    ASSERT_TRUE(get_user_dir(user_dir));
    fs::create_directories(user_dir);

    const std::vector<fifo_case> cases = {
        {"a saved game",
         [&](const std::string&) { return user_dir + "/fifo.sav"; },
         [](const std::string&) { init_saved_games(); },
         [&](const std::string&, const std::string& warnings) {
             // The player's progress is written; the FIFO is left as it is.
             set_saved_cup_completion("fifo", "Event", 1, "Cup");
             CaptureStderr();
             write_saved_games();
             EXPECT_EQ(GetCapturedStderr(), "%%% glissora warning: Couldn't write `" + user_dir +
                                                "/fifo.sav': not a regular file\n");
             EXPECT_EQ(warnings, "%%% glissora warning: skipping " + user_dir + "/fifo.sav: not a regular file\n");
             init_saved_games();
         }},
        {"a ghost",
         [](const std::string& dir) { return dir + "/slope-sunny.ghost"; },
         [](const std::string& dir) {
             set_ghost_folder(dir);
             game_state.current_race = {};
             game_state.current_race.course = "slope";
             start_ghost_race();
         },
         [](const std::string& dir, const std::string& warnings) {
             EXPECT_EQ(warnings, "%%% glissora warning: skipping " + dir + "/slope-sunny.ghost: not a regular file\n");
             EXPECT_FALSE(race_has_ghost());
             // A finished run keeps no ghost in place of the FIFO.
             track_ghost_race(game_state.players[0], 0, 0, 0.5);
             EXPECT_FALSE(end_ghost_race(true, 12.5));
             set_ghost_folder(std::nullopt);
         }},
        {"a course's practice.txt",
         [](const std::string& dir) {
             fs::create_directories(dir + "/courses/my_run");
             write_file(dir + "/courses/my_run/course.tcl", "");
             return dir + "/courses/my_run/practice.txt";
         },
         [](const std::string& dir) { EXPECT_EQ(add_player_courses(dir + "/courses"), 0); },
         [](const std::string& dir, const std::string& warnings) {
             const std::string course = dir + "/courses/my_run";
             EXPECT_EQ(warnings, "%%% glissora warning: skipping " + course + "/practice.txt: not a regular file\n"
                                 "%%% glissora warning: Player course `my_run' (" + dir + "/courses/my_run) "
                                 "skipped: practice.txt is not a regular file\n");
         }},
        {"a course's course.tcl",
         [](const std::string& dir) {
             fs::create_directories(dir + "/courses/my_run");
             return dir + "/courses/my_run/course.tcl";
         },
         [](const std::string& dir) { EXPECT_EQ(add_player_courses(dir + "/courses"), 0); },
         [](const std::string& dir, const std::string& warnings) {
             const std::string course = dir + "/courses/my_run";
             EXPECT_EQ(warnings, "%%% glissora warning: skipping " + course + "/course.tcl: not a regular file\n"
                                 "%%% glissora warning: Player course `my_run' (" + dir + "/courses/my_run) "
                                 "skipped: its course.tcl is not a regular file\n");
         }},
        {"a picture",
         [](const std::string& dir) { return dir + "/preview_sunny.rgb"; },
         [](const std::string& dir) {
             std::string error;
             EXPECT_FALSE(read_rgb_image(dir + "/preview_sunny.rgb", &error));
             EXPECT_EQ(error, "not a regular file");
         },
         [](const std::string& dir, const std::string& warnings) {
             EXPECT_EQ(warnings, "%%% glissora warning: skipping " + dir + "/preview_sunny.rgb: not a regular file\n");
         }},
    };
    for (const fifo_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const std::string fifo = c.place(dir.path());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
        CaptureStderr();
        const bool returned = returns_without_a_writer([&] { c.read(dir.path()); }, fifo);
        const std::string warnings = GetCapturedStderr();
        ASSERT_TRUE(returned) << "waited for a writer on " << fifo;
        c.check(dir.path(), warnings);
        EXPECT_TRUE(is_fifo(fifo)) << "the FIFO is left in place";
        fs::remove(fifo);
    }
}

}  // namespace
