// The window layer: one SDL2 window with an OpenGL context, the single
// event loop, and the orderly way out of the program. The rest of the game
// sees only the handlers below, window pixel coordinates and the game's own
// key codes: 1..255 are SDL keycodes as they are (special = 0), 256..307
// the special keys (keypad, arrows, function keys, modifiers; special = 1).
#pragma once

#include <string>

using winsys_display_func = void (*)();
using winsys_idle_func = void (*)();
using winsys_reshape_func = void (*)(int width, int height);
using winsys_key_func = void (*)(int key, int special, int release, int x, int y);
using winsys_mouse_func = void (*)(int button, int state, int x, int y);
using winsys_motion_func = void (*)(int x, int y);
using winsys_atexit_func = void (*)(int exit_code);

// Special key codes.
enum {
    WSK_KP0 = 256, WSK_KP_PERIOD = 266, WSK_KP_DIVIDE, WSK_KP_MULTIPLY, WSK_KP_MINUS, WSK_KP_PLUS,
    WSK_KP_ENTER, WSK_KP_EQUALS,
    WSK_UP = 273, WSK_DOWN, WSK_RIGHT, WSK_LEFT, WSK_INSERT, WSK_HOME, WSK_END, WSK_PAGEUP, WSK_PAGEDOWN,
    WSK_F1 = 282, WSK_F13 = 294,
    WSK_NUMLOCK = 297, WSK_CAPSLOCK, WSK_SCROLLOCK, WSK_RSHIFT, WSK_LSHIFT, WSK_RCTRL, WSK_LCTRL,
    WSK_RALT, WSK_LALT, WSK_RMETA, WSK_LMETA,
    WSK_LAST = WSK_LMETA
};

// A game controller's inputs as the window layer delivers them: its face
// buttons, Back and Start, the d-pad and the left stick as four directions
// (a direction held repeats its press, first after 0.4 s, then ten times a
// second), and the device in use being unplugged (a press alone). Only the
// device in use (config/joystick) is heard; plugging and unplugging are
// handled here too.
enum {
    WSP_A, WSP_B, WSP_X, WSP_Y, WSP_BACK, WSP_START, WSP_UP, WSP_DOWN, WSP_LEFT, WSP_RIGHT, WSP_UNPLUGGED,
    WSP_COUNT
};
using winsys_pad_func = void (*)(int input, int release, int repeat, int x, int y);

// Opens the window (fatal on failure) and records its real size in
// x_resolution and y_resolution. The arguments are accepted and unused. A
// windowed size larger than the display's usable part (or the desktop) is
// scaled down to fit, keeping its shape, with a level-1 warning.
void winsys_open_window(int* argc, char** argv, const char* title);
void winsys_close_window();
// Starts SDL's video for winsys_open_window and tells whether a window can
// be shown: false, with SDL's reasons in `reason`, when no display can be
// reached and only drivers that show nothing (offscreen, dummy) are left,
// unless SDL_VIDEODRIVER asks for one of them by name.
bool winsys_init_display(std::string* reason);
// A hidden window of the given size whose OpenGL context is current, for
// programs that draw only to read the pixels back: on the display in
// DISPLAY, or without one through SDL's offscreen driver. True at once
// when a context is current already (a test's); false, with SDL's message
// in `error`, when none can be made.
bool winsys_open_hidden_window(int width, int height, std::string* error);
// Gives the window the picture the desktop shows for it: `rgba` holds
// `height` rows of `width` RGBA pixels, top row first.
void winsys_set_icon(int width, int height, const unsigned char* rgba);

// The window's size in windowed mode: while full screen, the size it had
// (or was asked for) before.
void winsys_get_windowed_size(int* width, int* height);
// Stores `fullscreen` and switches the window: full screen at the desktop's
// size, or back to a resizable window of the windowed size.
void winsys_set_fullscreen(bool fullscreen);
// The windowed size: the window takes it at once when windowed, and when
// it next leaves full screen otherwise.
void winsys_set_windowed_size(int width, int height);
// The desktop's size on the window's display; false when SDL cannot tell.
bool winsys_get_desktop_size(int* width, int* height);
// The largest size of the shape of `width` x `height` that fits in the
// room given; true when that is smaller than the size itself (the fitted
// size is the size unchanged otherwise).
bool winsys_fit_size(int width, int height, int room_width, int room_height, int* fitted_width, int* fitted_height);

// Runs the event loop forever.
[[noreturn]] void winsys_run_event_loop();
// One turn of it: drain the queue, run the display or idle handler, sleep
// a millisecond.
void winsys_loop_turn();

void winsys_request_redisplay();
void winsys_set_display_handler(winsys_display_func func);
void winsys_set_idle_handler(winsys_idle_func func);
void winsys_set_reshape_handler(winsys_reshape_func func);
void winsys_set_key_handler(winsys_key_func func);
void winsys_set_button_handler(winsys_mouse_func func);
void winsys_set_drag_handler(winsys_motion_func func);
void winsys_set_hover_handler(winsys_motion_func func);
void winsys_set_pad_handler(winsys_pad_func func);

// Shows the frame drawn; the overlay, when one is set, draws over it first
// (the player's notices, over every screen alike).
void winsys_present_frame();
using winsys_overlay_func = void (*)();
void winsys_set_overlay_handler(winsys_overlay_func func);
void winsys_set_key_repeat(bool repeat);
void winsys_move_pointer(int x, int y);
void winsys_set_cursor_visible(bool visible);

// The game's key code for an SDL keycode, 0 when the key is not delivered.
int winsys_translate_key(int sdl_keycode);

// Registers the exit handler; a second registration is an internal check.
void winsys_atexit(winsys_atexit_func func);

// Runs the exit handler with the code and ends the process with it.
[[noreturn]] void winsys_quit(int exit_code);
