/*
 * Runs the two modes that interrupt a race, and both leave by asking for mode_racing. The paused
 * loop redraws the first player's race with a step of zero until a key press, a mouse button or
 * the continue button ends it. The reset loop goes by the clock instead: it blinks the racer,
 * calls move_to_reset_point once part of the way through, sets the physics up again and then hands
 * back. What a reset has to remember between frames lives in one struct, whose start time and done
 * flag are renewed on each entry.
 */
#include "screens/pause_reset.h"

#include <algorithm>
#include <optional>

#include "audio/audio.h"
#include "config/config.h"
#include "course/course_load.h"
#include "course/trees.h"
#include "render/gl_util.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "runtime/winsys.h"
#include "screens/controls_card.h"
#include "screens/race_scene.h"
#include "sim/physics.h"
#include "ui/ui_mgr.h"

namespace {

constexpr const char* paused_text = "Paused";
// Both times are seconds since start_time, so the racer still blinks for about half a second at
// its new place.
constexpr double reset_move_time = 0.5;
constexpr double reset_end_time = 1.0;
constexpr int blink_frames = 4;   // shown for four frames, hidden for four
// A step so small nothing moves, yet not zero.
constexpr double frozen_step = 1e-13;

struct reset_state {
    double start_time = 0;
    bool done = false;
    bool blink_visible = true;
    int blink_counter = 0;
};
reset_state reset;

void resume_racing()
{
    request_game_mode(mode_racing);
    winsys_request_redisplay();
}

void paused_key(int, int, int release, int, int)
{
    // Only a press counts, so letting go of the key that brought up the pause does not end it.
    if (release == 0) resume_racing();
}

void paused_button(int, int, int, int) { resume_racing(); }

void paused_init()
{
    refresh_controls_cards();
    winsys_set_display_handler(run_frame);
    winsys_set_idle_handler(run_frame);
    winsys_set_reshape_handler(reshape);
    winsys_set_button_handler(paused_button);
    // The menu cursor follows the mouse; only a click resumes.
    winsys_set_drag_handler(ui_event_motion_func);
    winsys_set_hover_handler(ui_event_motion_func);
    play_music("paused");
}

void draw_paused_sign()
{
    draw_race_overlay_text("paused", paused_text, [](int width, int) {
        const double w = gui_width(), h = gui_height();
        // The casts drop the half pixel of an odd window size: at w = 801 the centre is 300 + 100
        // = 400, and a text 120 wide starts at 340.
        return overlay_position{static_cast<int>(w / 2 - 100) + 100 - width / 2.0,
                                static_cast<double>(static_cast<int>(h / 2 - 150) + 150)};
    });
}

void paused_loop(double)
{
    // Polled before the frame is begun, so the early return leaves no begin_race_frame without its
    // end_race_frame.
    if (continue_button_pressed()) {
        resume_racing();
        return;
    }
    player_state& player = game_state.players[0];
    draw_frozen_race(player);
    draw_paused_sign();
    draw_pause_controls_card(gui_width() / 2, gui_height() / 2 - 24);
    end_race_frame(player);
}

void reset_init()
{
    use_race_window_handlers();
    reset.start_time = clock_seconds();
    reset.done = false;
}

void reset_loop(double dt)
{
    const double elapsed = clock_seconds() - reset.start_time;
    player_state& player = game_state.players[0];

    begin_race_frame();
    advance_player(player, frozen_step);
    draw_course_view(player, frozen_step);

    // A slow frame that finds both times already passed still moves the racer, because this test
    // comes before the one that resumes.
    if (elapsed > reset_move_time && !reset.done) {
        move_to_reset_point(player);
        // The view and the physics still belong to the old place, so both are renewed after the
        // move, not before it.
        player.view.initialised = 0;
        init_physics(player);
        reset.done = true;
    }

    if (reset.blink_visible) draw_racer();
    draw_ghost_racer();   // the best run goes on while Kiv is put back
    // Counted in frames, not seconds: a full blink takes eight frames at whatever rate they come.
    if (++reset.blink_counter >= blink_frames) {
        reset.blink_counter = 0;
        reset.blink_visible = !reset.blink_visible;
    }
    end_race_frame(player);

    // The race clock runs on, so a reset costs the player its second. It is raised after drawing,
    // and this frame's ghost and display show the time before it.
    game_state.time += dt;
    if (elapsed > reset_end_time) resume_racing();
}

// The first item type marked as reset point.
std::optional<int> reset_point_type()
{
    const std::span<const item_type> types = get_item_types();
    for (std::size_t k = 0; k < types.size(); k++) {
        if (types[k].reset_point) return static_cast<int>(k);
    }
    return std::nullopt;
}

}  // namespace

void move_to_reset_point(player_state& player)
{
    const item_instance* best = nullptr;
    if (const std::optional<int> type = reset_point_type()) {
        for (const item_instance& item : get_items()) {
            // With the racer at z = -50 and reset points at -60, -40 and -10, the first is passed
            // over and -40 beats -10. A point at exactly -50 is passed over too.
            if (item.item_type != *type || item.position.z <= player.position.z) continue;
            if (best == nullptr || item.position.z < best->position.z) best = &item;
        }
    }
    if (best != nullptr) {
        player.position.x = best->position.x;
        player.position.z = best->position.z;
        return;
    }
    double width = 0, length = 0;
    get_course_dimensions(&width, &length);
    player.position.x = width / 2;
    // From z = -30 this gives -20; from z = -5 it gives min(5, -1) = -1.
    player.position.z = std::min(player.position.z + 10, -1.0);
}

void register_paused_mode()
{
    bind_keys(mode_paused, keymap_default, "", nullptr, paused_key);
    register_game_mode(mode_paused, paused_init, paused_loop, nullptr);
}

void register_reset_mode()
{
    register_game_mode(mode_reset, reset_init, reset_loop, nullptr);
}
