// The generated sounds and music, one table for the catalogue, the review
// tool and the tests: where each file goes and what makes it. Sounds are
// written as 16-bit mono WAV, music as Ogg Vorbis.
#pragma once

#include "content.h"
#include "synth.h"

#include <span>
#include <vector>

namespace content {

struct audio_piece {
    const char* path;  // relative to the data directory
    loop_buffer (*make)();
    bool music;        // Ogg Vorbis when true, WAV otherwise
    bool loops;        // repeats seamlessly (the pickup does not)
};

std::span<const audio_piece> audio_pieces();

// The file of one piece, encoded.
output_file encode_audio_piece(const audio_piece& piece, const loop_buffer& samples);

// One job per piece, in table order.
std::vector<content_job> audio_jobs();

} // namespace content
