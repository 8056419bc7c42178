// The course surface as an adaptive, crack-free triangle mesh over the
// elevation grid: a quadtree of square nodes, each of which can show its
// centre and edge midpoints and hand quadrants to children. Every frame
// the tree is refined for the eye point: a vertex or a child is enabled
// when its geometric error, scaled by the detail threshold, is large
// compared with its distance from the eye, and disabled again when that is
// no longer so. Boundaries between terrain types raise errors so that they
// stay sharp. Every mesh vertex is a grid point, so the mesh comes out as
// indices into the course's vertex array (i + j * nx).
//
//     init_course_quadtree(grid, eye, course_detail_level);     // at load and after mirroring
//     update_course_quadtree(eye, detail, &frustum);            // every frame
//     for (auto [a, b, c] : triangles of collect_course_triangles(&frustum)) ...
//     reset_course_quadtree();                                  // before the next load
//
// No GL here: drawing the collected triangles is terrain_draw's business.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/frustum.h"
#include "foundation/math.h"

// The grids the tree is built over: nx * ny elevations (world y) and terrain
// types, and the world spacing of columns (x) and rows (z, negative: the
// course runs towards -z). The spans must stay valid while the tree lives.
struct quadtree_grid {
    std::span<const double> elevations;
    std::span<const int> terrains;
    int nx = 0, ny = 0;
    double scale_x = 1, scale_z = -1;
};

// Builds the tree for the grid, drops nodes that carry no needed detail and
// refines it ten times for the eye point so that the first frame starts
// from a settled mesh. Replaces any existing tree. A grid without points
// (a course that never read its elevation bitmap) leaves no tree: nothing
// is refined or drawn.
void init_course_quadtree(const quadtree_grid& grid, const point3& eye, double detail);

// Deletes the tree.
void reset_course_quadtree();

// Refines the tree for the eye point (world units) and detail threshold;
// nodes outside the frustum are not refined (null: no culling).
void update_course_quadtree(const point3& eye, double detail, const view_frustum* frustum);

// The current mesh inside the frustum (null: all of it) as independent
// triangles, three grid indices each, counter-clockwise seen from above.
// Zero-area triangles are left out. The span points into the tree's own
// buffer and stays valid until the next call or reset.
std::span<const std::uint32_t> collect_course_triangles(const view_frustum* frustum);

// The smallest and largest index of the last collect_course_triangles.
struct index_range {
    std::uint32_t first = 0, last = 0;
};
index_range collected_index_range();

bool course_quadtree_exists();
int count_nodes();
