// The camera that follows the racer: each frame a goal eye point 4 m up
// and back from the racer, kept above the ground, eased towards with a
// speed-dependent time constant, and a viewing frame that looks 20 degrees
// ahead of the racer. All of it lives in player.view; the view matrix goes
// to OpenGL's model-view matrix. Also builds the frame's view frustum.
//
//     select_view_mode(player, view_follow);      // at race start, from a key
//     player.view.initialised = 0;                // racer placed: jump to the goal
//     update_camera(player, dt);                  // after the physics, every frame
//     build_view_frustum(player, 0.1, config_get_forward_clip_distance());
//     draw_terrain(get_view_frustum(), player.view.position);
#pragma once

#include "foundation/frustum.h"
#include "foundation/math.h"
#include "sim/player_state.h"

// Sets player.view.mode (view_behind, view_follow or view_above).
void select_view_mode(player_state& player, int mode);

// Moves the eye and the viewing frame of player.view for a frame of dt
// seconds and builds its matrices. Needs a loaded course (the ground
// height).
void update_camera(player_state& player, double dt);

// Builds player.view.inverse_view_matrix (camera to world) and its inverse
// view_matrix from the eye point, direction and up vector.
void build_view_matrices(player_state& player);

// Loads player.view.view_matrix as OpenGL's model-view matrix (drawing:
// camera_draw.cpp).
void load_view_matrix(const player_state& player);

// The eye point eased from the old offset (old_eye - old_racer) towards the
// goal offset (goal_eye - new_racer), both as directions, kept at most
// max_angle degrees above the horizontal and placed `distance` from the
// new racer position. The easing fraction is min(0.3, 1 - exp(-dt / tau)).
point3 camera_follow_position(const point3& old_racer, const point3& new_racer, double max_angle,
                              const point3& old_eye, const point3& goal_eye, double distance, double dt,
                              double tau);

// Eases the viewing frame (goal_up, goal_direction) from (old_up,
// old_direction) towards itself: the goals are replaced by the eased frame.
void camera_follow_frame(const vector3& old_up, const vector3& old_direction, vector3& goal_up,
                         vector3& goal_direction, double dt, double tau);

// The frustum of the player's current view, using the configured fov and
// window aspect; a degenerate projection is first made sound (see
// sound_perspective).
void build_view_frustum(const player_state& player, double near, double far);

// The frustum of the last build_view_frustum; before the first, every plane
// is zero and every box counts as inside.
const view_frustum& get_view_frustum();

// The box lo..hi against the current frustum.
box_visibility box_in_frustum(const point3& lo, const point3& hi);

plane get_far_clip_plane();
plane get_left_clip_plane();
plane get_right_clip_plane();
plane get_bottom_clip_plane();
