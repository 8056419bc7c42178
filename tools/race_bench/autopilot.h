// The bench's driver: steers, brakes, paddles and jumps with the controls
// a player has, nothing else, to follow the herring line down the course
// and keep clear of trees.
#pragma once

struct player_state;

// Forgets what it was aiming at; call at the start of every race.
void reset_autopilot();

// Sets the racer's controls for the next frame of length dt at game time
// `now`, from what the racer can see of the course.
void drive(player_state& player, double now, double dt);
