/*
 * Collects the timed poses a course script declares and plays them back as the intro before a
 * race. All state sits in one file-wide table: the script callback appends to it, starting rewinds
 * its clock to the first frame, and each play call moves the clock on and blends the two frames
 * around it into a position, an orientation and joint turns. Loading has to follow a clear, or the
 * new course's frames join the old ones. The end placement reads the table but not the clock, so
 * it works without playback.
 */
#include "sim/key_frames.h"

#include <array>
#include <cmath>
#include <string>

#include "course/course_load.h"
#include "course/surface.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "model/player_model.h"
#include "model/scene_graph.h"
#include "sim/physics.h"
#include "sim/player_state.h"

namespace {

constexpr double same_time = 1e-13;

struct key_frame_module {
    std::array<key_frame, max_key_frames> frames{};
    int count = 0;
    double clock = 0;
};

key_frame_module animation;

using joint_name_getter = const std::string& (*)();
constexpr std::array<joint_name_getter, 12> all_joints = {
    get_root_node_name,  get_left_shoulder_name, get_right_shoulder_name, get_left_hip_name,
    get_right_hip_name,  get_left_knee_name,     get_right_knee_name,     get_left_ankle_name,
    get_right_ankle_name, get_neck_name,         get_head_name,           get_tail_name,
};

// Rotating a joint the model does not have does nothing.
void turn_joint(const std::string& joint, char axis, double angle)
{
    if (scene_node_exists(joint)) rotate_node(joint, axis, angle);
}

int key_frame_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (animation.count >= max_key_frames) {
        print_warning(20, "%s: max. num. of frames reached", argv[0]);
        return TCL_ERROR;
    }
    if (argc != 11) {
        print_warning(20, "wrong number of args to %s", argv[0]);
        return TCL_ERROR;
    }
    // Every number is parsed before anything is stored, so a bad one leaves the table as it was.
    double v[10];
    for (int i = 0; i < 10; i++) {
        if (Tcl_GetDouble(interp, argv[i + 1], &v[i]) != TCL_OK) return TCL_ERROR;
    }
    // Equal times pass; only a strictly earlier frame is refused, and that still reports success
    // so the script goes on.
    if (animation.count > 0 && v[0] < animation.frames[static_cast<std::size_t>(animation.count - 1)].time) {
        print_warning(20, "%s: frame at %g s comes before the previous frame; skipped", argv[0], v[0]);
        return TCL_OK;
    }
    double start_x, start_z;
    get_start_pt(&start_x, &start_z);
    // Down the course is towards negative z, so dz is subtracted: from a start at (50, -10), dx 2
    // and dz 5 give x 52 and z -15.
    animation.frames[static_cast<std::size_t>(animation.count++)] =
        key_frame{v[0], start_x + v[1], v[3], start_z - v[2], v[4], v[5], v[6], v[7], v[8], v[9]};
    return TCL_OK;
}

}  // namespace

void clear_key_frames()
{
    animation.count = 0;
    animation.clock = 0;
}

std::span<const key_frame> get_key_frames()
{
    return {animation.frames.data(), static_cast<std::size_t>(animation.count)};
}

void start_key_frame_animation()
{
    animation.clock = animation.count > 0 ? animation.frames[0].time : 0;
    reset_node_transform(get_head_name());
    reset_node_transform(get_neck_name());
}

bool play_key_frames(player_state& player, double dt)
{
    animation.clock += dt;
    const std::span<const key_frame> frames = get_key_frames();
    // Starts at 1 so that a previous frame exists. A clock exactly on a frame's time makes that
    // frame the previous one.
    std::size_t n = 1;
    while (n < frames.size() && !(animation.clock < frames[n].time)) n++;
    if (n >= frames.size()) return false;
    const key_frame& prev = frames[n - 1];
    const key_frame& next = frames[n];

    for (joint_name_getter joint : all_joints) reset_node_transform(joint());

    // The earlier frame's share: with frames at 2 s and 4 s and the clock at 2.5 s, (2.5 - 4) / (2
    // - 4) = 0.75. Nearly equal times would divide by about zero, so they take the earlier pose
    // whole.
    const double w = std::fabs(prev.time - next.time) < same_time
                         ? 1.0
                         : (animation.clock - next.time) / (prev.time - next.time);
    const auto mix = [w](double a, double b) { return a * w + b * (1 - w); };

    const double x = mix(prev.x, next.x);
    const double z = mix(prev.z, next.z);
    // The ground is sampled at the blended spot, so the path follows bumps between frames.
    point3 p{x, surface_height_at(x, z) + mix(prev.height, next.height), z};
    place_player(player, p);

    const double yaw = mix(prev.yaw, next.yaw);
    const double pitch = mix(prev.pitch, next.pitch);
    const std::string& root = get_root_node_name();
    turn_joint(root, 'y', yaw);
    turn_joint(root, 'x', pitch);
    turn_joint(get_left_shoulder_name(), 'z', mix(prev.left_shoulder, next.left_shoulder));
    turn_joint(get_right_shoulder_name(), 'z', mix(prev.right_shoulder, next.right_shoulder));
    turn_joint(get_left_hip_name(), 'z', mix(prev.left_hip, next.left_hip));
    turn_joint(get_right_hip_name(), 'z', mix(prev.right_hip, next.right_hip));

    // Built from the same yaw and pitch as the root's turns, so the stored orientation agrees with
    // the posed model.
    const matrix4 body = matrix_product(axis_rotation_matrix(yaw, 'y'), axis_rotation_matrix(pitch, 'x'));
    player.orientation = matrix_to_quaternion(body);
    player.orientation_valid = 1;
    return true;
}

void place_at_key_frames_end(player_state& player)
{
    const std::span<const key_frame> frames = get_key_frames();
    if (frames.size() < 2) return;
    player.position.x = frames.back().x;
    player.position.z = frames.back().z;
}

void register_key_frame_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_key_frame", key_frame_cb);
}
