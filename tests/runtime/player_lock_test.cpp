// One game per player: the per-user folder's lock is held by one process
// at a time, is gone with the process that held it, and a second game
// leaves with exit code 2 and the reason.
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/config.h"
#include "runtime/player_lock.h"
#include "test_support.h"

namespace {

// take_player_lock in a child process: what another game would get. The
// child first drops its copy of this process's lock file, as a process of
// its own has none (the parent's lock stays: it goes with the last copy).
player_lock_result take_in_another_process(const std::string& dir)
{
    const pid_t pid = fork();
    if (pid == 0) {
        release_player_lock();
        _exit(static_cast<int>(take_player_lock(dir)));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return static_cast<player_lock_result>(WEXITSTATUS(status));
}

TEST(PlayerLock, IsHeldByOneProcessAtATime)
{
    temp_dir dir;
    ASSERT_EQ(take_player_lock(dir.path()), player_lock_result::taken);
    EXPECT_TRUE(file_exists(player_lock_path(dir.path())));
    EXPECT_EQ(take_player_lock(dir.path()), player_lock_result::taken) << "held here already";
    EXPECT_EQ(take_in_another_process(dir.path()), player_lock_result::held);
    release_player_lock();
    EXPECT_EQ(take_in_another_process(dir.path()), player_lock_result::taken) << "the child's lock ended with it";
    EXPECT_EQ(take_player_lock(dir.path()), player_lock_result::taken);
    release_player_lock();
}

TEST(PlayerLock, ALockFileThatIsNoFileIsRefusedWithoutWaiting)
{
    temp_dir dir;
    ASSERT_EQ(mkfifo(player_lock_path(dir.path()).c_str(), 0600), 0);
    int error = 0;
    EXPECT_EQ(take_player_lock(dir.path(), &error), player_lock_result::failed);
    EXPECT_EQ(error, EINVAL);

    temp_dir other;
    ASSERT_EQ(symlink(other.file("elsewhere").c_str(), player_lock_path(other.path()).c_str()), 0);
    EXPECT_EQ(take_player_lock(other.path(), &error), player_lock_result::failed);
    EXPECT_EQ(error, ELOOP);
    EXPECT_FALSE(file_exists(other.file("elsewhere"))) << "the link is not followed";
}

TEST(PlayerLock, ASecondGameSaysItIsRunningAndLeavesWithCode2)
{
    script_env env;   // the per-user folder in a private home
    std::string dir;
    ASSERT_TRUE(get_user_dir(dir));
    // Held as the first game holds it: by another open of the file.
    const int fd = open(player_lock_path(dir).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    // The death test runs in a copy of the program, with a home of its own.
    const std::string expected = "\\*\\*\\* glissora error: Glissora is already running for this player \\(lock "
                                 "held on /.*/Glissora/glissora.lock\\)\\.";
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            lock_player_dir_or_exit();
        },
        testing::ExitedWithCode(2), expected);
    close(fd);
    EXPECT_EQ(already_running_message("/x/glissora.lock"),
              "Glissora is already running for this player (lock held on /x/glissora.lock).");
}

}  // namespace
