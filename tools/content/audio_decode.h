// Reads the generated audio back as the mixer will hear it: 16-bit PCM
// WAV and Ogg Vorbis (through libvorbisfile) into float channels. For the
// review tool and the tests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace content {

struct decoded {
    int rate = 0;
    std::vector<std::vector<float>> channels;
    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// By extension: ".wav" or ".ogg". Throws std::runtime_error on a file it
// cannot read.
decoded decode_audio_file(const std::filesystem::path& path);

} // namespace content
