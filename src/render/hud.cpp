#include "render/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/math.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/textures.h"

namespace {

// The gauge is a 128 x 128 square at the bottom right; its textures are
// laid over it one texel per unit by generated coordinates.
constexpr double gauge_size = 128;
constexpr double gauge_left_of_right_edge = 127;

// The speed arc: a sector around (71, 55) from 225 degrees (lower left)
// over the top to 45 degrees (upper right), as a fan with a vertex every
// 36 degrees.
constexpr double arc_centre_x = 71;
constexpr double arc_centre_y = 55;
constexpr double arc_radius = 71;
constexpr double arc_start_angle = 225;
constexpr double arc_sweep = 180;
constexpr double arc_step = 36;
constexpr int arc_steps = 5;

constexpr GLfloat energy_background[] = {0.2f, 0.2f, 0.2f, 0.5f};
constexpr GLfloat energy_fill[] = {0.54f, 0.59f, 1.0f, 0.5f};
constexpr GLfloat speed_background[] = {0.2f, 0.2f, 0.2f, 0.5f};

constexpr double kmh_per_mps = 3.6;

// The split shown under the time; kept here so drawing it allocates nothing.
struct split_display {
    char text[24] = {};
    hud_split_lead lead = hud_split_lead::even;
    double until = -1;
};
split_display split;

constexpr colour4 split_colours[] = {
    {1, 1, 1, 1},           // even
    {0.45, 1, 0.45, 1},     // ahead
    {1, 0.42, 0.36, 1},     // behind
};
// Beyond any speed the physics reaches; keeps the digits a sane number.
constexpr double max_displayed_kmh = 9999;

bool find_texture(const char* binding, GLuint* id)
{
    if (!get_texture_binding(binding, id)) {
        print_warning(10, "Couldn't get texture for binding %s", binding);
        return false;
    }
    return true;
}

int text_width(const font_binding& font, std::string_view text)
{
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(font, text, &width, &ascent, &descent);
    return width;
}

int text_ascent(const font_binding& font, std::string_view text)
{
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(font, text, &width, &ascent, &descent);
    return ascent;
}

// Draws text with its start at (x, y) in the current frame.
void draw_text_at(const font_binding& font, std::string_view text, double x, double y)
{
    glPushMatrix();
    glTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), 0);
    bind_font_texture(font);
    draw_string(font, text);
    glPopMatrix();
}

void draw_quad(double x0, double y0, double x1, double y1)
{
    glBegin(GL_QUADS);
    glVertex2f(static_cast<GLfloat>(x0), static_cast<GLfloat>(y0));
    glVertex2f(static_cast<GLfloat>(x1), static_cast<GLfloat>(y0));
    glVertex2f(static_cast<GLfloat>(x1), static_cast<GLfloat>(y1));
    glVertex2f(static_cast<GLfloat>(x0), static_cast<GLfloat>(y1));
    glEnd();
}

void arc_vertex(double angle_degrees)
{
    const double a = angle_degrees * std::numbers::pi / 180.0;
    glVertex2f(static_cast<GLfloat>(arc_centre_x + arc_radius * std::cos(a)),
               static_cast<GLfloat>(arc_centre_y + arc_radius * std::sin(a)));
}

// Returns the baseline of the minutes and seconds (or -1 when the time
// could not be drawn), under which the split goes.
double draw_time(double race_time, int screen_height)
{
    set_render_mode(texfont_mode);
    const font_binding* label = find_font_for_drawing("time_label");
    if (label == nullptr) return -1;
    const int a1 = text_ascent(*label, "Time");
    draw_text_at(*label, "Time", 12, screen_height - 12 - a1);

    const font_binding* value = find_font_for_drawing("time_value");
    if (value == nullptr) return -1;
    const hud_clock clock = hud_clock_of(race_time);
    char minutes_seconds[32];
    std::snprintf(minutes_seconds, sizeof minutes_seconds, "%02d:%02d", clock.minutes, clock.seconds);
    const double y = screen_height - 12 - a1 - 5;
    int w2 = 0, a2 = 0, descent = 0;
    get_font_metrics(*value, minutes_seconds, &w2, &a2, &descent);
    draw_text_at(*value, minutes_seconds, 30, y - a2);

    const font_binding* hundredths_font = find_font_for_drawing("time_hundredths");
    if (hundredths_font == nullptr) return y - a2;
    char hundredths[8];
    std::snprintf(hundredths, sizeof hundredths, "%02d", clock.hundredths);
    const int a3 = text_ascent(*hundredths_font, hundredths);
    draw_text_at(*hundredths_font, hundredths, 30 + w2 + 5, y - a3 - 2);
    return y - a2;
}

// The split, its top 10 pixels under the time's baseline.
void draw_split(double race_time, double time_baseline)
{
    if (time_baseline < 0 || shown_hud_split(race_time) == nullptr) return;
    const font_binding* font = find_font_for_drawing("time_hundredths");
    if (font == nullptr) return;
    font_binding coloured = *font;
    coloured.colour = split_colours[static_cast<int>(split.lead)];
    set_render_mode(texfont_mode);
    draw_text_at(coloured, split.text, 30, time_baseline - 10 - text_ascent(*font, split.text));
}

void draw_herring_count(int herring, int screen_width, int screen_height)
{
    set_render_mode(texfont_mode);
    GLuint icon = 0;
    if (!find_texture("herring_icon", &icon)) return;
    const font_binding* font = find_font_for_drawing("herring_count");
    if (font == nullptr) return;

    char text[32];
    std::snprintf(text, sizeof text, " x %03d", herring);
    const int ascent = text_ascent(*font, text);

    glPushMatrix();
    glTranslatef(static_cast<GLfloat>(screen_width - 160), static_cast<GLfloat>(screen_height - 41 - ascent), 0);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, icon);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(0.75f, 0);
    glVertex2f(48, 0);
    glTexCoord2f(0.75f, 0.46875f);
    glVertex2f(48, 30);
    glTexCoord2f(0, 0.46875f);
    glVertex2f(0, 30);
    glEnd();
    draw_text_at(*font, text, 48, 4);
    glPopMatrix();
}

// Keeps a gauge layer to the part of its mask that is painted, with a
// pixel to spare for filtering: the rest of the square would only blend
// transparent texels over the race, which a software renderer pays for
// in full. `left` is the gauge's left edge in the window.
void clip_to_painted(const char* mask, double left)
{
    painted_part p;
    if (!get_painted_part(mask, &p)) p = {};
    // The scissor counts window pixels, the layout its own units.
    const double k = gui_scale();
    const int x0 = static_cast<int>(std::floor(k * (left + p.s0 * gauge_size))) - 1;
    const int y0 = static_cast<int>(std::floor(k * p.t0 * gauge_size)) - 1;
    const int x1 = static_cast<int>(std::ceil(k * (left + p.s1 * gauge_size))) + 1;
    const int y1 = static_cast<int>(std::ceil(k * p.t1 * gauge_size)) + 1;
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

// The arc, the energy bar and the outline, in gauge coordinates.
void draw_gauge_graphics(double speed_kmh, double jump_charge, double left)
{
    GLuint energy_mask = 0, speed_mask = 0, outline = 0;
    // Every missing texture is reported, then the graphics are left out.
    const bool have_energy = find_texture("gauge_energy_mask", &energy_mask);
    const bool have_speed = find_texture("gauge_speed_mask", &speed_mask);
    const bool have_outline = find_texture("gauge_outline", &outline);
    if (!(have_energy && have_speed && have_outline)) return;

    set_render_mode(gauge_bars_mode);
    const GLfloat s_plane[] = {static_cast<GLfloat>(1 / gauge_size), 0, 0, 0};
    const GLfloat t_plane[] = {0, static_cast<GLfloat>(1 / gauge_size), 0, 0};
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s_plane);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t_plane);

    // Energy: empty part above the charge level, filled part below.
    const double level = 103 * std::clamp(jump_charge, 0.0, 1.0) + 3;
    glEnable(GL_SCISSOR_TEST);
    clip_to_painted("gauge_energy_mask", left);
    glBindTexture(GL_TEXTURE_2D, energy_mask);
    glColor4fv(energy_background);
    draw_quad(0, level, gauge_size, gauge_size);
    glColor4fv(energy_fill);
    draw_quad(0, 0, gauge_size, level);

    // Speed: the whole arc dimmed, then the part the speed reaches.
    clip_to_painted("gauge_speed_mask", left);
    glBindTexture(GL_TEXTURE_2D, speed_mask);
    glColor4fv(speed_background);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(static_cast<GLfloat>(arc_centre_x), static_cast<GLfloat>(arc_centre_y));
    for (int i = 0; i <= arc_steps; ++i) arc_vertex(arc_start_angle - arc_step * i);
    glEnd();

    const double end_angle = arc_start_angle - arc_sweep * std::min(1.0, hud_speed_fraction(speed_kmh));
    if (end_angle < arc_start_angle) {
        glColor4f(1, 1, 1, 1);
        glBegin(GL_TRIANGLE_FAN);
        glVertex2f(static_cast<GLfloat>(arc_centre_x), static_cast<GLfloat>(arc_centre_y));
        arc_vertex(arc_start_angle);
        double last = arc_start_angle;
        for (int i = 1; i <= arc_steps && arc_start_angle - arc_step * i > end_angle; ++i) {
            last = arc_start_angle - arc_step * i;
            arc_vertex(last);
        }
        if (last - end_angle > 1e-13) arc_vertex(end_angle);
        glEnd();
    }

    clip_to_painted("gauge_outline", left);
    glBindTexture(GL_TEXTURE_2D, outline);
    glColor4f(1, 1, 1, 1);
    draw_quad(0, 0, gauge_size, gauge_size);
    glDisable(GL_SCISSOR_TEST);
}

void draw_speed_text(double speed_kmh)
{
    const font_binding* digits = find_font_for_drawing("speed_digits");
    const font_binding* units = find_font_for_drawing("speed_units");
    if (digits == nullptr || units == nullptr) return;

    set_render_mode(texfont_mode);
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(speed_kmh));
    constexpr double baseline = 54.5;
    draw_text_at(*digits, text, arc_centre_x - text_width(*digits, text) / 2.0, baseline);
    constexpr std::string_view unit_text = "km/h";
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(*units, unit_text, &width, &ascent, &descent);
    draw_text_at(*units, unit_text, arc_centre_x - width / 2.0, baseline - ascent - 4);
}

void draw_gauge(double speed_kmh, double jump_charge, int screen_width)
{
    glPushMatrix();
    const double left = screen_width - gauge_left_of_right_edge;
    glTranslatef(static_cast<GLfloat>(left), 0, 0);
    draw_gauge_graphics(speed_kmh, jump_charge, left);
    draw_speed_text(speed_kmh);
    glPopMatrix();
}

void draw_fps()
{
    if (!config_get_display_fps()) return;
    set_render_mode(texfont_mode);
    const font_binding* font = find_font_for_drawing("fps");
    if (font == nullptr) return;
    char text[48];
    std::snprintf(text, sizeof text, "FPS: %.1f", get_frame_rate());
    draw_text_at(*font, text, 12, 12);
}

} // namespace

hud_clock hud_clock_of(double seconds)
{
    // Hundredths are rounded and the rounding carries, so 59.999 reads
    // 01:00.00 rather than jumping back to 00:59.00.
    if (!(seconds > 0)) return {};
    const double total = std::floor(std::min(seconds, 1e9) * 100 + 0.5);
    const long long hundredths = static_cast<long long>(total);
    return {static_cast<int>(hundredths / 6000), static_cast<int>(hundredths / 100 % 60),
            static_cast<int>(hundredths % 100)};
}

double hud_speed_fraction(double kmh)
{
    if (!(kmh > 0)) return 0;
    if (kmh <= 60) return kmh / 60 * 0.5;
    if (kmh <= 100) return 0.5 + 0.25 * (kmh - 60) / 40;
    if (kmh <= 160) return 0.75 + 0.25 * (kmh - 100) / 60;
    return 1;
}

void show_hud_split(const char* text, hud_split_lead lead, double until)
{
    std::snprintf(split.text, sizeof split.text, "%s", text);
    split.lead = lead;
    split.until = until;
}

void hide_hud_split() { split.until = -1; }

const char* shown_hud_split(double race_time, hud_split_lead* lead)
{
    if (!(race_time < split.until)) return nullptr;
    if (lead != nullptr) *lead = split.lead;
    return split.text;
}

void draw_hud(const hud_reading& racer, double race_time)
{
    set_gui_projection();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const int width = gui_width();
    const int height = gui_height();

    double speed = racer.speed * kmh_per_mps;
    if (!(speed >= 0)) speed = 0;
    speed = std::min(speed, max_displayed_kmh);

    draw_gauge(speed, racer.jump_charge, width);
    draw_split(race_time, draw_time(race_time, height));
    draw_herring_count(racer.herring, width, height);
    draw_fps();
}
