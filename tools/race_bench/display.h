// A display for tools that need an OpenGL context: the one in DISPLAY, or
// a private Xvfb started for the life of the process when there is none.
#pragma once

#include <string>

// Makes sure DISPLAY names a running X server; returns an error text, empty
// on success.
std::string ensure_display();
