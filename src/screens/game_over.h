// The end of every race: the race scene frozen at its last moment under
// "Race Over", the race's time, herring and score, and a line that tells
// the outcome (advanced, won the cup, beat the best score, or not). In a
// cup's race each figure is followed by what the race asked and whether it
// was met, and a lost race says the life it costs. Any
// key press, mouse button or the joystick's continue button goes on to the
// race selection, which books the result.
#pragma once

#include <array>
#include <string>

// Adds the screen's key binding and registers its mode.
void register_game_over();

// The outcome line of the race just ended, what the screen says each
// figure needed (time, herring, score; empty where nothing was asked) and
// the lives line, for tests.
const std::string& get_game_over_outcome();
const std::array<std::string, 3>& get_game_over_requirement_notes();
const std::string& get_game_over_lives_note();
