// The course's eight lights (GL_LIGHT0 to GL_LIGHT7), set by its script
// with kiv_course_light and reset at every course load to OpenGL's defaults
// for lights other than light 0, so a light switched on without further
// options gives no illumination.
#pragma once

#include <array>
#include <span>

#include <tcl.h>

constexpr int num_course_lights = 8;

struct course_light {
    bool on = false;
    std::array<float, 4> ambient = {0, 0, 0, 1};
    std::array<float, 4> diffuse = {0, 0, 0, 1};
    std::array<float, 4> specular = {0, 0, 0, 1};
    std::array<float, 4> position = {0, 0, 1, 0};
    std::array<float, 3> spot_direction = {0, 0, -1};
    float spot_exponent = 0;
    float spot_cutoff = 180;
    float constant_attenuation = 1;
    float linear_attenuation = 0;
    float quadratic_attenuation = 0;
};

// Defaults for all eight lights.
void reset_course_lights();

std::span<const course_light, num_course_lights> get_course_lights();

// Enables and configures the lights that are on and disables the others,
// over a black global ambient light (GL_LIGHT_MODEL_AMBIENT). Positions and
// spot directions are in world coordinates, so call it after the view
// matrix is loaded.
void setup_course_lighting();

// Whether every light that is on is directional (a position with w = 0):
// a surface's lit colour then depends on its normal alone, not on where
// it lies.
bool course_lights_are_directional();

// Registers kiv_course_light.
void register_course_light_commands(Tcl_Interp* interp);
