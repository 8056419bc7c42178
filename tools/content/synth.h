// Sound synthesis for the generated sounds and music: a loop buffer whose
// writes wrap around, so a note that rings past the end sounds at the
// start exactly as it would on the next pass; voices that render one note
// each; filters and a reverb that run over a loop twice and keep the
// second pass, so their state at the end of the loop is the state they
// start it with. Everything is deterministic: noise comes from the
// generators' own hash and random source.
//
//   loop_buffer song(44100, seconds);
//   play(song, start, length, midi_hz(64), 0.5, -0.2, pluck_voice{});
//   apply_reverb(song, {0.8, 0.3});
#pragma once

#include "random.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace content {

// A loop of float samples, stereo or mono (`right` empty).
struct loop_buffer {
    int rate = 44100;
    std::vector<float> left, right;

    loop_buffer(int sample_rate, double seconds, int channels = 2);
    std::size_t size() const { return left.size(); }
    bool stereo() const { return !right.empty(); }
    double seconds() const { return static_cast<double>(size()) / rate; }
    // Adds to sample i modulo the loop length; a mono loop takes the mean.
    void add(std::size_t i, double l, double r)
    {
        const std::size_t k = i % left.size();
        if (right.empty()) {
            left[k] += static_cast<float>((l + r) * 0.5);
        } else {
            left[k] += static_cast<float>(l);
            right[k] += static_cast<float>(r);
        }
    }
};

double midi_hz(double note);

// Equal-power pan: -1 left, 0 centre, 1 right.
void pan_gains(double pan, double* l, double* r);

// Attack, decay, sustain level, release, in seconds; value at time t of a
// note held for `held` seconds.
struct envelope {
    double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.2;
    double at(double t, double held) const;
};

// Topology-preserving state-variable filter (stable at any setting).
class svf {
public:
    void set(double cutoff_hz, double q, int rate);
    // Low, band and high outputs of one sample.
    void step(double x, double* low, double* band, double* high);
    double low(double x);
    double band(double x);
    double high(double x);

private:
    double g_ = 0, k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0, ic1_ = 0, ic2_ = 0;
};

class one_pole {
public:
    void set(double cutoff_hz, int rate);
    double low(double x) { return z_ += a_ * (x - z_); }
    double high(double x) { return x - low(x); }

private:
    double a_ = 1, z_ = 0;
};

// Band-limited oscillators (polyBLEP) over a phase in [0, 1).
double blep_saw(double phase, double dphase);
double blep_square(double phase, double dphase, double width = 0.5);

// White noise in [-1, 1).
class white_noise {
public:
    explicit white_noise(std::uint64_t seed) : rng_(seed) {}
    double next() { return rng_.uniform() * 2 - 1; }

private:
    split_mix64 rng_;
};

// One note of a voice: `sample(t)` for t from 0 (seconds since the note
// began), `length(held)` the seconds it sounds in all, release included.
// Voices keep their own oscillator and filter state.
template <class Voice>
void play(loop_buffer& out, double start, double held, double hz, double gain, double pan, Voice voice)
{
    double gl, gr;
    pan_gains(pan, &gl, &gr);
    voice.begin(hz, held, out.rate);
    const auto first = static_cast<std::size_t>(std::llround(start * out.rate));
    const auto n = static_cast<std::size_t>(voice.length(held) * out.rate);
    // The last 20 ms fade out, so a note cut at its length ends at zero.
    const double fade = 0.02 * out.rate;
    for (std::size_t i = 0; i < n; i++) {
        const double tail = std::min(1.0, static_cast<double>(n - i) / fade);
        const double s = gain * tail * voice.sample(static_cast<double>(i) / out.rate);
        out.add(first + i, s * gl, s * gr);
    }
}

// --------------------------------------------------------------- voices

// Plucked string / marimba: a few decaying partials with a soft attack.
struct pluck_voice {
    double brightness = 0.5;  // 0 mellow .. 1 bright
    double decay = 0.8;       // seconds to fall by 60 dB at the fundamental
    double hz = 0, held = 0, phase[4] = {};
    int rate = 44100;
    void begin(double f, double h, int r) { hz = f, held = h, rate = r; }
    double length(double) const { return decay * 1.2; }
    double sample(double t);
};

// Bell / celesta: inharmonic sine partials, long ringing.
struct bell_voice {
    double decay = 2.0;
    double hz = 0;
    void begin(double f, double, int) { hz = f; }
    double length(double) const { return decay; }
    double sample(double t) const;
};

// Electric piano: two-operator FM whose brightness fades with the note.
struct epiano_voice {
    double decay = 1.6;
    double hz = 0, held = 0;
    void begin(double f, double h, int) { hz = f, held = h; }
    double length(double h) const { return std::min(h + 0.4, decay); }
    double sample(double t) const;
};

// Pad: detuned saws through a gentle low-pass, slow in and out.
struct pad_voice {
    envelope env{0.6, 0.5, 0.8, 1.2};
    double cutoff = 1600, detune = 0.12;  // cutoff in Hz, detune in semitones
    double hz = 0, held = 0, phase[3] = {0, 0.33, 0.67};
    svf filter;
    int rate = 44100;
    void begin(double f, double h, int r);
    double length(double h) const { return h + env.release; }
    double sample(double t);
};

// Lead: saw and square with delayed vibrato through a resonant low-pass.
struct lead_voice {
    envelope env{0.01, 0.2, 0.75, 0.18};
    double cutoff = 2600, resonance = 1.2, vibrato = 0.12, square_mix = 0.5;
    double hz = 0, held = 0, phase = 0, phase2 = 0.5;
    svf filter;
    int rate = 44100;
    void begin(double f, double h, int r);
    double length(double h) const { return h + env.release; }
    double sample(double t);
};

// Brass-like stab: saw whose filter opens with the attack.
struct brass_voice {
    envelope env{0.04, 0.25, 0.8, 0.25};
    double hz = 0, held = 0, phase = 0, phase2 = 0.25;
    svf filter;
    int rate = 44100;
    void begin(double f, double h, int r);
    double length(double h) const { return h + env.release; }
    double sample(double t);
};

// Bass: sine plus a filtered saw, short release.
struct bass_voice {
    envelope env{0.005, 0.25, 0.6, 0.08};
    double grit = 0.4;  // saw share
    double cutoff = 700;
    double hz = 0, held = 0, phase = 0, sine_phase = 0;
    svf filter;
    int rate = 44100;
    void begin(double f, double h, int r);
    double length(double h) const { return h + env.release; }
    double sample(double t);
};

// --------------------------------------------------------------- drums
// Drums ignore the pitch argument except where stated.

struct kick_voice {
    double punch = 1.0;
    double phase = 0;
    int rate = 44100;
    void begin(double, double, int r) { rate = r; }
    double length(double) const { return 0.45; }
    double sample(double t);
};

struct snare_voice {
    std::uint64_t seed = 1;
    white_noise noise{1};
    svf tone;
    double phase = 0;
    int rate = 44100;
    void begin(double, double, int r);
    double length(double) const { return 0.3; }
    double sample(double t);
};

// Closed (decay ~0.05 s) or open hat; a shaker with a slower attack.
struct hat_voice {
    std::uint64_t seed = 2;
    double decay = 0.05, attack = 0.0005;
    white_noise noise{2};
    svf filter;
    int rate = 44100;
    void begin(double, double, int r);
    double length(double) const { return decay * 7; }
    double sample(double t);
};

// Tuned tom / timpani: the pitch argument sets the drum's note.
struct tom_voice {
    double decay = 0.5;
    double hz = 0, phase = 0;
    white_noise noise{3};
    int rate = 44100;
    void begin(double f, double, int r) { hz = f, rate = r; }
    double length(double) const { return decay * 1.5; }
    double sample(double t);
};

// --------------------------------------------------------------- effects

// A stereo reverb (parallel combs into series all-passes) run over the loop
// twice, so its tail wraps; `wet` is added to the dry signal.
struct reverb_settings {
    double room = 0.8;    // 0 .. 1, feedback of the combs
    double wet = 0.25;
    double damping = 0.4;
};
void apply_reverb(loop_buffer& buffer, const reverb_settings& settings);

// Tempo-synced feedback echo over the loop (wraps like the reverb).
void apply_echo(loop_buffer& buffer, double delay_seconds, double feedback, double wet);

// Runs a mono filter over channel data twice around the loop, keeping the
// second pass.
template <class Filter>
void filter_loop(std::vector<float>& data, Filter filter)
{
    for (float x : data) filter(static_cast<double>(x));
    for (float& x : data) x = static_cast<float>(filter(static_cast<double>(x)));
}

// Level figures of one channel or of both.
struct level_figures {
    double peak = 0;        // largest |sample|, full scale 1
    double rms = 0;
    double seam_step = 0;   // |last - first|
    double p99_step = 0;    // 99th percentile of |x[n+1] - x[n]| inside the loop
    int clipped = 0;        // samples at or beyond full scale
};
// `right` may be empty (mono).
level_figures measure_levels(const std::vector<float>& left, const std::vector<float>& right);

// Scales so the RMS reaches `rms` unless that would lift the peak above
// `peak`; returns the gain.
double normalise(loop_buffer& buffer, double rms, double peak);

} // namespace content
