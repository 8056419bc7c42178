// Explicit Runge-Kutta methods for one scalar ODE y' = f(t, y), each exposed
// as a table of operations so that one stepping loop can drive any of them,
// plus the piecewise-linear interpolation used by the air-drag model.
//
// One step of size h from y0:
//     ode_data d = solver.new_data();
//     solver.init_data(d, y0, h);
//     for (int i = 0; i < solver.stage_count(); ++i)
//         solver.set_stage(d, i, f(t + solver.stage_time(d, i), solver.stage_value(d, i)));
//     y1 = solver.final_value(d);
//     if (solver.error_estimate) err = solver.error_estimate(d);
// The caller may supply stage 0's rate from values it already has. In the
// embedded methods the last stage is evaluated at the final value, so the
// error estimate costs no extra evaluation.
#pragma once

#include <array>
#include <span>

inline constexpr int max_ode_stages = 7;

// One scalar's state during a step: the stage increments k_i = h * rate_i,
// the initial value and the step size. A plain value; each scalar needs its
// own.
struct ode_data {
    std::array<double, max_ode_stages> k{};
    double y0 = 0.0;
    double h = 0.0;
};

struct ode_solver {
    ode_data (*new_data)();
    int (*stage_count)();
    // Stores y0 and h and clears the stages.
    void (*init_data)(ode_data& data, double y0, double h);
    // c_i h, the time offset of stage i.
    double (*stage_time)(const ode_data& data, int stage);
    // y0 + sum over j < i of a_ij k_j: where stage i's rate is evaluated.
    double (*stage_value)(const ode_data& data, int stage);
    // k_i = h * rate.
    void (*set_stage)(ode_data& data, int stage, double rate);
    // y0 + sum of b_j k_j: the value after the step.
    double (*final_value)(const ode_data& data);
    // |sum of e_j k_j|, the local error estimate; null for a method without one.
    double (*error_estimate)(const ode_data& data);
    // Exponent for rescaling the step from the error ratio; null for a method
    // without an error estimate.
    double (*step_exponent)();
};

// A stage index outside the method's stages is an internal check in
// stage_time, stage_value and set_stage.

// Modified Euler (Heun): 2 stages, no error estimate.
ode_solver new_euler_solver();

// Bogacki-Shampine (2,3): 4 stages, third-order result, exponent 1/3.
ode_solver new_ode23_solver();

// Dormand-Prince 5(4): 7 stages, fifth-order result, exponent 1/5.
ode_solver new_ode45_solver();

// Piecewise-linear interpolation through the points (xs[i], ys[i]), xs
// increasing; outside the table the end segments are extended. Fewer than
// two points, or ys not matching xs in length, is an internal check.
double interpolate_linear(std::span<const double> xs, std::span<const double> ys, double x);
