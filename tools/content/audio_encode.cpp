/*
 * Turns float samples into the bytes of a complete WAV or Ogg Vorbis file, held in memory. The WAV
 * path writes a 44-byte header and then the interleaved samples. The Vorbis path writes three
 * header packets, feeds the samples in blocks and drains the encoder after each one, then signals
 * the end and flushes what is left. One vorbis_encoder carries the library state through these
 * steps and releases it on return or throw.
 */
#include "audio_encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace content {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first, so with put16 the bytes come out little-endian whatever the host: 0x11223344
// becomes 44 33 22 11.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Copies exactly four characters, without the terminator, so the text must be at least that long.
void put_text(std::vector<std::uint8_t>& out, const char* text)
{
    out.insert(out.end(), text, text + 4);
}

// Scales to a symmetric range and clamps: 1.0 gives 32767, -1.0 gives -32767, and 1.5 is held at
// 32767 instead of wrapping to a negative sample.
std::int16_t to_pcm16(float x)
{
    return static_cast<std::int16_t>(std::clamp(std::lround(x * 32767.0), -32767L, 32767L));
}

// The encoder's state, released on every way out.
struct vorbis_encoder {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // Stays false until dsp, block and stream are all initialised, so the destructor skips them
    // when the encoder settings are refused.
    bool dsp_ready = false;

    vorbis_encoder() { vorbis_info_init(&info); vorbis_comment_init(&comment); }
    ~vorbis_encoder()
    {
        if (dsp_ready) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    // A copy would share the library's allocations, and both destructors would free them.
    vorbis_encoder(const vorbis_encoder&) = delete;
    vorbis_encoder& operator=(const vorbis_encoder&) = delete;
};

void append_page(std::vector<std::uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Encodes what the analysis has buffered and writes the full pages.
void drain(vorbis_encoder& e, std::vector<std::uint8_t>& out)
{
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
        vorbis_analysis(&e.block, nullptr);
        // Packets pass through the bitrate manager, which is why they are collected with
        // flushpacket rather than taken from vorbis_analysis directly.
        vorbis_bitrate_addblock(&e.block);
        while (vorbis_bitrate_flushpacket(&e.dsp, &packet)) {
            ogg_stream_packetin(&e.stream, &packet);
            while (ogg_stream_pageout(&e.stream, &page)) append_page(out, page);
        }
    }
}

} // namespace

std::vector<std::uint8_t> encode_wav(const loop_buffer& buffer)
{
    const std::uint16_t channels = buffer.stereo() ? 2 : 1;
    const auto frames = static_cast<std::uint32_t>(buffer.size());
    const std::uint32_t data_bytes = frames * channels * 2;
    std::vector<std::uint8_t> out;
    out.reserve(44 + data_bytes);
    put_text(out, "RIFF");
    // The RIFF size leaves out its own 8 bytes of tag and length, hence 44 - 8 = 36. For 100 mono
    // frames, data_bytes is 200, this field 236 and the file 244 bytes.
    put32(out, 36 + data_bytes);
    put_text(out, "WAVE");
    put_text(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, channels);
    put32(out, static_cast<std::uint32_t>(buffer.rate));
    put32(out, static_cast<std::uint32_t>(buffer.rate) * channels * 2);
    put16(out, static_cast<std::uint16_t>(channels * 2));
    put16(out, 16);
    put_text(out, "data");
    put32(out, data_bytes);
    for (std::size_t i = 0; i < buffer.size(); i++) {
        put16(out, static_cast<std::uint16_t>(to_pcm16(buffer.left[i])));
        if (channels == 2) put16(out, static_cast<std::uint16_t>(to_pcm16(buffer.right[i])));
    }
    return out;
}

std::vector<std::uint8_t> encode_ogg_vorbis(const loop_buffer& buffer, float quality, const std::string& title)
{
    const int channels = buffer.stereo() ? 2 : 1;
    vorbis_encoder e;
    if (vorbis_encode_init_vbr(&e.info, channels, buffer.rate, quality) != 0)
        throw std::runtime_error("the Vorbis encoder refused its settings");
    vorbis_comment_add_tag(&e.comment, "TITLE", title.c_str());
    vorbis_comment_add_tag(&e.comment, "ALBUM", "Glissora");
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    // A fixed serial number keeps the bytes the same from run to run.
    ogg_stream_init(&e.stream, 0x476c6973);
    e.dsp_ready = true;

    std::vector<std::uint8_t> out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &comments);
    ogg_stream_packetin(&e.stream, &codebooks);
    // Flushing forces out a page even if it is not full, so the audio starts on a fresh page after
    // the headers, as Ogg Vorbis requires.
    ogg_page page;
    while (ogg_stream_flush(&e.stream, &page)) append_page(out, page);

    constexpr std::size_t block = 4096;
    for (std::size_t start = 0; start < buffer.size(); start += block) {
        const std::size_t n = std::min(block, buffer.size() - start);
        float** in = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
        std::copy_n(buffer.left.begin() + static_cast<std::ptrdiff_t>(start), n, in[0]);
        if (channels == 2) std::copy_n(buffer.right.begin() + static_cast<std::ptrdiff_t>(start), n, in[1]);
        vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
        drain(e, out);
    }
    // Writing zero samples marks the end of the stream. The drain after it gets the last blocks
    // out, and the flush writes the final partly filled page.
    vorbis_analysis_wrote(&e.dsp, 0);
    drain(e, out);
    while (ogg_stream_flush(&e.stream, &page)) append_page(out, page);
    return out;
}

} // namespace content
