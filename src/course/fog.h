// The course's fog: set by its script with kiv_fog, reset to white linear
// fog from 0 to forward_clip_distance at every course load, and handed to
// OpenGL once per frame by the modes that show the course.
#pragma once

#include <array>

#include <tcl.h>

#include "foundation/math.h"

enum fog_mode { fog_linear, fog_exp, fog_exp2 };

struct fog_settings {
    bool on = true;
    int mode = fog_linear;   // a fog_mode
    float density = 0.005f;
    float start = 0;
    float end = 75;
    std::array<float, 4> colour = {1, 1, 1, 1};
};

// What the course's script asked for.
const fog_settings& get_fog_settings();

// Defaults: on, linear, density 0.005, start 0, end forward_clip_distance
// as it is now, colour (1, 1, 1, 1).
void reset_fog();

// Enables and configures GL fog when the course wants fog and disable_fog
// is false; disables it otherwise. Call early in each frame.
void setup_fog();

// True when the course wants fog and the last setup_fog switched it on.
bool is_fog_on();

const std::array<float, 4>& get_fog_colour();

// The share of its own colour that the fog leaves a point at eye-space
// depth `depth` (1: no fog, 0: all fog colour), as GL computes it for the
// current settings; 1 when fog is off.
float fog_visibility(double depth);

// The eye-space depth below which the fog leaves colours exactly as they
// are (the start of linear fog), so that what lies wholly nearer may be
// drawn with GL fog off at no cost to the picture: 0 when every depth is
// fogged, infinity when fog is off.
double fog_free_depth();

// Tells what lies wholly nearer than fog_free_depth, measured straight
// from the eye: GL measures fog depth that way or as |z| in eye space,
// never more, so what passes is clear of the fog on any implementation.
// The eye is taken from the modelview matrix current when made: the view,
// with no model transform. With fog off, or fog that starts at once,
// nothing passes, so callers draw as they would.
class fog_free_test {
public:
    fog_free_test();
    bool active() const { return limit_squared_ > 0; }
    bool point(const float* xyz) const;
    bool box(const point3& low, const point3& high) const;

private:
    std::array<double, 3> eye_{};   // in world coordinates
    double limit_squared_ = 0;   // of the distance from the eye; 0: nothing passes
};

// Switches GL fog off for what lies wholly clear of it and back on for
// what does not, changing the state only when the answer changes; puts
// back the fog it found when it goes. Does nothing while fog is off.
class fog_switch {
public:
    fog_switch();
    ~fog_switch();
    fog_switch(const fog_switch&) = delete;
    fog_switch& operator=(const fog_switch&) = delete;

    // For what comes next: the box, or a judgement made with test().
    void for_box(const point3& low, const point3& high) { clear(test_.active() && test_.box(low, high)); }
    void clear(bool wholly_clear);
    const fog_free_test& test() const { return test_; }

private:
    void set(bool on);
    const fog_free_test test_;
    const bool fog_on_;
    bool now_on_;
};

// Registers kiv_fog.
void register_fog_commands(Tcl_Interp* interp);
