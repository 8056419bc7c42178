// The joystick: the first one attached at start-up, opened through SDL and
// polled by the modes. Which axes and buttons steer, brake, paddle, jump,
// do tricks and continue is configured (joystick_x_axis, joystick_y_axis,
// joystick_*_button). Joysticks attached later are not seen; one removed
// while running reads as released.
#pragma once

// Opens joystick 0 when there is one; called once at start-up. Failing to
// start SDL's joystick support is a fatal error.
void init_joystick();

// Closes the joystick; init_joystick may then open one again.
void close_joystick();

// Whether a joystick is open. The readers below need one (an internal
// check); callers test this first.
bool joystick_active();

// Lets SDL refresh the joystick's state; once per frame before reading.
void update_joystick();

// The configured axis scaled to [-1, 1): raw / 32768. An axis the joystick
// lacks reads 0, with a level-10 warning the first time.
double joystick_x_axis_value();
double joystick_y_axis_value();

// Whether the button (0 or more) is pressed. A button the joystick lacks
// reads as released, with one level-10 warning for all such buttons.
bool joystick_button_down(int button);

// The configured continue button; false without a joystick or when the
// button is set negative.
bool joystick_continue_down();
