// The snow falling behind the menus: flakes in normalised window
// coordinates (0..1 across, 0..1 up) that fall, drift with the wind of the
// selected race, can be pushed about by moving the mouse, and grow in
// number while the player drags with the middle or right button (the UI
// manager feeds it the mouse). 400 flakes always fall; added flakes (up to
// 10000) melt away again as they leave the bottom. The state lives for the
// whole run, so the flakes carry on from screen to screen.
//
// Per frame, while ui_snow is on and before the decorations:
//     update_ui_snow(dt, windy);
//     draw_ui_snow();
#pragma once

#include "foundation/math.h"

constexpr int ui_snow_min_particles = 400;
constexpr int ui_snow_max_particles = 10000;

struct menu_snowflake {
    point2 pos;          // normalised window coordinates
    double size = 1;     // side of its square in pixels, 1 to 11
    double vel[2] = {0, 0};
    point2 tex_min, tex_max;  // its quarter of the "snow_particle" texture
};

// Scatters the first `count` flakes at random over the window.
void init_ui_snow();
void update_ui_snow(double time_step, bool windy);
void draw_ui_snow();

// Positions in window pixels (y up).
void add_ui_snow_particle(const point2& position);
void start_ui_snow_push(const point2& position);
void push_ui_snow(const point2& position);

// For tests: the flakes in use, and a way to set their number.
int get_ui_snow_count();
menu_snowflake* get_ui_snow_particles();
void set_ui_snow_count(int count);
