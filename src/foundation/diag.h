// Diagnostics: internal checks, fatal errors, levelled warnings, debug
// messages selected by the `debug` parameter, and the diagnostic log.
// Everything goes to the error stream.
#pragma once

#include <cstddef>
#include <string>

enum debug_mode {
    DEBUG_ODE = 0,
    DEBUG_QUADTREE,
    DEBUG_CONTROL,
    DEBUG_SOUND,
    DEBUG_TEXTURE,
    DEBUG_VIEW,
    DEBUG_GL_EXT,
    DEBUG_FONT,
    DEBUG_UI,
    DEBUG_GAME_LOGIC,
    DEBUG_SAVE,
    DEBUG_JOYSTICK,
    DEBUG_GL_INFO,
    NUM_DEBUG_MODES
};

// Prints "!!! glissora unexpected error [file:line]: message" and aborts at
// once; the exit handler does not run.
[[noreturn]] void assertion_failed(const char* file, int line, const char* message);

#define check_assertion(condition, message)                       \
    do {                                                          \
        if (!(condition)) assertion_failed(__FILE__, __LINE__, message); \
    } while (0)

#define code_not_reached() assertion_failed(__FILE__, __LINE__, "supposedly unreachable code reached!")

// How the program leaves on a fatal error, and where the warning level
// comes from. Start-up installs the window layer's orderly exit (so the
// exit handler runs) and the configuration installs its `warning_level`;
// until then a fatal error ends the process with std::exit and every
// warning is printed.
using fatal_exit_hook = void (*)(int exit_code);
void set_fatal_exit(fatal_exit_hook hook);
using warning_level_source = int (*)();
void set_warning_level_source(warning_level_source source);

// Leaves through the installed exit; never returns.
[[noreturn]] void fatal_exit(int exit_code);

// Print "*** glissora error: <message>" and leave through the installed
// exit. The system variant appends " (<strerror(errno)>)".
[[noreturn]] void fatal_error(int exit_code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void fatal_system_error(int exit_code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Printed when level <= warning_level; level must lie in 1..100.
void print_warning(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Called after each warning that was printed, so that a long unattended run
// can count them; none by default.
using warning_observer = void (*)();
void set_warning_observer(warning_observer observer);

void debug_message(int mode, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool debug_mode_enabled(int mode);
void set_debug_mode(int mode, bool on);
const char* debug_mode_name(int mode);

// Parses the words of the `debug` parameter into the 13 mode flags.
void init_debug(const std::string& words);

// Redirects the error stream into "diagnostic_log.txt" and writes its header.
void start_diagnostic_log();

// Describes the operating system into buf: 0 on success, 1 when the text had
// to be cut to fit, -1 when the system could not be asked.
int get_os_version(char* buf, std::size_t len);
