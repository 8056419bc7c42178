// The main menu: "Enter an event" (on to the event and cup selection),
// "Practice" (the race selection over the courses open for practice),
// "Credits", "Options" (the settings screen) and "Quit", with the keys e
// or return, p, c, o, and q or escape.
#pragma once

// Adds the screen's key binding and registers its mode.
void register_game_type_select();

// How "Quit" ends the game: winsys_quit unless replaced (tests).
using game_quit_func = void (*)(int exit_code);
void set_game_quit_func(game_quit_func quit);
