/*
 * Turns the autopilot's runs into what each difficulty level asks for, and writes the result as a
 * table and as the events script. Both go through derive_requirements, which scales the expert's
 * run and then eases levels 0 and 1 towards the novice's, so the table and the script agree. Runs
 * carry no race name: they are matched by position, as both writers walk events, cups and races in
 * source order and step one index. The runs must therefore come in that order.
 */
#include "requirements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace events {

namespace {

// Indexed by level, 0 the easiest. An expert run of 50 seconds with 23 herring gives time limits
// of 80, 68, 58 and 51 seconds and asks for 8, 12, 17 and 20 herring, before any easing.
constexpr double time_factor[4] = {1.60, 1.35, 1.15, 1.02};
constexpr double herring_factor[4] = {0.35, 0.55, 0.75, 0.90};
constexpr double score_time_factor[4] = {1.60, 1.30, 1.10, 1.00};
constexpr double score_herring_factor[4] = {0.35, 0.60, 0.80, 0.95};

// Indexed by race_source::conditions without a check, so the order must match the numbers the
// parser gives: 0, 1, 2.
constexpr const char* condition_names[] = {"sunny", "cloudy", "night"};

std::string format(const char* fmt, auto... values)
{
    char text[512];
    std::snprintf(text, sizeof text, fmt, values...);
    return text;
}

// A time as the script writes it: whole seconds stay whole.
std::string seconds(double t) { return t == std::floor(t) ? format("%.0f", t) : format("%.2f", t); }

std::string race_weather(const race_source& r)
{
    std::string s = condition_names[r.conditions];
    if (r.mirrored) s += " mirrored";
    if (r.windy) s += " windy";
    if (r.snowing) s += " snowing";
    return s;
}

std::string race_entry(const race_source& r, const requirements& q, const std::string& indent)
{
    std::string s = indent + "{-course " + r.course + " -name {" + r.name + "}";
    if (!r.description.empty()) s += "\n" + indent + " -description {" + r.description + "}";
    s += "\n" + indent + format(" -herring {%d %d %d %d}", q.herring[0], q.herring[1], q.herring[2], q.herring[3]);
    s += " -time {" + seconds(q.time[0]) + " " + seconds(q.time[1]) + " " + seconds(q.time[2]) + " " +
         seconds(q.time[3]) + "}";
    s += format(" -score {%d %d %d %d}", q.score[0], q.score[1], q.score[2], q.score[3]);
    s += "\n" + indent + " -conditions " + condition_names[r.conditions];
    if (r.mirrored) s += " -mirrored yes";
    if (r.windy) s += " -windy yes";
    if (r.snowing) s += " -snowing yes";
    return s + "}\n";
}

// Levels 0 and 1 moved towards what the novice's run can meet, by the
// race's leniency; the levels stay in order.
void ease_for_the_novice(const race_run& run, requirements& q)
{
    const double k = std::clamp(run.leniency, 0.0, 1.0);
    if (!run.novice.finished || !(run.novice.time > 0) || k <= 0) return;
    for (int level = 0; level < 2; ++level) {
        // k blends from the expert's limit at 0 to the novice's time at 1: a limit of 80 with a
        // novice time of 100 and k of 0.5 becomes 90. The max keeps a quick novice from tightening
        // the limit; the min below does the same for herring.
        q.time[level] = std::max(q.time[level], std::ceil(q.time[level] + k * (run.novice.time - q.time[level])));
        const double herring = q.herring[level] + k * (run.novice.herring - q.herring[level]);
        q.herring[level] = std::min(q.herring[level], static_cast<int>(std::floor(herring)));
    }
    // Needs the loop above to be done, since the novice's score is counted from the eased level 0
    // time. With that at 90, a novice run of 100 seconds and 4 herring comes to -200, held at 0,
    // so at k 0.5 a score of 1600 drops to 800.
    for (int level = 0; level < 2; ++level) {
        const int novice_score = race_score(q.time[0], run.novice.time, run.novice.herring);
        const double score = q.score[level] + k * (novice_score - q.score[level]);
        q.score[level] = std::min(q.score[level], std::max(0, static_cast<int>(std::floor(score / 50.0)) * 50));
    }
    q.time[0] = std::max(q.time[0], q.time[1]);
    q.herring[0] = std::min(q.herring[0], q.herring[1]);
    q.score[0] = std::min(q.score[0], q.score[1]);
}

} // namespace

// The time part turns negative for a run slower than level0_time and can eat up the herring's
// points, but the result stops at 0. For 80, 50 and 23 it is 3000 + 4600 = 7600.
int race_score(double level0_time, double time, int herring)
{
    const double score = 100.0 * (level0_time - time) + 200.0 * herring;
    return std::max(0, static_cast<int>(score));
}

requirements derive_requirements(const race_run& run)
{
    // Written as !(time > 0) so that a NaN time is refused as well as zero or less.
    if (!run.finished || !(run.time > 0)) throw std::runtime_error("a race the autopilot did not finish sets no requirements");
    requirements q;
    for (int level = 0; level < 4; ++level) {
        // Times round up and herring down, so rounding does not make a level harder than its
        // factor.
        q.time[level] = std::ceil(run.time * time_factor[level]);
        q.herring[level] = static_cast<int>(std::floor(run.herring * herring_factor[level]));
    }
    // Each level's score is counted from the level 0 time limit, still uneased here. For the run
    // of 50 seconds and 23 herring, level 3 gives 100 * (80 - 50) + 200 * 21.85 = 7370, rounded
    // down to 7350.
    for (int level = 0; level < 4; ++level) {
        const double time = run.time * score_time_factor[level];
        const double herring = run.herring * score_herring_factor[level];
        const double score = 100.0 * (q.time[0] - time) + 200.0 * herring;
        q.score[level] = std::max(0, static_cast<int>(std::floor(score / 50.0)) * 50);
    }
    ease_for_the_novice(run, q);
    return q;
}

std::string requirements_table(const std::vector<event_source>& events, const std::vector<race_run>& runs)
{
    std::string s = format("%-15s %-17s %-20s %-29s %6s %7s %6s %13s  %-15s %-15s %s\n", "cup", "course", "race",
                           "weather", "time", "herring", "score", "novice", "time limits", "herring", "score");
    std::size_t k = 0;
    for (const event_source& e : events) {
        for (const cup_source& c : e.cups) {
            for (const race_source& r : c.races) {
                const race_run& run = runs.at(k++);
                const requirements q = derive_requirements(run);
                const std::string herring = format("%d/%d", run.herring, run.total_herring);
                const std::string novice =
                    run.novice.finished ? format("%.2f %d", run.novice.time, run.novice.herring) : std::string("-");
                // Widths pad but do not cut: a longer name pushes the rest of its row to the
                // right. The single score is the expert's own, counted from the eased level 0
                // time.
                s += format("%-15s %-17s %-20s %-29s %6.2f %7s %6d %13s  %-15s %-15s %d %d %d %d\n", c.name.c_str(),
                            r.course.c_str(), r.name.c_str(), race_weather(r).c_str(), run.time, herring.c_str(),
                            race_score(q.time[0], run.time, run.herring), novice.c_str(),
                            format("%.0f %.0f %.0f %.0f", q.time[0], q.time[1], q.time[2], q.time[3]).c_str(),
                            format("%d %d %d %d", q.herring[0], q.herring[1], q.herring[2], q.herring[3]).c_str(),
                            q.score[0], q.score[1], q.score[2], q.score[3]);
            }
        }
    }
    return s;
}

std::string events_script(const std::vector<event_source>& events, const std::vector<race_run>& runs,
                          const std::vector<open_course>& open_courses, const std::string& source_name)
{
    std::size_t count = 0;
    for (const event_source& e : events)
        for (const cup_source& c : e.cups) count += c.races.size();
    // The script body below reads runs[k++] without a bounds check, so a wrong count has to be
    // caught here.
    if (runs.size() != count) throw std::runtime_error("one run per race is needed");

    std::string s;
    s += "# Events, cups and races, and the courses open for practice: made by the\n";
    s += "# events tool (glissora_events) from " + source_name + ". Edit that, not this file.\n";
    s += "#\n";
    s += "# Each race was run by the race bench's autopilot on its course, in its\n";
    s += "# conditions, wind and mirroring; what each difficulty level (0 to 3) asks\n";
    s += "# is derived from that run (tools/events/requirements.h), the first levels\n";
    s += "# eased for the autopilot driving as a new player does (the novice column,\n";
    s += "# time and herring). The runs (time, herring, score) and what they set:\n#\n";
    const std::string table = requirements_table(events, runs);
    std::size_t start = 0;
    while (start < table.size()) {
        const std::size_t end = table.find('\n', start);
        std::string line = table.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        s += "#   " + line + "\n";
        start = end + 1;
    }
    s += "\n# Icons, bound by kiv_events under their event's or cup's name.\n";
    std::set<std::string> icons;
    auto load_icon = [&](const std::string& icon) {
        // insert reports true only for an icon not seen yet, so one shared by several cups is
        // loaded once.
        if (icons.insert(icon).second) s += "kiv_load_texture " + icon + " textures/icons/" + icon + ".rgb 0\n";
    };
    for (const event_source& e : events) {
        load_icon(e.icon);
        for (const cup_source& c : e.cups) load_icon(c.icon);
    }

    s += "\nkiv_open_courses {\n";
    for (const open_course& o : open_courses) {
        s += "    {-course " + o.course + " -name {" + o.name + "}";
        if (!o.description.empty()) s += " -description {" + o.description + "}";
        s += " -par_time " + seconds(o.par_time) + "}\n";
    }
    s += "}\n\nkiv_events {\n";
    std::size_t k = 0;
    for (const event_source& e : events) {
        s += "    {-name {" + e.name + "} -icon " + e.icon + " -cups {\n";
        for (const cup_source& c : e.cups) {
            s += "        {-name {" + c.name + "} -icon " + c.icon + " -races {\n";
            for (const race_source& r : c.races) s += race_entry(r, derive_requirements(runs[k++]), "            ");
            s += "        }}\n";
        }
        s += "    }}\n";
    }
    return s + "}\n";
}

} // namespace events
