// Writes font metrics files: the magic bytes 0xFF 't' 'f' 'm', the
// byte-order mark 0x12345678, the texture size, the font's ascent and
// descent, and one 12-byte record per character.
#pragma once

#include <cstdint>
#include <vector>

namespace content {

struct glyph_record {
    int code = 0;           // character code 0..255
    int width = 0;          // glyph image size in texture pixels, 0..255
    int height = 0;
    int x_offset = 0;       // lower-left corner relative to the pen, -128..127
    int y_offset = 0;
    int advance = 0;        // pen advance, -128..127
    int tex_x = 0;          // lower-left corner in the texture, counted from
    int tex_y = 0;          // its bottom row, -32768..32767
};

struct font_metrics_file {
    int texture_width = 0;
    int texture_height = 0;
    int max_ascent = 0;
    int max_descent = 0;
    std::vector<glyph_record> glyphs;
};

enum class byte_order { little_endian, big_endian };

// Throws std::invalid_argument naming the character when a field does not
// fit its record, rather than writing a wrapped value.
std::vector<std::uint8_t> encode_font_metrics(const font_metrics_file& font,
                                              byte_order order = byte_order::little_endian);

} // namespace content
