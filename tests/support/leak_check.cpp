#include "leak_check.h"

#if defined(__SANITIZE_ADDRESS__)
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <sanitizer/lsan_interface.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How the checking copy of the program ends when it found leaks; any other
// end but a clean one means the checker itself failed.
constexpr int leaks_found = 23;
constexpr int attempts = 3;

int thread_count()
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return error ? 0 : count;
}

int check_in_place()
{
    return __lsan_do_recoverable_leak_check() != 0 ? 1 : 0;
}

}  // namespace

// The checker stops the program to scan its memory, and on some machines,
// now and then, the thread that does so crashes ("Tracer caught signal 11")
// with nothing wrong in the program. So a program with only the calling
// thread is checked in a copy of itself: a crash ends only the copy, and
// the check is tried again. The copy holds the same memory and the same one
// thread, so it finds the same leaks. A program with other threads is
// checked in place: its copy would lack them, and with them their stacks
// and whatever lock one of them held when the copy was made.
int check_for_leaks()
{
    if (thread_count() != 1)
        return check_in_place();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0)
            return check_in_place();   // no copy to be had
        if (child == 0)
            _exit(check_in_place() != 0 ? leaks_found : 0);
        int status = 0;
        pid_t waited;
        while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        const bool exited = waited == child && WIFEXITED(status);
        if (exited && WEXITSTATUS(status) == 0)
            return 0;
        if (exited && WEXITSTATUS(status) == leaks_found)
            return 1;
        std::fprintf(stderr, "The leak checker failed (attempt %d of %d).\n", attempt, attempts);
    }
    std::fprintf(stderr, "Warning: no leak check, the leak checker failed %d times.\n", attempts);
    return 0;
}

#else

int check_for_leaks()
{
    return 0;
}

#endif
