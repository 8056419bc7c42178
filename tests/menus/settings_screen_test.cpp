// The settings screen driven as a player drives it, through the real frame,
// key and mouse paths: reached from the main menu, moved through, each kind
// of setting changed and found in the options file at once, keys rebound
// with their clashes shown, every default put back, and left again. The
// window is a stand-in, so the shared test window is never made full
// screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <string_view>

#include "config/config.h"
#include "race/course_mgr.h"
#include "render/gl_util.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "runtime/startup.h"
#include "runtime/winsys.h"
#include "screens/game_type_select.h"
#include "screens/settings.h"
#include "test_support.h"
#include "ui/ui_mgr.h"

namespace {

// The helpers move the test clock on by this much for each frame they run, so the game sees 1/60 s
// a frame however fast the test itself goes.
constexpr double frame_step = 1.0 / 60;

// What the screen asked of the window.
struct fake_window {
    bool fullscreen = false;
    int width = 640, height = 480;   // the windowed size
    // The window size test counts on these numbers: 1280 x 720 fits this desktop, while 1600 x 900
    // is too wide for it.
    int desktop_width = 1280, desktop_height = 1024;
};
// The lambdas below capture nothing and reach this as a global. SetUp puts it back to its initial
// values, so a size asked for in one test does not carry over to the next.
fake_window window;

// The hooks only read and record values in `window`. They raise no resize event, so a test has to
// call reshape() itself where a real window layer would report a new size.
settings_window_ops fake_window_ops()
{
    settings_window_ops ops;
    ops.set_fullscreen = [](bool fullscreen) { window.fullscreen = fullscreen; };
    ops.set_windowed_size = [](int width, int height) {
        window.width = width;
        window.height = height;
    };
    ops.get_windowed_size = [](int* width, int* height) {
        *width = window.width;
        *height = window.height;
    };
    ops.get_desktop_size = [](int* width, int* height) {
        *width = window.desktop_width;
        *height = window.desktop_height;
        return true;
    };
    return ops;
}

// Every parameter but the data folder back to its default, in the table
// and in the script variables the options file is written from.
void reset_parameters()
{
// Expanded once for each entry of the parameter list, this becomes a call such as
// config_set_fov(def); the type and comment columns go unused. The name is compared as text
// because data_dir must keep pointing at the folder the game was started with.
#define GLISSORA_TEST_RESET(name, type, def, comment) \
    if (std::string_view(#name) != "data_dir") config_set_##name(def);
    GLISSORA_CONFIG_PARAMS(GLISSORA_TEST_RESET)
#undef GLISSORA_TEST_RESET
}

// The game is started once for the suite, and SetUp then brings the keymap, parameters, window and
// options file to a known state for each test. The helpers send input and run a frame, after which
// the outcome is read from get_settings_view(), the config getters, the fake window or the options
// file.
class SettingsScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Another suite of this program may have started the game already.
        reset_course_manager();
        start_test_game();
        set_game_quit_func([](int) {});
        set_settings_window_ops(fake_window_ops());
    }

    void SetUp() override
    {
        // The modes are registered anew for each test, so the bindings of the last test are
        // dropped first and do not pile up.
        clear_keymap();
        register_game_modes();
        data_dir = config_get_data_dir();
        reset_parameters();
        // This has to follow reset_parameters(), because full screen is on by default, and come
        // before the screen opens, so that the parameter agrees with the fake window, which starts
        // windowed.
        config_set_fullscreen(false);
        window = {};
        reshape(640, 480);
        ASSERT_TRUE(get_options_path(options_path));
        // With the old file gone, a line found later must have been written by this test. The
        // result is ignored because there may be no file to remove.
        std::remove(options_path.c_str());
        go_to(mode_game_type_select);
    }

    void TearDown() override
    {
        reshape(640, 480);
        // Changing to another mode makes the settings screen put away its widgets even when the
        // test ended inside it, so the count below sees only those left behind.
        go_to(mode_splash);
        const ui_registry_sizes sizes = ui_get_registry_sizes();
        EXPECT_EQ(sizes.motion + sizes.down + sizes.up + sizes.draw, 0) << "the screen left widgets behind";
        config_set_data_dir(data_dir);
    }

    static void run_frames(int n)
    {
        for (int k = 0; k < n; k++) {
            // The clock moves before the frame runs, so the frame already sees the new time.
            test_game_clock() += frame_step;
            run_frame();
        }
    }

    static void go_to(int mode)
    {
        request_game_mode(mode);
        // The request is carried out by a frame, so one has to run before the mode is checked.
        run_frames(1);
        // A fatal failure here only returns from this helper; the test that called it carries on.
        ASSERT_EQ(game_state.mode, mode);
    }

    // Sends the press (0) and the release (1) of one key, then runs a frame so that the view is up
    // to date when the test reads it. Characters go with special 0, the WSK_ codes with special 1.
    static void key(int code, int special = 0)
    {
        dispatch_key(code, special, 0, 0, 0);
        dispatch_key(code, special, 1, 0, 0);
        run_frames(1);
    }
    static void special(int code) { key(code, 1); }

    // Puts the event in SDL's own queue and lets one turn of the window loop take it out, so the
    // button goes the way a real one does. Here x and y are window pixels with y down; click()
    // does the conversion.
    static void mouse_button(bool down, int x, int y)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
        test_game_clock() += frame_step;
        winsys_loop_turn();
    }

    // A click at layout units (y up) of the 640 x 480 window.
    static void click(double x, double y)
    {
        // Layout y counts up from the bottom and window y down from the top: at a height of 480,
        // layout y 109 becomes 480 - 109 = 371. The height is read each time because some tests
        // reshape the window. Fractions are cut off.
        const int wx = static_cast<int>(x), wy = config_get_y_resolution() - static_cast<int>(y);
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = wx;
        motion.motion.y = wy;
        SDL_PushEvent(&motion);
        // The motion gets a loop turn of its own, so the pointer has already arrived when the
        // button goes down.
        winsys_loop_turn();
        mouse_button(true, wx, wy);
        mouse_button(false, wx, wy);
        run_frames(1);
    }

    static const settings_line_view& line(const std::string& label)
    {
        // Static, so that the returned reference outlives the call. The next call assigns a new
        // view over it, so use the result at once and don't hold on to it across another line()
        // call.
        static settings_view view;
        view = get_settings_view();
        for (const settings_line_view& l : view.lines) {
            // Group titles are in the same list and are passed over, so a label finds only a row
            // that holds a setting.
            if (l.label == label && !l.title) return l;
        }
        // The failure is recorded without stopping the test, and an empty line is returned so that
        // the caller still has something valid to read.
        ADD_FAILURE() << "no row " << label;
        static const settings_line_view none;
        return none;
    }

    static std::string focused()
    {
        const settings_view view = get_settings_view();
        // The two buttons are not in view.lines and have flags of their own, so they are asked
        // first. An empty string means that nothing has the focus.
        if (view.restore_focused) return "Restore defaults";
        if (view.back_focused) return "Back";
        for (const settings_line_view& l : view.lines) {
            if (l.focused) return l.label;
        }
        return "";
    }

    // Down from wherever the focus is until it reaches the row.
    static void focus_on(const std::string& label)
    {
        // Down wraps from Back to the first setting, so a row above the focus is reached too. The
        // limit of 50 ends the loop for a label that does not exist, and the check after it then
        // fails.
        for (int k = 0; k < 50 && focused() != label; k++) special(WSK_DOWN);
        ASSERT_EQ(focused(), label);
        // The buttons are tested first because line() would record a failure for them, as they are
        // no rows.
        ASSERT_TRUE(label == "Restore defaults" || label == "Back" || line(label).shown) << "scrolled into view";
    }

    void open_settings()
    {
        // Passing through the main menu makes this work from the settings screen as well, as the
        // loop over window sizes does.
        go_to(mode_game_type_select);
        key('o');
        ASSERT_EQ(game_state.mode, mode_settings);
    }

    std::string options() const { return file_exists(options_path) ? read_file(options_path) : std::string(); }

    // The options file holds the line, in its usual form.
    void expect_option(const std::string& setting) const
    {
        // The newlines on both sides make it a whole-line match: "sound_volume 12" is not found in
        // "set sound_volume 127". A setting on the very first line of the file would not match, as
        // no newline comes before it.
        EXPECT_NE(options().find("\nset " + setting + "\n"), std::string::npos) << setting;
    }

    std::string options_path;
    // The data folder as SetUp found it, put back by TearDown and compared after Restore defaults.
    std::string data_dir;
};

}  // namespace

TEST_F(SettingsScreenTest, OptionsOnTheMainMenuOpensItByKeyAndButtonAndEscapeComesBack)
{
    open_settings();
    EXPECT_EQ(focused(), "Full screen") << "it opens on its first setting";
    EXPECT_TRUE(line("Full screen").shown);
    key(27);
    EXPECT_EQ(game_state.mode, mode_game_type_select);
    // options() also gives an empty string when there is no file, which is the state SetUp left.
    EXPECT_EQ(options(), "") << "looking changes nothing";

    // "Options" is the fourth of the main menu's buttons, above "Quit".
    go_to(mode_game_type_select);
    run_frames(1);
    // The button is hit by position alone, so these numbers have to follow when the main menu's
    // layout changes.
    click(320, 89 + 20);
    EXPECT_EQ(game_state.mode, mode_settings);
    const settings_view view = get_settings_view();
    click(view.back_x, view.buttons_y);
    EXPECT_EQ(game_state.mode, mode_game_type_select);
}

// The focus goes round in a ring: the settings from top to bottom, then Restore defaults, then
// Back, then the first setting again. Titles have no place in it.
TEST_F(SettingsScreenTest, UpAndDownSkipTheGroupTitlesAndWrapPastTheButtons)
{
    open_settings();
    special(WSK_DOWN);
    EXPECT_EQ(focused(), "Window size");
    special(WSK_DOWN);
    EXPECT_EQ(focused(), "Kiv's shadow") << "past the Detail title";
    special(WSK_UP);
    special(WSK_UP);
    EXPECT_EQ(focused(), "Full screen");
    special(WSK_UP);
    EXPECT_EQ(focused(), "Back") << "up from the first setting";
    special(WSK_LEFT);
    EXPECT_EQ(focused(), "Restore defaults");
    special(WSK_RIGHT);
    EXPECT_EQ(focused(), "Back");
    special(WSK_UP);
    EXPECT_EQ(focused(), "Restore defaults");
    special(WSK_UP);
    EXPECT_EQ(focused(), "Camera");
    EXPECT_TRUE(line("Camera").shown) << "the list scrolled to the last setting";
    EXPECT_FALSE(line("Full screen").shown);
    // Three steps from Camera: Restore defaults, Back, then round to Full screen.
    special(WSK_DOWN);
    special(WSK_DOWN);
    special(WSK_DOWN);
    EXPECT_EQ(focused(), "Full screen") << "down from Back";
    EXPECT_TRUE(line("Full screen").shown);
    special(WSK_UP);
    key('\r');
    EXPECT_EQ(game_state.mode, mode_game_type_select) << "return on Back";
}

// The cases share one open screen and run in order, so a row that comes twice starts from the
// value its earlier case left.
TEST_F(SettingsScreenTest, LeftAndRightChangeASettingAndTheOptionsFileHoldsItAtOnce)
{
    struct change_case {
        const char* row;
        int key;           // pressed once or twice
        int presses;
        const char* shown;
        const char* option;
    };
    // Values start from the defaults. Sound volume goes from 127 one step down to 112, shown as
    // 112 / 127 = 88%; two steps up then reach 127 and stay there. Music volume goes 64, 48, 32,
    // which is 25%. The Fog row reads the opposite way to its parameter, so Off writes disable_fog
    // true.
    const change_case cases[] = {
        {"Kiv's shadow", WSK_RIGHT, 1, "On", "draw_kiv_shadow true"},
        {"Fog", WSK_LEFT, 1, "Off", "disable_fog true"},
        {"Track marks", WSK_RIGHT, 2, "On", "track_marks true"},
        {"Snow spray", WSK_LEFT, 1, "Off", "draw_particles false"},
        {"Tree detail", WSK_RIGHT, 1, "High (40 m)", "tree_detail_distance 40"},
        {"Terrain detail", WSK_LEFT, 2, "Lowest (25)", "course_detail_level 25"},
        {"Sound effects", WSK_LEFT, 1, "Off", "sound_enabled false"},
        {"Music", WSK_RIGHT, 1, "Off", "music_enabled false"},
        {"Sound volume", WSK_LEFT, 1, "88%", "sound_volume 112"},
        {"Sound volume", WSK_RIGHT, 2, "100%", "sound_volume 127"},   // no step past the last
        {"Music volume", WSK_LEFT, 2, "25%", "music_volume 32"},
        {"Paddle button", WSK_LEFT, 1, "None", "joystick_paddle_button -1"},
        {"Jump button", WSK_LEFT, 9, "Button 0", "joystick_jump_button 0"},   // nor past the first
        {"Steering axis", WSK_RIGHT, 1, "Axis 1", "joystick_x_axis 1"},
        {"Camera", WSK_LEFT, 1, "Behind", "view_mode 0"},
    };
    open_settings();
    for (const change_case& c : cases) {
        focus_on(c.row);
        for (int k = 0; k < c.presses; k++) special(c.key);
        EXPECT_EQ(line(c.row).value, c.shown) << c.row;
        expect_option(c.option);
    }
    // The Snow spray case turned this off, and no later case touches it.
    EXPECT_FALSE(config_get_draw_particles()) << "the race reads the parameter itself";
    EXPECT_EQ(config_get_sound_volume(), 127);
}

TEST_F(SettingsScreenTest, ReturnTogglesAndStepsOnWrappingAndKeepsAValueSetByHand)
{
    // Both are set before the screen opens: 30 lies between the steps 20 and 40, and 127 is the
    // last volume step.
    config_set_tree_detail_distance(30);
    config_set_music_volume(127);
    open_settings();
    focus_on("Tree detail");
    EXPECT_EQ(line("Tree detail").value, "30 m") << "between the steps";
    // Left from 30 goes to the next lower step, 20. Right then goes to 40, not back to 30, because
    // 30 is not one of the steps.
    special(WSK_LEFT);
    EXPECT_EQ(config_get_tree_detail_distance(), 20);
    special(WSK_RIGHT);
    EXPECT_EQ(config_get_tree_detail_distance(), 40) << "the hand-set value is gone once left";

    focus_on("Music volume");
    key('\r');
    // Return goes from the last step round to 0, where the right arrow would stop at 127.
    EXPECT_EQ(config_get_music_volume(), 0) << "return wraps round";
    expect_option("music_volume 0");
    key('\r');
    EXPECT_EQ(config_get_music_volume(), 16);

    focus_on("Camera");
    key('\r');
    EXPECT_EQ(line("Camera").value, "Above");
    focus_on("Full screen");
    key('\r');
    EXPECT_TRUE(config_get_fullscreen());
}

TEST_F(SettingsScreenTest, TheWindowChangesAtOnceAndTheFileKeepsItsWindowedSize)
{
    open_settings();
    focus_on("Window size");
    EXPECT_EQ(line("Window size").value, "640 x 480");
    special(WSK_RIGHT);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    EXPECT_EQ(config_get_x_resolution(), 800) << "drawn for the new size from the next frame";
    expect_option("x_resolution 800");
    expect_option("y_resolution 600");
    // The sizes that fit the 1280 x 1024 desktop, and the desktop's own.
    for (const char* size : {"1024 x 768", "1280 x 720", "1280 x 1024"}) {
        special(WSK_RIGHT);
        EXPECT_EQ(line("Window size").value, size);
    }
    EXPECT_EQ(get_settings_view().help, "The size of your desktop");
    // The list ends at the desktop's size, so one more step right changes nothing.
    special(WSK_RIGHT);
    EXPECT_EQ(line("Window size").value, "1280 x 1024") << "1600 x 900 does not fit";
    // Back through 1280 x 720 and 1024 x 768 to 800 x 600.
    special(WSK_LEFT);
    special(WSK_LEFT);
    special(WSK_LEFT);
    EXPECT_EQ(window.width, 800);

    focus_on("Back");
    focus_on("Full screen");
    key('\r');
    EXPECT_TRUE(window.fullscreen);
    EXPECT_TRUE(config_get_fullscreen());
    // The window layer reports the desktop's size, as it does.
    reshape(1280, 1024);
    run_frames(1);
    special(WSK_DOWN);
    EXPECT_EQ(get_settings_view().help, "The window takes this size out of full screen");
    // From 800 x 600 one step down. In full screen this changes only the size kept for the window
    // and for the file, while x_resolution stays at the 1280 being drawn.
    special(WSK_LEFT);
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(config_get_x_resolution(), 1280) << "still full screen";
    expect_option("fullscreen true");
    expect_option("x_resolution 640");
    expect_option("y_resolution 480");

    special(WSK_UP);
    special(WSK_LEFT);
    EXPECT_FALSE(window.fullscreen);
    // No reshape() was sent after leaving full screen, so the parameter was set back by the screen
    // itself.
    EXPECT_EQ(config_get_x_resolution(), 640) << "the windowed size";
    expect_option("fullscreen false");
}

// Return on a key row starts a wait, and the next usable key replaces the whole list: "j left"
// becomes just "k". Clashes are worked out from the current bindings, so they come and go as keys
// change.
TEST_F(SettingsScreenTest, AKeyIsReboundToTheNextKeyAndAClashShowsOnBothRows)
{
    open_settings();
    focus_on("Turn left");
    EXPECT_EQ(line("Turn left").value, "J, Left");
    EXPECT_FALSE(line("Turn left").clash);
    key('\r');
    EXPECT_TRUE(get_settings_view().waiting_for_key);
    EXPECT_EQ(line("Turn left").value, "Press a key");
    EXPECT_EQ(get_settings_view().help, "Press the key for Turn left (Escape cancels)");
    key('K');
    EXPECT_FALSE(get_settings_view().waiting_for_key);
    // The capital K that was pressed is stored as a small k.
    EXPECT_EQ(config_get_turn_left_key(), "k");
    expect_option("turn_left_key \"k\"");
    EXPECT_TRUE(line("Turn left").clash) << "k brakes too";
    EXPECT_TRUE(line("Brake").clash);
    EXPECT_FALSE(line("Turn right").clash);
    EXPECT_EQ(get_settings_view().help, "Also bound to Brake");

    // Escape gives up a rebinding, and nothing else.
    key('\r');
    key(27);
    EXPECT_EQ(game_state.mode, mode_settings);
    EXPECT_FALSE(get_settings_view().waiting_for_key);
    EXPECT_EQ(config_get_turn_left_key(), "k");

    // A key without a name is refused and the wait goes on; an arrow, tab
    // or a function key is taken.
    struct rebind_case {
        int code, special;
        const char* bound;
        const char* shown;
    };
    // WSK_F1 + 7 stands for F8, as the function keys have codes in a row. The order matters for
    // the checks after the loop, which rely on '=' being bound last.
    const rebind_case cases[] = {
        {WSK_LEFT, 1, "left", "Left"},
        {9, 0, "tab", "Tab"},
        {WSK_F1 + 7, 1, "f8", "F8"},
        {WSK_PAGEUP, 1, "page_up", "Page up"},
        {'=', 0, "=", "="},
    };
    for (const rebind_case& c : cases) {
        key('\r');
        // Keypad 5 is refused in each case, so the key accepted after it also shows that the wait
        // outlived the refusal.
        key(WSK_KP0 + 5, 1);
        EXPECT_TRUE(get_settings_view().waiting_for_key);
        EXPECT_NE(get_settings_view().help.find("That key cannot be used"), std::string::npos);
        key(c.code, c.special);
        EXPECT_EQ(config_get_turn_left_key(), c.bound);
        EXPECT_EQ(line("Turn left").value, c.shown);
    }
    EXPECT_TRUE(line("Turn left").clash) << "= takes screenshots";
    EXPECT_TRUE(line("Screenshot").clash);
    // Turn left gave up k in the first case, so Brake has it to itself again.
    EXPECT_FALSE(line("Brake").clash);

    // The race reads its keys from the parameters at its next start.
    const std::vector<key_code> keys = parse_key_list(config_get_turn_left_key());
    // Checked fatally, because keys[0] is read next.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], (key_code{'=', 0}));
}

TEST_F(SettingsScreenTest, RestoreDefaultsAsksAgainThenPutsEveryParameterBack)
{
    // Each value here differs from its default, so a default seen later can only come from the
    // restore.
    config_set_sound_volume(10);
    config_set_turn_left_key("x");
    config_set_view_mode(2);
    config_set_fov(90);
    config_set_ui_snow(false);
    config_set_disable_fog(true);
    window.width = 800;
    window.height = 600;
    open_settings();

    focus_on("Restore defaults");
    key('\r');
    EXPECT_EQ(get_settings_view().help, "Press Restore defaults again to put every setting back");
    EXPECT_EQ(config_get_sound_volume(), 10) << "not yet";
    special(WSK_RIGHT);
    special(WSK_LEFT);
    // Moving to Back and returning disarmed the button, so this counts as a first press again and
    // only the next one restores.
    key('\r');
    EXPECT_EQ(config_get_sound_volume(), 10) << "moving away forgot the first press";
    key('\r');

    EXPECT_EQ(config_get_sound_volume(), 127);
    EXPECT_EQ(config_get_turn_left_key(), "j left");
    EXPECT_EQ(config_get_view_mode(), 1);
    EXPECT_EQ(config_get_fov(), 60) << "not on the screen, but a parameter too";
    EXPECT_TRUE(config_get_ui_snow());
    EXPECT_FALSE(config_get_disable_fog());
    EXPECT_EQ(config_get_data_dir(), data_dir) << "where the data lies is no setting";
    EXPECT_TRUE(window.fullscreen) << "full screen by default";
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    expect_option("sound_volume 127");
    expect_option("turn_left_key \"j left\"");
    expect_option("fullscreen true");
    expect_option("x_resolution 640");
    EXPECT_EQ(game_state.mode, mode_settings);
    EXPECT_EQ(focused(), "Restore defaults");

    // By the mouse: two clicks.
    config_set_music_volume(3);
    const settings_view view = get_settings_view();
    // The restore above left the button disarmed, so the first click only asks again.
    click(view.restore_x, view.buttons_y);
    EXPECT_EQ(config_get_music_volume(), 3);
    click(view.restore_x, view.buttons_y);
    EXPECT_EQ(config_get_music_volume(), 64);
}

TEST_F(SettingsScreenTest, AClickFocusesARowAndActsOnIt)
{
    open_settings();
    // This copy serves for the column and arrow positions. Row heights are read afresh through
    // line(), because they change as the list scrolls.
    settings_view view = get_settings_view();
    click(view.label_x, line("Kiv's shadow").y);
    EXPECT_EQ(focused(), "Kiv's shadow");
    EXPECT_TRUE(config_get_draw_kiv_shadow());
    click(view.value_x, line("Kiv's shadow").y);
    EXPECT_FALSE(config_get_draw_kiv_shadow()) << "the value is part of the row";
    // One step up to 100, then two of 25 down to 50.
    click(view.more_x, line("Terrain detail").y);
    EXPECT_EQ(config_get_course_detail_level(), 100);
    click(view.less_x, line("Terrain detail").y);
    click(view.less_x, line("Terrain detail").y);
    EXPECT_EQ(config_get_course_detail_level(), 50);
    expect_option("course_detail_level 50");
    click(view.less_x, line("Fog").y);
    EXPECT_FALSE(config_get_disable_fog()) << "a toggle has no arrows";

    // The list scrolls with its arrows; a click on a key row waits for the
    // key, and a click anywhere gives the wait up.
    EXPECT_FALSE(line("Turn right").shown);
    // The limit keeps a list that does not scroll from looping for ever; the check after it then
    // fails.
    for (int k = 0; k < 4 && !line("Turn right").shown; k++) click(view.scroll_down_x, view.scroll_down_y);
    ASSERT_TRUE(line("Turn right").shown);
    click(view.label_x, line("Turn left").y);
    EXPECT_EQ(focused(), "Turn left");
    EXPECT_TRUE(get_settings_view().waiting_for_key);
    click(view.label_x, line("Turn right").y);
    EXPECT_FALSE(get_settings_view().waiting_for_key);
    EXPECT_EQ(focused(), "Turn left") << "the click only ended the wait";
    EXPECT_EQ(config_get_turn_left_key(), "j left");
    click(view.scroll_up_x, view.scroll_up_y);
    click(view.scroll_up_x, view.scroll_up_y);
    click(view.scroll_up_x, view.scroll_up_y);
    EXPECT_TRUE(line("Full screen").shown);
    EXPECT_EQ(game_state.mode, mode_settings);
}

TEST_F(SettingsScreenTest, ItDrawsInATinyWindowAndAWideOne)
{
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{7, 7}, std::pair{1600, 480}}) {
        open_settings();
        reshape(width, height);
        run_frames(3);
        special(WSK_DOWN);
        // Layout y 0 becomes window y equal to the height, one pixel below the last row, so this
        // click should hit nothing.
        click(0, 0);
        EXPECT_EQ(game_state.mode, mode_settings) << width;
        // Back to the usual size before the next round opens the main menu again.
        reshape(640, 480);
    }
    // In a wide window the layout keeps to the middle.
    reshape(1600, 480);
    run_frames(1);
    const settings_view wide = get_settings_view();
    reshape(640, 480);
    run_frames(1);
    const settings_view narrow = get_settings_view();
    EXPECT_GT(wide.value_x, narrow.value_x);
    // The extra 960 units are split evenly between the two sides, so the columns move right by
    // 480.
    EXPECT_NEAR(wide.value_x - narrow.value_x, (1600 - 640) / 2.0, 1);
}
