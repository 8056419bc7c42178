// Draws the terrain mesh of the quadtree with the course's ice, rock and
// snow textures. Every triangle is drawn once, opaque, with the texture of
// the lowest terrain type among its corners; only triangles whose corners
// differ are drawn again with the higher types, faded out towards the
// corners of lower types by per-vertex alpha. Ice gets a faint environment
// map; an optional exact pass ("perfect_terrain_blending") re-blends the
// triangles with three different corners additively. Where two texture
// units can be combined, a triangle of two types (and pure ice with its
// reflection) is painted once with both textures mixed by the same
// weights, which a software renderer pays for once instead of twice.
// Triangles wholly nearer than the start of linear fog get passes of their
// own with GL fog off: the same picture, less work for each pixel.
//
//     set up fog and course lights, load the view matrix, then
//     draw_course_terrain(eye, frustum);          // state, refinement, drawing
//     get_terrain_draw_stats().triangles           // for the frame-rate display
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "foundation/frustum.h"
#include "foundation/math.h"

// Selects the course render state (texture coordinates every 6 m, white
// material), refines the quadtree for the eye point with
// course_detail_level and draws the terrain inside the frustum.
void draw_course_terrain(const point3& eye, const view_frustum& frustum);

// Draws the current quadtree mesh inside the frustum; the course render
// state must already be selected.
void render_course_quadtree(const view_frustum& frustum);

struct terrain_draw_stats {
    int triangles = 0;        // in the mesh this frame
    int drawn_triangles = 0;  // summed over every draw call
    int draw_calls = 0;
};
terrain_draw_stats get_terrain_draw_stats();

// Triangles sorted by the terrain types at their corners, as ranges of
// whole triangles (three indices each) in the sorted buffer.
struct index_span {
    std::uint32_t begin = 0, end = 0;   // in indices, not triangles
    std::uint32_t size() const { return end - begin; }
};
struct terrain_batches {
    std::array<index_span, 3> base;      // by the lowest type: every triangle once
    std::array<index_span, 3> overlay;   // [rock], [snow]: triangles with that type above their lowest
    index_span triple;                   // corners of three different types
    std::array<index_span, 3> pure;      // one type at every corner: ice, rock, snow
    std::array<index_span, 3> pair;      // two types: ice+rock, ice+snow, rock+snow
};

// Sorts the triangles of `indices` into `sorted` (at least as large) by the
// terrain of their corners (terrains[index], 0 ice, 1 rock, 2 snow) so
// that every batch is one contiguous range.
terrain_batches batch_terrain_triangles(std::span<const std::uint32_t> indices, std::span<const int> terrains,
                                        std::span<std::uint32_t> sorted);
