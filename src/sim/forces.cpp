#include "sim/forces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

#include "course/course_load.h"
#include "course/surface.h"
#include "foundation/diag.h"
#include "foundation/ode.h"
#include "sim/player_state.h"

namespace {

constexpr vector3 gravity = {0, -gravity_acceleration * racer_mass, 0};

constexpr double full_gust_speed = 69.44444444444444;  // 250 km/h along +x

constexpr double terrain_depths[] = {0.03, 0.01, 0.11};  // ice, rock, snow

// Lean of the surface force while steering, in degrees.
constexpr double lean_angle = 30;
constexpr double braking_lean_angle = 55;
// The lean and the paddle scale against the grip of ice (ice_friction).

constexpr double max_surface_force = 3000;
constexpr double max_friction = 800;
constexpr double max_side_friction = 400;
constexpr double brake_force = 200;

constexpr double jump_duration = 0.2;
constexpr double jump_force = 294.3;      // 1.5 g, doubled at full charge
constexpr double paddle_duration = 0.4;
constexpr double paddle_force = 122.5;
constexpr double paddle_top_speed = 16.666666666666668;  // 60 km/h
constexpr double air_paddle_force = 49.05;

constexpr unsigned gust_seed = 20240611u;

// The gusts come from a generator of the wind's own, started afresh with
// every race, so that a race depends only on its course, its conditions and
// the controls, not on what else drew random numbers (drawing, sounds).
struct wind_state {
    double gust = 0.5;          // 0 calm .. 1 full gust
    double last_update = -1;    // game-clock time
    std::minstd_rand gusts{gust_seed};
};

struct physics_environment {
    clock_source clock = nullptr;
    windy_source windy = nullptr;
};

wind_state wind;
physics_environment environment;

bool race_is_windy() { return environment.windy != nullptr && environment.windy(); }

// The spring that holds the racer on the surface at compression c.
double spring(double c)
{
    // The pieces join without a jump: 75 N at 0.05 m and 435 N at 0.17 m. On level ground the
    // racer's weight of 196.2 N is balanced at a compression of about 0.09 m.
    double k = c < 0.05 ? 1500 * c : 75;
    if (c - 0.05 >= 0) k += c - 0.05 < 0.12 ? 3000 * (c - 0.05) : 360;
    if (c - 0.17 >= 0) k += 10000 * (c - 0.17);
    return k;
}

double damping(double c)
{
    if (c <= 0.05) return 1500;
    if (c <= 0.12) return 500;
    return 1000;
}

// Scales that fade a control in: its value clamped to at most 1, and 0
// where it would be negative.
double fade(double x) { return std::clamp(x, 0.0, 1.0); }

vector3 jump_force_now(player_controls& c, double e, double now)
{
    // The request is used up whether or not it succeeds, so one made in the air is dropped rather
    // than saved for the landing. The start time is stored because the push lasts 0.2 s of clock
    // time, across many evaluations.
    if (c.jump_requested) {
        c.jump_requested = 0;
        c.jumping = e <= 0;
        if (c.jumping) c.jump_start_time = now;
    }
    if (c.jumping && now - c.jump_start_time < jump_duration) {
        return {0, jump_force * (1 + c.jump_charge), 0};
    }
    c.jumping = 0;
    return {0, 0, 0};
}

vector3 paddle_force_now(player_state& player, double mu, double s, const vector3& direction, double now)
{
    player_controls& c = player.controls;
    if (!c.paddling) return {0, 0, 0};
    if (now - c.paddle_start_time >= paddle_duration) {
        c.paddling = 0;
        debug_message(DEBUG_CONTROL, "paddling off");
        return {0, 0, 0};
    }
    // Relies on compute_net_force having set airborne for this point. The body's -z axis points
    // out of its back, so a stroke in the air pushes along model_up.
    if (player.airborne) return rotate_by_quaternion(player.orientation, {0, 0, -air_paddle_force});
    // The push falls linearly with speed: 122.5 N at rest, 61.25 N at 8.33 m/s, nothing at 16.67
    // m/s, and negative beyond that, where a stroke slows the racer.
    double f = (paddle_top_speed - s) * paddle_force / paddle_top_speed;
    if (mu / ice_friction <= 1) f *= fade(mu / ice_friction);
    return scale_vector(std::min(f, paddle_force), direction);
}

}  // namespace

double terrain_depth(int terrain_code)
{
    if (terrain_code < 0 || terrain_code > 2) code_not_reached();
    return terrain_depths[terrain_code];
}

void reset_wind() { wind = {}; }

void set_physics_clock_source(clock_source source) { environment.clock = source; }
void set_windy_source(windy_source source) { environment.windy = source; }
double physics_clock() { return environment.clock != nullptr ? environment.clock() : 0.0; }

vector3 air_drag_force(const vector3& velocity)
{
    const double now = physics_clock();
    vector3 air = scale_vector(-1, velocity);
    if (race_is_windy()) {
        if (now != wind.last_update) {
            const double r = std::uniform_real_distribution<double>(0, 1)(wind.gusts);
            wind.gust = std::clamp(wind.gust + (r - 0.5) * 0.15, 0.0, 1.0);
        }
        air.x += wind.gust * full_gust_speed;
    }
    wind.last_update = now;

    const double s = normalise(air);
    // Still air exerts no drag (and has no Reynolds number to look up).
    if (s <= 0) return {0, 0, 0};
    const double reynolds = s * air_density * reference_diameter / air_viscosity;
    const double coefficient =
        std::pow(10.0, interpolate_linear(drag_log_reynolds, drag_log_coefficient, std::log10(reynolds)));
    const double f = coefficient * 0.5 * air_density * s * s * frontal_area;
    check_assertion(f > 0, "Negative wind force");
    return scale_vector(f, air);
}

vector3 compute_net_force(player_state& player, const point3& p, const vector3& v)
{
    player_controls& c = player.controls;
    const double now = physics_clock();
    const surface_sample ground = surface_sample_at(p.x, p.z);
    const vector3& n = ground.normal;
    const double mu = ground.friction;

    vector3 direction = v;
    const double s = normalise(direction);
    vector3 travel = project_onto_plane(n, direction);
    normalise(travel);

    // Leaning into a turn tilts the surface force about the direction of
    // travel; it needs grip and fades in with speed.
    double alpha = c.turn_factor * (c.braking ? braking_lean_angle : lean_angle);
    if (mu / ice_friction <= 1) alpha *= fade(mu / ice_friction);
    if ((s - min_racer_speed) / 4.6 <= 1) alpha *= fade((s - min_racer_speed) / 4.6);
    const vector3 leaned = transform_vector(rotation_about_axis(travel, alpha), n);

    const vector3& w = ground.terrain_weights;
    const double depth = terrain_depths[ice] * w.x + terrain_depths[rock] * w.y + terrain_depths[snow] * w.z;
    const double e = plane_distance(ground.surface_plane, p);
    player.airborne = e > 0;

    vector3 surface_force = {0, 0, 0};
    if (e <= -depth) {
        const double compression = -e - depth;
        const double f = spring(compression) - damping(compression) * dot_product(v, leaned);
        if (f > 0) surface_force = scale_vector(std::min(f, max_surface_force), leaned);
    }

    const vector3 jump = jump_force_now(c, e, now);

    vector3 friction = {0, 0, 0};
    vector3 brake = {0, 0, 0};
    if (e < 0 && s > friction_speed) {
        const double m = std::min(max_friction, mu * std::sqrt(dot_product(surface_force, surface_force)));
        // Steering turns the friction; its sideways part stays within 400 N.
        double theta = 45 * c.turn_factor;
        if (std::abs(std::sin(theta * std::numbers::pi / 180)) * m > max_side_friction) {
            theta = (c.turn_factor > 0 ? 1 : -1) * std::asin(max_side_friction / m) * 180 / std::numbers::pi;
        }
        friction = scale_vector(friction_scale, transform_vector(rotation_about_axis(n, theta), scale_vector(-m, direction)));
        if (s > min_racer_speed && c.braking) brake = scale_vector(-brake_force * mu, direction);
    }

    const vector3 drag = air_drag_force(v);
    const vector3 paddle = paddle_force_now(player, mu, s, direction, now);

    vector3 total = add_vectors(jump, gravity);
    total = add_vectors(total, surface_force);
    total = add_vectors(total, friction);
    total = add_vectors(total, drag);
    total = add_vectors(total, brake);
    return add_vectors(total, paddle);
}

double enforce_min_speed(vector3& velocity, const plane& surface)
{
    double s = normalise(velocity);
    // A standing racer has no direction to scale up. On a slope, straight down projected onto the
    // surface gives one; level ground has no fall line, so -z, the way the course runs, is used.
    if (s < 1e-13) {
        const vector3 n = {surface.nx, surface.ny, surface.nz};
        if (std::abs(n.x) + std::abs(n.z) > 1e-13) {
            velocity = project_onto_plane(n, {0, -1, 0});
            normalise(velocity);
        } else {
            velocity = {0, 0, -1};
        }
    }
    s = std::max(min_racer_speed, s);
    velocity = scale_vector(s, velocity);
    return s;
}
