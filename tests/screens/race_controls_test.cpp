/*
 * Checks how held keys, a joystick and a gamepad become steering, braking, jumping and tricks, and
 * how ground and speed become sound levels. The first three tests step a player through frames of
 * fixed length, because a lean, a jump charge and a roll build up from frame to frame. The other
 * tests are tables whose rows each need one call and no earlier state. The joystick and gamepad
 * readers return the same held_controls that the frame tests feed in, so together they cover the
 * way from the device to the player's controls.
 */
#include <gtest/gtest.h>

#include "race/race_controls.h"
#include "sim/player_state.h"

namespace {

constexpr double dt = 1.0 / 60;

// Holds what must last between frames: the player, the clock and the start of the jump charge. A
// test that needs a fresh start makes a new one.
struct controls_run {
    player_state player;
    double t = 0;
    double charge_start = 0;

    void frames(int n, const held_controls& held, bool airborne = false)
    {
        for (int k = 0; k < n; k++) {
            apply_held_controls(player, held, airborne, t, dt, charge_start);
            // The clock moves after the call, so the first frame runs at t = 0.
            t += dt;
        }
    }
};

TEST(RaceControlsTest, BothSteeringKeysSteerStraightAndTheLeanDecays)
{
    controls_run run;
    run.frames(10, {.left = true});
    EXPECT_EQ(run.player.controls.turn_factor, -1);
    // The lean grows by 0.15 / 0.05 = 3 per second, and 10 frames are 1/6 s. The 15 frames that
    // follow would take it to -1.25, so they show the limit at -1.
    EXPECT_NEAR(run.player.controls.turn_animation, -0.5, 1e-12) << "0.15 per 0.05 s";
    run.frames(15, {.left = true});
    const double lean = run.player.controls.turn_animation;
    EXPECT_EQ(lean, -1) << "and no further than full lean";
    run.frames(1, {.left = true, .right = true});
    EXPECT_EQ(run.player.controls.turn_factor, 0);
    // With no net steering the lean loses dt / 0.2 = 1/12 of itself in a frame, from -1 to about
    // -0.917.
    EXPECT_NEAR(run.player.controls.turn_animation, lean * (1 - dt / 0.2), 1e-12);

    // A stick steers by how far it is pushed.
    run.frames(1, {.right = true, .steering = 0.4});
    EXPECT_DOUBLE_EQ(run.player.controls.turn_factor, 0.4);
}

TEST(RaceControlsTest, AJumpChargesForASecondAndIsRequestedOnceOnRelease)
{
    controls_run run;
    run.frames(120, {.jump = true});
    player_controls& c = run.player.controls;
    EXPECT_EQ(c.jump_charging, 1);
    EXPECT_DOUBLE_EQ(c.jump_charge, 1) << "charged for 2 s: full";
    run.frames(1, {});
    EXPECT_EQ(c.jump_charging, 0);
    EXPECT_EQ(c.jump_requested, 1);
    // Nothing in this test consumes the request, so it is cleared by hand; otherwise the check
    // below would see the old one.
    c.jump_requested = 0;
    run.frames(5, {});
    EXPECT_EQ(c.jump_requested, 0) << "released once, requested once";

    // In the air from a jump the key charges nothing.
    c.jumping = 1;
    // The jump begins at the current time, so the next 5 frames fall within its first 1/12 s.
    c.jump_start_time = run.t;
    run.frames(5, {.jump = true});
    EXPECT_EQ(c.jump_charging, 0);
}

TEST(RaceControlsTest, TricksNeedTheAirAndARollEndsAfterAThirdOfASecond)
{
    controls_run ground;
    ground.frames(10, {.left = true, .trick = true});
    EXPECT_EQ(ground.player.controls.roll_left, 0);
    EXPECT_EQ(ground.player.controls.roll_factor, 0);

    controls_run air;
    // The keys are held for one frame only. The roll then has to run to its end by itself, as the
    // loop passes no keys.
    air.frames(1, {.left = true, .trick = true}, true);
    EXPECT_EQ(air.player.controls.roll_left, 1);
    int frames = 1;
    // The limit of 100 frames makes a roll that never ended fail the check below instead of
    // hanging the test.
    while (air.player.controls.roll_left && frames < 100) {
        air.frames(1, {}, true);
        frames++;
    }
    // -3 per second: below -1 in the first frame after 1/3 s.
    EXPECT_NEAR(frames * dt, 1.0 / 3, dt);
    EXPECT_EQ(air.player.controls.roll_factor, 0);

    controls_run flip;
    flip.frames(1, {.trick = true, .brake = true}, true);
    EXPECT_EQ(flip.player.controls.flip_back, 1);
    EXPECT_LT(flip.player.controls.flip_factor, 0) << "a back flip turns backwards";
}

TEST(RaceControlsTest, SurfaceSoundsFollowTheGroundAndTheSpeed)
{
    player_state player;
    struct sound_case {
        bool airborne;
        vector3 weights;   // ice, rock, snow
        // A set of flags: ground that is half ice and half snow sounds as both, while a racer in
        // the air gets only the flying sound whatever lies below.
        int set;
    };
    const sound_case cases[] = {
        {false, {0, 0, 1}, sound_snow},
        {false, {0.5, 0, 0.5}, sound_ice | sound_snow},
        {false, {0, 1, 0}, sound_rock},
        {true, {0, 0, 1}, sound_flying},
    };
    for (const sound_case& c : cases) EXPECT_EQ(surface_sounds_for(player, c.airborne, 10, c.weights).set, c.set);

    // Straight on snow at 10 m/s: (0 + 20) * 10 / 10 = 20; braking adds 128.
    EXPECT_EQ(surface_sounds_for(player, false, 10, {0, 0, 1}).snow, 20);
    // Braking makes the sum 20 + 128 = 148, which is cut to 128. The flag stays set for the flying
    // and rock checks below, whose values have no braking part.
    player.controls.braking = 1;
    EXPECT_EQ(surface_sounds_for(player, false, 10, {0, 0, 1}).snow, 128) << "clamped to 128";
    EXPECT_EQ(surface_sounds_for(player, true, 30, {0, 0, 1}).flying, 60);
    EXPECT_EQ(surface_sounds_for(player, false, 2, {0, 0.5, 0.5}).rock, 64) << "(2 / 2)^2 * 128 * 0.5";
}

TEST(RaceControlsTest, TheStickGivesControlsByItsAxesAndButtons)
{
    struct stick_case {
        joystick_reading j;
        held_controls expected;
    };
    // Fields left out of a row keep their defaults. A push of 0.05 is too small to count and gives
    // neither a direction nor any steering; positive y brakes and negative y paddles.
    const stick_case cases[] = {
        {{.x = -0.5}, {.left = true, .steering = -0.5}},
        {{.x = 0.05}, {}},
        {{.y = 0.6}, {.brake = true}},
        {{.y = -0.6}, {.paddle = true}},
        // With buttons configured the axis no longer brakes or paddles.
        {{.y = 0.6, .has_brake_button = true}, {}},
        {{.y = -0.6, .paddle_button = true, .has_paddle_button = true}, {.paddle = true}},
        {{.jump_button = true, .trick_button = true}, {.trick = true, .jump = true}},
    };
    for (const stick_case& c : cases) {
        const held_controls h = joystick_controls(c.j);
        EXPECT_EQ(h.left, c.expected.left);
        EXPECT_EQ(h.right, c.expected.right);
        EXPECT_EQ(h.brake, c.expected.brake);
        EXPECT_EQ(h.paddle, c.expected.paddle);
        EXPECT_EQ(h.jump, c.expected.jump);
        EXPECT_EQ(h.trick, c.expected.trick);
        EXPECT_DOUBLE_EQ(h.steering, c.expected.steering);
    }
}

TEST(RaceControlsTest, APadSteersWithItsStickOrDPadAndActsByItsButtonsAndTriggers)
{
    struct pad_case {
        gamepad_state pad;
        held_controls expected;
    };
    // A trigger counts as pressed at 0.6 but not at 0.4. The D-pad sets only the direction and
    // leaves steering at 0, and it adds to the stick: left on one and right on the other reports
    // both.
    const pad_case cases[] = {
        {{.left_x = -0.5}, {.left = true, .steering = -0.5}},
        {{.left_x = 0.05}, {}},
        {{.left_x = 0.8, .left_y = 0.9}, {.right = true, .steering = 0.8}},   // the stick's y does nothing
        {{.left_y = -0.9}, {}},
        {{.dpad_left = true}, {.left = true}},
        {{.dpad_right = true}, {.right = true}},
        {{.left_x = -0.6, .dpad_right = true}, {.left = true, .right = true, .steering = -0.6}},
        {{.right_trigger = 0.6}, {.brake = true}},
        {{.right_trigger = 0.4}, {}},
        {{.b = true}, {.brake = true}},
        {{.left_trigger = 0.6}, {.paddle = true}},
        {{.left_trigger = 0.4}, {}},
        {{.y = true}, {.paddle = true}},
        {{.a = true}, {.jump = true}},
        {{.x = true}, {.trick = true}},
        {{.back = true, .start = true, .dpad_up = true, .dpad_down = true}, {}},
    };
    // The rows have no names, so the index in each message tells which one failed.
    for (std::size_t k = 0; k < std::size(cases); k++) {
        const held_controls& e = cases[k].expected;
        const held_controls h = gamepad_controls(cases[k].pad);
        EXPECT_EQ(h.left, e.left) << "case " << k;
        EXPECT_EQ(h.right, e.right) << "case " << k;
        EXPECT_EQ(h.brake, e.brake) << "case " << k;
        EXPECT_EQ(h.paddle, e.paddle) << "case " << k;
        EXPECT_EQ(h.jump, e.jump) << "case " << k;
        EXPECT_EQ(h.trick, e.trick) << "case " << k;
        EXPECT_DOUBLE_EQ(h.steering, e.steering) << "case " << k;
    }
}

}  // namespace
