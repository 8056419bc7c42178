// The generated data folder's sound script on SDL's dummy audio driver:
// every sound and piece loads without a warning, and every context the
// game plays is bound and plays; without a device the same script binds
// nothing and says nothing.
#include <filesystem>
#include <string>

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "config/config.h"
#include "test_support.h"

namespace fs = std::filesystem;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

const fs::path data_dir = fs::path(GLISSORA_BUILD_DIR) / "data";

class SoundsScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        register_audio_commands(env.interp());
        init_audio_data();
    }
    void TearDown() override { shutdown_audio(); }

    // Sources sounds.tcl from the data folder; returns what it printed.
    std::string source_script()
    {
        const fs::path here = fs::current_path();
        fs::current_path(data_dir);
        CaptureStderr();
        std::string result;
        const int status = env.eval("source sounds.tcl", &result);
        const std::string printed = GetCapturedStderr();
        fs::current_path(here);
        EXPECT_EQ(status, TCL_OK) << result;
        return printed;
    }

    script_env env;
};

TEST_F(SoundsScript, LoadsAndBindsEveryContextTheGamePlays)
{
    init_audio();
    ASSERT_TRUE(audio_is_open());
    EXPECT_EQ(source_script(), "");

    for (const char* context : {"snow_sound", "ice_sound", "rock_sound", "flying_sound"}) {
        EXPECT_EQ(play_sound(context, -1), 1) << context;
        EXPECT_EQ(halt_sound(context), 1) << context;
    }
    EXPECT_EQ(play_sound("item_collect", 0), 1);

    struct music_case {
        const char* context;
        const char* piece;
    };
    for (const music_case& c : {music_case{"splash_screen", "splash"}, music_case{"start_screen", "menu"},
                                music_case{"loading", "loading"}, music_case{"intro", "intro"},
                                music_case{"racing", "racing"}, music_case{"paused", "paused"},
                                music_case{"game_over", "game_over"}, music_case{"credits_screen", "credits"}}) {
        EXPECT_EQ(play_music(c.context), 1) << c.context;
        EXPECT_TRUE(is_music_playing(c.piece)) << c.context;
        EXPECT_TRUE(Mix_PlayingMusic()) << c.context;
        EXPECT_EQ(music_ref_count(c.piece), 1) << c.piece;
    }
    // Everything is bound, so a flush keeps it all.
    flush_unreferenced_audio_data();
    for (const char* sound : {"snow_slide", "ice_slide", "rock_slide", "wind", "herring_pickup"})
        EXPECT_EQ(sound_ref_count(sound), 1) << sound;
}

TEST_F(SoundsScript, WithoutADeviceTheScriptRunsQuietlyAndBindsNothing)
{
    config_set_no_audio(true);
    init_audio();
    EXPECT_EQ(source_script(), "");
    EXPECT_FALSE(get_sound_data("snow_slide"));
    EXPECT_EQ(play_sound("snow_sound", -1), 0);
    EXPECT_EQ(play_music("racing"), 0);
}

}  // namespace
