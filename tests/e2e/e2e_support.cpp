/*
 * Runs the game, Xvfb and xdotool as child processes through fork and exec, and talks to the
 * game's window over X connections opened and closed within each call. wait_for_window has to
 * succeed first: it stores the window id that request_close and press_key send to and that tests
 * hand to grab_window. wait then ends the run and gathers exit code, signal and both output files.
 * A positive pid_ means the object still owns its child, which the destructor ends and reaps.
 */
#include "e2e_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace {

// Windows of other games may vanish while the tree is searched; the
// requests about them then fail, which only means "not this one".
int ignore_x_error(Display*, XErrorEvent*)
{
    // Xlib ignores this value; what counts is returning at all, since the default handler prints
    // the error and exits the test process.
    return 0;
}

// The process that owns a window, as its _NET_WM_PID says; 0 when unknown.
long window_pid(Display* display, Window window)
{
    Atom type;
    int format;
    unsigned long items, remaining;
    unsigned char* data = nullptr;
    long pid = 0;
    const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    // A missing property also returns Success, with format 0 and no items, so the result alone
    // does not prove there is a pid to read.
    if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &remaining, &data) == Success &&
        data != nullptr && items == 1 && format == 32) {
        // Xlib delivers format 32 items as longs, even where a long has 64 bits.
        pid = *reinterpret_cast<long*>(data);
    }
    if (data != nullptr) XFree(data);
    return pid;
}

// Finds a top-level window whose WM_NAME is `title` and that belongs to the
// process `pid`: tests run side by side, each with its own game and the same
// title.
Window find_window(Display* display, Window root, const std::string& title, pid_t pid)
{
    Window parent, *children = nullptr;
    unsigned count = 0;
    // The call writes the screen's root over `root`; that is harmless, as the parameter is a copy
    // and is not read again.
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    // Searches depth first, because a window manager may have put the game's window inside a frame
    // of its own.
    for (unsigned i = 0; i < count && found == 0; i++) {
        // The title may be stored as STRING or UTF8_STRING; an ASCII title
        // has the same bytes either way.
        XTextProperty name{};
        if (XGetWMName(display, children[i], &name) && name.value != nullptr) {
            // The pid is asked for only when the whole title matches, which saves a round trip to
            // the server for other windows.
            if (title == std::string(reinterpret_cast<char*>(name.value), name.nitems) &&
                window_pid(display, children[i]) == pid) {
                found = children[i];
            }
            XFree(name.value);
        }
        if (found == 0) found = find_window(display, children[i], title, pid);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

// Follows the XDG_DATA_HOME that game_process derives from `home`, so it holds for games started
// without a data_home of their own.
std::string options_path_in(const std::string& home)
{
    return home + "/.local/share/Glissora/options.txt";
}

// The child's failures show only in the exit code that wait reports: 126 when chdir fails, 127
// when execv does.
game_process::game_process(const std::string& exe, const std::string& home, const std::string& cwd,
                           const std::string& display, const std::string& data_home,
                           const std::vector<std::string>& args)
    : stderr_path_(home + "/stderr.txt"), stdout_path_(home + "/stdout.txt"),
      display_(display == no_display ? std::string() : display)
{
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // An empty `display` falls through both branches and leaves the inherited DISPLAY alone.
        // For no_display the Wayland variable goes too, or SDL could still find a screen.
        if (display == no_display) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        } else if (!display.empty()) {
            setenv("DISPLAY", display.c_str(), 1);
        }
        setenv("HOME", home.c_str(), 1);
        // Set even for the default place, so that an XDG_DATA_HOME inherited from the test's
        // environment cannot lead the game to other files.
        setenv("XDG_DATA_HOME", (data_home.empty() ? home + "/.local/share" : data_home).c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Opened before chdir, so a relative path means the same file here as in the parent that
        // reads it later. A relative `exe`, in contrast, is resolved from `cwd`.
        const int fd = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        const int out = open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        // _exit skips the exit handlers and buffered output copied from the test process, which
        // would otherwise run and be written twice.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
}

// SIGKILL gives the game no chance to run its exit handler. The blocking waitpid makes sure it is
// gone before the test goes on.
game_process::~game_process()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool game_process::wait_for_window(const std::string& title, double seconds)
{
    Display* display = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
    if (display == nullptr) return false;
    // The handler is shared by the whole process, so the previous one is put back, but only after
    // XCloseDisplay, which can still deliver errors of pending requests.
    const auto old_handler = XSetErrorHandler(ignore_x_error);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (window_ == 0 && std::chrono::steady_clock::now() < deadline) {
        window_ = find_window(display, DefaultRootWindow(display), title, pid_);
        if (window_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(display);
    XSetErrorHandler(old_handler);
    return window_ != 0;
}

void game_process::request_close()
{
    Display* display = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
    if (display == nullptr) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events it has selected.
    XSendEvent(display, window_, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

void game_process::press_key(const std::string& keysym)
{
    Display* display = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
    if (display == nullptr) return;
    XKeyEvent key{};
    key.display = display;
    key.window = window_;
    key.root = DefaultRootWindow(display);
    // Key events carry keycodes, so the name goes through the server's current key map. The
    // modifier state stays 0: "A" is sent as its key without Shift.
    key.keycode = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
    key.same_screen = True;
    for (int type : {KeyPress, KeyRelease}) {
        key.type = type;
        XSendEvent(display, window_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&key));
    }
    XFlush(display);
    XCloseDisplay(display);
}

// The process is checked before the clock, so wait(0) still collects a game that has already ended
// and kills a running one at once.
game_run game_process::wait(double seconds)
{
    game_run run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        kill(pid_, SIGKILL);
        // Fills `status` after the kill: a game stopped this way reports signal 9 and keeps
        // exit_code -1.
        waitpid(pid_, &status, 0);
    }
    // The system may reuse a reaped pid, so the destructor must not signal it any more.
    pid_ = -1;
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.stderr_text = read_file(stderr_path_);
    run.stdout_text = read_file(stdout_path_);
    return run;
}

bool game_process::running()
{
    // waitpid with -1 would ask about any child of the test, such as a second game or an Xvfb.
    if (pid_ <= 0) return false;
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
}

std::string game_process::stderr_so_far() const { return read_file(stderr_path_); }

// Blocks until Xvfb reports its number or exits; in the latter case the name stays empty and ok()
// is false.
private_display::private_display(int width, int height)
{
    // Xvfb picks a free display number and writes it to the pipe once it
    // accepts connections.
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // Each helper opens and closes its own connection; -noreset keeps the server from
        // resetting when the last one goes.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's copy of the write end must go, or read would never see the end of the pipe when
    // Xvfb fails to start.
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
}

private_display::~private_display()
{
    if (pid_ > 0) {
        // SIGTERM lets Xvfb remove its lock file and socket, which SIGKILL would leave behind.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

window_picture grab_window(const std::string& display_name, unsigned long window)
{
    window_picture picture;
    Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (display == nullptr) return picture;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes)) {
        XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image != nullptr) {
            picture.width = attributes.width;
            picture.height = attributes.height;
            picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
            // Scales a channel of any width to 0..255. Mask 0xf800 gives shift 11 and mask 31, so
            // a field of 16 becomes 16 * 255 / 31 = 131 and 31 becomes 255. A zero mask yields 0
            // without dividing by zero.
            const auto channel = [](unsigned long pixel, unsigned long mask) {
                int shift = 0;
                while (mask != 0 && (mask & 1) == 0) {
                    mask >>= 1;
                    shift++;
                }
                return static_cast<unsigned char>(((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
            };
            for (int y = 0; y < picture.height; y++) {
                for (int x = 0; x < picture.width; x++) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    unsigned char* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
                    p[0] = channel(pixel, image->red_mask);
                    p[1] = channel(pixel, image->green_mask);
                    p[2] = channel(pixel, image->blue_mask);
                }
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return picture;
}

bool write_ppm(const std::string& path, const window_picture& picture)
{
    // Width 0 is how grab_window reports that it got no picture.
    if (picture.width == 0) return false;
    std::string bytes = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    bytes.append(reinterpret_cast<const char*>(picture.rgb.data()), picture.rgb.size());
    write_file(path, bytes);
    return true;
}

// Returns after xdotool has ended, so its input has been sent by then; 127 means it could not be
// started, -1 that a signal ended it.
int xdotool(const std::string& display, const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("xdotool"));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("xdotool", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool xdotool_available()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // The last entry has no colon, so npos is cut to the length. For "/usr/bin:/bin" the ends
        // are 8 and 13; start then becomes 14 and the loop stops.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/xdotool";
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}
