/*
 * Simulates and draws the snow falling behind the menus. Flakes live in a fixed array whose first
 * `count` slots are in use, with positions as fractions of the window, so they keep their place
 * when it is resized. Mouse handlers only record where the cursor is and add flakes;
 * update_ui_snow turns the movement since its last call into a push, moves the flakes and recycles
 * those that fell out. draw_ui_snow scales the result to layout units.
 */
#include "ui/ui_snow.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "ui/ui_mgr.h"

namespace {

constexpr double push_speed_limit = 5;   // normalised units per second
constexpr double gravity = 0.015;
constexpr double wind_push = 0.03;
constexpr double drag = 0.4;
constexpr double bottom = -0.05;

struct snow_state {
    std::array<menu_snowflake, ui_snow_max_particles> flakes{};
    int count = ui_snow_min_particles;
    double last_update_time = -1;
    point2 push_position{0, 0};
    point2 push_start{0, 0};
    bool push_valid = false;
};
snow_state snow;

// A draw in [0, 1].
double frand() { return std::rand() / static_cast<double>(RAND_MAX); }

// Runs from 11 at r = 0 down to 1 at r = 1. The same r sets the starting fall speed, but movement
// is scaled by size / 10, so the largest flake starts at 0.05 * 1.1 = 0.055 per second and the
// smallest at 0.07 * 0.1 = 0.007.
double size_for(double r) { return 1 + 10 * (1 - r); }

void make_flake(menu_snowflake& flake, double x, double y)
{
    flake.pos = {x, y};
    const double r = frand();
    flake.vel[0] = 0;
    flake.vel[1] = -0.05 - 0.02 * r;
    flake.size = size_for(r);
    // Four pictures in the quarters of the texture.
    static constexpr point2 quarter_min[4] = {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
    // frand can return exactly 1; a factor just below 4 keeps the index at 3 then, inside the
    // table.
    const int q = static_cast<int>(frand() * 3.9999999999999);
    flake.tex_min = quarter_min[q];
    flake.tex_max = {quarter_min[q].x + 0.5, quarter_min[q].y + 0.5};
}

point2 normalised(const point2& p)
{
    // A window shrunk to nothing still divides by a pixel.
    return {p.x / std::max(1.0, gui_width()), p.y / std::max(1.0, gui_height())};
}

// A flake that has left the bottom falls again from just above the top.
void rebirth(menu_snowflake& flake)
{
    // The flake keeps its quarter of the texture; only place, speed and size are drawn afresh.
    flake.pos.x = frand();
    flake.pos.y = 1 + 0.05 * frand();
    const double r = frand();
    flake.vel[0] = 0;
    flake.size = size_for(r);
    flake.vel[1] = -0.05 - 0.02 * r;
}

}  // namespace

void init_ui_snow()
{
    for (int i = 0; i < snow.count; i++) {
        // Named locals fix which draw becomes x, since the evaluation order of function arguments
        // is unspecified.
        const double x = frand();
        const double y = frand();
        make_flake(snow.flakes[i], x, y);
    }
    snow.push_position = {0, 0};
}

void update_ui_snow(double time_step, bool windy)
{
    const double now = ui_clock_seconds();
    double elapsed = 0, dx = 0, dy = 0;
    if (snow.push_valid) {
        elapsed = now - snow.last_update_time;
        dx = snow.push_position.x - snow.push_start.x;
        dy = snow.push_position.y - snow.push_start.y;
    }
    snow.last_update_time = now;
    // The next update then measures only movement made after this one, so a cursor at rest stops
    // pushing.
    snow.push_start = snow.push_position;

    double push_vx = 0, push_vy = 0;
    if (elapsed > 0) {
        // Half the cursor's speed, limited. A move of 0.1 in 0.02 s gives 2.5; a move of 0.5 in
        // the same time gives 12.5, cut to 5.
        push_vx = std::clamp(0.5 * dx / elapsed, -push_speed_limit, push_speed_limit);
        push_vy = std::clamp(0.5 * dy / elapsed, -push_speed_limit, push_speed_limit);
    }

    for (int i = 0; i < snow.count; i++) {
        menu_snowflake& f = snow.flakes[i];
        const double s = f.size / 10;
        double ax = 0, ay = -gravity;
        if (elapsed > 0) {
            const double px = f.pos.x - snow.push_position.x, py = f.pos.y - snow.push_position.y;
            // Full strength s at the cursor, fading with squared distance: at 0.1 away the divisor
            // is 1 + 100 * 0.01 = 2, so half remains.
            const double influence = s / (1 + 100 * (px * px + py * py));
            ax = push_vx * influence;
            ay = push_vy * influence - gravity;
        }
        if (windy) ax += wind_push;
        // Drag pulls the velocity towards acceleration / drag. With no push a flake settles at
        // -0.015 / 0.4 = -0.0375 vertically, and wind alone carries it sideways at 0.03 / 0.4 =
        // 0.075, both before the size factor.
        f.vel[0] += (ax - drag * f.vel[0]) * time_step;
        f.vel[1] += (ay - drag * f.vel[1]) * time_step;
        f.pos.x += f.vel[0] * time_step * s;
        f.pos.y += f.vel[1] * time_step * s;
        // Sideways the window wraps round, so wind does not empty one side of it.
        if (f.pos.x < 0) f.pos.x = 1;
        else if (f.pos.x > 1) f.pos.x = 0;
    }

    for (int i = 0; i < snow.count; i++) {
        if (snow.flakes[i].pos.y >= bottom) continue;
        // Flakes added with the mouse thin out here: above the minimum about half of those
        // reaching the bottom go. At or below it each one is reborn.
        if (snow.count > ui_snow_min_particles && frand() > 0.5) {
            // Melted: the last flake takes its slot and is not looked at
            // again in this pass.
            snow.count--;
            snow.flakes[i] = snow.flakes[snow.count];
        } else {
            rebirth(snow.flakes[i]);
        }
    }
}

void draw_ui_snow()
{
    ui_setup_display();
    GLuint texture = 0;
    // A missing texture only warns; the flakes are still drawn.
    if (!get_texture_binding("snow_particle", &texture)) {
        print_warning(10, "Couldn't get texture for binding %s", "snow_particle");
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 0.4f);
    const double w = gui_width(), h = gui_height();
    glBegin(GL_QUADS);
    for (int i = 0; i < snow.count; i++) {
        const menu_snowflake& f = snow.flakes[i];
        // Position scales with the window, but size is in layout units and stays the same.
        const double x = f.pos.x * w, y = f.pos.y * h, s = f.size;
        glTexCoord2d(f.tex_min.x, f.tex_min.y);
        glVertex2d(x, y);
        glTexCoord2d(f.tex_max.x, f.tex_min.y);
        glVertex2d(x + s, y);
        glTexCoord2d(f.tex_max.x, f.tex_max.y);
        glVertex2d(x + s, y + s);
        glTexCoord2d(f.tex_min.x, f.tex_max.y);
        glVertex2d(x, y + s);
    }
    glEnd();
    // Back to opaque white, so later modulated drawing is not faded by the 0.4 alpha.
    glColor4f(1, 1, 1, 1);
}

void add_ui_snow_particle(const point2& position)
{
    // With the array full the request is dropped and existing flakes stay untouched.
    if (snow.count >= ui_snow_max_particles) return;
    const point2 p = normalised(position);
    make_flake(snow.flakes[snow.count], p.x, p.y);
    snow.count++;
}

void start_ui_snow_push(const point2& position)
{
    // Start and end coincide, which discards movement gathered since the last update.
    snow.push_position = snow.push_start = normalised(position);
    snow.push_valid = true;
}

void push_ui_snow(const point2& position)
{
    snow.push_position = normalised(position);
    // The first push has no earlier point, and measuring from the initial (0, 0) would give a
    // false jump. Later calls leave the start alone, so several moves between two updates add up.
    if (!snow.push_valid) snow.push_start = snow.push_position;
    snow.push_valid = true;
}

int get_ui_snow_count() { return snow.count; }
menu_snowflake* get_ui_snow_particles() { return snow.flakes.data(); }
// Raising the count exposes slots as they were last left, without making new flakes; a count below
// the minimum is accepted and is not topped up by updates.
void set_ui_snow_count(int count) { snow.count = std::clamp(count, 0, ui_snow_max_particles); }
