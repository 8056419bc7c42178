/*
 * Turns pitches, times and settings into float samples, one note or one whole loop at a time. The
 * play template calls a voice's begin once and then its sample for each rising t; most voices
 * build that sample from the oscillators, filters and envelope defined here, and the oscillator
 * phases and filter memory carry over between calls, so samples must be taken in order. Effects
 * then work in place on the finished loop, and normalise uses measure_levels to set its final
 * level.
 */
#include "synth.h"

#include "maths.h"

#include <algorithm>
#include <array>

namespace content {

loop_buffer::loop_buffer(int sample_rate, double seconds, int channels) : rate(sample_rate)
{
    // Rounds to the nearest sample, so a product such as 2204.9999 gives 2205 samples and not
    // 2204.
    const auto n = static_cast<std::size_t>(std::llround(seconds * sample_rate));
    left.assign(n, 0.0f);
    if (channels == 2) right.assign(n, 0.0f);
}

double midi_hz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

void pan_gains(double pan, double* l, double* r)
{
    // Maps pan to an angle from 0 to a quarter turn, so the squares of the two gains sum to 1.
    // Centre gives 0.707 on both sides.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1) * pi / 4;
    *l = std::cos(angle);
    *r = std::sin(angle);
}

double envelope::at(double t, double held) const
{
    // The level while the note is down: a linear rise to 1, then an exponential fall towards
    // sustain. Both branches give 1 at u == attack, so they join without a jump, and after `decay`
    // seconds about 5% of the fall is left. With a zero attack the first branch is never taken, so
    // nothing divides by it.
    const auto holding = [this](double u) {
        if (u < attack) return u / attack;
        return sustain + (1 - sustain) * std::exp(-3 * (u - attack) / decay);
    };
    if (t < held) return holding(t);
    const double x = (t - held) / release;
    if (x >= 1) return 0;
    // Release starts from the level reached at `held`, not from sustain. With an attack of 0.6 s
    // and a note held for 0.3 s it falls from 0.5, and halfway through the release it is at 0.125.
    return holding(held) * (1 - x) * (1 - x);
}

// ------------------------------------------------------------------ filters

void svf::set(double cutoff_hz, double q, int rate)
{
    // The tangent below grows without bound as the cutoff nears half the rate; stopping at 0.45
    // keeps g_ at about 6.3 or less. Only coefficients change here, not ic1_ and ic2_, so a voice
    // can retune on each sample without losing the filter's state.
    const double fc = std::clamp(cutoff_hz, 10.0, 0.45 * rate);
    g_ = std::tan(pi * fc / rate);
    k_ = 1 / q;
    a1_ = 1 / (1 + g_ * (g_ + k_));
    a2_ = g_ * a1_;
    a3_ = g_ * a2_;
}

// Advances the filter by one sample. low, band and high each call this, so use just one of them
// per input sample; code that needs several outputs must take them from a single step.
void svf::step(double x, double* low, double* band, double* high)
{
    const double v3 = x - ic2_;
    const double v1 = a1_ * ic1_ + a2_ * v3;
    const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2 * v1 - ic1_;
    ic2_ = 2 * v2 - ic2_;
    *low = v2;
    *band = v1;
    *high = x - k_ * v1 - v2;
}

double svf::low(double x)
{
    double l, b, h;
    step(x, &l, &b, &h);
    return l;
}

double svf::band(double x)
{
    double l, b, h;
    step(x, &l, &b, &h);
    return b;
}

double svf::high(double x)
{
    double l, b, h;
    step(x, &l, &b, &h);
    return h;
}

void one_pole::set(double cutoff_hz, int rate)
{
    // The share of the gap to the input closed per sample: 1000 Hz at 44100 gives about 0.13. It
    // stays below 1, so the output never overshoots its input.
    a_ = 1 - std::exp(-2 * pi * cutoff_hz / rate);
}

// ------------------------------------------------------------------ oscillators

namespace {

// The polynomial correction of a unit step at phase 0 for a phase step dt.
double poly_blep(double t, double dt)
{
    // Just after the wrap the correction runs from -1 up to 0, and in the last step before the
    // wrap from 0 up to 1. With dt 0.1, phase 0.05 gives -0.25 and phase 0.95 gives 0.25, which
    // turns the saw's -0.9 and 0.9 into -0.65 and 0.65.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// Moves the caller's phase and returns it wrapped into [0, 1). Summing small steps keeps the wave
// continuous when the pitch changes from sample to sample, as in the lead, kick and tom.
double advance(double& phase, double dphase)
{
    phase += dphase;
    phase -= std::floor(phase);
    return phase;
}

// Fades in over `seconds` so no note starts with a step.
double onset(double t, double seconds) { return std::min(1.0, t / seconds); }

} // namespace

double blep_saw(double phase, double dphase)
{
    return 2 * phase - 1 - poly_blep(phase, dphase);
}

double blep_square(double phase, double dphase, double width)
{
    const double naive = phase < width ? 1.0 : -1.0;
    // The rise is at phase 0 and the fall at `width`; the shifted phase is 0 exactly at the fall,
    // so the same correction serves both edges with opposite signs.
    return naive + poly_blep(phase, dphase) - poly_blep(fract(phase + 1 - width), dphase);
}

// ------------------------------------------------------------------ voices

double pluck_voice::sample(double t)
{
    double s = 0;
    for (int k = 0; k < 4; k++) {
        // Brightness 0.5 gives partials of 1, 0.25, 0.083 and 0.031. At brightness 0 the
        // fundamental remains, since pow(0, 0) is 1.
        const double amp = std::pow(brightness, k) / (k + 1);
        // exp(-6.9) is about 0.001, or -60 dB, and each higher partial dies faster, the fourth 3.4
        // times as fast as the first.
        const double rate_k = 6.9 / decay * (1 + 0.8 * k);
        s += amp * std::exp(-t * rate_k) * std::sin(2 * pi * hz * (k + 1) * t);
    }
    return s * onset(t, 0.003);
}

double bell_voice::sample(double t) const
{
    static constexpr std::array<double, 5> ratio = {1.0, 2.0, 2.76, 5.40, 8.93};
    static constexpr std::array<double, 5> amp = {1.0, 0.35, 0.45, 0.22, 0.10};
    static constexpr std::array<double, 5> life = {1.0, 0.15, 0.55, 0.3, 0.15};
    double s = 0;
    for (std::size_t k = 0; k < ratio.size(); k++) {
        const double f = hz * ratio[k];
        // Leaves out partials that could pass half the sample rate and fold back as false tones;
        // at 22050 Hz that limit is 11025. A 2000 Hz note loses its top two partials.
        if (f > 10000) continue;
        s += amp[k] * std::exp(-t * 6.9 / (decay * life[k])) * std::sin(2 * pi * f * t);
    }
    return 0.6 * s * onset(t, 0.002);
}

double epiano_voice::sample(double t) const
{
    // The modulation index falls from 1.65 towards 0.25, so the overtones fade sooner than the
    // note itself.
    const double index = 1.4 * std::exp(-t * 3.5) + 0.25;
    const double body = std::sin(2 * pi * hz * t + index * std::sin(2 * pi * hz * t));
    const double tine = 0.08 * std::exp(-t * 40) * std::sin(2 * pi * hz * 7.0 * t);
    double amp = std::exp(-t * 6.9 / (decay * 1.5));
    // The 0.4 s fade matches the h + 0.4 in length, so a released note reaches zero as it ends.
    if (t > held) amp *= std::max(0.0, 1 - (t - held) / 0.4);
    return (body + tine) * amp * onset(t, 0.003);
}

void pad_voice::begin(double f, double h, int r)
{
    hz = f, held = h, rate = r;
    filter.set(cutoff, 0.7, rate);
}

double pad_voice::sample(double t)
{
    static constexpr double spread[3] = {-1, 0, 1};
    double s = 0;
    for (int k = 0; k < 3; k++) {
        // A detune of 0.12 semitones puts the outer saws about 0.7% either side of the note, so a
        // 440 Hz pad beats at roughly 3 Hz.
        const double dp = hz * std::pow(2.0, spread[k] * detune / 12) / rate;
        s += blep_saw(advance(phase[k], dp), dp);
    }
    return filter.low(s / 3) * env.at(t, held);
}

void lead_voice::begin(double f, double h, int r)
{
    hz = f, held = h, rate = r;
    filter.set(cutoff, resonance, rate);
}

double lead_voice::sample(double t)
{
    // Vibrato is absent for the first 0.25 s and reaches full depth at 0.55 s, so short notes stay
    // steady.
    const double depth = vibrato * std::clamp((t - 0.25) / 0.3, 0.0, 1.0);
    const double f = hz * std::pow(2.0, depth * std::sin(2 * pi * 5.5 * t) / 12);
    const double dp = f / rate;
    const double saw = blep_saw(advance(phase, dp), dp);
    const double square = blep_square(advance(phase2, dp), dp);
    const double e = env.at(t, held);
    // The cutoff follows the envelope between 0.5 and 1.2 times its setting, 1300 to 3120 Hz by
    // default.
    filter.set(cutoff * (0.5 + 0.7 * e), resonance, rate);
    return filter.low(saw * (1 - square_mix) + square * square_mix * 0.7) * e;
}

void brass_voice::begin(double f, double h, int r)
{
    hz = f, held = h, rate = r;
    filter.set(400, 0.9, rate);
}

double brass_voice::sample(double t)
{
    // Opens over 70 ms, then eases back towards 0.65. As the cutoff scales with pitch, a 220 Hz
    // note peaks at 1790 Hz and settles near 1251 Hz.
    const double swell = std::min(1.0, t / 0.07) * (0.65 + 0.35 * std::exp(-std::max(0.0, t - 0.07) * 4));
    filter.set(250 + hz * 7 * swell, 0.9, rate);
    const double dp1 = hz / rate, dp2 = hz * 1.004 / rate;
    const double s = blep_saw(advance(phase, dp1), dp1) + blep_saw(advance(phase2, dp2), dp2);
    return filter.low(s * 0.5) * env.at(t, held);
}

void bass_voice::begin(double f, double h, int r)
{
    hz = f, held = h, rate = r;
    filter.set(cutoff, 0.9, rate);
}

double bass_voice::sample(double t)
{
    const double dp = hz / rate;
    const double sine = std::sin(2 * pi * advance(sine_phase, dp));
    // Only the saw is filtered; the sine keeps the fundamental at full strength whatever the
    // cutoff.
    const double saw = filter.low(blep_saw(advance(phase, dp), dp));
    return (sine * (1 - grit) + saw * grit * 1.4) * env.at(t, held);
}

double kick_voice::sample(double t)
{
    // The pitch drops from 155 Hz towards 45 Hz and is near 50 Hz after 0.1 s.
    const double f = 45 + 110 * std::exp(-t * 30);
    const double body = std::sin(2 * pi * advance(phase, f / rate)) * std::exp(-t * 7);
    return punch * body * onset(t, 0.001);
}

void snare_voice::begin(double, double, int r)
{
    rate = r;
    // Reseeding here makes a seed set after construction count; equal seeds give identical hits.
    noise = white_noise(seed);
    tone.set(1800, 0.8, rate);
}

double snare_voice::sample(double t)
{
    const double body = 0.5 * std::sin(2 * pi * advance(phase, 185.0 / rate)) * std::exp(-t * 25);
    const double rattle = tone.high(noise.next()) * std::exp(-t * 16);
    return (body + 0.7 * rattle) * onset(t, 0.001);
}

void hat_voice::begin(double, double, int r)
{
    rate = r;
    noise = white_noise(seed);
    filter.set(7000, 0.8, rate);
}

double hat_voice::sample(double t)
{
    // Here decay is the time to fall to 37%, not by 60 dB; the length of seven decays ends near
    // 0.001.
    return filter.high(noise.next()) * std::exp(-t / decay) * onset(t, attack);
}

double tom_voice::sample(double t)
{
    const double f = hz * (1 + 0.4 * std::exp(-t * 25));
    const double body = std::sin(2 * pi * advance(phase, f / rate)) * std::exp(-t * 3 / decay);
    const double skin = 0.2 * noise.next() * std::exp(-t * 60);
    return (body + skin) * onset(t, 0.001);
}

// ------------------------------------------------------------------ effects

namespace {

struct comb {
    std::vector<float> line;
    std::size_t i = 0;
    double store = 0;
    double process(double in, double feedback, double damp)
    {
        const double out = line[i];
        // Low-passes what is fed back, so high frequencies die sooner with each trip round the
        // line. A damp of 0 leaves it unfiltered.
        store = out * (1 - damp) + store * damp;
        line[i] = static_cast<float>(in + store * feedback);
        if (++i == line.size()) i = 0;
        return out;
    }
};

// Smears each comb echo into several: a single 1 comes out as -1 at once, then 1, 0.5, 0.25 and so
// on, one line length apart.
struct allpass {
    std::vector<float> line;
    std::size_t i = 0;
    double process(double in)
    {
        const double delayed = line[i];
        line[i] = static_cast<float>(in + delayed * 0.5);
        if (++i == line.size()) i = 0;
        return delayed - in;
    }
};

struct reverb_channel {
    std::vector<comb> combs;
    std::vector<allpass> allpasses;

    reverb_channel(int rate, int spread)
    {
        static constexpr int comb_lengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static constexpr int allpass_lengths[] = {556, 441, 341, 225};
        // The lengths are in samples at 44100 Hz, so at 22050 the 1116 line becomes 558. The
        // spread lengthens the right channel's lines, which makes its tail differ from the left's.
        const double scale = rate / 44100.0;
        for (int n : comb_lengths) combs.push_back({std::vector<float>(static_cast<std::size_t>((n + spread) * scale), 0.0f)});
        for (int n : allpass_lengths)
            allpasses.push_back({std::vector<float>(static_cast<std::size_t>((n + spread) * scale), 0.0f)});
    }

    double process(double in, double feedback, double damp)
    {
        double out = 0;
        for (comb& c : combs) out += c.process(in, feedback, damp);
        for (allpass& a : allpasses) out = a.process(out);
        return out;
    }
};

} // namespace

void apply_reverb(loop_buffer& buffer, const reverb_settings& settings)
{
    // Feedback must stay below 1 for the tail to die away; room 1 gives 0.98.
    const double feedback = 0.7 + 0.28 * settings.room;
    const double damp = 0.4 * settings.damping;
    reverb_channel l(buffer.rate, 0), r(buffer.rate, 23);
    const bool stereo = buffer.stereo();
    const std::size_t n = buffer.size();
    // The first pass only fills the lines with the end of the loop.
    for (int pass = 0; pass < 2; pass++) {
        for (std::size_t i = 0; i < n; i++) {
            // Both channels are fed the same mono mix, read before this sample is written, so the
            // reverb never hears its own output through the buffer.
            const double in = (stereo ? (buffer.left[i] + buffer.right[i]) * 0.5 : buffer.left[i]) * 0.03;
            const double wl = l.process(in, feedback, damp);
            const double wr = stereo ? r.process(in, feedback, damp) : wl;
            if (pass == 0) continue;
            buffer.left[i] += static_cast<float>(settings.wet * wl);
            if (stereo) buffer.right[i] += static_cast<float>(settings.wet * wr);
        }
    }
}

void apply_echo(loop_buffer& buffer, double delay_seconds, double feedback, double wet)
{
    // The delay must come to at least one sample, because the line is read before k wraps.
    const auto d = static_cast<std::size_t>(delay_seconds * buffer.rate);
    for (std::vector<float>* channel : {&buffer.left, &buffer.right}) {
        if (channel->empty()) continue;
        std::vector<float> line(d, 0.0f);
        std::size_t k = 0;
        std::vector<float>& x = *channel;
        std::vector<float> out(x.size());
        for (int pass = 0; pass < 2; pass++) {
            for (std::size_t i = 0; i < x.size(); i++) {
                const double delayed = line[k];
                // Repeats come back at wet, wet * feedback, wet * feedback squared and so on, d
                // samples apart.
                line[k] = static_cast<float>(x[i] + feedback * delayed);
                if (++k == d) k = 0;
                if (pass == 1) out[i] = static_cast<float>(x[i] + wet * delayed);
            }
        }
        x = std::move(out);
    }
}

level_figures measure_levels(const std::vector<float>& left, const std::vector<float>& right)
{
    level_figures f;
    std::vector<float> steps;
    double sum = 0;
    std::size_t count = 0;
    for (const std::vector<float>* channel : {&left, &right}) {
        const std::vector<float>& x = *channel;
        if (x.empty()) continue;
        for (std::size_t i = 0; i < x.size(); i++) {
            const double v = std::fabs(x[i]);
            f.peak = std::max(f.peak, v);
            if (v >= 1.0) f.clipped++;
            sum += static_cast<double>(x[i]) * x[i];
            // Steps from both channels share one list; the jump from last sample to first is left
            // out and measured as seam_step.
            if (i + 1 < x.size()) steps.push_back(std::fabs(x[i + 1] - x[i]));
        }
        count += x.size();
        f.seam_step = std::max(f.seam_step, static_cast<double>(std::fabs(x.back() - x.front())));
    }
    f.rms = count ? std::sqrt(sum / count) : 0;
    if (!steps.empty()) {
        // For 200 steps this picks index 198. The index is always below the size, and nth_element
        // places just that value without a full sort.
        const auto k = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 99 / 100);
        std::nth_element(steps.begin(), k, steps.end());
        f.p99_step = *k;
    }
    return f;
}

double normalise(loop_buffer& buffer, double rms, double peak)
{
    const level_figures f = measure_levels(buffer.left, buffer.right);
    // Silence is left as it is, which also keeps both divisions below from dividing by zero.
    if (f.peak <= 0) return 1;
    // The smaller gain wins: with RMS 0.1 and peak 0.5, targets of 0.2 and 0.8 allow 2 and 1.6, so
    // the RMS ends at 0.16.
    const double gain = std::min(rms / f.rms, peak / f.peak);
    for (float& x : buffer.left) x = static_cast<float>(x * gain);
    for (float& x : buffer.right) x = static_cast<float>(x * gain);
    return gain;
}

} // namespace content
