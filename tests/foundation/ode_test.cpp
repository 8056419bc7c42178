/*
 * Runs three ODE solvers through one set of function pointers and checks linear interpolation on
 * small tables. The solver tests loop over a shared table, build each solver with its factory and
 * read that method's expected traits from the same row. Nearly all numeric checks go through a
 * one-step helper that creates fresh data, initialises it, fills the stages in rising order and
 * then reads the result; a second helper chains such steps over an interval. The death tests check
 * the message printed when a stage index or an input table breaks a precondition.
 */
#include "foundation/ode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// When has_estimate is false, exponent and estimate_order are placeholders that no test reads.
struct method_case {
    const char* name;
    ode_solver (*make)();
    int stages;
    bool has_estimate;
    double exponent;
    int order;           // of final_value
    int estimate_order;  // of the lower-order solution behind the estimate
};

// Row order matters: the exponential growth test pairs its expected values with these rows by
// index. Where there is an estimate, the exponent is one over the order, 1/3 and 1/5.
const method_case methods[] = {
    {"modified Euler", new_euler_solver, 2, false, 0.0, 2, 0},
    {"Bogacki-Shampine", new_ode23_solver, 4, true, 1.0 / 3.0, 3, 2},
    {"Dormand-Prince", new_ode45_solver, 7, true, 1.0 / 5.0, 5, 4},
};

using rate_function = std::function<double(double t, double y)>;

// A method without an estimate reports an error of 0.0, so zero here does not by itself mean an
// exact step.
struct step_result {
    double value;
    double error;
};

// One step from (t0, y0) in the documented calling order.
step_result take_step(const ode_solver& solver, const rate_function& f, double t0, double y0, double h)
{
    ode_data data = solver.new_data();
    solver.init_data(data, y0, h);
    // Stages must be filled in rising order, because a later stage value is built from the rates
    // stored for earlier ones.
    for (int i = 0; i < solver.stage_count(); ++i) {
        // stage_time counts from the start of the step, so t0 is added before calling f.
        solver.set_stage(data, i, f(t0 + solver.stage_time(data, i), solver.stage_value(data, i)));
    }
    // error_estimate is a null pointer for a method that has none, so it is tested before the
    // call.
    return {solver.final_value(data), solver.error_estimate ? solver.error_estimate(data) : 0.0};
}

// Integrates from time 0 with equal steps. Each start time is n * h rather than a running sum,
// which keeps rounding from building up: with t_end 2 and 10 steps, h is 0.2 and the last step
// starts at 1.8.
double integrate(const ode_solver& solver, const rate_function& f, double y0, double t_end, int steps)
{
    const double h = t_end / steps;
    double y = y0;
    for (int n = 0; n < steps; ++n) y = take_step(solver, f, n * h, y, h).value;
    return y;
}

TEST(OdeSolver, TablesDescribeTheirMethod)
{
    for (const method_case& m : methods) {
        SCOPED_TRACE(m.name);
        const ode_solver solver = m.make();
        EXPECT_EQ(m.stages, solver.stage_count());
        ASSERT_EQ(m.has_estimate, solver.error_estimate != nullptr);
        // ASSERT rather than EXPECT, since the next check calls through this pointer.
        ASSERT_EQ(m.has_estimate, solver.step_exponent != nullptr);
        if (m.has_estimate) {
            EXPECT_DOUBLE_EQ(m.exponent, solver.step_exponent());
        }

        // Stage times lie within the step and the last one ends it.
        ode_data data = solver.new_data();
        // Only the start value and the step length are passed in, so the stage times run from 0 to
        // 0.4.
        solver.init_data(data, 0.0, 0.4);
        EXPECT_EQ(0.0, solver.stage_time(data, 0));
        for (int i = 0; i < m.stages; ++i) {
            EXPECT_GE(solver.stage_time(data, i), 0.0);
            EXPECT_LE(solver.stage_time(data, i), 0.4);
        }
        EXPECT_DOUBLE_EQ(0.4, solver.stage_time(data, m.stages - 1));
    }
}

TEST(OdeSolver, ConstantRateAdvancesByTheStep)
{
    for (const method_case& m : methods) {
        SCOPED_TRACE(m.name);
        // With a rate of 1 the exact answer is the step itself, 0.3. This holds only if the final
        // weights sum to one, and the zero error only if the estimate's weights sum to zero.
        const step_result r = take_step(m.make(), [](double, double) { return 1.0; }, 0.0, 0.0, 0.3);
        EXPECT_NEAR(0.3, r.value, 1e-15);
        EXPECT_NEAR(0.0, r.error, 1e-15);
    }
}

TEST(OdeSolver, ExponentialGrowthMatchesTheMethodsTaylorPolynomial)
{
    const double h = 0.1;
    const double taylor3 = 1 + h + h * h / 2 + h * h * h / 6;
    const double taylor5 = taylor3 + std::pow(h, 4) / 24 + std::pow(h, 5) / 120;
    const double expected[] = {
        1.105,
        taylor3,
        taylor5 + std::pow(h, 6) / 600,  // the sixth-order term of this tableau
    };
    for (std::size_t i = 0; i < std::size(methods); ++i) {
        SCOPED_TRACE(methods[i].name);
        const step_result r = take_step(methods[i].make(), [](double, double y) { return y; }, 0.0, 1.0, h);
        EXPECT_NEAR(expected[i], r.value, 1e-14);
    }
}

// The observed order of convergence on a time-dependent problem checks every
// coefficient row; the estimate must shrink like the embedded lower-order
// solution's local error.
TEST(OdeSolver, ConvergesWithTheMethodsOrder)
{
    const rate_function f = [](double t, double y) { return y * std::cos(t); };
    // The solution with y(0) = 1 is exp(sin t), taken here at t = 2.
    const double exact = std::exp(std::sin(2.0));
    for (const method_case& m : methods) {
        SCOPED_TRACE(m.name);
        const ode_solver solver = m.make();
        const double coarse = std::fabs(integrate(solver, f, 1.0, 2.0, 10) - exact);
        const double fine = std::fabs(integrate(solver, f, 1.0, 2.0, 20) - exact);
        // Halving the step divides the global error by about 2 to the power of the order, so log2
        // of the ratio recovers it: a ratio near 8 means order 3.
        EXPECT_NEAR(m.order, std::log2(coarse / fine), 0.35);

        if (m.has_estimate) {
            const double big = take_step(solver, f, 0.5, 1.0, 0.1).error;
            const double small = take_step(solver, f, 0.5, 1.0, 0.05).error;
            EXPECT_NEAR(m.estimate_order + 1, std::log2(big / small), 0.35);
        }
    }
}

struct stage_death_case {
    const char* name;
    ode_solver (*make)();
    int stage;
    const char* message;
};

TEST(OdeSolverDeathTest, StageOutsideTheMethodIsAnInternalError)
{
    // Valid stages start at 0, so 2, 4 and 7 are each the first index past the end of their
    // method.
    const stage_death_case cases[] = {
        {"Euler stage 2", new_euler_solver, 2, "invalid step number in euler ode solver"},
        {"Euler stage -1", new_euler_solver, -1, "invalid step number in euler ode solver"},
        {"ode23 stage 4", new_ode23_solver, 4, "invalid step for ode23 solver"},
        {"ode45 stage 7", new_ode45_solver, 7, "invalid step for ode45 solver"},
    };
    for (const stage_death_case& c : cases) {
        SCOPED_TRACE(c.name);
        const ode_solver solver = c.make();
        ode_data data = solver.new_data();
        solver.init_data(data, 1.0, 0.1);
        // The pattern is a regular expression: brackets and the dot are escaped, and any source
        // line number is accepted.
        const std::string pattern = std::string("unexpected error \\[.*ode\\.cpp:[0-9]+\\]: ") + c.message;
        // Each death check runs its statement in a child process, so data stays usable for the
        // next one.
        EXPECT_DEATH(solver.stage_time(data, c.stage), pattern);
        EXPECT_DEATH(solver.stage_value(data, c.stage), pattern);
        EXPECT_DEATH(solver.set_stage(data, c.stage, 1.0), pattern);
    }
}

// ---------------------------------------------------------- interpolation

struct interpolation_case {
    const char* name;
    double x;
    double expected;
};

TEST(InterpolateLinear, InterpolatesAndExtendsEndSegments)
{
    // The slopes are 2 and then -2. The end segments continue outside the table, so x = -1 gives
    // -2 and x = 4 gives -2 - 2 = -4.
    const std::vector<double> xs = {0, 1, 3};
    const std::vector<double> ys = {0, 2, -2};
    const interpolation_case cases[] = {
        {"first point", 0, 0},
        {"inside first segment", 0.25, 0.5},
        {"interior point", 1, 2},
        {"inside last segment", 2, 0},
        {"exactly the last point", 3, -2},
        {"below the table", -1, -2},
        {"above the table", 4, -4},
    };
    for (const interpolation_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.expected, interpolate_linear(xs, ys, c.x));
    }
}

TEST(InterpolateLinearDeathTest, NeedsTwoPointsAndMatchingValues)
{
    const std::vector<double> one = {1};
    const std::vector<double> two = {1, 2};
    const std::vector<double> three = {1, 2, 3};
    // The sizes match here, so only the minimum count can fail; the next call has enough points,
    // so only the mismatch can.
    EXPECT_DEATH(interpolate_linear(one, one, 1.0), "linear interpolation requires at least two data points");
    EXPECT_DEATH(interpolate_linear(three, two, 1.0), "linear interpolation requires one value per data point");
}

} // namespace
