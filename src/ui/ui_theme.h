// The menu screens' common look: the three theme colours and the corner
// and title pictures drawn on every menu screen.
#pragma once

#include "foundation/math.h"

// Also the clear colour of every frame.
inline constexpr colour4 ui_background_colour{0.48, 0.63, 0.90, 1.0};
// Frames of list boxes and text areas.
inline constexpr colour4 ui_foreground_colour{1, 1, 1, 1};
// The faded look of a disabled multi-state button.
inline constexpr colour4 ui_disabled_colour{1, 1, 1, 0.6};

// The four 256 x 256 corner pictures ("menu_bottom_left",
// "menu_bottom_right", "menu_top_left", "menu_top_right") and the 256 x 128
// title ("menu_title") centred at the top, in window pixels. A missing
// binding draws its square untextured, without a message.
void draw_menu_decorations();
