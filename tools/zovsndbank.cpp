// Packs sound samples into a sound bank (".fsb").
//
//   zovsndbank <out.fsb> <entry>=<source> [<entry>=<source> ...]
//
// A source is a 16-bit PCM WAVE file (mono or stereo), a generated sine
// tone "tone:<hertz>:<seconds>[:<sample rate>]" (mono, amplitude 0.5), or a
// piece of music "song:<style>:<menu|game|shop>[:<sample rate>]" (mono,
// 22050 Hz unless given) synthesised from one of the styles below, or a
// sound effect "sfx:<recipe>" (mono, 22050 Hz) made from the recipes below.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QirLinuxSoundBank.h"

namespace {

// Fills the format and samples but not the name, which main sets before calling, as with the other
// makers here. On failure it only sets error.
bool MakeTone(const std::string& spec, QirSoundBankSource& out, std::string& error) {
    double hertz = 0.0, seconds = 0.0;
    unsigned rate = 44100;
    // The rate is optional: two converted fields are enough, and an absent third one leaves the
    // 44100 set above. The 600 second limit bounds the buffer, to 26460000 samples at that rate.
    if (std::sscanf(spec.c_str(), "tone:%lf:%lf:%u", &hertz, &seconds, &rate) < 2 || hertz <= 0.0 ||
        seconds <= 0.0 || seconds > 600.0) {
        error = "bad tone '" + spec + "' (tone:<hertz>:<seconds>[:<rate>])";
        return false;
    }
    out.sampleRate = rate;
    out.channels = 1;
    size_t frames = size_t(seconds * rate);
    out.samples.resize(frames);
    // The phase comes from the frame index rather than a running sum, so rounding errors do not
    // build up over a long tone.
    for (size_t i = 0; i < frames; ++i)
        out.samples[i] = int16_t(std::lrint(0.5 * 32767.0 * std::sin(2.0 * M_PI * hertz * double(i) / rate)));
    return true;
}

// Short loopable music made from our own notes and instruments. A song style
// fixes the tempo, key, mode, chord progression, lead instrument and the
// seed of its melody; the variant picks the arrangement:
//   menu  pad, arpeggio and a soft lead, 8 bars, loops;
//   game  the menu's parts with bass and drums, 8 bars, loops;
//   shop  the game arrangement for 4 bars, fading out (a preview).
// Notes that ring past the end of a loop wrap round to its start, so a
// looping track joins itself without a click.
struct SongStyle {
    const char* name;
    double bpm;
    int root;  // MIDI note of the key's tonic
    bool minor;
    // Degrees 0 to 6 index the seven-note scale. A menu or game loop of 8 bars goes through the
    // four chords twice, a shop preview once.
    int chords[4];  // scale degrees (0-based), one chord a bar, repeated
    int lead;       // 0 sine, 1 soft square, 2 bell
    // Seeds both the melody and the drum noise, so changing it gives the style another tune.
    uint32_t seed;
    bool drive;  // an extra kick on the "and" of beat 3
};

// Looked up by name, so the order of rows does not matter, but each name must be unique because
// the search keeps the last match.
const SongStyle kSongStyles[] = {
    {"world1", 124.0, 62, false, {0, 4, 5, 3}, 0, 11u, false},  // sky: D major, bright
    {"world2", 104.0, 64, true, {0, 5, 2, 6}, 2, 23u, false},   // ice: E minor, bells
    {"world3", 140.0, 57, true, {0, 6, 5, 4}, 1, 37u, true},    // lava: A minor, driving
    {"sky_01", 118.0, 60, false, {0, 3, 4, 3}, 0, 41u, false},
    {"sky_03", 128.0, 65, false, {0, 5, 3, 4}, 1, 43u, false},
    {"sky_04", 112.0, 67, false, {3, 4, 0, 5}, 2, 47u, false},
    {"ice_02", 96.0, 62, true, {0, 3, 6, 4}, 2, 53u, false},
    {"ice_03", 108.0, 59, true, {5, 6, 0, 0}, 0, 59u, false},
    {"lava_01", 146.0, 55, true, {0, 5, 6, 4}, 1, 61u, true},
    {"lava_02", 134.0, 60, true, {0, 2, 5, 4}, 1, 67u, true},
    {"credits", 92.0, 65, false, {0, 5, 3, 4}, 2, 71u, false},  // the credits: F major, slow bells
};

// A linear congruential generator that wraps modulo 2^32. The same seed always yields the same
// sequence, which keeps a song identical from one build of the bank to the next.
struct SongRandom {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat with short periods, so they are dropped
        // before callers take a remainder.
        return state >> 8;
    }
    // Both ends are included and hi must not be below lo. Range(-2, 2) takes a remainder by 5, 0
    // to 4, and shifts it to -2 to 2.
    int Range(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }
};

// Equal temperament: note 69 is 440 Hz and 12 semitones double the frequency, so note 57 gives 220
// Hz.
double MidiHertz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// An additive mixing buffer used by both songs and sound effects. Voices are summed as doubles
// with no limit on the total, so the caller has to bring the result into range before converting
// it to 16 bits.
class SongRenderer {
public:
    SongRenderer(size_t frames, unsigned rate, bool wrap) : m_mix(frames, 0.0), m_rate(rate), m_wrap(wrap) {}

    // Adds voice(t) for t in [0, seconds) from the frame start.
    template <typename Voice>
    void Add(double startSeconds, double seconds, Voice voice) {
        // Start and length are cut down to whole frames separately. The voice is then called once
        // a frame with t rising from 0, an order that voices with their own state, such as the
        // hats and the swept effects, rely on.
        const size_t start = size_t(startSeconds * m_rate);
        const size_t count = size_t(seconds * m_rate);
        for (size_t i = 0; i < count; ++i) {
            size_t at = start + i;
            // Without wrapping, whatever rings past the end is dropped. With it, the remainder
            // rather than a single subtraction lets even a voice longer than the buffer go round
            // more than once.
            if (at >= m_mix.size()) {
                if (!m_wrap) break;
                at %= m_mix.size();
            }
            m_mix[at] += voice(double(i) / m_rate);
        }
    }

    // Gives the buffer itself, not a copy: callers shape it in place, and the reference is valid
    // only while the renderer lives.
    std::vector<double>& Mix() { return m_mix; }

private:
    std::vector<double> m_mix;
    unsigned m_rate;
    bool m_wrap;
};

// A xorshift generator scaled to between -1 and 1. The state must not be zero, since zero maps to
// itself and would give a constant -1. It is taken by reference so that successive calls continue
// one stream.
double Noise(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return double(state) / 2147483648.0 - 1.0;
}

bool MakeSong(const std::string& spec, QirSoundBankSource& out, std::string& error) {
    char style[32] = {0}, variant[16] = {0};
    unsigned rate = 22050;
    // The widths 31 and 15 leave room for the terminating zero in the two buffers. The rate may be
    // left out, but one that is given must lie between 8000 and 48000.
    if (std::sscanf(spec.c_str(), "song:%31[^:]:%15[^:]:%u", style, variant, &rate) < 2 || rate < 8000 ||
        rate > 48000) {
        error = "bad song '" + spec + "' (song:<style>:<menu|game|shop>[:<rate>])";
        return false;
    }
    const SongStyle* s = nullptr;
    for (const SongStyle& candidate : kSongStyles)
        if (std::strcmp(candidate.name, style) == 0) s = &candidate;
    const std::string kind = variant;
    if (!s || (kind != "menu" && kind != "game" && kind != "shop")) {
        error = "unknown song style or variant in '" + spec + "'";
        return false;
    }
    // These three values are all that the variant decides: whether bass and drums play and the
    // lead is louder, whether tails wrap or the end fades, and how many bars there are.
    const bool full = kind != "menu";
    const bool loop = kind != "shop";
    const int bars = kind == "shop" ? 4 : 8;
    const double beat = 60.0 / s->bpm;
    const double bar = 4.0 * beat;
    // Rounded to the nearest frame, so the loop is at most half a sample off the beat. For world1
    // at 124 bpm, 8 bars last 15.4839 s, which is 341419 frames at 22050 Hz.
    const size_t frames = size_t(std::llround(bars * bar * rate));
    SongRenderer song(frames, rate, loop);
    static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = s->minor ? kMinor : kMajor;
    // Turns a scale degree into a MIDI note, carrying degrees outside 0 to 6 into neighbouring
    // octaves. With root 62 in major, degree 9 wraps to 2 with one octave up: 62 + 4 + 12 = 78.
    // The double remainder keeps a negative degree valid too: -1 becomes the seventh step an
    // octave lower.
    auto note = [&](int degree, int octave) {
        const int wrapped = ((degree % 7) + 7) % 7;
        const int octaves = (degree - wrapped) / 7 + octave;
        return double(s->root + scale[wrapped] + 12 * octaves);
    };
    // The melody draws depend on the seed alone, not on the variant, so menu, game and shop share
    // one tune.
    SongRandom random{s->seed};
    // The drums use a separate stream, so the number of noise samples drawn cannot alter the
    // melody.
    uint32_t noise = s->seed * 2654435761u + 1u;

    // Melody: two bars of eighth notes, answered by a variation.
    int melody[16];
    int degree = 4;
    for (int i = 0; i < 16; ++i) {
        // A random walk of at most two scale steps at a time, held within degrees 0 to 9 so that
        // the tune neither leaps nor drifts out of range.
        degree = std::clamp(degree + random.Range(-2, 2), 0, 9);
        // -100 marks a rest, far below any real degree. Rests fall only on odd steps, about one in
        // four of them. The draw comes first in the condition, so every step uses up the same
        // number of random values. The walk itself goes on through a rest.
        melody[i] = (random.Next() % 4 == 0 && i % 2 == 1) ? -100 : degree;
    }
    for (int b = 0; b < bars; ++b) {
        const int chord = s->chords[b % 4];
        const double t0 = b * bar;
        // Pad: the chord held for the bar.
        for (int k = 0; k < 3; ++k) {
            // Every second scale degree from the chord's own gives a triad. For chord 0 of world1
            // an octave down, the notes are 50, 54 and 57.
            const double f = MidiHertz(note(chord + 2 * k, -1));
            // The pad lasts 0.25 s beyond the bar and fades over 0.3 s at both ends, so
            // neighbouring chords cross over instead of leaving a gap. In a loop the last bar's
            // tail lands under the first.
            song.Add(t0, bar + 0.25, [f, bar](double t) {
                const double env =
                    std::min(1.0, t / 0.3) * std::min(1.0, std::max(0.0, (bar + 0.25 - t) / 0.3));
                // Two sines 0.3 percent above and below the note beat slowly against each other,
                // which makes the held chord move.
                return 0.045 * env *
                       (std::sin(2 * M_PI * f * 1.003 * t) + std::sin(2 * M_PI * f * 0.997 * t) +
                        0.3 * std::sin(4 * M_PI * f * t));
            });
        }
        // Arpeggio: chord tones in sixteenths.
        for (int i = 0; i < 16; ++i) {
            // Plays the chord tones in the order 0, 1, 2, 1 on each beat, up and back down.
            const int tone = (i % 4 == 3) ? 1 : i % 4;
            const double f = MidiHertz(note(chord + 2 * tone, 1));
            // Each note rings for 0.4 s, longer than a sixteenth at these tempos, so the notes
            // overlap. By its end the decay has brought it to about 3 percent.
            song.Add(t0 + i * beat / 4, 0.4, [f](double t) {
                return 0.06 * std::exp(-t * 9.0) *
                       (std::sin(2 * M_PI * f * t) + 0.4 * std::sin(4 * M_PI * f * t) +
                        0.2 * std::sin(6 * M_PI * f * t));
            });
        }
        // Lead: the melody over the chord, softer in the menus.
        const double level = full ? 0.16 : 0.09;
        for (int i = 0; i < 8; ++i) {
            // Even bars take the first half of the 16 steps and odd bars the second.
            int m = melody[(b % 2) * 8 + i];
            // Tested before the chord note is put in below, so a rest on the last eighth stays
            // silent there as well.
            if (m < -50) continue;
            // In the third and fourth bar of each four, the last two eighths move to the chord's
            // root an octave up. Chord 3 gives degree 10, which note() turns into step 3 of the
            // next octave.
            if (b % 4 >= 2 && i >= 6) m = chord + 7;  // the answer lands on the chord
            const double f = MidiHertz(note(m, 0));
            const double len = beat * 0.5;
            const int lead = s->lead;
            song.Add(t0 + i * beat / 2, len + 0.3, [f, len, lead, level](double t) {
                // Full level for the eighth note, then an exponential tail that starts at exactly
                // 1, so there is no step at len. After the extra 0.3 s it is down to about 1.5
                // percent.
                const double release = t < len ? 1.0 : std::exp(-(t - len) * 14.0);
                const double attack = std::min(1.0, t / 0.01);
                double v = 0.0;
                if (lead == 0) {
                    // The inner sine sways the phase by 0.15 radians 5.5 times a second, a vibrato
                    // of less than 1 Hz either way.
                    v = std::sin(2 * M_PI * f * t + 0.15 * std::sin(2 * M_PI * 5.5 * t));
                } else if (lead == 1) {
                    // The first four odd harmonics at 1/h strength. Stopping there keeps the
                    // square wave soft.
                    for (int h = 1; h <= 7; h += 2) v += std::sin(2 * M_PI * f * h * t) / h;
                    v *= 0.8;
                } else {
                    // The partial at 2.76 times the note is not a harmonic, which gives the
                    // metallic strike. It dies away faster than the fundamental and leaves a plain
                    // ringing tone.
                    v = (std::sin(2 * M_PI * f * t) +
                         0.6 * std::exp(-t * 8.0) * std::sin(2 * M_PI * f * 2.76 * t)) *
                        std::exp(-t * 2.5);
                }
                return level * attack * release * v;
            });
        }
        // The menu arrangement ends here for each bar, so it never draws from the noise stream.
        if (!full) continue;
        // Bass: the chord's root in eighths, jumping an octave on the offbeats.
        for (int i = 0; i < 8; ++i) {
            // The octave jump is added in semitones after the scale lookup, so it doubles the
            // frequency exactly whatever the chord.
            const double f = MidiHertz(note(chord, -2) + (i % 2 ? 12 : 0));
            song.Add(t0 + i * beat / 2, beat / 2, [f](double t) {
                // The arcsine of a sine is a triangle wave between -pi/2 and pi/2, and the factor
                // scales it to between -1 and 1.
                const double tri = (2.0 / M_PI) * std::asin(std::sin(2 * M_PI * f * t));
                return 0.2 * std::min(1.0, t / 0.005) * std::exp(-t * 3.0) * tri;
            });
        }
        // Drums: kick, snare on two and four, closed hats in eighths.
        for (int i = 0; i < 4; ++i) {
            const double at = t0 + i * beat;
            if (i == 0 || i == 2)
                song.Add(at, 0.35, [](double t) {
                    // This is the integral of a frequency falling from 150 Hz to 50 Hz, 50 + 100 *
                    // exp(-30t). Multiplying the falling frequency by t instead would bend the
                    // pitch wrongly.
                    const double phase = 2 * M_PI * (50.0 * t + 100.0 / 30.0 * (1.0 - std::exp(-30.0 * t)));
                    return 0.45 * std::exp(-t * 8.0) * std::sin(phase);
                });
            if (i == 2 && s->drive)
                song.Add(at + beat / 2, 0.3, [](double t) {
                    const double phase = 2 * M_PI * (50.0 * t + 100.0 / 30.0 * (1.0 - std::exp(-30.0 * t)));
                    return 0.3 * std::exp(-t * 9.0) * std::sin(phase);
                });
            // The noise state is captured by reference so that each hit carries on the stream and
            // sounds slightly different. That is possible because Add runs the voice before it
            // returns.
            if (i == 1 || i == 3)
                song.Add(at, 0.25, [&noise](double t) {
                    return std::exp(-t * 18.0) * 0.22 * Noise(noise) +
                           std::exp(-t * 20.0) * 0.15 * std::sin(2 * M_PI * 185.0 * t);
                });
            // Subtracting the previous noise sample removes the low frequencies and leaves a
            // bright hiss. last is copied into the lambda, which is mutable so that it can keep
            // the value from one frame to the next.
            for (int h = 0; h < 2; ++h) {
                double last = 0.0;
                song.Add(at + h * beat / 2, 0.06, [&noise, last](double t) mutable {
                    const double n = Noise(noise);
                    const double high = n - last;
                    last = n;
                    return 0.06 * std::exp(-t * 70.0) * high;
                });
            }
        }
    }
    std::vector<double>& mix = song.Mix();
    if (!loop) {
        // Half a second, or the whole piece if that were shorter. The loop below counts back from
        // the end, so the last frame is multiplied by 0 and earlier ones by steadily more.
        const size_t fade = std::min(frames, size_t(rate / 2));
        for (size_t i = 0; i < fade; ++i) mix[frames - 1 - i] *= double(i) / double(fade);
    }
    // Starts just above zero so that a silent mix does not divide by zero.
    double peak = 1e-9;
    for (double& v : mix) {
        // tanh rounds off loud passages where many voices add up, instead of clipping them hard.
        // The peak has to be measured after it, on the values that are written.
        v = std::tanh(v * 1.2);
        peak = std::max(peak, std::fabs(v));
    }
    out.sampleRate = rate;
    out.channels = 1;
    out.samples.resize(frames);
    // Scales every song so that its loudest sample is 0.7 of full range, about 22937, whatever the
    // arrangement.
    for (size_t i = 0; i < frames; ++i) out.samples[i] = int16_t(std::lrint(mix[i] / peak * 0.7 * 32767.0));
    return true;
}

// Sound effects are layers of simple voices: a sine, square, triangle or
// saw sweeping exponentially from f0 to f1, or noise smoothed by a one-pole
// low-pass (lowpass near 0 is dark, 1 is bright). A layer may repeat, as
// hooves or a sparkle do. Looping recipes keep a steady level so that the
// loop joins without a step.
enum SfxWave { kSine, kSquare, kTriangle, kSaw, kNoise };

// One voice of an effect. The recipes fill these fields by position, so a field added or moved
// here must be followed in each row of the table. stepRatio comes last with a default, so rows
// without a pitch step can leave it out.
struct SfxLayer {
    SfxWave wave;
    double f0, f1;  // hertz (noise: unused)
    double start;   // seconds into the effect
    double length;  // seconds
    double attack;  // seconds
    // Counts from the start of the voice, not from the end of the attack, so a slow attack with a
    // high rate never reaches the full level.
    double decay;   // exponential decay rate per second (0: held)
    double level;
    int repeats;             // 1 plays once
    // Measured from start to start, so repeats overlap when this is shorter than length.
    double interval;         // seconds between repeats
    double lowpass;          // noise brightness, 0..1
    double stepRatio = 1.0;  // each repeat's pitch relative to the last
};

// seconds fixes the length of the buffer. A layer that runs past it is cut off, or wraps to the
// start when loop is set.
struct SfxRecipe {
    const char* name;
    double seconds;
    bool loop;
    std::vector<SfxLayer> layers;
};

// Built once on the first call and kept until the program ends, so pointers into it stay valid.
const std::vector<SfxRecipe>& SfxRecipes() {
    static const std::vector<SfxRecipe> recipes = {
        // The unicorn.
        {"gallop",
         0.48,
         true,
         {{kSine, 120, 55, 0.0, 0.08, 0.002, 35, 0.8, 3, 0.11, 0},
          {kNoise, 0, 0, 0.0, 0.06, 0.001, 60, 0.35, 3, 0.11, 0.25}}},
        {"gallop_fast",
         0.33,
         true,
         {{kSine, 130, 60, 0.0, 0.07, 0.002, 40, 0.8, 3, 0.08, 0},
          {kNoise, 0, 0, 0.0, 0.05, 0.001, 70, 0.35, 3, 0.08, 0.3}}},
        {"gallop_metal",
         0.48,
         true,
         {{kSine, 120, 55, 0.0, 0.08, 0.002, 35, 0.7, 3, 0.11, 0},
          {kSine, 2400, 2350, 0.0, 0.06, 0.001, 70, 0.18, 3, 0.11, 0},
          {kNoise, 0, 0, 0.0, 0.04, 0.001, 90, 0.25, 3, 0.11, 0.7}}},
        {"gallop_metal_fast",
         0.33,
         true,
         {{kSine, 130, 60, 0.0, 0.07, 0.002, 40, 0.7, 3, 0.08, 0},
          {kSine, 2600, 2550, 0.0, 0.05, 0.001, 80, 0.18, 3, 0.08, 0},
          {kNoise, 0, 0, 0.0, 0.04, 0.001, 90, 0.25, 3, 0.08, 0.7}}},
        {"jump",
         0.25,
         false,
         {{kTriangle, 280, 900, 0.0, 0.22, 0.005, 9, 0.8, 1, 0, 0},
          {kNoise, 0, 0, 0.0, 0.12, 0.01, 25, 0.2, 1, 0, 0.5}}},
        {"jump_metal",
         0.25,
         false,
         {{kSquare, 260, 820, 0.0, 0.2, 0.005, 10, 0.45, 1, 0, 0},
          {kNoise, 0, 0, 0.0, 0.12, 0.01, 25, 0.2, 1, 0, 0.6}}},
        {"jump_double",
         0.3,
         false,
         {{kTriangle, 380, 1250, 0.0, 0.25, 0.005, 8, 0.8, 1, 0, 0},
          {kSine, 1568, 1568, 0.12, 0.15, 0.002, 18, 0.25, 1, 0, 0}}},
        {"jump_triple",
         0.4,
         false,
         {{kTriangle, 480, 1600, 0.0, 0.28, 0.005, 7, 0.8, 1, 0, 0},
          {kSine, 2093, 2093, 0.1, 0.12, 0.002, 20, 0.25, 3, 0.07, 0, 1.26}}},
        {"dash",
         0.4,
         false,
         {{kNoise, 0, 0, 0.0, 0.4, 0.04, 8, 0.9, 1, 0, 0.55},
          {kSaw, 220, 70, 0.0, 0.3, 0.01, 9, 0.3, 1, 0, 0}}},
        {"dash_metal",
         0.4,
         false,
         {{kNoise, 0, 0, 0.0, 0.4, 0.03, 8, 0.8, 1, 0, 0.75},
          {kSquare, 330, 90, 0.0, 0.3, 0.01, 9, 0.25, 1, 0, 0}}},
        {"glide", 1.0, true, {{kNoise, 0, 0, 0.0, 1.0, 0, 0, 0.45, 1, 0, 0.06}}},
        {"wind", 1.0, true, {{kNoise, 0, 0, 0.0, 1.0, 0, 0, 0.55, 1, 0, 0.12}}},
        {"land",
         0.2,
         false,
         {{kSine, 140, 45, 0.0, 0.18, 0.002, 22, 0.9, 1, 0, 0},
          {kNoise, 0, 0, 0.0, 0.08, 0.001, 45, 0.4, 1, 0, 0.2}}},
        {"nudge", 0.15, false, {{kTriangle, 500, 760, 0.0, 0.14, 0.005, 18, 0.6, 1, 0, 0}}},
        {"gear",
         0.35,
         false,
         {{kSquare, 440, 880, 0.0, 0.3, 0.005, 7, 0.35, 1, 0, 0},
          {kSine, 1760, 1760, 0.15, 0.18, 0.002, 14, 0.25, 1, 0, 0}}},
        {"death",
         0.8,
         false,
         {{kSquare, 620, 90, 0.0, 0.75, 0.005, 3.5, 0.5, 1, 0, 0},
          {kNoise, 0, 0, 0.0, 0.4, 0.005, 7, 0.4, 1, 0, 0.35}}},
        {"revive", 0.7, false, {{kTriangle, 523, 523, 0.0, 0.3, 0.003, 8, 0.5, 6, 0.08, 0, 1.2599}}},
        {"whisper", 0.6, false, {{kNoise, 0, 0, 0.0, 0.6, 0.2, 4, 0.6, 1, 0, 0.18}}},
        // Pickups.
        {"crystal",
         0.4,
         false,
         {{kSine, 1319, 1319, 0.0, 0.3, 0.002, 10, 0.45, 3, 0.05, 0, 1.3348},
          {kTriangle, 2637, 2637, 0.0, 0.2, 0.002, 16, 0.15, 1, 0, 0}}},
        // The premium crystal: the crystal's sparkle a step higher, one note
        // longer, over a rising shimmer.
        {"premium_crystal",
         0.6,
         false,
         {{kSine, 1568, 1568, 0.0, 0.3, 0.002, 9, 0.45, 4, 0.06, 0, 1.2599},
          {kTriangle, 3136, 3136, 0.0, 0.2, 0.002, 14, 0.15, 2, 0.12, 0},
          {kSine, 2000, 4000, 0.05, 0.5, 0.05, 6, 0.12, 1, 0, 0}}},
        {"fairy",
         0.5,
         false,
         {{kSine, 2093, 2093, 0.0, 0.2, 0.002, 12, 0.35, 5, 0.05, 0, 1.1225},
          {kSine, 1500, 3000, 0.0, 0.45, 0.05, 5, 0.15, 1, 0, 0}}},
        {"hoop",
         0.45,
         false,
         {{kTriangle, 660, 990, 0.0, 0.25, 0.005, 7, 0.6, 1, 0, 0},
          {kSine, 1320, 1320, 0.15, 0.3, 0.002, 9, 0.3, 1, 0, 0}}},
        {"star",
         0.6,
         false,
         {{kNoise, 0, 0, 0.0, 0.55, 0.001, 7, 0.8, 1, 0, 0.5},
          {kSine, 220, 55, 0.0, 0.4, 0.002, 9, 0.6, 1, 0, 0},
          {kSine, 1760, 1760, 0.05, 0.3, 0.002, 12, 0.15, 3, 0.06, 0, 1.5}}},
        {"consumable", 0.45, false, {{kSquare, 392, 392, 0.0, 0.15, 0.003, 10, 0.3, 3, 0.08, 0, 1.3348}}},
        // Giants, eruptors and creatures.
        {"laser_aim", 0.7, false, {{kSine, 700, 1600, 0.0, 0.7, 0.05, 2, 0.5, 1, 0, 0}}},
        {"charge",
         0.5,
         false,
         {{kSaw, 110, 440, 0.0, 0.5, 0.1, 1, 0.35, 1, 0, 0},
          {kNoise, 0, 0, 0.0, 0.5, 0.3, 1, 0.15, 1, 0, 0.3}}},
        {"fire",
         0.4,
         false,
         {{kSaw, 900, 120, 0.0, 0.35, 0.002, 6, 0.45, 1, 0, 0},
          {kNoise, 0, 0, 0.0, 0.3, 0.001, 8, 0.4, 1, 0, 0.6}}},
        {"giant_hit",
         0.6,
         false,
         {{kSine, 90, 38, 0.0, 0.55, 0.002, 6, 0.9, 1, 0, 0},
          {kNoise, 0, 0, 0.0, 0.3, 0.001, 10, 0.6, 1, 0, 0.3}}},
        {"geyser",
         1.2,
         false,
         {{kNoise, 0, 0, 0.0, 1.2, 0.5, 2.5, 0.7, 1, 0, 0.25},
          {kSine, 70, 40, 0.4, 0.8, 0.05, 3, 0.5, 1, 0, 0}}},
        {"whale",
         1.4,
         false,
         {{kSine, 320, 170, 0.0, 1.3, 0.35, 2, 0.6, 1, 0, 0},
          {kSine, 640, 340, 0.0, 1.3, 0.4, 2.5, 0.15, 1, 0, 0}}},
        {"dolphin", 0.5, false, {{kSine, 1400, 2600, 0.0, 0.12, 0.005, 6, 0.4, 3, 0.13, 0, 0.9}}},
        {"seahorse", 0.4, false, {{kTriangle, 900, 1300, 0.0, 0.12, 0.005, 10, 0.4, 2, 0.15, 0}}},
        // Interface.
        {"click",
         0.06,
         false,
         {{kSine, 1800, 1500, 0.0, 0.05, 0.001, 70, 0.6, 1, 0, 0},
          {kNoise, 0, 0, 0.0, 0.015, 0.0005, 200, 0.3, 1, 0, 0.8}}},
        {"unclick", 0.06, false, {{kSine, 1200, 1000, 0.0, 0.05, 0.001, 70, 0.6, 1, 0, 0}}},
        {"popup",
         0.2,
         false,
         {{kTriangle, 600, 1200, 0.0, 0.12, 0.003, 14, 0.6, 1, 0, 0},
          {kSine, 1568, 1568, 0.08, 0.12, 0.002, 20, 0.3, 1, 0, 0}}},
        {"whoosh", 0.3, false, {{kNoise, 0, 0, 0.0, 0.3, 0.12, 6, 0.6, 1, 0, 0.4}}},
        // The game's intro: a rising sweep under a rising arpeggio.
        {"unicorn_intro",
         1.0,
         false,
         {{kNoise, 0, 0, 0.0, 0.8, 0.4, 4, 0.35, 1, 0, 0.3},
          {kTriangle, 392, 392, 0.1, 0.3, 0.004, 6, 0.4, 4, 0.15, 0, 1.2599}}},
        // A wish's end: a falling sweep and a star's burst.
        {"death_star",
         0.9,
         false,
         {{kSine, 1400, 180, 0.0, 0.5, 0.005, 4, 0.45, 1, 0, 0},
          {kNoise, 0, 0, 0.3, 0.55, 0.001, 6, 0.5, 1, 0, 0.45}}},
        {"tick", 0.12, false, {{kSquare, 880, 880, 0.0, 0.1, 0.002, 25, 0.35, 1, 0, 0}}},
        {"count", 0.05, false, {{kSine, 1320, 1320, 0.0, 0.05, 0.001, 50, 0.5, 1, 0, 0}}},
        {"reward",
         0.6,
         false,
         {{kTriangle, 523, 523, 0.0, 0.35, 0.003, 7, 0.45, 4, 0.08, 0, 1.2599},
          {kSine, 2093, 2093, 0.3, 0.3, 0.002, 10, 0.2, 1, 0, 0}}},
        {"error", 0.25, false, {{kSquare, 150, 140, 0.0, 0.24, 0.005, 5, 0.4, 2, 0.12, 0}}},
        {"cash",
         0.3,
         false,
         {{kSine, 1568, 1568, 0.0, 0.2, 0.001, 14, 0.4, 2, 0.07, 0, 1.3348},
          {kNoise, 0, 0, 0.0, 0.05, 0.001, 60, 0.2, 1, 0, 0.9}}},
    };
    return recipes;
}

// Takes the phase in cycles, not radians, and uses only its fraction, so callers can let it grow
// without limit.
double SfxVoice(SfxWave wave, double phase) {
    const double x = phase - std::floor(phase);
    switch (wave) {
        case kSine:
            return std::sin(2 * M_PI * x);
        case kSquare:
            // A square at full height would sound much louder than the other waves at the same
            // level, hence 0.7.
            return x < 0.5 ? 0.7 : -0.7;
        case kTriangle:
            // Starts at 1, falls to -1 at half a cycle and climbs back.
            return 4.0 * std::fabs(x - 0.5) - 1.0;
        case kSaw:
            return 2.0 * x - 1.0;
        // Noise has no phase. MakeSfx produces it itself and does not call this for such a layer.
        default:
            return 0.0;
    }
}

bool MakeSfx(const std::string& spec, QirSoundBankSource& out, std::string& error) {
    // Drops the "sfx:" prefix, which ReadSource has already matched.
    const std::string name = spec.substr(4);
    const SfxRecipe* recipe = nullptr;
    for (const SfxRecipe& candidate : SfxRecipes())
        if (name == candidate.name) recipe = &candidate;
    if (!recipe) {
        error = "unknown sound effect '" + spec + "'";
        return false;
    }
    const unsigned rate = 22050;
    const size_t frames = size_t(recipe->seconds * rate);
    SongRenderer mix(frames, rate, recipe->loop);
    // A fixed start value, varied only by the length of the name, keeps each effect the same on
    // every run. The layers of a recipe share the stream, so lengthening one noise layer also
    // changes the noise of those after it.
    uint32_t noise = 0x9e3779b9u ^ uint32_t(name.size() * 7919u);
    for (const SfxLayer& layer : recipe->layers) {
        double f0 = layer.f0, f1 = layer.f1;
        for (int r = 0; r < std::max(1, layer.repeats); ++r) {
            // Every repeat starts with a fresh phase and filter, so the repeats of a tone are
            // alike apart from their pitch.
            double phase = 0.0, smooth = 0.0;
            const double len = layer.length;
            mix.Add(layer.start + r * layer.interval, len, [&, f0, f1, len](double t) {
                // The pitch moves by equal ratios in equal times: a sweep from 120 to 55 Hz passes
                // about 81 Hz halfway. The test on f0 keeps noise layers, where both are 0, from
                // dividing by zero.
                const double f = f0 > 0 ? f0 * std::pow(f1 / f0, t / len) : 0.0;
                // Summing the frequency frame by frame keeps the wave continuous while the pitch
                // changes.
                phase += f / rate;
                double v;
                if (layer.wave == kNoise) {
                    smooth += layer.lowpass * (Noise(noise) - smooth);
                    // Smoothing makes the noise quieter, and dividing by the root makes up for it.
                    // The floor of 0.02 limits that gain to about 7.
                    v = smooth / std::sqrt(std::max(layer.lowpass, 0.02));
                } else {
                    v = SfxVoice(layer.wave, phase);
                }
                const double attack = layer.attack > 0 ? std::min(1.0, t / layer.attack) : 1.0;
                // A linear ramp to zero over the last 5 ms, so a voice that is still loud at its
                // end does not stop with a click.
                const double release = std::min(1.0, (len - t) * 200.0);
                return layer.level * attack * release * std::exp(-layer.decay * t) * v;
            });
            // Both ends of the sweep move together, so each repeat keeps its shape. With a ratio
            // of 1.2599, three steps make an octave: six repeats from 523 Hz end near 1660 Hz.
            f0 *= layer.stepRatio;
            f1 *= layer.stepRatio;
        }
    }
    std::vector<double>& v = mix.Mix();
    double peak = 1e-9;
    for (double& x : v) {
        x = std::tanh(x);
        peak = std::max(peak, std::fabs(x));
    }
    out.sampleRate = rate;
    out.channels = 1;
    out.samples.resize(frames);
    // Only ever turns the sound down. An effect peaking at 0.45 keeps its level, so the recipes'
    // relative loudness survives, while one peaking at 0.9 is scaled by 0.89 to reach 0.8.
    const double gain = std::min(1.0, 0.8 / peak);
    for (size_t i = 0; i < frames; ++i) out.samples[i] = int16_t(std::lrint(v[i] * gain * 32767.0));
    return true;
}

// Chooses the maker by prefix, and anything else is taken as a file path. A WAVE file whose name
// begins with one of the prefixes therefore needs a path in front, such as "./".
bool ReadSource(const std::string& source, QirSoundBankSource& out, std::string& error) {
    if (source.compare(0, 5, "tone:") == 0) return MakeTone(source, out, error);
    if (source.compare(0, 5, "song:") == 0) return MakeSong(source, out, error);
    if (source.compare(0, 4, "sfx:") == 0) return MakeSfx(source, out, error);
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        error = "cannot open '" + source + "'";
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!QirSoundReadWav(bytes.data(), bytes.size(), out, &error)) {
        // Puts the path before the reader's message, since main prints only the program name with
        // it.
        error = source + ": " + error;
        return false;
    }
    return true;
}

}  // namespace

// Returns 2 for a malformed command line, 1 when a source, the bank or the output file fails, and
// 0 on success. The first error ends the run.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <out.fsb> <entry>=<wav file | tone:<hz>:<seconds>[:<rate>] | "
                     "song:<style>:<variant>[:<rate>] | sfx:<recipe>> ...\n",
                     argv[0]);
        return 2;
    }
    std::vector<QirSoundBankSource> sources;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // Splits at the first '=', so the source may contain more of them but the entry name
        // cannot. An empty name is refused.
        size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "%s: expected <entry>=<source>, got '%s'\n", argv[0], argv[i]);
            return 2;
        }
        QirSoundBankSource source;
        source.name = arg.substr(0, eq);
        std::string error;
        if (!ReadSource(arg.substr(eq + 1), source, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 1;
        }
        // Entries reach the bank writer in command-line order. Moving the source avoids copying
        // its samples.
        sources.push_back(std::move(source));
    }
    std::vector<uint8_t> image;
    std::string error;
    // The whole bank is built in memory before the output is opened, so a bad source or a failed
    // build leaves an existing file as it was.
    if (!QirSoundBankWrite(sources, image, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // Closing flushes the buffered data, so the check after it also catches a write that fails
    // late, such as on a full disk, as well as a failed open.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], argv[1]);
        return 1;
    }
    std::printf("%s: %zu entries, %zu bytes\n", argv[1], sources.size(), image.size());
    return 0;
}
