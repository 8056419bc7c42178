#include "screens/loading.h"

#include <optional>
#include <set>
#include <string>

#include "audio/audio.h"
#include "config/config.h"
#include "course/course_load.h"
#include "course/trees.h"
#include "foundation/diag.h"
#include "foundation/player_notice.h"
#include "race/race_session.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "runtime/winsys.h"
#include "screens/controls_card.h"
#include "screens/menu_screen.h"
#include "screens/race_scene.h"
#include "sim/camera.h"
#include "sim/key_frames.h"
#include "sim/particles.h"
#include "sim/physics.h"
#include "sim/track_marks.h"
#include "ui/ui_mgr.h"
#include "ui/ui_snow.h"
#include "ui/ui_theme.h"

namespace {

constexpr const char* loading_text = "Loading, Please Wait...";

struct loaded_course {
    std::string course;
    int conditions = -1;
};
std::optional<loaded_course> loaded;
// Courses that could not be loaded in this run; a later success clears one.
std::set<std::string, std::less<>> failed_courses;
int return_mode = no_mode;   // where the race was chosen
// A retry: the intro places Kiv as for any race but hands over to racing
// in its first frame, without the start animation.
bool straight_to_racing = false;

void loading_init()
{
    use_race_window_handlers();
    return_mode = game_state.prev_mode;
    play_music("loading");
}

void draw_loading_message(double time_step)
{
    begin_plain_frame(time_step, true, game_state.current_race.windy != 0);
    draw_menu_decorations();
    // Centred on the window, its descent above the middle.
    draw_race_overlay_text("loading", loading_text, [](int width, int descent) {
        return overlay_position{gui_width() / 2.0 - width / 2.0,
                                gui_height() / 2.0 - descent};
    });
    reshape(config_get_x_resolution(), config_get_y_resolution());
    winsys_present_frame();
}

// Loads the race's course unless it is the one loaded with the same light.
bool load_race_course(const race_data& race)
{
    if (loaded && loaded->course == race.course && loaded->conditions == race.conditions) return true;
    loaded.reset();
    std::string error;
    if (!try_load_course(race.course, &error)) {
        print_warning(1, "couldn't load course %s: %s", race.course.c_str(), error.c_str());
        // The race selection says the course is broken; the banner says why.
        tell_player("Couldn't load the course " + race.course + ": " + error);
        failed_courses.insert(race.course);
        return false;
    }
    failed_courses.erase(race.course);
    loaded = loaded_course{race.course, race.conditions};
    return true;
}

void loading_loop(double time_step)
{
    draw_loading_message(time_step);
    if (!load_race_course(game_state.current_race)) {
        // Back to the race's choice rather than racing on no course.
        request_game_mode(return_mode != no_mode ? return_mode : mode_race_select);
        return;
    }
    // Set even when the course was reused: load_race_course compares course and conditions but not
    // mirroring, so the last race may have left the other setting.
    set_course_mirroring(game_state.current_race.mirrored != 0);
    request_game_mode(mode_intro);
}

void place_at_start(player_state& player)
{
    place_at_race_start(player);
    player.orientation_valid = 0;
    player.view.initialised = 0;
}

void skip_intro()
{
    request_game_mode(mode_racing);
    // The key frames work on this same player, so x and z are put back on the start point before
    // racing takes over.
    place_at_start(game_state.players[0]);
    winsys_request_redisplay();
}

void intro_init()
{
    refresh_controls_cards();
    start_key_frame_animation();
    use_race_window_handlers();

    player_state& player = game_state.players[0];
    game_state.time = 0;
    start_race(player);
    // Still until the animation hands over.
    player.velocity = {0, 0, 0};

    clear_particles();
    // The tracks of an earlier run on the same course go with it.
    reset_track_marks();
    select_view_mode(player, view_above);
    update_camera(player, 1e-13);
    load_view_matrix(player);

    play_music("intro");
}

void intro_loop(double dt)
{
    if (!config_get_do_intro_animation() || straight_to_racing) {
        straight_to_racing = false;
        request_game_mode(mode_racing);
        return;
    }
    if (continue_button_pressed()) {
        skip_intro();
        return;
    }
    player_state& player = game_state.players[0];
    begin_race_frame();
    if (!play_key_frames(player, dt)) {
        place_at_race_start(player);
        request_game_mode(mode_racing);
    }
    draw_course_view(player, dt);
    draw_racer();
    // The start animation is the moment to say what the keys do.
    set_render_mode(gui_mode);
    ui_setup_display();
    draw_race_controls_card(10, gui_height() - 78);
    end_race_frame(player);
}

void intro_key(int, int, int release, int, int)
{
    if (release == 0) skip_intro();
}

}  // namespace

void register_intro_mode()
{
    register_game_mode(mode_intro, intro_init, intro_loop, nullptr);
    bind_keys(mode_intro, keymap_default, "", nullptr, intro_key);
}

void register_loading_mode()
{
    register_game_mode(mode_loading, loading_init, loading_loop, nullptr);
}

void forget_race_course() { loaded.reset(); }

void restart_race()
{
    // This path bypasses load_race_course, so the course must still be in place from the race
    // being retried.
    straight_to_racing = true;
    request_game_mode(mode_intro);
}

// The set's std::less<> comparator lets a string_view be looked up without building a std::string.
bool course_failed_to_load(std::string_view course) { return failed_courses.contains(course); }

void forget_failed_courses() { failed_courses.clear(); }
