// Running the game as a separate process and driving its window.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct game_run {
    int exit_code = -1;     // -1 while running or when killed by a signal
    int signal = 0;
    std::string stderr_text;
    std::string stdout_text;
};

// The `display` of a game_process that runs with none at all.
inline const std::string no_display = "none";

class game_process {
public:
    // Starts `exe` with HOME (and XDG_DATA_HOME below it, unless
    // `data_home` names another) set to `home` and the working directory
    // `cwd`; its error stream goes to a file in `home`. With a `display` it
    // runs there (no_display: without DISPLAY and WAYLAND_DISPLAY), else on
    // the test's DISPLAY. `args` follow the program's name on its command
    // line; its standard output goes to a file in `home` too.
    game_process(const std::string& exe, const std::string& home, const std::string& cwd,
                 const std::string& display = {}, const std::string& data_home = {},
                 const std::vector<std::string>& args = {});
    ~game_process();

    // Waits for the game's window to appear (false after `seconds`).
    bool wait_for_window(const std::string& title, double seconds);
    // Asks the window to close, as a window manager's close button does.
    void request_close();
    // Sends X key events to the window (key names as in XStringToKeysym).
    void press_key(const std::string& keysym);
    // Waits for the process to end; kills it after `seconds`.
    game_run wait(double seconds);

    unsigned long window() const { return window_; }
    // Whether the process is still running.
    bool running();
    // What the game has written to its error stream so far.
    std::string stderr_so_far() const;

private:
    pid_t pid_ = -1;
    std::string stderr_path_;
    std::string stdout_path_;
    std::string display_;
    unsigned long window_ = 0;
};

// A private X server (Xvfb) for the life of the object, so that real input
// sent to it reaches only the game under test.
class private_display {
public:
    private_display(int width, int height);
    ~private_display();
    private_display(const private_display&) = delete;
    private_display& operator=(const private_display&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }   // ":N"

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A picture of a window as the X server shows it: RGB, rows from the top.
struct window_picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    // The share of pixels of a rectangle (window pixels, y down) that pass
    // `test`.
    template <class Test>
    double share(int x0, int y0, int x1, int y1, Test test) const
    {
        int hits = 0, all = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const unsigned char* p = at(x, y);
                all++;
                if (test(p[0], p[1], p[2])) hits++;
            }
        }
        return all == 0 ? 0 : static_cast<double>(hits) / all;
    }
};

// Reads the window's picture from the X server; empty when it cannot.
window_picture grab_window(const std::string& display, unsigned long window);
// Writes a picture as a binary PPM file.
bool write_ppm(const std::string& path, const window_picture& picture);

// Real input through the X server's test extension, as a player's keyboard
// and mouse give it: runs xdotool with the arguments on the display.
// Returns its exit status.
int xdotool(const std::string& display, const std::vector<std::string>& args);
bool xdotool_available();

// The per-user options file of a home directory used by game_process.
std::string options_path_in(const std::string& home);
