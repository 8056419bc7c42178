/*
 * Paints smooth-edged shapes and text onto an oversampled canvas, then shrinks it to a picture. A
 * shape is a function giving the signed distance from a point to its edge, negative inside, and a
 * paint is a function from a point to a colour. Filling and text both reduce to a coverage per
 * sample, composited in blend_over, so later calls lie over earlier ones. Callers work in canvas
 * units with y upward; the samples are ss_ times finer. Finishing leaves the samples unchanged, so
 * one canvas can give several resolutions.
 */
#include "vector_art.h"

#include "painter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace content {

// ------------------------------------------------------------ shapes

sdf circle(vec2 centre, double radius)
{
    return [=](vec2 p) { return length(p - centre) - radius; };
}

sdf ellipse(vec2 centre, double rx, double ry, double angle_degrees)
{
    const double a = angle_degrees * pi / 180, c = std::cos(a), s = std::sin(a);
    return [=](vec2 p) {
        const vec2 d = p - centre;
        const vec2 q{d.x * c + d.y * s, -d.x * s + d.y * c};
        // Distance scaled by the gradient: close enough to the true
        // distance near the edge, where anti-aliasing needs it.
        const double k = std::sqrt(q.x * q.x / (rx * rx) + q.y * q.y / (ry * ry));
        const vec2 g{q.x / (rx * rx), q.y / (ry * ry)};
        const double gl = length(g);
        // At the centre the formula below would be 0/0; the distance to the nearest edge there is
        // the smaller radius.
        if (k <= 0 || gl <= 0) return -std::min(rx, ry);
        // With rx = 4, ry = 2 and q = (6, 0), k is 1.5 and gl is 0.375, giving 0.5 * 1.5 / 0.375 =
        // 2, the true distance.
        return (k - 1) * k / gl;
    };
}

sdf rounded_box(vec2 lo, vec2 hi, double radius)
{
    const vec2 centre = (lo + hi) * 0.5;
    // The box is shrunk by the radius here and grown back by the final subtraction, which is what
    // rounds the corners. The outer size stays hi - lo.
    const vec2 half{(hi.x - lo.x) / 2 - radius, (hi.y - lo.y) / 2 - radius};
    return [=](vec2 p) {
        const double dx = std::fabs(p.x - centre.x) - half.x, dy = std::fabs(p.y - centre.y) - half.y;
        const double outside = length(vec2{std::max(dx, 0.0), std::max(dy, 0.0)});
        // Outside the shrunk box the first term counts and the second is zero; inside it is the
        // other way round, so the distance stays signed.
        return outside + std::min(std::max(dx, dy), 0.0) - radius;
    };
}

sdf polygon(std::vector<vec2> points)
{
    return [points = std::move(points)](vec2 p) {
        double d = 1e18;
        bool inside = false;
        // j trails i and starts at the last point, so the outline closes itself. With no points
        // the loop never runs and the huge distance means nothing is painted.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const vec2 a = points[j], b = points[i];
            d = std::min(d, segment_distance(p, a, b));
            // Even-odd test: each edge crossed to the right of p flips the state. Comparing with >
            // at both ends counts a shared vertex once and skips level edges, so the division
            // never meets a zero height.
            if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
        }
        return inside ? -d : d;
    };
}

sdf capsule(vec2 a, vec2 b, double radius)
{
    return [=](vec2 p) { return segment_distance(p, a, b) - radius; };
}

sdf united(sdf a, sdf b)
{
    // The minimum is negative where either shape is, so the edge is that of the union.
    return [a = std::move(a), b = std::move(b)](vec2 p) { return std::min(a(p), b(p)); };
}

sdf intersected(sdf a, sdf b)
{
    return [a = std::move(a), b = std::move(b)](vec2 p) { return std::max(a(p), b(p)); };
}

sdf subtracted(sdf a, sdf b)
{
    // Negating b swaps its inside and outside: a point at -3 in a and -1 in b gives max(-3, 1) =
    // 1, outside.
    return [a = std::move(a), b = std::move(b)](vec2 p) { return std::max(a(p), -b(p)); };
}

sdf ring(sdf shape, double half_width)
{
    return [shape = std::move(shape), half_width](vec2 p) { return std::fabs(shape(p)) - half_width; };
}

sdf offset(sdf shape, double by)
{
    // A positive amount grows the shape and a negative one shrinks it.
    return [shape = std::move(shape), by](vec2 p) { return shape(p) - by; };
}

// ------------------------------------------------------------ paints

paint solid(vec3 colour, double alpha)
{
    return [=](vec2) { return with_alpha(colour, alpha); };
}

paint vertical_gradient(double y0, vec3 bottom, double y1, vec3 top, double alpha)
{
    // Beyond y0 and y1 the clamp holds the end colours.
    return [=](vec2 p) { return with_alpha(mix(bottom, top, clamp01((p.y - y0) / (y1 - y0))), alpha); };
}

paint radial_gradient(vec2 centre, double radius, vec3 inner, double inner_alpha, vec3 outer, double outer_alpha)
{
    return [=](vec2 p) {
        const double t = clamp01(length(p - centre) / radius);
        return with_alpha(mix(inner, outer, t), mix(inner_alpha, outer_alpha, t));
    };
}

// ------------------------------------------------------------ canvas

namespace {

// Source-over blending with colours not premultiplied by alpha, hence the division by the new
// alpha. Half coverage of an opaque colour over alpha 0.5 gives alpha 0.75, two thirds of its
// colour from the new paint.
void blend_over(rgba& d, const rgba& c, double coverage)
{
    const double ca = c.a * coverage;
    // Leaving early also keeps the division below from meeting a zero alpha.
    if (ca <= 0) return;
    const double a = ca + d.a * (1 - ca);
    d.r = (c.r * ca + d.r * d.a * (1 - ca)) / a;
    d.g = (c.g * ca + d.g * d.a * (1 - ca)) / a;
    d.b = (c.b * ca + d.b * d.a * (1 - ca)) / a;
    d.a = a;
}

struct ft_library_deleter {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct ft_face_deleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct ft_stroker_deleter {
    void operator()(FT_Stroker s) const { FT_Stroker_Done(s); }
};
struct ft_glyph_deleter {
    void operator()(FT_Glyph g) const { FT_Done_Glyph(g); }
};
using library_ptr = std::unique_ptr<std::remove_pointer_t<FT_Library>, ft_library_deleter>;
using face_ptr = std::unique_ptr<std::remove_pointer_t<FT_Face>, ft_face_deleter>;
using stroker_ptr = std::unique_ptr<std::remove_pointer_t<FT_Stroker>, ft_stroker_deleter>;

// One face at one size, for laying out and rasterising a line.
class font_face {
public:
    font_face(const std::filesystem::path& file, double pixels)
    {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("cannot initialise FreeType");
        // Each handle gets its owner straight away, so a throw further down still releases it.
        library_.reset(lib);
        FT_Face face = nullptr;
        if (FT_New_Face(library_.get(), file.c_str(), 0, &face) != 0)
            throw std::runtime_error("cannot open font file " + file.string());
        face_.reset(face);
        // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 20.5 pixels becomes 1312.
        if (FT_Set_Char_Size(face_.get(), 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64)), 72, 72) != 0)
            throw std::runtime_error("cannot size font " + file.string());
    }

    FT_Face get() const { return face_.get(); }
    FT_Library library() const { return library_.get(); }

    // Pen positions (26.6) of each character of a line, and its width.
    std::vector<long> layout(const std::string& text, long* width) const
    {
        std::vector<long> pen;
        long x = 0;
        FT_UInt previous = 0;
        for (unsigned char ch : text) {
            const FT_UInt index = FT_Get_Char_Index(face_.get(), ch);
            // Index 0 is the missing glyph, which takes no part in kerning.
            if (previous != 0 && index != 0 && FT_HAS_KERNING(face_.get())) {
                FT_Vector kern{};
                FT_Get_Kerning(face_.get(), previous, index, FT_KERNING_UNFITTED, &kern);
                x += kern.x;
            }
            // Pushed even if the glyph then fails to load, since text() indexes this list by
            // character position.
            pen.push_back(x);
            // Unhinted advances scale with the size, so a width measured at canvas size fits text
            // drawn at sample size.
            if (FT_Load_Glyph(face_.get(), index, FT_LOAD_NO_HINTING) == 0) x += face_->glyph->advance.x;
            previous = index;
        }
        *width = x;
        return pen;
    }

private:
    // Members are destroyed in reverse order, so the face goes before the library that owns it.
    // Keep this order.
    library_ptr library_;
    face_ptr face_;
};

}  // namespace

art_canvas::art_canvas(int width, int height, int supersample)
    : width_(width), height_(height), ss_(supersample), samples_(width * supersample, height * supersample)
{
}

void art_canvas::fill(const sdf& shape, const paint& colour, vec2 lo, vec2 hi)
{
    // An empty box means the whole canvas. Otherwise the box only limits the work and must enclose
    // the shape, or the shape is cut off just past it.
    if (hi.x <= lo.x || hi.y <= lo.y) {
        lo = {0, 0};
        hi = {static_cast<double>(width_), static_cast<double>(height_)};
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(lo.x * ss_)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(lo.y * ss_)) - 1);
    const int x1 = std::min(samples_.width - 1, static_cast<int>(std::ceil(hi.x * ss_)) + 1);
    const int y1 = std::min(samples_.height - 1, static_cast<int>(std::ceil(hi.y * ss_)) + 1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const vec2 p{(x + 0.5) / ss_, (y + 0.5) / ss_};
            // Coverage is one half on the edge and runs from 0 to 1 across one sample. With ss_ =
            // 4, a distance of 0.125 units outside gives 0.5 - 0.5 = 0.
            const double coverage = clamp01(0.5 - shape(p) * ss_);
            if (coverage <= 0) continue;
            blend_over(samples_.at(x, y), colour(p), coverage);
        }
    }
}

double art_canvas::text_width(const text_style& style, const std::string& text) const
{
    const font_face face(style.font, style.size);
    long width = 0;
    face.layout(text, &width);
    // This is the sum of advances and kerning in 26.6 units, without any outline.
    return width / 64.0;
}

// Takes w by h coverage with row 0 lowest and its corner in samples. Parts off the canvas are
// dropped, and the paint is evaluated in canvas units, so a gradient runs across the whole line of
// text.
void art_canvas::stamp(const std::vector<double>& coverage, int w, int h, int x0, int y0, const paint& colour)
{
    for (int r = 0; r < h; ++r) {
        const int y = y0 + r;
        if (y < 0 || y >= samples_.height) continue;
        for (int c = 0; c < w; ++c) {
            const int x = x0 + c;
            if (x < 0 || x >= samples_.width) continue;
            const double a = coverage[static_cast<std::size_t>(r) * w + c];
            if (a <= 0) continue;
            blend_over(samples_.at(x, y), colour({(x + 0.5) / ss_, (y + 0.5) / ss_}), a);
        }
    }
}

void art_canvas::text(const text_style& style, const std::string& text, vec2 origin, const paint& fill,
                      const paint& outline)
{
    const font_face face(style.font, style.size * ss_);
    long width = 0;
    const std::vector<long> pen = face.layout(text, &width);
    stroker_ptr stroker;
    // Without a stroker the loop below starts at the fill pass.
    if (style.outline > 0 && outline) {
        FT_Stroker s = nullptr;
        if (FT_Stroker_New(face.library(), &s) != 0) throw std::runtime_error("cannot make a FreeType stroker");
        stroker.reset(s);
        // The radius is in 1/64 sample: an outline of 1.5 units at ss_ = 4 is 384, or 6 samples.
        FT_Stroker_Set(s, static_cast<FT_Fixed>(std::lround(style.outline * ss_ * 64)), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    }
    const double base_x = origin.x * ss_, base_y = origin.y * ss_;

    // Every outline first, then every fill, so outlines never cover the
    // letters next to them.
    for (int pass = stroker ? 0 : 1; pass < 2; ++pass) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const FT_UInt index = FT_Get_Char_Index(face.get(), static_cast<unsigned char>(text[i]));
            if (FT_Load_Glyph(face.get(), index, FT_LOAD_NO_HINTING) != 0) continue;
            FT_Glyph raw = nullptr;
            if (FT_Get_Glyph(face.get()->glyph, &raw) != 0) continue;
            std::unique_ptr<FT_GlyphRec_, ft_glyph_deleter> glyph(raw);
            if (pass == 0) {
                // FreeType destroys the glyph it is given and puts the new one in the pointer, so
                // ownership is released before the call and taken back after it.
                FT_Glyph stroked = glyph.release();
                FT_Glyph_StrokeBorder(&stroked, stroker.get(), 0, 1);
                glyph.reset(stroked);
            }
            const double pen_x = base_x + pen[i] / 64.0;
            // The fraction of the pen position goes into rasterising and the whole part into x0
            // below: 10.75 gives a shift of 48 and column 10. The baseline is rounded to a whole
            // sample instead.
            FT_Vector shift{static_cast<FT_Pos>(std::lround((pen_x - std::floor(pen_x)) * 64)), 0};
            FT_Glyph bitmap = glyph.release();
            if (FT_Glyph_To_Bitmap(&bitmap, FT_RENDER_MODE_NORMAL, &shift, 1) != 0) {
                glyph.reset(bitmap);
                continue;
            }
            glyph.reset(bitmap);
            const auto* bg = reinterpret_cast<FT_BitmapGlyph>(bitmap);
            const FT_Bitmap& bm = bg->bitmap;
            const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
            // A space has no bitmap; its advance is already in the pen positions.
            if (w == 0 || h == 0) continue;
            std::vector<double> coverage(static_cast<std::size_t>(w) * h);
            // FreeType's rows run top down; the canvas's bottom up.
            for (int r = 0; r < h; ++r) {
                // Rows are pitch bytes apart, which can be more than the width.
                const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
                for (int c = 0; c < w; ++c) coverage[static_cast<std::size_t>(h - 1 - r) * w + c] = row[c] / 255.0;
            }
            const int x0 = static_cast<int>(std::floor(pen_x)) + bg->left;
            // top is the height of the bitmap's upper edge above the baseline. With the baseline
            // at 100, top 12 and 15 rows, the lowest row is 97, a descender of 3.
            const int y0 = static_cast<int>(std::lround(base_y)) + bg->top - h;
            stamp(coverage, w, h, x0, y0, pass == 0 ? outline : fill);
        }
    }
}

void art_canvas::text_centred(const text_style& style, const std::string& text, vec2 baseline_centre,
                              const paint& fill, const paint& outline)
{
    const double w = text_width(style, text);
    // The parameter hides the method of the same name, hence this->.
    this->text(style, text, {baseline_centre.x - w / 2, baseline_centre.y}, fill, outline);
}

float_image art_canvas::finish(int resolution) const
{
    // Testing for values below 1 first keeps the remainder from dividing by zero. Supersampling 8
    // at resolution 2 shrinks by 4; a resolution of 3 throws.
    if (resolution < 1 || ss_ % resolution != 0)
        throw std::runtime_error("a picture's resolution must divide its supersampling");
    return downsample(samples_, ss_ / resolution);
}

// Does no clipping of its own, so the rectangle must lie within src.
float_image crop(const float_image& src, int x, int y, int width, int height)
{
    float_image out(width, height);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) out.at(c, r) = src.at(x + c, y + r);
    }
    return out;
}

} // namespace content
