// The window layer's event loop, fed with real SDL events.
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "render/image.h"
#include "runtime/startup.h"
#include "runtime/winsys.h"
#include "test_support.h"

namespace {

// Pushes hand-made SDL events into the queue, runs turns of the window layer's loop and compares
// what its handlers recorded with what should have arrived. The recording handlers append to
// file-level vectors, which the fixture empties before a test. One window and one script
// environment serve the whole fixture suite, so a test that changes window state has to put it
// back. Tests that end the process run as death tests in a child, and the icon conversion and size
// fitting are checked by calling their functions directly.
struct key_event {
    int key, special, release;
    bool operator==(const key_event&) const = default;
};

std::vector<key_event> keys;
std::vector<std::pair<int, int>> drags, hovers, reshapes;
// An entry holds button, state, x and y, in that order.
std::vector<std::vector<int>> buttons;

void record_key(int key, int special, int release, int, int) { keys.push_back({key, special, release}); }
void record_drag(int x, int y) { drags.emplace_back(x, y); }
void record_hover(int x, int y) { hovers.emplace_back(x, y); }
void record_reshape(int w, int h) { reshapes.emplace_back(w, h); }
void record_button(int b, int s, int x, int y) { buttons.push_back({b, s, x, y}); }

class WinsysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The environment is created before the window opens and deleted after it closes, so it
        // outlives the window.
        env_ = new script_env;
        config_set_fullscreen(false);
        winsys_open_window(nullptr, nullptr, "winsys test");
        winsys_set_key_handler(record_key);
        winsys_set_drag_handler(record_drag);
        winsys_set_hover_handler(record_hover);
        winsys_set_reshape_handler(record_reshape);
        winsys_set_button_handler(record_button);
    }
    static void TearDownTestSuite()
    {
        winsys_close_window();
        delete env_;
    }
    void SetUp() override
    {
        winsys_set_key_repeat(false);
        // Draining comes before the clearing because the drained events still reach the handlers
        // and would otherwise be left in the lists.
        drain();
        keys.clear();
        drags.clear();
        hovers.clear();
        reshapes.clear();
        buttons.clear();
    }

    static void drain()
    {
        // SDL may queue window events of its own after the window opened.
        for (int i = 0; i < 5; i++) winsys_loop_turn();
    }

    static void push_key(SDL_Keycode sym, bool down, bool repeat = false, Uint16 mod = KMOD_NONE)
    {
        // A local event is enough, since SDL_PushEvent copies it into the queue.
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }

    // Sends a press and a release and handles both in a single loop turn. It clears the list
    // first, so the result holds this key's events alone, and an empty result means the key was
    // dropped.
    static std::vector<key_event> deliver(SDL_Keycode sym)
    {
        keys.clear();
        push_key(sym, true);
        push_key(sym, false);
        winsys_loop_turn();
        return keys;
    }

    static script_env* env_;
};

script_env* WinsysTest::env_ = nullptr;

TEST_F(WinsysTest, EverySpecialKeyArrivesWithItsCode)
{
    struct case_t { SDL_Keycode sym; int code; };
    // These 30 codes fill 266 to 281 and 294 to 307; the two loops below supply the ranges between
    // and before them.
    std::vector<case_t> cases = {
        {SDLK_KP_PERIOD, 266}, {SDLK_KP_DIVIDE, 267}, {SDLK_KP_MULTIPLY, 268}, {SDLK_KP_MINUS, 269},
        {SDLK_KP_PLUS, 270},   {SDLK_KP_ENTER, 271},  {SDLK_KP_EQUALS, 272},   {SDLK_UP, 273},
        {SDLK_DOWN, 274},      {SDLK_RIGHT, 275},     {SDLK_LEFT, 276},        {SDLK_INSERT, 277},
        {SDLK_HOME, 278},      {SDLK_END, 279},       {SDLK_PAGEUP, 280},      {SDLK_PAGEDOWN, 281},
        {SDLK_F13, 294},       {SDLK_F14, 295},       {SDLK_F15, 296},         {SDLK_NUMLOCKCLEAR, 297},
        {SDLK_CAPSLOCK, 298},  {SDLK_SCROLLLOCK, 299}, {SDLK_RSHIFT, 300},     {SDLK_LSHIFT, 301},
        {SDLK_RCTRL, 302},     {SDLK_LCTRL, 303},     {SDLK_RALT, 304},        {SDLK_LALT, 305},
        {SDLK_RGUI, 306},      {SDLK_LGUI, 307},
    };
    const SDL_Keycode keypad[10] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                    SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};
    // Keypad digits take 256 to 265, so keypad 5 gives 256 + 5 = 261.
    for (int i = 0; i < 10; i++) cases.push_back({keypad[i], 256 + i});
    const SDL_Keycode function_keys[12] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4,  SDLK_F5,  SDLK_F6,
                                           SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12};
    // F1 to F12 take 282 to 293, directly below F13 at 294.
    for (int i = 0; i < 12; i++) cases.push_back({function_keys[i], 282 + i});
    // 30 listed keys, 10 digits and 12 function keys make 52, one for each code from 256 to 307.
    ASSERT_EQ(cases.size(), 52u);

    for (const case_t& c : cases) {
        // Both events carry special = 1; release is 0 for the press and 1 for the release.
        const std::vector<key_event> expected = {{c.code, 1, 0}, {c.code, 1, 1}};
        EXPECT_EQ(deliver(c.sym), expected) << "SDL key " << SDL_GetKeyName(c.sym);
    }
}

TEST_F(WinsysTest, OrdinaryKeysArriveAsThemselves)
{
    // Ordinary keys keep their SDL key code and have special = 0. Delete belongs here with 127,
    // although Insert next to it is a special key.
    EXPECT_EQ(deliver(SDLK_a), (std::vector<key_event>{{97, 0, 0}, {97, 0, 1}}));
    EXPECT_EQ(deliver(SDLK_ESCAPE), (std::vector<key_event>{{27, 0, 0}, {27, 0, 1}}));
    EXPECT_EQ(deliver(SDLK_RETURN), (std::vector<key_event>{{13, 0, 0}, {13, 0, 1}}));
    EXPECT_EQ(deliver(SDLK_DELETE), (std::vector<key_event>{{127, 0, 0}, {127, 0, 1}}));
}

TEST_F(WinsysTest, KeysWithoutACodeNeverArrive)
{
    // F16 is the first function key past the mapped ones. The raw values 0 and 0x142 (322) lie
    // outside the special codes and must not be passed through as ordinary keys either.
    for (SDL_Keycode sym : std::initializer_list<SDL_Keycode>{SDLK_PRINTSCREEN, SDLK_PAUSE, SDLK_APPLICATION, SDLK_POWER, SDLK_F16, SDLK_F24,
                            SDLK_MUTE, SDLK_AUDIONEXT, static_cast<SDL_Keycode>(0), static_cast<SDL_Keycode>(0x142)}) {
        EXPECT_TRUE(deliver(sym).empty()) << "SDL key " << sym;
    }
}

TEST_F(WinsysTest, HeldKeyWithRepeatOffGivesOnePressAndOneRelease)
{
    push_key(SDLK_j, true);
    // Six events go in, a press, four repeats and a release, and the four repeats must be dropped.
    for (int i = 0; i < 4; i++) push_key(SDLK_j, true, true);
    push_key(SDLK_j, false);
    winsys_loop_turn();
    EXPECT_EQ(keys, (std::vector<key_event>{{'j', 0, 0}, {'j', 0, 1}}));

    keys.clear();
    // With repeat on, the press and its repeat both arrive, hence two entries. SetUp switches
    // repeat off again for the next test.
    winsys_set_key_repeat(true);
    push_key(SDLK_j, true);
    push_key(SDLK_j, true, true);
    winsys_loop_turn();
    EXPECT_EQ(keys.size(), 2u);
}

TEST_F(WinsysTest, AltReturnTogglesFullscreenAndIsNotDelivered)
{
    // The toggle is checked from a windowed start, and the second Alt+Return below returns the
    // shared window to that state.
    ASSERT_FALSE(config_get_fullscreen());
    push_key(SDLK_RETURN, true, false, KMOD_LALT);
    winsys_loop_turn();
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(config_get_fullscreen());

    // Just the press is swallowed: the release of the same key, with Alt still down, reaches the
    // handler.
    push_key(SDLK_RETURN, false, false, KMOD_LALT);
    winsys_loop_turn();
    EXPECT_EQ(keys, (std::vector<key_event>{{13, 0, 1}}));

    keys.clear();
    // The right Alt key must work as well as the left.
    push_key(SDLK_RETURN, true, false, KMOD_RALT);
    winsys_loop_turn();
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(config_get_fullscreen());
    drain();
}

TEST_F(WinsysTest, MouseMotionGoesToDragOnlyWithAButtonHeld)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 10;
    event.motion.y = 20;
    SDL_PushEvent(&event);
    // The same event is reused, so y stays 20 and the drag is expected at (30, 20).
    event.motion.state = SDL_BUTTON_LMASK;
    event.motion.x = 30;
    SDL_PushEvent(&event);
    event.type = SDL_MOUSEBUTTONDOWN;
    // SDL_Event is a union, so the button fields are filled in anew after the motion event. The
    // release below changes only type and state and keeps the button and position.
    event.button.button = SDL_BUTTON_RIGHT;
    event.button.state = SDL_PRESSED;
    event.button.x = 5;
    event.button.y = 6;
    SDL_PushEvent(&event);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    SDL_PushEvent(&event);
    winsys_loop_turn();

    // The display is shared with other tests: a pointer they warp over
    // this window may add a hover of its own, which says nothing here.
    std::erase_if(hovers, [](const std::pair<int, int>& at) { return at != std::pair{10, 20} && at != std::pair{30, 20}; });
    // The filter keeps (30, 20), so a drag that also reached the hover handler would still show up
    // here.
    EXPECT_EQ(hovers, (std::vector<std::pair<int, int>>{{10, 20}}));
    EXPECT_EQ(drags, (std::vector<std::pair<int, int>>{{30, 20}}));
    // SDL numbers the right button 3; the state is 1 for the press and 0 for the release.
    EXPECT_EQ(buttons, (std::vector<std::vector<int>>{{3, 1, 5, 6}, {3, 0, 5, 6}}));
}

TEST_F(WinsysTest, EachSizeChangeReachesTheReshapeHandlerOnce)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    event.window.data1 = 800;
    event.window.data2 = 600;
    SDL_PushEvent(&event);
    // The move event still carries 800 and 600, so treating it as a size change would record a
    // second reshape.
    event.window.event = SDL_WINDOWEVENT_MOVED;
    SDL_PushEvent(&event);
    winsys_loop_turn();
    EXPECT_EQ(reshapes, (std::vector<std::pair<int, int>>{{800, 600}}));
}

int display_calls, idle_calls;
void count_display() { display_calls++; }
void count_idle() { idle_calls++; }

TEST_F(WinsysTest, RedisplayRequestChoosesTheDisplayHandlerOnce)
{
    display_calls = idle_calls = 0;
    winsys_set_display_handler(count_display);
    winsys_set_idle_handler(count_idle);
    // One request is followed by two turns: the first uses it up on the display handler, and the
    // second, with nothing requested, calls the idle handler.
    winsys_request_redisplay();
    winsys_loop_turn();
    winsys_loop_turn();
    EXPECT_EQ(display_calls, 1);
    EXPECT_EQ(idle_calls, 1);
    // The handlers are removed so that loop turns in later tests no longer call them.
    winsys_set_display_handler(nullptr);
    winsys_set_idle_handler(nullptr);
}

// Writes to stderr because that is the stream a death test matches against its pattern.
void say_exit(int code) { fprintf(stderr, "exit handler %d\n", code); }

TEST(WinsysExitTest, QuitRunsTheExitHandlerThenExitsWithItsCode)
{
    EXPECT_EXIT(
        {
            winsys_atexit(say_exit);
            winsys_quit(3);
        },
        ::testing::ExitedWithCode(3), "^exit handler 3\n$");
}

TEST(WinsysExitTest, QuitRequestEventExitsWithZero)
{
    // The child opens its own window and receives the quit event through the normal loop. The
    // pattern has no leading ^, so output from opening the window may precede the handler's line.
    EXPECT_EXIT(
        {
            script_env env;
            config_set_fullscreen(false);
            winsys_open_window(nullptr, nullptr, "quit test");
            winsys_atexit(say_exit);
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
            winsys_run_event_loop();
        },
        ::testing::ExitedWithCode(0), "exit handler 0\n$");
}

TEST(WinsysExitTest, SecondAtexitIsAnInternalCheck)
{
    EXPECT_DEATH(
        {
            winsys_atexit(say_exit);
            winsys_atexit(say_exit);
        },
        "winsys_atexit called twice");
}

}  // namespace

// The window's icon comes from the generated data; a picture stored from
// the bottom row up reaches the window top row first, widened to RGBA.
TEST_F(WinsysTest, TheWindowTakesTheGamesIconTopRowFirst)
{
    // Grey is copied into red, green and blue and the alpha is kept, so the top row's 30, 40
    // becomes 30, 30, 30, 40.
    rgb_image grey_alpha;
    grey_alpha.width = 1;
    grey_alpha.height = 2;
    grey_alpha.channels = 2;
    grey_alpha.data = {10, 20, 0, 0, 30, 40, 0, 0};   // bottom row, then top row (rows padded to 4 bytes)
    EXPECT_EQ(window_icon_rgba(grey_alpha), (std::vector<unsigned char>{30, 30, 30, 40, 10, 10, 10, 20}));

    // Two RGB pixels take 6 bytes, padded to 8. The two padding zeros must not reach the result,
    // and the missing alpha becomes 255.
    rgb_image colour;
    colour.width = 2;
    colour.height = 1;
    colour.channels = 3;
    colour.data = {1, 2, 3, 4, 5, 6, 0, 0};
    EXPECT_EQ(window_icon_rgba(colour), (std::vector<unsigned char>{1, 2, 3, 255, 4, 5, 6, 255}));

    config_set_data_dir(GLISSORA_BUILD_DIR "/data");
    EXPECT_TRUE(set_window_icon());
    // A missing data directory makes the call return false instead of ending the program.
    config_set_data_dir(GLISSORA_BUILD_DIR "/no such data");
    EXPECT_FALSE(set_window_icon());
}

// A window too large for the display keeps its shape at the largest size
// that fits; one that fits, or a size that is no size, is left alone.
TEST(WinsysFitSize, TheSideThatOverflowsMostSetsTheScale)
{
    // The smaller of the two ratios sets the scale. For 1600x1200 in 1280x720 they are 0.8 and
    // 0.6, and 0.6 gives 960x720. For 100000x1 the height would scale to about 0.01 and is raised
    // to 1. The two-billion sizes fit in an int, but their product with a room side does not fit
    // in 32 bits. A zero width or an empty room returns false with the size unchanged.
    const struct {
        int width, height, room_width, room_height;
        bool fitted;
        int fitted_width, fitted_height;
    } cases[] = {
        {1600, 1200, 1280, 720, true, 960, 720},     // too tall more than too wide
        {1920, 1080, 1280, 1024, true, 1280, 720},   // too wide only
        {1000, 900, 1280, 720, true, 800, 720},      // too tall only
        {2560, 1440, 1280, 720, true, 1280, 720},    // the room's own shape
        {1280, 720, 1280, 720, false, 1280, 720},    // exactly the room
        {640, 480, 1280, 720, false, 640, 480},
        {100000, 1, 1280, 720, true, 1280, 1},       // never below one pixel
        {2000000000, 2000000000, 1280, 720, true, 720, 720},
        {0, 480, 1280, 720, false, 0, 480},
        {1600, 1200, 0, 0, false, 1600, 1200},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that both outputs are written even when the function returns
        // false.
        int width = -1, height = -1;
        EXPECT_EQ(winsys_fit_size(c.width, c.height, c.room_width, c.room_height, &width, &height), c.fitted)
            << c.width << "x" << c.height;
        EXPECT_EQ(width, c.fitted_width) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.fitted_height) << c.width << "x" << c.height;
    }
}
