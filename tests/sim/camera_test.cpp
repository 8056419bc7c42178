// The racer's camera on a small sloped course: where each view mode puts
// the eye, how it eases, how it stays above the ground, and the frustum it
// builds.
#include <cmath>
#include <numbers>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "course/course_load.h"
#include "course/surface.h"
#include "sim/camera.h"
#include "test_course.h"

namespace {

double rad(double deg) { return deg * std::numbers::pi / 180; }
double length(const vector3& v) { return std::sqrt(dot_product(v, v)); }
double angle_between(const vector3& a, const vector3& b)
{
    return std::acos(std::clamp(dot_product(a, b) / (length(a) * length(b)), -1.0, 1.0)) * 180 / std::numbers::pi;
}
double elevation(const vector3& v) { return std::asin(v.y / length(v)) * 180 / std::numbers::pi; }

void expect_near(const point3& a, const point3& b, double tolerance, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A plain sloped course, 100 m wide and 200 m long at the default 20
// degrees, with the racer in the middle of it.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.add_flat_course("slope", 9, 17, "kiv_course_dim 100 200");
        load_course("slope");
        // In the air, so that no goal needs lifting over the slope behind.
        player.position = {50, surface_height_at(50, -100) + 1, -100};
        player.velocity = {0, 0, -10};
    }

    // The goal offset for the default course angle: 4 m along a line 30
    // degrees above the horizontal, pointing back along `back` (unit,
    // horizontal).
    static vector3 goal_offset(const vector3& back)
    {
        return {4 * std::cos(rad(30)) * back.x, 4 * std::sin(rad(30)), 4 * std::cos(rad(30)) * back.z};
    }

    course_env env;
    player_state player;
};

TEST_F(CameraTest, FirstFrameJumpsToTheGoalOfEachMode)
{
    struct mode_case {
        int mode;
        vector3 velocity;
        vector3 back;   // where the eye lies, seen from the racer
    };
    const double s = std::sqrt(0.5);
    const mode_case cases[] = {
        {view_behind, {0, 0, -10}, {0, 0, 1}},
        {view_follow, {0, 0, -10}, {0, 0, 1}},
        {view_behind, {10, -3, 0}, {-1, 0, 0}},          // heading east: eye to the west
        {view_follow, {-5, 0, -5}, {s, 0, s}},
        {view_follow, {0, 0, 6}, {0, 0, -1}},            // sliding back up the course
        {view_behind, {0, 0, 0}, {0, 0, 1}},             // at rest: straight up the course
        {view_above, {0, 0, -10}, {0, 0, 1}},
        {view_above, {10, 0, 0}, {0, 0, 1}},             // the bearing ignores the heading
        {view_above, {0, 0, 6}, {0, 0, 1}},
    };
    for (const mode_case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + " heading " + std::to_string(c.velocity.x) +
                                 "," + std::to_string(c.velocity.z);
        player.view = {};
        select_view_mode(player, c.mode);
        player.velocity = c.velocity;
        update_camera(player, 0.02);

        const point3 goal = move_point(player.position, goal_offset(c.back));
        expect_near(player.view.position, goal, 1e-9, what);
        EXPECT_EQ(player.view.initialised, 1);
        EXPECT_EQ(player.view.target_position, player.position);
        // Looking at the racer, raised by 20 degrees, level sideways.
        const vector3 to_racer = point_difference(player.position, player.view.position);
        EXPECT_NEAR(angle_between(player.view.direction, to_racer), 20, 1e-6) << what;
        EXPECT_NEAR(elevation(player.view.direction), elevation(to_racer) + 20, 1e-6) << what;
        EXPECT_NEAR(player.view.up.y, 1, 1e-12) << what;
    }
}

TEST_F(CameraTest, ViewMatrixMapsTheEyeToTheOriginLookingDownMinusZ)
{
    use_shared_gl_context();
    player.view.mode = view_follow;
    player.velocity = {3, -1, -8};
    update_camera(player, 0.02);
    load_view_matrix(player);

    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    matrix4 view;
    for (int k = 0; k < 16; k++) view.e[k] = m[k];
    const matrix4 product = matrix_product(view, player.view.inverse_view_matrix);
    // GL keeps single-precision floats; positions are about 100 m.
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(product(r, c), r == c ? 1 : 0, 1e-4) << r << "," << c;
    }
    const point3 eye = transform_point(view, player.view.position);
    expect_near(eye, {0, 0, 0}, 1e-4, "eye");
    vector3 ahead = player.view.direction;
    normalise(ahead);
    const point3 in_front = transform_point(view, move_point(player.view.position, ahead));
    expect_near(in_front, {0, 0, -1}, 1e-4, "ahead");
}

TEST_F(CameraTest, SlowRacerKeepsTheOffsetDirection)
{
    // Below 2 m/s the offset does not ease: the follow view keeps its
    // direction from where the racer was and moves along with it; the
    // behind view stays on the line from the racer to the old eye.
    const vector3 old_offset = {1.5, 2, 3};   // about 23 degrees up
    const point3 old_racer = player.position;
    const point3 new_racer = {old_racer.x + 0.02, old_racer.y - 0.005, old_racer.z - 0.01};
    for (int mode : {view_follow, view_behind}) {
        player.view = {};
        player.view.mode = mode;
        player.view.initialised = 1;
        player.view.position = move_point(old_racer, old_offset);
        player.view.target_position = old_racer;
        player.view.direction = {0, -0.5, -1};
        player.view.up = {0, 1, 0};
        player.position = new_racer;
        player.velocity = {1, -0.25, -0.5};
        update_camera(player, 0.02);

        vector3 expected = mode == view_follow ? old_offset
                                               : point_difference(move_point(old_racer, old_offset), new_racer);
        normalise(expected);
        expect_near(player.view.position, move_point(new_racer, scale_vector(4, expected)), 1e-9,
                    "mode " + std::to_string(mode));
        player.position = old_racer;
    }
}

TEST_F(CameraTest, FastRacerEasesTowardsTheGoalBelowFortyDegrees)
{
    // The old eye stands 85 degrees up; the goal is 30 degrees up behind
    // the racer. A long frame eases 30 % of the way (to 68.5 degrees), is
    // brought down to 40, then eases 30 % again: 37 degrees.
    player.view.mode = view_follow;
    player.view.initialised = 1;
    player.view.target_position = player.position;
    player.view.position = move_point(player.position, {0, 4 * std::sin(rad(85)), 4 * std::cos(rad(85))});
    player.view.direction = {0, -1, -1};
    player.view.up = {0, 1, 0};
    update_camera(player, 1.0);

    const vector3 offset = point_difference(player.view.position, player.position);
    EXPECT_NEAR(length(offset), 4, 1e-9);
    EXPECT_NEAR(elevation(offset), 37, 1e-6);
    EXPECT_NEAR(offset.x, 0, 1e-9);

    // A short frame eases only part of the rest of the way.
    update_camera(player, 0.01);
    const double e = elevation(point_difference(player.view.position, player.position));
    EXPECT_LT(e, 37 - 1e-3);
    EXPECT_GT(e, 30 + 1e-3);
}

TEST_F(CameraTest, EyeStaysAboveTheGround)
{
    // A racer sunk 5 m into the slope: the goal is lifted to 1.5 m above
    // the ground; later frames never let the eye below 0.3 m above it.
    player.position.y -= 5;
    for (int mode : {view_behind, view_follow, view_above}) {
        player.view = {};
        player.view.mode = mode;
        update_camera(player, 0.02);
        const point3 eye = player.view.position;
        EXPECT_NEAR(eye.y, surface_height_at(eye.x, eye.z) + 1.5, 1e-9) << mode;
        for (int frame = 0; frame < 20; frame++) {
            player.position.z -= 0.2;
            player.position.y = surface_height_at(player.position.x, player.position.z) - 5;
            update_camera(player, 0.02);
            const point3 p = player.view.position;
            EXPECT_GE(p.y, surface_height_at(p.x, p.z) + 0.3 - 1e-9) << mode << " frame " << frame;
        }
    }
}

TEST_F(CameraTest, FrustumFollowsTheCameraAndSurvivesBadSettings)
{
    player.view.mode = view_follow;
    update_camera(player, 0.02);
    const point3 racer = player.position;
    const point3 ahead = move_point(racer, {0, 0, -30});
    const point3 behind = move_point(player.view.position, {0, 0, 5});
    const auto tiny = [](const point3& p) {
        return std::pair{point3{p.x - 0.01, p.y - 0.01, p.z - 0.01}, point3{p.x + 0.01, p.y + 0.01, p.z + 0.01}};
    };

    struct settings_case {
        int fov, x_res, y_res;
        double near, far;
    };
    const settings_case cases[] = {
        {60, 640, 480, 0.1, 75}, {0, 640, 480, 0.1, 75}, {-20, 640, 480, 0.1, 75}, {400, 640, 480, 0.1, 75},
        {60, 640, 0, 0.1, 75},   {60, 0, 0, 0.1, 75},   {60, 640, 480, 0, 75},    {60, 640, 480, -1, -5},
    };
    for (const settings_case& c : cases) {
        config_set_fov(c.fov);
        config_set_x_resolution(c.x_res);
        config_set_y_resolution(c.y_res);
        build_view_frustum(player, c.near, c.far);
        const std::string what = "fov " + std::to_string(c.fov) + " near " + std::to_string(c.near);
        for (const plane& p : get_view_frustum().planes) {
            EXPECT_TRUE(std::isfinite(p.nx) && std::isfinite(p.ny) && std::isfinite(p.nz) && std::isfinite(p.d))
                << what;
        }
        const auto [blo, bhi] = tiny(behind);
        EXPECT_EQ(box_in_frustum(blo, bhi), box_outside) << what;
        if (c.fov > 10 && c.far > 50) {
            const auto [lo, hi] = tiny(racer);
            EXPECT_EQ(box_in_frustum(lo, hi), box_inside) << what;
            const auto [alo, ahi] = tiny(ahead);
            EXPECT_EQ(box_in_frustum(alo, ahi), box_inside) << what;
        }
    }
    config_init_defaults();

    // The named planes are the frustum's own.
    build_view_frustum(player, 0.1, 75);
    EXPECT_EQ(get_far_clip_plane(), get_view_frustum().planes[far_plane]);
    EXPECT_EQ(get_left_clip_plane(), get_view_frustum().planes[left_plane]);
    EXPECT_EQ(get_right_clip_plane(), get_view_frustum().planes[right_plane]);
    EXPECT_EQ(get_bottom_clip_plane(), get_view_frustum().planes[bottom_plane]);
    // The far plane lies 75 m ahead along the view direction.
    vector3 d = player.view.direction;
    normalise(d);
    EXPECT_NEAR(plane_distance(get_far_clip_plane(), move_point(player.view.position, scale_vector(75, d))), 0,
                1e-9);
}

TEST(CameraFollowTest, FollowPositionEasesPartWayAndLimitsTheElevation)
{
    // Easing from straight behind (horizontal) towards straight up: a long
    // frame is capped at 30 % of the 90 degrees, a short one covers
    // 1 - exp(-dt / tau) of them, an infinite time constant none; the
    // result never rises above the maximum angle, even from straight up.
    const point3 racer = {0, 0, 0};
    struct ease_case {
        point3 old_eye;
        double dt, tau, max_angle, expected_elevation;
    };
    const ease_case cases[] = {
        {{0, 0, 4}, 10, 0.06, 90, 27},
        {{0, 0, 4}, 0.006, 0.06, 90, 90 * (1 - std::exp(-0.1))},
        {{0, 0, 4}, 0.01, INFINITY, 90, 0},
        {{0, 0, 4}, 10, 0.06, 20, 20},
        {{0, 4, 0}, 10, 0.06, 40, 40},
    };
    for (const ease_case& c : cases) {
        const point3 eye = camera_follow_position(racer, racer, c.max_angle, c.old_eye, {0, 4, 0}, 2, c.dt, c.tau);
        const vector3 v = point_difference(eye, racer);
        EXPECT_NEAR(length(v), 2, 1e-12) << c.dt;
        EXPECT_NEAR(elevation(v), c.expected_elevation, 1e-6) << c.dt << " " << c.max_angle;
    }
}

TEST(CameraFollowTest, FollowFrameTurnsPartWayAndStaysOrthonormal)
{
    vector3 up = {0, 1, 0}, direction = {1, 0, 0};
    camera_follow_frame({0, 1, 0}, {0, 0, -1}, up, direction, 10, 0.06);
    // 30 % of the quarter turn about the vertical.
    EXPECT_NEAR(angle_between(direction, {0, 0, -1}), 27, 1e-6);
    EXPECT_NEAR(angle_between(direction, {1, 0, 0}), 63, 1e-6);
    EXPECT_NEAR(length(up), 1, 1e-12);
    EXPECT_NEAR(dot_product(up, direction), 0, 1e-12);
    EXPECT_NEAR(up.y, 1, 1e-12);
}

}  // namespace
