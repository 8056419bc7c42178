// From the chosen race to the start line: the loading screen loads the
// race's course (only when it is not the one loaded already) in a single
// frame behind a "Loading, Please Wait..." message, and the intro places
// Kiv at the start and plays the course's start animation until it ends or
// a key skips it. A course that fails to load sends the player back to the
// screen the race was chosen on with a message. The loading message is
// drawn over the menu snow and decorations.
#pragma once

#include <string_view>

void register_intro_mode();
void register_loading_mode();

// Starts the current race again on the course already loaded: the intro
// puts everything back as for a new race (Kiv on the start line, the clock
// at 0, the herring back, the tracks gone) and hands over to racing in its
// first frame, skipping the start animation.
void restart_race();

// Forgets which course is loaded, so the next race loads its course again.
void forget_race_course();

// Whether the course failed to load the last time it was tried in this
// run; the race selection says so rather than offering it again.
bool course_failed_to_load(std::string_view course);
void forget_failed_courses();
