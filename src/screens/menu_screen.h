// What every menu screen shares: the UI's connection to the game modes and
// the window, the handlers a menu installs, the frame around a screen's own
// drawing, text placed by its metrics, the look of the text buttons, and
// owners that delete widgets when a screen ends.
//
//     void my_init()  { install_menu_handlers(); ... widgets ... }
//     void my_loop(double dt)
//     {
//         begin_menu_frame(dt, false);   // clear, snow, decorations
//         ... place widgets, draw the screen's texts ...
//         end_menu_frame();              // widgets, cursor, present
//     }
#pragma once

#include <memory>
#include <string_view>

#include "ui/button.h"
#include "ui/listbox.h"
#include "ui/ssbutton.h"
#include "ui/textarea.h"

// Gives the UI the game's mode state, redisplay and clock, and the game
// loop the UI cursor for pointer capture. Start-up calls it once.
void install_ui_hooks();

// run_frame as display and idle handler, reshape, and the UI manager's
// mouse handlers.
void install_menu_handlers();

// GL errors, audio settings, gui mode, a cleared frame in pixel
// coordinates, the menu snow (when ui_snow is on, drifting when windy) and
// the menu decorations.
void begin_menu_frame(double time_step, bool windy);
// The same for the screens around the menus (splash, credits, loading):
// the frame cleared before the gui mode is set, the snow only when `snow`,
// no decorations.
void begin_plain_frame(double time_step, bool snow, bool windy);
// The widgets and the cursor, the window's projection back, the frame
// shown.
// `over_widgets`, when given, draws over the widgets (a hint on one).
void end_menu_frame(void (*over_widgets)() = nullptr);

// Text in a font binding with its baseline's left end at (x, y), window
// pixels, y up; a missing binding is the level-10 warning "Couldn't get
// font for binding <name>" and false. The pen ends after the text, so
// pieces drawn one after another continue the line.
struct text_size {
    int width = 0, ascent = 0, descent = 0;
};
bool measure_text(const char* binding, std::string_view text, text_size* size);
// Draws at (x, y) rounded to whole pixels, so glyphs stay crisp.
bool draw_text(const char* binding, std::string_view text, double x, double y);
// Centred on centre_x with its top (baseline + ascent) at top.
bool draw_text_centred_below(const char* binding, std::string_view text, double centre_x, double top);

// The text buttons of the menus: font "button_label", highlighted in
// "button_label_hilit", disabled in "button_label_disabled", on the
// "menu_button" panel (150 wide) or "menu_button_wide" (300 wide).
button* create_menu_button(const char* label, double width, double height);

struct widget_deleter {
    void operator()(button* b) const { button_delete(b); }
    void operator()(ssbutton* s) const { ssbutton_delete(s); }
    void operator()(listbox* lb) const { listbox_delete(lb); }
    void operator()(textarea* ta) const { textarea_delete(ta); }
};
template <class Widget>
using widget_ptr = std::unique_ptr<Widget, widget_deleter>;
