// The event and cup selection: two list boxes (events above, cups below)
// with the icon of each shown item beside it, a line saying whether the
// shown cup can be entered, "Back" and "Continue". Continue, enabled for a
// cup already won or the one to be played next, starts the cup with four
// lives on the race selection screen. Keys: up and down step through the
// cups, left and right through the events, return continues, escape goes
// back.
#pragma once

#include <string>

// Adds the screen's key binding and registers its mode.
void register_event_select();

// What the screen shows, for tests.
struct event_select_view {
    std::string event, cup;    // empty for none
    std::string status;        // the line under the cups
    bool continue_enabled = false;
};
event_select_view get_event_select_view();
