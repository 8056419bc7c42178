// glissora_content_preview: review pictures of the generated content, drawn
// by the game's own code in a hidden window after the data folder's
// start-up script has loaded everything, for the contact sheet
// (tools/contact_sheet.sh):
//
//   ground_{snow,ice,rock}.ppm       the racing camera over a plain slope of
//                                    one terrain (ice with its sky reflection)
//   course_{sunny,cloudy,night}.ppm  a small review course with ice, a rock
//                                    band, trees and herring, Kiv a few
//                                    seconds into his run with his tracks
//                                    behind him, in each light
//   sky_corner_{sunny,cloudy,night}.ppm  looking up where four faces of the
//                                    sky box meet
//   text_over_race.ppm               the race display and the screens' font
//                                    bindings over a race
//
//   glissora_content_preview DATA_DIR OUT_DIR
//
// The review courses are made by the content tool's own course generator
// into a folder of their own, removed at the end. Without a display the
// pictures are drawn through SDL's offscreen driver.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string>

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "config/config.h"
#include "course/course_load.h"
#include "course/course_render.h"
#include "course/fog.h"
#include "course/surface.h"
#include "foundation/diag.h"
#include "model/player_model.h"
#include "player_course.h"
#include "race/course_mgr.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/hud.h"
#include "render/screenshot.h"
#include "render/textures.h"
#include "runtime/game_state.h"
#include "runtime/startup.h"
#include "screens/race_scene.h"
#include "sim/camera.h"
#include "sim/physics.h"
#include "sim/track_marks.h"

namespace fs = std::filesystem;

namespace {

constexpr int picture_width = 640, picture_height = 400;
constexpr const char* light_names[] = {"sunny", "cloudy", "night"};   // race_sunny, race_cloudy, race_night

// The review courses: plain 20 degree slopes of one terrain, straight and
// wide with nothing on them, and a short course with what a race meets.
struct review_course {
    const char* name;
    const char* recipe;
};
constexpr const char* plain_slope = "size 40 160\nangle 20\nswing 0 150\ncorridor 15\nbank 0 10\nwall 0\ntrees 0 4\nherring 500\n";
const review_course ground_courses[] = {
    {"snow", ""},
    {"ice", "ice 0 220\nicefield 0 220 20\n"},
    {"rock", "rock 0 220 0\n"},
};
constexpr const char* course_recipe = "name review_course\ntitle \"Review Course\"\nsize 40 200\nangle 27\n"
                                      "swing 2 120\nherring 4\ntrees 0.7 4\n"
                                      "mix spruce 1 snowy_fir 1 pine 1 bare_tree 1\nice 30 70\nrock 90 96 4\n";

void fail(const std::string& problem)
{
    throw std::runtime_error(problem);
}

// The game's start-up, as far as drawing a race needs it, in a hidden
// window of the pictures' size.
void start_preview_game(const char* argv0, const fs::path& data)
{
    Tcl_FindExecutable(argv0);
    game_start start;
    start.data_dir = data.string();
    start.window = game_window::hidden;
    start.width = picture_width;
    start.height = picture_height;
    start.configure = [] { config_set_draw_kiv_shadow(true); };
    start_game(start);
}

void make_course(const fs::path& folder, const std::string& name, const std::string& recipe)
{
    const fs::path file = folder / (name + ".recipe");
    FILE* f = std::fopen(file.c_str(), "w");
    if (f == nullptr || std::fputs(recipe.c_str(), f) < 0 || std::fclose(f) != 0) fail("cannot write " + file.string());
    content::make_player_course(file, folder);
}

void load(const std::string& course, int light)
{
    game_state.current_race = {};
    game_state.current_race.course = course;
    game_state.current_race.conditions = light;
    std::string error;
    if (!try_load_course(course, &error)) fail("course " + course + ": " + error);
}

// Kiv at distance d on the course's start line, facing down it, the
// racing camera settled behind him.
player_state& place_kiv(double d)
{
    player_state& player = game_state.players[0];
    double x, z;
    get_start_pt(&x, &z);
    player.position = make_point3(x, 0, -d);
    init_physics(player);
    player.velocity = make_vector3(0, 0, -4);
    player.orientation_valid = 0;
    advance_player(player, 1e-13);
    select_view_mode(player, view_follow);
    player.view.initialised = 0;
    return player;
}

void begin_picture()
{
    config_set_x_resolution(picture_width);
    config_set_y_resolution(picture_height);
    reshape(picture_width, picture_height);
    setup_fog();
    clear_course_frame();
}

void save(const fs::path& path)
{
    glFinish();
    if (const char* problem = write_frame_ppm(path.string(), 0, 0, picture_width, picture_height))
        fail(path.string() + ": " + problem);
}

void draw_ground(const std::string& course, const fs::path& out)
{
    load(course, race_sunny);
    player_state& player = place_kiv(40);
    begin_picture();
    draw_course_view(player, 1e-13);
    save(out);
}

// A few seconds of a race from the start: Kiv collects the herring in his
// way and leaves his tracks, the camera following as in a race.
player_state& race_a_little(double seconds)
{
    player_state& player = place_kiv(3);
    const double dt = 1.0 / 60;
    for (game_state.time = 0; game_state.time < seconds; game_state.time += dt) {
        advance_player(player, dt);
        add_track_mark(player, dt);
        update_camera(player, dt);
    }
    return player;
}

void draw_course(int light, const fs::path& out)
{
    load("review_course", light);
    player_state& player = race_a_little(3.5);
    begin_picture();
    draw_course_view(player, 1.0 / 60);
    draw_racer();
    save(out);
}

// From the start, looking up across the diagonal where the front and left
// faces meet the top.
void draw_sky_corner(int light, const fs::path& out)
{
    load("review_course", light);
    player_state& player = place_kiv(3);
    const double yaw = -45 * std::numbers::pi / 180, pitch = 30 * std::numbers::pi / 180;
    const vector3 direction =
        make_vector3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
    const vector3 right = make_vector3(std::cos(yaw), 0, std::sin(yaw));
    player.view.position = make_point3(player.position.x, player.position.y + 1.5, player.position.z);
    player.view.direction = direction;
    player.view.up = cross_product(right, direction);
    player.view.initialised = 1;
    begin_picture();
    load_view_matrix(player);
    draw_course_from_view(player);
    save(out);
}

// The race display, then one line in each kind of binding the screens
// use, from the largest down, each in its own size and colour.
double text_line = 0;
overlay_position at_text_line(int, int) { return {16, text_line}; }

void draw_text_over_race(const fs::path& out)
{
    load("review_course", race_sunny);
    player_state& player = race_a_little(2.0);
    begin_picture();
    draw_course_view(player, 1.0 / 60);
    draw_racer();
    const double speed = std::sqrt(dot_product(player.velocity, player.velocity));
    draw_hud({speed, player.controls.jump_charge, player.herring}, 83.45);
    const struct {
        const char* binding;
        const char* text;
    } lines[] = {
        {"race_over", "Race Over"},
        {"credits_h2", "Credits: heading 28 px"},
        {"race_stats", "Herring: 12   Score: 004200"},
        {"listbox_item", "\xC0\xC9\xCE\xD5\xDC \xE7\xF1\xF8\xDF \xBF\xA1 \xAB\xBB \xA3\xA5\xA9 0123456789"},
        {"credits_text", "The quick brown fox jumps over the lazy penguin"},
        {"race_description", "Kiv glisse! A description at 16 px"},
        {"credits_text_small", "14 px: credits and small print"},
        {"race_requirements", "12 px narrow: the race's requirements"},
    };
    text_line = 250;
    for (const auto& line : lines) {
        draw_race_overlay_text(line.binding, line.text, at_text_line);
        text_line -= 32;
    }
    save(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: glissora_content_preview DATA_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path data = fs::absolute(argv[1]), out = fs::absolute(argv[2]);
    fs::path courses;
    try {
        fs::create_directories(out);
        char folder[] = "/tmp/glissora_preview_courses.XXXXXX";
        if (mkdtemp(folder) == nullptr) fail("cannot make a folder for the review courses");
        courses = folder;
        for (const review_course& c : ground_courses)
            make_course(courses, std::string("review_") + c.name,
                        std::string("name review_") + c.name + "\n" + plain_slope + c.recipe);
        make_course(courses, "review_course", course_recipe);

        start_preview_game(argv[0], data);
        set_player_courses_dir(courses.string());
        for (const review_course& c : ground_courses)
            draw_ground(std::string("review_") + c.name, out / (std::string("ground_") + c.name + ".ppm"));
        for (int light = race_sunny; light <= race_night; ++light) {
            draw_course(light, out / (std::string("course_") + light_names[light] + ".ppm"));
            draw_sky_corner(light, out / (std::string("sky_corner_") + light_names[light] + ".ppm"));
        }
        draw_text_over_race(out / "text_over_race.ppm");
        check_gl_error();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glissora_content_preview: %s\n", e.what());
        if (!courses.empty()) fs::remove_all(courses);
        return 1;
    }
    fs::remove_all(courses);
    return 0;
}
