/*
 * Runs the result screen between a race and the race selection. Its init function settles the
 * score, the ghost, the win and all result texts once, in that order, and the loop then only
 * redraws the still scene with those texts over it. Key, mouse and joystick input all lead to
 * go_on, which asks for the race selection once the screen has been up long enough. The lives and
 * the saved results are only read here.
 */
#include "screens/game_over.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "config/config.h"
#include "config/joystick.h"
#include "foundation/diag.h"
#include "render/gl_util.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "runtime/winsys.h"
#include "screens/game_logic_util.h"
#include "screens/ghost.h"
#include "screens/menu_screen.h"
#include "screens/race_scene.h"
#include "sim/physics.h"
#include "ui/ui_mgr.h"

namespace {

constexpr const char* looping_sounds[] = {"flying_sound", "rock_sound", "ice_sound", "snow_sound"};

// Set once by the init function and read by both text builders, so it must be settled before they
// run; it stays false in practice.
bool race_won = false;
std::string outcome;
// What the race asked, beside what the player did, and what losing it
// costs; settled when the screen starts, empty where nothing was asked.
std::array<std::string, 3> requirement_notes;
std::string lives_note;

// A key still held or tapped as Kiv crosses the line would otherwise skip
// the result before anyone could read it.
constexpr double deaf_seconds = 1.0;
double shown_at = 0;

bool listening() { return clock_seconds() - shown_at >= deaf_seconds; }

void go_on()
{
    // The check sits here so that keys and mouse buttons share the same delay.
    if (!listening()) return;
    request_game_mode(mode_race_select);
    winsys_request_redisplay();
}

void game_over_key(int, int, int release, int, int)
{
    // Only the press counts; letting go of a key held since the race does nothing.
    if (release == 0) go_on();
}

void game_over_button(int, int, int, int) { go_on(); }

// The line under the statistics. It is settled when the screen starts:
// the best score it compares with is the one saved before this race, since
// the race selection stores the new result only afterwards.
std::string outcome_line()
{
    if (game_state.race_aborted) return "Race aborted.";
    // Practice has to be tested first, because is_current_cup_complete asserts that it is off. In
    // a cup already complete there is nothing left to advance to, so only the best score matters.
    if (game_state.practice_mode || is_current_cup_complete()) {
        return did_player_beat_best_score() ? "You beat your best score!" : "";
    }
    if (race_won) {
        return is_current_race_last_race_in_cup() ? "Congratulations! You won the cup!" : "You advanced to the next race!";
    }
    return "You didn't advance.";
}

// Where a cup race asks for a time, herring and a score: each figure the
// race needed and whether this run met it.
void settle_requirement_notes()
{
    // Emptied before the early return, or the notes of the previous race would show up again in
    // practice.
    requirement_notes = {};
    lives_note.clear();
    if (game_state.practice_mode || is_current_cup_complete()) return;
    const race_data& race = game_state.current_race;
    const int d = game_state.difficulty;
    const player_state& player = game_state.players[0];
    // An aborted race shows no figures, so it gets no notes either, but it still goes on to the
    // lives line below.
    if (!game_state.race_aborted) {
        const time_components t = get_time_components(race.time_req[d]);
        char text[64];
        // The comparison uses the unrounded time, as was_current_race_won does, so note and result
        // agree: 40.004 s against a limit of 40 s is missed although it is displayed as 00:40.00.
        std::snprintf(text, sizeof text, "  at most %02d:%02d.%02d: %s", t.minutes, t.seconds, t.hundredths,
                      game_state.time <= race.time_req[d] ? "met" : "missed");
        requirement_notes[0] = text;
        std::snprintf(text, sizeof text, "  at least %d: %s", race.herring_req[d],
                      player.herring >= race.herring_req[d] ? "met" : "missed");
        requirement_notes[1] = text;
        std::snprintf(text, sizeof text, "  at least %d: %s", race.score_req[d],
                      player.score >= race.score_req[d] ? "met" : "missed");
        requirement_notes[2] = text;
    }
    if (race_won) return;
    // The race selection takes the life when it books the race.
    const int left = player.lives - 1;
    // With 4 lives before the booking the line says 3 are left, with 2 it says 1 is left, and with
    // 1 the cup is over.
    lives_note = left <= 0 ? "No lives left: the cup is over."
                           : "A life is gone: " + std::to_string(left) + (left == 1 ? " is left." : " are left.");
}

void game_over_init()
{
    winsys_set_display_handler(run_frame);
    winsys_set_idle_handler(run_frame);
    winsys_set_reshape_handler(reshape);
    winsys_set_button_handler(game_over_button);
    winsys_set_drag_handler(ui_event_motion_func);
    winsys_set_hover_handler(ui_event_motion_func);

    for (const char* sound : looping_sounds) halt_sound(sound);
    play_music("game_over");
    shown_at = clock_seconds();

    player_state& player = game_state.players[0];
    // This must come before the win is judged, which compares player.score with the race's demand.
    // An aborted race keeps the score it had.
    if (!game_state.race_aborted) update_player_score(player);
    end_ghost_race(!game_state.race_aborted, game_state.time);
    // The practice test guards the call, which asserts that practice is off.
    race_won = !game_state.practice_mode && was_current_race_won();
    outcome = outcome_line();
    settle_requirement_notes();
}

void draw_statistics(double x0, double y0)
{
    text_size label, value;
    // Empty strings are enough here, since only the ascent and descent of the two fonts are used.
    if (!measure_text("race_stats_label", "", &label) || !measure_text("race_stats", "", &value)) {
        print_warning(10, "Couldn't get fonts for race stats");
        return;
    }
    // Both fonts share a baseline, so the line takes the larger ascent and the larger descent:
    // ascents of 20 and 24 with descents of 6 and 5 give 30.
    const double line_height = std::max(label.ascent, value.ascent) + std::max(label.descent, value.descent);
    const player_state& player = game_state.players[0];
    const time_components t = get_time_components(game_state.time);
    char time_text[32], herring_text[16], score_text[16];
    std::snprintf(time_text, sizeof time_text, "%02d:%02d.%02d", t.minutes, t.seconds, t.hundredths);
    std::snprintf(herring_text, sizeof herring_text, "%3d", player.herring);
    std::snprintf(score_text, sizeof score_text, "%6d", player.score);
    // The order must match requirement_notes, which is read with the same index: time, herring,
    // score.
    const std::pair<const char*, const char*> lines[] = {
        {"Time: ", time_text}, {"Herring: ", herring_text}, {"Score: ", score_text}};
    double y = y0 + 150;
    for (std::size_t k = 0; k < std::size(lines); ++k) {
        const auto& [name, number] = lines[k];
        text_size name_size, number_size;
        measure_text("race_stats_label", name, &name_size);
        measure_text("race_stats", number, &number_size);
        draw_text("race_stats_label", name, x0, y);
        // Each piece starts where the measured width of the one before it ends, so the notes
        // follow their figures directly and form no column.
        draw_text("race_stats", number, x0 + name_size.width, y);
        if (!requirement_notes[k].empty()) {
            draw_text("race_requirements", requirement_notes[k], x0 + name_size.width + number_size.width, y);
        }
        y -= line_height;
    }
}

void draw_result_overlay()
{
    const int w = gui_width(), h = gui_height();
    // The corner of a block 200 wide and 250 high centred in the window, cut to whole units: a
    // 1024 by 768 window gives 412 and 259. Adding 100 to x0 gives the centre line used below.
    const double x0 = static_cast<int>(0.5 * w - 100), y0 = static_cast<int>(0.5 * h - 125);
    set_render_mode(gui_mode);
    ui_setup_display();
    draw_text_centred_below("race_over", "Race Over", x0 + 100, y0 + 250);
    if (!game_state.race_aborted) {
        draw_statistics(x0, y0);
        draw_ghost_split_list();
    }
    text_size size;
    if (measure_text("race_result_msg", outcome, &size)) {
        draw_text("race_result_msg", outcome, x0 + 100 - size.width / 2.0, y0 + size.descent);
    }
    text_size lives;
    if (!lives_note.empty() && measure_text("race_stats_label", lives_note, &lives)) {
        // The outcome's descent ends at y0, so this leaves a gap of 4 units between the two lines.
        draw_text("race_stats_label", lives_note, x0 + 100 - lives.width / 2.0, y0 - lives.ascent - 4);
    }
}

void game_over_loop(double)
{
    check_gl_error();
    if (joystick_active()) {
        update_joystick();
        // listening() is asked here too, although go_on checks it: a button held during the first
        // second must not return early and leave the frame undrawn.
        if (joystick_continue_down() && listening()) {
            go_on();
            return;
        }
    }
    player_state& player = game_state.players[0];
    begin_race_frame();
    // A step of zero seconds, so that race time does not move on while the result is shown.
    advance_player(player, 0);
    draw_course_view(player, 0);
    draw_snow_spray(player, 0);
    draw_racer();
    draw_ghost_racer();
    draw_result_overlay();
    end_race_frame(player);
}

}  // namespace

void register_game_over()
{
    bind_keys(mode_game_over, keymap_default, "", nullptr, game_over_key);
    register_game_mode(mode_game_over, game_over_init, game_over_loop, nullptr);
}

// The three getters return references to the module's own strings, whose contents change when the
// next race ends.
const std::string& get_game_over_outcome() { return outcome; }

const std::array<std::string, 3>& get_game_over_requirement_notes() { return requirement_notes; }

const std::string& get_game_over_lives_note() { return lives_note; }
