#include "terrain_textures.h"

#include "noise.h"
#include "random.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace content {

namespace {

// A wrapped height field sampled once per pixel; normals come from central
// differences that wrap around the edges, so the lighting tiles too.
struct height_field {
    int size = 0;
    std::vector<double> h;

    double at(int x, int y) const
    {
        x = (x % size + size) % size;
        y = (y % size + size) % size;
        return h[static_cast<std::size_t>(y) * size + x];
    }

    // Normal with the height scaled by `relief` (height units per pixel).
    vec3 normal(int x, int y, double relief) const
    {
        const double dx = (at(x + 1, y) - at(x - 1, y)) * 0.5 * relief;
        const double dy = (at(x, y + 1) - at(x, y - 1)) * 0.5 * relief;
        return normalise(vec3{-dx, -dy, 1.0});
    }
};

height_field sample_height(int size, const std::function<double(double, double)>& f)
{
    height_field hf;
    hf.size = size;
    hf.h.resize(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            hf.h[static_cast<std::size_t>(y) * size + x] = f((x + 0.5) / size, (y + 0.5) / size);
    // Rescale to [0, 1] so recipes can put thresholds on the height.
    const auto [lo, hi] = std::minmax_element(hf.h.begin(), hf.h.end());
    const double low = *lo, range = std::max(1e-9, *hi - *lo);
    for (double& v : hf.h) v = (v - low) / range;
    return hf;
}

// Light baked into the textures comes from high up, slightly across the
// slope, so relief reads without fighting the course's own lights.
const vec3 baked_light = normalise(vec3{-0.45, 0.35, 0.82});

double white_noise(int x, int y, std::uint32_t seed) { return hash_to_unit(hash2(x, y, seed)) * 2.0 - 1.0; }

} // namespace

float_image make_snow_texture(int size)
{
    // Soft drifts and wind ripples, both tiling.
    const height_field hf = sample_height(size, [](double u, double v) {
        const double swell = fbm(u * 2, v * 2, 2, 2, 3, 0.5, 10);
        const double drifts = fbm(u * 4, v * 4, 4, 4, 3, 0.45, 11);
        const double ripples = fbm(u * 3, v * 12, 3, 12, 2, 0.4, 12);
        const double clumps = fbm(u * 24, v * 24, 24, 24, 2, 0.5, 13);
        return swell * 1.2 + drifts * 0.7 + ripples * 0.22 + clumps * 0.03;
    });

    const vec3 sunlit = rgb255(250, 252, 255);
    const vec3 shade = rgb255(178, 200, 236);
    const vec3 sparkle_colour = rgb255(255, 255, 250);
    float_image img(size, size);
    const double relief = size / 5.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const vec3 n = hf.normal(x, y, relief);
            const double lit = clamp01(dot(n, baked_light) / baked_light.z);
            const double u = (x + 0.5) / size, v = (y + 0.5) / size;
            // Large soft patches of slightly bluer, older snow.
            const double age = smoothstep(-0.2, 0.6, fbm(u * 2, v * 2, 2, 2, 3, 0.5, 14));
            vec3 c = mix(shade, sunlit, 0.3 + 0.7 * lit);
            c = mix(c, c * rgb255(236, 242, 255), age * 0.5);
            // Fine grain: crystal clumps of a few centimetres.
            const double grain = fbm(u * 96, v * 96, 96, 96, 2, 0.5, 15) * 0.025 + white_noise(x, y, 16) * 0.012;
            c = c * (1.0 + grain);
            // Occasional glints of single crystals.
            const double g = hash_to_unit(hash2(x, y, 17));
            if (g < 0.0035) c = mix(c, sparkle_colour, 0.7);
            img.at(x, y) = with_alpha(c, 1.0);
        }
    }
    return img;
}

float_image make_ice_texture(int size)
{
    const vec3 deep = rgb255(58, 128, 196);
    const vec3 clear = rgb255(104, 170, 224);
    const vec3 milky = rgb255(176, 214, 240);
    const vec3 crack_white = rgb255(236, 248, 255);
    const vec3 frost = rgb255(226, 238, 250);
    float_image img(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double u = (x + 0.5) / size, v = (y + 0.5) / size;
            // Depth of the ice: large smooth areas of clear and milky ice.
            const double depth = fbm(u * 3, v * 3, 3, 3, 5, 0.55, 21);
            vec3 c = mix(deep, clear, smoothstep(-0.55, 0.25, depth));
            c = mix(c, milky, smoothstep(0.15, 0.7, depth) * 0.8);
            // Polished streaks along the fall line (texture t runs down the course).
            const double streak = fbm(u * 40, v * 2, 40, 2, 3, 0.5, 22);
            c = c * (1.0 + 0.07 * streak);
            // Internal cracks: edges of two cell layers, faded in and out.
            const cell_sample big = cellular(u * 5, v * 5, 5, 5, 0.9, 23);
            const cell_sample small = cellular(u * 13, v * 13, 13, 13, 0.9, 24);
            const double show_big = smoothstep(-0.3, 0.3, fbm(u * 4, v * 4, 4, 4, 3, 0.5, 25));
            const double show_small = smoothstep(0.0, 0.5, fbm(u * 6, v * 6, 6, 6, 3, 0.5, 26));
            const double crack_big = (1.0 - smoothstep(0.0, 0.045, big.f2 - big.f1)) * show_big;
            const double crack_small = (1.0 - smoothstep(0.0, 0.05, small.f2 - small.f1)) * show_small * 0.6;
            const double crack = std::max(crack_big, crack_small);
            // A darker rim along each crack gives it depth.
            const double rim = (1.0 - smoothstep(0.03, 0.12, big.f2 - big.f1)) * show_big * 0.12;
            c = c * (1.0 - rim);
            c = mix(c, crack_white, crack * 0.85);
            // Scratches from racers, mostly along the slope.
            const double scratch_line = std::fabs(gradient_noise(u * 90 + 0.6 * fbm(u * 2, v * 2, 2, 2, 2, 0.5, 27),
                                                                 v * 3, 90, 3, 28));
            const double scratch = (1.0 - smoothstep(0.0, 0.035, scratch_line)) *
                                   smoothstep(0.1, 0.6, fbm(u * 5, v * 3, 5, 3, 2, 0.5, 29));
            c = mix(c, crack_white, scratch * 0.35);
            // Powder blown onto the ice.
            const double powder = smoothstep(0.25, 0.75, fbm(u * 4, v * 4, 4, 4, 6, 0.6, 30));
            c = mix(c, frost, powder * 0.55);
            // Tiny trapped air bubbles.
            const cell_sample bubbles = cellular(u * 48, v * 48, 48, 48, 1.0, 31);
            if ((bubbles.id & 7u) == 0) c = mix(c, crack_white, (1.0 - smoothstep(0.06, 0.12, bubbles.f1)) * 0.5);
            img.at(x, y) = with_alpha(c, 1.0);
        }
    }
    return img;
}

float_image make_rock_texture(int size)
{
    // Weathered bedrock: shelves of layered rock (a sawtooth across warped
    // strata), roughened by ridged noise and split by a few jagged cracks.
    auto warp = [](double u, double v) {
        return vec2{u + 0.05 * fbm(u * 3, v * 3, 3, 3, 4, 0.5, 61), v + 0.05 * fbm(u * 3, v * 3, 3, 3, 4, 0.5, 62)};
    };
    auto crack_distance = [](vec2 w) {
        const cell_sample c = cellular(w.x * 3, w.y * 3, 3, 3, 0.95, 41);
        return c.f2 - c.f1;
    };
    auto crack_mask = [](double u, double v) {
        return smoothstep(0.0, 0.3, fbm(u * 3, v * 3, 3, 3, 3, 0.5, 52));
    };
    const height_field hf = sample_height(size, [&](double u, double v) {
        const vec2 w = warp(u, v);
        const double layer = (w.x * 1 + w.y * 3) + 0.6 * fbm(u * 2, v * 2, 2, 2, 3, 0.5, 63);
        const double f = fract(layer);
        const double shelves = smoothstep(0.0, 0.8, f) - smoothstep(0.86, 1.0, f);
        const double rough = ridged(w.x * 6, w.y * 6, 6, 6, 6, 0.55, 42);
        const double bumps = fbm(u * 20, v * 20, 20, 20, 4, 0.5, 43);
        const double crack = (1.0 - smoothstep(0.0, 0.06, crack_distance(w))) * crack_mask(u, v);
        return shelves * 0.6 + rough * 0.8 + bumps * 0.18 - crack * 0.5;
    });

    const vec3 grey = rgb255(78, 76, 78);
    const vec3 brown = rgb255(92, 78, 66);
    const vec3 blue_grey = rgb255(70, 78, 92);
    const vec3 crack_colour = rgb255(22, 22, 26);
    const vec3 lichen_ochre = rgb255(150, 120, 62);
    const vec3 lichen_pale = rgb255(132, 140, 120);
    const vec3 snow = rgb255(232, 238, 248);
    float_image img(size, size);
    const double relief = size / 3.5;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double u = (x + 0.5) / size, v = (y + 0.5) / size;
            const vec2 w = warp(u, v);
            const vec3 n = hf.normal(x, y, relief);
            const double lit = clamp01(dot(n, baked_light));
            const double tint = fbm(u * 3, v * 3, 3, 3, 4, 0.5, 44);
            vec3 c = mix(grey, brown, smoothstep(-0.1, 0.5, tint));
            c = mix(c, blue_grey, smoothstep(-0.1, -0.6, tint));
            // Mineral speckle.
            c = c * (1.0 + 0.10 * white_noise(x, y, 45) + 0.14 * fbm(u * 64, v * 64, 64, 64, 2, 0.5, 46));
            // Lichen patches.
            const double lichen = smoothstep(0.42, 0.58, fbm(u * 10, v * 10, 10, 10, 5, 0.6, 49));
            const double lichen_kind = fbm(u * 3, v * 3, 3, 3, 2, 0.5, 50);
            c = mix(c, lichen_kind > 0 ? lichen_ochre : lichen_pale, lichen * 0.6);
            // Lighting: strong, the rock should look rough.
            c = c * (0.3 + 1.1 * lit);
            // Cracks, shown only where a mask lets them through.
            const double crack = (1.0 - smoothstep(0.0, 0.025, crack_distance(w))) * crack_mask(u, v);
            c = mix(c, crack_colour, crack * 0.85);
            // Snow lodged in the hollows and on the flatter ledges.
            const double flat = smoothstep(0.75, 0.95, n.z);
            const double hollow = smoothstep(0.55, 0.3, hf.at(x, y));
            const double patch = fbm(u * 6, v * 6, 6, 6, 5, 0.55, 51);
            // Thin at the edges of a patch, where rock shows through the snow.
            const double grain = fbm(u * 40, v * 40, 40, 40, 2, 0.5, 53);
            const double snow_amount = smoothstep(0.28, 0.55, patch + 0.2 * flat + 0.3 * hollow + 0.12 * grain);
            c = mix(c, snow * (0.78 + 0.22 * lit), snow_amount * 0.9);
            img.at(x, y) = with_alpha(c, 1.0);
        }
    }
    return img;
}

} // namespace content
