/*
 * Drives the game through a table of callbacks, one row per mode. A request only sets a variable;
 * run_frame compares it with the global state's mode, runs the old mode's term and the new one's
 * init, then works out the time step and calls the loop. The switch and the step share the last
 * clock reading, so their order matters.
 */
#include "runtime/game_mode.h"

#include <algorithm>

#include <SDL.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "runtime/winsys.h"

game_data game_state;

namespace {

struct mode_entry {
    mode_init_func init = nullptr;
    mode_loop_func loop = nullptr;
    mode_term_func term = nullptr;
};

mode_entry modes[num_game_modes];
int requested_mode = no_mode;
double previous_clock = 0;
ui_mouse_position_func ui_mouse_position = nullptr;
clock_source_func clock_source = nullptr;
double fixed_time_step = 0;

// The smallest time step ever reported, so that nothing divides by zero
// when two frames fall into the same millisecond.
constexpr double min_time_step = 1e-13;

bool is_real_mode(int mode)
{
    return mode >= 0 && mode < num_game_modes;
}

void hold_pointer_at_ui_cursor()
{
    if (!config_get_capture_mouse() || ui_mouse_position == nullptr) return;

    double x, y;
    ui_mouse_position(x, y);
    const int width = config_get_x_resolution();
    const int height = config_get_y_resolution();
    x = std::clamp(x, 0.0, width - 1.0);
    // The UI's y grows upwards and the window's downwards. With a height of 480, y = 0 flips to
    // 480 and is clamped to 479, the last row.
    y = std::clamp(height - y, 0.0, height - 1.0);
    winsys_move_pointer(static_cast<int>(x), static_cast<int>(y));
}

void switch_mode_if_requested()
{
    if (requested_mode == game_state.mode) return;

    if (is_real_mode(game_state.mode) && modes[game_state.mode].term != nullptr) {
        modes[game_state.mode].term();
    }
    // The term function may have asked for yet another mode; that request
    // is the one honoured.
    game_state.prev_mode = game_state.mode;
    game_state.mode = requested_mode;

    if (is_real_mode(game_state.mode) && modes[game_state.mode].init != nullptr) {
        // A request made by init waits for the next frame; this mode's loop, if it has one, still
        // runs in this frame.
        modes[game_state.mode].init();
        // The first frame of a mode does not pay for its initialisation.
        previous_clock = clock_seconds();
    }
}

}  // namespace

void register_game_mode(int mode, mode_init_func init, mode_loop_func loop, mode_term_func term)
{
    check_assertion(is_real_mode(mode), "invalid game mode");
    modes[mode] = {init, loop, term};
}

void request_game_mode(int mode)
{
    // Requests do not queue: the last one before the switch wins, and asking for the current mode
    // cancels a pending change.
    requested_mode = mode;
}

bool mode_change_pending()
{
    return requested_mode != game_state.mode;
}

double clock_seconds()
{
    return clock_source != nullptr ? clock_source() : SDL_GetTicks() * 0.001;
}

void set_clock_source(clock_source_func source) { clock_source = source; }

void set_fixed_time_step(double step) { fixed_time_step = step; }

void set_ui_mouse_position_source(ui_mouse_position_func source)
{
    ui_mouse_position = source;
}

void run_frame()
{
    hold_pointer_at_ui_cursor();
    switch_mode_if_requested();

    const double now = clock_seconds();
    // Clock readings that are equal or go backwards give 1e-13, not zero or a negative step.
    game_state.time_step = fixed_time_step > 0 ? fixed_time_step : std::max(min_time_step, now - previous_clock);
    // Updated under a fixed step too, so that going back to the clock measures one frame and not
    // the whole stretch before it.
    previous_clock = now;

    if (is_real_mode(game_state.mode) && modes[game_state.mode].loop != nullptr) {
        modes[game_state.mode].loop(game_state.time_step);
    }
}
