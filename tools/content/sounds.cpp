// The race's sounds. The surface sounds are loops built from noise that
// repeats with the loop: every random event is placed on the loop's own
// time line (writes wrap around), every slow change completes a whole
// number of cycles, and every filter runs around the loop twice, so the
// last sample leads into the first like any other pair.
#include "sounds.h"

#include "maths.h"
#include "noise.h"
#include "random.h"

#include <cmath>

namespace content {

namespace {

constexpr int rate = sound_rate;

// White noise one loop long.
std::vector<float> noise_loop(std::size_t n, std::uint64_t seed)
{
    white_noise noise(seed);
    std::vector<float> x(n);
    for (float& v : x) v = static_cast<float>(noise.next());
    return x;
}

// A smooth periodic wobble in about [-1, 1] that completes its pattern
// exactly once per loop; `detail` lattice points per loop.
double wobble(double t, double loop_seconds, int detail, std::uint32_t seed)
{
    return fbm1(t / loop_seconds * detail, detail, 3, 0.5, seed) * 1.6;
}

// A short burst of band-passed noise: one grain of snow, one pebble.
struct grain_voice {
    double centre = 2500, q = 1.2, seconds = 0.006;
    std::uint64_t seed = 1;
    white_noise noise{1};
    svf filter;
    void begin(double, double, int r)
    {
        noise = white_noise(seed);
        filter.set(centre, q, r);
    }
    double length(double) const { return seconds; }
    double sample(double t)
    {
        // A raised-cosine window: no grain starts or ends with a step.
        const double w = 0.5 - 0.5 * std::cos(2 * pi * t / seconds);
        return filter.band(noise.next()) * w;
    }
};

// Sprinkles `per_second` grains over the loop.
void scatter_grains(loop_buffer& out, double per_second, double centre_lo, double centre_hi, double len_lo,
                    double len_hi, double gain, std::uint64_t seed)
{
    split_mix64 rng(seed);
    const int count = static_cast<int>(per_second * out.seconds());
    for (int i = 0; i < count; i++) {
        grain_voice g;
        g.centre = rng.uniform(centre_lo, centre_hi);
        g.seconds = rng.uniform(len_lo, len_hi);
        g.seed = rng.next();
        const double start = rng.uniform(0, out.seconds());
        const double level = gain * (0.3 + 0.7 * rng.uniform() * rng.uniform());
        play(out, start, 0, 0, level, 0, g);
    }
}

// Band-limited noise: a high-pass and a low-pass around the loop.
std::vector<float> band_noise(std::size_t n, double low_hz, double high_hz, std::uint64_t seed)
{
    std::vector<float> x = noise_loop(n, seed);
    one_pole hp, lp1, lp2;
    hp.set(low_hz, rate);
    lp1.set(high_hz, rate);
    lp2.set(high_hz, rate);
    filter_loop(x, [&](double v) { return lp2.low(lp1.low(hp.high(v))); });
    return x;
}

} // namespace

loop_buffer make_snow_slide()
{
    // Soft crunch: a broad hiss that breathes, with dense small grains.
    loop_buffer out(rate, 2.0, 1);
    const std::size_t n = out.size();
    const std::vector<float> hiss = band_noise(n, 250, 2600, 11);
    for (std::size_t i = 0; i < n; i++) {
        const double t = static_cast<double>(i) / rate;
        const double breath = 0.8 + 0.2 * wobble(t, out.seconds(), 8, 12);
        out.left[i] = static_cast<float>(hiss[i] * breath);
    }
    scatter_grains(out, 220, 1200, 4200, 0.003, 0.012, 1.6, 13);
    normalise(out, 0.12, 0.7);
    return out;
}

loop_buffer make_ice_slide()
{
    // Slick: a thin, bright hiss with a faint singing scrape and a rare tick.
    loop_buffer out(rate, 2.0, 1);
    const std::size_t n = out.size();
    const std::vector<float> hiss = band_noise(n, 2500, 7500, 21);
    std::vector<float> scrape = noise_loop(n, 22);
    svf ring1, ring2;
    std::size_t k = 0;
    filter_loop(scrape, [&](double v) {
        // The two resonances drift up and down once and twice per loop.
        const double t = static_cast<double>(k++ % n) / rate;
        ring1.set(1900 + 250 * std::sin(2 * pi * t / out.seconds()), 18, rate);
        ring2.set(3100 + 300 * std::sin(4 * pi * t / out.seconds() + 1), 22, rate);
        return ring1.band(v) + 0.7 * ring2.band(v);
    });
    for (std::size_t i = 0; i < n; i++) {
        const double t = static_cast<double>(i) / rate;
        const double glide = 0.85 + 0.15 * wobble(t, out.seconds(), 4, 23);
        out.left[i] = static_cast<float>(hiss[i] * glide + 0.35 * scrape[i]);
    }
    scatter_grains(out, 14, 3000, 6000, 0.002, 0.004, 1.2, 24);
    normalise(out, 0.09, 0.7);
    return out;
}

loop_buffer make_rock_slide()
{
    // Grinding: a low rumble, a rough mid band that stutters, and gravel.
    loop_buffer out(rate, 1.6, 1);
    const std::size_t n = out.size();
    const std::vector<float> rumble = band_noise(n, 40, 380, 31);
    const std::vector<float> grind = band_noise(n, 700, 1700, 32);
    for (std::size_t i = 0; i < n; i++) {
        const double t = static_cast<double>(i) / rate;
        const double rough = std::max(0.0, 0.55 + 0.6 * wobble(t, out.seconds(), 40, 33));
        out.left[i] = static_cast<float>(1.3 * rumble[i] + grind[i] * rough);
    }
    scatter_grains(out, 55, 900, 3200, 0.002, 0.007, 2.2, 34);
    normalise(out, 0.14, 0.7);
    return out;
}

loop_buffer make_wind()
{
    // Rushing air: two resonant bands that wander, over a dark roar, with
    // gusts that swell twice per loop.
    loop_buffer out(rate, 4.0, 1);
    const std::size_t n = out.size();
    const double T = out.seconds();
    std::vector<float> howl = noise_loop(n, 41);
    svf band1, band2;
    std::size_t k = 0;
    filter_loop(howl, [&](double v) {
        const double t = static_cast<double>(k++ % n) / rate;
        band1.set(520 + 260 * wobble(t, T, 6, 42), 4.5, rate);
        band2.set(1150 + 420 * wobble(t, T, 5, 43), 3.0, rate);
        return band1.band(v) + 0.6 * band2.band(v);
    });
    const std::vector<float> roar = band_noise(n, 60, 700, 44);
    for (std::size_t i = 0; i < n; i++) {
        const double t = static_cast<double>(i) / rate;
        const double gust = 0.7 + 0.3 * std::sin(2 * pi * 2 * t / T) + 0.15 * wobble(t, T, 10, 45);
        out.left[i] = static_cast<float>((0.9 * howl[i] + 0.8 * roar[i]) * std::max(0.2, gust));
    }
    normalise(out, 0.12, 0.7);
    return out;
}

loop_buffer make_herring_pickup()
{
    // A quick bright arpeggio that rises an octave and a fifth, with a glint
    // of high shimmer; silent at both ends.
    loop_buffer out(rate, 0.55, 1);
    const double notes[] = {84, 88, 91, 96};
    for (int i = 0; i < 4; i++) {
        bell_voice bell;
        bell.decay = 0.42 - 0.04 * i;
        play(out, 0.004 + 0.045 * i, 0, midi_hz(notes[i]), 0.5 + 0.1 * i, 0, bell);
    }
    hat_voice glint;
    glint.decay = 0.05;
    glint.attack = 0.01;
    glint.seed = 51;
    play(out, 0.13, 0, 0, 0.25, 0, glint);
    normalise(out, 0.2, 0.7);
    return out;
}

} // namespace content
