// The main function of every test program.
#include <cstdlib>

#include <gtest/gtest.h>

#include "foundation/diag.h"
#include "leak_check.h"
#include "leak_suppressions.h"
#include "runtime/winsys.h"

int main(int argc, char** argv)
{
    // Death tests re-run the test program instead of forking it, so SDL's
    // and Mesa's threads never end up half-copied in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(__SANITIZE_ADDRESS__)
    // A program running on its own thread alone has its leaks checked in a
    // copy of itself, where the checker's rare crash cannot fail it (see
    // leak_check.cpp). In a program that draws, the GL driver's threads
    // would be the others: its rasterizer's workers and its shader cache's
    // queue. With the driver rasterizing on the calling thread and no cache
    // on disk, there are none. The pictures are the same.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
#endif
    // Fatal errors leave through the window layer's exit, as in the game.
    set_fatal_exit(winsys_quit);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Look for leaks now rather than at exit, where system libraries' exit
    // handlers are undoing their state; there is no check at exit.
    const int leaks = check_for_leaks();
    return result != 0 ? result : leaks;
}

#if defined(__SANITIZE_ADDRESS__)
// Memory that system libraries keep until the process ends is not ours to
// free; everything else the leak checker finds is.
extern "C" const char* __lsan_default_suppressions()
{
    return GLISSORA_SYSTEM_LIBRARY_LEAKS GLISSORA_TCL_LEAKS;
}
#endif

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0:leak_check_at_exit=0";
}
#endif
