// The settings screen ("Options" on the main menu): every setting a player
// changes, in groups (display, detail, sound, controls, joystick, camera),
// one row each with its label and value, then "Restore defaults" and
// "Back". Up and down move between the settings, left and right change the
// one in focus, return toggles it, steps it on (wrapping), waits for the
// key that rebinds it, or presses the button; escape goes back (or cancels
// a rebinding). A click on a row does what return does; "<" and ">" beside
// a stepped value step it. Each change takes effect at once (window, audio,
// detail; key bindings at the next mode change, when the keymap reads them
// again) and is written to the options file at once. A key bound to two
// actions is shown in red on both rows. "Restore defaults" asks once more
// and then puts every parameter but data_dir back to its default.
#pragma once

#include <string>
#include <vector>

// Adds the screen's key bindings and registers its mode.
void register_settings_screen();

// How the screen reaches the window: the window layer's functions unless
// replaced (tests, which must not switch their window to full screen).
struct settings_window_ops {
    void (*set_fullscreen)(bool fullscreen) = nullptr;
    void (*set_windowed_size)(int width, int height) = nullptr;
    void (*get_windowed_size)(int* width, int* height) = nullptr;
    bool (*get_desktop_size)(int* width, int* height) = nullptr;
};
// Null members take the window layer's own.
void set_settings_window_ops(const settings_window_ops& ops);

// What the screen shows, for tests. Positions are layout units (y up).
struct settings_line_view {
    std::string label;
    std::string value;    // empty for a group title
    bool title = false;
    bool stepped = false; // has "<" and ">"
    bool focused = false;
    bool clash = false;   // a key also bound to another action
    bool shown = false;   // scrolled into the list's window
    double y = 0;         // the middle of its row, when shown
};
struct settings_view {
    std::vector<settings_line_view> lines;
    bool restore_focused = false, back_focused = false;
    bool waiting_for_key = false;
    std::string help;     // the line under the list
    double label_x = 0;   // a point on every row's label
    double value_x = 0;   // on its value
    double less_x = 0, more_x = 0;   // on its "<" and ">"
    double restore_x = 0, back_x = 0, buttons_y = 0;
    double scroll_up_x = 0, scroll_up_y = 0, scroll_down_x = 0, scroll_down_y = 0;
};
settings_view get_settings_view();
