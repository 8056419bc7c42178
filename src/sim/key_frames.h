// The start animation: before a race Kiv is moved and posed through the
// key frames the course script declares with kiv_key_frame, interpolating
// linearly between the two frames around the animation clock. When the
// clock passes the last frame the race can begin.
//
//   clear_key_frames();                 // before the course script runs
//   load_course(...);                   // its kiv_key_frame lines add frames
//   start_key_frame_animation();        // when the intro starts
//   each intro frame:
//       if (!play_key_frames(player, dt)) request_game_mode(mode_racing);
//
// At most 128 frames per course; frames are expected in time order.
#pragma once

#include <span>

#include <tcl.h>

struct player_state;

constexpr int max_key_frames = 128;

struct key_frame {
    double time;       // seconds from the start of the animation
    double x;          // world x
    double height;     // above the ground
    double z;          // world z
    double yaw;        // degrees about the vertical
    double pitch;      // degrees about x
    double left_shoulder, right_shoulder, left_hip, right_hip;   // degrees about each joint's z
};

// No frames, clock at 0.
void clear_key_frames();

std::span<const key_frame> get_key_frames();

// Sets the clock to the first frame's time and straightens the head and
// neck.
void start_key_frame_animation();

// Advances the clock by dt and poses the player from the frames around it:
// position on the ground plus the height, body yaw and pitch (also stored
// as the player's orientation), shoulders and hips; every other joint
// straight. Returns false, posing nothing, once the animation has ended
// (or when there are fewer than two frames): time to race. Joints the
// model does not have are left out.
bool play_key_frames(player_state& player, double dt);

// Where the animation leaves the racer to race from: the last frame's x and
// z, whether it was watched to its end, skipped or not played at all, so
// the race does not depend on the frame times of the intro. Leaves the
// position as it is when there are fewer than two frames.
void place_at_key_frames_end(player_state& player);

// kiv_key_frame time dx dz height yaw pitch l_shoulder r_shoulder l_hip
// r_hip: a frame at the course's start point moved dx across and dz down
// the course. Wrong counts, numbers that do not parse and frames beyond
// the limit warn and fail; a frame earlier than the one before it is
// skipped with a warning.
void register_key_frame_commands(Tcl_Interp* interp);
