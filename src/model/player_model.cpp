/*
 * Builds Kiv's figure from kiv.tcl and bends its joints into a pose. load_player_model registers
 * the kiv_ commands and runs the script, whose commands make scene-graph nodes and record which
 * node serves as each joint. Posing then finds those nodes by name, resets them and rotates them
 * afresh from a few inputs. The names and the last inputs sit in one shared state, which lets a
 * pose be read out and set again later. Loading has to come first, since the joint names are empty
 * until the script gives them.
 */
#include "model/player_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include <unistd.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/file_read.h"
#include "foundation/script.h"
#include "model/scene_graph.h"

namespace {

// The values index joint_commands and model.joint_names and travel as client data, so a new joint
// goes before num_joints with its table row at the same position.
enum joint {
    root_joint,
    left_shoulder_joint,
    right_shoulder_joint,
    left_hip_joint,
    right_hip_joint,
    left_knee_joint,
    right_knee_joint,
    left_ankle_joint,
    right_ankle_joint,
    neck_joint,
    head_joint,
    tail_joint,
    num_joints
};

struct joint_command {
    const char* command;
    const char* summary;
    const char* description;   // for warnings
};

// Rows follow the order of the enum. A missing last row would still compile and leave null
// strings, which registration would then use as a command name.
constexpr std::array<joint_command, num_joints> joint_commands = {{
    {"kiv_root_node", " <root node>", "root node"},
    {"kiv_left_shoulder", " <left shoulder joint>", "left shoulder joint"},
    {"kiv_right_shoulder", " <right shoulder joint>", "right shoulder joint"},
    {"kiv_left_hip", " <left hip joint>", "left hip joint"},
    {"kiv_right_hip", " <right hip joint>", "right hip joint"},
    {"kiv_left_knee", " <left knee joint>", "left knee joint"},
    {"kiv_right_knee", " <right knee joint>", "right knee joint"},
    {"kiv_left_ankle", " <left ankle joint>", "left ankle joint"},
    {"kiv_right_ankle", " <right ankle joint>", "right ankle joint"},
    {"kiv_neck", " <neck joint>", "neck joint"},
    {"kiv_head", " <head joint>", "head joint"},
    {"kiv_tail", " <tail joint>", "tail joint"},
}};

struct player_model_state {
    bool loaded = false;
    std::array<std::string, num_joints> joint_names;
    kiv_pose last_pose;   // the joint inputs of the last posing (the root is read when asked)
};

player_model_state model;

// "<cmd>: wrong number of arguments\nUsage: <cmd><summary>", the count
// message of the commands that word it so.
int wrong_argument_count(Tcl_Interp* interp, const char* command, const char* summary)
{
    Tcl_AppendResult(interp, command, ": wrong number of arguments\n", "Usage: ", command, summary, (char*)nullptr);
    return TCL_ERROR;
}

// Reports a scene-graph message as "<cmd>: <message>"; an empty message is
// success.
int scene_result(Tcl_Interp* interp, const char* command, const std::string& message)
{
    if (message.empty()) return TCL_OK;
    Tcl_AppendResult(interp, command, ": ", message.c_str(), (char*)nullptr);
    return TCL_ERROR;
}

bool parse_double(const char* text, double* out)
{
    // The null interpreter keeps Tcl's own message out of the result, so only the caller's wording
    // appears there.
    return Tcl_GetDouble(nullptr, text, out) == TCL_OK;
}

int rotate_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 4) return wrong_argument_count(interp, argv[0], " <node> [x|y|z] <angle>");
    // Only the first character is read, so "xyz" means x; an empty word yields the terminator and
    // is refused below.
    const char axis = argv[2][0];
    if (axis != 'x' && axis != 'y' && axis != 'z') return script_error(interp, argv[0], ": invalid rotation axes");
    double angle;
    if (!parse_double(argv[3], &angle)) return script_error(interp, argv[0], ": invalid rotation angle");
    return scene_result(interp, argv[0], rotate_node(argv[1], axis, angle));
}

int translate_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3) return script_usage_error(interp, argv[0], " <node> { <x> <y> <z> }");
    double v[3];
    if (script_get_double_tuple(interp, argv[2], v, 3) != TCL_OK) {
        return script_error(interp, argv[0], ": invalid translation vector");
    }
    return scene_result(interp, argv[0], translate_node(argv[1], vector_from_array(v)));
}

int scale_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 4) return script_usage_error(interp, argv[0], " <node> { <origin> } { <translation vector> }");
    // Both lists are read into locals and checked before the node is touched, so a refused command
    // changes nothing.
    double origin[3], factors[3];
    if (script_get_double_tuple(interp, argv[2], origin, 3) != TCL_OK) {
        return script_error(interp, argv[0], ": invalid origin point");
    }
    if (script_get_double_tuple(interp, argv[3], factors, 3) != TCL_OK) {
        return script_error(interp, argv[0], ": invalid scale factors");
    }
    // A flat node would have no inverse for the collision test.
    if (std::any_of(std::begin(factors), std::end(factors), [](double f) { return f == 0 || !std::isfinite(f); })) {
        // { 1 0 1 } ends here, while a negative factor passes.
        return script_error(interp, argv[0], ": invalid scale factors");
    }
    return scene_result(interp, argv[0], scale_node(argv[1], point_from_array(origin), vector_from_array(factors)));
}

int transform_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3) return script_usage_error(interp, argv[0], " <parent node> <child node>");
    return scene_result(interp, argv[0], create_transform_node(argv[1], argv[2]));
}

int sphere_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 4) return wrong_argument_count(interp, argv[0], " <parent node> <child node> <radius>");
    double resolution;
    if (!parse_double(argv[3], &resolution)) return script_error(interp, argv[0], ": resolution is invalid");
    return scene_result(interp, argv[0], create_sphere_node(argv[1], argv[2], resolution));
}

int material_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 5) {
        return script_usage_error(interp, argv[0],
                                  " <name> { <ambient colour> } { <specular colour> } <specular exponent");
    }
    double diffuse[3], specular[3], exponent;
    if (script_get_double_tuple(interp, argv[2], diffuse, 3) != TCL_OK) {
        return script_error(interp, argv[0], ": invalid diffuse colour");
    }
    if (script_get_double_tuple(interp, argv[3], specular, 3) != TCL_OK) {
        return script_error(interp, argv[0], ": invalid specular colour");
    }
    if (!parse_double(argv[4], &exponent)) return script_error(interp, argv[0], ": invalid specular exponent");
    // The material is made only once both colours and the exponent have parsed, so a bad word
    // can't leave a half-made one.
    return scene_result(interp, argv[0],
                        create_material(argv[1], colour_from_rgb_array(diffuse), colour_from_rgb_array(specular),
                                        exponent));
}

int surface_property_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3) return script_usage_error(interp, argv[0], " <node> <material name>");
    return scene_result(interp, argv[0], set_node_material(argv[1], argv[2]));
}

// The on or off word is passed on as text; any message set_node_shadow gives back becomes the
// command's error.
int shadow_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3) return script_usage_error(interp, argv[0], " <node> [on|off]");
    return scene_result(interp, argv[0], set_node_shadow(argv[1], argv[2]));
}

int eye_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3) return script_usage_error(interp, argv[0], " <node> [left|right]");
    return scene_result(interp, argv[0], set_node_eye(argv[1], argv[2]));
}

// The client data is the joint's index.
int joint_name_cb(ClientData data, Tcl_Interp* interp, int argc, const char* argv[])
{
    // Registration hands out only 0 to num_joints - 1, so the index needs no check.
    const auto index = reinterpret_cast<std::intptr_t>(data);
    if (argc != 2) return script_usage_error(interp, argv[0], joint_commands[index].summary);
    // The name is stored without looking for the node, so a script may name a joint before
    // creating it. A second call replaces the first name.
    model.joint_names[index] = argv[1];
    return TCL_OK;
}

// Names that name no node are reported once here and skipped by posing.
void check_joint_names()
{
    // This must run after the script, when all its nodes exist. A joint the script never named is
    // looked up by its empty name like the others.
    for (int i = 0; i < num_joints; i++) {
        if (!scene_node_exists(model.joint_names[i])) {
            print_warning(10, "kiv.tcl: the %s `%s' names no node", joint_commands[i].description,
                          model.joint_names[i].c_str());
        }
    }
}

// Resets the joint and rotates it about its own axes in turn; a joint the
// model does not have is left alone.
void pose_joint(joint j, std::initializer_list<std::pair<char, double>> rotations)
{
    const std::string& name = model.joint_names[j];
    // The reset keeps rotations from piling up from one posing to the next. A message from it
    // means the joint can't be posed, and the rotations are skipped.
    if (!reset_node_transform(name).empty()) return;
    // The order of the list matters, because turns about different axes don't commute.
    for (const auto& [axis, angle] : rotations) rotate_node(name, axis, angle);
}

}  // namespace

void register_player_model_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_rotate", rotate_cb);
    register_script_command(interp, "kiv_translate", translate_cb);
    register_script_command(interp, "kiv_scale", scale_cb);
    register_script_command(interp, "kiv_transform", transform_cb);
    register_script_command(interp, "kiv_sphere", sphere_cb);
    register_script_command(interp, "kiv_material", material_cb);
    register_script_command(interp, "kiv_surfaceproperty", surface_property_cb);
    register_script_command(interp, "kiv_shadow", shadow_cb);
    register_script_command(interp, "kiv_eye", eye_cb);
    // One callback serves every joint, told apart by the index stored in its client data pointer;
    // intptr_t is wide enough for that cast both ways.
    for (std::intptr_t i = 0; i < num_joints; i++) {
        Tcl_CreateCommand(interp, joint_commands[i].command, joint_name_cb, reinterpret_cast<ClientData>(i),
                          nullptr);
    }
}

void load_player_model()
{
    if (model.loaded) return;
    // Set before the work starts, so a script that fails is not run again by a later call.
    model.loaded = true;

    Tcl_Interp* interp = script_interp();
    check_assertion(interp != nullptr, "no Tcl interpreter");
    // The commands must exist before kiv.tcl runs, and the graph is emptied so that the script
    // builds on nothing older.
    register_player_model_commands(interp);
    reset_scene_graph();

    // Remembered because the script runs with the data directory as working directory, which is
    // where its relative file names resolve. The process-wide change is undone below.
    const std::string cwd = current_directory();
    const std::string data_dir = config_get_data_dir();
    if (chdir(data_dir.c_str()) != 0) {
        fatal_system_error(1, "%s", missing_data_dir_message(data_dir).c_str());
    }

    // A broken model leaves Kiv incomplete or invisible; the game goes on.
    if (path_is_not_regular("kiv.tcl")) {
        warn_not_regular_file(data_dir + "/kiv.tcl");
    } else if (Tcl_EvalFile(interp, "kiv.tcl") != TCL_OK) {
        print_warning(1, "error evalating %s/kiv.tcl: %s", data_dir.c_str(), Tcl_GetStringResult(interp));
    }
    // The script had the interpreter in its hands, and the steps below still use it.
    check_assertion(!Tcl_InterpDeleted(interp), "Tcl interpreter deleted");

    // Reached after a failed script too, because that only prints a warning.
    if (chdir(cwd.c_str()) != 0) fatal_system_error(1, "couldn't chdir to %s", cwd.c_str());
    // The script's last result or error is dropped once the warning has used it, so it can't show
    // up in a later command's result.
    Tcl_ResetResult(interp);
    check_joint_names();
}

bool player_model_ready()
{
    // Only the root is required; a figure lacking other joints still counts as ready.
    return scene_node_exists(model.joint_names[root_joint]);
}

// These return references into the shared state, so a later run of a joint command changes the
// text behind them.
const std::string& get_root_node_name() { return model.joint_names[root_joint]; }
const std::string& get_left_shoulder_name() { return model.joint_names[left_shoulder_joint]; }
const std::string& get_right_shoulder_name() { return model.joint_names[right_shoulder_joint]; }
const std::string& get_left_hip_name() { return model.joint_names[left_hip_joint]; }
const std::string& get_right_hip_name() { return model.joint_names[right_hip_joint]; }
const std::string& get_left_knee_name() { return model.joint_names[left_knee_joint]; }
const std::string& get_right_knee_name() { return model.joint_names[right_knee_joint]; }
const std::string& get_left_ankle_name() { return model.joint_names[left_ankle_joint]; }
const std::string& get_right_ankle_name() { return model.joint_names[right_ankle_joint]; }
const std::string& get_neck_name() { return model.joint_names[neck_joint]; }
const std::string& get_head_name() { return model.joint_names[head_joint]; }
const std::string& get_tail_name() { return model.joint_names[tail_joint]; }

// Works out every joint's angle from the inputs alone, so equal inputs give equal angles whatever
// was posed before. A negative a is a turn to the left, p runs through one paddle stroke and k
// through one jump. The root joint is not touched here.
void pose_player_model(double a, bool braking, double p, double s, const vector3& local_force, double k)
{
    const double pi = std::numbers::pi;
    // The inputs are kept rather than the angles, since get_player_model_pose hands them out and
    // set_player_model_pose can derive the angles again.
    kiv_pose& last = model.last_pose;
    last.turn_animation = a;
    last.braking = braking;
    last.paddle_factor = p;
    last.speed = s;
    last.local_force = local_force;
    last.flap_factor = k;

    // Flippers: out to brake and on each paddle stroke, three flaps over a
    // jump, and the one on the inside of a turn spread further.
    const double stroke = std::sin(pi * p);
    const double spread = (braking ? 30.0 : 0.0) + 35 * stroke;
    // The shift by pi / 2 makes this 0 at k = 0, 30 at k = 1/6 and 0 again at k = 1/3, so that no
    // jump means no flap.
    const double flap = 30 * (0.5 + 0.5 * std::sin(6 * pi * k - pi / 2));
    // The cap holds before the flap is added: braking at mid-stroke gives 65, cut to 30, and a
    // flap can raise it to 60. With a = -0.5 and all else at rest, the left gets 15 and the right
    // 0.
    const double left_spread = std::min(spread + (a < 0 ? -30 * a : 0), 30.0) + flap;
    const double right_spread = std::min(spread + (a > 0 ? 30 * a : 0), 30.0) + flap;
    // The y angles have opposite signs so that the two flippers mirror each other.
    pose_joint(left_shoulder_joint, {{'z', left_spread}, {'y', -30 * stroke}});
    pose_joint(right_shoulder_joint, {{'z', right_spread}, {'y', 30 * stroke}});

    // Legs: the body gives with the force pressing it along its z axis; the
    // knees tuck with speed and kick in turn while paddling.
    const double o = std::clamp(-local_force.z / 300, -20.0, 20.0);
    const double t = std::min(35.0, s);
    // A full wave over one stroke, 1 at p = 0.25 and -1 at p = 0.75. It is added to one knee and
    // subtracted from the other, which makes the kicks alternate.
    const double g = std::sin(2 * pi * p);
    // A turn moves the hips apart: a = 0.5 with no force gives -15 on the left and -25 on the
    // right.
    pose_joint(left_hip_joint, {{'z', 10 * a - 20 + o}});
    pose_joint(right_hip_joint, {{'z', -20 - 10 * a + o}});
    // Going straight at speed 20 with p = 0.25 and no force, the left knee is at -10 - 20 + 20 =
    // -10 and the right at -10 - 20 - 20 = -50.
    pose_joint(left_knee_joint, {{'z', 10 * a - 10 - t + 20 * g + o}});
    pose_joint(right_knee_joint, {{'z', -10 - 10 * a - t - 20 * g + o}});

    // Goes from -20 at rest to 30 at speed 50 and stays there; both branches meet at 30, so the
    // ankle doesn't jump.
    const double ankle = s > 50 ? 30 : s - 20;
    pose_joint(left_ankle_joint, {{'z', ankle}});
    pose_joint(right_ankle_joint, {{'z', ankle}});

    pose_joint(tail_joint, {{'z', 20 * a}});
    pose_joint(neck_joint, {{'z', -50}});
    // The nod is fixed and only the sideways turn follows a: a = 1 gives -70.
    pose_joint(head_joint, {{'z', -30}, {'y', -70 * a}});
}

kiv_pose get_player_model_pose()
{
    kiv_pose pose = model.last_pose;
    // The root's transform is read from the scene graph at this moment, because posing never
    // records it. Without a root node, both matrices become the identity so that the caller still
    // gets a usable pair.
    if (!get_node_transform(get_root_node_name(), &pose.root, &pose.root_inverse)) {
        pose.root = pose.root_inverse = identity_matrix();
    }
    return pose;
}

void set_player_model_pose(const kiv_pose& pose)
{
    const std::string& root = get_root_node_name();
    // The reset comes first so that the saved transform doesn't add to the present one. A model
    // with no root node skips this and still has its other joints posed.
    if (reset_node_transform(root).empty()) transform_node(root, pose.root, pose.root_inverse);
    // This also stores the inputs as the last pose, so get_player_model_pose returns them
    // afterwards.
    pose_player_model(pose.turn_animation, pose.braking, pose.paddle_factor, pose.speed, pose.local_force,
                      pose.flap_factor);
}
