#include "runtime/player_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/file_replace.h"

namespace {

constexpr const char* lock_file_name = "glissora.lock";
constexpr int already_running_exit_code = 2;

// The open lock file; the lock lives as long as it stays open.
std::optional<unique_fd> held_lock;

bool have_display()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

std::string player_lock_path(const std::string& user_dir) { return user_dir + "/" + lock_file_name; }

player_lock_result take_player_lock(const std::string& user_dir, int* error)
{
    if (held_lock) return player_lock_result::taken;
    const std::string path = player_lock_path(user_dir);
    // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO planted under the lock's
    // name is refused instead of followed or waited on.
    unique_fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644));
    if (fd.get() < 0) {
        if (error != nullptr) *error = errno;
        return player_lock_result::failed;
    }
    struct stat info;
    if (fstat(fd.get(), &info) != 0) {
        if (error != nullptr) *error = errno;
        return player_lock_result::failed;
    }
    if (!S_ISREG(info.st_mode)) {
        if (error != nullptr) *error = EINVAL;
        return player_lock_result::failed;
    }
    int result;
    do {
        result = flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (error != nullptr) *error = errno;
        return errno == EWOULDBLOCK ? player_lock_result::held : player_lock_result::failed;
    }
    held_lock.emplace(std::move(fd));
    return player_lock_result::taken;
}

void release_player_lock() { held_lock.reset(); }

std::string already_running_message(const std::string& lock_path)
{
    return "Glissora is already running for this player (lock held on " + lock_path + ").";
}

bool lock_player_dir_or_exit()
{
    std::string dir;
    if (!get_user_dir(dir)) return false;   // no per-user folder: nothing to share, nothing to guard
    int error = 0;
    const player_lock_result result = take_player_lock(dir, &error);
    if (result == player_lock_result::taken) return true;
    const std::string path = player_lock_path(dir);
    if (result == player_lock_result::failed) {
        print_warning(10, "Couldn't lock `%s' (%s): a second game on this player's files would not be stopped",
                      path.c_str(), strerror(error));
        return false;
    }
    const std::string message = already_running_message(path);
    fprintf(stderr, "*** glissora error: %s\n", message.c_str());
    fflush(stderr);
    // Without a display there is nothing to show the window on; the error
    // stream has said it. A failed window changes nothing either.
    if (have_display()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Glissora", message.c_str(), nullptr);
    std::exit(already_running_exit_code);
}
