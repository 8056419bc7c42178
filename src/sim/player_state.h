// The racer: name and standing, the body the physics integrates, the
// driver's controls and the camera that follows. The game holds one, as
// game_state.players[0]; everything else takes a pointer to it.
#pragma once

#include <string>

#include "foundation/math.h"

enum view_mode { view_behind = 0, view_follow = 1, view_above = 2 };

struct player_controls {
    double turn_factor = 0;       // -1 full left .. +1 full right
    double turn_animation = 0;    // smoothed steering for posing the model
    int braking = 0;
    int paddling = 0;
    double paddle_start_time = 0;
    int jump_requested = 0;
    int jumping = 0;
    int jump_charging = 0;
    double jump_charge = 0;       // 0..1
    double jump_start_time = 0;
    int roll_left = 0;
    int roll_right = 0;
    double roll_factor = 0;       // fraction of a full barrel roll, -1..1
    int flip_front = 0;
    int flip_back = 0;
    double flip_factor = 0;       // fraction of a full flip, -1..1
};

struct player_view {
    int mode = view_follow;
    point3 position{};
    point3 target_position{};
    vector3 direction{};
    vector3 up{};
    matrix4 inverse_view_matrix = identity_matrix();  // camera to world
    matrix4 view_matrix = identity_matrix();          // world to camera
    int initialised = 0;
};

struct player_state {
    std::string name;
    int lives = 0;
    point3 position{};
    vector3 velocity{};
    quaternion orientation{0, 0, 0, 1};
    int orientation_valid = 0;
    vector3 model_up{};
    vector3 model_forward{};
    vector3 net_force{};
    int airborne = 0;
    player_controls controls;
    player_view view;
    int herring = 0;
    int score = 0;
};
