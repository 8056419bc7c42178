// The two breaks in a race. The pause freezes it under a "Paused" sign
// until any key, mouse button or the joystick's continue button; the reset
// blinks the racer for a second and, half-way, puts it back on the course
// at the nearest reset point up the course from it.
#pragma once

struct player_state;

void register_paused_mode();
void register_reset_mode();

// Where a reset puts the racer: the reset point with the smallest z above
// the racer's z (up the course), or else half the course width, 10 m up
// the course but never beyond z = -1. Sets x and z only.
void move_to_reset_point(player_state& player);
