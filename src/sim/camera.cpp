#include "sim/camera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "config/config.h"
#include "course/course_load.h"
#include "course/surface.h"
#include "foundation/diag.h"

namespace {

constexpr double eye_distance = 4;
constexpr double goal_elevation_above_slope = 10;   // degrees
constexpr double goal_clearance = 1.5;               // metres above the ground
constexpr double eye_clearance = 0.3;
constexpr double max_eye_elevation = 40;             // degrees
constexpr double look_ahead_pitch = 20;              // degrees
constexpr double max_easing = 0.3;
constexpr double frame_time_constant = 0.06;         // seconds
constexpr double no_direction = 1e-13;

constexpr vector3 world_up = {0, 1, 0};

struct camera_module {
    view_frustum frustum;
};

camera_module camera;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

vector3 unit(vector3 v)
{
    normalise(v);
    return v;
}

// The fraction of the remaining way covered in a frame of dt seconds.
double easing_fraction(double dt, double tau) { return std::min(max_easing, 1 - std::exp(-dt / tau)); }

// Fast above 4.5 m/s; slower down to 2 m/s, below which the offset
// direction stops easing altogether.
double position_time_constant(double speed)
{
    const double k = (speed - 2) / 2.5;
    if (k > 1) return frame_time_constant;
    if (k > 0) return frame_time_constant / k;
    return std::numeric_limits<double>::infinity();
}

// 4 m up and back (towards +z) along a line 10 degrees steeper than the
// course.
vector3 base_offset()
{
    const double theta = radians(get_course_angle() + goal_elevation_above_slope);
    return {0, eye_distance * std::sin(theta), eye_distance * std::cos(theta)};
}

// The offset turned about the vertical so that it lies behind the racer's
// horizontal heading; unturned while the racer has no heading.
vector3 behind_heading(const vector3& offset, const vector3& velocity)
{
    vector3 heading = project_onto_plane(world_up, unit(velocity));
    if (normalise(heading) < no_direction) return offset;
    return {-heading.x * offset.z, offset.y, -heading.z * offset.z};
}

point3 above_ground(point3 p, double clearance)
{
    p.y = std::max(p.y, surface_height_at(p.x, p.z) + clearance);
    return p;
}

// From the eye towards the racer, raised by the look-ahead pitch.
vector3 look_ahead_direction(const point3& eye, const point3& racer)
{
    const vector3 offset = point_difference(eye, racer);
    vector3 axis = cross_product(world_up, offset);
    // An eye straight above the racer pitches about the course's x axis.
    if (normalise(axis) < no_direction) axis = {1, 0, 0};
    return scale_vector(-1, transform_vector(rotation_about_axis(axis, look_ahead_pitch), offset));
}

// Turns v down about the horizontal until it is at most max_angle above
// the horizontal.
vector3 limit_elevation(vector3 v, double max_angle)
{
    const double elevation = 90 - degrees(std::acos(std::clamp(dot_product(v, world_up), -1.0, 1.0)));
    if (elevation <= max_angle) return v;
    vector3 axis = cross_product(world_up, v);
    if (normalise(axis) < no_direction) axis = {1, 0, 0};
    return transform_vector(rotation_about_axis(axis, elevation - max_angle), v);
}

quaternion frame_rotation(const vector3& up, const vector3& direction)
{
    const vector3 z = unit(scale_vector(-1, direction));
    const vector3 y = unit(project_onto_plane(z, up));
    const vector3 x = cross_product(y, z);
    return matrix_to_quaternion(basis_matrices(x, y, z).basis);
}

struct camera_goal {
    point3 eye;
    vector3 direction;
    vector3 up = world_up;
};

// The chasing views: goal behind the heading, eased twice from the last
// eye point; the frame eased twice towards looking ahead of the racer. The
// behind view takes the old eye's direction from the racer's current
// position, the follow view from where the racer was, so that a slow
// follow view keeps its offset and moves along with the racer.
camera_goal chase_view(const player_state& player, double dt, const point3& old_racer)
{
    const player_view& view = player.view;
    point3 eye = above_ground(move_point(player.position, behind_heading(base_offset(), player.velocity)),
                              goal_clearance);
    if (view.initialised) {
        const double tau = position_time_constant(std::sqrt(dot_product(player.velocity, player.velocity)));
        const point3 goal = eye;
        eye = camera_follow_position(old_racer, player.position, max_eye_elevation, view.position, goal,
                                     eye_distance, dt, tau);
        // The first result already stands around the new position.
        eye = camera_follow_position(player.position, player.position, max_eye_elevation, eye, goal,
                                     eye_distance, dt, tau);
    }
    eye = above_ground(eye, eye_clearance);

    camera_goal goal{eye, look_ahead_direction(eye, player.position)};
    if (view.initialised) {
        for (int pass = 0; pass < 2; pass++) {
            camera_follow_frame(view.up, view.direction, goal.up, goal.direction, dt, frame_time_constant);
            goal.up = world_up;
        }
    }
    return goal;
}

// A fixed bearing down the course, no easing.
camera_goal above_view(const player_state& player)
{
    const point3 eye = above_ground(move_point(player.position, base_offset()), goal_clearance);
    const vector3 offset = point_difference(eye, player.position);
    return {eye, scale_vector(-1, transform_vector(axis_rotation_matrix(look_ahead_pitch, 'x'), offset))};
}

}  // namespace

void select_view_mode(player_state& player, int mode)
{
    player.view.mode = mode;
    debug_message(DEBUG_VIEW, "View mode: %d", mode);
}

void update_camera(player_state& player, double dt)
{
    camera_goal goal;
    switch (player.view.mode) {
    case view_behind: goal = chase_view(player, dt, player.position); break;
    case view_follow: goal = chase_view(player, dt, player.view.target_position); break;
    case view_above: goal = above_view(player); break;
    default: code_not_reached();
    }

    player_view& view = player.view;
    view.initialised = 1;
    view.position = goal.eye;
    view.target_position = player.position;
    view.direction = goal.direction;
    view.up = goal.up;
    build_view_matrices(player);
}

void build_view_matrices(player_state& player)
{
    player_view& view = player.view;
    const vector3 z = unit(scale_vector(-1, view.direction));
    const vector3 x = unit(cross_product(view.up, z));
    const vector3 y = unit(cross_product(z, x));

    matrix4 camera_to_world = basis_matrices(x, y, z).basis;
    camera_to_world(0, 3) = view.position.x;
    camera_to_world(1, 3) = view.position.y;
    camera_to_world(2, 3) = view.position.z;
    view.inverse_view_matrix = camera_to_world;

    // The inverse of a rigid motion: transposed rotation, rotated back
    // translation.
    matrix4 world_to_camera = transpose(camera_to_world);
    world_to_camera(3, 0) = world_to_camera(3, 1) = world_to_camera(3, 2) = 0;
    const vector3 t = transform_vector(world_to_camera, {view.position.x, view.position.y, view.position.z});
    world_to_camera(0, 3) = -t.x;
    world_to_camera(1, 3) = -t.y;
    world_to_camera(2, 3) = -t.z;
    view.view_matrix = world_to_camera;
}

point3 camera_follow_position(const point3& old_racer, const point3& new_racer, double max_angle,
                              const point3& old_eye, const point3& goal_eye, double distance, double dt,
                              double tau)
{
    const quaternion from = quaternion_between(world_up, unit(point_difference(old_eye, old_racer)));
    const quaternion to = quaternion_between(world_up, unit(point_difference(goal_eye, new_racer)));
    const quaternion q = slerp(from, to, easing_fraction(dt, tau));
    const vector3 v = limit_elevation(unit(rotate_by_quaternion(q, world_up)), max_angle);
    return move_point(new_racer, scale_vector(distance, v));
}

void camera_follow_frame(const vector3& old_up, const vector3& old_direction, vector3& goal_up,
                         vector3& goal_direction, double dt, double tau)
{
    const quaternion q = slerp(frame_rotation(old_up, old_direction), frame_rotation(goal_up, goal_direction),
                               easing_fraction(dt, tau));
    const matrix4 m = quaternion_to_matrix(q);
    goal_up = {m(0, 1), m(1, 1), m(2, 1)};
    goal_direction = {-m(0, 2), -m(1, 2), -m(2, 2)};
}

void build_view_frustum(const player_state& player, double near, double far)
{
    const double aspect = static_cast<double>(config_get_x_resolution()) / config_get_y_resolution();
    camera.frustum = make_view_frustum(player.view.inverse_view_matrix,
                                       {static_cast<double>(config_get_fov()), aspect, near, far});
}

const view_frustum& get_view_frustum() { return camera.frustum; }

box_visibility box_in_frustum(const point3& lo, const point3& hi) { return clip_box(camera.frustum, lo, hi); }

plane get_far_clip_plane() { return camera.frustum.planes[far_plane]; }
plane get_left_clip_plane() { return camera.frustum.planes[left_plane]; }
plane get_right_clip_plane() { return camera.frustum.planes[right_plane]; }
plane get_bottom_clip_plane() { return camera.frustum.planes[bottom_plane]; }
