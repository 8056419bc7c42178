// The bench's driver: steers, brakes, paddles and jumps with the controls
// a player has, nothing else, to follow the herring line down the course
// and keep clear of trees.
#pragma once

#include "race/race_controls.h"

struct player_state;

// Forgets what it was aiming at; call at the start of every race.
void reset_autopilot();

// The controls it holds for the next frame, from what the racer can see of
// the course: steering as a joystick steers, paddling when slow.
held_controls autopilot_controls(const player_state& player);
