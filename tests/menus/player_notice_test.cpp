// The player's notices: told once, shown one after the other in a band
// across the top of whatever screen is up.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/player_notice.h"
#include "render/screenshot.h"
#include "runtime/winsys.h"
#include "screens/notice_banner.h"
#include "test_support.h"

namespace {

TEST(PlayerNotice, EachTextIsToldOnceAndQueuedInOrder)
{
    tell_player("couldn't write /x/noname.sav: No space left on device");
    tell_player("couldn't write /x/ghosts/a.ghost: No space left on device");
    tell_player("couldn't write /x/noname.sav: No space left on device");
    ASSERT_NE(current_player_notice(), nullptr);
    EXPECT_EQ(*current_player_notice(), "couldn't write /x/noname.sav: No space left on device");
    dismiss_player_notice();
    ASSERT_NE(current_player_notice(), nullptr);
    EXPECT_EQ(*current_player_notice(), "couldn't write /x/ghosts/a.ghost: No space left on device");
    dismiss_player_notice();
    EXPECT_EQ(current_player_notice(), nullptr);
    dismiss_player_notice();   // nothing to dismiss: no harm
}

// The brightest of a pixel's channels, after a white frame with the
// banner drawn over it (when there is a notice) was presented.
int brightness_after_banner(int x, int y)
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_player_notice_banner();
    winsys_present_frame();
    const std::vector<std::uint8_t> rgb = read_frame_rgb(x, y, 1, 1);
    return std::max({rgb[0], rgb[1], rgb[2]});
}

TEST(PlayerNotice, TheBannerDarkensTheTopOfTheWindowOnlyWhileThereIsANotice)
{
    start_test_game();
    // The shared test window's size.
    config_set_x_resolution(256);
    config_set_y_resolution(256);
    glViewport(0, 0, 256, 256);
    while (current_player_notice() != nullptr) dismiss_player_notice();

    EXPECT_EQ(brightness_after_banner(3, 253), 255) << "no notice, no banner";
    tell_player("couldn't make the folder /nowhere/Glissora: Permission denied; nothing you do is saved");
    EXPECT_LT(brightness_after_banner(3, 253), 80) << "the band across the top";
    EXPECT_EQ(brightness_after_banner(3, 3), 255) << "the rest of the screen as it was";
    dismiss_player_notice();
    EXPECT_EQ(brightness_after_banner(3, 253), 255);
}

}  // namespace
