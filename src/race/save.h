// Each player's progress between runs: per event the cup last completed at
// each difficulty level, per race the result last stored at each level.
// Every "<player>.sav" file of the per-user directory is read at start-up
// and every player with data is written back at exit. The module knows
// names only, never the event tree, so progress in events that no longer
// exist is kept and written back unchanged.
//
// Names are keyed by what a record can hold, their first 39 bytes, so a
// result reads back the same before and after a restart.
//
// Nothing is lost on the way: a file is written beside the old one, synced
// and renamed over it, so a failed write leaves the old file as it was. A
// file that could not be read whole is copied aside as "<file>.broken"
// (".broken.2" and on when that exists) before it is first replaced.
// Every failure is a level-10 warning; none stops the game.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Forgets everything held and reads every saved-game file.
void init_saved_games();

// Writes one file per player with any data; others' files are left alone.
void write_saved_games();

// The last completed cup of an event at a difficulty level (0 to 3).
bool get_saved_cup_completion(std::string_view player, std::string_view event, int level, std::string* cup);
void set_saved_cup_completion(std::string_view player, std::string_view event, int level, std::string_view cup);

struct saved_race_results {
    double time = 0;  // seconds
    int herring = 0;
    int score = 0;
};

std::optional<saved_race_results> get_saved_race_results(std::string_view player, std::string_view event,
                                                         std::string_view cup, std::string_view race, int level);
// Replaces whatever was stored for the race at that level.
void set_saved_race_results(std::string_view player, std::string_view event, std::string_view cup,
                            std::string_view race, int level, const saved_race_results& results);
