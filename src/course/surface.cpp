/*
 * Turns a world point into fractional grid coordinates, picks its cell and the half of it the
 * point lies in, and mixes the values at that triangle's corners by barycentric weights. Height,
 * normal and terrain queries all go through surface_triangle and then one of the *_over helpers,
 * which read the course's grids afresh. Two things outlive a call: the friction coefficients and a
 * one-entry height cache. The cache is keyed on x and z alone, so it must be invalidated whenever
 * the elevations change.
 */
#include "course/surface.h"

#include <algorithm>
#include <cmath>

#include "course/course_load.h"
#include "course/physics_constants.h"
#include "foundation/diag.h"

namespace {

// Indexed by terrain type, so the order must match the values of ice, rock and snow.
std::array<double, 3> friction = {ice_friction, rock_friction, snow_friction};

struct height_cache {
    bool valid = false;
    double x = 0, z = 0, height = 0;
};
height_cache cache;

struct grid_view {
    int nx, ny;
    double width, length;
};

grid_view current_grid()
{
    grid_view g;
    get_course_divisions(&g.nx, &g.ny);
    get_course_dimensions(&g.width, &g.length);
    return g;
}

// One axis of course_grid_cell: the two grid lines around f, clamped to the
// grid and never equal.
void cell_bounds(double f, int n, int& lo, int& hi)
{
    if (f < 0) {
        lo = hi = 0;
    } else if (f > n - 1) {
        lo = hi = n - 1;
    } else {
        lo = static_cast<int>(std::floor(f));
        hi = static_cast<int>(std::floor(f + 0.9999));
    }
    // Equal lines come from a clamped f or one at, or barely above, a grid line. With n = 5, f = 2
    // gives 2 and 3, while f = 4 has no line after it and steps back to 3 and 4. Needs n of at
    // least 2, or lo becomes -1.
    if (lo == hi) {
        if (lo < n - 1) hi = lo + 1;
        else lo = lo - 1;
    }
}

// Grid coordinates of a world point.
void grid_position(const grid_view& g, double x, double z, double& fx, double& fy)
{
    // nx points span nx - 1 intervals. The result is not clamped, so off the course it lies
    // outside the grid's range and the weights extrapolate.
    fx = (g.nx - 1) * x / g.width;
    fy = (g.ny - 1) * (-z) / g.length;
}

point3 grid_point(const grid_view& g, index2 p, std::span<const double> elevations)
{
    return {p.i * g.width / (g.nx - 1), elevations[p.i + p.j * g.nx], -p.j * g.length / (g.ny - 1)};
}

}  // namespace

grid_cell course_grid_cell(double x, double z)
{
    const grid_view g = current_grid();
    double fx, fy;
    grid_position(g, x, z, fx, fy);

    grid_cell c;
    cell_bounds(fx, g.nx, c.x0, c.x1);
    cell_bounds(fy, g.ny, c.y0, c.y1);

    check_assertion(c.x0 >= 0 && c.x0 < g.nx, "invalid x0 index");
    check_assertion(c.x1 >= 0 && c.x1 < g.nx, "invalid x1 index");
    check_assertion(c.y0 >= 0 && c.y0 < g.ny, "invalid y0 index");
    check_assertion(c.y1 >= 0 && c.y1 < g.ny, "invalid y1 index");
    return c;
}

surface_triangle_weights surface_triangle(double x, double z)
{
    const grid_view g = current_grid();
    const grid_cell c = course_grid_cell(x, z);
    double fx, fy;
    grid_position(g, x, z, fx, fy);
    const double dx = fx - c.x0;
    const double dy = fy - c.y0;

    // The diagonal alternates like a chequerboard: it joins the two corners
    // whose i + j is even.
    surface_triangle_weights t;
    // Each vertex order below runs counter-clockwise seen from above; normal_over relies on it for
    // an upward normal.
    if ((c.x0 + c.y0) % 2 != 0) {
        if (dx + dy < 1) {
            t.vertices[0] = {c.x0, c.y0};
            t.vertices[1] = {c.x1, c.y0};
            t.vertices[2] = {c.x0, c.y1};
        } else {
            t.vertices[0] = {c.x1, c.y1};
            t.vertices[1] = {c.x0, c.y1};
            t.vertices[2] = {c.x1, c.y0};
        }
    } else {
        if (dy < dx) {
            t.vertices[0] = {c.x0, c.y0};
            t.vertices[1] = {c.x1, c.y0};
            t.vertices[2] = {c.x1, c.y1};
        } else {
            t.vertices[0] = {c.x1, c.y1};
            t.vertices[1] = {c.x0, c.y1};
            t.vertices[2] = {c.x0, c.y0};
        }
    }

    // Solves for the weights in grid units. The cell is one unit wide and high, so d is never
    // zero. For fx = 2.25, fy = 1.5 the vertices are (2,1), (3,1), (2,2), giving u = 0.25, v =
    // 0.25 and 0.5 for the third.
    const double a0 = t.vertices[0].i, b0 = t.vertices[0].j;
    const double a1 = t.vertices[1].i, b1 = t.vertices[1].j;
    const double a2 = t.vertices[2].i, b2 = t.vertices[2].j;
    const double d = (a0 - a2) * (b1 - b2) - (b0 - b2) * (a1 - a2);
    t.u = ((b1 - b2) * (fx - a2) - (a1 - a2) * (fy - b2)) / d;
    t.v = ((a0 - a2) * (fy - b2) - (fx - a2) * (b0 - b2)) / d;
    return t;
}

namespace {

double height_over(const grid_view& g, const surface_triangle_weights& t)
{
    const std::span<const double> e = get_course_elevations();
    const auto elevation = [&](int k) { return e[t.vertices[k].i + t.vertices[k].j * g.nx]; };
    return t.u * elevation(0) + t.v * elevation(1) + (1 - t.u - t.v) * elevation(2);
}

vector3 normal_over(const grid_view& g, const surface_triangle_weights& t)
{
    const std::span<const double> e = get_course_elevations();
    const std::span<const vector3> normals = get_course_normals();
    const double w[3] = {t.u, t.v, 1 - t.u - t.v};

    vector3 smooth = {0, 0, 0};
    for (int k = 0; k < 3; k++) {
        smooth = add_vectors(smooth, scale_vector(w[k], normals[t.vertices[k].i + t.vertices[k].j * g.nx]));
    }

    // World positions, not grid ones: the slope depends on the real spacing of columns and rows.
    const point3 p0 = grid_point(g, t.vertices[0], e);
    const point3 p1 = grid_point(g, t.vertices[1], e);
    const point3 p2 = grid_point(g, t.vertices[2], e);
    vector3 flat = cross_product(point_difference(p1, p0), point_difference(p2, p0));
    normalise(flat);

    // On an edge m is 0, and the opposite corner has no weight, so neighbouring triangles agree
    // there and the normal does not jump. A smallest weight of 0.02 gives m = 0.4; from 0.05 up
    // the normal is flat.
    const double m = std::min(std::min({w[0], w[1], w[2]}) / 0.05, 1.0);
    vector3 n = add_vectors(scale_vector(1 - m, smooth), scale_vector(m, flat));
    normalise(n);
    return n;
}

vector3 weights_over(const grid_view& g, const surface_triangle_weights& t)
{
    const std::span<const int> terrains = get_course_terrains();
    const double w[3] = {t.u, t.v, 1 - t.u - t.v};

    double sums[num_terrain_types] = {0, 0, 0};
    for (int k = 0; k < 3; k++) {
        const int code = terrains[t.vertices[k].i + t.vertices[k].j * g.nx];
        check_assertion(code >= 0 && code < num_terrain_types, "invalid terrain type");
        // Corners of the same type add up: ice 0.5, ice 0.2 and snow 0.3 give (0.7, 0, 0.3).
        sums[code] += w[k];
    }
    return {sums[ice], sums[rock], sums[snow]};
}

plane plane_through(double x, double height, double z, const vector3& n)
{
    // The last term makes the plane equation zero at the point itself.
    return {n.x, n.y, n.z, -(n.x * x + n.y * height + n.z * z)};
}

}  // namespace

double surface_height_at(double x, double z)
{
    // Exact comparison: only the very same coordinates count as a repeat.
    if (cache.valid && cache.x == x && cache.z == z) return cache.height;
    const double height = height_over(current_grid(), surface_triangle(x, z));
    cache = {true, x, z, height};
    return height;
}

void invalidate_surface_height_cache() { cache.valid = false; }

vector3 surface_normal_at(double x, double z) { return normal_over(current_grid(), surface_triangle(x, z)); }

vector3 terrain_weights_at(double x, double z) { return weights_over(current_grid(), surface_triangle(x, z)); }

plane surface_plane_at(double x, double z)
{
    return plane_through(x, surface_height_at(x, z), z, surface_normal_at(x, z));
}

surface_sample surface_sample_at(double x, double z)
{
    // One grid and one triangle serve every answer, and the height cache is neither read nor
    // filled.
    const grid_view g = current_grid();
    const surface_triangle_weights t = surface_triangle(x, z);
    surface_sample s;
    s.height = height_over(g, t);
    s.normal = normal_over(g, t);
    s.terrain_weights = weights_over(g, t);
    s.surface_plane = plane_through(x, s.height, z, s.normal);
    const std::array<double, 3> mu = friction;
    // With the default coefficients, 0.7 ice and 0.3 snow give 0.7 * 0.35 + 0.3 * 0.45 = 0.38.
    s.friction = s.terrain_weights.x * mu[ice] + s.terrain_weights.y * mu[rock] + s.terrain_weights.z * mu[snow];
    return s;
}

void set_friction_coefficients(double ice_coeff, double rock_coeff, double snow_coeff)
{
    // Takes effect from the next sample; the height cache does not depend on it.
    friction = {ice_coeff, rock_coeff, snow_coeff};
}

std::array<double, 3> get_friction_coefficients() { return friction; }
