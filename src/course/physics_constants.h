// The racer's physical constants: the physics uses them, and so does the
// content tool's line rider, which predicts a course's time with them, so
// the two cannot drift apart. Units are metres, kilograms, seconds and
// newtons. Plain values only: nothing here depends on the rest of the game.
#pragma once

constexpr double gravity_acceleration = 9.81;
constexpr double racer_mass = 20.0;
constexpr double min_racer_speed = 1.4;   // the racer never goes slower

// Sliding friction: the coefficient of the terrain underfoot (a course may
// set its own with kiv_friction) times the surface force, times
// friction_scale. Below friction_speed the racer sticks to the ground
// rather than being held back.
constexpr double ice_friction = 0.35;
constexpr double rock_friction = 0.7;
constexpr double snow_friction = 0.45;
constexpr double friction_scale = 1.15;
constexpr double friction_speed = 2.8;

// Air: density, the racer's reference diameter and frontal area, viscosity.
constexpr double air_density = 1.308;
constexpr double reference_diameter = 0.45;
constexpr double frontal_area = 0.1590431280879833;   // pi * 0.45^2 / 4
constexpr double air_viscosity = 1.7e-5;

// The drag coefficient: log10 of it against log10 of the Reynolds number,
// interpolated linearly between the points.
constexpr double drag_log_reynolds[] = {-1, 0, 1, 2, 3, 4, 5, 6};
constexpr double drag_log_coefficient[] = {2.25, 1.35, 0.6, 0, -0.35, -0.45, -0.33, -0.9};
