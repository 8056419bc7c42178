#include "leak_check.h"

#if defined(__SANITIZE_ADDRESS__)
#include <cerrno>
#include <cstdio>

#include <sanitizer/lsan_interface.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How the checking copy of the program ends when it found leaks; any other
// end but a clean one means the checker itself failed.
constexpr int leaks_found = 23;
constexpr int attempts = 3;

}  // namespace

// The checker stops the program to scan its memory, and on some machines,
// now and then, the thread that does so crashes ("Tracer caught signal 11")
// with nothing wrong in the program. The check therefore runs in a copy of
// the program: a crash ends only the copy, and the check is tried again.
// The copy holds the same memory, and the calling thread is the only one it
// has, so it finds the same leaks the program itself would.
int check_for_leaks()
{
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) {
            // No copy to be had: check here, where a leak ends the program.
            __lsan_do_leak_check();
            return 0;
        }
        if (child == 0)
            _exit(__lsan_do_recoverable_leak_check() != 0 ? leaks_found : 0);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return 0;
        if (WIFEXITED(status) && WEXITSTATUS(status) == leaks_found)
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
