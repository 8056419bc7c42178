/*
 * Writes errors, warnings and debug messages to stderr and decides whether the process goes on.
 * Behaviour that depends on other layers comes in through three function pointers, each of which
 * may be null and then has a built-in default. Both fatal error printers end in fatal_exit, while
 * a failed check aborts directly. Debug messages are filtered by one flag array that init_debug,
 * set_debug_mode and start_diagnostic_log all write. Since init_debug clears that array first,
 * calling it after start_diagnostic_log would undo the modes the log switched on.
 */
#include "foundation/diag.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

#include <sys/utsname.h>

#include "foundation/version.h"

namespace {

// Indexed by debug_mode, so the order must match the enum. A mode added there without a name here
// leaves a null pointer that find_debug_mode would pass to strcasecmp.
const char* const debug_names[NUM_DEBUG_MODES] = {
    "ode", "quadtree", "control", "sound", "texture", "view", "gl_ext",
    "font", "ui", "game_logic", "save", "joystick", "gl_info",
};

bool debug_flags[NUM_DEBUG_MODES];

// Ignores case and returns the index, which is also the debug_mode value, or -1 for an unknown
// name.
int find_debug_mode(const std::string& name)
{
    for (int i = 0; i < NUM_DEBUG_MODES; i++) {
        if (strcasecmp(name.c_str(), debug_names[i]) == 0) return i;
    }
    return -1;
}

fatal_exit_hook installed_exit = nullptr;
warning_level_source installed_warning_level = nullptr;
warning_observer installed_warning_observer = nullptr;

}  // namespace

// There is one slot, so a later hook replaces the earlier one, and null brings back plain
// std::exit.
void set_fatal_exit(fatal_exit_hook hook) { installed_exit = hook; }

void set_warning_level_source(warning_level_source source) { installed_warning_level = source; }

void set_warning_observer(warning_observer observer) { installed_warning_observer = observer; }

void fatal_exit(int exit_code)
{
    if (installed_exit != nullptr) installed_exit(exit_code);
    // Reached when no hook is installed or when the hook returns, which keeps the noreturn
    // promise.
    std::exit(exit_code);
}

void assertion_failed(const char* file, int line, const char* message)
{
    fprintf(stderr, "!!! glissora unexpected error [%s:%d]: %s\n", file, line, message);
    // abort need not flush stdio buffers, so the message is pushed out first.
    fflush(stderr);
    std::abort();
}

void fatal_error(int exit_code, const char* fmt, ...)
{
    va_list args;
    fprintf(stderr, "*** glissora error: ");
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
    fprintf(stderr, "\n");
    fatal_exit(exit_code);
}

void fatal_system_error(int exit_code, const char* fmt, ...)
{
    // Saved before any printing, because the stdio calls below may change errno.
    const int saved_errno = errno;
    va_list args;
    fprintf(stderr, "*** glissora error: ");
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
    fprintf(stderr, " (%s)\n", strerror(saved_errno));
    fatal_exit(exit_code);
}

void print_warning(int level, const char* fmt, ...)
{
    check_assertion(level >= 1, "warning levels must be > 0");
    check_assertion(level <= 100, "warning levels must be <= 100");
    // With a source returning 40, a level 50 warning is dropped here and the observer is not
    // called.
    if (installed_warning_level != nullptr && level > installed_warning_level()) return;

    va_list args;
    fprintf(stderr, "%%%%%% glissora warning: ");
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
    fprintf(stderr, "\n");
    if (installed_warning_observer != nullptr) installed_warning_observer();
}

void debug_message(int mode, const char* fmt, ...)
{
    check_assertion(mode >= 0 && mode < NUM_DEBUG_MODES, "invalid debugging mode");
    if (!debug_flags[mode]) return;

    va_list args;
    fprintf(stderr, "glissora debug (%s): ", debug_names[mode]);
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
    fprintf(stderr, "\n");
}

bool debug_mode_enabled(int mode)
{
    check_assertion(mode >= 0 && mode < NUM_DEBUG_MODES, "invalid debugging mode");
    return debug_flags[mode];
}

void set_debug_mode(int mode, bool on)
{
    check_assertion(mode >= 0 && mode < NUM_DEBUG_MODES, "Invalid debug mode");
    debug_flags[mode] = on;
}

const char* debug_mode_name(int mode)
{
    check_assertion(mode >= 0 && mode < NUM_DEBUG_MODES, "invalid debugging mode");
    return debug_names[mode];
}

void init_debug(const std::string& parameter)
{
    for (bool& flag : debug_flags) flag = false;

    std::istringstream words(parameter);
    std::string word;
    while (words >> word) {
        // Handled apart because stripping the dash would leave an empty mode name.
        if (word == "-") {
            print_warning(50, "solitary `-' in debug parameter -- ignored.");
            continue;
        }
        // Words apply left to right, so "all -sound" leaves everything on but sound, while "-sound
        // all" leaves sound on too.
        const bool on = word[0] != '-';
        const std::string name = on ? word : word.substr(1);

        if (strcasecmp(name.c_str(), "all") == 0) {
            for (bool& flag : debug_flags) flag = on;
            continue;
        }
        const int mode = find_debug_mode(name);
        if (mode < 0) {
            print_warning(50, "unrecognized debug mode `%s'", name.c_str());
        } else {
            debug_flags[mode] = on;
        }
    }
}

int get_os_version(char* buf, std::size_t len)
{
    check_assertion(buf != nullptr && len > 0, "buffer is null");
    struct utsname info;
    if (uname(&info) != 0) return -1;

    const std::string text = std::string(info.sysname) + " " + info.release;
    // The extra 1 is the terminator: 11 characters need len 12, and with len 8 the first 7 are
    // kept and 1 is returned.
    if (text.size() + 1 > len) {
        memcpy(buf, text.data(), len - 1);
        buf[len - 1] = '\0';
        return 1;
    }
    memcpy(buf, text.c_str(), text.size() + 1);
    return 0;
}

void start_diagnostic_log()
{
    // Starts at mode 1, so DEBUG_ODE keeps its current setting.
    for (int mode = DEBUG_QUADTREE; mode < NUM_DEBUG_MODES; mode++) debug_flags[mode] = true;

    if (freopen("diagnostic_log.txt", "w", stderr) == nullptr) {
        // Nowhere left to report to but the original stream, which is gone;
        // stdout still works.
        fprintf(stdout, "glissora: couldn't open diagnostic_log.txt: %s\n", strerror(errno));
        return;
    }

    const time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y", &utc);

    fprintf(stderr, "Glissora Diagnostic Log\n\n");
    fprintf(stderr, "Generated:       %s GMT\n", stamp);
    fprintf(stderr, "QV Version:      %s\n", GLISSORA_VERSION);
    char os[512];
    // Only a complete description is printed; a shortened one returns 1 and takes the else branch.
    if (get_os_version(os, sizeof os) == 0) {
        fprintf(stderr, "OS:              %s\n", os);
    } else {
        fprintf(stderr, "OS:              Could not determine!\n");
    }
    fprintf(stderr, "\n");
    fflush(stderr);
}
