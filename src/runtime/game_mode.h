// The game-mode state machine: every screen is a mode with init, loop and
// term functions. A requested mode takes over at the start of the next
// frame; run_frame is the window layer's display and idle handler.
#pragma once

#include "runtime/game_state.h"

using mode_init_func = void (*)();
using mode_loop_func = void (*)(double time_step);
using mode_term_func = void (*)();

// Stores the mode's functions (each may be null); a mode outside 0 .. num_game_modes - 1
// is an internal check.
void register_game_mode(int mode, mode_init_func init, mode_loop_func loop, mode_term_func term);

void request_game_mode(int mode);
bool mode_change_pending();

// SDL's millisecond clock in seconds, or the installed source's time: the
// race bench and the tests step frames by a fixed time that way.
double clock_seconds();
using clock_source_func = double (*)();
void set_clock_source(clock_source_func source);

// Every frame's time step `step` seconds instead of the clock's difference
// (0 goes back to the clock). For tools that replay a race exactly: the
// difference of two readings of a clock stepped by 1/60 is not always 1/60
// to the last bit, and a race summed from such steps drifts.
void set_fixed_time_step(double step);

// One frame: pointer capture, at most one mode switch, the time step, and
// the current mode's loop.
void run_frame();

// Where the UI keeps its cursor, in UI coordinates (y up); the UI manager
// installs it. Used to hold the system pointer when capture_mouse is set.
using ui_mouse_position_func = void (*)(double& x, double& y);
void set_ui_mouse_position_source(ui_mouse_position_func source);
