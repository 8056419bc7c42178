// What the leak checker of a sanitizer build passes over: memory that
// system libraries keep until the process ends, found by any frame of
// theirs in the allocation's stack. String literals, so that a program's
// __lsan_default_suppressions can join the lists it wants at compile time
// (it may run before any constructor):
//
//   extern "C" const char* __lsan_default_suppressions()
//   {
//       return GLISSORA_SYSTEM_LIBRARY_LEAKS GLISSORA_TCL_LEAKS;
//   }
#pragma once

// The window system, GL and the font library.
#define GLISSORA_SYSTEM_LIBRARY_LEAKS \
    "leak:libdbus-1.so\n"             \
    "leak:libSDL2-2.0.so\n"           \
    "leak:libX11.so\n"                \
    "leak:libxcb.so\n"                \
    "leak:libGLX\n"                   \
    "leak:libGL.so\n"                 \
    "leak:libGLdispatch.so\n"         \
    "leak:swrast_dri.so\n"            \
    "leak:libLLVM\n"                  \
    "leak:libfontconfig.so\n"

// Tcl's own keeping. Left out where leaks through Tcl must be seen: course
// scripts call into the game's code through it.
#define GLISSORA_TCL_LEAKS "leak:libtcl8.6.so\n"
