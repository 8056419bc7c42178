// Questions about the race just run (game_state.current_race, the local
// player), the score formula and the split of a time for display.
#pragma once

#include "sim/player_state.h"

// Not in practice. False for an aborted race; otherwise true when the race
// time is within the current difficulty's limit (a time equal to it
// passes) and herring and score reach theirs. Writes "won race" or "lost
// race" in the game_logic debug mode.
bool was_current_race_won();

// Not in practice. True when the current race has the name of the current
// cup's last race.
bool is_current_race_last_race_in_cup();

// Not in practice. Whether the current cup of the current event is complete.
bool is_current_cup_complete();

// Whether the player's score beats the saved result of the current race at
// the current difficulty; false when none is saved. Practice results are
// saved under the practice event and cup names, so it works there too.
bool did_player_beat_best_score();

// Sets and returns the player's score: 100 per second left of the level-0
// time limit plus 200 per herring, truncated, never below 0.
int update_player_score(player_state& player);

struct time_components {
    int minutes;
    int seconds;
    int hundredths;
};

// A time rounded to hundredths and split for "%02d:%02d.%02d".
time_components get_time_components(double seconds);
