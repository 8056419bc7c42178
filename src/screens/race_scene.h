// The picture of a race, shared by the modes that show one (intro, racing,
// pause, reset): the frame's housekeeping, the course seen from the
// racer's camera, the snow spray, the racer and its shadow, the race
// display and a line of text over it. A frame runs
//
//   begin_race_frame();
//   draw_course_view(player, camera_dt);
//   draw_snow_spray(player, dt);        // racing and pause (dt 0) only
//   draw_racer(player);                 // unless blinking it away
//   draw_ghost_racer();                 // the best run, see-through
//   draw_race_overlay_text(...);        // the pause's "Paused"
//   end_race_frame(player);             // display, reshape, present
//
// The race bench can ask for each phase to be waited for and timed.
#pragma once

#include <span>
#include <string_view>

struct player_state;

// The window handlers of a mode that shows a race: frames run from the
// display and idle handlers, the window reshapes the view, and only the
// given mouse-button handler (none by default).
void use_race_window_handlers(void (*button)(int button, int state, int x, int y) = nullptr);

// Whether the stick's continue button is down (the stick read first);
// false without a stick.
bool continue_button_pressed();

// GL error report, frame counter, audio settings, the fog, a cleared frame.
void begin_race_frame();

// A frame of the race standing still (the pause, the end of a race): the
// course, the spray and Kiv as they are, nothing moved. The caller draws
// its text and ends the frame.
void draw_frozen_race(player_state& player);

// Moves the camera after the racer by camera_dt and draws the course from
// it: terrain and track marks, sky, fog curtain, trees and items.
void draw_course_view(player_state& player, double camera_dt);

// The same course drawing from the player's view as it stands (its
// matrices built): for pictures from a camera placed by hand.
void draw_course_from_view(const player_state& player);

// When draw_particles is on: ages the spray by dt (nothing when dt is 0)
// and draws it.
void draw_snow_spray(const player_state& player, double dt);

// Kiv and his shadow.
void draw_racer();

// The best run's Kiv, see-through, where he was at this race time, when
// the race has a ghost and it is shown. After the opaque scene.
void draw_ghost_racer();

// A text with a font binding, placed in window pixels (y up) by `place`
// from the text's width and descent: it returns the left end of the
// baseline. A missing binding is the level-10 warning "Couldn't get font
// for binding <name>" and nothing is drawn.
struct overlay_position {
    double x, y;
};
using overlay_placement = overlay_position (*)(int width, int descent);
void draw_race_overlay_text(const char* binding, std::string_view text, overlay_placement place);

// The race display over everything, the projection put back for the next
// frame, and the frame shown.
void end_race_frame(const player_state& player);

// Timing of the phases for the race bench: while on, each phase is waited
// for (glFinish) and its milliseconds added to a running total.
enum race_phase { phase_course, phase_sky, phase_fog, phase_trees, phase_spray, phase_racer, phase_display,
                  phase_present, num_race_phases };
constexpr const char* race_phase_names[num_race_phases] = {"course", "sky",   "fog",     "trees",
                                                          "spray",  "racer", "display", "present"};
void set_race_phase_timing(bool on);
std::span<const double> get_race_phase_ms();   // totals since timing was switched on
