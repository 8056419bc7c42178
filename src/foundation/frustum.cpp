/*
 * Builds the six planes of a camera's view and sorts axis-aligned boxes against them.
 * make_view_frustum repairs the projection, writes the planes in eye space and moves them to the
 * world; clip_box then tests two opposite corners per plane. The mask carries progress between
 * calls: a cleared bit is skipped, which is how box_out_of_view leaves out the far plane.
 */
#include "foundation/frustum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double min_fov = 1, max_fov = 179;
constexpr double min_near = 0.001;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Carries an eye-space plane into the world: its point -d n moves as a
// point, its normal as a vector.
plane to_world(const matrix4& camera_to_world, const plane& eye)
{
    const point3 p = transform_point(camera_to_world, {-eye.d * eye.nx, -eye.d * eye.ny, -eye.d * eye.nz});
    const vector3 n = transform_vector(camera_to_world, {eye.nx, eye.ny, eye.nz});
    return {n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z)};
}

}  // namespace

perspective sound_perspective(perspective p)
{
    // Written so that NaN fails every test and takes the fallback.
    p.fov = p.fov >= min_fov ? std::min(p.fov, max_fov) : min_fov;
    if (!(p.aspect > 0) || std::isinf(p.aspect)) p.aspect = 1;
    if (!(p.near >= min_near) || std::isinf(p.near)) p.near = min_near;
    // Needs near already repaired: near 0.1 and far 0.05 give far 0.2.
    if (!(p.far >= 2 * p.near)) p.far = 2 * p.near;
    return p;
}

view_frustum make_view_frustum(const matrix4& camera_to_world, perspective p)
{
    p = sound_perspective(p);
    const double v = radians(p.fov) / 2;
    // The aspect scales the tangent, not the angle: a fov of 90 with aspect 2 gives atan(2), about
    // 63.4 degrees, to each side.
    const double hz = std::atan(p.aspect * std::tan(v));

    // With near 1, the eye-space point (0, 0, -5) lies at -4 from the near plane, so inside. The
    // four side planes pass through the eye, hence their d of 0.
    const plane eye[num_frustum_planes] = {
        {0, 0, 1, p.near},
        {0, 0, -1, -p.far},
        {-std::cos(hz), 0, std::sin(hz), 0},
        {std::cos(hz), 0, std::sin(hz), 0},
        {0, std::cos(v), std::sin(v), 0},
        {0, -std::cos(v), std::sin(v), 0},
    };
    view_frustum f;
    for (int i = 0; i < num_frustum_planes; i++) f.planes[i] = to_world(camera_to_world, eye[i]);
    return f;
}

box_visibility clip_box(const view_frustum& f, const point3& lo, const point3& hi, unsigned& mask)
{
    for (int i = 0; i < num_frustum_planes; i++) {
        const unsigned bit = 1u << i;
        if ((mask & bit) == 0) continue;
        const plane& pl = f.planes[i];
        // The corner deepest inside the plane and the one farthest out.
        const point3 inner = {pl.nx > 0 ? lo.x : hi.x, pl.ny > 0 ? lo.y : hi.y, pl.nz > 0 ? lo.z : hi.z};
        if (plane_distance(pl, inner) > 0) return box_outside;
        const point3 outer = {pl.nx > 0 ? hi.x : lo.x, pl.ny > 0 ? hi.y : lo.y, pl.nz > 0 ? hi.z : lo.z};
        if (plane_distance(pl, outer) <= 0) mask &= ~bit;
    }
    // A box near an edge of the frustum can be outside it and still come back as box_partly, when
    // no single plane has all of it outside.
    return mask == 0 ? box_inside : box_partly;
}

box_visibility clip_box(const view_frustum& f, const point3& lo, const point3& hi)
{
    unsigned mask = all_frustum_planes;
    return clip_box(f, lo, hi, mask);
}

bool box_out_of_view(const view_frustum& f, const point3& lo, const point3& hi)
{
    unsigned mask = all_frustum_planes & ~(1u << far_plane);
    return clip_box(f, lo, hi, mask) == box_outside;
}
