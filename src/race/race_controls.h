// What the racer's controls do from frame to frame, apart from the window
// and the drawing: the held keys and the joystick merged into the racer's
// controls, tricks in the air, the jump charge, steering, paddling, and
// which looping surface sounds play how loud. The racing mode calls this
// once per frame before the physics; tests call it directly.
#pragma once

#include "config/joystick.h"
#include "foundation/math.h"

struct player_state;

// Held controls: a key flag or a joystick input each.
struct held_controls {
    bool left = false, right = false, trick = false, brake = false, paddle = false, jump = false;
    double steering = 0;   // the joystick's steering value, 0 when it gives no direction
};

// The looping surface sounds as a bit set.
enum surface_sound_bits { sound_ice = 1, sound_rock = 2, sound_snow = 4, sound_flying = 8 };

struct surface_sound_levels {
    int set = 0;   // which of them should play this frame
    int ice = 0, rock = 0, snow = 0, flying = 0;   // their volumes, 0..128
};

// The joystick's share of the controls from its axes and buttons (the
// buttons are -1 when not configured; a negative jump or trick button
// never fires, a negative brake or paddle button falls back to the y axis).
struct joystick_reading {
    double x = 0, y = 0;
    bool brake_button = false, paddle_button = false, jump_button = false, trick_button = false;
    bool has_brake_button = false, has_paddle_button = false;
};
held_controls joystick_controls(const joystick_reading& joystick);

// A game controller's share: the left stick's x steers as the joystick's x
// axis does (the d-pad's left and right steer fully), the right trigger or
// B brakes, the left trigger or Y paddles, A jumps and X is the trick
// modifier. A trigger counts when pulled more than half way.
held_controls gamepad_controls(const gamepad_state& pad);

// The OR of two sets of held controls; the steering value of the second
// wins when it gives a direction.
held_controls merge_controls(const held_controls& keys, const held_controls& joystick);

// One frame of control handling at race-clock time t (before this frame's
// advance) over dt: braking, tricks when airborne, the jump charge and its
// release, steering, paddling and the trick progress. `charge_start_time`
// is the racing mode's record of when the current charge began.
void apply_held_controls(player_state& player, const held_controls& held, bool airborne, double t, double dt,
                         double& charge_start_time);

// Which surface sounds the racer makes and how loud, from its speed, its
// controls and the terrain weights (ice, rock, snow) under it.
surface_sound_levels surface_sounds_for(const player_state& player, bool airborne, double speed,
                                        const vector3& terrain_weights);
