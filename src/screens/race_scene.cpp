#include "screens/race_scene.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <GL/gl.h>

#include "audio/audio.h"
#include "config/config.h"
#include "config/joystick.h"
#include "course/course_light.h"
#include "course/course_render.h"
#include "course/fog.h"
#include "foundation/diag.h"
#include "model/player_model.h"
#include "model/shadow.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/hud.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/winsys.h"
#include "screens/ghost.h"
#include "sim/camera.h"
#include "sim/particles.h"
#include "sim/physics.h"
#include "ui/ui_snow.h"
#include "ui/ui_mgr.h"

namespace {

using phase_clock = std::chrono::steady_clock;

struct phase_timer {
    bool on = false;
    std::array<double, num_race_phases> ms{};
    phase_clock::time_point mark;
};
phase_timer timer;

void start_phases()
{
    if (!timer.on) return;
    glFinish();
    timer.mark = phase_clock::now();
}

// Ends a phase: waits for the renderer and books the time since the last
// mark.
void end_phase(race_phase phase)
{
    if (!timer.on) return;
    glFinish();
    const phase_clock::time_point now = phase_clock::now();
    timer.ms[phase] += std::chrono::duration<double, std::milli>(now - timer.mark).count();
    timer.mark = now;
}

// Kiv, his shadow and his snow spray stay within a few metres of him, and
// the camera keeps him nearer than any course's fog starts: drawn with GL
// fog off when that neighbourhood lies wholly clear of the fog, they look
// the same and cost a software renderer less per pixel.
constexpr double racer_reach = 8;   // m around Kiv

// A fog switch set for the neighbourhood of Kiv at p.
struct fog_clear_around : fog_switch {
    explicit fog_clear_around(const point3& p)
    {
        for_box({p.x - racer_reach, p.y - racer_reach, p.z - racer_reach},
                {p.x + racer_reach, p.y + racer_reach, p.z + racer_reach});
    }
};

font_binding* overlay_font(const char* binding)
{
    font_binding* font = nullptr;
    if (!get_font_binding(binding, &font)) {
        print_warning(10, "Couldn't get font for binding %s", binding);
        return nullptr;
    }
    return font;
}

}  // namespace

void use_race_window_handlers(void (*button)(int, int, int, int))
{
    winsys_set_display_handler(run_frame);
    winsys_set_idle_handler(run_frame);
    winsys_set_reshape_handler(reshape);
    winsys_set_button_handler(button);
    winsys_set_drag_handler(nullptr);
    winsys_set_hover_handler(nullptr);
}

bool continue_button_pressed()
{
    if (!joystick_active()) return false;
    update_joystick();
    return joystick_continue_down();
}

void draw_frozen_race(player_state& player)
{
    begin_race_frame();
    advance_player(player, 0);
    draw_course_view(player, 0);
    draw_snow_spray(player, 0);
    draw_racer();
    draw_ghost_racer();
}

void begin_race_frame()
{
    check_gl_error();
    count_frame();
    update_audio();
    setup_fog();
    clear_course_frame();
    start_phases();
}

void draw_course_view(player_state& player, double camera_dt)
{
    update_camera(player, camera_dt);
    draw_course_from_view(player);
}

void draw_course_from_view(const player_state& player)
{
    load_view_matrix(player);
    build_view_frustum(player, 0.1, config_get_forward_clip_distance());
    const view_frustum& frustum = get_view_frustum();
    const point3 eye = player.view.position;

    // Trees and items go first, then the terrain, so that the depth test
    // keeps the terrain off the pixels the trees cover and the sky and the
    // fog curtain off both.
    set_course_clipping(true);
    set_course_eye_point(eye);
    setup_course_lighting();
    draw_trees(&frustum);
    end_phase(phase_trees);
    render_course(frustum);
    end_phase(phase_course);
    draw_sky(eye, frustum);
    end_phase(phase_sky);
    draw_fog_plane(frustum);
    end_phase(phase_fog);
}

void draw_snow_spray(const player_state& player, double dt)
{
    if (!config_get_draw_particles()) return;
    if (dt > 0) update_particles(dt);
    const fog_clear_around clear(player.position);
    draw_particles(player);
    end_phase(phase_spray);
}

void draw_racer()
{
    const fog_clear_around clear(game_state.players[0].position);
    draw_player_model();
    draw_player_shadow();
    end_phase(phase_racer);
}

void draw_ghost_racer()
{
    draw_ghost(game_state.time);
    end_phase(phase_racer);
}

void draw_race_overlay_text(const char* binding, std::string_view text, overlay_placement place)
{
    const font_binding* font = overlay_font(binding);
    if (font == nullptr) return;
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(*font, text, &width, &ascent, &descent);
    const overlay_position at = place(width, descent);
    set_render_mode(gui_mode);
    set_gui_projection();
    set_render_mode(texfont_mode);
    glPushMatrix();
    glTranslated(at.x, at.y, 0);
    bind_font_texture(*font);
    draw_string(*font, text);
    glPopMatrix();
}

namespace {

double last_snowfall = -1;   // the clock at the last frame snow fell

// A race in falling snow shows it falling over the view, as the menus'
// snow falls over them.
void draw_falling_snow()
{
    if (game_state.current_race.snowing == 0 || !config_get_ui_snow()) {
        last_snowfall = -1;
        return;
    }
    const double now = ui_clock_seconds();
    const double dt = last_snowfall < 0 ? 0 : std::clamp(now - last_snowfall, 0.0, 0.1);
    last_snowfall = now;
    set_render_mode(gui_mode);
    ui_setup_display();
    update_ui_snow(dt, game_state.current_race.windy != 0);
    draw_ui_snow();
}

}  // namespace

void end_race_frame(const player_state& player)
{
    draw_falling_snow();
    const double speed = std::sqrt(dot_product(player.velocity, player.velocity));
    draw_hud({speed, player.controls.jump_charge, player.herring}, game_state.time);
    reshape(config_get_x_resolution(), config_get_y_resolution());
    end_phase(phase_display);
    winsys_present_frame();
    end_phase(phase_present);
}

void set_race_phase_timing(bool on)
{
    timer.on = on;
    timer.ms = {};
}

std::span<const double> get_race_phase_ms() { return timer.ms; }
