// The course's fog: set by its script with kiv_fog, reset to white linear
// fog from 0 to forward_clip_distance at every course load, and handed to
// OpenGL once per frame by the modes that show the course.
#pragma once

#include <array>

#include <tcl.h>

// Defaults: on, GL_LINEAR, density 0.005, start 0, end forward_clip_distance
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

// Registers kiv_fog.
void register_fog_commands(Tcl_Interp* interp);
