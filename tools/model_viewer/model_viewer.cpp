// glissora_model_viewer: builds Kiv from the data directory's kiv.tcl with
// the game's own model commands, poses him as the physics would, and
// writes pictures of him on a snowy ground under a light from the front:
// close views from the front, side, back, three-quarter and above, and the
// view from the racing camera a few metres behind him.
//
//   glissora_model_viewer --data DIR [--out DIR] [--divisions 3,6,10]
//
// Writes OUT/d<divisions>_<view>_<pose>.ppm (OUT defaults to ".").
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "config/config.h"
#include "course/course_light.h"
#include "foundation/math.h"
#include "foundation/script.h"
#include "model/player_model.h"
#include "model/scene_graph.h"
#include "render/gl_util.h"
#include "render/screenshot.h"
#include "runtime/game_state.h"
#include "runtime/startup.h"

namespace {

struct options {
    std::string data_dir, out = ".";
    std::vector<int> divisions = {3, 6, 10};
};

constexpr tools::tool_usage usage{"glissora_model_viewer",
                                  "usage: glissora_model_viewer --data DIR [--out DIR] [--divisions 3,6,10]\n"};

options parse_options(int argc, char** argv)
{
    options o;
    tools::command_line args(argc, argv, usage);
    while (args.next()) {
        if (args.is("--data")) o.data_dir = args.value();
        else if (args.is("--out")) o.out = args.value();
        else if (args.is("--divisions")) {
            o.divisions.clear();
            for (const std::string& item : args.list()) o.divisions.push_back(std::atoi(item.c_str()));
        } else {
            args.unknown();
        }
    }
    if (o.data_dir.empty()) usage("--data is needed");
    return o;
}

void write_ppm(const std::string& path, int width, int height)
{
    if (write_frame_ppm(path, 0, 0, width, height) != nullptr) {
        std::fprintf(stderr, "glissora_model_viewer: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Builds the model afresh: sphere divisions are fixed when a node is made.
void build_model(const std::string& data_dir, int divisions)
{
    config_set_kiv_sphere_divisions(divisions);
    reset_scene_graph();
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr || chdir(data_dir.c_str()) != 0) {
        std::fprintf(stderr, "glissora_model_viewer: cannot enter %s\n", data_dir.c_str());
        std::exit(1);
    }
    if (Tcl_EvalFile(script_interp(), "kiv.tcl") != TCL_OK) {
        std::fprintf(stderr, "glissora_model_viewer: kiv.tcl: %s\n", Tcl_GetStringResult(script_interp()));
        std::exit(1);
    }
    if (chdir(cwd) != 0) std::exit(1);
    if (!player_model_ready()) {
        std::fprintf(stderr, "glissora_model_viewer: kiv.tcl names no root node\n");
        std::exit(1);
    }
}

// What the physics hands the model: steering, brake, paddle stroke, speed,
// flap, and whether he is in the air.
struct pose {
    const char* name;
    double turn;
    bool braking;
    double paddle;
    double speed;
    double flap;
    bool airborne;
};

constexpr pose poses[] = {
    {"straight", 0, false, 0, 15, 0, false},   {"steer_left", -1, false, 0, 15, 0, false},
    {"steer_right", 1, false, 0, 15, 0, false}, {"braking", 0, true, 0, 10, 0, false},
    {"paddling", 0, false, 0.4, 5, 0, false},  {"flying", 0, false, 0, 20, 1.0 / 6, true},
};

// How far above the snow a pose is drawn.
double lift(const pose& p) { return p.airborne ? 0.45 : 0; }

// Poses the joints and places the root as the physics does: 0.33 above the
// snow, travelling along -z, leaning into the turn.
void place_kiv(const pose& p)
{
    pose_player_model(p.turn, p.braking, p.paddle, p.speed, {0, 0, p.airborne ? 0.0 : 700.0}, p.flap);
    const std::string& root = get_root_node_name();
    reset_node_transform(root);
    translate_node(root, {0, 0.33 + lift(p), 0});
    const vector3 forward = {0, 0, -1};
    const matrix4 lean = rotation_about_axis(forward, p.turn * (p.braking ? 55 : 30));
    const vector3 down = transform_vector(lean, {0, -1, 0});
    const basis_matrix_pair frame = basis_matrices(cross_product(forward, down), forward, down);
    transform_node(root, frame.basis, frame.inverse);
}

struct view {
    const char* name;
    point3 eye, look;
    double fov;
    int width, height;
};

constexpr view close_views[] = {
    {"front", {0, 0.45, -1.5}, {0, 0.2, 0}, 40, 480, 360},
    {"side", {1.6, 0.4, 0}, {0, 0.2, 0}, 40, 480, 360},
    {"back", {0, 0.6, 1.6}, {0, 0.2, 0}, 40, 480, 360},
    {"three_quarter", {1.1, 0.75, -1.05}, {0, 0.2, 0}, 40, 480, 360},
    {"above", {0, 2.0, 0.25}, {0, 0.2, 0}, 40, 480, 360},
};
// Where the game's camera sits while racing: behind, above, looking down
// the course.
constexpr view racing_view = {"racing", {0, 1.5, 3.0}, {0, 0.2, -2.5}, 60, 640, 400};

// A snow field of 0.5 m squares in two faint shades, so size and position
// can be judged.
void draw_ground()
{
    set_render_mode(kiv_mode);
    glDisable(GL_CULL_FACE);
    glNormal3d(0, 1, 0);
    glBegin(GL_QUADS);
    for (int i = -40; i < 40; i++) {
        for (int j = -60; j < 20; j++) {
            const double shade = (i + j) % 2 == 0 ? 0.93 : 0.88;
            set_material({shade, shade + 0.01, shade + 0.04, 1}, {0.1, 0.1, 0.1, 1}, 10);
            const double x = i * 0.5, z = j * 0.5;
            glVertex3d(x, 0, z);
            glVertex3d(x, 0, z + 0.5);
            glVertex3d(x + 0.5, 0, z + 0.5);
            glVertex3d(x + 0.5, 0, z);
        }
    }
    glEnd();
}

void render(const view& v, const pose& p, const std::string& path)
{
    glViewport(0, 0, v.width, v.height);
    glClearColor(0.62f, 0.72f, 0.84f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(v.fov, static_cast<double>(v.width) / v.height, 0.05, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The camera rises with him.
    const double up = lift(p);
    gluLookAt(v.eye.x, v.eye.y + up, v.eye.z, v.look.x, v.look.y + up, v.look.z, 0, 1, 0);
    setup_course_lighting();
    draw_ground();
    place_kiv(p);
    draw_player_model();
    glFinish();
    write_ppm(path, v.width, v.height);
    std::printf("wrote %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    const options opt = parse_options(argc, argv);
    // The game's start-up without its content: the model is built below,
    // once for each division count.
    Tcl_FindExecutable(argv[0]);
    game_start start;
    start.data_dir = opt.data_dir;
    start.window = game_window::hidden;
    start.width = 800;
    start.height = 600;
    start.model = false;
    start.data_scripts = false;
    start_game(start);
    register_player_model_commands(script_interp());

    // A low sun ahead and to the right of him, a cool fill from behind and
    // a bluish sky.
    reset_course_lights();
    const char* lights =
        "kiv_course_light 0 -on -position {0.6 1.0 -1.0 0} -diffuse {0.9 0.88 0.82 1} -specular {0.9 0.9 0.9 1}"
        " -ambient {0.32 0.34 0.40 1}\n"
        "kiv_course_light 1 -on -position {-0.5 0.6 1.0 0} -diffuse {0.35 0.38 0.45 1}\n";
    if (Tcl_Eval(script_interp(), lights) != TCL_OK) {
        std::fprintf(stderr, "glissora_model_viewer: %s\n", Tcl_GetStringResult(script_interp()));
        return 1;
    }

    for (int d : opt.divisions) {
        build_model(opt.data_dir, d);
        const std::string prefix = opt.out + "/d" + std::to_string(d) + "_";
        for (const view& v : close_views) render(v, poses[0], prefix + v.name + "_straight.ppm");
        for (const pose& p : poses) {
            render(racing_view, p, prefix + "racing_" + p.name + ".ppm");
            if (&p != &poses[0]) render(close_views[3], p, prefix + "three_quarter_" + p.name + ".ppm");
            if (&p != &poses[0]) render(close_views[2], p, prefix + "back_" + p.name + ".ppm");
        }
    }
    check_gl_error();
    return 0;
}
