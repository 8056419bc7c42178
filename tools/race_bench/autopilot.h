// The bench's driver: steers, brakes and paddles with the controls a
// player has, nothing else, to follow the herring line down the course
// (one line where it forks), braking before the bends it could not hold,
// and to keep clear of trees.
#pragma once

#include "race/race_controls.h"

struct player_state;

// Forgets what it was aiming at; call at the start of every race.
void reset_autopilot();

// The controls it holds for the next frame, from what the racer can see of
// the course: steering as a joystick steers, braking into tight bends,
// paddling when slow.
held_controls autopilot_controls(const player_state& player);
