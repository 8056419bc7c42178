// Start-up and shutdown: the steps of main that other code and the tests
// reach, and the exit handler that runs on every orderly way out.
#pragma once

#include <tcl.h>

#include <vector>

struct rgb_image;

// Sets the allocator up for a long session: blocks of a megabyte or more
// (course arrays, textures) are mapped on their own and go back to the
// system when freed, so that loading course after course does not leave
// the heap ever larger and full of holes. Called first thing in main.
void tune_memory_allocator();

// Registers every module's kiv_ commands in the interpreter, module by
// module in start-up order. Tools and tests that load content use it too.
void register_game_commands(Tcl_Interp* interp);

// Gives the racer's physics the game clock, the race's wind, the way to
// end the race at the bottom of the course and the herring's sound; and
// clears what belongs to a course elsewhere when it is replaced.
void install_race_hooks();

// Registers every game mode with its key bindings, in start-up order:
// splash, intro, racing, game over, paused, reset, game type selection,
// event selection, race selection, credits, loading.
void register_game_modes();

// Evaluates "glissora_init.tcl" inside the data directory, which loads all
// content through the registered commands. Fatal on any failure.
void run_init_script();

// Gives the open window the game's icon, "textures/icons/glissora_window.rgb"
// inside the data directory. Returns false, leaving the desktop's default
// icon, when the file is missing or not a picture.
bool set_window_icon();
// An image's pixels as RGBA rows from the top, as the window takes them:
// grey, grey and alpha, and RGB pictures are widened, opaque where they
// have no alpha.
std::vector<unsigned char> window_icon_rgba(const rgb_image& image);

// The exit handler: writes the options file, saves the players' games,
// closes the audio device and the window.
void shutdown_game(int exit_code);

// The banner written to the error stream at start-up.
void print_banner();
