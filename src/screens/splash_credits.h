// The two screens that frame the game: the splash picture shown at
// start-up, which any key or mouse button leaves for the main menu (freeing
// the picture), and the credits, which rise slowly between two bands of the
// menu colour until any key or click. The splash also installs the tab key,
// which switches the menu snow on and off on every screen.
//
// The credits are the lines of the data scripts' `glissora_credits` list,
// each a font binding and a text (made by the content tool).
#pragma once

void register_splash_mode();
void register_credits_mode();

// The credits offset: how far the text has risen, in pixels (for tests).
double get_credits_offset();
