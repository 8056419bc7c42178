// The joystick or game controller in use, opened through SDL and polled by
// the modes. A device SDL knows as a game controller (from its built-in
// mappings, or a gamecontrollerdb.txt in the data folder or the per-user
// folder) is a pad with fixed meanings for its buttons; any other device is
// a raw joystick whose axes and buttons are configured (joystick_x_axis,
// joystick_y_axis, joystick_*_button). The first device attached is used,
// at start-up or plugged in later; when it is unplugged the next attached
// one, if any, takes its place.
#pragma once

// Starts SDL's joystick and game controller support, reads the extra
// mappings and opens device 0 when there is one; called once at start-up.
// Failing to start SDL's joystick support is a fatal error.
void init_joystick();

// Closes the device; init_joystick may then open one again.
void close_joystick();

// Whether a raw joystick is open. The raw readers below need one (an
// internal check); callers test this first.
bool joystick_active();

// Whether a game controller is open; read_gamepad needs one.
bool gamepad_active();

// SDL's instance id of the device in use, -1 without one: its events are
// the ones that count.
int joystick_instance_id();

// A device was plugged in (SDL's device index): opened when none is in use.
// True when it is now the device in use.
bool joystick_device_added(int device_index);

// A device went away (SDL's instance id). True when it was the one in use:
// it is closed and the first other attached device, if any, is opened.
bool joystick_device_removed(int instance_id);

// Lets SDL refresh the device's state; once per frame before reading.
void update_joystick();

// The configured axis scaled to [-1, 1): raw / 32768. An axis the joystick
// lacks reads 0, with a level-10 warning the first time.
double joystick_x_axis_value();
double joystick_y_axis_value();

// Whether the button (0 or more) is pressed. A button the joystick lacks
// reads as released, with one level-10 warning for all such buttons.
bool joystick_button_down(int button);

// The configured continue button of a raw joystick; false without one or
// when the button is set negative.
bool joystick_continue_down();

// A game controller's state in SDL's standard layout: sticks in [-1, 1)
// (right and down positive), triggers in [0, 1].
struct gamepad_state {
    double left_x = 0, left_y = 0;
    double left_trigger = 0, right_trigger = 0;
    bool a = false, b = false, x = false, y = false, back = false, start = false;
    bool dpad_up = false, dpad_down = false, dpad_left = false, dpad_right = false;
};
gamepad_state read_gamepad();
