// What the course surface looks like under a point (x, z): its height,
// normal, plane and mix of terrain types, read from the loaded course's
// grids over the triangulation the course and the terrain renderer share.
// Points outside the course are clamped to the border cells and
// extrapolated from them. Also holds the friction coefficient of each
// terrain type.
#pragma once

#include <array>

#include "foundation/math.h"

// The grid cell containing (x, z): columns x0 < x1 and rows y0 < y1, always
// a real cell of the grid (an internal check otherwise).
struct grid_cell {
    int x0, y0, x1, y1;
};
grid_cell course_grid_cell(double x, double z);

// The triangle of the cell that contains (x, z) and the barycentric weights
// u, v of its first two vertices (the third has 1 - u - v).
struct surface_triangle_weights {
    index2 vertices[3];
    double u, v;
};
surface_triangle_weights surface_triangle(double x, double z);

// Remembers the last point it answered and answers a repeat of it without
// recomputing; the course clears that memory whenever its grid changes.
double surface_height_at(double x, double z);
void invalidate_surface_height_cache();

// Unit normal: the flat triangle normal inside a triangle, blending into
// the smooth vertex normals within 5 % (barycentric) of an edge.
vector3 surface_normal_at(double x, double z);

// Weights of ice, rock and snow (x, y, z), summing to 1.
vector3 terrain_weights_at(double x, double z);

// The plane through the surface point at (x, z) with the surface normal.
plane surface_plane_at(double x, double z);

// Everything the racer's physics asks about one point, from one triangle
// lookup: the answers of the four functions above and the friction
// coefficient mixed by the terrain weights.
struct surface_sample {
    double height;
    vector3 normal;
    vector3 terrain_weights;
    plane surface_plane;
    double friction;
};
surface_sample surface_sample_at(double x, double z);

// Ice 0.35, rock 0.7 and snow 0.45 until a course sets its own.
void set_friction_coefficients(double ice, double rock, double snow);
std::array<double, 3> get_friction_coefficients();
