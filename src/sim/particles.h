// Snow spray: the flakes Kiv's feet throw up when he carves, brakes or
// turns on snow. The physics sprays after every accepted sub-step; the race
// ages and draws the live flakes once per frame. Flakes are camera-facing
// squares showing one quarter of the "snow_particle" texture, tinted by the
// colour the course script sets with kiv_particle_colour.
//
//   clear_particles();                            // when the intro starts
//   physics, per sub-step: spray_snow(player, h, p, speed);
//   per frame:  update_particles(dt); draw_particles(player);
//
// At most 500000 flakes live at once; they are stored in a pool reserved on
// first use, so spraying, ageing and drawing allocate nothing.
#pragma once

#include <cstddef>
#include <span>

#include <tcl.h>

#include "foundation/math.h"

struct player_state;

constexpr std::size_t max_particles = 500000;

struct snow_particle {
    point3 position;
    int kind;          // 0..3: which quarter of the flake texture
    double size;       // edge of the square
    double age;        // seconds; negative while waiting to appear
    double lifetime;   // seconds
    double alpha;      // fading, 0..1
    vector3 velocity;
};

// Sprays from both feet of the racer at p moving at `speed` over a
// sub-step of dt: only on snow (weight above 0.5) and only with p below
// the surface. Counts grow with speed (full at 40 m/s), braking and
// steering, and scale with dt.
void spray_snow(const player_state& player, double dt, const point3& p, double speed);

// Adds n flakes scattered around p and v. Flakes beyond the limit are
// dropped with the warning "maximum number of particles exceeded".
void emit_particles(const point3& p, const vector3& v, int n);

// Ages, moves and fades the flakes; removes those whose time is up or that
// fell 3 m under the ground.
void update_particles(double dt);

// The visible flakes (age 0 or more) as billboards facing the player's
// camera, in the particle render mode (particles_draw.cpp).
void draw_particles(const player_state& player);

void clear_particles();

// The flake colour, white until a course script sets it.
void reset_particle_colour();
colour4 get_particle_colour();

// Read access to the live flakes, in no particular order.
std::span<const snow_particle> get_particles();
std::size_t particle_count();
const snow_particle& particle_at(std::size_t index);

// Seeds the scatter of new flakes (tests use it for repeatable runs).
void seed_particles(unsigned seed);

// kiv_particle_colour {r g b a} and its alias kiv_particle_color.
void register_particle_commands(Tcl_Interp* interp);
