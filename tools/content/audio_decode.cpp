/*
 * Reads a WAV or Ogg Vorbis file into one float vector per channel, choosing the reader by file
 * extension. The WAV reader loads the whole file and walks its chunks until it has the samples,
 * while the Ogg reader appends what libvorbisfile decodes, piece by piece. Both report a file they
 * cannot open by throwing.
 */
#include "audio_decode.h"

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace content {

namespace {

// Reads a little-endian number of up to four bytes. Going from the last byte down leaves the first
// in the low bits: 0x22 0x56 gives 0x56 << 8 | 0x22 = 22050.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    if (at + static_cast<std::size_t>(bytes) > b.size()) throw std::runtime_error("truncated WAV");
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// 16-bit PCM, the only kind the content tool writes.
decoded read_wav(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") throw std::runtime_error("not a WAV file");
    decoded out;
    std::size_t channels = 0;
    int bits = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::uint32_t size = le(b, at + 4, 4);
        if (id == "fmt ") {
            // The chunk body starts 8 bytes after `at`, so these are body offsets 2, 4 and 14.
            channels = le(b, at + 10, 2);
            out.rate = static_cast<int>(le(b, at + 12, 4));
            bits = static_cast<int>(le(b, at + 22, 2));
        } else if (id == "data") {
            // The format chunk has to come before the data: until it is read, bits is 0 and this
            // throws. The channel check also keeps the division below from dividing by zero.
            if (bits != 16 || channels < 1) throw std::runtime_error("not 16-bit PCM");
            const std::size_t frames = size / (2 * channels);
            out.channels.assign(channels, std::vector<float>(frames));
            for (std::size_t i = 0; i < frames; i++)
                for (std::size_t c = 0; c < channels; c++)
                    out.channels[c][i] = static_cast<std::int16_t>(le(b, at + 8 + (i * channels + c) * 2, 2)) / 32768.0f;
            return out;
        }
        // An odd-sized chunk is followed by a pad byte that its size leaves out: a 5-byte body
        // advances 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error("no data chunk");
}

decoded read_ogg(const std::filesystem::path& p)
{
    OggVorbis_File file;
    if (ov_fopen(p.c_str(), &file) != 0) throw std::runtime_error("not an Ogg Vorbis file: " + p.string());
    const vorbis_info* info = ov_info(&file, -1);
    decoded out;
    out.rate = static_cast<int>(info->rate);
    out.channels.resize(static_cast<std::size_t>(info->channels));
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&file, &pcm, 4096, &section);
        // A hole is a gap in the stream that decoding can continue past, so it must not end the
        // loop.
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        for (std::size_t c = 0; c < out.channels.size(); c++) out.channels[c].insert(out.channels[c].end(), pcm[c], pcm[c] + n);
    }
    ov_clear(&file);
    return out;
}

} // namespace

decoded decode_audio_file(const std::filesystem::path& path)
{
    if (path.extension() == ".wav") return read_wav(path);
    if (path.extension() == ".ogg") return read_ogg(path);
    throw std::runtime_error("unknown audio file " + path.string());
}

} // namespace content
