// Files the mixer plays: 16-bit PCM WAV for the short sounds and Ogg
// Vorbis (Debian's libvorbis) for the music. Both are deterministic: the
// same samples give the same bytes.
#pragma once

#include "synth.h"

#include <cstdint>
#include <string>
#include <vector>

namespace content {

// Samples are rounded to 16 bits and clamped to full scale.
std::vector<std::uint8_t> encode_wav(const loop_buffer& buffer);

// Variable bit rate at `quality` (-0.1 .. 1); `title` goes into the
// comment header. Throws std::runtime_error when the encoder refuses.
std::vector<std::uint8_t> encode_ogg_vorbis(const loop_buffer& buffer, float quality, const std::string& title);

} // namespace content
