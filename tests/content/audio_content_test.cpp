// The generated sounds and music as the mixer hears them (decoded from the
// data folder): no clipping, sensible loudness, loops whose seam is no
// larger than an ordinary step, a pickup that starts and ends in silence,
// and a small data folder. Also the loop machinery itself against plain
// repetition: a loop must equal the steady state of the same material
// played over and over.
#include <gtest/gtest.h>

#include "audio.h"
#include "audio_decode.h"
#include "synth.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace content;

namespace {

const fs::path data_dir = fs::path(GLISSORA_BUILD_DIR) / "data";

double dbfs(double v) { return 20 * std::log10(v); }

TEST(GeneratedAudio, EveryPieceIsCleanLoudEnoughAndLoopsWithoutASeam)
{
    std::uintmax_t total = 0;
    for (const audio_piece& piece : audio_pieces()) {
        SCOPED_TRACE(piece.path);
        const fs::path file = data_dir / piece.path;
        ASSERT_TRUE(fs::exists(file));
        total += fs::file_size(file);
        const decoded d = decode_audio_file(file);
        EXPECT_EQ(d.rate, piece.music ? 44100 : 22050);
        ASSERT_EQ(d.channels.size(), piece.music ? 2u : 1u);
        ASSERT_GT(d.frames(), 1000u);

        const level_figures f = measure_levels(d.channels[0], piece.music ? d.channels[1] : std::vector<float>{});
        EXPECT_EQ(f.clipped, 0);
        EXPECT_LT(dbfs(f.peak), -0.5);
        EXPECT_GT(dbfs(f.rms), -26.0);
        EXPECT_LT(dbfs(f.rms), -12.0);
        if (piece.loops) {
            EXPECT_LE(f.seam_step, f.p99_step);
        } else {
            EXPECT_LT(std::fabs(d.channels[0].front()), 0.01);
            EXPECT_LT(std::fabs(d.channels[0].back()), 0.01);
        }
    }
    EXPECT_LT(total, 15u << 20);
}

// A few notes, one of them ringing past the end of a one-second loop.
void notes(loop_buffer& out, double offset)
{
    play(out, offset + 0.1, 0.3, 330, 0.5, -0.3, pluck_voice{});
    play(out, offset + 0.55, 0.2, 440, 0.4, 0.2, bass_voice{});
    play(out, offset + 0.8, 0.5, 550, 0.3, 0.0, pad_voice{});
}

TEST(LoopSynthesis, ALoopEqualsTheSteadyStateOfRepetition)
{
    const int rate = 8000;
    loop_buffer loop(rate, 1.0);
    notes(loop, 0);
    // The same notes every second; the third second has heard the tails
    // of the second, as every pass of the loop hears those of the one
    // before.
    loop_buffer line(rate, 4.0);
    for (int pass = 0; pass < 3; pass++) notes(line, pass);
    for (std::size_t i = 0; i < loop.size(); i++) {
        ASSERT_NEAR(loop.left[i], line.left[2 * rate + i], 1e-5) << i;
        ASSERT_NEAR(loop.right[i], line.right[2 * rate + i], 1e-5) << i;
    }

    // A filter run around the loop starts where it ends.
    std::vector<float> looped = loop.left;
    std::vector<float> repeated;
    for (int pass = 0; pass < 3; pass++) repeated.insert(repeated.end(), loop.left.begin(), loop.left.end());
    const auto low_pass = [] {
        one_pole f;
        f.set(200, 8000);
        return [f](double x) mutable { return f.low(x); };
    };
    filter_loop(looped, low_pass());
    auto plain = low_pass();
    for (float& x : repeated) x = static_cast<float>(plain(x));
    for (std::size_t i = 0; i < looped.size(); i++) ASSERT_NEAR(looped[i], repeated[2 * rate + i], 1e-5) << i;
}

}  // namespace
