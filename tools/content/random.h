// Deterministic pseudo-random numbers and integer hashing for the content
// generators. Nothing here depends on the standard library's engines or
// distributions, whose output differs between implementations, so the same
// seed gives the same content everywhere.
#pragma once

#include <cstdint>

namespace content {

// SplitMix64: small, fast, and good enough for placing stars and branches.
class split_mix64 {
public:
    explicit split_mix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), 53 bits.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

    // Uniform integer in [0, n); n > 0.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>((next() >> 32) % n); }

private:
    std::uint64_t state_;
};

// Integer hash of lattice coordinates and a seed (used by the noise
// functions); every bit of the input affects every bit of the output.
inline std::uint32_t hash_u32(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

inline std::uint32_t hash2(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    return hash_u32(static_cast<std::uint32_t>(x) ^ hash_u32(static_cast<std::uint32_t>(y) ^ hash_u32(seed)));
}

inline std::uint32_t hash3(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed)
{
    return hash_u32(static_cast<std::uint32_t>(x) ^ hash2(y, z, seed));
}

// Maps a hash to [0, 1).
inline double hash_to_unit(std::uint32_t h) { return static_cast<double>(h) * (1.0 / 4294967296.0); }

} // namespace content
