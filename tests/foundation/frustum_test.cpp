// Frustum planes from a camera and the box test with inherited plane masks.
#include <cmath>

#include <gtest/gtest.h>

#include "foundation/frustum.h"

namespace {

// A camera at the origin looking down -z: 90 degrees both ways, near 1,
// far 100. Its planes are simple enough to check by hand.
view_frustum square_frustum() { return make_view_frustum(identity_matrix(), {90, 1, 1, 100}); }

box_visibility clip_point(const view_frustum& f, const point3& p)
{
    const double e = 1e-3;
    return clip_box(f, {p.x - e, p.y - e, p.z - e}, {p.x + e, p.y + e, p.z + e});
}

TEST(FrustumTest, BoxesInsidePartlyAndOutside)
{
    const view_frustum f = square_frustum();
    struct box_case {
        const char* what;
        point3 lo, hi;
        box_visibility expected;
    };
    const box_case cases[] = {
        {"well inside", {-1, -1, -51}, {1, 1, -49}, box_inside},
        {"straddling the near plane", {-0.1, -0.1, -2}, {0.1, 0.1, -0.5}, box_partly},
        {"straddling the far plane", {-1, -1, -101}, {1, 1, -99}, box_partly},
        {"straddling the left plane", {-52, -1, -51}, {-48, 1, -49}, box_partly},
        {"straddling the top plane", {-1, 48, -51}, {1, 52, -49}, box_partly},
        {"containing the whole frustum", {-500, -500, -500}, {500, 500, 500}, box_partly},
        {"behind the eye", {-5, -5, 1}, {5, 5, 10}, box_outside},
        {"between eye and near plane", {-0.1, -0.1, -0.9}, {0.1, 0.1, -0.2}, box_outside},
        {"beyond the far plane", {-1, -1, -200}, {1, 1, -101}, box_outside},
        {"off to the right", {60, -1, -51}, {70, 1, -49}, box_outside},
        {"below", {-1, -70, -51}, {1, -60, -49}, box_outside},
    };
    for (const box_case& c : cases) EXPECT_EQ(clip_box(f, c.lo, c.hi), c.expected) << c.what;
}

TEST(FrustumTest, PlanesFollowTheCameraAndTheFieldOfView)
{
    // Turned to look down -x from (10, 2, 0); 60 degrees high, twice as wide.
    matrix4 m = axis_rotation_matrix(90, 'y');
    m(0, 3) = 10;
    m(1, 3) = 2;
    const view_frustum f = make_view_frustum(m, {60, 2, 0.5, 50});
    const double half_height = std::tan(30 * std::acos(-1.0) / 180) * 20;   // at distance 20
    const double half_width = 2 * half_height;
    struct point_case {
        point3 p;
        box_visibility expected;
    };
    const point_case cases[] = {
        {{-10, 2, 0}, box_inside},                            // 20 ahead
        {{-10, 2 + 0.95 * half_height, 0}, box_inside},
        {{-10, 2 + 1.05 * half_height, 0}, box_outside},
        {{-10, 2, 0.95 * half_width}, box_inside},
        {{-10, 2, -1.05 * half_width}, box_outside},
        {{10 - 49.9, 2, 0}, box_inside},
        {{10 - 50.1, 2, 0}, box_outside},
        {{10 - 0.4, 2, 0}, box_outside},
        {{11, 2, 0}, box_outside},                            // behind
    };
    for (const point_case& c : cases) {
        EXPECT_EQ(clip_point(f, c.p), c.expected) << c.p.x << "," << c.p.y << "," << c.p.z;
    }
    for (const plane& p : f.planes) EXPECT_NEAR(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz, 1, 1e-12);
}

TEST(FrustumTest, DegenerateProjectionsAreMadeSound)
{
    struct sound_case {
        perspective in, out;
    };
    const double nan = std::nan("");
    const sound_case cases[] = {
        {{60, 1.5, 0.1, 75}, {60, 1.5, 0.1, 75}},
        {{0, 1.5, 0.1, 75}, {1, 1.5, 0.1, 75}},
        {{-30, 1.5, 0.1, 75}, {1, 1.5, 0.1, 75}},
        {{180, 1.5, 0.1, 75}, {179, 1.5, 0.1, 75}},
        {{nan, 1.5, 0.1, 75}, {1, 1.5, 0.1, 75}},
        {{60, 0, 0.1, 75}, {60, 1, 0.1, 75}},
        {{60, INFINITY, 0.1, 75}, {60, 1, 0.1, 75}},
        {{60, 1.5, 0, 75}, {60, 1.5, 0.001, 75}},
        {{60, 1.5, -2, 75}, {60, 1.5, 0.001, 75}},
        {{60, 1.5, 0.1, 0}, {60, 1.5, 0.1, 0.2}},
        {{60, 1.5, 10, 5}, {60, 1.5, 10, 20}},
        {{60, 1.5, 0.1, -75}, {60, 1.5, 0.1, 0.2}},
    };
    for (const sound_case& c : cases) {
        const perspective p = sound_perspective(c.in);
        EXPECT_EQ(p.fov, c.out.fov) << c.in.fov;
        EXPECT_EQ(p.aspect, c.out.aspect) << c.in.aspect;
        EXPECT_EQ(p.near, c.out.near) << c.in.near;
        EXPECT_EQ(p.far, c.out.far) << c.in.far;

        // The frustum built from the bad values still contains the point
        // just beyond its near plane and nothing behind the eye.
        const view_frustum f = make_view_frustum(identity_matrix(), c.in);
        EXPECT_NE(clip_point(f, {0, 0, -1.5 * p.near}), box_outside) << c.in.fov << " " << c.in.near;
        EXPECT_EQ(clip_point(f, {0, 0, 1}), box_outside);
        for (const plane& pl : f.planes) EXPECT_TRUE(std::isfinite(pl.d) && std::isfinite(pl.nx));
    }
}

TEST(FrustumTest, InheritedMasksGiveTheSameAnswerAsAllPlanes)
{
    // A quadtree of boxes over a large square in front of a tilted camera:
    // each child tested only against the planes its parent straddled must
    // get the verdict of a test against all six.
    matrix4 m = matrix_product(axis_rotation_matrix(30, 'y'), axis_rotation_matrix(-20, 'x'));
    m(1, 3) = 10;
    const view_frustum f = make_view_frustum(m, {60, 1.6, 0.1, 60});

    int compared = 0, skipped = 0, counts[3] = {};
    // Children share the parent's vertical range so that they lie inside it.
    const auto visit_nested = [&](auto& self, double x, double z, double size, double y0, double y1,
                                  unsigned mask, int depth) -> void {
        const point3 lo = {x, y0, z}, hi = {x + size, y1, z + size};
        const box_visibility all = clip_box(f, lo, hi);
        box_visibility inherited = box_inside;
        if (mask != 0) inherited = clip_box(f, lo, hi, mask);
        else skipped++;
        EXPECT_EQ(inherited, all) << x << "," << z << " size " << size;
        compared++;
        counts[all]++;
        if (all == box_outside || depth == 0) return;
        const double h = size / 2, shrink = (y1 - y0) / 8;
        for (int c = 0; c < 4; c++) {
            self(self, x + (c & 1) * h, z + (c >> 1) * h, h, y0 + shrink, y1 - shrink, mask, depth - 1);
        }
    };
    visit_nested(visit_nested, -80, -80, 160, -20, 20, all_frustum_planes, 7);
    EXPECT_GT(compared, 1000);
    EXPECT_GT(skipped, 100);          // the inheritance did spare tests
    EXPECT_GT(counts[box_inside], 100);
    EXPECT_GT(counts[box_partly], 100);
    EXPECT_GT(counts[box_outside], 100);
}

}  // namespace
