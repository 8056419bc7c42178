// Start-up and shutdown: the one function that brings the game up, in
// stages, for the game itself and for every tool and test that needs some
// of it; and the exit handler that runs on every orderly way out.
#pragma once

#include <tcl.h>

#include <functional>
#include <string>
#include <vector>

struct rgb_image;

enum class game_window {
    none,     // content and races without drawing: no GL call is made
    hidden,   // an OpenGL context for drawing off screen (winsys_open_hidden_window)
    shown,    // the game's window
};

// What a program brings up. The game takes everything; a tool or a test
// says what it needs, and gets the rest at its defaults.
struct game_start {
    // One game per player: the per-user folder's lock is taken first, a
    // second game on the folder leaves with exit code 2, and writes an
    // earlier game left unfinished are settled (the game only: tools and
    // tests share the folder with a running game).
    bool player_lock = false;
    // Options: the player's options file, its data folder and the
    // diagnostics it asks for (the game); otherwise every option at its
    // default and this data folder.
    bool options_file = false;
    std::string data_dir;
    // Settings of a tool's or a test's own, made once the options are in
    // place and before anything uses them.
    std::function<void()> configure;
    // The saved games are read now and written, with the options file,
    // by the exit handler (the game only).
    bool saved_games = false;
    game_window window = game_window::none;
    // A hidden window's size; a shown one's, in a window rather than full
    // screen, unless 0 (then the options say).
    int width = 0, height = 0;
    // The audio device as the options say; otherwise silence.
    bool audio = false;
    // Data scripts: Kiv's model script, then glissora_init.tcl (all
    // content, the events and courses included) unless `scripts` names
    // others to run in its place, from the data folder; then the player's
    // own courses; none at all without `data_scripts`. A tool that runs while the data folder is being made
    // takes the model script and the named ones from `scripts_dir`, the
    // hand-written scripts, instead.
    bool model = true;
    bool data_scripts = true;
    std::vector<std::string> scripts;
    std::string scripts_dir;
    bool player_courses = false;
    // The joystick, the game's modes and keys, starting at the splash (the
    // game only).
    bool modes = false;
};

// Brings the game up in this order: the interpreter (unless one is set
// already: a test's), the player's lock, options, diagnostics, the script
// commands, the race hooks and the content tables, the window and GL,
// audio, the data scripts, the player and the modes. Any failure is
// fatal, as at the game's start.
void start_game(const game_start& start);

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
// splash, the race's modes, game over, game type selection, event
// selection, race selection, credits.
void register_game_modes();

// The race's own modes, which the race bench and tests drive races
// through: loading, intro, racing, paused, reset.
void register_race_modes();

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
