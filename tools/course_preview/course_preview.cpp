// glissora_course_preview: the picture of each course that the race
// selection shows, drawn by the game's own course rendering: from above
// and behind the start, looking down the course with Kiv on the start line,
// once in each light (sunny, cloudy, night). Runs during the build, after
// the content tool has made the courses.
//
//   glissora_course_preview --data DIR --scripts DIR [--course NAME]...
//   glissora_course_preview --data DIR --scripts DIR --course-dir FOLDER
//
// --data is the data directory being built (its courses/ and textures/);
// --scripts the folder of the hand-written data scripts (kiv.tcl for Kiv,
// textures.tcl for the shared textures the course scripts use). Writes
// DIR/textures/previews/<course>_<light>.rgb, a 4:3 view kept in 256 x 256, for every course
// of DIR/courses (or the ones named). Without a display it draws offscreen.
// A course that cannot be loaded gets no picture (the game then shows its
// "no_preview" picture) and makes the tool fail, so the build says so.
// --course-dir draws one course of a player's own, kept outside the data
// directory: FOLDER/preview_<light>.rgb, as the game looks for them there.
#include <GL/gl.h>
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "command_line.h"
#include "config/config.h"
#include "course/course_light.h"
#include "course/course_load.h"
#include "course/course_render.h"
#include "course/fog.h"
#include "course/surface.h"
#include "display.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "image.h"
#include "model/player_model.h"
#include "race/course_mgr.h"
#include "render/gl_util.h"
#include "render/screenshot.h"
#include "render/textures.h"
#include "runtime/game_state.h"
#include "runtime/startup.h"
#include "runtime/winsys.h"
#include "screens/race_scene.h"
#include "sgi_writer.h"
#include "sim/camera.h"
#include "sim/physics.h"

namespace fs = std::filesystem;

namespace {

// Drawn at twice the picture's size and filtered down, which smooths the
// edges of trees and terrain.
constexpr int picture_width = 256, picture_height = 192, oversample = 2;
constexpr int draw_width = picture_width * oversample, draw_height = picture_height * oversample;

// The camera: behind and above the start, looking at the ground this far
// down the course.
constexpr double eye_back = 7, eye_up = 3.5, look_ahead = 35;

constexpr const char* light_names[] = {"sunny", "cloudy", "night"};

struct options {
    fs::path data_dir, scripts_dir;
    std::vector<std::string> courses;
    fs::path course_dir;   // one course of the player's own, drawn into its folder
};

constexpr tools::tool_usage usage{
    "glissora_course_preview",
    "usage: glissora_course_preview --data DIR --scripts DIR [--course NAME]...\n"
    "       glissora_course_preview --data DIR --scripts DIR --course-dir FOLDER\n"
    "Writes DIR/textures/previews/<course>_<light>.rgb for every course (sunny,\n"
    "cloudy and night), as the race selection shows them; with --course-dir,\n"
    "FOLDER/preview_<light>.rgb for the course in FOLDER.\n"};

options parse_options(int argc, char** argv)
{
    options o;
    tools::command_line args(argc, argv, usage);
    while (args.next()) {
        if (args.is("--data")) o.data_dir = args.value();
        else if (args.is("--scripts")) o.scripts_dir = args.value();
        else if (args.is("--course")) o.courses.push_back(args.value());
        else if (args.is("--course-dir")) o.course_dir = args.value();
        else args.unknown();
    }
    if (o.data_dir.empty() || o.scripts_dir.empty()) usage("--data and --scripts are needed");
    o.data_dir = fs::absolute(o.data_dir);
    o.scripts_dir = fs::absolute(o.scripts_dir);
    if (!o.course_dir.empty()) {
        if (!o.courses.empty()) usage("--course and --course-dir do not go together");
        o.course_dir = fs::absolute(o.course_dir).lexically_normal();
        if (!o.course_dir.has_filename()) o.course_dir = o.course_dir.parent_path();
        o.courses.push_back(o.course_dir.filename().string());
    } else if (o.courses.empty()) {
        for (const auto& entry : fs::directory_iterator(o.data_dir / "courses")) {
            if (fs::is_regular_file(entry.path() / "course.tcl")) o.courses.push_back(entry.path().filename().string());
        }
        std::sort(o.courses.begin(), o.courses.end());
    }
    return o;
}

// The game's start-up, as far as drawing a course needs it, off screen:
// Kiv's model and the shared textures' script from the hand-written
// scripts (the rest of the start-up script would load the pictures this
// tool is making).
void start_preview_game(const options& o)
{
    start_game({.data_dir = o.data_dir.string(),
                .configure = [] { config_set_draw_particles(false); },
                .window = game_window::hidden,
                .width = draw_width,
                .height = draw_height,
                .scripts = {"textures.tcl"},
                .scripts_dir = o.scripts_dir.string()});
}

vector3 unit(const vector3& v)
{
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? vector3{v.x / l, v.y / l, v.z / l} : v;
}

// Kiv on the start line, then the view from behind and above him.
void draw_preview()
{
    double start_x = 0, start_z = 0;
    get_start_pt(&start_x, &start_z);
    double width = 0, length = 0;
    get_course_dimensions(&width, &length);
    // The camera must stand over the course (z below 0), with Kiv ahead
    // of it: near the top edge both move down the course a little.
    const double eye_z = std::min(start_z + eye_back, -0.5);
    const double kiv_z = eye_z - eye_back;
    player_state& player = game_state.players[0];
    player.position = make_point3(start_x, 0, kiv_z);
    init_physics(player);
    player.velocity = make_vector3(0, 0, -3);
    player.orientation_valid = 0;
    advance_player(player, 1e-13);

    const double ahead_z = std::max(kiv_z - look_ahead, -length + 1);
    const point3 eye = make_point3(start_x, surface_height_at(start_x, eye_z) + eye_up, eye_z);
    const point3 target = make_point3(start_x, surface_height_at(start_x, ahead_z), ahead_z);
    const vector3 direction = unit({target.x - eye.x, target.y - eye.y, target.z - eye.z});
    const vector3 right = unit(cross_product(direction, vector3{0, 1, 0}));
    player.view.position = eye;
    player.view.direction = direction;
    player.view.up = cross_product(right, direction);
    player.view.initialised = 1;

    config_set_x_resolution(draw_width);
    config_set_y_resolution(draw_height);
    reshape(draw_width, draw_height);
    setup_fog();
    clear_course_frame();
    build_view_matrices(player);
    load_view_matrix(player);
    draw_course_from_view(player);
    draw_racer();
    glFinish();
}

content::image read_picture()
{
    // Read rows from the top; drawn row y is the window's row y from the bottom.
    const std::vector<std::uint8_t> pixels = read_frame_rgb(0, 0, draw_width, draw_height);
    content::float_image drawn(draw_width, draw_height);
    for (int y = 0; y < draw_height; ++y) {
        for (int x = 0; x < draw_width; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(draw_height - 1 - y) * draw_width + x) * 3];
            drawn.at(x, y) = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, 1};
        }
    }
    // Drawn 4:3 and kept as a power-of-two square, which the race
    // selection draws back into its 4:3 box.
    return content::to_image(content::stretch_to_height(content::downsample(drawn, oversample), picture_width), 3,
                             0.5);
}

}  // namespace

int main(int argc, char** argv)
{
    const options o = parse_options(argc, argv);
    // A hidden window's context: on the display when there is one; without
    // one (a build on a machine without X) offscreen, or else on a private
    // Xvfb. The game does without the pictures (it shows "no_preview").
    std::string problem;
    if (!winsys_open_hidden_window(draw_width, draw_height, &problem)) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') problem = ensure_display();
        if (problem.empty() && !winsys_open_hidden_window(draw_width, draw_height, &problem)) {
            problem = "no OpenGL context: " + problem;
        }
        if (!problem.empty()) {
            std::fprintf(stderr, "glissora_course_preview: warning: %s; the courses get no pictures\n",
                         problem.c_str());
            return 0;
        }
    }
    try {
        Tcl_FindExecutable(argv[0]);
        start_preview_game(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glissora_course_preview: %s\n", e.what());
        return 1;
    }

    // A player's course is found in its own folder's parent.
    if (!o.course_dir.empty()) set_player_courses_dir(o.course_dir.parent_path().string());
    const fs::path out_dir = o.course_dir.empty() ? o.data_dir / "textures" / "previews" : o.course_dir;
    fs::create_directories(out_dir);
    int failures = 0;
    for (const std::string& course : o.courses) {
        for (int light = race_sunny; light <= race_night; ++light) {
            game_state.current_race = {};
            game_state.current_race.course = course;
            game_state.current_race.conditions = light;
            std::string error;
            if (!try_load_course(course, &error)) {
                std::fprintf(stderr, "glissora_course_preview: couldn't load course %s: %s\n", course.c_str(),
                             error.c_str());
                ++failures;
                break;
            }
            set_course_mirroring(false);
            draw_preview();
            const std::string name = course + "_" + light_names[light];
            const fs::path path =
                out_dir / (o.course_dir.empty() ? name + ".rgb" : std::string("preview_") + light_names[light] + ".rgb");
            try {
                content::write_file(path, content::encode_sgi(read_picture(), content::sgi_storage::run_length, name));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "glissora_course_preview: %s\n", e.what());
                ++failures;
            }
        }
    }
    check_gl_error();
    return failures == 0 ? 0 : 1;
}
