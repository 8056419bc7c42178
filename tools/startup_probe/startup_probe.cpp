// A library preloaded into the game (LD_PRELOAD) to time its start-up from
// outside: at the first frame the game puts on the screen it prints how
// long the process had been running, as
//
//   first_frame_ms=X
//
// on the error stream, and ends the process at once. The time counts from
// the kernel's start of the process, so the loading of the program and its
// libraries is in it. scripts/start-up-time runs it.
#include <SDL.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Seconds since boot at which this process started (field 22 of
// /proc/self/stat, in clock ticks).
double process_start_seconds()
{
    std::ifstream in("/proc/self/stat");
    std::string line;
    std::getline(in, line);
    // The command name, in parentheses, may hold spaces: count from after it.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int k = 3; k < 22; k++) fields >> field;
    unsigned long long ticks = 0;
    fields >> ticks;
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double seconds_since_boot()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using swap_func = void (*)(SDL_Window*);
    static const auto real = reinterpret_cast<swap_func>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (real != nullptr) real(window);
    const double ms = (seconds_since_boot() - process_start_seconds()) * 1000;
    std::fprintf(stderr, "first_frame_ms=%.0f\n", ms);
    std::fflush(stderr);
    _exit(0);
}
