// Kiv's model: the scene-graph and joint-name script commands, the model
// script "kiv.tcl" run once at start-up, the joints posed every frame from
// the racer's controls and motion, and drawing.
#pragma once

#include <string>

#include <tcl.h>

#include "foundation/math.h"

// Registers the commands and runs "<data_dir>/kiv.tcl" into a fresh scene
// graph; a second call does nothing. A script that fails keeps what it
// built with a warning, and joint names that name no node are reported and
// left out of posing. A data directory that cannot be entered is fatal.
void load_player_model();

// Whether the root names a node: without one nothing is drawn and there is
// nothing to collide with.
bool player_model_ready();

// The command registration alone (load_player_model calls it), for tools
// and tests that run model scripts of their own.
void register_player_model_commands(Tcl_Interp* interp);

// Joint names as the model script set them (empty until then).
const std::string& get_root_node_name();
const std::string& get_left_shoulder_name();
const std::string& get_right_shoulder_name();
const std::string& get_left_hip_name();
const std::string& get_right_hip_name();
const std::string& get_left_knee_name();
const std::string& get_right_knee_name();
const std::string& get_left_ankle_name();
const std::string& get_right_ankle_name();
const std::string& get_neck_name();
const std::string& get_head_name();
const std::string& get_tail_name();

// Resets and rotates every joint: steering (-1..1), brake, paddle stroke
// progress (0..1), speed in m/s, the net force in the model's own frame and
// the flap of the flippers in the air (0..1).
void pose_player_model(double turn_animation, bool braking, double paddle_factor, double speed,
                       const vector3& local_force, double flap_factor);

// Draws Kiv with the course lights, in the player-model render mode;
// nothing when the model has no root.
void draw_player_model();

// Everything that places and poses Kiv: the root's transform (where he is,
// how he is turned, rolls and flips included) and what pose_player_model
// was last given. Taken after the physics has posed him, it lets another
// Kiv (a recorded run) be posed and drawn, and this one be put back as he
// was. Without a root the transforms are the identity.
struct kiv_pose {
    matrix4 root = identity_matrix();
    matrix4 root_inverse = identity_matrix();
    double turn_animation = 0;
    bool braking = false;
    double paddle_factor = 0;
    double speed = 0;
    vector3 local_force{};
    double flap_factor = 0;
};
kiv_pose get_player_model_pose();
void set_player_model_pose(const kiv_pose& pose);

// Draws Kiv see-through: his colours multiplied by the tint, its alpha his
// opacity, blended over what is drawn and writing no depth, so he must
// come after the opaque scene. Nothing without a root.
void draw_player_model_tinted(const colour4& tint);
