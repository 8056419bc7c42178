/*
 * Turns joystick, gamepad and key input into held_controls, then applies the merged set to the
 * player's controls. gamepad_controls goes through joystick_controls, so both share the dead zone
 * and thresholds. apply_held_controls changes state that lasts between frames, so it counts on one
 * call per frame with that frame's t and dt. surface_sounds_for only reads the controls and so has
 * to run after them to reflect the current steering and braking.
 */
#include "race/race_controls.h"

#include <algorithm>
#include <cmath>

#include "sim/player_state.h"

namespace {

constexpr double steer_dead_zone = 0.1;
constexpr double axis_press = 0.5;
constexpr double turn_decay_time = 0.2;
constexpr double jump_fade_time = 0.2;
// Steering animation and tricks move by 0.15 every 0.05 s: a full roll or
// flip takes a third of a second.
constexpr double animation_step = 0.15;
constexpr double animation_period = 0.05;
constexpr int max_volume = 128;

int volume(double v) { return std::clamp(static_cast<int>(v), 0, max_volume); }

// Advances a trick factor; a trick that completes a turn ends.
void advance_trick(double& factor, int& negative, int& positive, bool backwards, double dt)
{
    if (!negative && !positive) return;
    // A dt of 0.02 s moves the factor by 0.15 * 0.02 / 0.05 = 0.06.
    factor += (backwards ? -animation_step : animation_step) * dt / animation_period;
    if (factor < -1 || factor > 1) {
        factor = 0;
        negative = positive = 0;
    }
}

}  // namespace

held_controls joystick_controls(const joystick_reading& j)
{
    held_controls c;
    c.left = j.x < -steer_dead_zone;
    c.right = j.x > steer_dead_zone;
    c.steering = std::abs(j.x) > steer_dead_zone ? j.x : 0;
    // A configured button replaces its half of the y axis rather than adding to it.
    c.brake = j.has_brake_button ? j.brake_button : j.y > axis_press;
    c.paddle = j.has_paddle_button ? j.paddle_button : j.y < -axis_press;
    c.jump = j.jump_button;
    c.trick = j.trick_button;
    return c;
}

held_controls gamepad_controls(const gamepad_state& pad)
{
    joystick_reading j;
    j.x = pad.left_x;
    j.has_brake_button = j.has_paddle_button = true;
    j.brake_button = pad.b || pad.right_trigger > axis_press;
    j.paddle_button = pad.y || pad.left_trigger > axis_press;
    j.jump_button = pad.a;
    j.trick_button = pad.x;
    held_controls c = joystick_controls(j);
    c.left = c.left || pad.dpad_left;
    c.right = c.right || pad.dpad_right;
    return c;
}

held_controls merge_controls(const held_controls& a, const held_controls& b)
{
    // The initialiser goes by position, so it must follow the field order of held_controls;
    // swapped bools would still compile.
    return {a.left || b.left, a.right || b.right, a.trick || b.trick, a.brake || b.brake,
            a.paddle || b.paddle, a.jump || b.jump, b.steering != 0 ? b.steering : a.steering};
}

void apply_held_controls(player_state& player, const held_controls& held, bool airborne, double t, double dt,
                         double& charge_start_time)
{
    player_controls& c = player.controls;
    c.braking = held.brake;

    if (airborne && held.trick) {
        if (held.left) c.roll_left = 1;
        if (held.right) c.roll_right = 1;
        if (held.paddle) c.flip_front = 1;
        if (held.brake) c.flip_back = 1;
    }

    // Updated before the button is looked at, so the release frame keeps the charge up to that
    // moment: pressed at t = 2.0 and released at 2.4, it is 0.4. It stops growing after one
    // second.
    if (c.jump_charging) c.jump_charge = std::min(1.0, t - charge_start_time);
    else if (c.jumping) c.jump_charge *= 1 - (t - c.jump_start_time) / jump_fade_time;
    else c.jump_charge = 0;

    if (held.jump) {
        if (!c.jump_charging && !c.jumping) {
            c.jump_charging = 1;
            charge_start_time = t;
        }
    } else if (c.jump_charging) {
        c.jump_charging = 0;
        c.jump_requested = 1;
    }

    if (held.left == held.right) {
        c.turn_factor = 0;
        // Each frame keeps 1 - dt / 0.2 of the animation, so 0.05 s leaves 75%. A longer dt than
        // 0.2 s would flip its sign, hence the 0.
        c.turn_animation = dt < turn_decay_time ? c.turn_animation * (1 - dt / turn_decay_time) : 0;
    } else {
        c.turn_factor = held.steering != 0 ? held.steering : held.left ? -1 : 1;
        c.turn_animation += (held.left ? -animation_step : animation_step) * dt / animation_period;
        c.turn_animation = std::clamp(c.turn_animation, -1.0, 1.0);
    }

    if (held.paddle && !c.paddling) {
        c.paddling = 1;
        c.paddle_start_time = t;
    }

    // Called on the ground too, so landing does not by itself stop a trick here. With both
    // directions flagged, left or back wins.
    advance_trick(c.roll_factor, c.roll_left, c.roll_right, c.roll_left != 0, dt);
    advance_trick(c.flip_factor, c.flip_back, c.flip_front, c.flip_back != 0, dt);
}

surface_sound_levels surface_sounds_for(const player_state& player, bool airborne, double speed,
                                        const vector3& weights)
{
    surface_sound_levels s;
    if (airborne) {
        s.set = sound_flying;
        s.flying = volume(2 * speed);
        return s;
    }
    if (weights.x > 0) s.set |= sound_ice;
    if (weights.y > 0) s.set |= sound_rock;
    if (weights.z > 0) s.set |= sound_snow;

    const player_controls& c = player.controls;
    // Turning counts by its square: a turn factor of 0.5 alone gives 32 + 20 = 52, which at speed
    // 10 is volume 52.
    const double loudness = c.turn_factor * c.turn_factor * 128 + (c.braking ? 128 : 0) + (c.jumping ? 128 : 0) + 20;
    const int base = volume(loudness * speed / 10);
    s.snow = volume(base * weights.z);
    s.rock = volume((speed / 2) * (speed / 2) * 128 * weights.y);
    s.ice = volume(base * weights.x);
    return s;
}
