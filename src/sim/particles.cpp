/*
 * Creates, ages and hands out snow flakes held in one file-wide pool. Spraying turns the racer's
 * speed, braking and steering into a flake count and a direction for each foot and passes them to
 * the emitter, which adds random scatter and appends to the pool; updating moves the flakes and
 * removes finished ones. Short of a full clear, only updating frees room, so without it the pool
 * fills and new flakes are dropped. Fractional counts and scatter draw from one random generator,
 * so the order of calls shapes a seeded run.
 */
#include "sim/particles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "course/surface.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "foundation/script_options.h"
#include "sim/player_state.h"

namespace {

constexpr double foot_offset = 0.225;       // each foot this far to the side
constexpr double full_spray_speed = 40;     // m/s at which the counts peak
constexpr double brake_rate = 4000;         // flakes per second from each foot
constexpr double turn_rate = 3000;          // ... per unit of turn_animation
constexpr double steer_rate = 1500;         // ... per unit of turn_factor
constexpr double max_spray_angle = 80;      // degrees from model_up
constexpr double spray_angle_speed = 50;    // m/s at which the angle peaks
constexpr double scatter = 0.08;            // metres around the foot
constexpr double start_size = 0.02;
constexpr double size_growth = 0.05;
constexpr double max_fall = 3;              // metres under the ground
constexpr double gravity = 9.81;

constexpr const char* colour_usage = "\nUsage: kiv_particle_colour {r g b a}";

struct particle_module {
    std::vector<snow_particle> particles;   // reserved to max_particles on first use
    colour4 colour{1, 1, 1, 1};
    std::mt19937 random{20240611u};
    std::uniform_real_distribution<double> unit{0.0, 1.0};
    bool limit_reported = false;
};

particle_module flakes;

double random_unit() { return flakes.unit(flakes.random); }

// A fractional count is a chance of one flake; a larger one is truncated.
int flake_count(double count)
{
    // Short sub-steps often ask for less than one flake, which plain truncation would always lose.
    // 0.3 yields a flake in about three calls of ten; 2.7 yields 2.
    if (count < 1) return random_unit() < count ? 1 : 0;
    return static_cast<int>(count);
}

// The colour changes only after all four numbers have parsed, so a bad list keeps the old one.
bool set_colour_from_list(Tcl_Interp* interp, const char* list)
{
    double c[4];
    if (script_get_double_tuple(interp, list, c, 4) != TCL_OK) return false;
    flakes.colour = {c[0], c[1], c[2], c[3]};
    return true;
}

// A single argument is the colour list itself. More arguments are read as the older option form,
// which warns but still sets the colour.
int particle_colour_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    const auto fail = [&] { return script_option_usage_error(interp, "kiv_particle_colour", colour_usage); };
    if (argc < 2) return fail();
    if (argc == 2) return set_colour_from_list(interp, argv[1]) ? TCL_OK : fail();

    print_warning(30, "This format for kiv_particle_colour is deprecated.  The new format is:\n"
                      "\tkiv_particle_colour {r g b a}");
    const auto set_colour = [](Tcl_Interp* in, const char* list) -> const char* {
        return set_colour_from_list(in, list) ? nullptr : "";
    };
    const script_option options[] = {
        option_call({"-ambient_and_diffuse", "-diffuse"}, set_colour),
        option_ignored({"-specular", "-shininess"}),
    };
    const option_rules rules{.unknown_warning = "kiv_particle_colour: unrecognized parameter `%s'"};
    return walk_script_options(interp, std::span(argv, argc).subspan(1), options, rules).ok() ? TCL_OK : fail();
}

}  // namespace

void spray_snow(const player_state& player, double dt, const point3& p, double speed)
{
    if (terrain_weights_at(p.x, p.z).z <= 0.5) return;
    const double h = surface_height_at(p.x, p.z);
    if (p.y >= h) return;

    const vector3 side = cross_product(player.model_forward, player.model_up);
    // The feet are put at surface height, not at the sunken p.y, so the flakes start on top of the
    // snow.
    const point3 ground{p.x, h, p.z};
    const point3 right_foot = move_point(ground, scale_vector(foot_offset, side));
    const point3 left_foot = move_point(ground, scale_vector(-foot_offset, side));

    const player_controls& c = player.controls;
    const double k = std::min(1.0, speed / full_spray_speed);
    // Braking at 20 m/s over 0.01 s gives 4000 * 0.01 * 0.5 = 20 flakes from each foot.
    const double base = c.braking ? brake_rate * dt * k : 0;
    // Negative steering feeds the left foot and positive the right; the max with 0 stops the
    // opposite sign from taking flakes away from the braking share.
    const double left = turn_rate * dt * k * std::max(0.0, -c.turn_animation) +
                        steer_rate * dt * k * std::max(0.0, -c.turn_factor) + base;
    const double right = turn_rate * dt * k * std::max(0.0, c.turn_animation) +
                         steer_rate * dt * k * std::max(0.0, c.turn_factor) + base;
    const int left_count = flake_count(left);
    const int right_count = flake_count(right);

    // At 25 m/s the spray leans 40 degrees from model_up, and from 50 m/s on it stays at 80. Its
    // strength levels off much earlier, reaching 2 at about 6.7 m/s.
    const double angle = std::min(max_spray_angle, max_spray_angle * speed / spray_angle_speed);
    const double strength = std::min(2.0, 0.3 * speed);
    const vector3 left_spray =
        scale_vector(strength, transform_vector(rotation_about_axis(player.model_forward, -angle), player.model_up));
    const vector3 right_spray =
        scale_vector(strength, transform_vector(rotation_about_axis(player.model_forward, angle), player.model_up));

    emit_particles(left_foot, left_spray, left_count);
    emit_particles(right_foot, right_spray, right_count);
}

void emit_particles(const point3& p, const vector3& v, int n)
{
    if (n <= 0) return;
    std::vector<snow_particle>& particles = flakes.particles;
    // With the whole limit reserved up front, the push_back below never reallocates.
    if (particles.capacity() < max_particles) particles.reserve(max_particles);
    const std::size_t room = max_particles - particles.size();
    if (static_cast<std::size_t>(n) > room) {
        // One report per overflow episode; it ends when there is room again.
        if (!flakes.limit_reported) print_warning(1, "maximum number of particles exceeded");
        flakes.limit_reported = true;
        n = static_cast<int>(room);
    } else {
        flakes.limit_reported = false;
    }

    // The jitter scales with the spray's own speed: at 2 m/s each velocity component shifts by up
    // to 0.8 either way, and a zero v gets none.
    const double s = std::sqrt(dot_product(v, v));
    for (int i = 0; i < n; i++) {
        snow_particle q;
        q.position = {p.x + (random_unit() - 0.5) * scatter, p.y, p.z + (random_unit() - 0.5) * scatter};
        // The factor just under 4 keeps the truncated kind at 3 or less even for a draw of 1;
        // drawing uses it as an index into four texture corners.
        q.kind = static_cast<int>(random_unit() * 3.9999999999999);
        q.size = start_size;
        // A start of up to 0.2 s below zero staggers the flakes, so one burst does not appear all
        // at once.
        q.age = -0.2 * random_unit();
        q.lifetime = random_unit();
        q.alpha = 1;
        q.velocity = {v.x + (random_unit() - 0.5) * 0.8 * s, v.y + (random_unit() - 0.5) * 0.8 * s,
                      v.z + (random_unit() - 0.5) * 0.8 * s};
        particles.push_back(q);
    }
}

void update_particles(double dt)
{
    std::vector<snow_particle>& particles = flakes.particles;
    std::size_t i = 0;
    while (i < particles.size()) {
        snow_particle& q = particles[i];
        q.age += dt;
        // A waiting flake neither moves nor falls until its age reaches 0.
        if (q.age < 0) {
            i++;
            continue;
        }
        q.position = move_point(q.position, scale_vector(dt, q.velocity));
        // Pushing the age past the lifetime sends a fallen flake through the removal just below.
        if (q.position.y < surface_height_at(q.position.x, q.position.z) - max_fall) q.age = q.lifetime + 1;
        // This has to precede the divisions by lifetime: a flake with lifetime 0 always leaves
        // here.
        if (q.age >= q.lifetime) {
            q = particles.back();   // order does not matter; the last one takes its place
            particles.pop_back();
            // The index stays put, so the flake moved in from the end still gets its own update in
            // this call.
            continue;
        }
        // Halfway through its life a flake has alpha 0.5 and size 0.05 * 0.5 + 0.02 = 0.045.
        q.alpha = (q.lifetime - q.age) / q.lifetime;
        q.size = size_growth * q.age / q.lifetime + start_size;
        q.velocity.y -= gravity * dt;
        i++;
    }
}

// The reserved memory, the colour and the random sequence carry on unchanged.
void clear_particles()
{
    flakes.particles.clear();
    flakes.limit_reported = false;
}

void reset_particle_colour() { flakes.colour = {1, 1, 1, 1}; }

colour4 get_particle_colour() { return flakes.colour; }

std::size_t particle_count() { return flakes.particles.size(); }

// The length is fixed when the span is made, so take a new one after spraying or updating. Flakes
// still waiting at a negative age are included.
std::span<const snow_particle> get_particles() { return flakes.particles; }

const snow_particle& particle_at(std::size_t index)
{
    check_assertion(index < flakes.particles.size(), "particle index out of range");
    return flakes.particles[index];
}

void seed_particles(unsigned seed) { flakes.random.seed(seed); }

void register_particle_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_particle_colour", particle_colour_cb);
    register_script_command(interp, "kiv_particle_color", particle_colour_cb);
}
