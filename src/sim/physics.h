// Advancing the racer: once per frame the race asks advance_player to move
// the body by the frame's time step. Within the frame an adaptive
// Runge-Kutta method (the `ode_solver` parameter picks it) integrates
// position and velocity under compute_net_force in sub-steps of at most
// 0.2 m and 0.1 s; after each sub-step the racer bounces off trees and
// collects herring. Then the racer is kept at least 1.4 m/s fast, not
// deeper than 0.2 m under the surface and inside the course; its body
// eases towards the surface and the direction of travel; and the model is
// placed and posed.
//
//   init_physics(player);                  // at the start, or a reset point
//   each frame: advance_player(player, dt);   // dt = 0 only re-places
#pragma once

#include "foundation/math.h"

struct player_state;

// Places the racer at its x and z on the surface, 3 m/s down the fall
// line, with the controls cleared and the orientation to be adopted
// outright; the next frame chooses a fresh step size.
void init_physics(player_state& player);

void advance_player(player_state& player, double dt);

// Integrates position and velocity over dt (the body of advance_player).
void solve_ode_system(player_state& player, double dt);

// Clamps p into the play area (x within the play width, z between 0 and
// the end of the course), stores it in the player and places the model
// 0.33 m above it. Reaching the end of the course calls the course-end
// hook.
void place_player(player_state& player, point3& p);

// The first tree, in course order, that the model's spheres touch with the
// racer at p; answers repeated tests within 0.2 m from a cache.
struct tree_hit {
    bool hit;
    point3 position;
    double diameter;
};
tree_hit tree_collision(player_state& player, const point3& p);

// The velocity after bouncing off the tree standing at `tree`: mirrored off
// the trunk when moving into it and slowed the more squarely it hit, never
// below 1.4 m/s; 70 % of the speed when moving past or away.
vector3 tree_bounce_velocity(const point3& p, const vector3& v, const point3& tree);

// Collects every collectable item within reach of p: marks it collected,
// counts a herring and calls the item hook.
void collect_items(player_state& player, const point3& p);

// Eases the orientation towards the surface (or, in the air, the flight)
// and the direction of travel, with the lean of steering, then applies
// rolls and flips to the model's root.
void update_orientation(player_state& player, double dt, const point3& p, const vector3& v,
                        double height_above_surface, const vector3& normal);

// What the race wants to hear about (installed by the game; tools and
// tests may install their own): the racer crossed the end of the course,
// the racer collected an item, and the racer bounced off a tree (once per
// sub-step in contact).
using race_event_hook = void (*)();
void set_course_end_hook(race_event_hook hook);
void set_item_collected_hook(race_event_hook hook);
void set_tree_hit_hook(race_event_hook hook);

// Sub-steps the last frame took, for the race bench.
int get_last_substep_count();
