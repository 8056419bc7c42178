// The race's controls as the player has bound them, on a dark panel over
// the race: under the start animation, what every key does; under the
// pause sign, how to go on, give up or start again.
#pragma once

// Reads the cards' lines from the key bindings; the modes that show a card
// call it when they start.
void refresh_controls_cards();

// In the layout's units: the race's card from its top left corner, the
// pause card centred on centre_x below `top`.
void draw_race_controls_card(double left, double top);
void draw_pause_controls_card(double centre_x, double top);
