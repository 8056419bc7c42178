// Kiv's shadow: every sphere of the model that casts a shadow is drawn
// again in translucent black with its vertices pushed down onto the
// ground, so the model leaves a soft footprint that follows the terrain.
//
//   draw_player_model();
//   draw_player_shadow();   // after the model, every frame
//
// Drawn only while the parameter draw_kiv_shadow is on, and only when the
// model has a root node. Spheres are tessellated with
// kiv_shadow_sphere_divisions (kept within 3..16).
#pragma once

#include "foundation/math.h"

void draw_player_shadow();

// Where a vertex p of a unit sphere placed by `to_world` is drawn: at its
// world position, but no higher than 0.1 m above the ground under it.
point3 shadow_vertex(const matrix4& to_world, const point3& p);
