// The force on the racer, a 20 kg point mass sliding on the course:
// gravity, a stiff damped spring holding it on the surface (leaned
// sideways to carve turns), friction that also steers, braking, air drag
// with gusting wind, the jump and the paddle stroke. Units are metres,
// kilograms, seconds and newtons.
#pragma once

#include "course/physics_constants.h"
#include "foundation/math.h"

struct player_state;

// How far the racer may sink into each terrain type before it pushes back:
// ice, rock, snow. Any other code is an internal check.
double terrain_depth(int terrain_code);

// What the race around the racer provides: the game clock and whether the
// race is windy. Start-up installs sources that read the game's state;
// tests and tools install their own. Without them the clock is 0 and there
// is no wind.
using clock_source = double (*)();
using windy_source = bool (*)();
void set_physics_clock_source(clock_source source);
void set_windy_source(windy_source source);
double physics_clock();

// Drag of the air moving past the racer at `velocity`, with the race's
// gusting wind (the gust changes at most once per game-clock time).
vector3 air_drag_force(const vector3& velocity);

// The wind back to its calm start and its first gust: each race blows the
// same for the same clock.
void reset_wind();

// The total force on the racer at position p with velocity v. Also sets
// `airborne`, consumes `jump_requested`, starts and ends `jumping` and ends
// `paddling` in the player's controls.
vector3 compute_net_force(player_state& player, const point3& p, const vector3& v);

// Keeps the racer at least 1.4 m/s fast, sending a standing racer down the
// fall line of `surface`; returns the new speed.
double enforce_min_speed(vector3& velocity, const plane& surface);
