// The music: one theme, eight moods. The theme is written once as scale
// degrees with its two four-bar phrases and their chords; each piece picks
// a key and mode, a tempo, and the instruments and patterns that carry it.
#include "music.h"

#include "maths.h"
#include "random.h"

#include <array>
#include <cstring>
#include <vector>

namespace content {

namespace {

using scale = std::array<int, 7>;
// Entries are semitones above the tonic for degrees counted from 0, so degree 4 is the fifth note
// of the scale.
constexpr scale major_scale = {0, 2, 4, 5, 7, 9, 11};
constexpr scale minor_scale = {0, 2, 3, 5, 7, 8, 10};
// Raising the last entry from 10 to 11 turns the chord on degree 4 from 7, 10, 14 semitones above
// the tonic, which is minor, into 7, 11, 14, which is major.
constexpr scale harmonic_minor_scale = {0, 2, 3, 5, 7, 8, 11};

// A key: its tonic as a note number, the scale the tunes use and the one
// the chords are built from (a minor key takes its major fifth chord from
// the harmonic scale).
struct key {
    int tonic;
    scale melody;
    scale harmony;
};

// Degrees may run past the scale in either direction. The negative branch rounds the octave
// downwards, because plain integer division would round towards zero and leave a negative index.
// Degree 8 gives octave 1 and index 1, so 14 semitones up in major; degree -1 gives octave -1 and
// index 6, one semitone below the tonic.
int note_of(const scale& s, int tonic, int degree)
{
    const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    return tonic + 12 * octave + s[static_cast<std::size_t>(degree - 7 * octave)];
}

struct note {
    int degree;
    double beats;
};
// Marks silence in a phrase. It must stay outside the degrees that tunes use and be tested before
// note_of, which would turn it into a real, very low pitch.
constexpr int rest = -100;

// The theme: a slide down, a hop back up, a leap and a landing.
const std::vector<note> theme_a = {
    {2, 1}, {4, .5}, {5, .5}, {4, 1}, {2, 1},            // bar 1
    {1, 1.5}, {2, .5}, {0, 2},                           // bar 2
    {2, 1}, {4, .5}, {5, .5}, {7, 1}, {6, .5}, {5, .5},  // bar 3
    {4, 3}, {rest, 1}};                                  // bar 4
// Each phrase must add up to 16 beats, because the pieces start this one 16 beats after theme_a
// and the chords under it change on the same count.
const std::vector<note> theme_b = {
    {5, 1}, {7, .5}, {8, .5}, {7, 1}, {5, 1},
    {4, 1.5}, {5, .5}, {2, 2},
    {3, 1}, {2, .5}, {1, .5}, {0, 1}, {1, 1},
    {0, 3}, {rest, 1}};

struct chord {
    int degree;
    double beats;
};
// Each list fills 16 beats like its phrase: here 4 + 2 + 2 + 4 + 4. Changing one length without
// making it up elsewhere shifts the later chords against the tune.
const std::vector<chord> chords_a = {{0, 4}, {4, 2}, {0, 2}, {5, 4}, {4, 4}};
const std::vector<chord> chords_b = {{3, 4}, {0, 4}, {1, 2}, {4, 2}, {0, 4}};

// The two phrases one after the other, with their chords.
std::vector<chord> whole_progression(int repeats)
{
    // One repeat is 32 beats, or 8 bars, so a piece of 16 bars needs two repeats to have harmony
    // up to its end.
    std::vector<chord> out;
    for (int i = 0; i < repeats; i++) {
        out.insert(out.end(), chords_a.begin(), chords_a.end());
        out.insert(out.end(), chords_b.begin(), chords_b.end());
    }
    return out;
}

// The working state of one piece. The parts are added to `out` one after another, with positions
// given in beats; seconds() converts them at the piece's tempo.
struct song {
    double bpm;
    key k;
    loop_buffer out;
    std::uint32_t seed;

    // The buffer's length is fixed here from bars of four beats: 8 bars at 80 beats a minute are
    // 32 beats, or 24 seconds. The parts written later have to be planned to fit that count.
    song(double tempo, int bars, key piece_key, std::uint32_t piece_seed)
        : bpm(tempo), k(piece_key), out(music_rate, bars * 4 * 60.0 / tempo), seed(piece_seed)
    {
    }
    double seconds(double beats) const { return beats * 60.0 / bpm; }
    // A small, repeatable variation of loudness, as a player's touch.
    double touch(double beat, int salt) const
    {
        // The beat is cut to sixteenths of a beat before hashing. The salt separates kinds of part
        // (1 melody, 2 bass, 3 arpeggio, 4 drums), while two melodies doubling each other on the
        // same beat get the same factor and swell together.
        const auto h = hash2(static_cast<std::int32_t>(beat * 16), salt, seed);
        return 0.88 + 0.24 * hash_to_unit(h);
    }
};

// The chord's tones as note numbers inside one octave from `low`, so the
// harmony moves by small steps.
std::vector<int> voicing(const song& s, int degree, int low, int tones = 3)
{
    std::vector<int> out;
    for (int i = 0; i < tones; i++) {
        // Stacks every second scale degree, then folds each tone by octaves into the range from
        // `low` up to but not including `low` + 12. In F major with `low` 60, the chord on degree
        // 4 starts as 72, 76, 79 and ends as 60, 64, 67. The result keeps chord order, not pitch
        // order: degree 0 gives 65, 69, 60.
        int n = note_of(s.k.harmony, s.k.tonic, degree + 2 * i);
        while (n < low) n += 12;
        while (n >= low + 12) n -= 12;
        out.push_back(n);
    }
    return out;
}

// The voice is taken by value, so a caller can change its settings between calls without touching
// phrases already played.
template <class Voice>
void melody(song& s, const std::vector<note>& phrase, double at, int octave, double gain, double pan, Voice voice,
            double legato = 0.92)
{
    double beat = at;
    for (const note& n : phrase) {
        if (n.degree != rest) {
            const int pitch = note_of(s.k.melody, s.k.tonic, n.degree) + 12 * octave;
            // `legato` shortens only the sounding part of the note. The next note still starts
            // after the full written length, which keeps the phrase on the beat.
            play(s.out, s.seconds(beat), s.seconds(n.beats * legato), midi_hz(pitch), gain * s.touch(beat, 1), pan,
                 voice);
        }
        // Rests advance the time too, so this stays outside the test.
        beat += n.beats;
    }
}

// Sustained chords, spread across the stereo field.
template <class Voice>
void pads(song& s, const std::vector<chord>& progression, double at, int octave, double gain, Voice voice)
{
    double beat = at;
    for (const chord& c : progression) {
        // The window starts five semitones below the tonic, so the tonic lies inside it and chords
        // settle around it. The three tones then go to pan positions -0.5, 0 and 0.5.
        const std::vector<int> tones = voicing(s, c.degree, s.k.tonic - 5 + 12 * octave);
        for (std::size_t i = 0; i < tones.size(); i++)
            play(s.out, s.seconds(beat), s.seconds(c.beats), midi_hz(tones[i]), gain, -0.5 + 0.5 * i, voice);
        beat += c.beats;
    }
}

// Steps through each chord with a pattern that starts again on every
// chord: R root, F fifth, T third, O octave; '-' holds, '.' rests.
// `voice_of` gives the voice for each step (drum-like variations).
template <class Voice>
void bass(song& s, const std::vector<chord>& progression, double at, const char* pattern, double step, int octave,
          double gain, Voice voice)
{
    // The pattern must hold at least one character, since step numbers are taken modulo its
    // length.
    const std::size_t len = std::strlen(pattern);
    double beat = at;
    for (const chord& c : progression) {
        // Rounds to the nearest whole step and plays at least one. With a step of 4, a chord of 2
        // beats gives 0.5 + 0.5, so it still gets its single root note.
        const int steps = std::max(1, static_cast<int>(c.beats / step + 0.5));
        const int root = note_of(s.k.harmony, s.k.tonic, c.degree) + 12 * octave;
        for (int j = 0; j < steps; j++) {
            const char p = pattern[static_cast<std::size_t>(j) % len];
            // A hold sign is skipped here because the note before it has already counted it. One
            // with no note before it in the chord is therefore silent.
            if (p == '.' || p == '-') continue;
            // Counts the hold signs that follow, stopping at the chord's end so that no note is
            // held into the next harmony. "R-------" with half-beat steps over 4 beats holds 8
            // steps and sounds for 3.6 beats after the 0.9 shortening.
            int held = 1;
            while (j + held < steps && pattern[static_cast<std::size_t>(j + held) % len] == '-') held++;
            // Any letter without a case below plays the root.
            int pitch = root;
            if (p == 'F') pitch = note_of(s.k.harmony, s.k.tonic, c.degree + 4) + 12 * octave;
            if (p == 'T') pitch = note_of(s.k.harmony, s.k.tonic, c.degree + 2) + 12 * octave;
            if (p == 'O') pitch = root + 12;
            while (pitch > root + 12) pitch -= 12;
            play(s.out, s.seconds(beat + j * step), s.seconds(held * step * 0.9), midi_hz(pitch),
                 gain * s.touch(beat + j * step, 2), 0, voice);
        }
        beat += c.beats;
    }
}

// Broken chords: digits pick chord tones upwards from the root (0 root,
// 1 third, 2 fifth, 3 octave, 4 the third above it), '.' rests.
template <class Voice>
void arpeggio(song& s, const std::vector<chord>& progression, double at, const char* pattern, double step, int octave,
              double gain, double pan, Voice voice, double length_steps = 1.5)
{
    const std::size_t len = std::strlen(pattern);
    double beat = at;
    for (const chord& c : progression) {
        const int steps = std::max(1, static_cast<int>(c.beats / step + 0.5));
        for (int j = 0; j < steps; j++) {
            const char p = pattern[static_cast<std::size_t>(j) % len];
            // Anything but a digit is a rest. There is no hold sign as in bass(): each note lasts
            // `length_steps` steps, and the default of 1.5 lets it ring into the next one.
            if (p < '0' || p > '9') continue;
            const int pitch = note_of(s.k.harmony, s.k.tonic, c.degree + 2 * (p - '0')) + 12 * octave;
            play(s.out, s.seconds(beat + j * step), s.seconds(step * length_steps), midi_hz(pitch),
                 gain * s.touch(beat + j * step, 3), pan, voice);
        }
        beat += c.beats;
    }
}

// Chords struck on a rhythm (x full, o soft) with notes `length` steps long.
template <class Voice>
void stabs(song& s, const std::vector<chord>& progression, double at, const char* pattern, double step, int octave,
           double gain, Voice voice, double length = 0.8)
{
    const std::size_t len = std::strlen(pattern);
    double beat = at;
    for (const chord& c : progression) {
        const int steps = std::max(1, static_cast<int>(c.beats / step + 0.5));
        // The same voicing window as pads(), so both parts place their chords alike when given the
        // same octave. It is worked out once per chord, as the rhythm does not change the tones.
        const std::vector<int> tones = voicing(s, c.degree, s.k.tonic - 5 + 12 * octave);
        for (int j = 0; j < steps; j++) {
            const char p = pattern[static_cast<std::size_t>(j) % len];
            if (p != 'x' && p != 'o') continue;
            // A soft hit has 0.55 of the full gain. There is no touch() here, so equal marks in a
            // pattern are equally loud.
            const double g = gain * (p == 'x' ? 1.0 : 0.55);
            for (std::size_t i = 0; i < tones.size(); i++)
                play(s.out, s.seconds(beat + j * step), s.seconds(step * length), midi_hz(tones[i]), g,
                     -0.35 + 0.35 * i, voice);
        }
        beat += c.beats;
    }
}

// A drum line of sixteenth steps over `bars` bars (x full, o soft). Noisy
// drums get a fresh seed per hit so no two hits are identical copies.
template <class Voice>
void drums(song& s, double at, int bars, const char* pattern, double gain, double pan, Voice voice, double hz = 0)
{
    const std::size_t len = std::strlen(pattern);
    // Steps run on through the bars and ignore chord changes, unlike the patterns of the pitched
    // parts. Only the pattern's own length makes it repeat.
    for (int step = 0; step < bars * 16; step++) {
        const char p = pattern[static_cast<std::size_t>(step) % len];
        if (p != 'x' && p != 'o') continue;
        const double beat = at + step * 0.25;
        Voice hit = voice;
        // Voices without a `seed` member skip this at compile time, so one template serves both
        // kinds. The seed is set on a copy and depends on the step number, not the place in the
        // pattern, so repeats of a pattern differ while rebuilding the piece gives the same hits.
        if constexpr (requires { hit.seed; }) hit.seed = hash2(step, static_cast<std::int32_t>(at), s.seed ^ 0x5eed);
        play(s.out, s.seconds(beat), 0, hz, gain * (p == 'x' ? 1.0 : 0.55) * s.touch(beat, 4), pan, hit);
    }
}

// This and the next three helpers start from the voice's defaults and replace just the settings
// that the pieces vary.
pluck_voice marimba(double brightness, double decay)
{
    pluck_voice v;
    v.brightness = brightness;
    v.decay = decay;
    return v;
}

pad_voice soft_pad(double cutoff)
{
    pad_voice v;
    v.cutoff = cutoff;
    return v;
}

bass_voice bass_with(double grit, double cutoff)
{
    bass_voice v;
    v.grit = grit;
    v.cutoff = cutoff;
    return v;
}

hat_voice hat(double decay, double attack = 0.0005)
{
    hat_voice v;
    v.decay = decay;
    v.attack = attack;
    return v;
}

// Has to be the last call on a song: it sets the level after the effects have been added, then
// moves the buffer out. The explicit move is needed because `s` is a reference, so returning its
// member would otherwise copy it.
loop_buffer finish(song& s)
{
    normalise(s.out, 0.13, 0.8);
    return std::move(s.out);
}

} // namespace

loop_buffer make_splash_music()
{
    song s(80, 8, {65, major_scale, major_scale}, 101);
    const std::vector<chord> all = whole_progression(1);
    pads(s, all, 0, 0, 0.16, soft_pad(1300));
    bell_voice bell;
    bell.decay = 2.4;
    melody(s, theme_a, 0, 1, 0.34, 0.15, bell);
    melody(s, theme_b, 16, 1, 0.34, 0.15, bell);
    arpeggio(s, all, 0, "0123", 1, 0, 0.1, -0.35, marimba(0.3, 1.2), 2);
    // With a step of 4 beats each chord gets one root note, including the chords of 2 beats.
    bass(s, all, 0, "R", 4, -2, 0.13, bass_with(0.1, 500));
    apply_reverb(s.out, {0.9, 0.42, 0.5});
    return finish(s);
}

loop_buffer make_menu_music()
{
    // 16 bars are 64 beats: the tune runs through twice, the second time from beat 32 with bells
    // an octave higher and an arpeggio added.
    song s(116, 16, {60, major_scale, major_scale}, 102);
    const std::vector<chord> all = whole_progression(2);
    melody(s, theme_a, 0, 1, 0.4, 0.1, marimba(0.7, 0.6));
    melody(s, theme_b, 16, 1, 0.4, 0.1, marimba(0.7, 0.6));
    melody(s, theme_a, 32, 1, 0.4, 0.1, marimba(0.7, 0.6));
    melody(s, theme_b, 48, 1, 0.4, 0.1, marimba(0.7, 0.6));
    bell_voice bell;
    bell.decay = 1.2;
    melody(s, theme_a, 32, 2, 0.12, -0.2, bell);
    melody(s, theme_b, 48, 2, 0.12, -0.2, bell);
    bass(s, all, 0, "R.F.O.F.", 0.5, -2, 0.3, bass_with(0.3, 600));
    pads(s, all, 0, 0, 0.08, soft_pad(1200));
    arpeggio(s, whole_progression(1), 32, "0121", 0.5, 0, 0.09, -0.45, marimba(0.5, 0.4));
    drums(s, 0, 16, "x.......x.......", 0.5, 0, kick_voice{});
    drums(s, 0, 16, "....o.......o...", 0.22, 0.1, snare_voice{});
    drums(s, 0, 16, "x.o.x.o.x.o.x.o.", 0.1, 0.35, hat(0.03, 0.008));
    apply_reverb(s.out, {0.6, 0.2, 0.4});
    return finish(s);
}

loop_buffer make_loading_music()
{
    song s(100, 8, {57, minor_scale, minor_scale}, 103);
    // Eight chords of 4 beats fill the 8 bars. This piece has its own progression because it uses
    // only fragments of the theme.
    const std::vector<chord> slow = {{0, 4}, {5, 4}, {2, 4}, {6, 4}, {0, 4}, {5, 4}, {3, 4}, {4, 4}};
    arpeggio(s, slow, 0, "0120", 0.25, 0, 0.12, 0.25, marimba(0.35, 0.5));
    pads(s, slow, 0, 0, 0.11, soft_pad(1000));
    // The theme's head, asked every two bars and answered at the end.
    const std::vector<note> head(theme_a.begin(), theme_a.begin() + 5);
    // Notes 8 to 13 are bar 3 of theme_a, as bars 1 and 2 hold five and three notes. Adding or
    // removing notes there means changing these offsets and those of `head`.
    const std::vector<note> answer(theme_a.begin() + 8, theme_a.begin() + 14);
    for (double at : {0.0, 8.0, 16.0}) melody(s, head, at, 1, 0.26, -0.15, epiano_voice{});
    melody(s, answer, 24, 1, 0.26, -0.15, epiano_voice{});
    bass(s, slow, 0, "R-------", 0.5, -2, 0.14, bass_with(0.15, 500));
    drums(s, 0, 8, "o.x.o.x.o.x.o.x.", 0.07, 0.4, hat(0.02));
    drums(s, 0, 8, "x...............", 0.35, 0, kick_voice{});
    // The echo comes before the reverb so that the repeats are given room sound as well. Three
    // quarters of a beat is 0.45 seconds at this tempo.
    apply_echo(s.out, s.seconds(0.75), 0.3, 0.2);
    apply_reverb(s.out, {0.7, 0.25, 0.4});
    return finish(s);
}

loop_buffer make_intro_music()
{
    song s(120, 8, {62, major_scale, major_scale}, 104);
    const std::vector<chord> all = whole_progression(1);
    melody(s, theme_a, 0, 0, 0.32, 0, brass_voice{}, 0.85);
    melody(s, theme_b, 16, 0, 0.32, 0, brass_voice{}, 0.85);
    stabs(s, all, 0, "x..x..x.", 0.5, -1, 0.1, brass_voice{}, 0.7);
    bass(s, all, 0, "R", 4, -2, 0.22, bass_with(0.2, 450));
    tom_voice timpani;
    timpani.decay = 0.6;
    // The steady timpani pattern stops after 7 bars, at beat 28, to leave the last bar to the roll
    // below. Note 38 is the tonic 62 two octaves down, and the roll's 45 is the fifth above it.
    drums(s, 0, 7, "x.......x.x.....", 0.28, -0.2, timpani, midi_hz(38));
    drums(s, 28, 1, "xoooxoooxoxoxxxx", 0.22, -0.2, timpani, midi_hz(45));
    drums(s, 0, 8, "....x.......x.xx", 0.16, 0.2, snare_voice{});
    apply_reverb(s.out, {0.75, 0.25, 0.4});
    return finish(s);
}

loop_buffer make_racing_music()
{
    // The theme twice, then a bridge of call and answer on its head over a
    // darker turn of chords before the loop comes round again.
    song s(152, 24, {64, minor_scale, harmonic_minor_scale}, 105);
    std::vector<chord> all = whole_progression(2);
    const std::vector<chord> bridge = {{0, 4}, {5, 4}, {2, 4}, {6, 4}, {0, 4}, {5, 4}, {3, 4}, {4, 4}};
    // The bridge adds 32 beats to the 64 of the repeated theme, which makes the 96 beats of the 24
    // bars. Bass and pads follow this joined list, while the arpeggios take their own sections.
    all.insert(all.end(), bridge.begin(), bridge.end());
    lead_voice lead;
    lead.cutoff = 3200;
    melody(s, theme_a, 0, 0, 0.24, 0.05, lead, 0.85);
    melody(s, theme_b, 16, 0, 0.24, 0.05, lead, 0.85);
    // Affects only the calls from here on, giving the second time through a different vibrato as
    // well as a higher octave.
    lead.vibrato = 0.2;
    melody(s, theme_a, 32, 1, 0.2, 0.05, lead, 0.85);
    melody(s, theme_b, 48, 1, 0.2, 0.05, lead, 0.85);
    bass(s, all, 0, "RRORRRFO", 0.5, -2, 0.3, bass_with(0.6, 900));
    pads(s, all, 0, 0, 0.07, soft_pad(1500));
    arpeggio(s, whole_progression(1), 32, "0121", 0.25, 1, 0.06, -0.4, marimba(0.8, 0.3));
    arpeggio(s, bridge, 64, "0120", 0.25, 1, 0.05, 0.4, marimba(0.6, 0.3));
    const std::vector<note> head(theme_a.begin(), theme_a.begin() + 5);
    const std::vector<note> answer(theme_a.begin() + 8, theme_a.begin() + 14);
    lead.vibrato = 0.12;
    // Each call takes 4 beats, and the marimba answers in the next 4, an octave lower and to the
    // left. The third pair ends at beat 88, where `answer` takes over.
    for (double at : {64.0, 72.0, 80.0}) {
        melody(s, head, at, 1, 0.2, 0.05, lead, 0.85);
        melody(s, head, at + 4, 0, 0.14, -0.3, marimba(0.8, 0.4));
    }
    melody(s, answer, 88, 1, 0.2, 0.05, lead, 0.85);
    // Kick and snare stop at beat 92, so the tom fill has the last bar with a single kick under
    // its first beat. The closed hat plays on through all 24 bars to keep the pulse.
    drums(s, 0, 23, "x...x...x...x...", 0.55, 0, kick_voice{});
    drums(s, 0, 23, "....x.......x...", 0.34, 0.1, snare_voice{});
    drums(s, 0, 24, "xoxoxoxoxoxoxoxo", 0.07, 0.35, hat(0.025));
    drums(s, 32, 8, "..x...x...x...x.", 0.05, -0.35, hat(0.12));
    tom_voice tom;
    tom.decay = 0.25;
    drums(s, 92, 1, "x.x.xx.xx.xxxxxx", 0.3, -0.25, tom, midi_hz(45));
    drums(s, 92, 1, "x...............", 0.55, 0, kick_voice{});
    apply_reverb(s.out, {0.5, 0.15, 0.4});
    return finish(s);
}

loop_buffer make_paused_music()
{
    song s(68, 8, {63, major_scale, major_scale}, 106);
    const std::vector<chord> all = whole_progression(1);
    melody(s, theme_a, 0, 0, 0.3, 0.1, epiano_voice{}, 1.0);
    melody(s, theme_b, 16, 0, 0.3, 0.1, epiano_voice{}, 1.0);
    // One strike at the start of each chord, as the pattern is 8 half-beat steps long and no chord
    // lasts more than 4 beats. A length of 7 steps lets it ring for 3.5 beats.
    stabs(s, all, 0, "x.......", 0.5, -1, 0.09, epiano_voice{}, 7);
    pads(s, all, 0, 0, 0.1, soft_pad(900));
    bass(s, all, 0, "R", 4, -2, 0.11, bass_with(0.0, 400));
    apply_echo(s.out, s.seconds(0.75), 0.35, 0.3);
    apply_reverb(s.out, {0.92, 0.4, 0.6});
    return finish(s);
}

loop_buffer make_game_over_music()
{
    // Both scales are the natural minor, so the chord on degree 4 stays minor here, unlike in the
    // racing music.
    song s(76, 8, {57, minor_scale, minor_scale}, 107);
    const std::vector<chord> all = whole_progression(1);
    bell_voice music_box;
    music_box.decay = 1.3;
    melody(s, theme_a, 0, 1, 0.3, 0.1, music_box);
    melody(s, theme_b, 16, 1, 0.3, 0.1, music_box);
    arpeggio(s, all, 0, "0212", 0.5, 0, 0.09, -0.3, marimba(0.3, 0.9));
    pads(s, all, 0, 0, 0.13, soft_pad(1100));
    bass(s, all, 0, "R...F...", 0.5, -2, 0.14, bass_with(0.1, 450));
    apply_reverb(s.out, {0.85, 0.35, 0.5});
    return finish(s);
}

loop_buffer make_credits_music()
{
    song s(96, 16, {55, major_scale, major_scale}, 108);
    const std::vector<chord> all = whole_progression(2);
    lead_voice lead;
    lead.square_mix = 0.8;
    lead.cutoff = 2000;
    lead.vibrato = 0.1;
    melody(s, theme_a, 0, 1, 0.24, 0, lead, 0.9);
    melody(s, theme_b, 16, 1, 0.24, 0, lead, 0.9);
    melody(s, theme_a, 32, 1, 0.22, 0, lead, 0.9);
    melody(s, theme_b, 48, 1, 0.22, 0, lead, 0.9);
    // The second time through, the electric piano doubles the lead an octave higher and to one
    // side, at half the lead's gain or slightly more.
    melody(s, theme_a, 32, 2, 0.12, 0.3, epiano_voice{});
    melody(s, theme_b, 48, 2, 0.12, 0.3, epiano_voice{});
    bell_voice bell;
    bell.decay = 1.8;
    arpeggio(s, all, 0, "31", 2, 1, 0.08, -0.4, bell);
    bass(s, all, 0, "RFOF", 1, -2, 0.26, bass_with(0.35, 650));
    pads(s, all, 0, 0, 0.09, soft_pad(1300));
    drums(s, 0, 16, "x.....x.x.......", 0.45, 0, kick_voice{});
    drums(s, 0, 16, "....o.......o...", 0.2, 0.1, snare_voice{});
    drums(s, 0, 16, "x.o.x.o.x.o.x.o.", 0.07, 0.35, hat(0.03));
    apply_reverb(s.out, {0.7, 0.25, 0.4});
    return finish(s);
}

} // namespace content
