// The joystick module against SDL's virtual joysticks: on a raw joystick
// (a device SDL has no game controller mapping for) axes and buttons set on
// the device come back through the configured mapping, out-of-range
// mappings read as idle and warn once; a game controller is read in its
// standard layout; the first device plugged in is used; mapping files in
// the data and per-user folders are read when they are regular files.
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <SDL.h>

#include "config/config.h"
#include "config/joystick.h"
#include "foundation/diag.h"
#include "test_support.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Each search resumes one character after the previous hit, so overlapping occurrences count too:
// "aa" is found twice in "aaa". The warning tests need the exact number, since a plain find()
// could not tell one warning from three.
int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// SDL's joystick support with nothing opened by the module yet.
class JoystickTest : public ::testing::Test {
protected:
    // Virtual devices can only be attached while SDL's joystick subsystem is running, so it is
    // started before the module or a test touches anything. A failed start is fatal and keeps the
    // test body from running.
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError(); }

    // The order matters: the module lets go of its device first, then the fixture closes its own
    // handle, then the virtual device is detached, and the subsystems go last. This also runs
    // after a skipped or failed test, so each step copes with a device that was never attached or
    // opened.
    void TearDown() override
    {
        close_joystick();
        if (device_ != nullptr) SDL_JoystickClose(device_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        // All the way down, so that no test's mappings outlive it.
        while (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        while (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // Attaches a virtual device, lets the module open it and keeps a handle
    // of our own for setting its controls. A device of unknown type has no
    // game controller mapping: a raw joystick.
    void attach(int axes, int buttons, SDL_JoystickType type = SDL_JOYSTICK_TYPE_UNKNOWN)
    {
        // The result is a device index, negative on failure. The last argument is the number of
        // hats, and none are needed here.
        index_ = SDL_JoystickAttachVirtual(type, axes, buttons, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
        // The checks count on the virtual device being device 0. Any other index means a real
        // joystick sits in front of it.
        if (index_ != 0 || !SDL_JoystickIsVirtual(0)) GTEST_SKIP() << "a real joystick is attached";
        // The device has to be attached by now, because start-up is where the module looks for one
        // to open. The raw type is checked right here; tests that attach a pad check
        // gamepad_active() themselves.
        init_joystick();
        if (type == SDL_JOYSTICK_TYPE_UNKNOWN) {
            ASSERT_TRUE(joystick_active());
        }
        // SDL hands out the same joystick again and counts the opens, so this handle needs a close
        // of its own, apart from close_joystick().
        device_ = SDL_JoystickOpen(index_);
        ASSERT_NE(device_, nullptr) << SDL_GetError();
    }

    // With as many axes and buttons as SDL's controller enums have, the SDL_CONTROLLER_* constants
    // can be passed straight to set_axis() and set_button().
    void attach_pad() { attach(SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, SDL_JOYSTICK_TYPE_GAMECONTROLLER); }

    // This changes the device, not what the module has read: every test that sets a control calls
    // update_joystick() before checking it. The range is that of Sint16, -32768 to 32767.
    void set_axis(int axis, Sint16 value) { ASSERT_EQ(SDL_JoystickSetVirtualAxis(device_, axis, value), 0); }
    void set_button(int button, bool down) { ASSERT_EQ(SDL_JoystickSetVirtualButton(device_, button, down), 0); }

    script_env env_;
    // A test that detaches the device itself sets this back to -1, so that TearDown() does not
    // detach whatever has the index by then.
    int index_ = -1;
    // Null whenever the fixture holds no open handle; a test that closes it early must clear it,
    // or TearDown() would close it twice.
    SDL_Joystick* device_ = nullptr;
};

TEST_F(JoystickTest, WithoutAJoystickNothingIsActiveAndContinueIsUp)
{
    // The test is about having no device at all, so it cannot run on a machine with one plugged
    // in.
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real joystick is attached";
    init_joystick();
    EXPECT_FALSE(joystick_active());
    EXPECT_FALSE(joystick_continue_down());
    update_joystick();  // harmless without one
}

// Two devices are reported in turn because the wording depends on the count: "1 button" and "1
// axis", but "5 buttons" and "3 axes".
TEST_F(JoystickTest, StartUpReportsWhatItFound)
{
    // The report is written while attach() starts the module, so both the debug mode and the
    // capture have to be on before that call.
    set_debug_mode(DEBUG_JOYSTICK, true);
    CaptureStderr();
    attach(1, 1);
    const std::string single = GetCapturedStderr();
    // Undoes the first attach() completely, in the order TearDown() uses, so that the second
    // device gets index 0 again and is the one the module opens.
    close_joystick();
    SDL_JoystickClose(device_);
    device_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
    index_ = -1;

    CaptureStderr();
    attach(3, 5);
    const std::string plural = GetCapturedStderr();
    set_debug_mode(DEBUG_JOYSTICK, false);

    EXPECT_NE(single.find("Found 1 joysticks"), std::string::npos) << single;
    EXPECT_NE(single.find("Using joystick `"), std::string::npos) << single;
    // The newline is part of the expected text, so a wrong plural such as "1 buttons" does not
    // match.
    EXPECT_NE(single.find("Joystick has 1 button\n"), std::string::npos) << single;
    EXPECT_NE(single.find("Joystick has 1 axis\n"), std::string::npos) << single;
    EXPECT_NE(plural.find("Joystick has 5 buttons\n"), std::string::npos) << plural;
    EXPECT_NE(plural.find("Joystick has 3 axes\n"), std::string::npos) << plural;
}

TEST_F(JoystickTest, AxesFollowTheConfiguredMappingScaledByTwoToTheMinus15)
{
    // The three axes get three different values, so a mix-up between them shows in the result.
    attach(3, 2);
    set_axis(0, 100);
    // The scale is 1/32768, so the lowest raw value gives exactly -1.0, while the highest, 32767,
    // stays just short of 1.0.
    set_axis(1, -32768);
    set_axis(2, 32767);

    struct axis_case {
        int x_axis, y_axis;
        double x, y;
    };
    // Over the three cases each axis serves once as x and once as y, so neither direction can be
    // tied to a fixed axis. For example, the second case reads x from axis 2 and y from axis 0,
    // giving 32767/32768 and 100/32768.
    for (const axis_case& c : {axis_case{0, 1, 100 / 32768.0, -1.0}, axis_case{2, 0, 32767 / 32768.0, 100 / 32768.0},
                               axis_case{1, 2, -1.0, 32767 / 32768.0}}) {
        config_set_joystick_x_axis(c.x_axis);
        config_set_joystick_y_axis(c.y_axis);
        update_joystick();
        EXPECT_DOUBLE_EQ(joystick_x_axis_value(), c.x) << "x axis " << c.x_axis;
        EXPECT_DOUBLE_EQ(joystick_y_axis_value(), c.y) << "y axis " << c.y_axis;
    }

    // A centred axis must read as exactly zero, with no offset left by the scaling and nothing
    // left of the earlier 100.
    set_axis(0, 0);
    config_set_joystick_x_axis(0);
    update_joystick();
    EXPECT_EQ(joystick_x_axis_value(), 0.0);
}

TEST_F(JoystickTest, AnAxisTheJoystickLacksReadsZeroAndWarnsOncePerAxis)
{
    attach(2, 2);
    // Both real axes are pushed well off centre. If a bad mapping were clamped to an existing
    // axis, the reading would be 20000/32768, about 0.61, instead of zero.
    set_axis(0, 20000);
    set_axis(1, 20000);
    // Valid axes are 0 and 1, so one mapping lies above the range and the other below it.
    config_set_joystick_x_axis(5);
    config_set_joystick_y_axis(-1);
    update_joystick();

    CaptureStderr();
    // Three rounds make six bad reads in all, yet each warning below may appear just once. The x
    // and y warnings are separate: the first does not silence the second.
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
    // Buttons 0 and 3 are held and 1 is not. A mapping of -1 simply reads as up, whereas passing
    // -1 to joystick_button_down() is an internal error.
    for (const continue_case& c : {continue_case{0, true}, continue_case{1, false}, continue_case{3, true},
                                   continue_case{-1, false}}) {
        // No update_joystick() follows the change, so the mapping must be looked up at the time of
        // the call.
        config_set_joystick_continue_button(c.button);
        EXPECT_EQ(joystick_continue_down(), c.down) << "continue button " << c.button;
    }

    // Button 3 read as down a moment ago; after its release and an update the same mapping has to
    // read as up.
    set_button(3, false);
    update_joystick();
    config_set_joystick_continue_button(3);
    EXPECT_FALSE(joystick_continue_down());
}

TEST_F(JoystickTest, ButtonsBeyondTheCountReadUpWithOneWarningForAll)
{
    attach(2, 4);
    // With every real button held, a request that wrapped round or was clamped to a valid button
    // would read as down.
    for (int b = 0; b < 4; ++b) set_button(b, true);
    update_joystick();

    CaptureStderr();
    // Valid buttons are 0 to 3, so 4 is the first one past the end.
    EXPECT_FALSE(joystick_button_down(4));
    EXPECT_FALSE(joystick_button_down(9));
    EXPECT_FALSE(joystick_button_down(4));
    const std::string err = GetCapturedStderr();
    // Only the first bad request is reported, with its own number; neither the different button 9
    // nor the repeated 4 adds a line.
    EXPECT_EQ(count_of(err, "state of button 4 requested, but joystick only has 4 buttons.  Further warnings of this "
                            "type will be suppressed"),
              1)
        << err;
    // The word occurs once in the message, so one hit means there was no second warning for any
    // button.
    EXPECT_EQ(count_of(err, "requested"), 1) << err;
}

TEST_F(JoystickTest, ARemovedJoystickReadsAsReleased)
{
    attach(2, 2);
    set_button(1, true);
    set_axis(0, 30000);
    update_joystick();
    ASSERT_TRUE(joystick_button_down(1));

    // Only the fixture's handle is closed here. The module still holds its own when the device
    // disappears, which is the state under test.
    SDL_JoystickClose(device_);
    device_ = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0);
    index_ = -1;
    update_joystick();
    // Losing the device does not by itself make the module drop it, as joystick_device_removed()
    // has not been called. Until then reads are still allowed and give idle values.
    EXPECT_TRUE(joystick_active());
    EXPECT_FALSE(joystick_button_down(1));
    // Axis 0 is the one that stood at 30000, about 0.92 after scaling, so a stale value would
    // show.
    config_set_joystick_x_axis(0);
    EXPECT_EQ(joystick_x_axis_value(), 0.0);
}

TEST_F(JoystickTest, AGameControllerIsReadInItsStandardLayoutAndNotAsARawJoystick)
{
    set_debug_mode(DEBUG_JOYSTICK, true);
    CaptureStderr();
    attach_pad();
    const std::string err = GetCapturedStderr();
    set_debug_mode(DEBUG_JOYSTICK, false);
    EXPECT_NE(err.find("Joystick is the game controller `"), std::string::npos) << err;
    EXPECT_EQ(err.find("Joystick has"), std::string::npos) << "no raw counts for a pad: " << err;
    ASSERT_TRUE(gamepad_active());
    EXPECT_FALSE(joystick_active());
    EXPECT_GE(joystick_instance_id(), 0);

    struct button_case {
        SDL_GameControllerButton button;
        // A pointer to member ties each SDL button to its field, so one loop can check them all.
        bool gamepad_state::*field;
    };
    const button_case buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, &gamepad_state::a},
        {SDL_CONTROLLER_BUTTON_B, &gamepad_state::b},
        {SDL_CONTROLLER_BUTTON_X, &gamepad_state::x},
        {SDL_CONTROLLER_BUTTON_Y, &gamepad_state::y},
        {SDL_CONTROLLER_BUTTON_BACK, &gamepad_state::back},
        {SDL_CONTROLLER_BUTTON_START, &gamepad_state::start},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, &gamepad_state::dpad_up},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, &gamepad_state::dpad_down},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, &gamepad_state::dpad_left},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, &gamepad_state::dpad_right},
    };
    // One button is held at a time and all ten fields are compared, so two swapped fields, or one
    // that follows a second button, are caught as well as a dead one.
    for (const button_case& c : buttons) {
        set_button(c.button, true);
        update_joystick();
        const gamepad_state pad = read_gamepad();
        for (const button_case& other : buttons) {
            EXPECT_EQ(pad.*other.field, other.button == c.button) << "button " << c.button << ", " << other.button;
        }
        // Released before the next round, whose update then picks up both this release and the new
        // press.
        set_button(c.button, false);
    }

    // Sticks use the same scale as raw axes: -16384/32768 is -0.5 and 8192/32768 is 0.25.
    set_axis(SDL_CONTROLLER_AXIS_LEFTX, -16384);
    set_axis(SDL_CONTROLLER_AXIS_LEFTY, 8192);
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    update_joystick();
    const gamepad_state pad = read_gamepad();
    EXPECT_DOUBLE_EQ(pad.left_x, -0.5);
    EXPECT_DOUBLE_EQ(pad.left_y, 0.25);
    // The tolerance leaves room for 32767/32768, which is about 0.00003 below 1.
    EXPECT_NEAR(pad.left_trigger, 1.0, 1e-4);
    EXPECT_EQ(pad.right_trigger, 0.0) << "a trigger at rest";

    // Button 0 is the pad's A button and is really held, so the continue button stays up because
    // of the device's kind and not for lack of a press.
    config_set_joystick_continue_button(0);
    set_button(0, true);
    update_joystick();
    EXPECT_FALSE(joystick_continue_down()) << "the continue button is the raw joystick's";
}

TEST_F(JoystickTest, TheFirstDevicePluggedInIsUsedAndTheNextTakesOverWhenItGoes)
{
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real joystick is attached";
    init_joystick();
    ASSERT_EQ(joystick_instance_id(), -1);
    EXPECT_FALSE(joystick_device_added(0)) << "no such device";

    // Attached directly and not through attach(), which would run init_joystick() and open the
    // device; here joystick_device_added() has to do the opening.
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_EQ(index_, 0) << SDL_GetError();
    const int raw = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    ASSERT_EQ(raw, 1) << SDL_GetError();
    // A device index shifts when an earlier device goes, but an instance id stays with its device.
    // As in SDL's own events, joystick_device_added() is given an index and
    // joystick_device_removed() an instance id.
    const int pad_id = SDL_JoystickGetDeviceInstanceID(0);

    EXPECT_TRUE(joystick_device_added(0));
    EXPECT_TRUE(gamepad_active());
    EXPECT_EQ(joystick_instance_id(), pad_id);
    EXPECT_FALSE(joystick_device_added(1)) << "the first one stays in use";
    EXPECT_FALSE(joystick_device_added(0)) << "a second event for the same device";
    EXPECT_EQ(joystick_instance_id(), pad_id);

    const int raw_id = SDL_JoystickGetDeviceInstanceID(1);
    EXPECT_FALSE(joystick_device_removed(raw_id)) << "not the one in use";
    EXPECT_TRUE(gamepad_active());

    // The module has to let go of the pad before it is detached. The raw joystick then moves from
    // index 1 to 0 but keeps its instance id, which the check on raw_id relies on.
    close_joystick();
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    index_ = -1;
    init_joystick();   // the raw joystick is device 0 now
    ASSERT_TRUE(joystick_active());
    EXPECT_EQ(joystick_instance_id(), raw_id);

    // Removed while in use, with no other device attached.
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    // The result is true because the device in use went away. Nothing is left to take over, so
    // both kinds become inactive and the id returns to -1.
    EXPECT_TRUE(joystick_device_removed(raw_id));
    EXPECT_FALSE(joystick_active());
    EXPECT_FALSE(gamepad_active());
    EXPECT_EQ(joystick_instance_id(), -1);
    EXPECT_FALSE(joystick_device_removed(raw_id)) << "the second event for it";
}

TEST_F(JoystickTest, WhenTheDeviceInUseGoesTheNextAttachedOneIsOpened)
{
    attach_pad();
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    ASSERT_EQ(second, 1) << SDL_GetError();
    const int second_id = SDL_JoystickGetDeviceInstanceID(second);
    // Noted before the device goes, since the module reports the id of its next device afterwards.
    const int first_id = joystick_instance_id();

    SDL_JoystickClose(device_);
    device_ = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0);
    index_ = -1;
    // The replacement is opened inside this call, with no joystick_device_added() for it. It may
    // be of another kind: here a raw joystick follows a pad.
    EXPECT_TRUE(joystick_device_removed(first_id));
    EXPECT_TRUE(joystick_active()) << "the raw joystick left attached";
    EXPECT_EQ(joystick_instance_id(), second_id);
    // The fixture only keeps track of the first device, so the second, now at index 0, is closed
    // and detached by hand.
    close_joystick();
    SDL_JoystickDetachVirtual(0);
}

// A gamecontrollerdb.txt gives SDL mappings for devices it does not know:
// one for the virtual device of unknown type makes it a pad.
TEST_F(JoystickTest, AMappingsFileInTheDataOrPerUserFolderIsReadWhenItIsARegularFile)
{
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real joystick is attached";
    const auto attach_unknown = [] { return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0); };
    ASSERT_EQ(attach_unknown(), 0) << SDL_GetError();
    char guid[64];
    // The mapping must name the device by its GUID, which can only be asked for while one is
    // attached; that device is then dropped until the cases need it.
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(0), guid, sizeof guid);
    SDL_JoystickDetachVirtual(0);
    // As mapping databases list them: without the checksum of the name.
    std::memcpy(guid + 4, "0000", 4);
    // A comment line comes first to show that it is skipped. In the mapping itself b0 to b3 and a0
    // and a1 are the device's four buttons and two axes, and the platform entry must match the
    // running system for SDL to use the line.
    const std::string mapping = std::string("# a pad of our own\n") + guid +
                                ",Test Pad,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,platform:" + SDL_GetPlatform() +
                                ",\n";
    std::string user_dir;
    ASSERT_TRUE(get_user_dir(user_dir));
    temp_dir data;
    config_set_data_dir(data.path());

    enum class kind { mapping, fifo, folder, missing };
    struct file_case {
        bool in_user_dir;
        kind what;
        bool pad;
        const char* warning;   // a part of it, or "" for none
    };
    // Only a regular file turns the device into a pad. A missing file is normal and passes in
    // silence, while something else in its place is refused with a warning.
    const file_case cases[] = {
        {false, kind::mapping, true, ""},
        {true, kind::mapping, true, ""},
        {false, kind::missing, false, ""},
        {false, kind::fifo, false, "not a regular file"},
        {true, kind::folder, false, "not a regular file"},
    };
    for (const file_case& c : cases) {
        const std::string path = (c.in_user_dir ? user_dir : data.path()) + "/gamecontrollerdb.txt";
        switch (c.what) {
        case kind::mapping: write_file(path, mapping); break;
        // Opening a FIFO for reading normally blocks until someone opens it for writing, so
        // start-up would hang here if it opened the path without checking its type.
        case kind::fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case kind::folder: ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
        case kind::missing: break;
        }
        ASSERT_EQ(attach_unknown(), 0) << SDL_GetError();
        CaptureStderr();
        const bool returned = returns_without_a_writer([] { init_joystick(); }, path);
        const std::string err = GetCapturedStderr();
        EXPECT_TRUE(returned) << path;
        EXPECT_EQ(gamepad_active(), c.pad) << path;
        // Without a mapping the device is still usable, as a raw joystick.
        EXPECT_EQ(joystick_active(), !c.pad) << path;
        if (c.warning[0] != '\0') {
            EXPECT_NE(err.find(c.warning), std::string::npos) << path << ": " << err;
        } else {
            EXPECT_EQ(err, "") << path;
        }

        // Mappings and virtual devices last as long as SDL's joystick
        // support: start it again for the next case.
        close_joystick();
        // Frees the path for the next case; this removes the FIFO and the empty folder as well as
        // the file, and does nothing when the path is missing.
        std::filesystem::remove(path);
        while (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        while (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
}

using JoystickDeathTest = JoystickTest;

TEST_F(JoystickDeathTest, ReadingWithoutAJoystickOrANegativeButtonIsAnInternalError)
{
    // In this style the child process runs the test again from its start instead of carrying on
    // from a fork, so it does its own attach() before the last check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Reading a value requires an open joystick, unlike update_joystick() and
    // joystick_continue_down(), which accept having none.
    EXPECT_DEATH(joystick_x_axis_value(), "joystick is null");
    EXPECT_DEATH(joystick_button_down(0), "joystick is null");
    attach(2, 2);
    // A negative number counts as a caller's mistake and ends the program, while one past the last
    // button only warns and reads as up.
    EXPECT_DEATH(joystick_button_down(-1), "button is negative");
}

} // namespace
