// A view frustum as six planes and the box test every culling user shares.
// The planes are plain values, so modules below the camera (the terrain)
// take a frustum as an argument instead of asking the camera for it.
//
//     view_frustum f = make_view_frustum(camera_to_world, {60, 16.0 / 9, 0.1, 75});
//     unsigned mask = all_frustum_planes;               // planes still to test
//     if (clip_box(f, lo, hi, mask) != box_outside)     // clears planes the box is inside
//         for (child : children) clip_box(f, child_lo, child_hi, mask_copy_for_child);
//
// A child box lies inside its parent's, so it only needs the planes its
// parent straddled: hand each child a copy of the parent's reduced mask.
#pragma once

#include <array>

#include "foundation/math.h"

enum frustum_plane { near_plane = 0, far_plane, left_plane, right_plane, top_plane, bottom_plane, num_frustum_planes };

constexpr unsigned all_frustum_planes = (1u << num_frustum_planes) - 1;

// Planes in the order of frustum_plane, unit normals pointing out of the
// frustum: a point is inside when its distance to every plane is <= 0.
struct view_frustum {
    std::array<plane, num_frustum_planes> planes{};
};

enum box_visibility { box_inside = 0, box_partly = 1, box_outside = 2 };

// A perspective projection: vertical field of view in degrees, width over
// height, near and far clip distances.
struct perspective {
    double fov, aspect, near, far;
};

// The nearest projection that can be built: fov within 1..179 degrees, a
// positive aspect (1 when not a positive number), near at least 0.001 and
// far at least one near distance beyond it.
perspective sound_perspective(perspective p);

// The frustum of a camera whose eye space (looking down -z, y up) is mapped
// to the world by `camera_to_world` (a rigid motion). The projection is
// first made sound with sound_perspective.
view_frustum make_view_frustum(const matrix4& camera_to_world, perspective p);

// Tests the axis-aligned box lo..hi against the planes whose bit is set in
// `mask` and clears the bits of those the box lies wholly inside; the other
// planes count as passed. box_outside as soon as one plane has the whole
// box outside (the mask is then unspecified).
box_visibility clip_box(const view_frustum& f, const point3& lo, const point3& hi, unsigned& mask);

// The same against all six planes.
box_visibility clip_box(const view_frustum& f, const point3& lo, const point3& hi);

// Whether the box lies wholly outside a side, top, bottom or near plane:
// what drawing asks before sending something, leaving out the far plane,
// which the projection reaches a little beyond.
bool box_out_of_view(const view_frustum& f, const point3& lo, const point3& hi);
