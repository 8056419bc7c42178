// The one global record of the game: the current mode, the frame timing,
// the players and what is being played.
#pragma once

#include <string>

#include "race/race_data.h"
#include "sim/player_state.h"

enum game_mode {
    no_mode = -1,
    mode_splash = 0,
    mode_game_type_select,
    mode_event_select,
    mode_race_select,
    mode_loading,
    mode_intro,
    mode_racing,
    mode_game_over,
    mode_paused,
    mode_reset,
    mode_credits,
    mode_settings,
    num_game_modes
};

struct game_data {
    int mode = no_mode;
    int prev_mode = no_mode;
    double time = 0;        // race clock, seconds
    double time_step = 0;   // duration of the current frame, never below 1e-13
    int player_count = 0;
    player_state players[1];
    int difficulty = 0;
    std::string current_event;
    std::string current_cup;
    race_data current_race;
    int practice_mode = 0;
    int race_aborted = 0;
};

extern game_data game_state;
