/*
 * Runs the race, one frame per call of the loop. The key handlers flip held flags or act at once
 * on a press; the loop merges the flags with the pad or joystick and an optional driver, steps the
 * physics once, then brings the looping sounds, the ghost, the track marks and the picture in line
 * with the racer's new state. The one racing object carries the held flags, the step state and the
 * playing sounds from frame to frame. Entering the mode clears the flags, and leaving it halts the
 * sounds and breaks the track.
 */
#include "screens/racing.h"

#include <chrono>
#include <cmath>

#include "audio/audio.h"
#include "config/config.h"
#include "config/joystick.h"
#include "race/race_session.h"
#include "render/gl_util.h"
#include "render/screenshot.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "runtime/winsys.h"
#include "screens/ghost.h"
#include "screens/race_scene.h"
#include "sim/camera.h"
#include "sim/physics.h"
#include "sim/track_marks.h"

namespace {

struct racing_state {
    held_controls keys;            // the key flags
    race_step_state step;
    // The sounds the last frame left looping, as bits; the next frame's bits are compared with
    // these to find what to start and what to halt.
    int surface_sounds = 0;
    race_driver driver = nullptr;
    double advance_us = 0;
};
racing_state racing;

// The looping sounds, one per bit of surface_sound_bits.
struct surface_sound {
    int bit;
    const char* context;
    int surface_sound_levels::*volume;
};
constexpr surface_sound surface_sound_table[] = {
    {sound_flying, "flying_sound", &surface_sound_levels::flying},
    {sound_snow, "snow_sound", &surface_sound_levels::snow},
    {sound_rock, "rock_sound", &surface_sound_levels::rock},
    {sound_ice, "ice_sound", &surface_sound_levels::ice},
};

// Starts and halts only where a bit changes, so a loop that goes on is not restarted. Going from
// snow to snow and ice, snow gets its new volume, while ice gets its volume and starts; when the
// snow bit then drops, snow is halted.
void play_surface_sounds(const surface_sound_levels& levels)
{
    for (const surface_sound& s : surface_sound_table) {
        if (levels.set & s.bit) {
            set_sound_volume(s.context, levels.*s.volume);
            if (!(racing.surface_sounds & s.bit)) play_sound(s.context, -1);
        } else if (racing.surface_sounds & s.bit) {
            halt_sound(s.context);
        }
    }
    racing.surface_sounds = levels.set;
}

// Changes the view of the race under way and stores it in the configuration, from which
// racing_init takes the view at the next entry.
void set_camera(int mode)
{
    select_view_mode(game_state.players[0], mode);
    config_set_view_mode(mode);
}

// Key handlers: the held flags follow press and release; the rest act on
// the press only.
template <bool held_controls::*flag>
void hold(int, int, int release, int, int)
{
    // The control is a template argument, so each binding gets a plain function of the handler's
    // type with no data to carry.
    racing.keys.*flag = release == 0;
}

template <void (*action)()>
void on_press(int, int, int release, int, int)
{
    if (release == 0) action();
}

void quit_race()
{
    game_state.race_aborted = 1;
    request_game_mode(mode_game_over);
}

struct racing_binding {
    key_list_func keys;
    const char* fallback;
    winsys_key_func handler;
};
const racing_binding racing_bindings[] = {
    {config_get_quit_key, "escape", on_press<quit_race>},
    {config_get_turn_left_key, "j", hold<&held_controls::left>},
    {config_get_turn_right_key, "l", hold<&held_controls::right>},
    {config_get_trick_modifier_key, "d", hold<&held_controls::trick>},
    {config_get_brake_key, "space", hold<&held_controls::brake>},
    {config_get_paddle_key, "k", hold<&held_controls::paddle>},
    {config_get_behind_view_key, "1", on_press<[] { set_camera(view_behind); }>},
    {config_get_follow_view_key, "2", on_press<[] { set_camera(view_follow); }>},
    {config_get_above_view_key, "3", on_press<[] { set_camera(view_above); }>},
    {config_get_screenshot_key, "=", on_press<take_screenshot>},
    {config_get_pause_key, "p", on_press<[] { request_game_mode(mode_paused); }>},
    {config_get_reset_key, "r", on_press<[] { request_game_mode(mode_reset); }>},
    {config_get_jump_key, "i", hold<&held_controls::jump>},
};

held_controls read_joystick()
{
    // An active gamepad takes precedence, and the joystick is then not read at all.
    if (gamepad_active()) {
        update_joystick();
        return gamepad_controls(read_gamepad());
    }
    if (!joystick_active()) return {};
    update_joystick();
    // A negative number means no button is assigned; it reads as released and is not passed on.
    const auto button = [](int b) { return b >= 0 && joystick_button_down(b); };
    joystick_reading j;
    j.x = joystick_x_axis_value();
    j.y = joystick_y_axis_value();
    j.has_brake_button = config_get_joystick_brake_button() >= 0;
    j.has_paddle_button = config_get_joystick_paddle_button() >= 0;
    j.brake_button = button(config_get_joystick_brake_button());
    j.paddle_button = button(config_get_joystick_paddle_button());
    j.jump_button = button(config_get_joystick_jump_button());
    j.trick_button = button(config_get_joystick_trick_button());
    return joystick_controls(j);
}

void racing_init()
{
    use_race_window_handlers();

    player_state& player = game_state.players[0];
    // A stored view outside 0 to 2 is replaced in the configuration too, so a later entry finds a
    // valid one.
    if (config_get_view_mode() < 0 || config_get_view_mode() > 2) config_set_view_mode(view_above);
    select_view_mode(player, config_get_view_mode());

    // Every held flag is cleared, the brake's too: its release may have
    // gone to the pause, and braking on after it would be a stuck key.
    racing.keys = {};
    player_controls& c = player.controls;
    c.turn_factor = c.turn_animation = 0;
    c.braking = c.paddling = c.jumping = c.jump_charging = 0;

    // racing_term has halted the loops, so no bit may stay set here: play_surface_sounds would
    // take that sound as playing and not start it.
    racing.surface_sounds = 0;
    // Only a pause keeps the motion as it was; a reset initialises the physics again, though the
    // ghost's race goes on.
    if (game_state.prev_mode != mode_paused) init_physics(player);
    // Back from a pause or a reset the race goes on; from anywhere else it
    // starts, and so does its recording.
    if (game_state.prev_mode != mode_paused && game_state.prev_mode != mode_reset) start_ghost_race();
    game_state.race_aborted = 0;
    play_music("racing");
}

void racing_loop(double dt)
{
    player_state& player = game_state.players[0];
    const double t = game_state.time;

    begin_race_frame();

    held_controls held = merge_controls(racing.keys, read_joystick());
    if (racing.driver != nullptr) held = merge_controls(held, racing.driver(player));
    // Taken before the step moves the racer, so that the ghost gets both ends of the frame: the
    // old z with t, the new position with t + dt.
    const double z_before = player.position.z;
    const auto physics_start = std::chrono::steady_clock::now();
    const surface_sound_levels sounds = step_race(player, held, t, dt, racing.step);
    racing.advance_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - physics_start).count();
    play_surface_sounds(sounds);
    track_ghost_race(player, z_before, t, t + dt);
    add_track_mark(player, dt);
    draw_course_view(player, dt);
    draw_snow_spray(player, dt);
    draw_racer();
    draw_ghost_racer();
    end_race_frame(player);

    game_state.time += dt;
}

void racing_term()
{
    for (const surface_sound& s : surface_sound_table) halt_sound(s.context);
    break_track();
}

}  // namespace

void register_racing_mode()
{
    // First, so that a racing control the player binds to the same key wins.
    bind_keys(mode_racing, keymap_fixed, ghost_key_name, nullptr, on_press<toggle_ghost>);
    for (const racing_binding& b : racing_bindings) {
        bind_keys(mode_racing, keymap_configurable, b.fallback, b.keys, b.handler);
    }
    // The race reads the pad's other inputs itself; a pad unplugged pauses.
    bind_pad_input(mode_racing, WSP_START, config_get_pause_key, "p");
    bind_pad_input(mode_racing, WSP_UNPLUGGED, config_get_pause_key, "p");
    bind_pad_input(mode_racing, WSP_BACK, config_get_quit_key, "escape");
    register_game_mode(mode_racing, racing_init, racing_loop, racing_term);
}

void set_race_driver(race_driver driver) { racing.driver = driver; }

double get_last_advance_us() { return racing.advance_us; }

int get_surface_sounds() { return racing.surface_sounds; }
