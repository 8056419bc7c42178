// The race display, drawn over the 3D view as the last thing of a frame:
// the elapsed time (top left), the herring count with its icon (top
// right), the speedometer arc with the jump-energy bar (bottom right) and,
// when display_fps is on, the frame rate (bottom left). Positions are in
// window pixels; the look comes from the texture bindings "herring_icon",
// "gauge_energy_mask", "gauge_speed_mask", "gauge_outline" and the font
// bindings "time_label", "time_value", "time_hundredths", "herring_count",
// "speed_digits", "speed_units" and "fps". A missing binding is a level-10
// warning each frame and its element is left out.
#pragma once


// The race clock as displayed: rounded to the nearest hundredth, the
// rounding carried into seconds and minutes. Negative times read as 0.
struct hud_clock {
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};
hud_clock hud_clock_of(double seconds);

// How much of the speedometer arc a speed in km/h fills, 0..1: half at
// 60 km/h, three quarters at 100, all of it from 160.
double hud_speed_fraction(double kmh);

// A split time under the race time, in the "time_hundredths" font: the
// text (at most 23 bytes, e.g. "+1.23") in green when the racer is ahead,
// red when behind, white when even, shown while the race clock is below
// `until`. A new race hides it.
enum class hud_split_lead { even, ahead, behind };
void show_hud_split(const char* text, hud_split_lead lead, double until);
void hide_hud_split();
// The split's text if it shows at that race time, else null.
const char* shown_hud_split(double race_time, hud_split_lead* lead = nullptr);

// What the race display shows of the racer.
struct hud_reading {
    double speed;         // metres per second
    double jump_charge;   // 0..1
    int herring;
};

// Switches to the window-pixel projection and draws the display for the
// racer at `race_time` seconds. Leaves that projection in place; callers
// restore theirs (reshape) before the next 3D frame.
void draw_hud(const hud_reading& racer, double race_time);
