// The UI manager and the widgets driven through the window layer's mouse
// handlers: dispatch and its stop on a mode change, the cursor, the
// redisplay flag, the buttons' press-and-release logic, the toggles, the
// list box at both ends of its list, the text area's wrapping and
// scrolling, and the menu snow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/config.h"
#include "foundation/containers.h"
#include "foundation/diag.h"
#include "render/fonts.h"
#include "render/textures.h"
#include "test_support.h"
#include "ui/button.h"
#include "ui/listbox.h"
#include "ui/ssbutton.h"
#include "ui/textarea.h"
#include "ui/ui_mgr.h"
#include "ui/ui_snow.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Also the configured y resolution, so turning y over in the helpers matches what the UI manager
// does with it.
constexpr int window_height = 480;
constexpr const char* text_font = "ui_test_text";

// The hooks installed in SetUp read pending and clock_now and count into redisplays, so a test
// steers the UI manager by assigning to these.
bool pending = false;
int redisplays = 0;
double clock_now = 0;

// The game's own font from the generated data folder, bound for the tests.
class UiTest : public ::testing::Test {
protected:
    // Runs before the first test of each suite. The GL context has to exist before textures are
    // loaded, and the font needs its texture under the same name before it can be bound. A failed
    // assertion returns from here early, leaving the later bindings unmade.
    static void SetUpTestSuite()
    {
        // Once for every suite built on this one.
        if (env != nullptr) return;
        use_shared_gl_context();
        env = new script_env;
        init_textures();
        init_fonts();
        init_ui_manager();
        const std::string fonts = GLISSORA_BUILD_DIR "/data/fonts/";
        ASSERT_TRUE(load_texture("ui_test_font", fonts + "sans_bold_outline.rgb", 0));
        ASSERT_TRUE(load_font("ui_test_font", fonts + "sans_bold_outline.tfm", "ui_test_font"));
        ASSERT_TRUE(bind_font(text_font, "ui_test_font", 16, {1, 1, 1, 1}));
        ASSERT_TRUE(load_texture("listbox_arrows", GLISSORA_BUILD_DIR "/data/textures/menu/arrows.rgb", 0));
        ASSERT_TRUE(bind_texture("listbox_arrows", "listbox_arrows"));
        // Both widgets share one arrow picture under their own binding names.
        ASSERT_TRUE(bind_texture("textarea_arrows", "listbox_arrows"));
    }

    // Puts back the settings and hooks that tests change, since the UI manager's state outlives
    // each test.
    void SetUp() override
    {
        config_set_x_resolution(640);
        config_set_y_resolution(window_height);
        config_set_ui_snow(false);
        ui_hooks hooks;
        hooks.mode_change_pending = [] { return pending; };
        hooks.request_redisplay = [] { redisplays++; };
        hooks.clock_seconds = [] { return clock_now; };
        set_ui_hooks(hooks);
        pending = false;
        // Clears a dirty flag left by an earlier test. That can itself ask for a redisplay, so the
        // counter is zeroed after it.
        ui_check_dirty();
        redisplays = 0;
    }

    // Runs after the test body, so widgets must have been deleted by then. A callback left bound
    // would be called with a dead widget in the next test, as all tests share one registry.
    void TearDown() override
    {
        const ui_registry_sizes sizes = ui_get_registry_sizes();
        EXPECT_EQ(sizes.motion + sizes.down + sizes.up + sizes.draw, 0) << "a widget left callbacks behind";
        set_debug_mode(DEBUG_UI, false);
    }

    // The mouse in UI coordinates (y up), sent as the window layer does.
    static void move(double x, double y) { ui_event_motion_func(static_cast<int>(x), window_height - static_cast<int>(y)); }
    // The second argument is 1 for down and 0 for up; `which` is 1 for the left, 2 for the middle
    // and 3 for the right button. Fractions are cut off by the casts, so half pixels cannot be
    // tested this way.
    static void press(double x, double y, int which = 1) { ui_event_mouse_func(which, 1, static_cast<int>(x), window_height - static_cast<int>(y)); }
    static void release(double x, double y, int which = 1) { ui_event_mouse_func(which, 0, static_cast<int>(x), window_height - static_cast<int>(y)); }
    // Moves there first, so the widget under the point gets the mouse entering it before the
    // press, as with a real mouse.
    static void click(double x, double y)
    {
        move(x, y);
        press(x, y);
        release(x, y);
    }

    // Never deleted: the interpreter and its configuration serve every suite until the program
    // ends, and the static pointer keeps them reachable for the leak check.
    static script_env* env;
};

script_env* UiTest::env = nullptr;

struct click_log {
    int clicks = 0;
    std::vector<button*> order;
};

// `data` must be the click_log given when the callback was set; nothing checks its type.
void count_click(button* b, void* data)
{
    auto* log = static_cast<click_log*>(data);
    log->clicks++;
    log->order.push_back(b);
}

// A button with a callback that counts its clicks, shown on screen.
struct shown_button {
    button* b;
    click_log log;
    shown_button(point2 at, double w, double h) : b(button_create(at, w, h, text_font, "Go"))
    {
        // The button keeps the address of this object's log, so a shown_button must not be copied
        // or moved while it is in use.
        button_set_click_callback(b, count_click, &log);
        button_set_visible(b, true);
    }
    // Deleting the button also takes its callbacks out of the registry, which TearDown checks. It
    // happens at the end of the test body, even when an assertion returned early.
    ~shown_button() { button_delete(b); }
};

}  // namespace

// ---------------------------------------------------------------- manager

TEST_F(UiTest, ClicksArriveWithYTurnedUpAndTheCursorFollows)
{
    struct seen {
        int button = 0;
        double x = -1, y = -1;
    } last;
    // The callback captures nothing, so it reaches the local record through a static pointer, set
    // anew on each run.
    static seen* target = nullptr;
    target = &last;
    int widget = 0;
    // The registry knows a widget only by its address, so a plain int will do as one.
    ui_bind_mouse_down_callback(&widget, [](void*, int b, double x, double y) { *target = {b, x, y}; });
    // Ten pixels below the top of a window 480 high is y = 480 - 10 = 470 counted from the bottom.
    ui_event_mouse_func(1, 1, 200, 10);
    EXPECT_EQ(last.button, 1);
    EXPECT_DOUBLE_EQ(last.x, 200);
    EXPECT_DOUBLE_EQ(last.y, 470);
    // Unbound by hand, since an int has no destructor to do it and the next event would call back
    // into this test's locals.
    ui_unbind_mouse_down_callback(&widget);

    ui_event_motion_func(30, 100);
    EXPECT_EQ(ui_get_mouse_position(), (point2{30, 380}));
}

TEST_F(UiTest, InputWhileAModeChangeIsPendingReachesNothing)
{
    shown_button b({10, 10}, 100, 40);
    // Puts the cursor at a known place off the button, so that a move let through by mistake would
    // show.
    move(300, 300);
    const point2 before = ui_get_mouse_position();
    pending = true;
    // (50, 30) lies inside the button, which spans 10 to 110 across and 10 to 50 up; without the
    // pending change this would count as a click.
    click(50, 30);
    EXPECT_EQ(b.log.clicks, 0);
    EXPECT_FALSE(b.b->focused);
    EXPECT_EQ(ui_get_mouse_position(), before) << "the cursor stays put too";
}

TEST_F(UiTest, MovingToWhereTheCursorIsAsksForNoRedisplay)
{
    move(100, 100);
    // Only later moves are compared with this count, so the test does not depend on how many
    // redisplays the first one asks for.
    const int after_first = redisplays;
    EXPECT_GT(after_first, 0);
    move(100, 100);
    EXPECT_EQ(redisplays, after_first);
    // A single pixel is enough to count as a move, and it asks exactly once.
    move(101, 100);
    EXPECT_EQ(redisplays, after_first + 1);
}

TEST_F(UiTest, TheDirtyFlagAsksForOneRedisplay)
{
    ui_set_dirty();
    EXPECT_TRUE(ui_check_dirty());
    // Checking the flag also clears it, so the second check finds nothing and the count stays at
    // one.
    EXPECT_FALSE(ui_check_dirty());
    EXPECT_EQ(redisplays, 1);
}

TEST_F(UiTest, ASecondDrawCallbackForAWidgetReplacesTheFirst)
{
    // Static because the callbacks capture nothing, and zeroed below so that a repeated run starts
    // afresh.
    static int first = 0, second = 0;
    first = second = 0;
    int widget = 0;
    ui_bind_draw_callback(&widget, [](void*) { first++; });
    ui_bind_draw_callback(&widget, [](void*) { second++; });
    // The same address bound twice takes one slot, so a single unbind is enough to clean up.
    EXPECT_EQ(ui_get_registry_sizes().draw, 1);
    ui_draw();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    ui_unbind_draw_callback(&widget);
}

TEST_F(UiTest, AClickThatChangesTheModeEndsTheWalk)
{
    // Two buttons on the same spot; the first one's click switches screens.
    shown_button first({10, 10}, 100, 40), second({10, 10}, 100, 40);
    // Replaces the counting callback that shown_button set, but still writes to the first button's
    // log. Setting pending in the middle of the release makes the manager stop before it reaches
    // the second button.
    button_set_click_callback(first.b, [](button*, void* data) {
        static_cast<click_log*>(data)->clicks++;
        pending = true;
    }, &first.log);
    move(50, 30);
    press(50, 30);
    release(50, 30);
    EXPECT_EQ(first.log.clicks, 1);
    EXPECT_EQ(second.log.clicks, 0) << "the later widget never saw the release";
    // The press went to both buttons because nothing was pending yet. The second stays pressed, as
    // only the release was withheld from it.
    EXPECT_TRUE(second.b->clicked) << "it saw the press";
}

TEST_F(UiTest, DraggingWithTheMiddleOrRightButtonAddsSnow)
{
    config_set_ui_snow(true);
    // Starts from the lowest count so that the sums below are exact. The move before the press
    // adds no flake, as no button is held.
    set_ui_snow_count(ui_snow_min_particles);
    move(100, 100);
    press(100, 100, 2);
    // Each move with the button held adds one flake, so the two moves give the minimum plus 2.
    move(110, 100);
    move(120, 100);
    EXPECT_EQ(get_ui_snow_count(), ui_snow_min_particles + 2);
    release(120, 100, 2);
    move(130, 100);
    EXPECT_EQ(get_ui_snow_count(), ui_snow_min_particles + 2) << "no button, no new flakes";
    // The right button does the same with one move, bringing the total to the minimum plus 3.
    press(130, 100, 3);
    move(140, 100);
    release(140, 100, 3);
    EXPECT_EQ(get_ui_snow_count(), ui_snow_min_particles + 3);
    // The count is global and outlives the test.
    set_ui_snow_count(ui_snow_min_particles);
}

// ---------------------------------------------------------------- button

TEST_F(UiTest, AButtonsEdgesBelongToIt)
{
    // The button covers x from 10 to 10 + 100 = 110 and y from 10 to 10 + 40 = 50, both ends
    // included, so the first two points are opposite corners and the next two lie just outside.
    button* b = button_create({10, 10}, 100, 40, nullptr, nullptr);
    EXPECT_TRUE(button_contains(b, 110, 50));
    EXPECT_TRUE(button_contains(b, 10, 10));
    EXPECT_FALSE(button_contains(b, 110.5, 50));
    EXPECT_FALSE(button_contains(b, 50, 9.9));
    button_delete(b);

    shown_button s({10, 10}, 100, 40);
    // The window layer's pixels: press at (110, 50) up from the bottom.
    ui_event_mouse_func(1, 1, 110, window_height - 50);
    // The same corner through the real handlers: window y 480 - 50 = 430 is turned back to 50, and
    // the click must count.
    ui_event_mouse_func(1, 0, 110, window_height - 50);
    EXPECT_EQ(s.log.clicks, 1);
}

TEST_F(UiTest, AClickNeedsBothPressAndReleaseOnTheButton)
{
    // The button reports its transitions only as debug messages, so they are switched on to be
    // searched below. TearDown switches them off again.
    set_debug_mode(DEBUG_UI, true);
    shown_button b({10, 10}, 100, 40);

    CaptureStderr();
    move(50, 30);
    press(50, 30);
    // With neither a pressed nor a highlighted image set, the normal one has to serve for a button
    // that is down.
    EXPECT_EQ(button_shown_image(b.b).binding, b.b->image.binding);
    EXPECT_EQ(button_shown_font(b.b), text_font) << "no pressed font set: the normal one";
    move(300, 300);
    // Releasing outside must end the press without a click; otherwise the next release on the
    // button could count as one.
    release(300, 300);
    std::string messages = GetCapturedStderr();
    EXPECT_EQ(b.log.clicks, 0);
    EXPECT_FALSE(b.b->clicked);
    EXPECT_FALSE(b.b->focused);
    EXPECT_NE(messages.find("Mouse entered button"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Button is down"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Mouse left button"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Button is up (not clicked)"), std::string::npos) << messages;

    // Pressed elsewhere and released on it: no click either.
    CaptureStderr();
    // The press misses the button, so it never becomes pressed, and the release over it has
    // nothing to complete.
    press(300, 300);
    move(50, 30);
    release(50, 30);
    messages = GetCapturedStderr();
    EXPECT_EQ(b.log.clicks, 0);
    EXPECT_EQ(messages.find("Button was clicked"), std::string::npos) << messages;

    CaptureStderr();
    press(50, 30);
    release(50, 30);
    messages = GetCapturedStderr();
    EXPECT_EQ(b.log.clicks, 1);
    EXPECT_NE(messages.find("Button was clicked"), std::string::npos) << messages;
    EXPECT_TRUE(b.b->focused) << "back to the highlighted look";

    // Only the left button clicks.
    press(50, 30, 3);
    // The cursor is still on the button, so only the choice of mouse button keeps this from being
    // a click.
    release(50, 30, 3);
    EXPECT_EQ(b.log.clicks, 1);
}

TEST_F(UiTest, TheLooksFollowTheButtonsState)
{
    shown_button b({10, 10}, 100, 40);
    // Nothing in this test draws the button, so the image and font names are only compared.
    button_set_image(b.b, "normal", {0, 0}, {1, 1}, {1, 1, 1, 1});
    button_set_hilit_image(b.b, "hilit", {0, 0}, {1, 1}, {1, 1, 1, 1});
    button_set_hilit_font(b.b, "hilit_font");
    EXPECT_EQ(button_shown_image(b.b).binding, "normal");
    // Entering the button gives it focus, and a focused button shows its highlighted look.
    move(50, 30);
    EXPECT_EQ(button_shown_image(b.b).binding, "hilit");
    EXPECT_EQ(button_shown_font(b.b), "hilit_font");
    press(50, 30);
    EXPECT_EQ(button_shown_image(b.b).binding, "hilit") << "no pressed look: the highlighted one";
    // A look set in the middle of a press shows at once. The order of choice for a pressed button
    // is the pressed look, then the highlighted one, then the normal one.
    button_set_clicked_image(b.b, "clicked", {0, 0}, {1, 1}, {1, 1, 1, 1});
    EXPECT_EQ(button_shown_image(b.b).binding, "clicked");

    // Disabled without a disabled look: the normal look, the disabled font.
    button_set_disabled_font(b.b, "grey_font");
    // Disabling clears both the press and the focus, though the mouse is still down over the
    // button.
    button_set_enabled(b.b, false);
    EXPECT_FALSE(b.b->clicked);
    EXPECT_FALSE(b.b->focused);
    EXPECT_EQ(button_shown_image(b.b).binding, "normal");
    EXPECT_EQ(button_shown_font(b.b), "grey_font");
    // A null name takes the disabled font away, and the choice falls back to the normal font.
    button_set_disabled_font(b.b, nullptr);
    EXPECT_EQ(button_shown_font(b.b), text_font);
}

TEST_F(UiTest, DisablingDuringAPressDropsIt)
{
    shown_button b({10, 10}, 100, 40);
    move(50, 30);
    press(50, 30);
    button_set_enabled(b.b, false);
    // Enabling must not bring the press back: the release that follows finds a button that is not
    // down and calls nothing.
    button_set_enabled(b.b, true);
    release(50, 30);
    EXPECT_EQ(b.log.clicks, 0);

    // A disabled button ignores the mouse and its key.
    button_set_enabled(b.b, false);
    // Tries both ways in, the mouse and the simulated click, and the log must stay empty.
    click(50, 30);
    button_simulate_mouse_click(b.b);
    EXPECT_EQ(b.log.clicks, 0);
}

TEST_F(UiTest, ASimulatedClickNeedsAnActiveButton)
{
    click_log log;
    button* b = button_create({10, 10}, 100, 40, nullptr, nullptr);
    button_set_click_callback(b, count_click, &log);
    // A new button is inactive until it is shown or made active, so the simulated click is
    // ignored.
    button_simulate_mouse_click(b);
    EXPECT_EQ(log.clicks, 0) << "never made visible";
    // Showing the button also makes it active, which is what lets the next simulated click
    // through.
    button_set_visible(b, true);
    button_simulate_mouse_click(b);
    EXPECT_EQ(log.clicks, 1);
    // Going inactive hides the button as well, which keeps a button that takes no input from being
    // left on screen.
    button_set_active(b, false);
    EXPECT_FALSE(button_is_visible(b)) << "an inactive button is never visible";
    button_delete(b);
}

// Each registry holds one entry per widget and no other widget is alive, so the sizes are this
// button's own bindings.
TEST_F(UiTest, VisibilityBindsAndUnbindsEveryCallback)
{
    button* b = button_create({10, 10}, 100, 40, nullptr, nullptr);
    button_set_visible(b, true);
    EXPECT_EQ(ui_get_registry_sizes().motion, 1);
    EXPECT_EQ(ui_get_registry_sizes().draw, 1);
    button_set_visible(b, false);
    EXPECT_EQ(ui_get_registry_sizes().motion, 0);
    // Active without visible binds the input callbacks but not the draw callback.
    button_set_active(b, true);
    EXPECT_EQ(ui_get_registry_sizes().up, 1);
    EXPECT_EQ(ui_get_registry_sizes().draw, 0) << "active only: drawn by its owner";
    // Deletes the button while it is still active, so TearDown also checks that deletion unbinds
    // it.
    button_delete(b);
}

// ---------------------------------------------------------------- ssbutton

TEST_F(UiTest, ToggleStatesWrapAround)
{
    // With two states the walk is 1, 0, 1, 0; with three it is 2, 0, 1, 2. Starting at the last
    // state tests the wrap on the first click.
    for (int states : {2, 3}) {
        ssbutton* s = ssbutton_create({10, 10}, 32, 32, states);
        ssbutton_set_visible(s, true);
        ssbutton_set_state(s, states - 1);
        click(20, 20);
        EXPECT_EQ(ssbutton_get_state(s), 0) << states << " states";
        click(20, 20);
        EXPECT_EQ(ssbutton_get_state(s), 1);
        ssbutton_simulate_mouse_click(s);
        EXPECT_EQ(ssbutton_get_state(s), states == 2 ? 0 : 2);
        ssbutton_delete(s);
    }
}

TEST_F(UiTest, ADisabledToggleKeepsItsStateAndFades)
{
    ssbutton* s = ssbutton_create({10, 10}, 32, 32, 2);
    ssbutton_set_state_image(s, 0, "toggle", {0, 0.5}, {0.5, 1}, {1, 1, 1, 1});
    // The two states share a texture name and differ in the region they use, which is how the
    // checks below tell them apart.
    ssbutton_set_state_image(s, 1, "toggle", {0.5, 0.5}, {1, 1}, {1, 1, 1, 1});
    ssbutton_set_visible(s, true);
    ssbutton_set_enabled(s, false);
    // Neither a real nor a simulated click may advance a disabled toggle.
    click(20, 20);
    ssbutton_simulate_mouse_click(s);
    EXPECT_EQ(ssbutton_get_state(s), 0);

    CaptureStderr();   // "toggle" is not a texture here
    ssbutton_draw(s);
    GetCapturedStderr();
    const button_image& shown = button_shown_image(s->inner);
    EXPECT_EQ(shown.binding, "toggle");
    // Alpha was given as 1 and must show as 0.6 while the toggle is disabled.
    EXPECT_DOUBLE_EQ(shown.colour.a, 0.6);
    // The lower left corner of state 0's region; state 1 would give (0.5, 0.5).
    EXPECT_EQ(shown.ll, (point2{0, 0.5}));
    ssbutton_delete(s);
}

TEST_F(UiTest, APressReleasedOutsideTheToggleLeavesItsState)
{
    ssbutton* s = ssbutton_create({10, 10}, 32, 32, 2);
    ssbutton_set_visible(s, true);
    move(20, 20);
    press(20, 20);
    move(200, 200);
    // (200, 200) is far outside the toggle, which ends at 42 both ways, so the inner button sees
    // no click and the state does not advance.
    release(200, 200);
    EXPECT_EQ(ssbutton_get_state(s), 0);
    ssbutton_delete(s);
}

TEST_F(UiTest, SettingAHiddenTogglesStateAsksForNoRedraw)
{
    ssbutton* s = ssbutton_create({10, 10}, 32, 32, 3);
    // Clears the flag first, so that a flag found later can only come from setting the state. The
    // same is done again after the toggle is shown.
    ui_check_dirty();
    ssbutton_set_state(s, 2);
    EXPECT_EQ(ssbutton_get_state(s), 2);
    EXPECT_FALSE(ui_check_dirty());
    ssbutton_set_visible(s, true);
    ui_check_dirty();
    ssbutton_set_state(s, 1);
    EXPECT_TRUE(ui_check_dirty());
    ssbutton_delete(s);
}

// ---------------------------------------------------------------- listbox

namespace {

struct item {
    std::string name;
};
// The view points into the item's own string, so it is good only while the item lives and its name
// is unchanged.
std::string_view item_label(const item& i) { return i.name; }

// Owns the items that a list box walks. view() hands out a pointer to them, so the fixture must
// outlive every list box made from it.
struct list_fixture {
    linked_list<item> items;
    explicit list_fixture(std::initializer_list<const char*> names)
    {
        for (const char* n : names) list_append(&items, item{n});
    }
    listbox_items view() const { return listbox_items_of<item, item_label>(&items); }
};

// Shared by the tests below, which zero it once their list box is set up so that only later
// changes count.
int changes = 0;
void count_change(listbox*, void*) { changes++; }

}  // namespace

// With one item, head and tail are the same, so both arrows are disabled and stepping either way
// returns 0 without calling the callback.
TEST_F(UiTest, AListOfOneHasNowhereToGo)
{
    list_fixture list{"only"};
    listbox* lb = listbox_create({100, 50}, 460, 44, text_font, list.view());
    listbox_set_item_change_callback(lb, count_change, nullptr);
    listbox_set_visible(lb, true);
    changes = 0;
    EXPECT_FALSE(button_is_enabled(lb->up_button));
    EXPECT_FALSE(button_is_enabled(lb->down_button));
    EXPECT_EQ(listbox_goto_next_item(lb), 0);
    EXPECT_EQ(listbox_goto_prev_item(lb), 0);
    EXPECT_EQ(changes, 0);
    listbox_delete(lb);
}

TEST_F(UiTest, TheListStopsAtBothEnds)
{
    list_fixture list{"a", "b", "c"};
    listbox* lb = listbox_create({100, 50}, 460, 44, text_font, list.view());
    listbox_set_item_change_callback(lb, count_change, nullptr);
    listbox_set_visible(lb, true);
    changes = 0;
    EXPECT_EQ(listbox_current<item>(lb), list.items.head);
    EXPECT_FALSE(button_is_enabled(lb->up_button));

    // To the last item by the arrows' own clicks.
    click(545, 60);
    // The point is 12 right of and 5 above the lower left corner of the down arrow at (533, 55).
    // Two clicks go from a to b to c, one callback each.
    click(545, 60);
    EXPECT_EQ(listbox_current<item>(lb), list.items.tail);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(button_is_enabled(lb->down_button));
    // Already at the tail: the step returns 0 and the count stays at 2.
    EXPECT_EQ(listbox_goto_next_item(lb), 0);
    EXPECT_EQ(changes, 2);

    // A step that moves returns 1. From c it goes to b, which has a neighbour on both sides, so
    // both arrows must be enabled.
    EXPECT_EQ(listbox_goto_prev_item(lb), 1);
    EXPECT_EQ(listbox_current<item>(lb)->data.name, "b");
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(button_is_enabled(lb->down_button));
    EXPECT_TRUE(button_is_enabled(lb->up_button));

    // Clicking the box itself does nothing.
    click(200, 70);
    EXPECT_EQ(changes, 3);

    // No current item means nowhere to step from, so both arrows go off although the list still
    // has three items.
    listbox_set_current_item(lb, nullptr);
    EXPECT_FALSE(button_is_enabled(lb->up_button));
    EXPECT_FALSE(button_is_enabled(lb->down_button));
    EXPECT_EQ(changes, 3) << "setting the item calls no callback";
    listbox_draw(lb);   // an empty box draws its frame only
    listbox_delete(lb);
}

TEST_F(UiTest, TheArrowsStackAtTheRightAroundTheMiddle)
{
    list_fixture list{"a"};
    listbox* lb = listbox_create({100, 50}, 460, 44, text_font, list.view());
    // Inside the box the up arrow sits at (533 - 100, 74 - 50) = (433, 24), and the down arrow 19
    // below it.
    EXPECT_EQ(lb->up_button->position, (point2{533, 74}));
    EXPECT_EQ(lb->down_button->position, (point2{533, 55}));
    // Moving the box has to carry its arrows along. At the origin the up arrow's position is just
    // its offset, (433, 24).
    listbox_set_position(lb, {0, 0});
    EXPECT_EQ(lb->up_button->position, (point2{433, 24}));
    listbox_delete(lb);
}

TEST_F(UiTest, ANewListStartsAtItsFirstItem)
{
    list_fixture first{"a", "b"}, second{"x", "y", "z"};
    listbox* lb = listbox_create({0, 0}, 460, 44, text_font, first.view());
    listbox_goto_next_item(lb);   // inactive: the arrow ignores it
    EXPECT_EQ(listbox_current<item>(lb), first.items.head);
    listbox_set_visible(lb, true);
    listbox_goto_next_item(lb);
    EXPECT_EQ(listbox_current<item>(lb), first.items.tail);
    // The current item was the first list's tail. It must not survive the change, since it belongs
    // to a list the box no longer shows.
    listbox_set_item_list(lb, second.view());
    EXPECT_EQ(listbox_current<item>(lb), second.items.head);
    EXPECT_TRUE(button_is_enabled(lb->down_button));
    // An empty list has no head, so the current item becomes null and the down arrow goes off.
    linked_list<item> empty;
    listbox_set_item_list(lb, listbox_items_of<item, item_label>(&empty));
    EXPECT_EQ(listbox_get_current_item(lb), nullptr);
    EXPECT_FALSE(button_is_enabled(lb->down_button));
    listbox_delete(lb);
}

// ---------------------------------------------------------------- textarea

namespace {

// Measures with the same font binding the text area uses, so the widths compare directly with its
// text region. The binding must exist, as the pointer is used without a check.
int text_width(const std::string& text)
{
    font_binding* font = nullptr;
    get_font_binding(text_font, &font);
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(*font, text, &width, &ascent, &descent);
    return width;
}

// Ascent plus descent, taken from an empty string, so the height does not depend on which letters
// a line holds.
int line_height()
{
    font_binding* font = nullptr;
    get_font_binding(text_font, &font);
    int width = 0, ascent = 0, descent = 0;
    get_font_metrics(*font, "", &width, &ascent, &descent);
    return ascent + descent;
}

}  // namespace

TEST_F(UiTest, AnEmptyTextHasNoLinesAndNoArrows)
{
    // Null and the empty string must behave alike: no lines at all, not one empty line.
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        textarea* ta = textarea_create({0, 0}, 312, 107, text_font, text);
        textarea_set_visible(ta, true);
        EXPECT_TRUE(ta->lines.empty());
        EXPECT_FALSE(button_is_enabled(ta->up_button));
        EXPECT_FALSE(button_is_enabled(ta->down_button));
        // Drawing an empty text has to work too, and it must not switch the down arrow on.
        textarea_draw(ta);
        EXPECT_FALSE(button_is_enabled(ta->down_button));
        textarea_delete(ta);
    }
}

TEST_F(UiTest, TextWrapsAtSpacesToTheRegionsWidth)
{
    textarea* ta = textarea_create({0, 0}, 312, 107, text_font, nullptr);
    // The text region is the box less 312 - 260 = 52 across and 107 - 91 = 16 up; the tests below
    // build on both numbers.
    EXPECT_DOUBLE_EQ(ta->text_region_width, 260);
    EXPECT_DOUBLE_EQ(ta->text_region_height, 91);

    const std::string sentence = "A wide and easy run to find your flippers, follow the herring all the way down.";
    textarea_set_text(ta, sentence.c_str());
    // Stops here unless the text really wrapped, since the checks on the breaks would otherwise
    // pass with nothing to test.
    ASSERT_GE(ta->lines.size(), 2u);
    std::string joined;
    for (const std::string& line : ta->lines) {
        EXPECT_LE(text_width(line), 260) << line;
        // Puts the lines back together with one space between them, which matches the sentence
        // only if each break used up exactly one space.
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, sentence) << "one space consumed per break, nothing lost";
    // Each line is as long as it can be: the next word would not fit.
    for (std::size_t i = 0; i + 1 < ta->lines.size(); i++) {
        // Takes the following line up to its first space, or the whole line when it has none. The
        // last line has no successor, so the loop stops before it.
        const std::string next_word = ta->lines[i + 1].substr(0, ta->lines[i + 1].find(' '));
        EXPECT_GT(text_width(ta->lines[i] + " " + next_word), 260) << ta->lines[i];
    }

    // A first word too wide stands alone; the rest wraps as usual.
    const std::string wide(40, 'W');
    textarea_set_text(ta, (wide + " and then some").c_str());
    // The wide word is neither split nor dropped, and no empty line comes before it.
    ASSERT_EQ(ta->lines.size(), 2u);
    EXPECT_EQ(ta->lines[0], wide);
    EXPECT_EQ(ta->lines[1], "and then some");

    // A text that fits is one line, its trailing spaces kept.
    textarea_set_text(ta, "Short one   ");
    ASSERT_EQ(ta->lines.size(), 1u);
    EXPECT_EQ(ta->lines[0], "Short one   ");
    textarea_delete(ta);
}

TEST_F(UiTest, TheTextAreaShowsWholeLinesAndScrollsByOne)
{
    // Room for four lines and a half: four are shown.
    const int h = line_height();
    // The 16 is the height lost to the borders. If a line were 20 high, the box would be 16 + 80 +
    // 10 = 106, leaving 90 for text: four whole lines and 10 over.
    const double height = 16 + 4 * h + h / 2;
    textarea* ta = textarea_create({0, 0}, 312, height, text_font, nullptr);
    textarea_set_visible(ta, true);
    // Two words of 40 letters do not fit side by side in the region, so each takes a line of its
    // own and the count is five whatever the exact letter widths.
    const std::string five_lines = std::string(40, 'a') + " " + std::string(40, 'b') + " " + std::string(40, 'c') +
                                   " " + std::string(40, 'd') + " " + std::string(40, 'e');
    textarea_set_text(ta, five_lines.c_str());
    ASSERT_EQ(ta->lines.size(), 5u);
    textarea_draw(ta);
    EXPECT_TRUE(button_is_enabled(ta->down_button)) << "a fifth line waits below";
    EXPECT_FALSE(button_is_enabled(ta->up_button));

    button_simulate_mouse_click(ta->down_button);
    EXPECT_EQ(ta->top_line, 1);
    textarea_draw(ta);
    EXPECT_FALSE(button_is_enabled(ta->down_button)) << "lines two to five fill the box";
    EXPECT_TRUE(button_is_enabled(ta->up_button));

    // A new text starts from its first line.
    textarea_set_text(ta, "New text");
    // The scroll position and the arrows must be right as soon as the text is set, before the next
    // draw.
    EXPECT_EQ(ta->top_line, 0);
    EXPECT_FALSE(button_is_enabled(ta->up_button));
    EXPECT_FALSE(button_is_enabled(ta->down_button));
    textarea_delete(ta);
}

TEST_F(UiTest, WithoutItsFontTheTextAreaKeepsItsLinesAndSaysSo)
{
    textarea* ta = textarea_create({0, 0}, 312, 107, text_font, "Two words");
    // Changed only after creation, so "Two words" was already wrapped with the real font and there
    // are old lines to keep.
    ta->font = "no_such_font";
    CaptureStderr();
    textarea_set_text(ta, "Something else entirely");
    textarea_draw(ta);
    const std::string messages = GetCapturedStderr();
    // Wrapping needs the font's metrics. Without them the old lines must stay in place, neither
    // cleared nor half replaced.
    EXPECT_EQ(ta->lines.size(), 1u);
    EXPECT_EQ(ta->lines[0], "Two words");
    EXPECT_NE(messages.find("Couldn't get font for binding no_such_font"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Couldn't get font object for binding no_such_font"), std::string::npos) << messages;
    textarea_delete(ta);
}

// ---------------------------------------------------------------- snow

class UiSnowTest : public UiTest {
protected:
    // The base SetUp goes first because it installs the hooks and resolution. The seed comes
    // before the flakes are made, so whatever is drawn from std::rand repeats from run to run.
    void SetUp() override
    {
        UiTest::SetUp();
        std::srand(7);
        set_ui_snow_count(ui_snow_min_particles);
        init_ui_snow();
    }
    void TearDown() override
    {
        // Tests here raise the global count, so it is lowered again for the suites that follow.
        set_ui_snow_count(ui_snow_min_particles);
        UiTest::TearDown();
    }
};

TEST_F(UiSnowTest, FourHundredFlakesAlwaysFall)
{
    menu_snowflake* flakes = get_ui_snow_particles();
    // Puts a hundred flakes below the bottom edge; the tiny time step then hardly moves them, so
    // what changes is due to their having left.
    for (int i = 0; i < 100; i++) flakes[i].pos.y = -0.2;
    update_ui_snow(1e-6, false);
    // At the minimum a flake that leaves is never removed, only sent back to the top, where y is 1
    // or more.
    EXPECT_EQ(get_ui_snow_count(), ui_snow_min_particles);
    for (int i = 0; i < 100; i++) EXPECT_GE(flakes[i].pos.y, 1.0) << "reborn at the top";
}

TEST_F(UiSnowTest, AddedFlakesMeltBackToFourHundred)
{
    set_ui_snow_count(500);
    init_ui_snow();
    menu_snowflake* flakes = get_ui_snow_particles();
    // The first hundred are below the window and the rest in the middle, so only a hundred are up
    // for melting.
    for (int i = 0; i < 500; i++) flakes[i].pos.y = i < 100 ? -0.2 : 0.5;
    update_ui_snow(1e-6, false);
    const int left = get_ui_snow_count();
    // About 500 - 50 = 450 should remain. The bounds allow from 20 to 80 melted, wide enough for
    // chance.
    EXPECT_LT(left, 480) << "about half of the hundred leaving melt";
    EXPECT_GT(left, 420);
    for (int k = 0; k < 20; k++) {
        // The count is read again each round because it shrinks. Every flake is pushed out of the
        // window each time, so the surplus goes quickly and the count must then stop at the
        // minimum.
        for (int i = 0; i < get_ui_snow_count(); i++) flakes[i].pos.y = -0.2;
        update_ui_snow(1e-6, false);
    }
    EXPECT_EQ(get_ui_snow_count(), ui_snow_min_particles);
}

TEST_F(UiSnowTest, NoMoreThanTenThousandFlakes)
{
    set_ui_snow_count(ui_snow_max_particles);
    // At the limit an added flake is dropped and the count stays, so nothing is written past the
    // last slot.
    add_ui_snow_particle({10, 10});
    EXPECT_EQ(get_ui_snow_count(), ui_snow_max_particles);
    set_ui_snow_count(ui_snow_max_particles - 1);
    add_ui_snow_particle({320, 240});
    EXPECT_EQ(get_ui_snow_count(), ui_snow_max_particles);
    // One below the limit there is room for one more, and it takes the last slot. Pixel (320, 240)
    // in a 640 by 480 window becomes (0.5, 0.5).
    EXPECT_EQ(get_ui_snow_particles()[ui_snow_max_particles - 1].pos, (point2{0.5, 0.5}));
}

TEST_F(UiSnowTest, FlakesWrapAcross)
{
    menu_snowflake* flakes = get_ui_snow_particles();
    flakes[0].pos = {-0.001, 0.5};
    flakes[1].pos = {1.001, 0.5};
    // No sideways speed and a minute time step leave the wrap as the only thing that changes x.
    flakes[0].vel[0] = flakes[1].vel[0] = 0;
    update_ui_snow(1e-9, false);
    // A flake past one side is set exactly on the other, without carrying over the 0.001 by which
    // it overshot.
    EXPECT_EQ(flakes[0].pos.x, 1);
    EXPECT_EQ(flakes[1].pos.x, 0);
}

TEST_F(UiSnowTest, WindDrivesFlakesToASteadySpeed)
{
    menu_snowflake* flakes = get_ui_snow_particles();
    // 3000 steps of 0.01 are 30 seconds of wind, long enough for the speed to settle.
    for (int k = 0; k < 3000; k++) {
        update_ui_snow(0.01, true);
        // Held at mid height so that no flake falls out and is reborn, which would interrupt its
        // speeding up.
        for (int i = 0; i < get_ui_snow_count(); i++) flakes[i].pos.y = 0.5;
    }
    EXPECT_NEAR(flakes[0].vel[0], 0.075, 1e-4);
    // A flake moves by its velocity scaled by its size.
    const double x = flakes[0].pos.x, s = flakes[0].size / 10;
    update_ui_snow(0.01, true);
    double moved = flakes[0].pos.x - x;
    // A flake that crosses the right edge restarts at 0, so the difference comes out near -1;
    // adding 1 turns it back into a small step to the right.
    if (moved < -0.5) moved += 1;
    EXPECT_NEAR(moved, 0.075 * 0.01 * s, 1e-5);
}

TEST_F(UiSnowTest, MovingTheMousePushesNearbyFlakes)
{
    // SetUp switches the menu snow off, so it is switched on for the mouse to act on the flakes.
    config_set_ui_snow(true);
    menu_snowflake* flakes = get_ui_snow_particles();
    // The centre of the window, which is the pixel (320, 240) the mouse starts from, so the flake
    // is as near to it as can be.
    flakes[0].pos = {0.5, 0.5};
    flakes[0].vel[0] = flakes[0].vel[1] = 0;
    flakes[0].size = 10;
    clock_now = 10;
    move(320, 240);
    // Takes in the starting position and time, so that the next move is measured from a known
    // point.
    update_ui_snow(0.01, false);
    clock_now = 10.1;
    move(352, 240);   // a twentieth of the window to the right in 0.1 s
    // 32 / 640 = 0.05 of the window in 0.1 s is a mouse speed of 0.5 windows a second to the
    // right. Wind is off, so the push has to come from the mouse.
    update_ui_snow(0.01, false);
    EXPECT_GT(flakes[0].vel[0], 0) << "pushed along with the mouse";
}
