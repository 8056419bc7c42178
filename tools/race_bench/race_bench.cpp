// glissora_race_bench: races the game's own physics down courses against
// the clock, headless, driven by an autopilot that uses only the controls a
// player has. Courses load through the real load_course, the racer is
// placed at the start as a race places it, and each frame advances it by a
// fixed step. One line of key=value fields per course:
//
//   course=NAME finished=0|1 race_time=S herring=N/TOTAL max_speed_kmh=V
//   air_time=S tree_hits=N frames=N physics_us_median=X physics_us_p95=X
//
// It exits with 1 when a course is not finished within three times its
// par time or the racer's position or velocity stops being finite, and
// with 2 on a bad command line.
//
//   glissora_race_bench [--data DIR] (--course NAME | --all)
//                       [--conditions sunny|cloudy|night] [--mirrored]
//                       [--dt SECONDS] [--solver 0|1|2]
#include <SDL.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "autopilot.h"
#include "config/config.h"
#include "course/course_load.h"
#include "course/trees.h"
#include "display.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "model/player_model.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "runtime/game_state.h"
#include "runtime/startup.h"
#include "sim/forces.h"
#include "sim/physics.h"

namespace {

struct options {
    std::string data_dir = GLISSORA_BUILD_DATA_DIR;
    std::vector<std::string> courses;
    bool all = false;
    int conditions = race_sunny;
    bool mirrored = false;
    double dt = 1.0 / 60;
    int solver = -1;   // the configuration's default
};

[[noreturn]] void usage(const std::string& problem)
{
    if (!problem.empty()) std::fprintf(stderr, "glissora_race_bench: %s\n", problem.c_str());
    std::fprintf(stderr,
                 "usage: glissora_race_bench [--data DIR] (--course NAME | --all)\n"
                 "                           [--conditions sunny|cloudy|night] [--mirrored]\n"
                 "                           [--dt SECONDS] [--solver 0|1|2]\n");
    std::exit(2);
}

double parse_number(const std::string& arg, const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value)) usage(arg + " needs a number, not `" + text + "'");
    return value;
}

options parse_options(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--data") o.data_dir = value();
        else if (arg == "--course") o.courses.push_back(value());
        else if (arg == "--all") o.all = true;
        else if (arg == "--mirrored") o.mirrored = true;
        else if (arg == "--dt") {
            o.dt = parse_number(arg, value());
            if (o.dt <= 0 || o.dt > 1) usage("--dt must lie in (0, 1] seconds");
        } else if (arg == "--solver") {
            const double s = parse_number(arg, value());
            if (s != 0 && s != 1 && s != 2) usage("--solver is 0 (modified Euler), 1 (RK 2,3) or 2 (RK 4,5)");
            o.solver = static_cast<int>(s);
        } else if (arg == "--conditions") {
            const std::string c = value();
            if (c == "sunny") o.conditions = race_sunny;
            else if (c == "cloudy") o.conditions = race_cloudy;
            else if (c == "night") o.conditions = race_night;
            else usage("conditions are sunny, cloudy or night");
        } else {
            usage("unknown argument " + arg);
        }
    }
    if (o.all == !o.courses.empty()) usage("give --course NAME or --all");
    return o;
}

std::vector<std::string> all_courses(const std::string& data_dir)
{
    std::vector<std::string> names;
    const auto entries = read_dir_names(data_dir + "/courses");
    if (!entries) usage("no courses folder in " + data_dir);
    for (const std::string& name : *entries) {
        if (name != "." && name != ".." && path_is_file(data_dir + "/courses/" + name + "/course.tcl")) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The par time the course's script states in its header ("Par time 40 s."),
// or 0 when it states none.
double par_time(const std::string& data_dir, const std::string& course)
{
    std::ifstream in(data_dir + "/courses/" + course + "/course.tcl");
    const std::regex par(R"(Par time ([0-9.]+) s)");
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, par)) return std::stod(m[1]);
    }
    return 0;
}

double percentile(std::vector<double> values, double q)
{
    if (values.empty()) return 0;
    const std::size_t k = std::min(values.size() - 1, static_cast<std::size_t>(q * (values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[k];
}

bool finite(const point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool finite(const vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct race_counters {
    bool finished = false;
    int tree_contacts = 0;   // sub-steps that bounced off a tree
};
race_counters counters;

struct race_result {
    bool finished = false, finite = true;
    double time = 0, max_speed = 0, air_time = 0;
    int herring = 0, total_herring = 0, tree_hits = 0, frames = 0;
    std::vector<double> physics_us;
};

int count_herring()
{
    int n = 0;
    for (const item_instance& item : get_items()) {
        const item_type& type = get_item_types()[item.item_type];
        if (item.collectable == 1 && !type.reset_point && !type.nocollect) ++n;
    }
    return n;
}

race_result race(const options& o, const std::string& course, double time_limit)
{
    game_state.current_race.course = course;
    game_state.current_race.conditions = o.conditions;
    game_state.current_race.mirrored = o.mirrored;
    load_course(course);
    set_course_mirroring(o.mirrored);

    player_state& player = game_state.players[0];
    double x, z;
    get_start_pt(&x, &z);
    player.position = {x, 0, z};
    player.herring = player.score = 0;
    player.view.initialised = 0;
    init_physics(player);
    reset_autopilot();
    counters = {};
    game_state.time = 0;

    race_result r;
    r.total_herring = count_herring();
    r.physics_us.reserve(static_cast<std::size_t>(time_limit / o.dt) + 1);
    int previous_contacts = 0;
    bool touching = false;
    while (!counters.finished && game_state.time < time_limit) {
        drive(player, game_state.time, o.dt);
        const auto start = std::chrono::steady_clock::now();
        advance_player(player, o.dt);
        const auto end = std::chrono::steady_clock::now();
        r.physics_us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        game_state.time += o.dt;
        r.frames++;

        if (!finite(player.position) || !finite(player.velocity)) {
            r.finite = false;
            break;
        }
        const vector3& v = player.velocity;
        r.max_speed = std::max(r.max_speed, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
        if (player.airborne) r.air_time += o.dt;
        // A hit is a run of frames in contact with a tree.
        const bool contact = counters.tree_contacts > previous_contacts;
        if (contact && !touching) r.tree_hits++;
        touching = contact;
        previous_contacts = counters.tree_contacts;
    }
    r.finished = counters.finished && r.finite;
    r.time = game_state.time;
    r.herring = player.herring;
    return r;
}

void open_gl_context()
{
    const std::string problem = ensure_display();
    if (!problem.empty()) {
        std::fprintf(stderr, "glissora_race_bench: %s\n", problem.c_str());
        std::exit(1);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "glissora_race_bench: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("glissora race bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr || SDL_GL_CreateContext(window) == nullptr) {
        std::fprintf(stderr, "glissora_race_bench: %s\n", SDL_GetError());
        std::exit(1);
    }
}

// The game's start-up as far as racing needs it: configuration, content,
// the model, and the hooks through which the physics reaches the race.
void start_game(int argc, char** argv, const options& o)
{
    (void)argc;
    Tcl_FindExecutable(argv[0]);
    game_state.interp = Tcl_CreateInterp();
    game_state.player_count = 1;
    config_init_defaults();
    config_set_data_dir(o.data_dir);
    if (o.solver >= 0) config_set_ode_solver(o.solver);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    init_opengl_extensions();
    register_game_commands(game_state.interp);
    load_player_model();
    init_textures();
    init_fonts();
    run_init_script();
    game_state.players[0].name = "noname";

    set_physics_clock_source([] { return game_state.time; });
    set_windy_source([] { return game_state.current_race.windy != 0; });
    set_course_end_hook([] { counters.finished = true; });
    set_tree_hit_hook([] { counters.tree_contacts++; });
}

}  // namespace

int main(int argc, char** argv)
{
    const options o = parse_options(argc, argv);
    if (!path_is_dir(o.data_dir)) usage("no data folder " + o.data_dir);
    const std::vector<std::string> courses = o.all ? all_courses(o.data_dir) : o.courses;
    for (const std::string& course : courses) {
        if (!path_is_file(o.data_dir + "/courses/" + course + "/course.tcl")) usage("no course " + course);
    }

    open_gl_context();
    start_game(argc, argv, o);

    int status = 0;
    for (const std::string& course : courses) {
        const double par = par_time(o.data_dir, course);
        // Without a stated par time, ten minutes is surely enough.
        const double limit = par > 0 ? 3 * par : 600;
        const race_result r = race(o, course, limit);
        std::printf("course=%s finished=%d race_time=%.2f herring=%d/%d max_speed_kmh=%.1f air_time=%.2f "
                    "tree_hits=%d frames=%d physics_us_median=%.1f physics_us_p95=%.1f\n",
                    course.c_str(), r.finished ? 1 : 0, r.time, r.herring, r.total_herring, r.max_speed * 3.6,
                    r.air_time, r.tree_hits, r.frames, percentile(r.physics_us, 0.5),
                    percentile(r.physics_us, 0.95));
        std::fflush(stdout);
        if (!r.finite) std::fprintf(stderr, "glissora_race_bench: %s: the racer's state is no longer finite\n",
                                    course.c_str());
        if (!r.finished) status = 1;
    }
    return status;
}
