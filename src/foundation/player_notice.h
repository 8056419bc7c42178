// Problems the player must see and not only find on the error stream (a
// game started from the desktop has none): progress, ghosts or settings
// that cannot be kept, a per-user folder that cannot be used. Whoever
// tells also prints its warning as ever; each text is queued once a run
// for the screen, where the game shows the notices one after the other
// over whatever is up.
#pragma once

#include <string>

void tell_player(const std::string& text);

// The notice to show now, or null when there is none.
const std::string* current_player_notice();

// The current notice has been shown long enough; the next one comes up.
void dismiss_player_notice();
