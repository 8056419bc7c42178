/*
 * Checks the conversion of seconds into clock fields and of a speed into an arc fraction against
 * small tables of inputs and expected values.
 */
#include <gtest/gtest.h>

#include "render/hud.h"

TEST(HudTest, TheClockRoundsToHundredthsAndCarries)
{
    struct clock_case {
        double seconds;
        int minutes, secs, hundredths;
    };
    // 61.996 rounds to 6200 hundredths and so gives 1, 2, 0: the carry passes from the hundredths
    // into the seconds. A negative time counts as zero.
    const clock_case cases[] = {
        {0, 0, 0, 0},        {-3, 0, 0, 0},       {61.996, 1, 2, 0},   {59.999, 1, 0, 0},
        {59.994, 0, 59, 99}, {12.345, 0, 12, 35}, {3600.5, 60, 0, 50},
    };
    for (const clock_case& c : cases) {
        const hud_clock clock = hud_clock_of(c.seconds);
        EXPECT_EQ(clock.minutes, c.minutes) << c.seconds;
        EXPECT_EQ(clock.seconds, c.secs) << c.seconds;
        EXPECT_EQ(clock.hundredths, c.hundredths) << c.seconds;
    }
}

TEST(HudTest, TheSpeedArcFillsInThreeStretches)
{
    // The first 60 units fill half the arc, the next 40 a quarter and the last 60 the rest, so 80
    // gives 0.5 + 20/160 = 0.625. Speeds outside 0 to 160 are clamped.
    const std::pair<double, double> cases[] = {
        {0, 0}, {-5, 0}, {30, 0.25}, {60, 0.5}, {80, 0.625}, {100, 0.75}, {130, 0.875}, {160, 1}, {400, 1},
    };
    for (const auto& [kmh, fraction] : cases) EXPECT_NEAR(hud_speed_fraction(kmh), fraction, 1e-12) << kmh;
}
