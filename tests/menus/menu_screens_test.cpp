// The menu screens driven as a player drives them, through the real frame,
// key and mouse paths: the splash, the main menu, the event and cup
// selection, the race selection with the booking of every finished race,
// the end-of-race screen and the credits; a game controller in the menus
// and the race; and what they do with broken data and tiny windows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "config/config.h"
#include "config/joystick.h"
#include "course/course_load.h"
#include "model/player_model.h"
#include "race/course_mgr.h"
#include "race/save.h"
#include "render/fonts.h"
#include "render/gl_util.h"
#include "render/textures.h"
#include "runtime/game_mode.h"
#include "runtime/game_state.h"
#include "runtime/keyboard.h"
#include "runtime/startup.h"
#include "runtime/winsys.h"
#include "screens/event_select.h"
#include "screens/game_over.h"
#include "screens/game_type_select.h"
#include "screens/loading.h"
#include "screens/menu_screen.h"
#include "screens/pause_reset.h"
#include "screens/player_courses.h"
#include "screens/race_select.h"
#include "screens/racing.h"
#include "screens/retry.h"
#include "screens/splash_credits.h"
#include "test_course.h"
#include "ui/ui_mgr.h"
#include "ui/ui_snow.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Drives the game's real screens one 60th of a second at a time, on a test clock that moves only
// when a helper moves it. Keys go straight to dispatch_key(), while mouse and pad input go through
// SDL's queue or a virtual device and are heard in winsys_loop_turn(). A screen change is only
// requested by the input and happens in the next frame, so the helpers run a frame before the mode
// is looked at. The tests then read the screens' view structs, game_state and the saved results.
// All of these, with the script environment and the settings, are shared by the tests, so SetUp()
// must bring them back to a known start.
constexpr double frame_step = 1.0 / 60;
// The code the game asked to quit with, or -1 while it has not asked. It holds its value until it
// is set back, so a test that checks for a quit must first reset it.
int quit_code = -1;

// Three cups of one event on a small test course, another event, and two
// courses open for practice. Every race is won in 100 s or less.
const char* test_events = R"(
kiv_events {
    {-name {Test Event} -icon herring -cups {
        {-name {Cup A} -icon herring -races {
            {-course slope -name {Race One} -description {The first race.}
             -herring {0 0 0 0} -time {100 100 100 100} -score {0 0 0 0}}
            {-course slope -name {Race Two} -description {The second race.}
             -herring {0 0 0 0} -time {100 100 100 100} -score {0 0 0 0} -conditions night -windy yes -mirrored yes}
        }}
        {-name {Cup B} -icon herring -races {
            {-course slope -name {Race Three} -herring {0 0 0 0} -time {100 100 100 100} -score {0 0 0 0}}
        }}
        {-name {Cup C} -icon herring -races {
            {-course slope -name {Race Four} -herring {0 0 0 0} -time {100 100 100 100} -score {0 0 0 0}}
        }}
    }}
    {-name {Second Event} -icon herring -cups {
        {-name {Cup D} -icon herring -races {
            {-course slope -name {Race Five} -herring {0 0 0 0} -time {100 100 100 100} -score {0 0 0 0}}
        }}
    }}
}
kiv_open_courses {
    {-course slope -name {Slope} -description {A test slope.} -par_time 60}
    {-course slope -name {Slope Again} -par_time 80}
}
)";

// A virtual device of SDL's: a game controller in the standard layout, or
// with type unknown a raw joystick, which SDL has no mapping for. The game
// hears of it through its event loop; it is unplugged when it goes.
class virtual_pad {
public:
    // Attaches a device with all of SDL's controller axes and buttons and no hats. When attaching
    // or opening fails, device_ stays null and nothing is thrown; plug_in() turns that into a test
    // failure through attached().
    explicit virtual_pad(SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER)
    {
        // The tests' window never has the focus, without which SDL drops
        // the presses of a controller.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // This is a device index, which shifts as devices come and go. It is good only for the
        // opening that follows at once; after that the device is known by its instance id.
        const int index = SDL_JoystickAttachVirtual(type, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index >= 0) device_ = SDL_JoystickOpen(index);
        // Kept even after the device is closed: the destructor passes it to the joystick module,
        // and unplug() needs it to find the device again.
        if (device_ != nullptr) instance_ = SDL_JoystickInstanceID(device_);
    }
    // Does nothing further when the test has already unplugged the pad, since the game then hears
    // of the removal from SDL's own event in its loop.
    ~virtual_pad()
    {
        if (!unplug()) return;
        // Put away without a frame of the game: the module lets go of it
        // and the device's events are dropped.
        joystick_device_removed(instance_);
        // Pumping first brings the events of the removal into the queue, so that the flush catches
        // them too. The flushed range runs over SDL's joystick and controller events, which have
        // neighbouring numbers; left there, they would reach the next test's first loop turn.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
    }
    // A copy would close and detach the same device a second time.
    virtual_pad(const virtual_pad&) = delete;
    virtual_pad& operator=(const virtual_pad&) = delete;

    bool attached() const { return device_ != nullptr; }
    int instance() const { return instance_; }
    // Only sets the state of the virtual device. The game sees it when SDL next polls the device,
    // so a turn() has to follow before anything is checked.
    void button(int button, bool down) { EXPECT_EQ(SDL_JoystickSetVirtualButton(device_, button, down), 0); }
    void axis(int axis, Sint16 value) { EXPECT_EQ(SDL_JoystickSetVirtualAxis(device_, axis, value), 0); }

    // Detaches the device; false when it was not attached.
    bool unplug()
    {
        // A second call finds device_ null and returns here, so calling it from both the test and
        // the destructor is allowed.
        if (device_ == nullptr) return false;
        SDL_JoystickClose(device_);
        device_ = nullptr;
        // Detaching wants a device index, and the one from the constructor may have moved by now,
        // so the present index is looked up by the instance id.
        for (int k = 0; k < SDL_NumJoysticks(); k++) {
            if (SDL_JoystickGetDeviceInstanceID(k) == instance_) SDL_JoystickDetachVirtual(k);
        }
        return true;
    }

private:
    SDL_Joystick* device_ = nullptr;
    int instance_ = -1;
};

// The start every menu test shares: one game for the whole suite, but fresh events, saves, course
// data and player state for each test. The static helpers act on the one global game. ASSERT_
// macros inside a helper end that helper only, so the test itself goes on after the failure is
// noted.
class MenuScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the first test. The environment is kept by pointer so that
        // load_events() and the theme test evaluate their scripts in the same game.
        game_env = &start_test_game();
        init_saved_games();
        // Records the quit instead of ending the process, so a test can go on after choosing Quit.
        set_game_quit_func([](int code) { quit_code = code; });
    }

    void SetUp() override
    {
        clear_keymap();
        register_game_modes();

        // Races are saved as they are booked: no test reads another's.
        std::string user_dir;
        // The files must go before init_saved_games() below, which reads this folder; the other
        // way round the last test's results would still be in memory.
        if (get_user_dir(user_dir)) {
            for (const auto& entry : std::filesystem::directory_iterator(user_dir)) {
                if (entry.path().extension() == ".sav") std::filesystem::remove(entry.path());
            }
        }
        init_saved_games();
        // Clears the course manager and then fills it. The data folder is a new one in each test,
        // so what was remembered of earlier courses is dropped before config_set_data_dir() points
        // at it.
        load_events(test_events);
        forget_race_course();
        forget_failed_courses();
        add_slope_course();
        config_set_data_dir(data.path());
        config_set_do_intro_animation(false);
        config_set_ui_snow(true);
        // The click positions in the tests are worked out for this size, and an earlier test may
        // have left another.
        reshape(640, 480);

        game_state.players[0].name = "tester";
        // Entering a cup is what gives the four lives, so starting from 0 shows that it really
        // does.
        game_state.players[0].lives = 0;
        // The saves are kept by difficulty; saved() asks for this same 1, and for the name
        // "tester".
        game_state.difficulty = 1;
        game_state.practice_mode = 0;
        game_state.race_aborted = 0;
        game_state.current_event.clear();
        game_state.current_cup.clear();
        game_state.current_race = {};
        quit_code = -1;
        // Comes last because it runs a frame, and the menu must find the state above already in
        // place.
        go_to(mode_game_type_select);
    }

    void TearDown() override
    {
        // Every screen's widgets go with it; the splash has none.
        reshape(640, 480);
        // Leaving for a screen without widgets means that whatever is still registered was left by
        // a screen visited during the test. The window is made large again first, as some tests
        // shrink it.
        go_to(mode_splash);
        const ui_registry_sizes sizes = ui_get_registry_sizes();
        EXPECT_EQ(sizes.motion + sizes.down + sizes.up + sizes.draw, 0) << "a screen left widgets behind";
    }

    // Replaces the events and open courses with those of the script. Without the reset and new
    // start before it, the script's cups would be added to what an earlier call had loaded.
    static void load_events(const std::string& script)
    {
        reset_course_manager();
        init_course_manager();
        ASSERT_EQ(game_env->eval(script), TCL_OK) << game_env->result();
    }

    // The race modes' test course: a plain slope of snow.
    void add_slope_course()
    {
        // The script names the three pictures added after it, so their file names must match. The
        // course is a folder called "slope", the name that test_events refers to.
        data.add_course("slope",
                        "kiv_course_dim 40 150\nkiv_angle 25\nkiv_start_pt 20 3\n"
                        "kiv_elev elev.rgb\nkiv_terrain terrain.rgb\nkiv_trees trees.rgb\n");
        data.add_image("slope", "elev.rgb", make_test_image(9, 31, 1, 127));
        data.add_image("slope", "terrain.rgb", make_test_image(9, 31, 1, 255));
        data.add_image("slope", "trees.rgb", make_test_image(9, 31, 3, 0));
    }

    // Runs up to n frames and stops early after the one that brings the mode `until`. It returns
    // how many were run. Reaching the mode in frame n and never reaching it both give n, so
    // callers must still check the mode afterwards.
    static int run_frames(int n, int until = no_mode)
    {
        for (int k = 0; k < n; k++) {
            // The clock moves before the frame, so that each frame sees a full step of time
            // passed.
            test_game_clock() += frame_step;
            run_frame();
            if (game_state.mode == until) return k + 1;
        }
        return n;
    }

    // Switches screens without going through any button or key. The request is only taken up by
    // the frame that follows.
    static void go_to(int mode)
    {
        request_game_mode(mode);
        run_frames(1);
        ASSERT_EQ(game_state.mode, mode);
    }

    // Dispatches one press, or with `release` one release, and runs a frame so that a screen
    // change it asks for has happened on return. The arrow and function keys need `special` set to
    // 1, as their codes are of another set than the characters.
    static void key(int code, int special = 0, bool release = false)
    {
        dispatch_key(code, special, release, 0, 0);
        run_frames(1);
    }

    // "Race!" from the race selection, and the race ended after `time`
    // seconds, at the end-of-race screen.
    static void race_to_result(double time)
    {
        key('\r');
        // The race is reached by way of the intro screen, so it takes more than one frame; ten is
        // only an upper limit.
        run_frames(10, mode_racing);
        // Set once the race is under way, because starting a race puts the clock back to zero. A
        // time of 150 misses the 100 s of the test races, one of 50 meets it.
        game_state.time = time;
        request_game_mode(mode_game_over);
        run_frames(1);
        ASSERT_EQ(game_state.mode, mode_game_over);
    }

    // The end of a race takes keys only once it has been shown a second.
    static void leave_result()
    {
        // 61 frames are 61 / 60 = 1.017 s, just past the second in which the screen takes no keys.
        run_frames(61);
        key(' ');
    }

    // Mouse events through the window layer's event loop, to whichever
    // handlers the screen installed; each turn of the loop is a frame.
    static void mouse_motion(int x, int y, bool held = false)
    {
        // The event is zeroed and only the fields used here are filled in. x and y are in window
        // pixels from the top left corner, as SDL gives them, unlike those of click().
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.state = held ? SDL_BUTTON_LMASK : 0;
        SDL_PushEvent(&event);
        test_game_clock() += frame_step;
        winsys_loop_turn();
    }

    static void mouse_button(int button, bool down, int x, int y)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        // Buttons are numbered as SDL numbers them: 1 is the left one and 3 the right one.
        event.button.button = static_cast<Uint8>(button);
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
        test_game_clock() += frame_step;
        winsys_loop_turn();
    }

    // One turn of the window layer's event loop, as a frame: the pad's
    // events are heard there.
    static void turn(int n = 1)
    {
        for (int k = 0; k < n; k++) {
            test_game_clock() += frame_step;
            winsys_loop_turn();
        }
    }

    // A pad plugged in and taken into use by the game.
    static void plug_in(virtual_pad& pad, bool as_gamepad = true)
    {
        ASSERT_TRUE(pad.attached()) << SDL_GetError();
        // The game's own start-up brings these; the tests' does not.
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) init_joystick();
        // The loop turn after this is what tells the game of the new device, so the dispatch has
        // to be installed before it.
        install_keyboard_dispatch();
        turn();
        // The game must have taken this very device. A joystick really attached to the machine
        // could be in use in its place, and the test's input would then go unheard.
        ASSERT_EQ(joystick_instance_id(), pad.instance()) << "a real joystick is attached";
        ASSERT_EQ(gamepad_active(), as_gamepad);
    }

    // The press and the release each get a turn of their own. Set within one turn they would
    // cancel out, as SDL compares the device's state only when it polls it.
    static void press(virtual_pad& pad, int button)
    {
        pad.button(button, true);
        turn();
        pad.button(button, false);
        turn();
    }

    // A click at window pixels counted from the bottom, as the widgets see
    // them.
    static void click(double x, double y)
    {
        // Turns a height counted from the bottom into SDL's, counted from the top: at 480 high, y
        // = 202 becomes 480 - 202 = 278. Fractions are cut off before that.
        const int wx = static_cast<int>(x), wy = config_get_y_resolution() - static_cast<int>(y);
        // The mouse is moved there first so that the widget below knows of the cursor before the
        // press. The last frame lets the screen change that the click asked for happen.
        mouse_motion(wx, wy);
        mouse_button(1, true, wx, wy);
        mouse_button(1, false, wx, wy);
        run_frames(1);
    }

    // From the main menu into a cup of the first event, as the player goes.
    void enter_cup(int cups_down = 0)
    {
        // Passes through the main menu so that the cup selection is entered afresh. It then offers
        // the cup to play next, and cups_down counts from that one, not from the top of the list.
        go_to(mode_game_type_select);
        key('e');
        ASSERT_EQ(game_state.mode, mode_event_select);
        for (int k = 0; k < cups_down; k++) key(WSK_DOWN, 1);
        key('\r');
        ASSERT_EQ(game_state.mode, mode_race_select);
    }

    // "Race!", the course loaded, and the race ended after `time` seconds
    // with `herring`, or by the quit key; then any key back to the race
    // selection, which books it.
    void run_race(double time, int herring = 0, bool quit = false)
    {
        // The selected race must also be open: on a disabled button return does nothing, and the
        // check below then says that the race did not start.
        ASSERT_EQ(game_state.mode, mode_race_select);
        key('\r');
        run_frames(10, mode_racing);
        ASSERT_EQ(game_state.mode, mode_racing) << "the race did not start";
        if (quit) {
            key('q');
        } else {
            // The result is written into the running race and the end asked for directly, so
            // nothing has to be steered. The quit key goes its own way and ignores the given time
            // and herring.
            game_state.time = time;
            game_state.players[0].herring = herring;
            request_game_mode(mode_game_over);
            run_frames(1);
        }
        ASSERT_EQ(game_state.mode, mode_game_over);
        // The texts are copied while the end-of-race screen is up, as the race selection that
        // follows goes on to the next state. Lives and saved results, on the other hand, are to be
        // looked at after the return.
        outcome = get_game_over_outcome();
        notes = get_game_over_requirement_notes();
        lives_note = get_game_over_lives_note();
        leave_result();
        ASSERT_EQ(game_state.mode, mode_race_select);
    }

    // Looks up a result of the test's player at difficulty 1; the optional is empty when that race
    // has none. Practice runs need their own event and cup names passed in.
    static std::optional<saved_race_results> saved(const char* race, const char* event = "Test Event",
                                                   const char* cup = "Cup A")
    {
        return get_saved_race_results("tester", event, cup, race, 1);
    }

    // Set once for the suite and shared by its tests, while the members below are new for each
    // test.
    static script_env* game_env;
    test_data_dir data;
    // What the end-of-race screen said, filled in by run_race() alone. After race_to_result()
    // these three still hold the texts of an earlier run_race(), or nothing.
    std::string outcome;
    std::array<std::string, 3> notes;
    std::string lives_note;
};

script_env* MenuScreensTest::game_env = nullptr;

}  // namespace

// ---------------------------------------------------------------- main menu

TEST_F(MenuScreensTest, TheMainMenusButtonsStackInTheMiddle)
{
    // The menu is laid out for 640 x 480 and scaled by the smaller of
    // width / 640 and height / 480: the buttons' corners in the layout's
    // units, and the scale that takes them to window pixels.
    struct layout_case {
        // Window size in pixels; x and y are the left and bottom edges of the buttons in layout
        // units, from the lower left corner.
        int width, height;
        double scale;
        double x;
        // From top to bottom: the events, practice, credits, options and quit, 56 units apart.
        double y[5];
    };
    // The buttons are 300 units wide, so in a layout 640 wide they begin at (640 - 300) / 2 = 170.
    // For 1920 x 1080 the two ratios are 3 and 2.25; the smaller one counts, and x is (853.33 -
    // 300) / 2 = 276.67.
    const layout_case cases[] = {
        {640, 480, 1, 170, {257, 201, 145, 89, 33}},
        {1024, 768, 1.6, 170, {257, 201, 145, 89, 33}},
        // Wider than 4:3: the layout is 853 1/3 units wide, the buttons in
        // its middle.
        {1920, 1080, 2.25, (1920 / 2.25 - 300) / 2, {257, 201, 145, 89, 33}},
    };
    for (const layout_case& c : cases) {
        reshape(c.width, c.height);
        go_to(mode_game_type_select);
        run_frames(1);
        // From layout units to pixels. At 1024 x 768 the point (171, 202) becomes (273.6, 323.2),
        // which click() cuts to (273, 323).
        const auto at = [&](double x, double y) { click(c.scale * x, c.scale * y); };
        // A click just inside each button's corners does what it says.
        at(c.x + 1, c.y[1] + 1);
        EXPECT_EQ(game_state.mode, mode_race_select) << c.width << ": Practice";
        // Practice is clicked first so that the mode is 1 when the event button is tried, which
        // then has to set it back to 0.
        EXPECT_EQ(game_state.practice_mode, 1);
        go_to(mode_game_type_select);
        run_frames(1);
        // One unit inside the upper right corner of a button 300 wide and 40 high, where the click
        // before was inside a lower left corner. Between them they pin down the size and the
        // place.
        at(c.x + 299, c.y[0] + 39);
        EXPECT_EQ(game_state.mode, mode_event_select) << c.width << ": Enter an event";
        EXPECT_EQ(game_state.practice_mode, 0);
        go_to(mode_game_type_select);
        run_frames(1);
        at(c.x + 150, c.y[2] + 20);
        EXPECT_EQ(game_state.mode, mode_credits) << c.width << ": Credits";
        go_to(mode_game_type_select);
        run_frames(1);
        at(c.x + 150, c.y[3] + 20);
        EXPECT_EQ(game_state.mode, mode_settings) << c.width << ": Options";
        go_to(mode_game_type_select);
        run_frames(1);
        at(c.x + 150, c.y[4] - 1);
        EXPECT_EQ(quit_code, -1) << "below Quit";
        at(c.x + 150, c.y[4] + 1);
        EXPECT_EQ(quit_code, 0) << c.width << ": Quit";
        // The next window size again expects -1 before its click on Quit.
        quit_code = -1;
    }
}

TEST_F(MenuScreensTest, TheMainMenusKeys)
{
    struct key_case {
        int key;
        int mode;
        // The practice mode expected afterwards, or -1 for keys that lead to screens where it is
        // not looked at.
        int practice;
    };
    const key_case cases[] = {
        {'e', mode_event_select, 0}, {'E', mode_event_select, 0}, {'\r', mode_event_select, 0},
        {'p', mode_race_select, 1},  {'P', mode_race_select, 1},  {'c', mode_credits, -1},
        {'C', mode_credits, -1},     {'o', mode_settings, -1},   {'O', mode_settings, -1},
    };
    for (const key_case& c : cases) {
        go_to(mode_game_type_select);
        // Planted so that the check after the loop means something: an event name left from before
        // must be gone when the event selection comes up.
        game_state.current_event = "left over";
        key(c.key);
        EXPECT_EQ(game_state.mode, c.mode) << static_cast<char>(c.key);
        if (c.practice >= 0) {
            EXPECT_EQ(game_state.practice_mode, c.practice) << static_cast<char>(c.key);
        }
    }
    go_to(mode_game_type_select);
    key('e');
    EXPECT_TRUE(game_state.current_event.empty()) << "no event chosen yet";

    for (int quit : {int{'q'}, int{'Q'}}) {
        go_to(mode_game_type_select);
        quit_code = -1;
        key(quit);
        EXPECT_EQ(quit_code, 0) << quit;
    }
    // Escape goes to Quit first, so one escape too many does not end the
    // game; a second one quits.
    go_to(mode_game_type_select);
    // The loop above has just quit, so its 0 has to be cleared before the first escape can be seen
    // not to quit.
    quit_code = -1;
    key(27);
    EXPECT_EQ(quit_code, -1) << "the first escape only moves to Quit";
    key(27);
    EXPECT_EQ(quit_code, 0);

    // The arrow keys move the highlight round the buttons, return chooses.
    const struct {
        // Counted from the first button, the events. One down is practice and two are credits;
        // going up wraps round, so one up is quit and two are options.
        std::vector<int> moves;
        int mode;
    } focus_cases[] = {
        {{WSK_DOWN}, mode_race_select},
        {{WSK_DOWN, WSK_DOWN}, mode_credits},
        {{WSK_UP, WSK_UP}, mode_settings},
        {{WSK_DOWN, WSK_UP}, mode_event_select},
    };
    for (const auto& c : focus_cases) {
        // Entered afresh, the menu starts on its first button.
        go_to(mode_credits);
        go_to(mode_game_type_select);
        for (int k : c.moves) key(k, 1);
        key('\r');
        EXPECT_EQ(game_state.mode, c.mode) << c.moves.size() << " moves";
    }
    go_to(mode_credits);
    go_to(mode_game_type_select);
    quit_code = -1;
    key(WSK_UP, 1);
    key('\r');
    EXPECT_EQ(quit_code, 0) << "up from the first button is Quit";
    go_to(mode_game_type_select);
    key('x');
    key(WSK_F1, 1);
    // Only releases 'e', a key whose press would have left this menu.
    key('e', 0, true);
    EXPECT_EQ(game_state.mode, mode_game_type_select) << "other keys and releases do nothing";
}

// ---------------------------------------------------------------- splash and credits

TEST_F(MenuScreensTest, TheSplashLeavesOnAnyKeyAndFreesOnlyItsPicture)
{
    // get_texture() finds a picture that is loaded, get_texture_binding() one that is bound to a
    // name. Leaving the splash must drop its picture from both, yet keep a loaded picture that
    // nothing has bound so far.
    texture_object id = 0;
    texture_record* tree = nullptr;
    ASSERT_TRUE(get_texture("tree_spruce", &tree)) << "loaded for the courses, bound by none yet";
    go_to(mode_splash);
    run_frames(3);
    key('x', 0, true);   // a release of a key held at start-up
    EXPECT_EQ(game_state.mode, mode_game_type_select);
    EXPECT_FALSE(get_texture_binding("splash_screen_tl", &id));
    texture_record* splash = nullptr;
    EXPECT_FALSE(get_texture("splash_screen_tl", &splash)) << "the splash picture is freed";
    EXPECT_TRUE(get_texture("tree_spruce", &tree)) << "textures waiting for the courses stay";

    // Without its picture the splash shows the snow; a click leaves it too.
    go_to(mode_splash);
    // The first visit has freed the picture, so this second visit runs without it.
    run_frames(2);
    mouse_motion(10, 10);
    EXPECT_EQ(game_state.mode, mode_splash) << "moving the mouse does not";
    // A right button, and only its release: unlike the credits, the splash does not wait for a
    // press.
    mouse_button(3, false, 10, 10);
    run_frames(1);
    EXPECT_EQ(game_state.mode, mode_game_type_select);
}

TEST_F(MenuScreensTest, TabSwitchesTheMenuSnowEverywhere)
{
    // Set on first, so that the first tab has to switch it off and the one in the credits on
    // again.
    config_set_ui_snow(true);
    key(9);
    EXPECT_FALSE(config_get_ui_snow());
    key(9, 0, true);
    EXPECT_FALSE(config_get_ui_snow()) << "only the press";
    go_to(mode_credits);
    key(9);
    EXPECT_TRUE(config_get_ui_snow());
    EXPECT_EQ(game_state.mode, mode_credits) << "tab is not the key that leaves";
}

TEST_F(MenuScreensTest, TheCreditsRiseAndAnyPressLeaves)
{
    go_to(mode_credits);
    // The offset is compared with where it started, as the credits do not have to begin at zero.
    // 60 frames are one second; the tolerance of 1 takes up a frame's share, which is half a
    // pixel.
    const double start = get_credits_offset();
    run_frames(60);
    EXPECT_NEAR(get_credits_offset() - start, 30, 1) << "30 pixels a second";
    key('x', 0, true);
    EXPECT_EQ(game_state.mode, mode_credits) << "a release does not leave";
    key('x');
    EXPECT_EQ(game_state.mode, mode_game_type_select);

    // The key above has left the credits, so they are entered again to try the mouse in the same
    // way.
    go_to(mode_credits);
    mouse_button(1, false, 10, 10);
    run_frames(1);
    EXPECT_EQ(game_state.mode, mode_credits) << "a release does not leave";
    mouse_button(1, true, 10, 10);
    run_frames(1);
    EXPECT_EQ(game_state.mode, mode_game_type_select);
}

TEST_F(MenuScreensTest, TheCreditsStartOverOnceTheyHaveRisenOut)
{
    go_to(mode_credits);
    double highest = 0;
    bool restarted = false;
    // The limit is five minutes of frames, 18000 of them, so a screen that never starts over fails
    // the test instead of hanging it.
    for (int k = 0; k < 60 * 300 && !restarted; k++) {
        run_frames(1);
        // The offset only grows while the credits rise, so a value below the highest so far means
        // they have begun again. It must be compared before the highest is brought up to date.
        if (get_credits_offset() < highest) restarted = true;
        highest = std::max(highest, get_credits_offset());
    }
    EXPECT_TRUE(restarted);
    // 480 - 140 - 64 = 276 pixels, which at 30 a second take 9.2 s. A restart sooner than that
    // would cut the text off.
    EXPECT_GT(highest, 480 - 140 - 64) << "not before the last line has passed the top band";
}

// ---------------------------------------------------------------- event and cup selection

TEST_F(MenuScreensTest, TheCupToPlayNextIsOfferedFirst)
{
    key('e');
    event_select_view v = get_event_select_view();
    EXPECT_EQ(v.event, "Test Event");
    EXPECT_EQ(v.cup, "Cup A");
    EXPECT_EQ(v.status, "You must complete this cup next");
    EXPECT_TRUE(v.continue_enabled);

    key(WSK_DOWN, 1);
    v = get_event_select_view();
    EXPECT_EQ(v.cup, "Cup B");
    EXPECT_EQ(v.status, "You cannot enter this cup yet");
    EXPECT_FALSE(v.continue_enabled);
    // Cup B is highlighted here and still locked.
    key('\r');
    EXPECT_EQ(game_state.mode, mode_event_select) << "return on a disabled Continue";

    // Books Cup A as won without racing. The screen chooses the cup to offer when it is entered,
    // so the test goes out to the main menu and in again.
    set_saved_cup_completion("tester", "Test Event", 1, "Cup A");
    go_to(mode_game_type_select);
    key('e');
    v = get_event_select_view();
    EXPECT_EQ(v.cup, "Cup B");
    EXPECT_TRUE(v.continue_enabled);
    key(WSK_UP, 1);
    EXPECT_EQ(get_event_select_view().status, "You've won this cup!");
    EXPECT_TRUE(get_event_select_view().continue_enabled);

    // With the last cup won there is no next one to offer.
    set_saved_cup_completion("tester", "Test Event", 1, "Cup C");
    go_to(mode_game_type_select);
    key('e');
    v = get_event_select_view();
    EXPECT_EQ(v.cup, "Cup C") << "the last cup won: that one again";
    EXPECT_EQ(v.status, "You've won this cup!");
}

TEST_F(MenuScreensTest, ChangingTheEventOffersItsCupAndBackKeepsTheChoice)
{
    key('e');
    key(WSK_RIGHT, 1);
    event_select_view v = get_event_select_view();
    EXPECT_EQ(v.event, "Second Event");
    EXPECT_EQ(v.cup, "Cup D");
    EXPECT_TRUE(v.continue_enabled);
    // A further step right at the end of the list stays there; the list does not wrap.
    key(WSK_RIGHT, 1);
    EXPECT_EQ(get_event_select_view().event, "Second Event") << "the last event";

    key('\r');
    ASSERT_EQ(game_state.mode, mode_race_select);
    EXPECT_EQ(game_state.current_event, "Second Event");
    EXPECT_EQ(game_state.current_cup, "Cup D");
    EXPECT_EQ(game_state.players[0].lives, 4);
    key(27);
    ASSERT_EQ(game_state.mode, mode_event_select);
    EXPECT_EQ(get_event_select_view().event, "Second Event") << "back from the races: the same event";
    key(27);
    EXPECT_EQ(game_state.mode, mode_game_type_select);
    key('e');
    EXPECT_EQ(get_event_select_view().event, "Test Event") << "from the main menu: the first event";
}

TEST_F(MenuScreensTest, TheEventScreensListsAndButtonsWhereTheyBelong)
{
    // At 640 x 480 the event list is at (142, 235), the cup list at
    // (142, 145) and the buttons 42 up; the arrows sit at their right.
    key('e');
    run_frames(1);
    // The right edge of the list is at 142 + 408 = 550 and the arrow's middle 13 left of it, at
    // 537. The list's middle is at 235 + 22 = 257; the down arrow lies below it at 248 and the up
    // arrow above it at 266.
    click(142 + 408 - 13, 235 + 22 - 2 - 7);   // the event list's down arrow
    EXPECT_EQ(get_event_select_view().event, "Second Event");
    click(142 + 408 - 13, 235 + 22 + 2 + 7);   // its up arrow
    EXPECT_EQ(get_event_select_view().event, "Test Event");
    // The same arithmetic for the cup list gives 158 for its down arrow and 176 for its up arrow.
    // The highlighted cup must be A again before Continue, since Cup B is locked.
    click(142 + 408 - 13, 145 + 22 - 2 - 7);   // the cup list's down arrow
    EXPECT_EQ(get_event_select_view().cup, "Cup B");
    click(142 + 408 - 13, 145 + 22 + 2 + 7);
    EXPECT_EQ(get_event_select_view().cup, "Cup A");
    click(320 + 99, 42 + 20);                  // Continue
    EXPECT_EQ(game_state.mode, mode_race_select);
}

// ---------------------------------------------------------------- race selection and booking

TEST_F(MenuScreensTest, ACupStartsAtItsFirstRaceWithFourLives)
{
    enter_cup();
    race_select_view v = get_race_select_view();
    EXPECT_EQ(v.selected, "Race One");
    EXPECT_EQ(v.header, "Needed to advance:");
    EXPECT_TRUE(v.race_enabled);
    EXPECT_FALSE(v.toggles) << "the lives are shown";
    EXPECT_EQ(game_state.players[0].lives, 4);
    EXPECT_EQ(game_state.current_race.name, "Race One");

    // A locked race can be highlighted and becomes the current race, but it cannot be started.
    key(WSK_DOWN, 1);
    v = get_race_select_view();
    EXPECT_EQ(v.selected, "Race Two");
    EXPECT_EQ(v.header, "You can't enter this race yet.");
    EXPECT_FALSE(v.race_enabled);
    EXPECT_EQ(game_state.current_race.name, "Race Two");
    key('\r');
    EXPECT_EQ(game_state.mode, mode_race_select) << "return on a disabled Race!";
    key(WSK_DOWN, 1);
    EXPECT_EQ(get_race_select_view().selected, "Race Two") << "the last race";
    // Left goes back in the list just as up does.
    key(WSK_LEFT, 1);
    EXPECT_EQ(get_race_select_view().selected, "Race One");
}

TEST_F(MenuScreensTest, AWonRaceOpensTheNextOne)
{
    enter_cup();
    run_race(50, 3);
    EXPECT_EQ(outcome, "You advanced to the next race!");
    // The notes stand in the order time, herring, score; the limit of 100 s is written as
    // 01:40.00.
    EXPECT_EQ(notes, (std::array<std::string, 3>{"  at most 01:40.00: met", "  at least 0: met", "  at least 0: met"}));
    EXPECT_EQ(lives_note, "") << "a win costs nothing";
    race_select_view v = get_race_select_view();
    EXPECT_EQ(v.selected, "Race Two");
    EXPECT_TRUE(v.race_enabled);
    EXPECT_EQ(v.header, "Needed to advance:");
    EXPECT_EQ(game_state.players[0].lives, 4) << "a win costs nothing";
    EXPECT_EQ(game_state.current_race.name, "Race Two");

    const auto result = saved("Race One");
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->time, 50);
    EXPECT_EQ(result->herring, 3);
    // 100 points for each second under the limit and 200 for each herring: 100 * (100 - 50) + 200
    // * 3 = 5600.
    EXPECT_EQ(result->score, 100 * 50 + 200 * 3);
    key(WSK_UP, 1);
    EXPECT_EQ(get_race_select_view().header, "Race won! Your result:");
}

TEST_F(MenuScreensTest, ALostRaceTakesALifeAndStillReplacesTheResult)
{
    enter_cup();
    // A far better result is planted first: 20 s, 9 herring and a score of 99999. That the lost
    // run replaces it shows that scores are not compared while the cup is not won.
    set_saved_race_results("tester", "Test Event", "Cup A", "Race One", 1, {20, 9, 99999});
    run_race(150);
    EXPECT_EQ(outcome, "You didn't advance.");
    EXPECT_EQ(notes[0], "  at most 01:40.00: missed") << "the screen says why";
    EXPECT_EQ(lives_note, "A life is gone: 3 are left.");
    const race_select_view v = get_race_select_view();
    EXPECT_EQ(v.selected, "Race One") << "the same race again";
    EXPECT_TRUE(v.race_enabled);
    EXPECT_EQ(game_state.players[0].lives, 3);
    const auto result = saved("Race One");
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->time, 150) << "in a cup not yet won every result is kept, even a worse one";
}

// A key still held as Kiv crosses the line, or a click, must not skip the
// result before it can be read.
TEST_F(MenuScreensTest, TheEndOfARaceIgnoresKeysAndClicksForItsFirstSecond)
{
    enter_cup();
    race_to_result(150);
    key(' ');
    click(320, 240);
    // The key and the click before took 5 frames, so the next key comes after 55, at 0.92 s. It
    // adds one frame and the wait below ten more, which puts the last key at 66 frames, or 1.1 s.
    run_frames(50);
    key('x');
    EXPECT_EQ(game_state.mode, mode_game_over) << "still within its first second";
    run_frames(10);
    key('x');
    EXPECT_EQ(game_state.mode, mode_race_select) << "after it, any key leaves";
}

// What a race books is on disk at once, not only when the game quits: read
// back from the per-user folder, the progress is there.
TEST_F(MenuScreensTest, BookedRacesAndAWonCupAreSavedAtOnce)
{
    enter_cup();
    run_race(150);
    // Reads the saves anew, so that what is found below came from the files and not from memory.
    init_saved_games();
    ASSERT_TRUE(saved("Race One")) << "a lost race's result";
    EXPECT_DOUBLE_EQ(saved("Race One")->time, 150);

    // Race One was lost and is still selected, so this run wins it and the next one is Race Two,
    // the cup's last.
    run_race(50);
    run_race(60, 2);
    EXPECT_EQ(outcome, "Congratulations! You won the cup!");
    init_saved_games();
    std::string cup;
    EXPECT_TRUE(get_saved_cup_completion("tester", "Test Event", 1, &cup));
    EXPECT_EQ(cup, "Cup A");
    ASSERT_TRUE(saved("Race Two"));
    EXPECT_DOUBLE_EQ(saved("Race Two")->time, 60);
}

TEST_F(MenuScreensTest, AnAbortedRaceCostsALifeAndSavesNothing)
{
    enter_cup();
    // The time and herring given here are not used when the race ends by the quit key.
    run_race(0, 0, true);
    EXPECT_EQ(outcome, "Race aborted.");
    EXPECT_EQ(game_state.players[0].lives, 3);
    EXPECT_FALSE(saved("Race One"));
    EXPECT_EQ(get_race_select_view().selected, "Race One");
}

TEST_F(MenuScreensTest, WithNoLivesLeftTheCupIsOver)
{
    enter_cup();
    run_race(50);
    // Race One is won, so these four losses are all of Race Two and use up the four lives.
    for (int k = 0; k < 4; k++) run_race(150);
    EXPECT_EQ(game_state.players[0].lives, 0);
    race_select_view v = get_race_select_view();
    EXPECT_EQ(v.selected, "Race Two");
    EXPECT_EQ(v.header, "You don't have any lives left.");
    EXPECT_FALSE(v.race_enabled);
    key('\r');
    EXPECT_EQ(game_state.mode, mode_race_select);
    key(WSK_UP, 1);
    v = get_race_select_view();
    EXPECT_EQ(v.header, "Race won! Your result:") << "a race won stays won";
    EXPECT_FALSE(v.race_enabled);

    // Out and in again: the cup starts over with four lives.
    key(27);
    ASSERT_EQ(game_state.mode, mode_event_select);
    // Entering the cup selects its first race, although that one was won before the lives ran out.
    key('\r');
    EXPECT_EQ(game_state.players[0].lives, 4);
    EXPECT_EQ(get_race_select_view().selected, "Race One");
    EXPECT_TRUE(get_race_select_view().race_enabled);
}

TEST_F(MenuScreensTest, WinningTheLastRaceCompletesTheCupAndSavesIt)
{
    enter_cup();
    run_race(50);
    run_race(60, 2);
    EXPECT_EQ(outcome, "Congratulations! You won the cup!");
    std::string cup;
    ASSERT_TRUE(get_saved_cup_completion("tester", "Test Event", 1, &cup));
    EXPECT_EQ(cup, "Cup A");

    race_select_view v = get_race_select_view();
    EXPECT_TRUE(v.cup_complete);
    EXPECT_EQ(v.selected, "Race Two") << "the last race stays selected";
    EXPECT_TRUE(v.toggles) << "the race's settings shown instead of the lives";
    EXPECT_EQ(v.header, "Best result:");
    EXPECT_TRUE(v.race_enabled);
    // Race Two is the one that test_events gives night, wind and mirroring, so the toggles have
    // something to show that differs from Race One.
    EXPECT_EQ(game_state.current_race.conditions, race_night) << "the toggles show the race's own settings";
    EXPECT_EQ(game_state.current_race.windy, 1);
    EXPECT_EQ(game_state.current_race.mirrored, 1);
    // In practice these keys would change the race; in a cup they must leave it as its events
    // script has it.
    key('w');
    key('c');
    EXPECT_EQ(game_state.current_race.conditions, race_night) << "the toggles are only shown";
    key(WSK_UP, 1);
    EXPECT_TRUE(get_race_select_view().race_enabled) << "every race of a won cup may be run";
    EXPECT_EQ(game_state.current_race.conditions, race_sunny);

    // Now only a higher score replaces a saved result.
    const int best = saved("Race One")->score;
    // 90 s without herring score 100 * 10 = 1000, below the 5000 from the win in 50 s, so the
    // saved result stays and the screen has nothing to announce.
    run_race(90);
    EXPECT_EQ(saved("Race One")->score, best);
    EXPECT_EQ(outcome, "");
    // 10 s and 5 herring score 100 * 90 + 200 * 5 = 10000, more than the saved 5000.
    run_race(10, 5);
    EXPECT_EQ(outcome, "You beat your best score!");
    EXPECT_GT(saved("Race One")->score, best);
    EXPECT_EQ(game_state.players[0].lives, 4) << "lives do not count in a won cup";

    // The event selection now offers the next cup.
    key(27);
    EXPECT_EQ(get_event_select_view().cup, "Cup A") << "back from the races: the cup shown before";
    // From the main menu the choice is made anew and falls on the first cup not yet won, whereas
    // coming back from the races keeps the cup.
    go_to(mode_game_type_select);
    key('e');
    EXPECT_EQ(get_event_select_view().cup, "Cup B");
}

TEST_F(MenuScreensTest, PracticeOffersTheOpenCoursesAndTheirLight)
{
    key('p');
    race_select_view v = get_race_select_view();
    EXPECT_EQ(game_state.current_event, "__Practice_Event__");
    EXPECT_EQ(game_state.current_cup, "__Practice_Cup__");
    EXPECT_EQ(v.selected, "Slope");
    EXPECT_EQ(v.header, "") << "nothing saved: no panel";
    EXPECT_TRUE(v.toggles);
    EXPECT_TRUE(v.race_enabled);
    EXPECT_EQ(v.preview, "no_preview") << "the test course has no picture";

    // The light, wind, snow and mirror keys turn their toggles.
    ASSERT_TRUE(bind_texture("slope_night", "herring"));
    // The light starts as sunny; the first press makes it cloudy and the second night.
    key('c');
    key('c');
    key('w');
    key('s');
    key('m');
    // The picture's name is the course's with the light added. The texture bound above stands in
    // for a real picture.
    EXPECT_EQ(get_race_select_view().preview, "slope_night") << "the course in the chosen light";
    key('\r');
    run_frames(10, mode_racing);
    const race_data& race = game_state.current_race;
    EXPECT_EQ(race.name, "Slope");
    EXPECT_EQ(race.conditions, race_night);
    EXPECT_EQ(race.windy, 1);
    EXPECT_EQ(race.mirrored, 1);
    EXPECT_EQ(race.snowing, 1);
    EXPECT_DOUBLE_EQ(race.time_req[0], 60) << "the par time";
    // Bindings outlive the test, and the others expect the slope to have no picture.
    unbind_texture("slope_night");

    key('q');
    EXPECT_EQ(get_game_over_outcome(), "Race aborted.");
    leave_result();
    run_race(30, 1);
    EXPECT_EQ(outcome, "") << "nothing saved before: nothing beaten";
    v = get_race_select_view();
    EXPECT_EQ(v.header, "Best result:");
    const auto result = saved("Slope", "__Practice_Event__", "__Practice_Cup__");
    ASSERT_TRUE(result);
    // The par time takes the place of the cup's limit: 100 * (60 - 30) + 200 * 1 = 3200.
    EXPECT_EQ(result->score, 100 * 30 + 200);
    EXPECT_EQ(game_state.current_race.conditions, race_night) << "the toggles as they were";
    // Both practice entries use the same course folder, so this shows that results are kept by the
    // race's name and not by its course.
    key(WSK_DOWN, 1);
    EXPECT_EQ(get_race_select_view().header, "") << "the other course has no result";
    key(27);
    EXPECT_EQ(game_state.mode, mode_game_type_select);
}

TEST_F(MenuScreensTest, WhileItsPausedTheMouseMovesTheCursorAndAClickResumes)
{
    enter_cup();
    key('\r');
    run_frames(10, mode_racing);
    key('p');
    ASSERT_EQ(game_state.mode, mode_paused);
    mouse_motion(100, 100);
    mouse_motion(120, 90, true);
    run_frames(1);
    EXPECT_EQ(game_state.mode, mode_paused);
    // The cursor's height is counted from the bottom: 480 - 90 = 390. The motion with the button
    // held counts like the one without.
    EXPECT_EQ(ui_get_mouse_position(), (point2{120, 390}));
    mouse_button(1, true, 120, 90);
    run_frames(1);
    EXPECT_EQ(game_state.mode, mode_racing);
}

// ---------------------------------------------------------------- game controller

// Where the player stands: the screen, and the choice it shows.
std::string menu_place()
{
    // The mode number alone serves for the main menu. The cup and race in game_state can be left
    // over from a screen visited before and would make two equal places look different.
    std::string place = std::to_string(game_state.mode);
    if (game_state.mode == mode_event_select) {
        const event_select_view v = get_event_select_view();
        place += " " + v.event + " / " + v.cup;
    } else if (game_state.mode != mode_game_type_select) {
        place += " " + game_state.current_cup + " / " + game_state.current_race.name;
    }
    return place;
}

TEST_F(MenuScreensTest, APadDrivesTheMenusAsTheirKeysDo)
{
    virtual_pad pad;
    plug_in(pad);

    // Negative, so that they cannot be mistaken for SDL's button numbers, which begin at 0.
    constexpr int stick_down = -1, stick_up = -2;
    struct pad_step {
        int input;   // a button, or the left stick pushed
        // The key that should do the same. A key of 0 means that the input has none and is left
        // out of the run by keys.
        int key, special;
    };
    const pad_step down{SDL_CONTROLLER_BUTTON_DPAD_DOWN, WSK_DOWN, 1};
    const pad_step right{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, WSK_RIGHT, 1};
    const pad_step push_down{stick_down, WSK_DOWN, 1}, push_up{stick_up, WSK_UP, 1};
    const pad_step a{SDL_CONTROLLER_BUTTON_A, '\r', 0}, b{SDL_CONTROLLER_BUTTON_B, 27, 0};
    const pad_step start{SDL_CONTROLLER_BUTTON_START, '\r', 0};
    const pad_step x{SDL_CONTROLLER_BUTTON_X, 0, 0}, back{SDL_CONTROLLER_BUTTON_BACK, 0, 0};
    struct menu_case {
        const char* what;
        int keys_first;   // a key pressed on the main menu first, or 0
        std::vector<pad_step> steps;
        int mode;
    };
    // Expected modes to watch: one cup down is locked, so A must stay in the event selection; and
    // the practice race is caught while still in the intro.
    const menu_case cases[] = {
        {"down then A on the main menu", 0, {down, a}, mode_race_select},
        {"Start on the main menu", 0, {start}, mode_event_select},
        {"the stick down a cup, then A", 'e', {push_down, a}, mode_event_select},
        {"the stick down and up, then Start", 'e', {push_down, push_up, start}, mode_race_select},
        {"the d-pad to the next event", 'e', {right}, mode_event_select},
        {"B back from the cups", 'e', {b}, mode_game_type_select},
        {"B back from the races", 'p', {b}, mode_game_type_select},
        {"down a course in practice, then A", 'p', {down, a}, mode_intro},
        {"X and Back do nothing in the menus", 'e', {x, back}, mode_event_select},
    };
    // Each case is played twice from the main menu, by keys and then by the pad, and must end at
    // the same place. The fixed mode is checked as well, so that two equally wrong runs do not
    // pass.
    for (const menu_case& c : cases) {
        go_to(mode_game_type_select);
        if (c.keys_first != 0) key(c.keys_first);
        for (const pad_step& step : c.steps) {
            if (step.key == 0) continue;
            key(step.key, step.special);
            // The release is sent too, which makes two frames a step, as many as press() and a
            // push of the stick take. Places passed through, such as the intro, would otherwise be
            // compared at different moments.
            key(step.key, step.special, true);
        }
        const std::string by_keys = menu_place();
        EXPECT_EQ(game_state.mode, c.mode) << c.what << " by keys";

        go_to(mode_game_type_select);
        if (c.keys_first != 0) key(c.keys_first);
        for (const pad_step& step : c.steps) {
            if (step.input >= 0) {
                press(pad, step.input);
                continue;
            }
            // Downwards is positive on SDL's vertical axis. The stick goes back to the middle
            // afterwards, so that a second push is a new one.
            pad.axis(SDL_CONTROLLER_AXIS_LEFTY, step.input == stick_down ? 30000 : -30000);
            turn();
            pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
            turn();
        }
        EXPECT_EQ(menu_place(), by_keys) << c.what;
    }
}

TEST_F(MenuScreensTest, APadDirectionHeldRepeatsAfterAPauseInTheScreenItWasPressedIn)
{
    virtual_pad pad;
    plug_in(pad);
    key('e');
    ASSERT_EQ(get_event_select_view().cup, "Cup A");
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    turn();
    EXPECT_EQ(get_event_select_view().cup, "Cup B");
    // 20 turns make 0.33 s and the next ten bring it to 0.5 s, so the two checks lie on either
    // side of the 0.4 s. Cup C is the last one, so further repeats would not show.
    turn(20);   // a third of a second
    EXPECT_EQ(get_event_select_view().cup, "Cup B") << "no repeat before 0.4 s";
    turn(10);
    EXPECT_EQ(get_event_select_view().cup, "Cup C") << "held: it repeats";
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    turn();

    // The stick held in a race, then paused: its repeats do not resume.
    key(27);
    key('p');
    key('\r');
    run_frames(10, mode_racing);
    ASSERT_EQ(game_state.mode, mode_racing);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    turn();
    press(pad, SDL_CONTROLLER_BUTTON_START);
    ASSERT_EQ(game_state.mode, mode_paused);
    // A full second, long enough for repeats to set in. A press resumes from the pause, so a
    // repeat taken for a press would bring the race back.
    turn(60);
    EXPECT_EQ(game_state.mode, mode_paused);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    turn();
    press(pad, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(game_state.mode, mode_racing) << "a press resumes";
}

TEST_F(MenuScreensTest, APadRacesWithItsStickTriggersAndButtons)
{
    virtual_pad pad;
    plug_in(pad);
    key('p');
    key('\r');
    run_frames(10, mode_racing);
    ASSERT_EQ(game_state.mode, mode_racing);
    // A reference to the live controls, so the checks read what the latest turn has set.
    const player_controls& c = game_state.players[0].controls;

    // 16384 is half of 32768, which gives exactly 0.5.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -16384);
    turn();
    EXPECT_DOUBLE_EQ(c.turn_factor, -0.5) << "the stick steers by how far it is pushed";
    // The stick is centred first, so that the full turn seen next can only come from the d-pad.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    turn();
    EXPECT_EQ(c.turn_factor, 1);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    turn();
    EXPECT_EQ(c.turn_factor, 0);

    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    turn();
    EXPECT_TRUE(c.braking) << "the right trigger brakes";
    // Let go by setting the axis to its lowest value, not to 0 as with the stick.
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    turn();
    EXPECT_FALSE(c.braking);
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    turn();
    EXPECT_TRUE(c.braking) << "so does B";
    EXPECT_EQ(game_state.mode, mode_racing) << "B is no escape in the race";
    // B is let go and A pressed before the same turn, so both changes arrive together.
    pad.button(SDL_CONTROLLER_BUTTON_B, false);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    turn();
    EXPECT_FALSE(c.braking);
    EXPECT_TRUE(c.jump_charging) << "A charges a jump";
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    turn();
    EXPECT_FALSE(c.jump_charging);
    // Either will do, as the frame that hears the release may already have turned the request into
    // a jump.
    EXPECT_TRUE(c.jump_requested || c.jumping) << "and fires it on release";

    press(pad, SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(game_state.mode, mode_paused) << "Start pauses";
    press(pad, SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(game_state.mode, mode_racing) << "and goes on";
    press(pad, SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_EQ(game_state.mode, mode_game_over) << "Back gives up";
    EXPECT_EQ(game_state.race_aborted, 1);
    // This press takes two frames right after the race has ended, well inside the second in which
    // the screen ignores input.
    press(pad, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(game_state.mode, mode_game_over) << "not in the result's first second";
    run_frames(61);
    press(pad, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(game_state.mode, mode_race_select) << "A goes on from the end of the race";
}

TEST_F(MenuScreensTest, UnpluggingTheDeviceInUsePausesTheRaceAndTheNextOnePluggedInIsUsed)
{
    for (const SDL_JoystickType type : {SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_JOYSTICK_TYPE_UNKNOWN}) {
        const bool as_gamepad = type == SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        virtual_pad pad(type);
        plug_in(pad, as_gamepad);
        // The first pass ends in a running race, so the second has to go back to the menu by
        // itself.
        go_to(mode_game_type_select);
        key('p');
        key('\r');
        run_frames(10, mode_racing);
        ASSERT_EQ(game_state.mode, mode_racing);
        // Shows that the race runs on undisturbed while the device is there, so the pause below
        // comes from the unplugging.
        turn(2);
        ASSERT_EQ(game_state.mode, mode_racing);

        // Unplugged here and not by the destructor, so that the game learns of it through its
        // event loop.
        ASSERT_TRUE(pad.unplug());
        turn();
        EXPECT_EQ(game_state.mode, mode_paused) << "type " << type;
        EXPECT_EQ(joystick_instance_id(), -1);
        turn(3);
        EXPECT_EQ(game_state.mode, mode_paused) << "it stays paused";

        // Always a controller, also after the raw joystick. It goes at the end of the pass, so the
        // next pass starts with no device in use.
        virtual_pad next;
        plug_in(next);
        press(next, SDL_CONTROLLER_BUTTON_A);
        EXPECT_EQ(game_state.mode, mode_racing) << "the pad plugged in next resumes";
    }
}

TEST_F(MenuScreensTest, ARawJoystickRacesByTheConfiguredAxesAndButtonsAndSaysNothingInTheMenus)
{
    virtual_pad stick(SDL_JOYSTICK_TYPE_UNKNOWN);
    plug_in(stick, false);
    // Brake and jump get buttons unlike those set at the end of the test, so the race shows that
    // the settings are followed.
    config_set_joystick_x_axis(0);
    config_set_joystick_brake_button(5);
    config_set_joystick_jump_button(7);
    // On a controller this button would choose the first entry of the main menu.
    stick.button(SDL_CONTROLLER_BUTTON_A, true);
    turn();
    EXPECT_EQ(game_state.mode, mode_game_type_select) << "no controller: its buttons are no keys";
    stick.button(SDL_CONTROLLER_BUTTON_A, false);

    key('p');
    key('\r');
    run_frames(10, mode_racing);
    ASSERT_EQ(game_state.mode, mode_racing);
    const player_controls& c = game_state.players[0].controls;
    stick.axis(0, 16384);
    stick.button(5, true);
    stick.button(7, true);
    turn();
    EXPECT_DOUBLE_EQ(c.turn_factor, 0.5);
    EXPECT_TRUE(c.braking);
    EXPECT_TRUE(c.jump_charging);
    stick.button(5, false);
    stick.button(1, true);   // B of a pad, nothing here
    turn();
    EXPECT_FALSE(c.braking);
    // SetUp() does not touch these settings, so they are moved off this test's buttons for the
    // tests that follow.
    config_set_joystick_brake_button(2);
    config_set_joystick_jump_button(3);
}

// ---------------------------------------------------------------- retry

// The retry key pressed and released in the current screen; a restarted
// race is under way two frames later (the intro's, then racing's first).
void press_retry()
{
    // Takes the first key of the retry key's list. No frame is run here, unlike in key(), so that
    // callers can count the frames until the race is under way again.
    const key_code retry = parse_key_list(retry_key_name).at(0);
    dispatch_key(retry.code, retry.special, 0, 0, 0);
    dispatch_key(retry.code, retry.special, 1, 0, 0);
}

TEST_F(MenuScreensTest, InACupARetryCostsALifeAsALostRaceDoes)
{
    enter_cup();
    key('\r');
    run_frames(10, mode_racing);
    ASSERT_EQ(game_state.mode, mode_racing);
    // Compared after the three restarts, to show that the loaded course was used again.
    const unsigned generation = get_course_generation();

    // From the race under way, from the pause and from the end of a lost
    // race: each a life, and the same race at once.
    struct step {
        const char* where;
        int lives_after;
    };
    // From four lives, each restart leaves one fewer. The steps build on each other: every one
    // begins in the race that the one before restarted.
    for (const step& s : {step{"racing", 3}, step{"paused", 2}, step{"game over", 1}}) {
        SCOPED_TRACE(s.where);
        if (std::string(s.where) == "paused") key('p');
        if (std::string(s.where) == "game over") {
            game_state.time = 150;
            request_game_mode(mode_game_over);
            run_frames(1);
            ASSERT_EQ(game_state.mode, mode_game_over);
        }
        press_retry();
        // Exactly two frames, one for the intro and one for the race. As 2 is also what
        // run_frames() returns when the race never comes, the mode is checked next.
        EXPECT_EQ(run_frames(2, mode_racing), 2);
        ASSERT_EQ(game_state.mode, mode_racing);
        EXPECT_EQ(game_state.players[0].lives, s.lives_after);
        EXPECT_EQ(game_state.current_race.name, "Race One");
        // Less than one frame's 0.0167 s, so the time of the earlier run has not been carried
        // over.
        EXPECT_LT(game_state.time, 1e-6) << "the clock starts again";
    }
    EXPECT_EQ(get_course_generation(), generation) << "the course is not loaded again";
    const auto lost = saved("Race One");
    ASSERT_TRUE(lost) << "the lost race's result is kept, as any lost race's";
    EXPECT_DOUBLE_EQ(lost->time, 150);

    // The last life: the retry takes it, and the race selection says so;
    // coming back from it books nothing more.
    press_retry();
    run_frames(2);
    ASSERT_EQ(game_state.mode, mode_race_select);
    EXPECT_EQ(game_state.players[0].lives, 0);
    const race_select_view v = get_race_select_view();
    EXPECT_EQ(v.selected, "Race One");
    EXPECT_EQ(v.header, "You don't have any lives left.");
    EXPECT_FALSE(v.race_enabled);
}

TEST_F(MenuScreensTest, ARetryAfterAWinOpensTheNextRaceInstead)
{
    enter_cup();
    // 50 s wins Race One. The retry key then must not run it again, nor cost a life.
    race_to_result(50);
    press_retry();
    run_frames(2);
    ASSERT_EQ(game_state.mode, mode_race_select);
    const race_select_view v = get_race_select_view();
    EXPECT_EQ(v.selected, "Race Two");
    EXPECT_TRUE(v.race_enabled);
    EXPECT_EQ(game_state.players[0].lives, 4);
    EXPECT_TRUE(saved("Race One")) << "booked once";
    // Reads the files again, so the second check does not rest on what is in memory.
    init_saved_games();
    EXPECT_TRUE(saved("Race One")) << "and on disk at once, as every booked race";
    key(WSK_UP, 1);
    EXPECT_EQ(get_race_select_view().header, "Race won! Your result:");
}

TEST_F(MenuScreensTest, InPracticeARetryIsFreeAndKeepsTheChosenLight)
{
    key('p');
    key('c');
    key('\r');
    run_frames(10, mode_racing);
    ASSERT_EQ(game_state.mode, mode_racing);
    press_retry();
    run_frames(2);
    ASSERT_EQ(game_state.mode, mode_racing);
    EXPECT_EQ(game_state.current_race.conditions, race_cloudy);

    // A finished run is saved before the next one starts.
    game_state.time = 30;
    request_game_mode(mode_game_over);
    run_frames(1);
    // Pressed one frame after the end of the race: the retry key does not have to wait out the
    // second that other keys do.
    press_retry();
    run_frames(2);
    ASSERT_EQ(game_state.mode, mode_racing);
    const auto result = saved("Slope", "__Practice_Event__", "__Practice_Cup__");
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->time, 30);
    key('q');
    leave_result();
    EXPECT_EQ(game_state.mode, mode_race_select);
    EXPECT_EQ(get_race_select_view().selected, "Slope");
}

TEST_F(MenuScreensTest, TheRetryKeyIsFreeInEveryRaceScreen)
{
    // No racing control, pause or end-of-race key takes it by default.
    const key_code retry = parse_key_list(retry_key_name).at(0);
    // Each setting can name several keys, so every list is taken apart and its keys compared one
    // by one.
    for (const std::string& keys : {config_get_quit_key(), config_get_turn_left_key(), config_get_turn_right_key(),
                                    config_get_trick_modifier_key(), config_get_brake_key(), config_get_paddle_key(),
                                    config_get_behind_view_key(), config_get_follow_view_key(),
                                    config_get_above_view_key(), config_get_screenshot_key(), config_get_pause_key(),
                                    config_get_reset_key(), config_get_jump_key()}) {
        for (const key_code& k : parse_key_list(keys)) EXPECT_FALSE(k == retry) << keys;
    }
}

// ---------------------------------------------------------------- player courses

TEST_F(MenuScreensTest, APlayersOwnCourseIsListedInPracticeWithItsPictureAndRaced)
{
    // The player's folder: a course of his own, and folders that cannot be
    // listed or will not load.
    test_data_dir mine;
    const std::string slope_script = "kiv_course_dim 40 150\nkiv_angle 25\nkiv_start_pt 20 3\n"
                                     "kiv_elev elev.rgb\nkiv_terrain terrain.rgb\nkiv_trees trees.rgb\n";
    // Makes a folder complete enough to load. The cases below then spoil or add one thing each, so
    // that only this can be the cause of what happens.
    const auto add_slope = [&](const std::string& course, const std::string& script) {
        mine.add_course(course, script);
        mine.add_image(course, "elev.rgb", make_test_image(9, 31, 1, 127));
        mine.add_image(course, "terrain.rgb", make_test_image(9, 31, 1, 255));
        mine.add_image(course, "trees.rgb", make_test_image(9, 31, 3, 0));
    };
    // Creates the folder when needed, so a course can be made that has a listing and no script.
    const auto write = [&](const std::string& course, const std::string& file, const std::string& text) {
        std::filesystem::create_directories(mine.course_dir(course));
        std::ofstream(mine.course_dir(course) + "/" + file) << text;
    };
    add_slope("my_run", slope_script);
    write("my_run", "practice.txt", "-name {My Run} -description {Mine.} -par_time 45\n");
    mine.add_image("my_run", "preview_sunny.rgb", make_test_image(8, 8, 3, 200));
    add_slope("plain_folder", slope_script);                  // no listing: listed by its folder
    add_slope("slope", slope_script);                         // an installed course's name
    add_slope("same_name", slope_script);
    write("same_name", "practice.txt", "-name {Slope}");      // a listed course's name
    add_slope("bad_listing", slope_script);
    write("bad_listing", "practice.txt", "-name {unclosed");
    add_slope("odd_listing", slope_script);
    write("odd_listing", "practice.txt", "-name x -colour red");
    write("no_script", "practice.txt", "-name {No Script}");
    // This course and the next have faults that show only on loading. Listing must still take
    // them, as it runs no script and reads no height picture.
    add_slope("broken_script", slope_script + "kiv_no_such_command\n");
    add_slope("broken_images", slope_script);
    // Has to come after add_slope(), whose good picture it overwrites.
    write("broken_images", "elev.rgb", "not a picture");
    write(".hidden", "course.tcl", "");

    CaptureStderr();
    const int added = add_player_courses(mine.path() + "/courses");
    const std::string warnings = GetCapturedStderr();
    // The four are my_run, plain_folder, broken_script and broken_images.
    EXPECT_EQ(added, 4);
    for (const char* skipped : {"slope", "same_name", "bad_listing", "odd_listing", "no_script"}) {
        EXPECT_NE(warnings.find("Player course `" + std::string(skipped) + "'"), std::string::npos)
            << skipped << " is skipped with a warning naming it: " << warnings;
    }
    EXPECT_EQ(warnings.find("hidden"), std::string::npos) << warnings;

    // Practice: the installed courses, then the player's in folder order.
    key('p');
    std::vector<std::string> listed;
    // Two installed courses and four added ones make six rows. The order goes by folder name, so
    // "My Run" stands where my_run belongs.
    for (int k = 0; k < 6; k++) {
        listed.push_back(get_race_select_view().selected);
        key(WSK_DOWN, 1);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Slope", "Slope Again", "broken_images", "broken_script", "My Run",
                                                "plain_folder"}));

    // The broken ones fail to load, are said to and leave the game going.
    for (const char* broken : {"broken_images", "broken_script"}) {
        SCOPED_TRACE(broken);
        // Six steps up reach the top from any row, as the list does not wrap. The search down is
        // bounded in the same way, in case the name is missing.
        for (int k = 0; k < 6; k++) key(WSK_UP, 1);
        for (int k = 0; k < 6 && get_race_select_view().selected != broken; k++) key(WSK_DOWN, 1);
        ASSERT_EQ(get_race_select_view().selected, broken);
        CaptureStderr();
        key('\r');
        run_frames(3);
        const std::string errors = GetCapturedStderr();
        ASSERT_EQ(game_state.mode, mode_race_select);
        EXPECT_NE(errors.find("couldn't load course " + std::string(broken)), std::string::npos) << errors;
        EXPECT_EQ(get_race_select_view().header, "This race's course couldn't be loaded.");
    }

    // The loop ended on broken_script, and My Run is the row below it.
    key(WSK_DOWN, 1);
    race_select_view v = get_race_select_view();
    ASSERT_EQ(v.selected, "My Run");
    EXPECT_EQ(v.preview, "my_run_sunny");
    key('c');
    EXPECT_EQ(get_race_select_view().preview, "my_run") << "the sunny picture stands for the other lights";
    key('\r');
    run_frames(10, mode_racing);
    ASSERT_EQ(game_state.mode, mode_racing) << "the player's course loads from his folder";
    EXPECT_DOUBLE_EQ(game_state.current_race.time_req[0], 45) << "its par time";
    game_state.time = 30;
    request_game_mode(mode_game_over);
    run_frames(1);
    leave_result();
    const auto result = saved("My Run", "__Practice_Event__", "__Practice_Cup__");
    ASSERT_TRUE(result);
    // No herring, and 15 s under the par time of 45: 1500 points.
    EXPECT_EQ(result->score, 100 * (45 - 30));

    // The folder belongs to this test alone and SetUp() resets neither this setting nor the
    // textures bound for its picture, so the test undoes them itself.
    set_player_courses_dir("");
    unbind_texture("my_run");
    unbind_texture("my_run_sunny");
}

// ---------------------------------------------------------------- broken data

TEST_F(MenuScreensTest, ARaceOnAMissingCourseIsReportedAndTheCupKept)
{
    // Takes the place of the events from SetUp(). The second race names a course that has no
    // folder.
    load_events(R"(kiv_events {{-name {Test Event} -icon herring -cups {{-name {Cup A} -icon herring -races {
        {-course slope -name {Race One} -herring {0 0 0 0} -time {100 100 100 100} -score {0 0 0 0}}
        {-course no_such_course -name {Lost Race} -herring {0 0 0 0} -time {100 100 100 100} -score {0 0 0 0}}
    }}}}})");
    enter_cup();
    // Wins the first race, so that the one with the missing course is open and selected.
    run_race(50);
    ASSERT_EQ(get_race_select_view().selected, "Lost Race");
    CaptureStderr();
    key('\r');
    run_frames(3);
    const std::string errors = GetCapturedStderr();
    ASSERT_EQ(game_state.mode, mode_race_select);
    EXPECT_NE(errors.find("couldn't load course no_such_course"), std::string::npos) << errors;
    const race_select_view v = get_race_select_view();
    EXPECT_EQ(v.selected, "Lost Race") << "the cup's progress is kept";
    EXPECT_EQ(v.header, "This race's course couldn't be loaded.");
    // The race was open before the attempt; the failed load is what closes it. Race One's result
    // must still be shown below.
    EXPECT_FALSE(v.race_enabled);
    EXPECT_EQ(v.preview, "no_preview");
    EXPECT_EQ(game_state.players[0].lives, 4) << "no life lost for it";
    key(WSK_UP, 1);
    EXPECT_EQ(get_race_select_view().header, "Race won! Your result:");
}

TEST_F(MenuScreensTest, EmptyListsShowWhatIsMissing)
{
    load_events(R"(kiv_events {
        {-name {Empty Event} -icon herring -cups {}}
        {-name {Event} -icon herring -cups {{-name {Empty Cup} -icon herring -races {}}}}
    })");
    // The warning is written as the screen is entered, so the capture has to start before the key.
    CaptureStderr();
    key('e');
    std::string errors = GetCapturedStderr();
    EXPECT_NE(errors.find("Event `Empty Event' has no cups"), std::string::npos) << errors;
    event_select_view v = get_event_select_view();
    EXPECT_EQ(v.status, "This event has no cups");
    EXPECT_FALSE(v.continue_enabled);
    // Neither return nor an arrow may go wrong on a list without rows.
    key('\r');
    key(WSK_DOWN, 1);
    EXPECT_EQ(game_state.mode, mode_event_select);

    key(WSK_RIGHT, 1);
    v = get_event_select_view();
    EXPECT_EQ(v.cup, "Empty Cup");
    // A cup without races can still be entered; the race selection is where it is reported.
    EXPECT_TRUE(v.continue_enabled);
    CaptureStderr();
    key('\r');
    errors = GetCapturedStderr();
    ASSERT_EQ(game_state.mode, mode_race_select);
    EXPECT_NE(errors.find("Cup `Empty Cup' has no races"), std::string::npos) << errors;
    const race_select_view r = get_race_select_view();
    EXPECT_EQ(r.selected, "");
    EXPECT_EQ(r.header, "There are no races in this cup.");
    EXPECT_FALSE(r.race_enabled);
    key(WSK_DOWN, 1);
    key(WSK_UP, 1);
    key('\r');
    run_frames(5);
    EXPECT_EQ(game_state.mode, mode_race_select);
    key(27);
    EXPECT_EQ(game_state.mode, mode_event_select);

    // No events and no open courses at all.
    load_events("kiv_events {}");
    go_to(mode_game_type_select);
    CaptureStderr();
    key('e');
    errors = GetCapturedStderr();
    EXPECT_NE(errors.find("There are no events to enter"), std::string::npos) << errors;
    EXPECT_EQ(get_event_select_view().status, "There are no events to enter");
    key(WSK_RIGHT, 1);
    key('\r');
    EXPECT_EQ(game_state.mode, mode_event_select);
    key(27);
    CaptureStderr();
    key('p');
    errors = GetCapturedStderr();
    EXPECT_NE(errors.find("There are no courses open for practice"), std::string::npos) << errors;
    EXPECT_EQ(get_race_select_view().header, "There are no courses to practise on.");
    key('\r');
    EXPECT_EQ(game_state.mode, mode_race_select);
}

TEST_F(MenuScreensTest, APreviewThatCannotBeLoadedFallsBackToNoPreview)
{
    // The theme script against a data folder whose picture of the slope is
    // broken.
    temp_dir theme;
    std::filesystem::create_directories(theme.file("textures/previews"));
    write_file(theme.file("textures/previews/slope_sunny.rgb"), "not a picture");
    const std::string cwd = std::filesystem::current_path();
    // Makes the script find the broken picture in the temporary folder. The other pictures are not
    // there, which is why the checks look only for this one's name.
    std::filesystem::current_path(theme.path());
    CaptureStderr();
    const int status = game_env->eval("source " GLISSORA_SOURCE_DIR "/data/theme.tcl");
    const std::string errors = GetCapturedStderr();
    // Put back before anything is checked, as the working directory belongs to the whole process
    // and later tests need it.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(status, TCL_OK) << game_env->result();
    EXPECT_EQ(errors.find("slope_sunny.rgb"), std::string::npos) << "course pictures are read when shown";

    // Shown, it is read, found broken and said once; the menu falls back.
    CaptureStderr();
    key('p');
    EXPECT_EQ(get_race_select_view().preview, "no_preview");
    texture_object id = 0;
    EXPECT_FALSE(get_texture_binding("slope_sunny", &id));
    EXPECT_FALSE(get_texture_binding("slope", &id));
    const std::string shown = GetCapturedStderr();
    EXPECT_NE(shown.find("slope_sunny.rgb"), std::string::npos) << "the loader says which: " << shown;
    // The first and the last place of the name are the same, so it was written once only.
    EXPECT_EQ(shown.find("slope_sunny.rgb"), shown.rfind("slope_sunny.rgb")) << shown;
}

TEST_F(MenuScreensTest, EveryScreenDrawsInATinyWindow)
{
    const int screens[] = {mode_game_type_select, mode_event_select, mode_race_select, mode_credits, mode_splash};
    for (int size : {0, 1, 7}) {
        for (int mode : screens) {
            // In practice the race selection has courses to show without a cup having been chosen
            // first.
            game_state.practice_mode = 1;
            go_to(mode);
            // The screen is entered at full size and then shrunk, so it must lay itself out again
            // while it is up. The window is enlarged before the next screen is entered.
            reshape(size, size);
            run_frames(3);
            EXPECT_EQ(game_state.mode, mode) << size;
            // The splash and the credits are left out because a click leaves them.
            if (mode != mode_splash && mode != mode_credits) click(0, 0);
            reshape(640, 480);
            go_to(mode_game_type_select);
        }
    }
    // The end of a race too.
    enter_cup();
    key('\r');
    run_frames(10, mode_racing);
    // Shrunk during the race, so that the end-of-race screen is entered, and not only redrawn, in
    // a window of one pixel.
    reshape(1, 1);
    key('q');
    ASSERT_EQ(game_state.mode, mode_game_over);
    run_frames(3);
    leave_result();
    EXPECT_EQ(game_state.mode, mode_race_select);
}
