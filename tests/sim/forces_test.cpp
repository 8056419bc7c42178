// The force on the racer over flat and tilted test courses, against values
// worked out by hand from the force model: the surface spring, friction per
// terrain, braking, the jump, the paddle stroke, air drag and wind, and the
// minimum speed.
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "course/course_load.h"
#include "course/surface.h"
#include "sim/forces.h"
#include "sim/player_state.h"
#include "sim_fixture.h"

namespace {

constexpr double mass_g = 196.2;   // 20 kg at 9.81 m/s^2

class ForcesTest : public sim_test {};

TEST_F(ForcesTest, TheSurfaceSpringPushesWithTheCompression)
{
    load_flat("snow");
    struct spring_case {
        double compression, push;
    };
    // 1500 c up to 0.05, then 75 + 3000 (c - 0.05) up to 0.17, then
    // 435 + 10000 (c - 0.17), never above 3000.
    const spring_case cases[] = {{0, 0}, {0.02, 30}, {0.05, 75}, {0.1, 225}, {0.17, 435}, {0.2, 735}, {0.5, 3000}};
    for (const spring_case& c : cases) {
        player_state player;
        const point3 p = {20, -(0.11 + c.compression), -50};
        const vector3 f = compute_net_force(player, p, {0, 0, 0});
        EXPECT_NEAR(f.y, -mass_g + c.push, 1e-6) << "compression " << c.compression;
        EXPECT_NEAR(f.x, 0, 1e-9);
        EXPECT_NEAR(f.z, 0, 1e-9);
        EXPECT_EQ(player.airborne, 0);
    }

    player_state player;
    compute_net_force(player, {20, 0.01, -50}, {0, 0, 0});
    EXPECT_EQ(player.airborne, 1);
    // Sinking at 1 m/s: the damping of 1500 adds to the spring's 75.
    const vector3 f = compute_net_force(player, {20, -0.16, -50}, {0, -1, 0});
    EXPECT_NEAR(f.y, -mass_g + 75 + 1500 + drag_at(1), 1e-6);
}

TEST_F(ForcesTest, FrictionFollowsTheTerrain)
{
    struct terrain_case {
        const char* terrain;
        double mu, depth;
    };
    const terrain_case cases[] = {{"ice", 0.35, 0.03}, {"rock", 0.7, 0.01}, {"snow", 0.45, 0.11}};
    for (const terrain_case& c : cases) {
        load_flat(c.terrain);
        EXPECT_EQ(terrain_depth(c.terrain[0] == 'i' ? 0 : c.terrain[0] == 'r' ? 1 : 2), c.depth);
        player_state player;
        // 0.05 into the surface: the spring pushes with 75 N; sliding at
        // 10 m/s down the course, friction of 1.15 mu 75 holds it back.
        const point3 p = {20, -(c.depth + 0.05), -50};
        const vector3 f = compute_net_force(player, p, {0, 0, -10});
        EXPECT_NEAR(f.y, -mass_g + 75, 1e-6) << c.terrain;
        EXPECT_NEAR(f.z, 1.15 * c.mu * 75 + drag_at(10), 1e-6) << c.terrain;

        player.controls.braking = 1;
        const vector3 braked = compute_net_force(player, p, {0, 0, -10});
        EXPECT_NEAR(braked.z - f.z, 200 * c.mu, 1e-6) << c.terrain;
    }
}

TEST_F(ForcesTest, FrictionNeedsSpeedAndContact)
{
    load_flat("snow");
    struct slow_case {
        double speed, y;
        bool braking;
        double friction;   // along +z, beyond the drag
    };
    const slow_case cases[] = {
        {2.8, -0.16, false, 0},              // not above 2.8 m/s: no friction
        {2.81, -0.16, false, 1.15 * 0.45 * 75},
        {2.0, -0.16, true, 0},               // braking below that adds nothing either
        {10, -0.05, false, 0},               // inside the surface depth: no spring, no friction
        {10, 0.2, true, 0},                  // in the air
    };
    for (const slow_case& c : cases) {
        player_state player;
        player.controls.braking = c.braking;
        const vector3 f = compute_net_force(player, {20, c.y, -50}, {0, 0, -c.speed});
        EXPECT_NEAR(f.z, c.friction + drag_at(c.speed), 1e-6) << c.speed << " at " << c.y;
    }
}

TEST_F(ForcesTest, SteeringLeansTheSurfaceForceAndTurnsFriction)
{
    load_flat("snow");
    player_state player;
    player.controls.turn_factor = 1;
    const point3 p = {20, -0.16, -50};

    // Below 1.4 m/s there is no lean.
    vector3 f = compute_net_force(player, p, {0, 0, -1});
    EXPECT_NEAR(f.x, 0, 1e-9);

    // At 6 m/s the lean is full: 30 degrees towards +x (right); friction is
    // turned by 45 degrees (its sideways part stays below 400 N).
    f = compute_net_force(player, p, {0, 0, -6});
    const double lean = 30 * std::numbers::pi / 180, turn = 45 * std::numbers::pi / 180;
    const double m = 0.45 * 75;
    EXPECT_NEAR(f.x, 75 * std::sin(lean) + 1.15 * m * std::sin(turn), 1e-6);
    EXPECT_NEAR(f.y, -mass_g + 75 * std::cos(lean), 1e-6);

    // Halfway between 1.4 and 6.0 m/s, half the lean.
    f = compute_net_force(player, p, {0, 0, -3.7});
    const double half = 15 * std::numbers::pi / 180;
    EXPECT_NEAR(f.y, -mass_g + 75 * std::cos(half), 1e-6);
}

TEST_F(ForcesTest, AJumpPushesForAFifthOfASecond)
{
    load_flat("snow");
    player_state player;
    player_controls& c = player.controls;
    const point3 ground = {20, -0.11, -50};

    set_clock(10);
    c.jump_requested = 1;
    vector3 f = compute_net_force(player, ground, {0, 0, 0});
    EXPECT_EQ(c.jump_requested, 0);
    EXPECT_EQ(c.jumping, 1);
    EXPECT_EQ(c.jump_start_time, 10);
    EXPECT_NEAR(f.y, -mass_g + 294.3, 1e-9);

    c.jump_charge = 1;
    set_clock(10.19);
    f = compute_net_force(player, {20, 0.5, -50}, {0, 0, 0});
    EXPECT_NEAR(f.y, -mass_g + 588.6, 1e-9);

    set_clock(10.21);
    f = compute_net_force(player, {20, 0.5, -50}, {0, 0, 0});
    EXPECT_EQ(c.jumping, 0);
    EXPECT_NEAR(f.y, -mass_g, 1e-9);

    // Asked for in the air, the jump is dropped.
    c.jump_requested = 1;
    compute_net_force(player, {20, 0.5, -50}, {0, 0, 0});
    EXPECT_EQ(c.jump_requested, 0);
    EXPECT_EQ(c.jumping, 0);
}

TEST_F(ForcesTest, APaddleStrokePushesBelowSixtyKilometresAnHour)
{
    load_flat("snow");
    player_state player;
    player_controls& c = player.controls;
    const point3 p = {20, -0.11, -50};   // resting on the surface: no spring, no friction
    c.paddling = 1;
    c.paddle_start_time = 5;
    set_clock(5.1);

    struct paddle_case {
        double speed, push;   // along the motion
    };
    const paddle_case cases[] = {{5, (16.666666666666668 - 5) * 122.5 / 16.666666666666668},
                                 {20, (16.666666666666668 - 20) * 122.5 / 16.666666666666668}};
    for (const paddle_case& k : cases) {
        const vector3 f = compute_net_force(player, p, {0, 0, -k.speed});
        EXPECT_NEAR(-f.z, k.push - drag_at(k.speed), 1e-6) << k.speed;
    }
    EXPECT_LT(cases[1].push, 0);   // at 20 m/s the stroke holds the racer back

    set_clock(5.4);
    compute_net_force(player, p, {0, 0, -5});
    EXPECT_EQ(c.paddling, 0);
}

TEST_F(ForcesTest, AirDragAndWind)
{
    EXPECT_EQ(air_drag_force({0, 0, 0}), (vector3{0, 0, 0}));
    struct drag_case {
        double speed, drag;   // from the drag table, worked out separately
    };
    const drag_case cases[] = {{1, 0.042836819426895885}, {10, 2.3969059611343466}, {20, 6.458384382859441}};
    for (const drag_case& c : cases) {
        set_clock(c.speed);
        const vector3 f = air_drag_force({0, 0, -c.speed});
        EXPECT_NEAR(f.z, c.drag, 1e-9) << c.speed;
        EXPECT_NEAR(f.x, 0, 1e-12);
        set_clock(c.speed + 100);
        EXPECT_EQ(air_drag_force({0, 0, -c.speed}), f) << "without wind the time does not matter";
    }

    // With wind the air moves along +x; its gust changes at most once per
    // game-clock time, by at most 0.075, within [0, 1]. The gust is read
    // back from the drag, which grows with it.
    const auto gust_of = [](double drag) {
        double lo = 0, hi = 1;
        for (int k = 0; k < 60; k++) {
            const double mid = (lo + hi) / 2;
            (drag_at(mid * 69.44444444444444) < drag ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    };
    set_windy(true);
    double previous = -1;
    bool changed = false;
    for (int frame = 1; frame < 300; frame++) {
        set_clock(1000 + frame / 60.0);
        const vector3 a = air_drag_force({0, 0, 0});
        EXPECT_EQ(air_drag_force({0, 0, 0}), a) << "a second call in the same frame";
        EXPECT_NEAR(a.y, 0, 1e-12);
        EXPECT_GE(a.x, 0);
        const double gust = gust_of(a.x);
        if (previous >= 0) {
            EXPECT_LE(std::abs(gust - previous), 0.075 + 1e-6) << "frame " << frame;
        }
        EXPECT_LE(gust, 1 + 1e-9);
        changed = changed || (previous >= 0 && gust != previous);
        previous = gust;
    }
    EXPECT_TRUE(changed);

    // Every race blows the same from its start, whatever else drew random
    // numbers in between.
    std::vector<double> first_race, second_race;
    for (std::vector<double>* race : {&first_race, &second_race}) {
        reset_wind();
        for (int frame = 0; frame < 120; frame++) {
            set_clock(frame / 60.0);
            race->push_back(air_drag_force({0, 0, -10}).x);
            static_cast<void>(std::rand());
        }
    }
    EXPECT_EQ(first_race, second_race);
    set_windy(false);
}

TEST_F(ForcesTest, TheRacerNeverStands)
{
    load_tilted(20);
    const plane tilted = surface_plane_at(20, -50);
    struct speed_case {
        vector3 v;
        plane surface;
        vector3 expected;
    };
    const double k = std::tan(20 * std::numbers::pi / 180) * 40 / 41;   // the course's slope dy/dz
    const double len = std::sqrt(1 + k * k);
    const speed_case cases[] = {
        {{0, 0, 0}, tilted, {0, -1.4 * k / len, -1.4 / len}},   // down the fall line
        {{0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1.4}},
        {{0.1, 0, 0}, tilted, {1.4, 0, 0}},
        {{0, 0, -5}, tilted, {0, 0, -5}},
    };
    for (const speed_case& c : cases) {
        vector3 v = c.v;
        const double s = enforce_min_speed(v, c.surface);
        EXPECT_NEAR(s, std::sqrt(dot_product(c.expected, c.expected)), 1e-12);
        EXPECT_NEAR(v.x, c.expected.x, 1e-12);
        EXPECT_NEAR(v.y, c.expected.y, 1e-12);
        EXPECT_NEAR(v.z, c.expected.z, 1e-12);
    }
}

}  // namespace
