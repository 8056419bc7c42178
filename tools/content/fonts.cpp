#include "fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace content {

namespace {

// Glyph cells are aligned to 8 texels and separated by 8 empty texels, so
// even the third mipmap level (down to an eighth of the size) never mixes
// neighbouring glyphs.
constexpr int cell_align = 8;
constexpr int cell_gap = 8;
// Glyph images keep one transparent texel around the ink: the glyph quads
// sample up to a texel and a half beyond their lower-left corner.
constexpr int border = 1;

// Dark outline grey; stays dark whatever colour a binding gives the text.
const vec3 outline_colour = rgb255(20, 20, 20);

struct ft_library_deleter {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct ft_face_deleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using library_ptr = std::unique_ptr<std::remove_pointer_t<FT_Library>, ft_library_deleter>;
using face_ptr = std::unique_ptr<std::remove_pointer_t<FT_Face>, ft_face_deleter>;

struct glyph_bitmap {
    int code = 0;
    int width = 0, height = 0;      // including border and outline
    int x_offset = 0, y_offset = 0; // lower-left corner relative to the pen
    int advance = 0;
    std::vector<double> coverage;   // glyph ink, rows from the top
    std::vector<double> alpha;      // ink plus outline, rows from the top
};

int round_up(int v, int step) { return (v + step - 1) / step * step; }

// Adds the outline: alpha is the ink dilated by a disc of the given radius
// with a soft edge.
void add_outline(glyph_bitmap& g, int radius)
{
    g.alpha = g.coverage;
    if (radius <= 0) return;
    const int w = g.width, h = g.height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double best = g.alpha[static_cast<std::size_t>(y) * w + x];
            for (int dy = -radius - 1; dy <= radius + 1; ++dy) {
                for (int dx = -radius - 1; dx <= radius + 1; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    const double c = g.coverage[static_cast<std::size_t>(sy) * w + sx];
                    if (c <= best) continue;
                    const double reach = clamp01(radius + 0.5 - std::sqrt(static_cast<double>(dx * dx + dy * dy)));
                    best = std::max(best, c * reach);
                }
            }
            g.alpha[static_cast<std::size_t>(y) * w + x] = best;
        }
    }
}

glyph_bitmap render_glyph(FT_Face face, int code, int outline, const std::string& file)
{
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    glyph_bitmap g;
    g.code = code;
    // Unhinted outlines keep the designed shapes, which matters more than
    // pixel snapping for glyphs that are drawn scaled.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
        throw std::runtime_error("FreeType cannot render character " + std::to_string(code) + " of " + file);
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6) + (outline > 0 ? 1 : 0);
    if (bm.width == 0 || bm.rows == 0) {
        // Blank characters (the spaces) have no image.
        return g;
    }
    const int pad = border + outline;
    g.width = static_cast<int>(bm.width) + 2 * pad;
    g.height = static_cast<int>(bm.rows) + 2 * pad;
    g.x_offset = slot->bitmap_left - pad;
    g.y_offset = slot->bitmap_top - static_cast<int>(bm.rows) - pad;
    g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0.0);
    for (unsigned r = 0; r < bm.rows; ++r) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
        for (unsigned c = 0; c < bm.width; ++c)
            g.coverage[static_cast<std::size_t>(r + pad) * g.width + (c + pad)] = row[c] / 255.0;
    }
    add_outline(g, outline);
    return g;
}

struct placement {
    int x = 0, y = 0;
};

// Shelf packing in rows of the given width; returns the height used.
int pack(const std::vector<glyph_bitmap>& glyphs, const std::vector<std::size_t>& order, int width,
         std::vector<placement>& where)
{
    where.assign(glyphs.size(), {});
    int x = 0, y = 0, shelf = 0;
    for (std::size_t i : order) {
        const glyph_bitmap& g = glyphs[i];
        if (g.width == 0) continue;
        const int cw = round_up(g.width, cell_align) + cell_gap;
        const int ch = round_up(g.height, cell_align) + cell_gap;
        if (cw > width) return -1;
        if (x + cw > width) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        where[i] = {x, y};
        x += cw;
        shelf = std::max(shelf, ch);
    }
    return y + shelf;
}

int next_power_of_two(int v)
{
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

} // namespace

rendered_font render_font(const font_recipe& recipe)
{
    const std::string file = recipe.file.string();
    FT_Library raw_library = nullptr;
    if (FT_Init_FreeType(&raw_library) != 0) throw std::runtime_error("cannot initialise FreeType");
    const library_ptr library(raw_library);
    FT_Face raw_face = nullptr;
    if (FT_New_Face(library.get(), file.c_str(), 0, &raw_face) != 0)
        throw std::runtime_error("cannot open font file " + file);
    const face_ptr face(raw_face);
    if (!FT_IS_SCALABLE(face.get())) throw std::runtime_error("font file " + file + " is not scalable");
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(recipe.em_pixels)) != 0)
        throw std::runtime_error("cannot set the size of font " + file);

    std::vector<glyph_bitmap> glyphs;
    for (int code = 32; code <= 255; ++code) {
        if (code > 126 && code < 160) continue;
        if (FT_Get_Char_Index(face.get(), static_cast<FT_ULong>(code)) == 0) continue;
        glyphs.push_back(render_glyph(face.get(), code, recipe.outline, file));
    }

    // Tallest first, then by code, so the packing is fixed.
    std::vector<std::size_t> order(glyphs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return glyphs[a].height > glyphs[b].height; });

    // The smallest power-of-two atlas that holds everything.
    int best_w = 0, best_h = 0;
    std::vector<placement> where, best_where;
    for (int width = 128; width <= 4096; width *= 2) {
        const int used = pack(glyphs, order, width, where);
        if (used < 0) continue;
        const int height = next_power_of_two(std::max(used, 1));
        if (height > 4096) continue;
        if (best_w == 0 || static_cast<long>(width) * height < static_cast<long>(best_w) * best_h ||
            (static_cast<long>(width) * height == static_cast<long>(best_w) * best_h &&
             std::max(width, height) < std::max(best_w, best_h))) {
            best_w = width;
            best_h = height;
            best_where = where;
        }
    }
    if (best_w == 0) throw std::runtime_error("glyphs of " + file + " do not fit a 4096 x 4096 texture");

    rendered_font out;
    // White ink and a grey outline need only grey and alpha: half the
    // memory of four channels, and a font is a large texture.
    constexpr int channels = 2;
    out.texture = image(best_w, best_h, channels);
    const vec3 blank = recipe.outline > 0 ? outline_colour : vec3{1, 1, 1};
    const auto put = [](std::uint8_t* p, const vec3& colour, double alpha) {
        const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255)); };
        p[0] = byte(colour.x);
        p[1] = byte(alpha);
    };
    for (int y = 0; y < best_h; ++y) {
        for (int x = 0; x < best_w; ++x) put(out.texture.pixel(x, y), blank, 0);
    }
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const glyph_bitmap& g = glyphs[i];
        glyph_record rec;
        rec.code = g.code;
        rec.width = g.width;
        rec.height = g.height;
        rec.x_offset = g.x_offset;
        rec.y_offset = g.y_offset;
        rec.advance = g.advance;
        rec.tex_x = best_where[i].x;
        rec.tex_y = best_where[i].y;
        out.metrics.glyphs.push_back(rec);
        for (int r = 0; r < g.height; ++r) {
            const int ty = rec.tex_y + (g.height - 1 - r);  // bitmap rows run downwards
            for (int c = 0; c < g.width; ++c) {
                const std::size_t k = static_cast<std::size_t>(r) * g.width + c;
                const double a = g.alpha[k];
                // Ink over outline: the colour is white where the ink covers.
                const double white = a > 0 ? g.coverage[k] / a : 0.0;
                const vec3 colour = mix(blank, vec3{1, 1, 1}, recipe.outline > 0 ? white : 1.0);
                put(out.texture.pixel(rec.tex_x + c, ty), colour, a);
            }
        }
    }
    out.metrics.texture_width = best_w;
    out.metrics.texture_height = best_h;
    const double scale = static_cast<double>(recipe.em_pixels) / face->units_per_EM;
    out.metrics.max_ascent = static_cast<int>(std::lround(face->ascender * scale));
    out.metrics.max_descent = static_cast<int>(std::lround(-face->descender * scale));
    return out;
}

} // namespace content
