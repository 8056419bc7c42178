// The end of every race: the race scene frozen at its last moment under
// "Race Over", the race's time, herring and score, and a line that tells
// the outcome (advanced, won the cup, beat the best score, or not). Any
// key press, mouse button or the joystick's continue button goes on to the
// race selection, which books the result.
#pragma once

#include <string>

// Adds the screen's key binding and registers its mode.
void register_game_over();

// The outcome line of the race just ended, for tests.
const std::string& get_game_over_outcome();
