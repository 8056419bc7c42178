#include "screens/splash_credits.h"

#include <string>
#include <utility>
#include <vector>

#include <GL/gl.h>
#include <tcl.h>

#include "audio/audio.h"
#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "runtime/winsys.h"
#include "screens/menu_screen.h"
#include "ui/ui_mgr.h"
#include "ui/ui_snow.h"
#include "ui/ui_theme.h"

namespace {

// The quarters of the splash picture and where each goes, in its own
// width and height from the window's centre: they meet there.
struct splash_quarter {
    const char* binding;
    int fx, fy;
};
constexpr splash_quarter splash_quarters[] = {
    {"splash_screen_tl", -1, 0},
    {"splash_screen_bl", -1, -1},
    {"splash_screen_tr", 0, 0},
    {"splash_screen_br", 0, -1},
};

constexpr double credits_speed = 30;      // pixels per second
constexpr double credits_bottom = 64;     // the lower band's height
constexpr double credits_top_band = 140;  // the upper band's height
constexpr double fade = 30;               // the bands fade into the text over this

struct credit_line {
    std::string binding;
    std::string text;
};
// Refilled by read_credits on each entry to the screen, and never left empty by it.
std::vector<credit_line> credits;
// At 0 the first line starts at the top of the lower band and hangs down behind it, out of sight.
double credits_offset = 0;

// ---------------------------------------------------------------- splash

constexpr int pictures_per_splash_frame = 2;

// The splash picture is freed as the splash ends. Only its own textures
// go (the data scripts load them under their binding names): other
// textures nothing holds yet are waiting for the courses.
void leave_splash()
{
    request_game_mode(mode_game_type_select);
    for (const splash_quarter& q : splash_quarters) {
        unbind_texture(q.binding);
        flush_texture(q.binding);
    }
    winsys_request_redisplay();
}

void splash_key(int, int, int, int, int) { leave_splash(); }
void splash_button(int, int, int, int) { leave_splash(); }

void toggle_menu_snow(int, int, int release, int, int)
{
    // Acts on the press only; acting on the release as well would switch the snow straight back.
    if (release == 0) config_set_ui_snow(!config_get_ui_snow());
}

void splash_init()
{
    // credits_init makes no such call; the credits draw the snow in whatever state they find it.
    init_ui_snow();
    winsys_set_display_handler(run_frame);
    winsys_set_idle_handler(run_frame);
    winsys_set_reshape_handler(reshape);
    winsys_set_button_handler(splash_button);
    winsys_set_drag_handler(ui_event_motion_func);
    winsys_set_hover_handler(ui_event_motion_func);
    play_music("splash_screen");
    reshape(config_get_x_resolution(), config_get_y_resolution());
}

void splash_loop(double time_step)
{
    const int w = gui_width(), h = gui_height();
    begin_plain_frame(time_step, true, false);

    GLuint textures[std::size(splash_quarters)];
    bool all_there = true;
    for (std::size_t i = 0; i < std::size(splash_quarters); i++) {
        all_there = get_texture_binding(splash_quarters[i].binding, &textures[i]) && all_there;
    }
    if (all_there) {
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        // Each quarter is 256 units of the layout, whatever its picture's
        // resolution; filtered at a scale, its edge texels meet the next
        // quarter's rather than the texture's border.
        constexpr double quarter = 256;
        for (std::size_t i = 0; i < std::size(splash_quarters); i++) {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            const double x0 = splash_quarters[i].fx * quarter + w / 2, y0 = splash_quarters[i].fy * quarter + h / 2;
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0);
            glVertex2d(x0, y0);
            glTexCoord2f(1, 0);
            glVertex2d(x0 + quarter, y0);
            glTexCoord2f(1, 1);
            glVertex2d(x0 + quarter, y0 + quarter);
            glTexCoord2f(0, 1);
            glVertex2d(x0, y0 + quarter);
            glEnd();
        }
    }
    ui_draw();
    reshape(config_get_x_resolution(), config_get_y_resolution());
    winsys_present_frame();
    // The menus' and the race's pictures are read while the splash shows,
    // a couple per frame, so the game shows its first frame sooner and no
    // later screen waits for them.
    read_waiting_pictures(pictures_per_splash_frame);
}

// ---------------------------------------------------------------- credits

// The lines from the data scripts; without them, a title and a word on
// where they went.
void read_credits()
{
    credits.clear();
    Tcl_Obj* list = Tcl_GetVar2Ex(script_interp(), "glissora_credits", nullptr, TCL_GLOBAL_ONLY);
    int count = 0;
    Tcl_Obj** lines = nullptr;
    if (list == nullptr || Tcl_ListObjGetElements(nullptr, list, &count, &lines) != TCL_OK) {
        print_warning(10, "No credits: the data scripts set no list glissora_credits");
        count = 0;
    }
    for (int i = 0; i < count; i++) {
        int parts = 0;
        Tcl_Obj** words = nullptr;
        if (Tcl_ListObjGetElements(nullptr, lines[i], &parts, &words) != TCL_OK || parts != 2) {
            print_warning(20, "Credits line %d is not a font binding and a text", i + 1);
            continue;
        }
        credits.push_back({Tcl_GetString(words[0]), Tcl_GetString(words[1])});
    }
    if (credits.empty()) {
        credits.push_back({"credits_h1", "Glissora"});
        credits.push_back({"credits_text", "by the Glissora developers"});
    }
}

void leave_credits()
{
    request_game_mode(mode_game_type_select);
    winsys_request_redisplay();
}

void credits_key(int, int, int release, int, int)
{
    // Ignoring releases keeps a key that was already held when the screen opened from closing it
    // as it comes up.
    if (release == 0) leave_credits();
}

void credits_button(int, int state, int, int)
{
    if (state == 1) leave_credits();
}

void credits_init()
{
    winsys_set_display_handler(run_frame);
    winsys_set_idle_handler(run_frame);
    winsys_set_reshape_handler(reshape);
    winsys_set_button_handler(credits_button);
    winsys_set_drag_handler(ui_event_motion_func);
    winsys_set_hover_handler(ui_event_motion_func);
    credits_offset = 0;
    read_credits();
    play_music("credits_screen");
}

// Covers the text where it enters and leaves: a solid band in the menu
// colour and a strip fading from it.
void draw_band(double solid_from, double solid_to, double edge, double fade_to, int w)
{
    const colour4& c = ui_background_colour;
    glColor4d(c.r, c.g, c.b, 1);
    glRectd(0, solid_from, w, solid_to);
    glBegin(GL_QUADS);
    glColor4d(c.r, c.g, c.b, 1);
    glVertex2d(0, edge);
    glVertex2d(w, edge);
    // Only the alpha differs between the two edges, so the strip fades without changing hue.
    // `fade_to` may lie on either side of `edge`: the lower band fades upwards from 64 to 94, the
    // upper one downwards from h - 140 to h - 170.
    glColor4d(c.r, c.g, c.b, 0);
    glVertex2d(w, fade_to);
    glVertex2d(0, fade_to);
    glEnd();
}

void credits_loop(double time_step)
{
    const int w = gui_width(), h = gui_height();
    begin_plain_frame(time_step, false, false);

    credits_offset += credits_speed * time_step;
    double y = credits_offset + credits_bottom;
    glPushMatrix();
    glTranslated(w / 2, y, 0);
    for (const credit_line& line : credits) {
        font_binding* font = nullptr;
        if (!get_font_binding(line.binding, &font)) {
            print_warning(10, "Couldn't get font for binding %s", line.binding.c_str());
            continue;
        }
        int width = 0, ascent = 0, descent = 0;
        get_font_metrics(*font, line.text, &width, &ascent, &descent);
        glTranslated(0, -ascent, 0);
        y -= ascent;
        glPushMatrix();
        glTranslated(-(width / 2), 0, 0);
        bind_font_texture(*font);
        draw_string(*font, line.text);
        glPopMatrix();
        glTranslated(0, -descent, 0);
        y -= descent;
    }
    glPopMatrix();
    if (y > h - credits_top_band) credits_offset = 0;

    glDisable(GL_TEXTURE_2D);
    draw_band(0, credits_bottom, credits_bottom, credits_bottom + fade, w);
    draw_band(h - credits_top_band, h, h - credits_top_band, h - credits_top_band - fade, w);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);

    if (config_get_ui_snow()) {
        update_ui_snow(time_step, false);
        draw_ui_snow();
    }
    draw_menu_decorations();
    ui_draw();
    reshape(config_get_x_resolution(), config_get_y_resolution());
    winsys_present_frame();
}

}  // namespace

void register_splash_mode()
{
    bind_keys(mode_splash, keymap_default, "", nullptr, splash_key);
    bind_keys(keymap_all_modes, keymap_fixed, "tab", nullptr, toggle_menu_snow);
    register_game_mode(mode_splash, splash_init, splash_loop, nullptr);
}

void register_credits_mode()
{
    bind_keys(mode_credits, keymap_default, "", nullptr, credits_key);
    register_game_mode(mode_credits, credits_init, credits_loop, nullptr);
}

double get_credits_offset() { return credits_offset; }
