// Deterministic noise for the generators. The 2D functions take lattice
// periods: with periods px, py the function repeats every px units in x
// and every py units in y, which is how terrain textures tile seamlessly
// (sample x, y over [0, px) x [0, py) across the image). A period of 0
// means no repetition. Values are roughly in [-1, 1] unless stated.
#pragma once

#include "maths.h"

#include <cstdint>

namespace content {

double value_noise(double x, double y, int px, int py, std::uint32_t seed);
double gradient_noise(double x, double y, int px, int py, std::uint32_t seed);
double gradient_noise(double x, double y, double z, std::uint32_t seed);

// Fractal sums: octave i samples at frequency 2^i with period 2^i * p,
// so the sum keeps the base periods. The result is normalised by the sum
// of the octave weights.
double fbm(double x, double y, int px, int py, int octaves, double gain, std::uint32_t seed);
double fbm(double x, double y, double z, int octaves, double gain, std::uint32_t seed);

// Ridged fractal in [0, 1]: sharp crests where the base noise crosses 0.
double ridged(double x, double y, int px, int py, int octaves, double gain, std::uint32_t seed);

// Cellular noise: one jittered feature point per lattice cell.
struct cell_sample {
    double f1 = 0;          // distance to the nearest feature point
    double f2 = 0;          // distance to the second nearest
    std::uint32_t id = 0;   // hash of the nearest point's cell (wrapped)
    vec2 to_nearest;        // vector from the sample to the nearest point
};
cell_sample cellular(double x, double y, int px, int py, double jitter, std::uint32_t seed);

// Periodic 1D noise over [0, period) lattice units, for profiles such as
// mountain ridges around the horizon.
double fbm1(double x, int period, int octaves, double gain, std::uint32_t seed);

} // namespace content
