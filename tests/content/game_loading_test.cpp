// The generated data directory loaded by the game's own modules: every
// metrics file through its metrics reader, and the texture and font
// scripts through the real kiv_ commands in an OpenGL context, without a
// single warning.
#include <gtest/gtest.h>

#include "render/font_metrics.h"
#include "render/fonts.h"
#include "render/textures.h"
#include "test_support.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path data_dir = fs::path(GLISSORA_BUILD_DIR) / "data";

TEST(GameLoading, EveryMetricsFileLoadsWithItsGlyphs)
{
    int files = 0;
    // The walk covers subdirectories too, and a missing data directory makes the iterator throw,
    // which fails the test.
    for (const auto& entry : fs::recursive_directory_iterator(data_dir)) {
        if (entry.path().extension() != ".tfm") continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        // Each capture has to be ended by GetCapturedStderr before the next file starts one, as
        // googletest allows a single stderr capture at a time.
        testing::internal::CaptureStderr();
        const std::optional<font_metrics> metrics = load_font_metrics(entry.path().string());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Ends the whole test on a failed load, since the checks below dereference the optional.
        ASSERT_TRUE(metrics.has_value());
        EXPECT_GT(metrics->max_ascent, 0);
        for (int c = 32; c <= 255; ++c) {
            // Skips 127 to 159, the delete and C1 control codes of Latin-1, which leaves 95 + 96 =
            // 191 glyphs required of each font.
            if (c < 127 || c >= 160) {
                EXPECT_TRUE(metrics->glyphs[static_cast<std::size_t>(c)].has_value()) << c;
            }
        }
    }
    // Without this count a directory with no metrics files would pass, as the loop would check
    // nothing.
    EXPECT_EQ(files, 4);
}

TEST(GameLoading, DataScriptsLoadAndBindEverythingWithoutAWarning)
{
    script_env env;
    // Tcl stops at the first command that fails, so a TCL_OK status covers all six.
    const data_script_run run = run_data_script(
        env, "source textures.tcl; source fonts.tcl; glissora_sky night; glissora_sky cloudy; "
        "glissora_load_font sans; glissora_load_font sans_bold");
    EXPECT_EQ(run.status, TCL_OK) << run.result;
    EXPECT_EQ(run.warnings, "");

    // These lookups take no interpreter: they read what the commands above left in the texture and
    // font modules, so the script has to run first.
    for (const char* binding : {"sky_front", "sky_top", "sky_bottom", "sky_left", "sky_right", "sky_back",
                                "terrain_envmap", "ice", "rock", "snow", "snow_particle", "track_head", "track_mark",
                                "track_tail", "herring_icon"}) {
        texture_object id = 0;
        // Zero is OpenGL's reserved default texture, so a binding that yields it counts as a
        // failure.
        EXPECT_TRUE(get_texture_binding(binding, &id) && id != 0) << binding;
    }
    // Looked up by texture name rather than through a binding.
    for (const char* texture : {"tree_spruce", "tree_snowy_fir", "tree_pine", "tree_bare_tree", "herring"}) {
        texture_record* record = nullptr;
        EXPECT_TRUE(get_texture(texture, &record)) << texture;
    }
    for (const char* binding :
         {"time_label", "time_value", "time_hundredths", "herring_count", "speed_digits", "speed_units", "fps",
          "paused", "loading", "race_over", "race_stats_label", "race_stats", "race_result_msg", "menu_label",
          "button_label", "button_label_hilit", "button_label_disabled", "listbox_item", "race_description",
          "race_requirements_label", "race_requirements", "event_and_cup_label", "cup_status", "credits_h1",
          "credits_h2", "credits_text", "credits_text_small"}) {
        font_binding* font = nullptr;
        EXPECT_TRUE(get_font_binding(binding, &font)) << binding;
    }
}

} // namespace
