// The bench's driver: steers, brakes and paddles with the controls a
// player has, nothing else, to follow the herring line down the course
// (one line where it forks), braking before the bends it could not hold,
// and to keep clear of trees.
#pragma once

#include "race/race_controls.h"

struct player_state;

// The expert takes the line as the bench always has. The novice drives as
// a new player does: he turns late and not quite where he means to, never
// brakes and never jumps; the first races must still be his to win.
enum class pilot_skill { expert, novice };

// Forgets what it was aiming at; call at the start of every race.
void reset_autopilot(pilot_skill skill = pilot_skill::expert);

// The controls it holds for the next frame, from what the racer can see of
// the course: steering as a joystick steers, braking into tight bends,
// paddling when slow.
held_controls autopilot_controls(const player_state& player);
