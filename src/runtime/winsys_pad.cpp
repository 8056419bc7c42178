/*
 * Turns SDL controller events into the game's pad inputs and passes them to the one registered
 * handler. Face buttons, Back and Start go straight through, while the d-pad and the left stick
 * meet in a shared table of directions, where only a change of the combined state is delivered.
 * handle_pad_event updates that table as events arrive, and repeat_held_pad_directions checks it
 * against the clock, so held directions repeat only while the latter keeps being called.
 */
#include "runtime/winsys_pad.h"

#include <array>

#include "config/joystick.h"
#include "runtime/game_mode.h"
#include "runtime/winsys.h"

namespace {

// The stick counts as pushed past half way and lets go below 0.3, so that a
// stick resting near the threshold does not chatter.
constexpr double stick_press = 0.5;
constexpr double stick_release = 0.3;
constexpr double repeat_delay = 0.4;
constexpr double repeat_interval = 0.1;

// A direction is held while its d-pad button or the stick holds it.
struct direction {
    bool dpad = false, stick = false;
    double next_repeat = 0;
    bool held() const { return dpad || stick; }
};
constexpr int direction_count = WSP_RIGHT - WSP_UP + 1;
// Indexed by input minus WSP_UP, so WSP_UP to WSP_RIGHT must stay consecutive in the enum: with
// values 6 to 9 the count is 4 and WSP_LEFT lands in slot 2.
std::array<direction, direction_count> directions{};

winsys_pad_func pad_handler = nullptr;

void deliver(int input, int release, int repeat)
{
    if (pad_handler == nullptr) return;
    int x, y;
    SDL_GetMouseState(&x, &y);
    pad_handler(input, release, repeat, x, y);
}

// `source` picks which of the two flags changes, and held() is compared before and after. With the
// d-pad already down, pushing the stick the same way delivers nothing, and the release waits until
// both have let go.
void set_direction(int input, bool direction::*source, bool on)
{
    direction& d = directions[input - WSP_UP];
    const bool was = d.held();
    d.*source = on;
    if (!was && d.held()) {
        d.next_repeat = clock_seconds() + repeat_delay;
        deliver(input, 0, 0);
    } else if (was && !d.held()) {
        deliver(input, 1, 0);
    }
}

// Lets go of every direction, as when the device goes away.
void release_directions()
{
    for (int input = WSP_UP; input <= WSP_RIGHT; input++) {
        set_direction(input, &direction::dpad, false);
        set_direction(input, &direction::stick, false);
    }
}

void stick_direction(int input, double push)
{
    const bool held = directions[input - WSP_UP].stick;
    // A value of 13107, about 0.4, keeps a held direction but does not start one.
    set_direction(input, &direction::stick, held ? push > stick_release : push > stick_press);
}

void stick_motion(Uint8 axis, Sint16 value)
{
    const double v = value / 32768.0;
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
        // Both opposites are updated from each event, so the side the stick has left gets a
        // negative push and lets go.
        stick_direction(WSP_LEFT, -v);
        stick_direction(WSP_RIGHT, v);
    } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
        stick_direction(WSP_UP, -v);
        stick_direction(WSP_DOWN, v);
    }
}

void pad_button(Uint8 button, bool down)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: deliver(WSP_A, !down, 0); break;
    case SDL_CONTROLLER_BUTTON_B: deliver(WSP_B, !down, 0); break;
    case SDL_CONTROLLER_BUTTON_X: deliver(WSP_X, !down, 0); break;
    case SDL_CONTROLLER_BUTTON_Y: deliver(WSP_Y, !down, 0); break;
    case SDL_CONTROLLER_BUTTON_BACK: deliver(WSP_BACK, !down, 0); break;
    case SDL_CONTROLLER_BUTTON_START: deliver(WSP_START, !down, 0); break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: set_direction(WSP_UP, &direction::dpad, down); break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: set_direction(WSP_DOWN, &direction::dpad, down); break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: set_direction(WSP_LEFT, &direction::dpad, down); break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: set_direction(WSP_RIGHT, &direction::dpad, down); break;
    default: break;
    }
}

void device_removed(SDL_JoystickID instance_id)
{
    if (!joystick_device_removed(instance_id)) return;
    // Held directions are released before the unplugged notice, so the handler has seen their end
    // by then.
    release_directions();
    deliver(WSP_UNPLUGGED, 0, 0);
}

void device_added(int device_index)
{
    // A new device starts with nothing held.
    if (joystick_device_added(device_index)) directions = {};
}

}  // namespace

void handle_pad_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_JOYDEVICEADDED:
    case SDL_CONTROLLERDEVICEADDED:
        // A controller brings both events; the first opens it.
        device_added(event.jdevice.which);
        break;
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMOVED:
        // For removals `which` is an instance id, not the device index that the added events
        // carry.
        device_removed(event.jdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (event.cbutton.which == joystick_instance_id() && gamepad_active()) {
            pad_button(event.cbutton.button, event.cbutton.state == SDL_PRESSED);
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (event.caxis.which == joystick_instance_id() && gamepad_active()) {
            stick_motion(event.caxis.axis, event.caxis.value);
        }
        break;
    default:
        break;
    }
}

void repeat_held_pad_directions()
{
    const double now = clock_seconds();
    for (int input = WSP_UP; input <= WSP_RIGHT; input++) {
        direction& d = directions[input - WSP_UP];
        // A press at 10.0 s first repeats from 10.4 s; if the next turn comes only at 10.75 s, the
        // following repeat is due at 10.85 s.
        if (!d.held() || now < d.next_repeat) continue;
        // After a long frame one repeat, not a burst of them.
        d.next_repeat = now + repeat_interval;
        deliver(input, 0, 1);
    }
}

void winsys_set_pad_handler(winsys_pad_func func) { pad_handler = func; }
