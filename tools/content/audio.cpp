/*
 * Holds the fixed table of generated sounds and music and turns each row into a job. A job calls
 * the row's make function, then encodes the samples as Ogg Vorbis or WAV according to the music
 * flag. The span handed out and the job list both come from the same table, so a new row reaches
 * both.
 */
#include "audio.h"

#include "audio_encode.h"
#include "music.h"
#include "sounds.h"

#include <array>

namespace content {

namespace {

// Quality 0.3 (about 90 kbit/s for these pieces): clean at the game's
// default 22050 Hz device and at 44100 Hz, and small.
constexpr float music_quality = 0.3f;

constexpr std::array<audio_piece, 13> pieces = {{
    {"sounds/snow_slide.wav", make_snow_slide, false, true},
    {"sounds/ice_slide.wav", make_ice_slide, false, true},
    {"sounds/rock_slide.wav", make_rock_slide, false, true},
    {"sounds/wind.wav", make_wind, false, true},
    {"sounds/herring_pickup.wav", make_herring_pickup, false, false},
    {"music/splash.ogg", make_splash_music, true, true},
    {"music/menu.ogg", make_menu_music, true, true},
    {"music/loading.ogg", make_loading_music, true, true},
    {"music/intro.ogg", make_intro_music, true, true},
    {"music/racing.ogg", make_racing_music, true, true},
    {"music/paused.ogg", make_paused_music, true, true},
    {"music/game_over.ogg", make_game_over_music, true, true},
    {"music/credits.ogg", make_credits_music, true, true},
}};

} // namespace

std::span<const audio_piece> audio_pieces()
{
    return pieces;
}

output_file encode_audio_piece(const audio_piece& piece, const loop_buffer& samples)
{
    if (piece.music) return {piece.path, encode_ogg_vorbis(samples, music_quality, piece.path)};
    return {piece.path, encode_wav(samples)};
}

std::vector<content_job> audio_jobs()
{
    std::vector<content_job> jobs;
    for (const audio_piece& piece : pieces) {
        // Nothing is synthesised until the job runs. Capturing the row by reference is valid after
        // this function returns because the table has static storage.
        jobs.push_back({piece.path, [&piece](const content_options&) {
                            return std::vector<output_file>{encode_audio_piece(piece, piece.make())};
                        }});
    }
    return jobs;
}

} // namespace content
