// The joystick module against SDL's virtual joysticks: axes and buttons set
// on the device come back through the configured mapping, out-of-range
// mappings read as idle and warn once.
#include <string>

#include <gtest/gtest.h>

#include <SDL.h>

#include "config/config.h"
#include "config/joystick.h"
#include "foundation/diag.h"
#include "test_support.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// A virtual SDL device stands in for the hardware: the fixture plugs it in, lets the module open
// it and moves its controls through a second handle. SDL passes such changes on at the next
// joystick update, so tests set controls, call update_joystick and then read. The mapping from
// game control to axis or button comes from the config setters. Warnings are checked by capturing
// stderr and counting how often a phrase occurs in it.
int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count too: `aa'
    // occurs twice in `aaa'.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// SDL's joystick support with nothing opened by the module yet.
class JoystickTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, though TearDown still runs.
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError(); }

    // Both handles are closed before the device is detached, and SDL's joystick support goes last.
    // The checks on device_ and index_ let this run after tests that attached nothing or had
    // already detached the device.
    void TearDown() override
    {
        close_joystick();
        if (device_ != nullptr) SDL_JoystickClose(device_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // Attaches a virtual joystick, lets the module open it and keeps a
    // handle of our own for setting its controls.
    void attach(int axes, int buttons)
    {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
        // The tests count on the virtual device being joystick 0; with a real one plugged in, the
        // module could be reading that instead.
        if (index_ != 0 || !SDL_JoystickIsVirtual(0)) GTEST_SKIP() << "a real joystick is attached";
        init_joystick();
        ASSERT_TRUE(joystick_active());
        // SDL counts the opens of a device, so closing this handle leaves the module's own open.
        device_ = SDL_JoystickOpen(index_);
        ASSERT_NE(device_, nullptr) << SDL_GetError();
    }

    void set_axis(int axis, Sint16 value) { ASSERT_EQ(SDL_JoystickSetVirtualAxis(device_, axis, value), 0); }
    void set_button(int button, bool down) { ASSERT_EQ(SDL_JoystickSetVirtualButton(device_, button, down), 0); }

    script_env env_;
    int index_ = -1;
    SDL_Joystick* device_ = nullptr;
};

TEST_F(JoystickTest, WithoutAJoystickNothingIsActiveAndContinueIsUp)
{
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real joystick is attached";
    init_joystick();
    EXPECT_FALSE(joystick_active());
    // Asking for the continue button is allowed with no joystick, unlike reading an axis or a
    // button, which ends the program.
    EXPECT_FALSE(joystick_continue_down());
    update_joystick();  // harmless without one
}

TEST_F(JoystickTest, StartUpReportsWhatItFound)
{
    // The start-up report is printed only as debug output for this mode.
    set_debug_mode(DEBUG_JOYSTICK, true);
    CaptureStderr();
    attach(1, 1);
    const std::string single = GetCapturedStderr();
    // The same steps as TearDown, done early so that a second device can be attached. Clearing the
    // members keeps the first device from being closed or detached twice.
    close_joystick();
    SDL_JoystickClose(device_);
    device_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
    index_ = -1;

    CaptureStderr();
    attach(3, 5);
    const std::string plural = GetCapturedStderr();
    set_debug_mode(DEBUG_JOYSTICK, false);

    // The count of joysticks keeps its plural even for one, while the button and axis lines switch
    // form. The newline in those patterns keeps `1 button' from matching `1 buttons'.
    EXPECT_NE(single.find("Found 1 joysticks"), std::string::npos) << single;
    EXPECT_NE(single.find("Using joystick `"), std::string::npos) << single;
    EXPECT_NE(single.find("Joystick has 1 button\n"), std::string::npos) << single;
    EXPECT_NE(single.find("Joystick has 1 axis\n"), std::string::npos) << single;
    EXPECT_NE(plural.find("Joystick has 5 buttons\n"), std::string::npos) << plural;
    EXPECT_NE(plural.find("Joystick has 3 axes\n"), std::string::npos) << plural;
}

TEST_F(JoystickTest, AxesFollowTheConfiguredMappingScaledByTwoToTheMinus15)
{
    attach(3, 2);
    set_axis(0, 100);
    set_axis(1, -32768);
    set_axis(2, 32767);

    struct axis_case {
        int x_axis, y_axis;
        double x, y;
    };
    // Dividing by 32768 maps the lowest value, -32768, to exactly -1.0, while the highest, 32767,
    // stays just below 1. The three cases give x and y different axes each time, so swapped or
    // fixed mappings would show.
    for (const axis_case& c : {axis_case{0, 1, 100 / 32768.0, -1.0}, axis_case{2, 0, 32767 / 32768.0, 100 / 32768.0},
                               axis_case{1, 2, -1.0, 32767 / 32768.0}}) {
        config_set_joystick_x_axis(c.x_axis);
        config_set_joystick_y_axis(c.y_axis);
        update_joystick();
        EXPECT_DOUBLE_EQ(joystick_x_axis_value(), c.x) << "x axis " << c.x_axis;
        EXPECT_DOUBLE_EQ(joystick_y_axis_value(), c.y) << "y axis " << c.y_axis;
    }

    // A centred axis must read exactly zero, with no offset from the scaling.
    set_axis(0, 0);
    config_set_joystick_x_axis(0);
    update_joystick();
    EXPECT_EQ(joystick_x_axis_value(), 0.0);
}

TEST_F(JoystickTest, AnAxisTheJoystickLacksReadsZeroAndWarnsOncePerAxis)
{
    attach(2, 2);
    // Both real axes are pushed well away from the centre, to about 0.61, so a bad mapping that
    // ended up on one of them would not read as zero.
    set_axis(0, 20000);
    set_axis(1, 20000);
    config_set_joystick_x_axis(5);
    config_set_joystick_y_axis(-1);
    update_joystick();

    CaptureStderr();
    // Repeated reads stand for successive frames: x and y each warn on the first and stay silent
    // on the next two.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(joystick_x_axis_value(), 0.0);
        EXPECT_EQ(joystick_y_axis_value(), 0.0);
    }
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(count_of(err, "joystick x axis mapped to axis 5 but joystick only has 2 axes"), 1) << err;
    EXPECT_EQ(count_of(err, "joystick y axis mapped to axis -1 but joystick only has 2 axes"), 1) << err;
}

TEST_F(JoystickTest, ButtonsAndTheContinueButton)
{
    attach(2, 4);
    set_button(0, true);
    set_button(3, true);
    update_joystick();
    EXPECT_TRUE(joystick_button_down(0));
    EXPECT_FALSE(joystick_button_down(1));
    EXPECT_TRUE(joystick_button_down(3));

    struct continue_case {
        int button;
        bool down;
    };
    // Button -1 counts as not pressed here, although passing -1 to joystick_button_down is an
    // internal error.
    for (const continue_case& c : {continue_case{0, true}, continue_case{1, false}, continue_case{3, true},
                                   continue_case{-1, false}}) {
        // No update is needed after changing the mapping, since the button number is looked up
        // when the question is asked.
        config_set_joystick_continue_button(c.button);
        EXPECT_EQ(joystick_continue_down(), c.down) << "continue button " << c.button;
    }

    set_button(3, false);
    update_joystick();
    config_set_joystick_continue_button(3);
    EXPECT_FALSE(joystick_continue_down());
}

TEST_F(JoystickTest, ButtonsBeyondTheCountReadUpWithOneWarningForAll)
{
    attach(2, 4);
    // With four buttons the valid numbers are 0 to 3. All are held down, so a request that strayed
    // onto a real button would read as pressed.
    for (int b = 0; b < 4; ++b) set_button(b, true);
    update_joystick();

    CaptureStderr();
    EXPECT_FALSE(joystick_button_down(4));
    EXPECT_FALSE(joystick_button_down(9));
    EXPECT_FALSE(joystick_button_down(4));
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(count_of(err, "state of button 4 requested, but joystick only has 4 buttons.  Further warnings of this "
                            "type will be suppressed"),
              1)
        << err;
    // The one warning names button 4, the first asked for; button 9 gets none of its own.
    EXPECT_EQ(count_of(err, "requested"), 1) << err;
}

TEST_F(JoystickTest, ARemovedJoystickReadsAsReleased)
{
    attach(2, 2);
    set_button(1, true);
    set_axis(0, 30000);
    update_joystick();
    // Shows that the press had arrived, so the later false can only come from the removal.
    ASSERT_TRUE(joystick_button_down(1));

    SDL_JoystickClose(device_);
    device_ = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0);
    index_ = -1;
    update_joystick();
    // The module keeps its joystick open after the device has gone, so it still counts as active
    // and the readers return idle values instead of ending the program.
    EXPECT_TRUE(joystick_active());
    EXPECT_FALSE(joystick_button_down(1));
    config_set_joystick_x_axis(0);
    EXPECT_EQ(joystick_x_axis_value(), 0.0);
}

using JoystickDeathTest = JoystickTest;

TEST_F(JoystickDeathTest, ReadingWithoutAJoystickOrANegativeButtonIsAnInternalError)
{
    // In this style each death check starts the test program afresh and runs the test up to that
    // statement, which avoids forking a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(joystick_x_axis_value(), "joystick is null");
    EXPECT_DEATH(joystick_button_down(0), "joystick is null");
    // A joystick has to be open for the last check, so that the failure is about the negative
    // number and not about the missing joystick.
    attach(2, 2);
    EXPECT_DEATH(joystick_button_down(-1), "button is negative");
}

} // namespace
