/*
 * Turns the bytes of a font metrics file into ready-to-draw quads, one per character code.
 * decode_font_metrics checks the magic, uses the mark to set the byte order of its field_reader,
 * then takes the header and the records in turn, and make_glyph works out the corners. The
 * reader's position is shared by all these steps, so the order of the reads is the file's layout.
 * The first failed read or check leaves through reject, and whatever was decoded so far is
 * dropped.
 */
#include "render/font_metrics.h"

#include <cstring>
#include <utility>

namespace {

constexpr std::uint8_t magic[4] = {0xFF, 't', 'f', 'm'};
// Comparing the mark as a native integer means the host's own byte order never has to be known:
// bytes 78 56 34 12 match this on a little-endian machine and reversed_mark on a big-endian one.
constexpr std::uint32_t byte_order_mark = 0x12345678;
constexpr std::uint32_t reversed_mark = 0x78563412;

// Reads integers in the file's byte order, failing once the data runs out.
class field_reader {
public:
    explicit field_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    void set_swapped(bool swapped) { swapped_ = swapped; }

    bool raw(void* out, std::size_t n)
    {
        // pos_ never passes the size, so this subtraction cannot wrap, whereas pos_ + n might. A
        // failed read leaves the position where it was.
        if (bytes_.size() - pos_ < n) return false;
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }

    template <class T>
    bool value(T& out)
    {
        std::uint8_t b[sizeof(T)];
        if (!raw(b, sizeof b)) return false;
        if (swapped_) {
            // Mirrors the bytes around the middle; a one-byte type makes no swaps.
            for (std::size_t i = 0; i < sizeof b / 2; i++) std::swap(b[i], b[sizeof b - 1 - i]);
        }
        std::memcpy(&out, b, sizeof b);
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool swapped_ = false;
};

struct char_record {
    std::uint16_t code;
    std::uint8_t width, height;
    std::int8_t x_offset, y_offset, advance, reserved;
    std::int16_t tex_x, tex_y;
};

bool read_record(field_reader& in, char_record& r)
{
    // The && chain reads strictly left to right and stops at the first failure. The reserved byte
    // is read only to reach tex_x.
    return in.value(r.code) && in.value(r.width) && in.value(r.height) && in.value(r.x_offset) &&
           in.value(r.y_offset) && in.value(r.advance) && in.value(r.reserved) && in.value(r.tex_x) &&
           in.value(r.tex_y);
}

// Each texture corner is derived from the previous one and adds the
// half-texel offsets again.
glyph make_glyph(const char_record& r, double tex_width, double tex_height)
{
    const double w = r.width, h = r.height;
    const double hx = 0.5 / tex_width, hy = 0.5 / tex_height;
    glyph g{};
    g.bottom_left = {static_cast<double>(r.x_offset), static_cast<double>(r.y_offset)};
    g.bottom_right = {g.bottom_left.x + w, g.bottom_left.y};
    g.top_right = {g.bottom_right.x, g.bottom_right.y + h};
    g.top_left = {g.top_right.x - w, g.top_right.y};
    // With a texture 100 wide, tex_x 10 and width 8, hx is 0.005 and s runs 0.105, 0.19, 0.195,
    // 0.12 from bottom left round to top left.
    g.tex_bottom_left = {r.tex_x / tex_width + hx, r.tex_y / tex_height + hy};
    g.tex_bottom_right = {g.tex_bottom_left.x + hx + w / tex_width, g.tex_bottom_left.y + hy};
    g.tex_top_right = {g.tex_bottom_right.x + hx, g.tex_bottom_right.y + hy + h / tex_height};
    g.tex_top_left = {g.tex_top_right.x + hx - w / tex_width, g.tex_top_right.y + hy};
    g.advance = r.advance;
    return g;
}

std::optional<font_metrics> reject(std::string* error, const char* reason)
{
    if (error != nullptr) *error = reason;
    return std::nullopt;
}

}  // namespace

std::optional<font_metrics> decode_font_metrics(std::span<const std::uint8_t> file, std::string* error)
{
    field_reader in(file);
    std::uint8_t file_magic[4];
    if (!in.raw(file_magic, sizeof file_magic)) return reject(error, "Unexpected end of file");
    if (std::memcmp(file_magic, magic, sizeof magic) != 0) return reject(error, "File is not a valid tfm file");

    std::uint32_t mark = 0;
    if (!in.value(mark)) return reject(error, "Unexpected end of file");
    if (mark != byte_order_mark && mark != reversed_mark) return reject(error, "File is not a valid tfm file");
    // Must follow the mark, which is read unswapped, and precede every other number.
    in.set_swapped(mark == reversed_mark);

    std::int32_t tex_width = 0, tex_height = 0, ascent = 0, descent = 0, count = 0;
    if (!in.value(tex_width) || !in.value(tex_height) || !in.value(ascent) || !in.value(descent) ||
        !in.value(count)) {
        return reject(error, "Unexpected end of file");
    }
    // Texture coordinates divide by the texture size and drawing scales by
    // the ascent, so neither may be zero or negative.
    if (tex_width <= 0 || tex_height <= 0 || ascent <= 0) return reject(error, "Invalid font dimensions");

    font_metrics metrics;
    metrics.max_ascent = ascent;
    metrics.max_descent = descent;
    for (std::int32_t i = 0; i < count; i++) {
        char_record r{};
        if (!read_record(in, r)) return reject(error, "Unexpected end of file");
        if (r.code > 255) return reject(error, "Two-byte characters are not supported");
        // A repeated code replaces the earlier glyph. The table has a fixed size, so a huge count
        // allocates nothing and ends at the first short read.
        metrics.glyphs[r.code] = make_glyph(r, tex_width, tex_height);
    }
    return metrics;
}
