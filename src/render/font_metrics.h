// Font metrics files: for each character where its image lies in the font
// texture, its size and its pen advance. The file declares its byte order
// with a mark; both orders read alike.
//
// Files are untrusted: a bad magic or mark, a non-positive texture size or
// ascent, a character code above 255, or a record count beyond the file's
// end yields no metrics. A negative count means no characters.
//
// font_metrics.cpp depends on nothing but the standard library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "foundation/math.h"

// Quad corners in texture pixels relative to the pen, and their texture
// coordinates.
struct glyph {
    point2 bottom_left, bottom_right, top_left, top_right;
    point2 tex_bottom_left, tex_bottom_right, tex_top_left, tex_top_right;
    double advance;
};

struct font_metrics {
    int max_ascent = 0;   // texture pixels above the baseline; the unit of a binding's size
    int max_descent = 0;  // texture pixels below it
    std::array<std::optional<glyph>, 256> glyphs;  // by character code as an unsigned byte
};

// Decodes a whole metrics file held in memory. On failure returns nothing
// and stores the reason ("File is not a valid tfm file", "Unexpected end of
// file", "Two-byte characters are not supported", "Invalid font
// dimensions") in `error` when given.
std::optional<font_metrics> decode_font_metrics(std::span<const std::uint8_t> file, std::string* error = nullptr);
