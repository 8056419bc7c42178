// Diagnostic formats, byte for byte.
#include <cerrno>
#include <regex>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "runtime/winsys.h"
#include "test_support.h"

using ::testing::Eq;
using ::testing::ExitedWithCode;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

class DiagTest : public ::testing::Test {
protected:
    // Debug modes belong to the process and not to an object, so without this a mode switched on
    // by one test would still be on in the next.
    void SetUp() override { for (int m = 0; m < NUM_DEBUG_MODES; m++) set_debug_mode(m, false); }
    script_env env_;
};

TEST_F(DiagTest, FailedCheckNamesFileAndLineAndAborts)
{
    // Must stay directly above the lambda: __LINE__ + 1 is the line on which check_assertion
    // expands.
    const int line = __LINE__ + 1;
    auto fail = [] { check_assertion(1 + 1 == 3, "arithmetic is broken"); };
    const std::string expected =
        std::string("!!! glissora unexpected error [") + __FILE__ + ":" + std::to_string(line) + "]: arithmetic is broken\n";
    // Eq compares the whole error output literally; a plain string would be read as a regular
    // expression, in which the brackets have a meaning.
    EXPECT_DEATH(fail(), Eq(expected));
}

void report_exit(int code) { fprintf(stderr, "exit handler ran with %d\n", code); }

TEST_F(DiagTest, FatalErrorPrintsAndRunsTheExitHandler)
{
    // The statement runs in a child process, so the handler registered there does not stay behind
    // in the test program. The expected text also fixes the order: message first, then the handler
    // with the exit code.
    EXPECT_EXIT(
        {
            winsys_atexit(report_exit);
            fatal_error(1, "couldn't open %s", "kiv.tcl");
        },
        ExitedWithCode(1), Eq("*** glissora error: couldn't open kiv.tcl\nexit handler ran with 1\n"));
}

TEST_F(DiagTest, FatalSystemErrorAppendsTheSystemErrorText)
{
    // errno is set right before the failing call so that no other call can overwrite it; ENOENT
    // supplies the text in parentheses.
    EXPECT_EXIT(
        {
            winsys_atexit(report_exit);
            errno = ENOENT;
            fatal_system_error(2, "Couldn't chdir to %s", "/nowhere");
        },
        ExitedWithCode(2),
        Eq("*** glissora error: Couldn't chdir to /nowhere (No such file or directory)\nexit handler ran with 2\n"));
}

TEST_F(DiagTest, WarningsAreFilteredByWarningLevel)
{
    // The limit is inclusive: with level 10, a warning of 20 is dropped while 10 and 1 are
    // printed.
    config_set_warning_level(10);
    CaptureStderr();
    print_warning(20, "level %d", 20);
    print_warning(10, "level %d", 10);
    print_warning(1, "100%% serious");
    EXPECT_EQ(GetCapturedStderr(), "%%% glissora warning: level 10\n%%% glissora warning: 100% serious\n");
}

int observed_warnings = 0;

TEST_F(DiagTest, TheObserverSeesOnlyPrintedWarnings)
{
    config_set_warning_level(10);
    observed_warnings = 0;
    set_warning_observer([] { observed_warnings++; });
    CaptureStderr();
    print_warning(20, "filtered");
    print_warning(10, "printed");
    print_warning(5, "printed too");
    // Removed before the last warning, which is printed but must not be counted: 10 and 5 make the
    // expected 2.
    set_warning_observer(nullptr);
    print_warning(1, "after the observer left");
    // The text is not needed, but the capture has to be ended, as the framework allows only one at
    // a time.
    GetCapturedStderr();
    EXPECT_EQ(observed_warnings, 2);
}

TEST_F(DiagTest, WarningLevelOutsideOneToHundredIsAnInternalCheck)
{
    EXPECT_DEATH(print_warning(0, "x"), "warning levels must be > 0");
    EXPECT_DEATH(print_warning(101, "x"), "warning levels must be <= 100");
}

TEST_F(DiagTest, DebugMessagesFollowTheirMode)
{
    set_debug_mode(DEBUG_SOUND, true);
    CaptureStderr();
    debug_message(DEBUG_SOUND, "loaded %s", "herring.wav");
    debug_message(DEBUG_TEXTURE, "not shown");
    EXPECT_EQ(GetCapturedStderr(), "glissora debug (sound): loaded herring.wav\n");
    // Modes run from 0 to 12, so 13 is the first invalid number.
    EXPECT_DEATH(debug_message(13, "x"), "invalid debugging mode");
    EXPECT_DEATH(set_debug_mode(13, true), "Invalid debug mode");
}

struct debug_case {
    const char* parameter;
    // Mode numbers in ascending order, because they are compared with a vector filled by counting
    // upwards.
    std::vector<int> on;
    const char* warnings;
};

TEST_F(DiagTest, DebugParameterWordsApplyLeftToRight)
{
    const std::vector<int> all_but_ode = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Later words override earlier ones: "sound -sound" ends with nothing on, and "all -ode"
    // leaves 1 to 12. In "- ode" the lone dash is dropped with a warning and does not negate the
    // next word, so mode 0 is switched on. Case does not matter.
    const std::vector<debug_case> cases = {
        {"", {}, ""},
        {"sound -sound", {}, ""},
        {"ALL", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, ""},
        {"all -ode", all_but_ode, ""},
        {"- ode", {0}, "%%% glissora warning: solitary `-' in debug parameter -- ignored.\n"},
        {"Texture gl_INFO", {4, 12}, ""},
        {"herring quadtree", {1}, "%%% glissora warning: unrecognized debug mode `herring'\n"},
        {"-bogus", {}, "%%% glissora warning: unrecognized debug mode `bogus'\n"},
    };
    for (const debug_case& c : cases) {
        config_set_debug(c.parameter);
        CaptureStderr();
        // The loop does not clear the modes itself. Getting only {0} right after the case that
        // left 1 to 12 on requires that applying a parameter starts from all modes off.
        init_debug(config_get_debug());
        EXPECT_EQ(GetCapturedStderr(), c.warnings) << c.parameter;
        std::vector<int> on;
        for (int m = 0; m < NUM_DEBUG_MODES; m++) {
            if (debug_mode_enabled(m)) on.push_back(m);
        }
        EXPECT_EQ(on, c.on) << c.parameter;
    }
}

TEST_F(DiagTest, DiagnosticLogStartsWithItsHeader)
{
    // The log takes over the error stream for good, so it is started in a
    // child process of its own.
    temp_dir dir;
    const pid_t child = fork();
    if (child == 0) {
        // The log is opened by a relative name, so the child moves into the temporary directory
        // first; the parent's working directory is unaffected.
        if (chdir(dir.path().c_str()) != 0) _exit(2);
        start_diagnostic_log();
        fprintf(stderr, "after the header\n");
        // _exit skips the flushing of stdio buffers, so this makes sure the line reaches the file.
        fflush(stderr);
        // Every mode was off before the fork, so 0 shows that starting the log switched on
        // DEBUG_GL_INFO without switching on DEBUG_ODE.
        _exit(debug_mode_enabled(DEBUG_ODE) || !debug_mode_enabled(DEBUG_GL_INFO) ? 3 : 0);
    }
    // If waitpid fails, -1 stays in place, which does not count as a normal exit.
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = read_file(dir.file("diagnostic_log.txt"));
    const std::regex header(
        "Glissora Diagnostic Log\n\n"
        "Generated:       (Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
        "[0-9]{4} GMT\n"
        "QV Version:      0\\.61-sdl2\n"
        "OS:              Linux [^\n]+\n"
        "\n"
        "after the header\n");
    EXPECT_TRUE(std::regex_match(log, header)) << log;
}

TEST_F(DiagTest, OsVersionIsCutToTheBuffer)
{
    // Five letters and the terminator fill the buffer exactly; the result 1 reports the cut, 0 a
    // complete text.
    char small[6];
    EXPECT_EQ(get_os_version(small, sizeof small), 1);
    EXPECT_STREQ(small, "Linux");
    char full[512];
    EXPECT_EQ(get_os_version(full, sizeof full), 0);
    // With start position 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(std::string(full).rfind("Linux ", 0), 0u);
}

}  // namespace
