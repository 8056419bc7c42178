// The course viewer as a player runs it (tools/view_course.sh): a course
// the game does not have is found in the player's own courses folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the viewer with `home` as HOME; its output and its exit status.
// Under the sanitizers its leak check is off, as the build runs its tools:
// the window's system libraries (D-Bus) keep memory the checker reports.
std::string run_viewer(const std::string& home, const std::string& course, const std::string& out)
{
    const std::string command = "cd " + home + " && HOME=" + home + " XDG_DATA_HOME=" + home +
                                "/.local/share SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "
                                GLISSORA_COURSE_VIEWER " --data " +
                                GLISSORA_BUILD_DIR "/data --course " + course + " --at 8 --out " + out +
                                " 2>&1; echo status=$?";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "popen failed";
    std::string text;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()) != nullptr) text += buffer.data();
    return text;
}

}  // namespace

TEST(CourseViewer, DrawsAPlayersCourseFromThePlayersFolder)
{
    temp_dir home;
    const fs::path installed = fs::path(GLISSORA_BUILD_DIR) / "data" / "courses" / "first_tracks";
    ASSERT_TRUE(fs::is_directory(installed)) << installed;
    const fs::path mine = fs::path(home.path()) / ".local/share/Glissora/courses/kivs_own_tracks";
    fs::create_directories(mine.parent_path());
    fs::copy(installed, mine, fs::copy_options::recursive);

    const std::string out = home.file("view");
    const std::string text = run_viewer(home.path(), "kivs_own_tracks", out);
    EXPECT_NE(text.find("status=0"), std::string::npos) << text;
    EXPECT_NE(text.find("kivs_own_tracks: "), std::string::npos) << text;
    EXPECT_TRUE(fs::file_size(out + "_top.ppm") > 0) << text;
    EXPECT_TRUE(fs::file_size(out + "_at_0008.ppm") > 0) << text;

    // A course nowhere at all still fails, naming where it was looked for.
    const std::string missing = run_viewer(home.path(), "no_such_course", home.file("none"));
    EXPECT_EQ(missing.find("status=0"), std::string::npos) << missing;
    EXPECT_FALSE(fs::exists(home.file("none") + "_top.ppm"));
}
