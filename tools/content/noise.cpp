/*
 * Computes repeatable noise by hashing integer lattice corners together with a seed and blending
 * what the corners yield. The fractal sums call gradient_noise once per octave, doubling the
 * frequency each time and, in the periodic forms, the period with it. Cellular noise instead
 * searches the cells around the sample for feature points. Tiling rests on wrapping corner indices
 * just before they are hashed, while distances use the unwrapped ones. No state is kept between
 * calls.
 */
#include "noise.h"

#include "random.h"

#include <array>
#include <cmath>

namespace content {

namespace {

// Quintic with zero first and second derivatives at 0 and 1, so neighbouring cells join without a
// visible crease. It is symmetric about the middle: fade(0.5) = 0.125 * (0.5 * (3 - 15) + 10) =
// 0.5.
inline double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

inline int wrap(int i, int period)
{
    // Passing the index through for period 0 also avoids a remainder by zero.
    if (period <= 0) return i;
    const int m = i % period;
    // The remainder takes the sign of the dividend: with period 4, index -1 gives -1, which is
    // moved up to 3.
    return m < 0 ? m + period : m;
}

// Rounds down rather than towards zero, so the fraction left over stays in [0, 1) for negative
// input: -0.25 gives cell -1 and fraction 0.75.
inline int floor_int(double v) { return static_cast<int>(std::floor(v)); }

// Sixteen unit gradients evenly around the circle, written out so their
// values do not depend on the maths library.
constexpr std::array<vec2, 16> gradients2 = {{
    {1.0, 0.0}, {0.9238795325, 0.3826834324}, {0.7071067812, 0.7071067812}, {0.3826834324, 0.9238795325},
    {0.0, 1.0}, {-0.3826834324, 0.9238795325}, {-0.7071067812, 0.7071067812}, {-0.9238795325, 0.3826834324},
    {-1.0, 0.0}, {-0.9238795325, -0.3826834324}, {-0.7071067812, -0.7071067812}, {-0.3826834324, -0.9238795325},
    {0.0, -1.0}, {0.3826834324, -0.9238795325}, {0.7071067812, -0.7071067812}, {0.9238795325, -0.3826834324},
}};

// Directions to the twelve edge midpoints of a cube. Their length is sqrt(2), unlike the unit
// vectors of the 2D table.
constexpr std::array<vec3, 12> gradients3 = {{
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
    {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
}};

inline double lattice_value(int x, int y, std::uint32_t seed) { return hash_to_unit(hash2(x, y, seed)) * 2.0 - 1.0; }

inline double grad_dot(int ix, int iy, int px, int py, double dx, double dy, std::uint32_t seed)
{
    // The mask 15 fits a table of exactly 16 entries. Only the hashed corner is wrapped; dx and dy
    // come from the unwrapped corner, so they don't jump at the tile edge.
    const vec2 g = gradients2[hash2(wrap(ix, px), wrap(iy, py), seed) & 15u];
    return g.x * dx + g.y * dy;
}

inline double grad_dot3(int ix, int iy, int iz, double dx, double dy, double dz, std::uint32_t seed)
{
    // Twelve is no power of two, hence a remainder instead of a mask. Nothing is wrapped here, so
    // the 3D noise doesn't tile.
    const vec3 g = gradients3[hash3(ix, iy, iz, seed) % 12u];
    return g.x * dx + g.y * dy + g.z * dz;
}

} // namespace

double value_noise(double x, double y, int px, int py, std::uint32_t seed)
{
    const int ix = floor_int(x), iy = floor_int(y);
    const double fx = fade(x - ix), fy = fade(y - iy);
    // Each far corner is wrapped on its own: with px = 4 and ix = 3, x1 is 0, the corner the next
    // tile starts from.
    const int x0 = wrap(ix, px), x1 = wrap(ix + 1, px), y0 = wrap(iy, py), y1 = wrap(iy + 1, py);
    const double a = mix(lattice_value(x0, y0, seed), lattice_value(x1, y0, seed), fx);
    const double b = mix(lattice_value(x0, y1, seed), lattice_value(x1, y1, seed), fx);
    return mix(a, b, fy);
}

double gradient_noise(double x, double y, int px, int py, std::uint32_t seed)
{
    const int ix = floor_int(x), iy = floor_int(y);
    const double dx = x - ix, dy = y - iy;
    const double u = fade(dx), v = fade(dy);
    // Each corner gets the offset from itself to the sample, hence dx - 1 for the right-hand one.
    // At a lattice point the offset to that corner is zero and the others have no weight, so the
    // noise is 0 there.
    const double a = mix(grad_dot(ix, iy, px, py, dx, dy, seed), grad_dot(ix + 1, iy, px, py, dx - 1, dy, seed), u);
    const double b = mix(grad_dot(ix, iy + 1, px, py, dx, dy - 1, seed),
                         grad_dot(ix + 1, iy + 1, px, py, dx - 1, dy - 1, seed), u);
    // Two-dimensional gradient noise stays within about +-0.71; scale to +-1.
    return mix(a, b, v) * 1.41;
}

double gradient_noise(double x, double y, double z, std::uint32_t seed)
{
    const int ix = floor_int(x), iy = floor_int(y), iz = floor_int(z);
    const double dx = x - ix, dy = y - iy, dz = z - iz;
    const double u = fade(dx), v = fade(dy), w = fade(dz);
    // In x00 to x11 the digits stand for the y and z corner; x is already blended away.
    const double x00 = mix(grad_dot3(ix, iy, iz, dx, dy, dz, seed), grad_dot3(ix + 1, iy, iz, dx - 1, dy, dz, seed), u);
    const double x10 = mix(grad_dot3(ix, iy + 1, iz, dx, dy - 1, dz, seed),
                           grad_dot3(ix + 1, iy + 1, iz, dx - 1, dy - 1, dz, seed), u);
    const double x01 = mix(grad_dot3(ix, iy, iz + 1, dx, dy, dz - 1, seed),
                           grad_dot3(ix + 1, iy, iz + 1, dx - 1, dy, dz - 1, seed), u);
    const double x11 = mix(grad_dot3(ix, iy + 1, iz + 1, dx, dy - 1, dz - 1, seed),
                           grad_dot3(ix + 1, iy + 1, iz + 1, dx - 1, dy - 1, dz - 1, seed), u);
    return mix(mix(x00, x10, v), mix(x01, x11, v), w);
}

// Needs at least one octave, since total would otherwise stay 0 and the division give NaN. With
// gain 0.5 and three octaves, total is 1 + 0.5 + 0.25 = 1.75.
double fbm(double x, double y, int px, int py, int octaves, double gain, std::uint32_t seed)
{
    double sum = 0, weight = 1, total = 0, f = 1;
    for (int i = 0; i < octaves; ++i) {
        const int s = static_cast<int>(f);
        // Position and period grow together: with px = 4 in octave 2, x = 4 samples at 16 with
        // period 16, which wraps to 0. The seed changes per octave so that the octaves don't share
        // one gradient pattern.
        sum += weight * gradient_noise(x * f, y * f, px * s, py * s, seed + 101u * static_cast<std::uint32_t>(i));
        total += weight;
        weight *= gain;
        f *= 2;
    }
    return sum / total;
}

double fbm(double x, double y, double z, int octaves, double gain, std::uint32_t seed)
{
    double sum = 0, weight = 1, total = 0, f = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * gradient_noise(x * f, y * f, z * f, seed + 101u * static_cast<std::uint32_t>(i));
        total += weight;
        weight *= gain;
        f *= 2;
    }
    return sum / total;
}

double ridged(double x, double y, int px, int py, int octaves, double gain, std::uint32_t seed)
{
    double sum = 0, weight = 1, total = 0, f = 1;
    for (int i = 0; i < octaves; ++i) {
        const int s = static_cast<int>(f);
        // Folding at zero makes the crest, and squaring below thins it: 0.9 becomes 0.81 but 0.5
        // drops to 0.25.
        const double n = 1.0 - std::fabs(gradient_noise(x * f, y * f, px * s, py * s, seed + 77u * static_cast<std::uint32_t>(i)));
        sum += weight * n * n;
        total += weight;
        weight *= gain;
        f *= 2;
    }
    return sum / total;
}

cell_sample cellular(double x, double y, int px, int py, double jitter, std::uint32_t seed)
{
    const int ix = floor_int(x), iy = floor_int(y);
    cell_sample best;
    best.f1 = best.f2 = 1e30;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const int cx = ix + i, cy = iy + j;
            const std::uint32_t h = hash2(wrap(cx, px), wrap(cy, py), seed);
            // Jitter scales the offset from the cell's middle, so 0 puts the points on a regular
            // grid.
            const double ox = 0.5 + jitter * (hash_to_unit(h) - 0.5);
            // Hashing h again gives y its own value; using h for both would put the points on the
            // cell's diagonal.
            const double oy = 0.5 + jitter * (hash_to_unit(hash_u32(h ^ 0x5bd1e995u)) - 0.5);
            const vec2 d{cx + ox - x, cy + oy - y};
            const double dist = length(d);
            if (dist < best.f1) {
                // The former nearest must move to f2 before f1 is overwritten, or the second
                // distance would be lost.
                best.f2 = best.f1;
                best.f1 = dist;
                best.id = h;
                best.to_nearest = d;
            } else if (dist < best.f2) {
                best.f2 = dist;
            }
        }
    }
    return best;
}

double fbm1(double x, int period, int octaves, double gain, std::uint32_t seed)
{
    double sum = 0, weight = 1, total = 0, f = 1;
    for (int i = 0; i < octaves; ++i) {
        const int s = static_cast<int>(f);
        // Samples along the fixed line y = 0.5, halfway between lattice rows; on a row the noise
        // would be 0 at each whole x. As y never moves, it needs no period.
        sum += weight * gradient_noise(x * f, 0.5, period * s, 0, seed + 31u * static_cast<std::uint32_t>(i));
        total += weight;
        weight *= gain;
        f *= 2;
    }
    return sum / total;
}

} // namespace content
