#include "display.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t xvfb_pid = -1;

void stop_xvfb()
{
    if (xvfb_pid > 0) {
        kill(xvfb_pid, SIGTERM);
        waitpid(xvfb_pid, nullptr, 0);
        xvfb_pid = -1;
    }
}

}  // namespace

std::string ensure_display()
{
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0') return "";

    // Xvfb picks a free display number and writes it to the pipe once it
    // accepts connections.
    int fds[2];
    if (pipe(fds) != 0) return "cannot create a pipe for Xvfb";
    xvfb_pid = fork();
    if (xvfb_pid < 0) return "cannot start Xvfb";
    if (xvfb_pid == 0) {
        // Xvfb goes with the tool however the tool ends: an abort skips the
        // exit handler, and an Xvfb left behind would hold the output of
        // whatever ran the tool (a build waits on it for ever).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        std::freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        stop_xvfb();
        return "there is no display and Xvfb could not be started (apt-get install xvfb)";
    }
    std::atexit(stop_xvfb);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return "";
}
