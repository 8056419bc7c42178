// The program's version and window title.
#pragma once

#define GLISSORA_VERSION "0.61-sdl2"
#define GLISSORA_TITLE "Glissora " GLISSORA_VERSION
