/*
 * Converts the generators' floating-point canvases to bytes and provides the filters they share.
 * Colour is stored unmultiplied by alpha, so downsample and composite_over weight it by alpha and
 * divide the weight out again, with a separate path where the total alpha is practically zero.
 * bleed_colour then gives such clear pixels a usable colour, and so belongs after the steps that
 * settle alpha.
 */
#include "image.h"

#include <algorithm>

#include "random.h"

#include <cmath>
#include <stdexcept>

namespace content {

namespace {

// The offset counts in steps of 1/255. With v = 1 and an offset of 0.8 the floor gives 256, so the
// second clamp is needed to keep the cast within a byte.
std::uint8_t quantise(double v, double offset)
{
    const double q = std::floor(clamp01(v) * 255.0 + 0.5 + offset);
    return static_cast<std::uint8_t>(std::clamp(q, 0.0, 255.0));
}

} // namespace

image to_image(const float_image& src, int channels, double dither, std::uint32_t seed)
{
    // More than four channels would read past the end of values below.
    if (channels < 1 || channels > 4) throw std::invalid_argument("to_image: channels must be 1 to 4");
    image out(src.width, src.height, channels);
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            const rgba& p = src.at(x, y);
            // Triangular noise in (-dither, dither): the sum of two uniforms.
            double offset = 0;
            if (dither > 0) {
                // The noise depends only on position and seed, so the same picture gives the same
                // bytes every time. Both 16-bit halves of the hash serve as a uniform value.
                const std::uint32_t h = hash2(x, y, seed);
                offset = ((h & 0xFFFF) / 65536.0 + (h >> 16) / 65536.0 - 1.0) * dither;
            }
            std::uint8_t* o = out.pixel(x, y);
            const double values[4] = {p.r, p.g, p.b, p.a};
            for (int c = 0; c < channels; ++c) {
                // Alpha is never dithered: alpha-tested edges must stay put.
                o[c] = quantise(values[c], c == 3 ? 0.0 : offset);
            }
        }
    }
    return out;
}

float_image downsample(const float_image& src, int factor)
{
    // The factor is tested first, since a zero would otherwise divide in the remainders.
    if (factor < 1 || src.width % factor != 0 || src.height % factor != 0)
        throw std::invalid_argument("downsample: size is not a multiple of the factor");
    float_image out(src.width / factor, src.height / factor);
    const double n = static_cast<double>(factor) * factor;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // The first sums weight colour by alpha; cr, cg and cb are plain sums for blocks that
            // are wholly clear.
            double r = 0, g = 0, b = 0, a = 0, cr = 0, cg = 0, cb = 0;
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    const rgba& p = src.at(x * factor + i, y * factor + j);
                    r += p.r * p.a;
                    g += p.g * p.a;
                    b += p.b * p.a;
                    a += p.a;
                    cr += p.r;
                    cg += p.g;
                    cb += p.b;
                }
            }
            rgba& o = out.at(x, y);
            // One opaque red pixel and three clear ones at factor 2 give full red with alpha 0.25,
            // not a darkened red.
            if (a > 1e-9) {
                o = {r / a, g / a, b / a, a / n};
            } else {
                // Without alpha there is no weight to divide by, so the plain average carries the
                // hidden colour on.
                o = {cr / n, cg / n, cb / n, 0.0};
            }
        }
    }
    return out;
}

void bleed_colour(float_image& img, double threshold)
{
    const int w = img.width, h = img.height;
    std::vector<char> known(static_cast<std::size_t>(w) * h);
    bool any = false;
    for (std::size_t i = 0; i < known.size(); ++i) {
        known[i] = img.pixels[i].a >= threshold;
        any = any || known[i];
    }
    if (!any) return;
    std::vector<std::size_t> layer;
    std::vector<vec3> colours;
    // Each pass colours the unknown pixels that touch a known one, diagonals included, so colour
    // spreads outwards by one pixel per pass.
    for (;;) {
        layer.clear();
        colours.clear();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                if (known[i]) continue;
                vec3 sum;
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const std::size_t j = static_cast<std::size_t>(ny) * w + nx;
                        if (!known[j]) continue;
                        sum += rgb_of(img.pixels[j]);
                        ++count;
                    }
                }
                if (count > 0) {
                    // New colours wait until the scan ends. Written at once, they would feed later
                    // pixels of the same pass and smear colour in scan order.
                    layer.push_back(i);
                    colours.push_back(sum * (1.0 / count));
                }
            }
        }
        // At least one pixel was known at the start and the grid is connected, so an empty layer
        // means that every pixel has been reached.
        if (layer.empty()) break;
        for (std::size_t k = 0; k < layer.size(); ++k) {
            rgba& p = img.pixels[layer[k]];
            p.r = colours[k].x;
            p.g = colours[k].y;
            p.b = colours[k].z;
            known[layer[k]] = 1;
        }
    }
}

void composite_over(float_image& base, const float_image& top)
{
    if (base.width != top.width || base.height != top.height)
        throw std::invalid_argument("composite_over: sizes differ");
    for (std::size_t i = 0; i < base.pixels.size(); ++i) {
        const rgba& t = top.pixels[i];
        rgba& b = base.pixels[i];
        const double a = t.a + b.a * (1 - t.a);
        // Where both are clear the base keeps its colour and the division by zero is avoided.
        if (a <= 1e-12) continue;
        b.r = (t.r * t.a + b.r * b.a * (1 - t.a)) / a;
        b.g = (t.g * t.a + b.g * b.a * (1 - t.a)) / a;
        b.b = (t.b * t.a + b.b * b.a * (1 - t.a)) / a;
        // Written last because the three colour lines still need the old alpha.
        b.a = a;
    }
}

float_image stretch_to_height(const float_image& src, int height)
{
    float_image out(src.width, height);
    for (int y = 0; y < height; ++y) {
        // Row centres map onto row centres.
        const double v = std::clamp((y + 0.5) * src.height / height - 0.5, 0.0, src.height - 1.0);
        // The clamp to zero above makes the cast round down. Stretching 3 rows to 4 samples at 0,
        // 0.625, 1.375 and 2; at the last row y1 stays on y0. The source needs at least one row.
        const int y0 = static_cast<int>(v), y1 = std::min(y0 + 1, src.height - 1);
        const double f = v - y0;
        for (int x = 0; x < src.width; ++x) {
            const rgba& a = src.at(x, y0);
            const rgba& b = src.at(x, y1);
            out.at(x, y) = {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
        }
    }
    return out;
}

} // namespace content
