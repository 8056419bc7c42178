// Running the game as a separate process and driving its window.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct game_run {
    int exit_code = -1;     // -1 while running or when killed by a signal
    int signal = 0;
    std::string stderr_text;
};

class game_process {
public:
    // Starts `exe` with HOME (and XDG_DATA_HOME below it) set to `home` and
    // the working directory `cwd`; its error stream goes to a file.
    game_process(const std::string& exe, const std::string& home, const std::string& cwd);
    ~game_process();

    // Waits for the game's window to appear (false after `seconds`).
    bool wait_for_window(const std::string& title, double seconds);
    // Asks the window to close, as a window manager's close button does.
    void request_close();
    // Sends X key events to the window (key names as in XStringToKeysym).
    void press_key(const std::string& keysym);
    // Waits for the process to end; kills it after `seconds`.
    game_run wait(double seconds);

private:
    pid_t pid_ = -1;
    std::string stderr_path_;
    unsigned long window_ = 0;
};

// The per-user options file of a home directory used by game_process.
std::string options_path_in(const std::string& home);
