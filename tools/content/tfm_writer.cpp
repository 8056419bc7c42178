/*
 * Turns a font's metrics into the bytes of a metrics file, held in memory and returned to the
 * caller. encode_font_metrics appends the header and then a record per glyph to a byte_sink, which
 * splits wider numbers into bytes in the chosen order. Glyph fields pass through checked first, so
 * a value out of range throws and no partial result is returned.
 */
#include "tfm_writer.h"

#include <stdexcept>
#include <string>

namespace content {

namespace {

class byte_sink {
public:
    explicit byte_sink(byte_order order) : order_(order) {}

    // Keeps only the low 8 bits, so callers may pass wider values unmasked, and negative numbers
    // come out in two's complement: -3 is stored as 0xFD.
    void u8(std::uint32_t v) { bytes_.push_back(static_cast<std::uint8_t>(v)); }

    void u16(std::uint32_t v)
    {
        if (order_ == byte_order::big_endian) {
            u8(v >> 8);
            u8(v);
        } else {
            u8(v);
            u8(v >> 8);
        }
    }

    void u32(std::uint32_t v)
    {
        // 0x12345678 comes out as 12 34 56 78 in big-endian order and as 78 56 34 12 in
        // little-endian.
        if (order_ == byte_order::big_endian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    }

    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    byte_order order_;
    std::vector<std::uint8_t> bytes_;
};

int checked(int value, int lo, int hi, const char* field, int code)
{
    if (value < lo || value > hi) {
        throw std::invalid_argument("font metrics: " + std::string(field) + " " + std::to_string(value) +
                                    " of character " + std::to_string(code) + " is outside " +
                                    std::to_string(lo) + ".." + std::to_string(hi));
    }
    return value;
}

} // namespace

std::vector<std::uint8_t> encode_font_metrics(const font_metrics_file& font, byte_order order)
{
    byte_sink out(order);
    out.u8(0xFF);
    out.u8('t');
    out.u8('f');
    out.u8('m');
    out.u32(0x12345678u);
    out.u32(static_cast<std::uint32_t>(font.texture_width));
    out.u32(static_cast<std::uint32_t>(font.texture_height));
    out.u32(static_cast<std::uint32_t>(font.max_ascent));
    out.u32(static_cast<std::uint32_t>(font.max_descent));
    out.u32(static_cast<std::uint32_t>(font.glyphs.size()));
    for (const glyph_record& g : font.glyphs) {
        const int code = checked(g.code, 0, 255, "code", g.code);
        out.u16(static_cast<std::uint32_t>(code));
        out.u8(static_cast<std::uint32_t>(checked(g.width, 0, 255, "width", code)));
        out.u8(static_cast<std::uint32_t>(checked(g.height, 0, 255, "height", code)));
        out.u8(static_cast<std::uint32_t>(checked(g.x_offset, -128, 127, "x offset", code)));
        out.u8(static_cast<std::uint32_t>(checked(g.y_offset, -128, 127, "y offset", code)));
        out.u8(static_cast<std::uint32_t>(checked(g.advance, -128, 127, "advance", code)));
        // Padding that brings the record to 12 bytes: 2 for the code, 5 single bytes, this one,
        // and 4 for the texture position.
        out.u8(0);
        out.u16(static_cast<std::uint32_t>(checked(g.tex_x, -32768, 32767, "texture x", code)));
        out.u16(static_cast<std::uint32_t>(checked(g.tex_y, -32768, 32767, "texture y", code)));
    }
    return out.take();
}

} // namespace content
