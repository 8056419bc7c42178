// The racing mode: each frame the held keys, the joystick (and, in the race
// bench, a driver) become the racer's controls, the looping surface sounds
// follow the terrain and the speed, the physics advances the racer, and
// the race is drawn. Its keys steer, brake, paddle, jump, do tricks,
// switch cameras, take screenshots, pause, reset and quit.
#pragma once

#include "race/race_controls.h"

// Adds the mode's thirteen key bindings and its init, loop and term.
void register_racing_mode();

// A source of held controls merged with the keys and the joystick each
// racing frame (the race bench's autopilot); null for none.
using race_driver = held_controls (*)(const player_state& player);
void set_race_driver(race_driver driver);

// Microseconds the last frame's advance_player took, for the race bench.
double get_last_advance_us();

// The surface sounds that played in the last racing frame (a bit set of
// surface_sound_bits).
int get_surface_sounds();
