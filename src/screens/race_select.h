// The race selection: where the player picks the race to run and where
// every finished race is booked. In a cup it lists the cup's races, shows
// the lives and, for the selected race, what it takes to advance, the
// result already achieved, or why it cannot be entered; only the next race
// of the cup can be entered until the cup is won. In practice it lists the
// open courses and offers toggles for the light, wind and mirroring. Each
// time the end-of-race screen hands back, the result is stored, a life is
// taken or the next race unlocked, and a cup whose last race was won is
// completed and saved. "Race!" copies the race into game_state.current_race
// and starts the loading of its course.
//
// The progress within a cup (the last race won, the cup complete) lives
// here only: leaving the cup by "Back" and entering it again starts it over
// with four fresh lives, unless it was completed. A course that failed to
// load brings the player back here with the cup's progress as it was.
#pragma once

#include <string>

// Adds the screen's key binding and registers its mode.
void register_race_select();

// The retry key of the race screens, for the race just run: books it as
// coming back here would (its result saved, a life taken or the next race
// opened) and says whether the same race may start again at once. In
// practice and in a completed cup it always may, at no cost; in a cup not
// yet complete a retry costs a life exactly as a lost race does, and the
// race starts again while a life is left, unless it was won (the next race
// is opened instead). When it may not, this screen comes next and does not
// book the race a second time.
bool book_race_for_retry();

// What the screen shows, for tests.
struct race_select_view {
    std::string selected;      // the selected race's (or open course's) name; empty for none
    std::string header;        // the requirement panel's first line; empty for none
    bool race_enabled = false; // "Race!"
    bool toggles = false;      // the four toggles are shown (else the lives)
    bool cup_complete = false;
    std::string preview;       // the texture binding the preview shows; empty: none
};
race_select_view get_race_select_view();
