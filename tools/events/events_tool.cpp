// glissora_events: writes the events script of the data directory from the
// events source. Every race of the source is raced, headless, by the race
// bench's autopilot through the game's own course loading and physics, on
// its course, mirrored or not, in wind or not, and the requirements of
// each difficulty level are derived from that run (requirements.h). The
// courses open for practice are every course recipe, with its title,
// description and par time.
//
//   glissora_events --data DIR --scripts DIR --recipes DIR --source FILE
//                   --out FILE [--report]
//
// --data is the generated data directory (its courses and textures),
// --scripts the folder of the hand-written data scripts (textures.tcl is
// run from it to give the course scripts their procedures). The script is
// written beside FILE and renamed over it, so a failed run leaves the old
// one. --report prints each race's run beside its requirements. Races run
// at a fixed step from a fixed random seed, in a fixed order, so the same
// courses give the same script. Exits with 1 when a race is not finished
// or anything cannot be read or written, with 2 on a bad command line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "autopilot.h"
#include "command_line.h"
#include "config/config.h"
#include "course/course_load.h"
#include "course/trees.h"
#include "courses.h"
#include "events_source.h"
#include "foundation/script.h"
#include "leak_suppressions.h"
#include "race/course_mgr.h"
#include "race/race_session.h"
#include "requirements.h"
#include "runtime/game_state.h"
#include "runtime/startup.h"
#include "sim/physics.h"

namespace fs = std::filesystem;

namespace {

constexpr double frame_step = 1.0 / 60;
constexpr double time_limit = 600;      // seconds: no race is that long

struct options {
    fs::path data_dir, scripts_dir, recipe_dir, source, out;
    bool report = false;
};

constexpr tools::tool_usage usage{
    "glissora_events",
    "usage: glissora_events --data DIR --scripts DIR --recipes DIR --source FILE --out FILE [--report]\n"};

options parse_options(int argc, char** argv)
{
    options o;
    tools::command_line args(argc, argv, usage);
    while (args.next()) {
        if (args.is("--data")) o.data_dir = args.value();
        else if (args.is("--scripts")) o.scripts_dir = args.value();
        else if (args.is("--recipes")) o.recipe_dir = args.value();
        else if (args.is("--source")) o.source = args.value();
        else if (args.is("--out")) o.out = args.value();
        else if (args.is("--report")) o.report = true;
        else args.unknown();
    }
    if (o.data_dir.empty() || o.scripts_dir.empty() || o.recipe_dir.empty() || o.source.empty() || o.out.empty())
        usage("--data, --scripts, --recipes, --source and --out are all needed");
    return o;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The courses for practice: one per recipe, in the order the events first
// race them (so the list grows harder as it goes), then any others in name
// order.
std::vector<events::open_course> open_courses(const fs::path& recipe_dir,
                                              const std::vector<events::event_source>& events)
{
    std::vector<fs::path> recipes;
    for (const auto& entry : fs::directory_iterator(recipe_dir))
        if (entry.path().extension() == ".recipe") recipes.push_back(entry.path());
    std::sort(recipes.begin(), recipes.end());
    std::vector<events::open_course> out;
    for (const fs::path& p : recipes) {
        const content::course_recipe r = content::parse_course_recipe(read_file(p), p.filename().string());
        for (const std::string* text : {&r.title, &r.description})
            if (text->find_first_of("{}\"\\$[]") != std::string::npos)
                throw std::runtime_error(p.filename().string() + ": `" + *text + "' holds one of { } \" \\ $ [ ]");
        out.push_back({r.name, r.title, r.description, r.par_time > 0 ? r.par_time : 120.0});
    }
    std::map<std::string, std::size_t> first_raced;
    for (const auto& e : events)
        for (const auto& c : e.cups)
            for (const auto& race : c.races) first_raced.emplace(race.course, first_raced.size());
    auto rank = [&](const events::open_course& o) {
        const auto it = first_raced.find(o.course);
        return it == first_raced.end() ? first_raced.size() : it->second;
    };
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    return out;
}

// The game's start-up without a window: content loads without GL. Only
// the textures' script runs, since the course scripts use its procedures
// and the rest of glissora_init.tcl would source the events script this
// tool is writing; Kiv's model is loaded, so that he hits trees as in the
// game.
void start_events_game(const options& o)
{
    // Nothing is drawn, so the physics need not throw up snow.
    start_game({.data_dir = o.data_dir.string(),
                .configure = [] { config_set_draw_particles(false); },
                .scripts = {"textures.tcl"},
                .scripts_dir = o.scripts_dir.string()});
}

bool finished = false;

// One race on the loaded course, through the race's session as the
// racing mode steps it, frame after frame, as the race bench runs it.
events::race_run run_race(const events::race_source& source, pilot_skill skill)
{
    game_state.current_race = {};
    game_state.current_race.course = source.course;
    game_state.current_race.conditions = source.conditions;
    game_state.current_race.mirrored = source.mirrored;
    game_state.current_race.windy = source.windy;
    game_state.current_race.snowing = source.snowing;
    set_course_mirroring(source.mirrored);
    reset_autopilot(skill);
    finished = false;

    player_state& player = game_state.players[0];
    start_race(player);
    game_state.time = 0;

    events::race_run run;
    run.total_herring = count_race_herring();
    race_step_state step;
    while (!finished && game_state.time < time_limit) {
        step_race(player, autopilot_controls(player), game_state.time, frame_step, step);
        game_state.time += frame_step;
        if (!std::isfinite(player.position.x) || !std::isfinite(player.position.z)) break;
    }
    run.finished = finished;
    run.time = game_state.time;
    run.herring = player.herring;
    return run;
}

// Every race, a course loaded once for all its races: each loads from the
// same seed (the trees' sizes) and the herring are put back before each
// race.
std::vector<events::race_run> run_races(const std::vector<events::event_source>& events, const fs::path& data_dir)
{
    std::vector<const events::race_source*> races;
    // The first event's races are eased all the way for a new player, the
    // last event's not at all.
    std::vector<double> leniency;
    for (std::size_t e = 0; e < events.size(); ++e) {
        const double k = events.size() > 1 ? 1.0 - static_cast<double>(e) / (events.size() - 1) : 1.0;
        for (const auto& c : events[e].cups) {
            for (const auto& r : c.races) {
                races.push_back(&r);
                leniency.push_back(k);
            }
        }
    }
    std::vector<std::size_t> order(races.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return races[a]->course < races[b]->course; });

    set_course_end_hook([] { finished = true; });
    std::vector<events::race_run> runs(races.size());
    std::string loaded;
    for (std::size_t k : order) {
        const events::race_source& r = *races[k];
        if (r.course != loaded) {
            if (!fs::is_regular_file(data_dir / "courses" / r.course / "course.tcl"))
                throw std::runtime_error("race `" + r.name + "': there is no course " + r.course);
            game_state.current_race = {};
            game_state.current_race.conditions = r.conditions;
            set_course_mirroring(false);
                    std::string error;
            if (!try_load_course(r.course, &error)) throw std::runtime_error("course " + r.course + ": " + error);
            loaded = r.course;
        }
        runs[k] = run_race(r, pilot_skill::expert);
        if (!runs[k].finished)
            throw std::runtime_error("race `" + r.name + "' on " + r.course + " was not finished by the autopilot");
        const events::race_run novice = run_race(r, pilot_skill::novice);
        runs[k].novice = {novice.finished, novice.time, novice.herring};
        runs[k].leniency = leniency[k];
    }
    set_course_mirroring(false);
    return runs;
}

void write_file(const fs::path& path, const std::string& text)
{
    const fs::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary);
        throw std::runtime_error("cannot replace " + path.string() + ": " + ec.message());
    }
}

} // namespace

int main(int argc, char** argv)
{
    options o = parse_options(argc, argv);
    try {
        // Paths are taken before the tool changes into the data directory.
        for (fs::path* p : {&o.data_dir, &o.scripts_dir, &o.recipe_dir, &o.source, &o.out}) *p = fs::absolute(*p);
        const std::vector<events::event_source> events =
            events::parse_events_source(read_file(o.source), o.source.filename().string());
        const std::vector<events::open_course> practice = open_courses(o.recipe_dir, events);
        for (const auto& e : events)
            for (const std::string& icon : [&] {
                     std::vector<std::string> icons{e.icon};
                     for (const auto& c : e.cups) icons.push_back(c.icon);
                     return icons;
                 }())
                if (!fs::is_regular_file(o.data_dir / "textures" / "icons" / (icon + ".rgb")))
                    throw std::runtime_error("no icon textures/icons/" + icon + ".rgb in " + o.data_dir.string());

        Tcl_FindExecutable(argv[0]);
        start_events_game(o);
        const std::vector<events::race_run> runs = run_races(events, o.data_dir);
        const std::string script =
            events::events_script(events, runs, practice, "tools/events/" + o.source.filename().string());
        write_file(o.out, script);
        if (o.report) std::fputs(events::requirements_table(events, runs).c_str(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glissora_events: %s\n", e.what());
        return 1;
    }
    return 0;
}

#if defined(__SANITIZE_ADDRESS__)
// In sanitizer builds the tool runs as part of the build, so the leak
// checker must not fail it for memory that system libraries keep until
// the process ends (as the test programs suppress it); anything of ours
// is still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return GLISSORA_SYSTEM_LIBRARY_LEAKS GLISSORA_TCL_LEAKS;
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
