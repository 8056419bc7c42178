// The UI manager: the hub between the menu widgets and the window layer.
// Widgets register, one entry per widget and kind, the callbacks they want
// for mouse motion, button presses, button releases and drawing; a menu
// screen installs ui_event_mouse_func and ui_event_motion_func as its
// window handlers and calls ui_draw once per frame, last, so widgets and
// the menu's own cursor lie over everything else.
//
// Widget coordinates are the layout's units (render/gl_util.h: window
// pixels divided by gui_scale()) with the origin at the lower-left corner
// and y up; the handlers turn the window layer's y-down pixels into them.
// A walk over a registry stops as soon as a callback has requested another
// game mode, so no widget of the old screen sees the event afterwards.
//
// The UI sits below the game modes and the window layer: start-up gives it
// the few things it needs from them through set_ui_hooks.
#pragma once

#include "foundation/math.h"

struct ui_hooks {
    bool (*mode_change_pending)() = nullptr;  // input is dropped while true
    void (*request_redisplay)() = nullptr;
    double (*clock_seconds)() = nullptr;      // the game clock, for the menu snow
};
void set_ui_hooks(const ui_hooks& hooks);
// The game clock in seconds through the hook; 0 without one.
double ui_clock_seconds();

using ui_motion_callback = void (*)(void* widget, double x, double y);
using ui_button_callback = void (*)(void* widget, int button, double x, double y);
using ui_draw_callback = void (*)(void* widget);

// Creates the registries; later calls do nothing.
void init_ui_manager();

// The projection for drawing over the window in the layout's units:
// set_gui_projection of render/gl_util.h.
void ui_setup_display();

// Binding replaces the widget's entry of that kind (a null callback only
// removes it); unbinding removes it if there is one.
void ui_bind_mouse_motion_callback(void* widget, ui_motion_callback callback);
void ui_unbind_mouse_motion_callback(void* widget);
void ui_bind_mouse_down_callback(void* widget, ui_button_callback callback);
void ui_unbind_mouse_down_callback(void* widget);
void ui_bind_mouse_up_callback(void* widget, ui_button_callback callback);
void ui_unbind_mouse_up_callback(void* widget);
void ui_bind_draw_callback(void* widget, ui_draw_callback callback);
void ui_unbind_draw_callback(void* widget);

// Widgets raise the redisplay flag whenever their look changes.
void ui_set_dirty();
// If the flag is up: asks for a redisplay and lowers it. Returns what it
// was.
bool ui_check_dirty();

// The window layer's button handler of the menus: button 1 left, 2 middle,
// 3 right; state 1 pressed, 0 released; window pixels, y down.
void ui_event_mouse_func(int button, int state, int x, int y);
// The drag and hover handler of the menus: moves the cursor, feeds the
// menu snow (a held middle button adds flakes, a held right button adds
// them and pushes the snow from where it went down; moving pushes it).
void ui_event_motion_func(int x, int y);

// Every widget's draw callback, then the cursor: the "mouse_cursor"
// texture as a 32 x 32 square hanging down and right from the cursor
// position. A draw callback must not request a mode change.
void ui_draw();

// The cursor position (y up).
point2 ui_get_mouse_position();

// Number of entries in each registry (motion, down, up, draw), for tests.
struct ui_registry_sizes {
    int motion, down, up, draw;
};
ui_registry_sizes ui_get_registry_sizes();
