// Images in memory. `image` is what the writers store: 8-bit channels,
// pixels interleaved, row 0 the bottom row (the first row an SGI file
// stores, texture coordinate t = 0). `float_image` is the RGBA working
// canvas of the generators, with the same row order.
#pragma once

#include "maths.h"

#include <cstdint>
#include <vector>

namespace content {

struct image {
    image() = default;
    image(int w, int h, int c) : width(w), height(h), channels(c), pixels(static_cast<std::size_t>(w) * h * c, 0) {}

    std::uint8_t* pixel(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * channels]; }
    const std::uint8_t* pixel(int x, int y) const
    {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
    }

    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;
};

struct rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

inline rgba with_alpha(vec3 c, double a) { return {c.x, c.y, c.z, a}; }
inline vec3 rgb_of(const rgba& p) { return {p.r, p.g, p.b}; }

struct float_image {
    float_image() = default;
    float_image(int w, int h, rgba fill = {}) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

    rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    int width = 0;
    int height = 0;
    std::vector<rgba> pixels;
};

// Quantises to 8 bits with `channels` 1..4 (1: the red channel as grey,
// 3: RGB, 4: RGBA). `dither` adds up to that many 1/255 steps of
// deterministic noise before rounding, which hides banding in gradients.
image to_image(const float_image& src, int channels, double dither, std::uint32_t seed = 0);

// Box-filters by an integer factor, weighting colour by alpha so that
// transparent pixels do not darken or lighten edges.
float_image downsample(const float_image& src, int factor);

// Stretches the picture vertically to `height` rows (linear between rows):
// a 4:3 picture kept in a power-of-two square that the game draws back
// into a 4:3 box.
float_image stretch_to_height(const float_image& src, int height);

// Gives every pixel whose alpha is below `threshold` the colour of the
// nearest opaque region, keeping its alpha. Mipmaps built from such an
// image show no dark or light fringe around alpha-tested shapes.
void bleed_colour(float_image& img, double threshold = 0.02);

// Alpha-composites `top` over `base` (same size).
void composite_over(float_image& base, const float_image& top);

} // namespace content
