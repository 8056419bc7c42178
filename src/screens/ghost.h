// Racing your own ghost. Every race records Kiv's pose; the best finished
// run on each course, in each light, plain or mirrored, is kept in the
// per-user folder "ghosts" (see ghost_format.h) and rides along in later
// races of the same kind as a see-through penguin that touches nothing.
// The reset points are the race's checkpoints: passing one shows the time
// against the ghost's there, and the end of the race lists every split.
//
//   start_ghost_race();                       // racing begins (not after a pause or reset)
//   each racing frame, after the physics:
//       track_ghost_race(player, z_before, t, t + dt);
//   draw_ghost(race_time);                    // after the opaque scene
//   end_ghost_race(finished, race_time);      // the end-of-race screen starts
//
// A ghost file that cannot be read, or that belongs to another course (or
// another version of it: its grid, size and elevations are hashed), is
// ignored with a level-10 warning and replaced only by a finished run; an
// unreadable one is kept aside first as "<file>.broken" (".broken.2" and
// on). Files are replaced whole, synced, or not at all.
#pragma once

#include <optional>
#include <span>
#include <string>

struct player_state;

// The folder ghosts are read from and written to: by default (no folder
// given) "ghosts" in the per-user directory, made when a ghost is first
// written; tests and the race bench name another, or an empty name for
// races that neither read nor write ghosts.
void set_ghost_folder(std::optional<std::string> folder);

// Starts recording the race in game_state.current_race on the loaded
// course and loads its stored ghost, if there is a good one.
void start_ghost_race();

// After the physics moved the racer from z_before at race time t0 to where
// it is now at t1: records the pose (at most ghost_samples_per_second) and
// takes the split of each checkpoint passed, showing it on the race
// display for two seconds when there is a ghost to compare with.
void track_ghost_race(const player_state& player, double z_before, double t0, double t1);

// The ghost where it was at that race time, when there is one and it is
// shown; the racer's own pose is left as it was.
void draw_ghost(double race_time);

// The race is over: a finished run faster than the stored ghost by at
// least a hundredth of a second as shown (or any finished run when there
// is no good ghost) is written as the new ghost. Returns whether it
// was written. The splits stay for the end-of-race screen.
bool end_ghost_race(bool finished, double race_time);

// The ghost key shows or hides it (for every race until the game ends).
void toggle_ghost();
bool ghost_shown();
constexpr const char* ghost_key_name = "g";

// Whether this race has a ghost to race against.
bool race_has_ghost();

// One line of the split list: the time of this run and of the ghost at a
// checkpoint (the last line is the finish); negative when not reached.
struct ghost_split_row {
    double time = -1;
    double best = -1;
};
std::span<const ghost_split_row> get_ghost_split_rows();

// The split list of the end-of-race screen, at the left under the race
// display's time: a line per checkpoint with this run's time, the best
// run's and the difference (green ahead, red behind), then the finish.
// Drawn in the window-pixel projection; nothing before a race has ended.
void draw_ghost_split_list();
