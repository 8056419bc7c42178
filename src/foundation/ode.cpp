/*
 * Advances one scalar ODE by a single step with explicit Runge-Kutta methods, keeping the
 * coefficients in compile-time tables and the arithmetic in one template over them. A step flows
 * through ode_data: init_data sets the start value, stage_value reads the increments stored so
 * far, set_stage stores the next one, and final_value and error_estimate weigh them together.
 * Stages must therefore be filled in rising order. The solvers keep no state outside the caller's
 * ode_data. The linear interpolation over a table of points is independent of them.
 */
#include "foundation/ode.h"

#include <cmath>
#include <cstddef>

#include "foundation/diag.h"

namespace {

// A Butcher tableau with an optional embedded error row. Unused entries stay
// zero, so the sums can run over all stages.
struct tableau {
    int stages;
    std::array<double, max_ode_stages> c;
    std::array<std::array<double, max_ode_stages>, max_ode_stages> a;
    std::array<double, max_ode_stages> b;
    std::array<double, max_ode_stages> e;
    double exponent;
    const char* invalid_stage_message;
};

// For y' = y with y0 = 1 and h = 0.1, k0 is 0.1, stage 1 is evaluated at 1.1 and gives k1 = 0.11,
// and the result is 1 + 0.5 * 0.21 = 1.105.
constexpr tableau heun = {
    2,
    {0.0, 1.0},
    {{
        {},
        {1.0},
    }},
    {1.0 / 2.0, 1.0 / 2.0},
    {},
    0.0,
    "invalid step number in euler ode solver",
};

// The error weights sum to zero (-5 + 6 + 8 - 9 over 72), so a constant rate gives an error
// estimate of zero up to rounding.
constexpr tableau bogacki_shampine = {
    4,
    {0.0, 1.0 / 2.0, 3.0 / 4.0, 1.0},
    {{
        {},
        {1.0 / 2.0},
        {0.0, 3.0 / 4.0},
        {2.0 / 9.0, 1.0 / 3.0, 4.0 / 9.0},
    }},
    {2.0 / 9.0, 1.0 / 3.0, 4.0 / 9.0, 0.0},
    {-5.0 / 72.0, 1.0 / 12.0, 1.0 / 9.0, -1.0 / 8.0},
    1.0 / 3.0,
    "invalid step for ode23 solver",
};

constexpr tableau dormand_prince = {
    7,
    {0.0, 1.0 / 5.0, 3.0 / 10.0, 4.0 / 5.0, 8.0 / 9.0, 1.0, 1.0},
    {{
        {},
        {1.0 / 5.0},
        {3.0 / 40.0, 9.0 / 40.0},
        {44.0 / 45.0, -56.0 / 15.0, 32.0 / 9.0},
        {19372.0 / 6561.0, -25360.0 / 2187.0, 64448.0 / 6561.0, -212.0 / 729.0},
        {9017.0 / 3168.0, -355.0 / 33.0, 46732.0 / 5247.0, 49.0 / 176.0, -5103.0 / 18656.0},
        {35.0 / 384.0, 0.0, 500.0 / 1113.0, 125.0 / 192.0, -2187.0 / 6784.0, 11.0 / 84.0},
    }},
    {35.0 / 384.0, 0.0, 500.0 / 1113.0, 125.0 / 192.0, -2187.0 / 6784.0, 11.0 / 84.0, 0.0},
    {71.0 / 57600.0, 0.0, -71.0 / 16695.0, 71.0 / 1920.0, -17253.0 / 339200.0, 22.0 / 525.0, -1.0 / 40.0},
    1.0 / 5.0,
    "invalid step for ode45 solver",
};

// The operations of one method, instantiated per tableau so that each
// table entry is a plain function.
template <const tableau& T>
struct method {
    static std::size_t checked_stage(int stage)
    {
        check_assertion(stage >= 0 && stage < T.stages, T.invalid_stage_message);
        return static_cast<std::size_t>(stage);
    }

    static ode_data new_data() { return {}; }

    static int stage_count() { return T.stages; }

    static void init_data(ode_data& data, double y0, double h)
    {
        // The final sums run over all stages, so increments left from an earlier step would leak
        // into a result read before each stage is set again.
        data.k = {};
        data.y0 = y0;
        data.h = h;
    }

    static double stage_time(const ode_data& data, int stage) { return T.c[checked_stage(stage)] * data.h; }

    static double stage_value(const ode_data& data, int stage)
    {
        const std::size_t i = checked_stage(stage);
        double y = data.y0;
        // Only earlier increments enter the sum: stage 0 yields y0 itself, and stage i is
        // meaningful only once stages 0 to i - 1 are set.
        for (std::size_t j = 0; j < i; ++j) y += T.a[i][j] * data.k[j];
        return y;
    }

    // The increment is stored already multiplied by h, so the sums must not scale by h again.
    static void set_stage(ode_data& data, int stage, double rate) { data.k[checked_stage(stage)] = data.h * rate; }

    static double final_value(const ode_data& data)
    {
        double y = data.y0;
        for (std::size_t j = 0; j < static_cast<std::size_t>(T.stages); ++j) y += T.b[j] * data.k[j];
        return y;
    }

    static double error_estimate(const ode_data& data)
    {
        double err = 0.0;
        for (std::size_t j = 0; j < static_cast<std::size_t>(T.stages); ++j) err += T.e[j] * data.k[j];
        return std::fabs(err);
    }

    static double step_exponent() { return T.exponent; }

    static ode_solver table(bool with_error_estimate)
    {
        return {
            new_data,
            stage_count,
            init_data,
            stage_time,
            stage_value,
            set_stage,
            final_value,
            with_error_estimate ? error_estimate : nullptr,
            with_error_estimate ? step_exponent : nullptr,
        };
    }
};

} // namespace

ode_solver new_euler_solver() { return method<heun>::table(false); }

ode_solver new_ode23_solver() { return method<bogacki_shampine>::table(true); }

ode_solver new_ode45_solver() { return method<dormand_prince>::table(true); }

double interpolate_linear(std::span<const double> xs, std::span<const double> ys, double x)
{
    check_assertion(xs.size() >= 2, "linear interpolation requires at least two data points");
    check_assertion(ys.size() == xs.size(), "linear interpolation requires one value per data point");

    // The segment whose right end lies beyond x; the last one when none does,
    // and the first one for x below the table.
    std::size_t i = 0;
    while (i + 2 < xs.size() && x >= xs[i + 1]) ++i;

    // The segment's width is the divisor, so neighbouring xs must differ. With points (0, 0) and
    // (10, 5), x = 12 stays on that segment and extends it to 6.
    return ys[i] + (x - xs[i]) * (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);
}
