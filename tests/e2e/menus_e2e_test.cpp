// The whole road through the menus with the real executable on a private X
// server and real keyboard and mouse input (xdotool, through the server's
// test extension): splash, main menu, event and cup, race, a race left
// with the quit key, the end-of-race screen, back to the race selection
// with a life gone, back out, a practice race run to the finish, and quit
// from the menu. Each screen is recognised by what it shows and saved as a
// picture (in e2e_screens/ of the build directory) for people to look at.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* window_title = "Glissora 0.61-sdl2";

// Where the screens lie, computed as the screens lay themselves out: in
// the layout's units (a 640 x 480 design scaled by the smaller of width /
// 640 and height / 480), then turned into window pixels.
struct screen_layout {
    int w, h;
    double scale() const { return std::min(w / 640.0, h / 480.0); }
    double lw() const { return w / scale(); }
    double lh() const { return h / scale(); }
    double half() const { return lw() / 2; }
    double block() const { return std::min(lh() - 128, lh() / 2 + 155) - 310; }   // the selection screens' b
    double menu_top() const { return std::min(lh() - 128, std::floor(0.4 * lh() - 105) + 210); }
    // A layout column, and a layout height counted from the bottom, as
    // window pixels (rows counted from the top).
    int col(double x) const { return static_cast<int>(x * scale()); }
    int row(double up) const { return static_cast<int>(h - up * scale()); }
};

bool near_white(int r, int g, int b) { return r > 225 && g > 225 && b > 225; }
bool panel_blue(int r, int, int b) { return r < 110 && b > r + 60 && b > 120; }
bool dark(int r, int g, int b) { return r + g + b < 150; }
bool gold(int r, int g, int b) { return r > 200 && g > 150 && b < 130; }

// The settings screen's band behind the row in focus, over its list.
bool focus_band(int r, int g, int b) { return r < 75 && g < 105 && b > 120 && b < 175; }

using screen_test = std::function<bool(const window_picture&)>;

screen_test splash_screen(screen_layout l)
{
    // The white top edge of the splash card.
    const double top = l.lh() / 2 + 256 - 34;
    return [=](const window_picture& p) {
        return p.share(l.col(l.half() - 200), l.row(top - 1), l.col(l.half() + 200), l.row(top - 4), near_white) > 0.8;
    };
}

screen_test main_menu(screen_layout l)
{
    // The left end of the "Enter an event" panel.
    const double y = l.menu_top();
    return [=](const window_picture& p) {
        return p.share(l.col(l.half() - 146), l.row(y - 6), l.col(l.half() - 120), l.row(y - 34), panel_blue) > 0.7;
    };
}

screen_test event_screen(screen_layout l)
{
    // The white top edge of the event list.
    const double y = l.block() + 237;
    return [=](const window_picture& p) {
        return p.share(l.col(l.half() - 170), l.row(y - 1), l.col(l.half() + 150), l.row(y - 3), near_white) > 0.8;
    };
}

screen_test race_screen(screen_layout l)
{
    // The white top edge of the race list.
    const double y = l.block() + 265;
    return [=](const window_picture& p) {
        return p.share(l.col(l.half() - 220), l.row(y - 1), l.col(l.half() + 150), l.row(y - 3), near_white) > 0.8;
    };
}

screen_test race_display(screen_layout l)
{
    // The race clock's dark outlines in the top left.
    return [=](const window_picture& p) {
        return p.share(l.col(20), l.row(l.lh() - 30), l.col(170), l.row(l.lh() - 75), dark) > 0.04;
    };
}

screen_test race_over(screen_layout l)
{
    const double y0 = std::floor(0.5 * l.lh() - 125);
    return [=](const window_picture& p) {
        return p.share(l.col(l.half() - 150), l.row(y0 + 250), l.col(l.half() + 150), l.row(y0 + 200), gold) > 0.04;
    };
}

screen_test settings_focus(screen_layout l, int row)
{
    // The middle of the list's row (0 at its top), between label and value.
    const double middle = l.block() + 268 - row * 20 - 10;
    return [=](const window_picture& p) {
        return p.share(l.col(l.half() - 20), l.row(middle + 3), l.col(l.half() + 20), l.row(middle - 3), focus_band) >
               0.6;
    };
}

class MenusE2E : public ::testing::Test {
protected:
    void start(int width, int height)
    {
        if (!xdotool_available()) GTEST_SKIP() << "xdotool is needed for real input (apt-get install xdotool)";
        screen = std::make_unique<private_display>(width, height);
        ASSERT_TRUE(screen->ok()) << "Xvfb could not be started";
        layout = {width, height};
        fs::create_directories(home.file(".local/share/Glissora"));
        write_file(options_path_in(home.path()), "set fullscreen false\nset x_resolution " + std::to_string(width) +
                                                     "\nset y_resolution " + std::to_string(height) + "\n");
        game = std::make_unique<game_process>(GLISSORA_EXE, home.path(), home.path(), screen->name());
        ASSERT_TRUE(game->wait_for_window(window_title, 60)) << game->stderr_so_far();
        window_id = std::to_string(game->window());
        xdotool(screen->name(), {"windowfocus", "--sync", window_id});
        shots = fs::path(GLISSORA_SHOTS_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(shots);
    }

    // Waits until the screen shows; saves its picture under `name`.
    bool wait_for(const char* name, const screen_test& test, double seconds = 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        window_picture picture;
        while (std::chrono::steady_clock::now() < deadline && game->running()) {
            picture = grab_window(screen->name(), game->window());
            if (picture.width == layout.w && picture.height == layout.h && test(picture)) {
                // A few frames more, so the picture saved is a settled one.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                last = grab_window(screen->name(), game->window());
                write_ppm((shots / (std::string(name) + ".ppm")).string(), last);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        write_ppm((shots / (std::string(name) + "_never_seen.ppm")).string(), picture);
        return false;
    }

    void key(const char* keysym) { xdotool(screen->name(), {"key", "--delay", "60", keysym}); }

    // The splash, then the main menu after `any_key`.
    void reach_main_menu(const char* any_key)
    {
        ASSERT_TRUE(wait_for("01_splash", splash_screen(layout))) << game->stderr_so_far();
        key(any_key);
        ASSERT_TRUE(wait_for("02_main_menu", main_menu(layout)));
    }

    // A click at window pixels counted from the top.
    void click(int x, int y)
    {
        xdotool(screen->name(), {"mousemove", "--window", window_id, "--sync", std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        xdotool(screen->name(), {"click", "1"});
    }

    temp_dir home;
    std::unique_ptr<private_display> screen;
    std::unique_ptr<game_process> game;
    std::string window_id;
    screen_layout layout{640, 480};
    fs::path shots;
    window_picture last;
};

}  // namespace

TEST_F(MenusE2E, ThePlayersRoadFromTheSplashToTheRaceAndBack)
{
    start(640, 480);
    if (IsSkipped()) return;
    const screen_layout l = layout;

    reach_main_menu("Return");
    if (HasFatalFailure()) return;

    // With the mouse: "Enter an event", then "Continue" with the first cup.
    click(l.col(l.half()), l.row(l.menu_top() - 20));
    ASSERT_TRUE(wait_for("03_event_and_cup", event_screen(l)));
    click(l.col(l.half() + 99), l.row(62));
    ASSERT_TRUE(wait_for("04_race_selection", race_screen(l)));
    // Four lives: Kiv's face, dark, in the first and the fourth icon.
    const double lives_top = l.block() + 181 + 32;
    const auto life = [&](const window_picture& p, int i) {
        const double x = l.half() + 90 + 36 * i;
        return p.share(l.col(x + 4), l.row(lives_top - 4), l.col(x + 28), l.row(lives_top - 28), dark);
    };
    EXPECT_GT(life(last, 3), 0.2);

    // Race!, the start animation skipped, and the race left with q.
    key("Return");
    ASSERT_TRUE(wait_for("05_start", race_display(l), 120)) << game->stderr_so_far();
    key("space");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(wait_for("06_racing", race_display(l)));
    key("q");
    ASSERT_TRUE(wait_for("07_race_over", race_over(l)));
    std::this_thread::sleep_for(std::chrono::seconds(1));   // it takes keys after its first second
    key("space");
    ASSERT_TRUE(wait_for("08_race_selection_after", race_screen(l)));
    EXPECT_GT(life(last, 0), 0.2) << "three lives left";
    EXPECT_LT(life(last, 3), 0.05) << "the fourth is gone";

    // Back out to the main menu, and a practice race run to its end.
    key("Escape");
    ASSERT_TRUE(wait_for("09_back_to_event", event_screen(l)));
    key("Escape");
    ASSERT_TRUE(wait_for("10_back_to_main_menu", main_menu(l)));
    key("p");
    ASSERT_TRUE(wait_for("11_practice", race_screen(l)));
    key("Return");
    ASSERT_TRUE(wait_for("12_practice_start", race_display(l), 120));
    key("space");
    ASSERT_TRUE(wait_for("13_practice_over", race_over(l), 240)) << "Kiv slides to the finish by himself";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    key("space");
    ASSERT_TRUE(wait_for("14_practice_best_result", race_screen(l)));
    key("Escape");
    ASSERT_TRUE(wait_for("15_main_menu", main_menu(l)));

    // "Quit" with the mouse.
    click(l.col(l.half()), l.row(l.menu_top() - 4 * 56 - 20));
    const game_run run = game->wait(60);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find("warning"), std::string::npos) << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find("error"), std::string::npos) << run.stderr_text;

    // The exit handler wrote the options and the practice result.
    const std::string options = read_file(options_path_in(home.path()));
    EXPECT_NE(options.find("\nset fullscreen false\n"), std::string::npos) << options;
    const std::string saved = read_file(home.file(".local/share/Glissora/noname.sav"));
    EXPECT_FALSE(saved.empty()) << "no saved game";
    EXPECT_NE(saved.find("First Tracks"), std::string::npos) << "the practice course's result";
    EXPECT_NE(saved.find("__Practice_Cup__"), std::string::npos);
}

TEST_F(MenusE2E, TheMenusAtFullHighDefinition)
{
    start(1920, 1080);
    if (IsSkipped()) return;
    const screen_layout l = layout;
    reach_main_menu("space");
    if (HasFatalFailure()) return;
    key("e");
    ASSERT_TRUE(wait_for("03_event_and_cup", event_screen(l)));
    key("Return");
    ASSERT_TRUE(wait_for("04_race_selection", race_screen(l)));
    key("Escape");
    ASSERT_TRUE(wait_for("05_event_and_cup_again", event_screen(l)));
    key("Escape");
    ASSERT_TRUE(wait_for("06_main_menu_again", main_menu(l)));
    key("p");
    ASSERT_TRUE(wait_for("07_practice", race_screen(l)));
    key("Escape");
    ASSERT_TRUE(wait_for("08_main_menu_last", main_menu(l)));
    key("q");
    const game_run run = game->wait(60);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find("warning"), std::string::npos) << run.stderr_text;
}

TEST_F(MenusE2E, AChangeOnTheOptionsScreenIsWrittenAtOnceAndReadAtTheNextStart)
{
    start(640, 480);
    if (IsSkipped()) return;
    const screen_layout l = layout;
    reach_main_menu("Return");
    if (HasFatalFailure()) return;
    key("o");
    ASSERT_TRUE(wait_for("03_options", settings_focus(l, 1))) << "on Full screen, under the Display title";
    key("Down");
    key("Down");
    ASSERT_TRUE(wait_for("04_kivs_shadow", settings_focus(l, 4))) << "past the Detail title";
    key("Right");
    key("Escape");
    ASSERT_TRUE(wait_for("05_main_menu", main_menu(l)));
    const std::string written = read_file(options_path_in(home.path()));
    EXPECT_NE(written.find("\nset draw_kiv_shadow true\n"), std::string::npos) << "before the game ends";
    EXPECT_NE(written.find("\nset x_resolution 640\n"), std::string::npos);
    key("q");
    game_run run = game->wait(60);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find("warning"), std::string::npos) << run.stderr_text;

    // The next game reads it: what it writes at its end still says so.
    game = std::make_unique<game_process>(GLISSORA_EXE, home.path(), home.path(), screen->name());
    ASSERT_TRUE(game->wait_for_window(window_title, 60)) << game->stderr_so_far();
    window_id = std::to_string(game->window());
    xdotool(screen->name(), {"windowfocus", "--sync", window_id});
    ASSERT_TRUE(wait_for("06_splash_again", splash_screen(l))) << game->stderr_so_far();
    key("Return");
    ASSERT_TRUE(wait_for("07_main_menu_again", main_menu(l)));
    key("q");
    run = game->wait(60);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    const std::string options = read_file(options_path_in(home.path()));
    EXPECT_NE(options.find("\nset draw_kiv_shadow true\n"), std::string::npos) << options;
    EXPECT_NE(options.find("\nset fullscreen false\n"), std::string::npos);
}
