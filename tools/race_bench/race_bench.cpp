// glissora_race_bench: races the game's own physics down courses against
// the clock, headless, driven by an autopilot that uses only the controls a
// player has. Courses load through the real load_course, the racer is
// placed at the start as a race places it, and each frame advances it by a
// fixed step. One line of key=value fields per course:
//
//   course=NAME finished=0|1 race_time=S herring=N/TOTAL max_speed_kmh=V
//   air_time=S tree_hits=N frames=N physics_us_median=X physics_us_p95=X
//   ... load_ms=X
//
// load_ms, last on the line, is the course's load (drawn: the loading
// screen's frames, which load it). It exits with 1 when a course is not finished within three times its
// par time or the racer's position or velocity stops being finite, and
// with 2 on a bad command line.
//
//   glissora_race_bench [--data DIR] (--course NAME | --all)
//                       [--conditions sunny|cloudy|night] [--mirrored]
//                       [--dt SECONDS] [--solver 0|1|2]
//                       [--draw WxH [--shots DIR] [--phases] [--ghost]]
//
// With --draw every frame is drawn through the game's rendering in a
// window of that size, the camera following the racer, and the line gains
// frame_ms_median=X frame_ms_p95=X triangles_median=N floor_ms_median=X
// peak_rss_mb=X private_mb=X (the process's peak memory so far, and the
// peak of its own, without the pages of the program and its libraries):
// the floor is the time of one window-filling textured, blended, fogged
// pass, measured in the same window between frames, the least a frame can
// cost on this machine. With --shots a picture of the race is written to
// DIR every few seconds of race time (and of the start animation, and of
// the end-of-race screen once the course is finished); with
// --phases each part of the frame is waited for and its mean milliseconds
// per racing frame added as phase_ms_NAME=X. With --ghost each course is
// raced twice and the second race measured: it has the first as its
// ghost, drawn as a player's best run is. The bench keeps those ghosts
// in a folder of its own, removed at the end; without --ghost races read
// and write none, so a player's ghosts never change the figures.
//
// With --soak MINUTES the bench races for that long through the game's
// modes, drawn (in a 640x480 window unless --draw gives a size), round after
// round. A round is a fixed set of races, the same every round: each of its
// courses (every --course given, every course with --all, else the first
// three) in each of the six combinations of sunny, cloudy and night, plain
// then mirrored. The first two rounds always complete; after them a round
// starts only when it can end in time (as long as the one before), and no
// race starts once the time is up. The per-course lines are not printed; a race
// that goes wrong is named on the error stream, each complete round ends
// with a line
//
//   soak_round=N minutes=X races=N rss_mb=X private_mb=X
//
// (the resident set and the process's own part of it, now, not their
// peaks), and one line ends the run:
//
//   soak_minutes=M races=N rounds=N unfinished=N warnings=N nonfinite=N
//   rss_mb_first_round=X rss_mb_end=X rss_growth_mb=X rss_mb_second_round=X
//   private_mb_second_round=X private_mb_end=X private_growth_mb=X
//
// rounds counts the complete ones; the growths are from the end of the
// second round, when every race of a round has been met twice, to the end
// of the last: a round starts only when one as long as the round before
// can end within the time, so the soak ends at the end of a round.
// The soak exits with 1 when a race went unfinished or stopped being
// finite, a warning was printed, or either memory grew by more than 2 MB.
#include <SDL.h>
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <span>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "autopilot.h"
#include "command_line.h"
#include "config/config.h"
#include "course/course_load.h"
#include "course/course_render.h"
#include "course/terrain_draw.h"
#include "course/trees.h"
#include "display.h"
#include "drawing.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "leak_suppressions.h"
#include "model/player_model.h"
#include "race/course_mgr.h"
#include "race/race_session.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/screenshot.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/startup.h"
#include "runtime/winsys.h"
#include "screens/game_over.h"
#include "screens/ghost.h"
#include "screens/loading.h"
#include "screens/pause_reset.h"
#include "screens/race_scene.h"
#include "screens/racing.h"
#include "sim/camera.h"
#include "sim/forces.h"
#include "sim/particles.h"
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
    int draw_width = 0, draw_height = 0;   // 0: no drawing
    std::string shots_dir;
    bool phases = false;
    bool ghost = false;   // race each course twice, the second against the first
    double soak_minutes = 0;   // 0: one race per course
    bool conditions_given = false;
};

// In the order of race_sunny, race_cloudy, race_night.
constexpr const char* condition_names[] = {"sunny", "cloudy", "night"};

constexpr double min_dt = 0.001;
constexpr int soak_default_width = 640, soak_default_height = 480;
constexpr double soak_growth_limit_mb = 2;

constexpr tools::tool_usage usage{
    "glissora_race_bench",
    "usage: glissora_race_bench [--data DIR] (--course NAME | --all)\n"
    "                           [--conditions sunny|cloudy|night] [--mirrored]\n"
    "                           [--dt SECONDS] [--solver 0|1|2]\n"
    "                           [--draw WxH [--shots DIR] [--phases] [--ghost]]\n"
    "       glissora_race_bench [--data DIR] [--course NAME... | --all] --soak MINUTES\n"
    "                           [--dt SECONDS] [--solver 0|1|2] [--draw WxH]\n"
    "  --soak repeats the same round of races for MINUTES: each --course (every\n"
    "  course with --all, else the first three) in every condition, mirrored and\n"
    "  not, drawn at 640x480 unless --draw says otherwise; a line per round gives\n"
    "  its memory, one line of totals ends the run.\n"};

options parse_options(int argc, char** argv)
{
    options o;
    tools::command_line args(argc, argv, usage);
    while (args.next()) {
        if (args.is("--data")) o.data_dir = args.value();
        else if (args.is("--course")) o.courses.push_back(args.value());
        else if (args.is("--all")) o.all = true;
        else if (args.is("--mirrored")) {
            o.mirrored = true;
            o.conditions_given = true;
        } else if (args.is("--soak")) {
            o.soak_minutes = args.number();
            if (o.soak_minutes <= 0) usage("--soak needs a positive number of minutes");
        }
        else if (args.is("--dt")) {
            o.dt = args.number();
            // A thousand frames a second at most: a smaller step would only
            // make a race run for ever.
            if (!(o.dt >= min_dt && o.dt <= 1)) usage("--dt must lie in [0.001, 1] seconds");
        } else if (args.is("--solver")) {
            const double s = args.number();
            if (s != 0 && s != 1 && s != 2) usage("--solver is 0 (modified Euler), 1 (RK 2,3) or 2 (RK 4,5)");
            o.solver = static_cast<int>(s);
        } else if (args.is("--draw")) {
            const std::string size = args.value();
            char x = 0;
            char rest = 0;
            if (std::sscanf(size.c_str(), "%d%c%d%c", &o.draw_width, &x, &o.draw_height, &rest) != 3 || x != 'x' ||
                o.draw_width < 16 || o.draw_height < 16 || o.draw_width > 8192 || o.draw_height > 8192) {
                usage("--draw needs a size such as 1280x720");
            }
        } else if (args.is("--ghost")) {
            o.ghost = true;
        } else if (args.is("--phases")) {
            o.phases = true;
        } else if (args.is("--shots")) {
            o.shots_dir = args.value();
        } else if (args.is("--conditions")) {
            o.conditions = args.choice(condition_names, "conditions are sunny, cloudy or night");
            o.conditions_given = true;
        } else {
            args.unknown();
        }
    }
    if (o.soak_minutes > 0) {
        if (o.conditions_given) usage("--soak races every condition, mirrored and not");
        if (!o.shots_dir.empty() || o.phases) usage("--soak takes neither --shots nor --phases");
        if (o.all && !o.courses.empty()) usage("give --course NAME or --all");
        if (o.draw_width == 0) {
            o.draw_width = soak_default_width;
            o.draw_height = soak_default_height;
        }
    } else if (o.all == !o.courses.empty()) {
        usage("give --course NAME or --all");
    }
    if (!o.shots_dir.empty() && o.draw_width == 0) usage("--shots needs --draw");
    if (o.phases && o.draw_width == 0) usage("--phases needs --draw");
    if (o.ghost && o.draw_width == 0) usage("--ghost needs --draw");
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

constexpr double shot_interval = 4.0;   // seconds of race time between pictures
constexpr double intro_shot_interval = 0.5;   // and of the start animation
constexpr int floor_interval = 15;      // frames between two floor measurements

bool finite(const point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool finite(const vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void exit_with(const std::string& problem)
{
    std::fprintf(stderr, "glissora_race_bench: %s\n", problem.c_str());
    std::exit(1);
}

struct race_counters {
    bool finished = false;
    int tree_contacts = 0;   // sub-steps that bounced off a tree
};
race_counters counters;

struct race_result {
    bool finished = false, finite = true;
    double time = 0, max_speed = 0, air_time = 0;
    int herring = 0, total_herring = 0, tree_hits = 0, frames = 0;
    double load_ms = 0;   // the course's load; drawn, the loading screen's frames
    std::vector<double> physics_us;
    std::vector<double> frame_ms, floor_ms, triangles;
    std::array<double, num_race_phases> phase_ms{};   // totals over the racing frames
};

// What every frame adds to the result, whichever way it was run.
struct frame_tracker {
    int previous_contacts = 0;
    bool touching = false;

    // False when the racer's state stopped being finite.
    bool track(race_result& r, const player_state& player, double dt)
    {
        r.frames++;
        if (!finite(player.position) || !finite(player.velocity)) {
            r.finite = false;
            return false;
        }
        const vector3& v = player.velocity;
        r.max_speed = std::max(r.max_speed, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
        if (player.airborne) r.air_time += dt;
        // A hit is a run of frames in contact with a tree.
        const bool contact = counters.tree_contacts > previous_contacts;
        if (contact && !touching) r.tree_hits++;
        touching = contact;
        previous_contacts = counters.tree_contacts;
        return true;
    }
};

void set_race(const options& o, const std::string& course)
{
    game_state.current_race = {};
    game_state.current_race.course = course;
    game_state.current_race.conditions = o.conditions;
    game_state.current_race.mirrored = o.mirrored;
    counters = {};
    reset_autopilot();
}

void finish_result(race_result& r)
{
    r.finished = counters.finished && r.finite;
    r.time = game_state.time;
    r.herring = game_state.players[0].herring;
}

// Without drawing: the race's own session, as the racing mode steps it,
// frame after frame.
race_result race_headless(const options& o, const std::string& course, double time_limit)
{
    set_race(o, course);
    std::string error;
    const auto load_start = std::chrono::steady_clock::now();
    if (!load_race(game_state.current_race, &error)) exit_with(course + ": " + error);
    const double load_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - load_start).count();

    player_state& player = game_state.players[0];
    start_race(player);
    game_state.time = 0;

    race_result r;
    r.load_ms = load_ms;
    r.total_herring = count_race_herring();
    r.physics_us.reserve(static_cast<std::size_t>(time_limit / o.dt) + 1);
    frame_tracker tracker;
    race_step_state step;
    while (!counters.finished && game_state.time < time_limit) {
        const held_controls held = autopilot_controls(player);
        const auto physics_start = std::chrono::steady_clock::now();
        step_race(player, held, game_state.time, o.dt, step);
        const auto physics_end = std::chrono::steady_clock::now();
        r.physics_us.push_back(std::chrono::duration<double, std::micro>(physics_end - physics_start).count());
        // Nothing draws the spray here, which is what lets it go when drawn.
        clear_particles();
        game_state.time += o.dt;
        if (!tracker.track(r, player, o.dt)) break;
    }
    finish_result(r);
    return r;
}

double bench_clock = 0;

// The process's own resident memory: anonymous and shared-memory pages
// (heap, stacks, the renderer's buffers), not the pages of the program and
// its libraries, which are read from their files and shared with every
// other process that maps them.
double private_mb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    double kb = 0, total_kb = 0;
    while (status >> key) {
        if (key == "RssAnon:" || key == "RssShmem:") {
            status >> kb;
            total_kb += kb;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return total_kb / 1024.0;
}

// The peak of private_mb(), sampled every few frames of a drawn race.
double peak_private = 0;
constexpr int memory_sample_interval = 60;

void sample_private_memory() { peak_private = std::max(peak_private, private_mb()); }

// The most memory the process has held so far, whole game included.
double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void write_shot(const options& o, const std::string& course, const char* stage, double time)
{
    char name[96];
    std::snprintf(name, sizeof name, "_%s%s_%s%05.1f.ppm", condition_names[o.conditions],
                  o.mirrored ? "_mirrored" : "", stage, time);
    if (const char* problem = write_viewport_ppm(o.shots_dir + "/" + course + name)) {
        std::fprintf(stderr, "glissora_race_bench: %s\n", problem);
    }
}

// The end-of-race screen as the player sees it after the finish, its
// split list among it.
void write_result_shot(const options& o, const std::string& course)
{
    const double time = game_state.time;
    game_state.practice_mode = true;   // no cup to book the race in
    request_game_mode(mode_game_over);
    for (int k = 0; k < 30; k++) {
        bench_clock += o.dt;
        run_frame();
    }
    write_shot(o, course, "result_", time);
}

// With drawing: the game's own modes, frame by frame on a clock that steps
// by dt: the loading screen, the intro with the start animation, then the
// racing mode with the autopilot's controls going in beside the keys.
race_result race_through_modes(const options& o, const std::string& course, double time_limit)
{
    set_race(o, course);
    game_state.time = 0;
    request_game_mode(mode_loading);
    set_race_phase_timing(false);

    race_result r;
    frame_tracker tracker;
    double next_shot = 0, next_intro_shot = 0;
    const bool shots = !o.shots_dir.empty();
    // The intro hands over within its animation; a course without one
    // hands over at once.
    int frames_before_race = 0;
    while (!counters.finished && game_state.time < time_limit && frames_before_race < 100000) {
        bench_clock += o.dt;
        const auto start = std::chrono::steady_clock::now();
        run_frame();
        glFinish();
        const double frame_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (game_state.mode == mode_race_select) break;   // the course did not load
        if (game_state.mode == mode_loading) r.load_ms += frame_ms;
        if (game_state.mode != mode_racing) {
            frames_before_race++;
            const double intro_time = frames_before_race * o.dt;
            if (shots && game_state.mode == mode_intro && intro_time >= next_intro_shot) {
                write_shot(o, course, "intro_", intro_time);
                next_intro_shot += intro_shot_interval;
            }
            continue;
        }
        if (r.frames == 0) {
            r.total_herring = count_race_herring();
            set_race_phase_timing(o.phases);
        }
        r.physics_us.push_back(get_last_advance_us());
        r.triangles.push_back(get_terrain_draw_stats().drawn_triangles + 2 * get_last_tree_quad_count());
        const bool shot = shots && game_state.time >= next_shot;
        if (shot) {
            write_shot(o, course, "", game_state.time);
            next_shot += shot_interval;
        }
        // A frame that also wrote a picture is not a frame a player sees.
        else r.frame_ms.push_back(frame_ms);
        // A soak spends its time on races, not on the floor pass.
        if (o.soak_minutes == 0 && r.frames % floor_interval == 0) {
            r.floor_ms.push_back(measure_floor_pass(o.draw_width, o.draw_height));
        }
        if (r.frames % memory_sample_interval == 0) sample_private_memory();
        if (!tracker.track(r, game_state.players[0], o.dt)) break;
    }
    sample_private_memory();
    const std::span<const double> phases = get_race_phase_ms();
    std::copy(phases.begin(), phases.end(), r.phase_ms.begin());
    set_race_phase_timing(false);
    finish_result(r);
    if (shots && r.finished) write_result_shot(o, course);
    return r;
}

race_result race(const options& o, const std::string& course, double time_limit)
{
    if (o.draw_width == 0) return race_headless(o, course, time_limit);
    if (o.ghost) {
        // A first run to race against, kept as a finished race keeps it.
        const race_result first = race_through_modes(o, course, time_limit);
        end_ghost_race(first.finished, first.time);
    }
    return race_through_modes(o, course, time_limit);
}

// The par time's limit: three times it, or ten minutes, surely enough,
// for a course that states none.
double time_limit(const options& o, const std::string& course)
{
    const double par = par_time(o.data_dir, course);
    return par > 0 ? 3 * par : 600;
}

// The resident set now, not the peak: what a leak keeps growing.
double resident_mb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What a soak is doing, for naming the race in which a warning came.
std::string soak_activity = "start-up";
int soak_warnings = 0;

void count_soak_warning()
{
    soak_warnings++;
    std::fprintf(stderr, "glissora_race_bench: soak: the warning above came during %s\n", soak_activity.c_str());
}

constexpr int soak_combinations = 6;   // three conditions, plain and mirrored
constexpr std::size_t soak_default_round_courses = 3;
constexpr int soak_settling_rounds = 2;   // always completed; memory is judged after them

struct soak_memory {
    double resident = 0, own = 0;
};

soak_memory soak_memory_now() { return {resident_mb(), private_mb()}; }

// A soak's clock and its counts so far.
struct soak_run {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int races = 0, unfinished = 0, nonfinite = 0;

    double minutes() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60;
    }
};

// One round: each of its courses in each combination of conditions and
// mirroring, in the same order every round. False once the time is up (a
// settling round always runs to its end).
bool soak_round(const options& o, const std::vector<std::string>& courses, int round, bool settling, soak_run& run)
{
    for (const std::string& course : courses) {
        for (int combination = 0; combination < soak_combinations; combination++) {
            if (!settling && run.minutes() >= o.soak_minutes) return false;
            options race_options = o;
            race_options.conditions = combination / 2;
            race_options.mirrored = combination % 2 == 1;
            char activity[160];
            std::snprintf(activity, sizeof activity, "race %d (round %d, course %s, %s%s) at %.1f min",
                          run.races + 1, round + 1, course.c_str(), condition_names[race_options.conditions],
                          race_options.mirrored ? ", mirrored" : "", run.minutes());
            soak_activity = activity;
            const race_result r = race(race_options, course, time_limit(o, course));
            run.races++;
            if (!r.finite) {
                run.nonfinite++;
                std::fprintf(stderr, "glissora_race_bench: soak: the racer's state stopped being finite in %s\n",
                             activity);
            } else if (!r.finished) {
                run.unfinished++;
                std::fprintf(stderr, "glissora_race_bench: soak: %s was not finished (race time %.2f s)\n",
                             activity, r.time);
            }
        }
    }
    return true;
}

int soak(const options& o, std::vector<std::string> courses)
{
    if (!o.all && o.courses.empty() && courses.size() > soak_default_round_courses) {
        courses.resize(soak_default_round_courses);
    }
    soak_run run;
    int rounds = 0;
    soak_memory first_round, settled, last_round;
    double round_minutes = 0;
    for (int round = 0;; round++) {
        const bool settling = round < soak_settling_rounds;
        // Memory is compared at the ends of rounds, where each round has
        // met the same races: a round starts only when one as long as the
        // last can end in time.
        if (!settling && run.minutes() + round_minutes > o.soak_minutes) break;
        const double round_start = run.minutes();
        if (!soak_round(o, courses, round, settling, run)) break;
        rounds++;
        round_minutes = run.minutes() - round_start;
        last_round = soak_memory_now();
        if (round == 0) first_round = last_round;
        if (round + 1 == soak_settling_rounds) settled = last_round;
        std::printf("soak_round=%d minutes=%.1f races=%d rss_mb=%.1f private_mb=%.1f\n", rounds, run.minutes(),
                    run.races, last_round.resident, last_round.own);
        std::fflush(stdout);
    }
    soak_activity = "the end of the soak";
    const soak_memory end = soak_memory_now();
    const double growth = last_round.resident - settled.resident, own_growth = last_round.own - settled.own;
    std::printf("soak_minutes=%.1f races=%d rounds=%d unfinished=%d warnings=%d nonfinite=%d "
                "rss_mb_first_round=%.1f rss_mb_end=%.1f rss_growth_mb=%.1f "
                "rss_mb_second_round=%.1f private_mb_second_round=%.1f private_mb_end=%.1f private_growth_mb=%.1f\n",
                run.minutes(), run.races, rounds, run.unfinished, soak_warnings, run.nonfinite, first_round.resident,
                end.resident, growth, settled.resident, settled.own, end.own, own_growth);
    std::fflush(stdout);
    const bool clean = run.unfinished == 0 && run.nonfinite == 0 && soak_warnings == 0 && growth <= soak_growth_limit_mb &&
                       own_growth <= soak_growth_limit_mb;
    return clean ? 0 : 1;
}

std::string bench_ghost_folder;   // made for --ghost, removed at the end

void remove_bench_ghosts() { std::filesystem::remove_all(bench_ghost_folder); }

void use_bench_ghost_folder(const options& o)
{
    if (!o.ghost) {
        set_ghost_folder(std::string());
        return;
    }
    char name[] = "/tmp/glissora_bench_ghosts.XXXXXX";
    if (mkdtemp(name) == nullptr) usage(std::string("cannot make a folder for ghosts: ") + std::strerror(errno));
    bench_ghost_folder = name;
    std::atexit(remove_bench_ghosts);
    set_ghost_folder(bench_ghost_folder);
}

// The game's start-up as far as racing needs it: the defaults, the data
// folder, content and the model; the game's window when drawing, none
// otherwise. Then the race's modes, fed by the bench's clock and its
// autopilot, and hooks that count what the race does.
void start_bench(const options& o)
{
    tune_memory_allocator();
    game_start start;
    start.data_dir = o.data_dir;
    if (o.draw_width > 0) {
        const std::string problem = ensure_display();
        if (!problem.empty()) exit_with(problem);
        start.window = game_window::shown;
        start.width = o.draw_width;
        start.height = o.draw_height;
    }
    start_game(start);
    // Frames are timed as drawn, not as the display's refresh paces them.
    if (o.draw_width > 0) SDL_GL_SetSwapInterval(0);
    if (o.solver >= 0) config_set_ode_solver(o.solver);
    // The bench draws everything a player can ask for.
    config_set_draw_kiv_shadow(true);

    set_course_end_hook([] { counters.finished = true; });
    set_tree_hit_hook([] { counters.tree_contacts++; });
    register_race_modes();
    register_game_over();
    set_clock_source([] { return bench_clock; });
    set_fixed_time_step(o.dt);
    set_race_driver(autopilot_controls);
    use_bench_ghost_folder(o);
}

}  // namespace

int main(int argc, char** argv)
{
    // SDL would turn an interrupt or a termination into a quit event that
    // the bench never reads; let them end it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const options o = parse_options(argc, argv);
    if (!path_is_dir(o.data_dir)) usage("no data folder " + o.data_dir);
    const std::vector<std::string> courses = o.courses.empty() ? all_courses(o.data_dir) : o.courses;
    for (const std::string& course : courses) {
        if (!path_is_file(o.data_dir + "/courses/" + course + "/course.tcl")) usage("no course " + course);
    }

    if (o.soak_minutes > 0) set_warning_observer(count_soak_warning);
    Tcl_FindExecutable(argv[0]);
    start_bench(o);
    if (o.draw_width > 0) {
        reshape(o.draw_width, o.draw_height);
        if (!o.shots_dir.empty() && !path_is_dir(o.shots_dir) && mkdir(o.shots_dir.c_str(), 0777) != 0) {
            usage("cannot make the folder " + o.shots_dir);
        }
    }

    if (o.soak_minutes > 0) return soak(o, courses);

    int status = 0;
    for (const std::string& course : courses) {
        const race_result r = race(o, course, time_limit(o, course));
        std::printf("course=%s finished=%d race_time=%.2f herring=%d/%d max_speed_kmh=%.1f air_time=%.2f "
                    "tree_hits=%d frames=%d physics_us_median=%.1f physics_us_p95=%.1f",
                    course.c_str(), r.finished ? 1 : 0, r.time, r.herring, r.total_herring, r.max_speed * 3.6,
                    r.air_time, r.tree_hits, r.frames, percentile(r.physics_us, 0.5),
                    percentile(r.physics_us, 0.95));
        if (o.draw_width > 0) {
            std::printf(" frame_ms_median=%.2f frame_ms_p95=%.2f triangles_median=%.0f floor_ms_median=%.2f",
                        percentile(r.frame_ms, 0.5), percentile(r.frame_ms, 0.95), percentile(r.triangles, 0.5),
                        percentile(r.floor_ms, 0.5));
        }
        if (o.draw_width > 0) std::printf(" peak_rss_mb=%.1f private_mb=%.1f", peak_rss_mb(), peak_private);
        if (o.phases) {
            for (int k = 0; k < num_race_phases; k++) {
                std::printf(" phase_ms_%s=%.2f", race_phase_names[k], r.phase_ms[k] / std::max(1, r.frames));
            }
        }
        std::printf(" load_ms=%.1f\n", r.load_ms);
        std::fflush(stdout);
        if (!r.finite) std::fprintf(stderr, "glissora_race_bench: %s: the racer's state is no longer finite\n",
                                    course.c_str());
        if (!r.finished) status = 1;
    }
    return status;
}

#if defined(__SANITIZE_ADDRESS__)
// A soak on the sanitizer build is the leak check of whole races, so only
// memory that the window system's, GL's and font libraries keep until the
// process ends is passed over: any frame of theirs in the allocation's
// stack. Tcl is not among them (course scripts call into our code through
// it), nor is anything of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return GLISSORA_SYSTEM_LIBRARY_LEAKS;
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
