// What a race asks of the player at each difficulty level, derived from a
// real run of it, and the events script that carries the result.
//
// The run is the race bench's autopilot racing the race's course under its
// conditions, wind and mirroring. The easiest level forgives a slow,
// wandering run; the hardest asks for nearly the autopilot's time and
// herring, a clean, fast line:
//
//   level            0      1      2      3
//   time limit      1.60   1.35   1.15   1.02   x the run's time, whole seconds up
//   herring         0.35   0.55   0.75   0.90   x the run's herring, rounded down
//   score of a run  1.60   1.30   1.10   1.00   x the run's time
//     with          0.35   0.60   0.80   0.95   x the run's herring
//
// The score needed is what a run of those times and herring scores
// (100 per second left of the level-0 limit, 200 per herring), rounded
// down to 50: a player who only just meets the time and herring of a level
// must do a little better on one of them. Every level's requirements are
// at least as hard as the level below, and the run itself meets all four.
//
// The first races must also be won by a new player: a second run, by the
// autopilot driving as a novice does (late, weaving steering, no braking),
// eases levels 0 and 1 until that run meets them, by the race's leniency:
// all the way in the first event, not at all in the last, so the last
// cups still ask for the clean line.
#pragma once

#include "events_source.h"

#include <string>
#include <vector>

namespace events {

struct race_run {
    bool finished = false;
    double time = 0;          // seconds
    int herring = 0;          // collected
    int total_herring = 0;    // on the course
    // The novice's run of the same race, and how far it eases the first
    // two levels (0: not at all, 1: until the novice meets them).
    struct novice_run {
        bool finished = false;
        double time = 0;
        int herring = 0;
    } novice;
    double leniency = 0;
};

struct requirements {
    int herring[4] = {0, 0, 0, 0};
    double time[4] = {0, 0, 0, 0};
    int score[4] = {0, 0, 0, 0};
};

requirements derive_requirements(const race_run& run);

// The score the game gives a finished race (the level-0 time limit less
// the race time, 100 per second, plus 200 per herring, truncated, never
// below 0).
int race_score(double level0_time, double time, int herring);

struct open_course {
    std::string course, name, description;
    double par_time = 120;
};

// The data script: icon textures loaded under their own names, the open
// courses, and kiv_events with every race's requirements, in source order.
// `runs` holds one run per race, in source order; a header table shows
// each race's run beside what it asks.
std::string events_script(const std::vector<event_source>& events, const std::vector<race_run>& runs,
                          const std::vector<open_course>& open_courses, const std::string& source_name);

// The header table alone, one line per race (for the tool's report).
std::string requirements_table(const std::vector<event_source>& events, const std::vector<race_run>& runs);

} // namespace events
