// A font metrics parser for the tests, written from the file format.
#pragma once

#include "tfm_writer.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

// Parses a complete metrics file held in memory into a texture size, a maximum ascent and descent,
// and the glyph records. The magic bytes come first, then the byte-order mark, which decides how
// the small reading helpers assemble each later number. Malformed input throws; nothing is
// returned for it.
struct parsed_metrics {
    int texture_width = 0, texture_height = 0, max_ascent = 0, max_descent = 0;
    std::vector<content::glyph_record> glyphs;
};

inline parsed_metrics parse_font_metrics(const std::vector<std::uint8_t>& b)
{
    if (b.size() < 28 || b[0] != 0xFF || b[1] != 't' || b[2] != 'f' || b[3] != 'm')
        throw std::runtime_error("not a font metrics file");
    bool big;
    if (b[4] == 0x12 && b[5] == 0x34 && b[6] == 0x56 && b[7] == 0x78) big = true;
    else if (b[4] == 0x78 && b[5] == 0x56 && b[6] == 0x34 && b[7] == 0x12) big = false;
    else throw std::runtime_error("bad byte-order mark");
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return big ? (b.at(at) << 8 | b.at(at + 1)) : (b.at(at + 1) << 8 | b.at(at));
    };
    // Goes through a 16-bit type to recover the sign: 0xFFFE becomes -2, not 65534.
    auto s16 = [&](std::size_t at) { return static_cast<int>(static_cast<std::int16_t>(u16(at))); };
    auto s32 = [&](std::size_t at) {
        const std::uint32_t v = big ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
        return static_cast<int>(static_cast<std::int32_t>(v));
    };
    auto s8 = [&](std::size_t at) { return static_cast<int>(static_cast<std::int8_t>(b.at(at))); };
    parsed_metrics p;
    p.texture_width = s32(8);
    p.texture_height = s32(12);
    p.max_ascent = s32(16);
    p.max_descent = s32(20);
    const int count = s32(24);
    // A negative count is refused before it is cast to an unsigned size. Four glyphs need exactly
    // 28 + 12 * 4 = 76 bytes.
    if (count < 0 || b.size() != 28u + 12u * static_cast<std::size_t>(count))
        throw std::runtime_error("record count does not match the file size");
    for (int i = 0; i < count; ++i) {
        const std::size_t r = 28 + 12 * static_cast<std::size_t>(i);
        content::glyph_record g;
        g.code = static_cast<int>(u16(r));
        g.width = b.at(r + 2);
        g.height = b.at(r + 3);
        g.x_offset = s8(r + 4);
        g.y_offset = s8(r + 5);
        g.advance = s8(r + 6);
        // Byte r + 7 of the record is skipped; the texture position starts at r + 8.
        g.tex_x = s16(r + 8);
        g.tex_y = s16(r + 10);
        p.glyphs.push_back(g);
    }
    return p;
}
