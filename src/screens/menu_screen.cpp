/*
 * Connects the UI toolkit to the game loop and the window, and gives each screen the two halves of
 * its frame. A begin function clears and sets up drawing in window pixels, the screen places its
 * widgets and draws its texts, and end_menu_frame draws the widgets, puts the window's projection
 * back and presents. The text helpers look their font up on each call and return false when it is
 * missing.
 */
#include "screens/menu_screen.h"

#include <cmath>

#include <GL/gl.h>

#include "audio/audio.h"
#include "config/config.h"
#include "foundation/diag.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/winsys.h"
#include "ui/ui_mgr.h"
#include "ui/ui_snow.h"
#include "ui/ui_theme.h"

namespace {

// The panel textures hold four looks of one button, one above the other,
// each at the size it is drawn so that it lands pixel for pixel: normal
// at the top, then highlighted, pressed and disabled, 64 texels apart.
struct panel_sheet {
    const char* binding;
    double texture_width, texture_height;
};
constexpr panel_sheet narrow_panel{"menu_button", 256, 256};
constexpr panel_sheet wide_panel{"menu_button_wide", 512, 256};

// Look 0 lies at the top of the sheet, where v is 1, so v is counted down from there. For look 1
// of a button 150 by 40 on the narrow sheet, top is 256 - 64 = 192, giving v from 152/256 to
// 192/256 and u up to 150/256. A height above 64 would take in texels of the look below.
void set_panel_look(button* b, const panel_sheet& sheet, int look, double width, double height,
                    void (*set)(button*, const char*, const point2&, const point2&, const colour4&))
{
    const double top = sheet.texture_height - 64 * look;
    const point2 ll{0, (top - height) / sheet.texture_height};
    const point2 ur{width / sheet.texture_width, top / sheet.texture_height};
    set(b, sheet.binding, ll, ur, {1, 1, 1, 1});
}

}  // namespace

void install_ui_hooks()
{
    ui_hooks hooks;
    hooks.mode_change_pending = mode_change_pending;
    hooks.request_redisplay = winsys_request_redisplay;
    hooks.clock_seconds = clock_seconds;
    set_ui_hooks(hooks);
    set_ui_mouse_position_source([](double& x, double& y) {
        const point2 p = ui_get_mouse_position();
        x = p.x;
        y = p.y;
    });
}

void install_menu_handlers()
{
    winsys_set_display_handler(run_frame);
    winsys_set_idle_handler(run_frame);
    winsys_set_reshape_handler(reshape);
    winsys_set_button_handler(ui_event_mouse_func);
    winsys_set_drag_handler(ui_event_motion_func);
    winsys_set_hover_handler(ui_event_motion_func);
}

void begin_menu_frame(double time_step, bool windy)
{
    check_gl_error();
    update_audio();
    set_render_mode(gui_mode);
    clear_rendering_context();
    ui_setup_display();
    // The snow moves only in frames that draw it, so it stands still while switched off.
    if (config_get_ui_snow()) {
        update_ui_snow(time_step, windy);
        draw_ui_snow();
    }
    draw_menu_decorations();
}

void begin_plain_frame(double time_step, bool snow, bool windy)
{
    check_gl_error();
    update_audio();
    clear_rendering_context();
    set_render_mode(gui_mode);
    ui_setup_display();
    if (snow && config_get_ui_snow()) {
        update_ui_snow(time_step, windy);
        draw_ui_snow();
    }
}

void end_menu_frame(void (*over_widgets)())
{
    ui_draw();
    if (over_widgets != nullptr) over_widgets();
    reshape(config_get_x_resolution(), config_get_y_resolution());
    winsys_present_frame();
}

bool measure_text(const char* binding, std::string_view text, text_size* size)
{
    // The size is written only on success; after false it holds what the caller put there.
    font_binding* font = find_font_for_drawing(binding);
    if (font == nullptr) return false;
    get_font_metrics(*font, text, &size->width, &size->ascent, &size->descent);
    return true;
}

bool draw_text(const char* binding, std::string_view text, double x, double y)
{
    font_binding* font = find_font_for_drawing(binding);
    if (font == nullptr) return false;
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    // Halves round up, 269.5 to 270, and floor keeps that true for negative positions, where a
    // cast would go toward zero.
    glTranslated(std::floor(x + 0.5), std::floor(y + 0.5), 0);
    bind_font_texture(*font);
    draw_string(*font, text);
    glPopMatrix();
    return true;
}

bool draw_text_centred_below(const char* binding, std::string_view text, double centre_x, double top)
{
    text_size size;
    if (!measure_text(binding, text, &size)) return false;
    // A text 101 wide with ascent 18, centred on 320 below 400, starts at 269.5 with its baseline
    // at 382.
    return draw_text(binding, text, centre_x - size.width / 2.0, top - size.ascent);
}

button* create_menu_button(const char* label, double width, double height)
{
    button* b = button_create({0, 0}, width, height, "button_label", label);
    button_set_hilit_font(b, "button_label_hilit");
    button_set_disabled_font(b, "button_label_disabled");
    // A button up to 200 wide fits the narrow sheet's 256 texels, so u stays below 1.
    const panel_sheet& sheet = width > 200 ? wide_panel : narrow_panel;
    // Without its panel a button is its label alone, rather than a label
    // on a blank square.
    GLuint texture = 0;
    if (!get_texture_binding(sheet.binding, &texture)) return b;
    set_panel_look(b, sheet, 0, width, height, button_set_image);
    set_panel_look(b, sheet, 1, width, height, button_set_hilit_image);
    set_panel_look(b, sheet, 2, width, height, button_set_clicked_image);
    set_panel_look(b, sheet, 3, width, height, button_set_disabled_image);
    return b;
}
