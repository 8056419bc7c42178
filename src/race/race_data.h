// One race of a cup, held by value in game_state.current_race.
#pragma once

#include <string>

enum race_conditions { race_sunny = 0, race_cloudy = 1, race_night = 2 };

struct race_data {
    std::string course;
    std::string name;          // may be empty: no name
    std::string description;   // may be empty
    int herring_req[4] = {0, 0, 0, 0};
    double time_req[4] = {0, 0, 0, 0};
    int score_req[4] = {0, 0, 0, 0};
    int mirrored = 0;
    int conditions = race_sunny;
    int windy = 0;
    int snowing = 0;
};
