// glissora_course_viewer: loads a course through the game's own start-up
// script and load_course, and writes pictures of it without the racing
// mode: a map seen from straight above (the course cut into strips laid
// side by side, trees, herring, flags, reset points and the start marked)
// and views from a racer's camera at chosen distances down the course,
// drawn by the game's own race rendering: what a player sees there.
//
//   glissora_course_viewer --data DIR --course NAME [--conditions sunny|cloudy|night]
//                          [--mirrored] [--out PREFIX] [--at D1,D2,...]
//
// Writes PREFIX_top.ppm and PREFIX_at_<D>.ppm (PREFIX defaults to NAME).
// NAME is an installed course, else one in the player's own courses folder
// (~/.local/share/Glissora/courses), as the game finds them.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "config/config.h"
#include "course/course_light.h"
#include "course/course_load.h"
#include "course/course_render.h"
#include "course/fog.h"
#include "course/surface.h"
#include "course/trees.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "model/player_model.h"
#include "race/course_mgr.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/screenshot.h"
#include "render/textures.h"
#include "runtime/game_state.h"
#include "runtime/startup.h"
#include "screens/race_scene.h"
#include "sim/camera.h"
#include "sim/physics.h"

namespace {

struct options {
    std::string data_dir, course, out;
    int conditions = race_sunny;
    bool mirrored = false;
    std::vector<double> at;
};

constexpr tools::tool_usage usage{
    "glissora_course_viewer",
    "usage: glissora_course_viewer --data DIR --course NAME [--conditions sunny|cloudy|night]\n"
    "                              [--mirrored] [--out PREFIX] [--at D1,D2,...]\n"
    "Writes PREFIX_top.ppm, a map of the course, and PREFIX_at_<D>.ppm, the view from\n"
    "a racer's camera D metres down the course (default: five places from top to bottom).\n"
    "NAME is one of the game's courses, else one of your own in the courses folder of\n"
    "your Glissora directory (~/.local/share/Glissora/courses).\n"};

// In the order of race_sunny, race_cloudy, race_night.
constexpr const char* condition_names[] = {"sunny", "cloudy", "night"};

options parse_options(int argc, char** argv)
{
    options o;
    tools::command_line args(argc, argv, usage);
    while (args.next()) {
        if (args.is("--data")) o.data_dir = args.value();
        else if (args.is("--course")) o.course = args.value();
        else if (args.is("--out")) o.out = args.value();
        else if (args.is("--mirrored")) o.mirrored = true;
        else if (args.is("--conditions")) {
            o.conditions = args.choice(condition_names, "conditions are sunny, cloudy or night");
        } else if (args.is("--at")) {
            for (const std::string& item : args.list()) o.at.push_back(std::atof(item.c_str()));
        } else {
            args.unknown();
        }
    }
    if (o.data_dir.empty() || o.course.empty()) usage("--data and --course are needed");
    if (o.out.empty()) o.out = o.course;
    return o;
}

// ------------------------------------------------------------ pictures

void write_ppm(const std::string& path, int x, int y, int width, int height)
{
    if (write_frame_ppm(path, x, y, width, height) != nullptr) {
        std::fprintf(stderr, "glissora_course_viewer: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::printf("wrote %s (%d x %d)\n", path.c_str(), width, height);
}

// ------------------------------------------------------------ terrain

// Every grid cell's two triangles, split along the diagonal whose corners
// have an even i + j, each listed counter-clockwise seen from above.
std::vector<GLuint> terrain_triangles()
{
    int nx, ny;
    get_course_divisions(&nx, &ny);
    const auto vertices = get_course_vertex_array();
    std::vector<GLuint> out;
    auto add = [&](int a, int b, int c) {
        const terrain_vertex &p = vertices[a], &q = vertices[b], &r = vertices[c];
        const double ux = q.x - p.x, uz = q.z - p.z, vx = r.x - p.x, vz = r.z - p.z;
        const double up = uz * vx - ux * vz;   // y of (q - p) x (r - p)
        if (up > 0) out.insert(out.end(), {GLuint(a), GLuint(b), GLuint(c)});
        else out.insert(out.end(), {GLuint(a), GLuint(c), GLuint(b)});
    };
    for (int j = 0; j + 1 < ny; ++j) {
        for (int i = 0; i + 1 < nx; ++i) {
            const int a = i + j * nx, b = a + 1, c = a + nx, d = c + 1;
            if ((i + j) % 2 == 0) {   // diagonal a-d
                add(a, b, d);
                add(a, d, c);
            } else {                  // diagonal b-c
                add(a, b, c);
                add(b, d, c);
            }
        }
    }
    return out;
}

// Draws the terrain once per terrain type, each triangle in every pass of
// a type it touches, with vertex alpha fading a type out towards vertices
// of lower types: the game's terrain blending, over the whole grid.
void draw_terrain(const std::vector<GLuint>& triangles)
{
    set_render_mode(course_mode);
    const GLfloat s_plane[4] = {1.0f / 6, 0, 0, 0}, t_plane[4] = {0, 0, 1.0f / 6, 0};
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s_plane);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t_plane);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    set_material({1, 1, 1, 1}, {0, 0, 0, 1}, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    auto vertices = get_course_vertex_array();
    const auto terrains = get_course_terrains();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(terrain_vertex), &vertices[0].x);
    glNormalPointer(GL_FLOAT, sizeof(terrain_vertex), &vertices[0].nx);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(terrain_vertex), &vertices[0].r);
    const char* bindings[num_terrain_types] = {"ice", "rock", "snow"};
    std::vector<GLuint> pass;
    for (int t = 0; t < num_terrain_types; ++t) {
        pass.clear();
        for (std::size_t k = 0; k < triangles.size(); k += 3) {
            const GLuint a = triangles[k], b = triangles[k + 1], c = triangles[k + 2];
            if (terrains[a] != t && terrains[b] != t && terrains[c] != t) continue;
            pass.insert(pass.end(), {a, b, c});
            for (GLuint v : {a, b, c}) vertices[v].a = terrains[v] >= t ? 255 : 0;
        }
        if (pass.empty()) continue;
        GLuint id = 0;
        get_texture_binding(bindings[t], &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(pass.size()), GL_UNSIGNED_INT, pass.data());
    }
    for (terrain_vertex& v : vertices) v.a = 255;
    glDisableClientState(GL_COLOR_ARRAY);
}

// ------------------------------------------------------------ the view from the racer's camera

// Where a racer on the line would be at distance d: the mean x of the
// herring within a few metres, or the start point, or the middle.
double line_x_near(double d)
{
    double width, length;
    get_course_dimensions(&width, &length);
    double sum = 0;
    int n = 0;
    const auto types = get_item_types();
    for (const item_instance& it : get_items()) {
        if (it.collectable < 0 || types[it.item_type].name != "herring") continue;
        if (std::fabs(-it.position.z - d) < 9) sum += it.position.x, ++n;
    }
    if (n > 0) return sum / n;
    double sx, sz;
    get_start_pt(&sx, &sz);
    return d < 10 && sx > 0 ? sx : width / 2;
}

// The view a player has at distance d: Kiv placed on the line there and
// the game's camera, course drawing, Kiv and his shadow, exactly as a
// racing frame draws them (without the race display).
void render_view(double d, int width, int height)
{
    player_state& player = game_state.players[0];
    const double x = line_x_near(d), ahead = line_x_near(d + 14);
    player.position = make_point3(x, 0, -d);
    init_physics(player);
    // Heading for the line a little further down.
    player.velocity = scale_vector(4, make_vector3(ahead - x, 0, -14));
    player.orientation_valid = 0;
    advance_player(player, 1e-13);
    select_view_mode(player, view_follow);
    player.view.initialised = 0;

    config_set_x_resolution(width);
    config_set_y_resolution(height);
    reshape(width, height);
    setup_fog();
    clear_course_frame();
    draw_course_view(player, 1e-13);
    draw_racer();
}

// ------------------------------------------------------------ the map

struct strip_layout {
    int strips = 1;
    double scale = 1;      // pixels per metre
    int strip_width = 0, gap = 0, width = 0, height = 0;
};

strip_layout plan_strips(double course_width, double course_length, int max_width, int max_height)
{
    strip_layout best;
    best.scale = 0;
    for (int n = 1; n <= 12; ++n) {
        const double s = std::min(max_height / (course_length / n), max_width / (n * (course_width + 6.0)));
        if (s > best.scale) best.strips = n, best.scale = s;
    }
    best.strip_width = static_cast<int>(std::ceil(course_width * best.scale));
    best.gap = std::max(4, static_cast<int>(6 * best.scale));
    best.width = best.strips * best.strip_width + (best.strips - 1) * best.gap;
    best.height = static_cast<int>(std::ceil(course_length / best.strips * best.scale));
    return best;
}

void disc(double x, double z, double y, double radius, int sides = 12)
{
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(x, y, z);
    for (int k = 0; k <= sides; ++k) {
        const double a = 2 * M_PI * k / sides;
        glVertex3d(x + radius * std::cos(a), y, z + radius * std::sin(a));
    }
    glEnd();
}

void tree_colour(const std::string& name)
{
    if (name == "spruce") glColor3f(0.06f, 0.32f, 0.16f);
    else if (name == "snowy_fir") glColor3f(0.35f, 0.55f, 0.50f);
    else if (name == "pine") glColor3f(0.16f, 0.40f, 0.10f);
    else if (name == "bare_tree") glColor3f(0.42f, 0.30f, 0.20f);
    else glColor3f(0.1f, 0.3f, 0.1f);
}

// Markers drawn flat above the terrain: trees as discs of their crown
// size, herring as gold dots with a dark rim, flags as coloured squares,
// reset points as magenta rings, the start as a white dot.
void draw_markers(double top)
{
    set_render_mode(text_mode);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    const double y = top;
    for (const tree_instance& t : get_trees()) {
        glColor3f(0.02f, 0.08f, 0.04f);
        disc(t.position.x, t.position.z, y, t.diameter * 0.42 + 0.25);
        tree_colour(get_tree_name(t.tree_type));
        disc(t.position.x, t.position.z, y, t.diameter * 0.42);
    }
    const auto types = get_item_types();
    for (const item_instance& it : get_items()) {
        const item_type& type = types[it.item_type];
        const double x = it.position.x, z = it.position.z;
        if (type.reset_point) {
            glColor3f(1.0f, 0.1f, 0.9f);
            disc(x, z, y, 1.6, 16);
            glColor3f(0.2f, 0.0f, 0.2f);
            disc(x, z, y, 1.0, 16);
        } else if (type.name.rfind("flag", 0) == 0) {
            glColor3f(0.05f, 0.05f, 0.05f);
            disc(x, z, y, 1.1, 4);
            if (type.name == "flag_blue") glColor3f(0.15f, 0.35f, 1.0f);
            else glColor3f(1.0f, 0.15f, 0.1f);
            disc(x, z, y, 0.8, 4);
        } else {
            glColor3f(0.25f, 0.15f, 0.0f);
            disc(x, z, y, 0.75);
            if (type.name == "herring") glColor3f(1.0f, 0.84f, 0.1f);
            else glColor3f(1.0f, 0.5f, 0.05f);
            disc(x, z, y, 0.55);
        }
    }
    double sx, sz;
    get_start_pt(&sx, &sz);
    glColor3f(0, 0, 0);
    disc(sx, sz, y, 1.8, 16);
    glColor3f(1, 1, 1);
    disc(sx, sz, y, 1.3, 16);
    glEnable(GL_DEPTH_TEST);
}

void draw_distance_ticks(double width, double from, double to, double top)
{
    set_render_mode(text_mode);
    glDisable(GL_FOG);
    glColor3f(0.1f, 0.1f, 0.15f);
    glBegin(GL_QUADS);
    for (double d = std::ceil(from / 50) * 50; d <= to; d += 50) {
        const double len = std::fmod(d, 100.0) == 0 ? 5 : 2.5, half = 0.35;
        for (double x0 : {0.0, width - len}) {
            glVertex3d(x0, top, -d - half);
            glVertex3d(x0 + len, top, -d - half);
            glVertex3d(x0 + len, top, -d + half);
            glVertex3d(x0, top, -d + half);
        }
    }
    glEnd();
}

void render_map(const std::vector<GLuint>& triangles, const strip_layout& plan)
{
    double width, length;
    get_course_dimensions(&width, &length);
    const double top = get_terrain_max_height(0) + 50, bottom = get_terrain_base_height(length) - 50;
    glClearColor(0.11f, 0.13f, 0.19f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const double strip_length = length / plan.strips;
    for (int s = 0; s < plan.strips; ++s) {
        const double from = s * strip_length, to = from + strip_length;
        glViewport(s * (plan.strip_width + plan.gap), 0, plan.strip_width, plan.height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Seen from straight above with the top of the course up, which
        // puts x = 0 on the right (as the course images have it): eye x is
        // -x, eye y is z and eye z (towards the viewer) is y.
        glOrtho(-plan.strip_width / plan.scale, 0, -to, -from, -(top + 1), -(bottom - 1));
        glMatrixMode(GL_MODELVIEW);
        const GLdouble from_above[16] = {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        glLoadMatrixd(from_above);
        glDisable(GL_FOG);
        setup_course_lighting();
        draw_terrain(triangles);
        glDisable(GL_FOG);
        draw_markers(top);
        draw_distance_ticks(width, from, to, top);
    }
}

long peak_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    const options opt = parse_options(argc, argv);
    const int view_w = 960, view_h = 600;

    const int window_w = 1600, window_h = 1000;

    // The game's start-up, as far as courses need it, drawing off screen.
    Tcl_FindExecutable(argv[0]);
    game_start game;
    game.data_dir = opt.data_dir;
    game.window = game_window::hidden;
    game.width = window_w;
    game.height = window_h;
    game.configure = [&opt] { game_state.current_race.conditions = opt.conditions; };
    // A course the game does not have is looked for among the player's.
    game.player_courses = true;
    start_game(game);

    const long rss_before = peak_rss_kb();
    const auto start = std::chrono::steady_clock::now();
    load_course(opt.course);
    const double load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    set_course_mirroring(opt.mirrored);
    int nx, ny;
    get_course_divisions(&nx, &ny);
    double width, length, play_width, play_length;
    get_course_dimensions(&width, &length);
    get_play_dimensions(&play_width, &play_length);
    std::printf("%s: %s, %.0f x %.0f m (play %.0f x %.0f), grid %d x %d, slope %.1f degrees\n", opt.course.c_str(),
                get_course_name().value_or("(no name)").c_str(), width, length, play_width, play_length, nx, ny,
                get_course_angle());
    int herring = 0, resets = 0, flags = 0;
    for (const item_instance& it : get_items()) {
        const item_type& type = get_item_types()[it.item_type];
        if (type.reset_point) ++resets;
        else if (it.collectable > 0) ++herring;
        else ++flags;
    }
    std::printf("%d trees, %d herring, %d reset points, %d other items; loaded in %.0f ms, peak RSS %.1f -> %.1f MB\n",
                get_num_trees(), herring, resets, flags, load_ms, rss_before / 1024.0, peak_rss_kb() / 1024.0);

    const std::vector<GLuint> triangles = terrain_triangles();
    const strip_layout plan = plan_strips(width, length, window_w, window_h);
    render_map(triangles, plan);
    write_ppm(opt.out + "_top.ppm", 0, 0, plan.width, plan.height);

    std::vector<double> at = opt.at;
    if (at.empty()) {
        for (int k = 0; k < 5; ++k) at.push_back(k == 0 ? 8 : std::round(play_length * k / 5.0));
    }
    for (double d : at) {
        render_view(d, view_w, view_h);
        char name[64];
        std::snprintf(name, sizeof name, "_at_%04.0f.ppm", d);
        write_ppm(opt.out + name, 0, 0, view_w, view_h);
    }
    check_gl_error();
    return 0;
}
