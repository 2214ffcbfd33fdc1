// Packs sound samples into a sound bank (".fsb").
//
//   zovsndbank <out.fsb> <entry>=<source> [<entry>=<source> ...]
//
// A source is a 16-bit PCM WAVE file (mono or stereo), a generated sine
// tone "tone:<hertz>:<seconds>[:<sample rate>]" (mono, amplitude 0.5), or a
// piece of music "song:<style>:<menu|game|shop>[:<sample rate>]" (mono,
// 22050 Hz unless given) synthesised from one of the styles below.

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

bool MakeTone(const std::string& spec, QirSoundBankSource& out, std::string& error) {
    double hertz = 0.0, seconds = 0.0;
    unsigned rate = 44100;
    if (std::sscanf(spec.c_str(), "tone:%lf:%lf:%u", &hertz, &seconds, &rate) < 2 || hertz <= 0.0 ||
        seconds <= 0.0 || seconds > 600.0) {
        error = "bad tone '" + spec + "' (tone:<hertz>:<seconds>[:<rate>])";
        return false;
    }
    out.sampleRate = rate;
    out.channels = 1;
    size_t frames = size_t(seconds * rate);
    out.samples.resize(frames);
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
    int chords[4];  // scale degrees (0-based), one chord a bar, repeated
    int lead;       // 0 sine, 1 soft square, 2 bell
    uint32_t seed;
    bool drive;  // an extra kick on the "and" of beat 3
};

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
};

struct SongRandom {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int Range(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }
};

double MidiHertz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

class SongRenderer {
public:
    SongRenderer(size_t frames, unsigned rate, bool wrap) : m_mix(frames, 0.0), m_rate(rate), m_wrap(wrap) {}

    // Adds voice(t) for t in [0, seconds) from the frame start.
    template <typename Voice>
    void Add(double startSeconds, double seconds, Voice voice) {
        const size_t start = size_t(startSeconds * m_rate);
        const size_t count = size_t(seconds * m_rate);
        for (size_t i = 0; i < count; ++i) {
            size_t at = start + i;
            if (at >= m_mix.size()) {
                if (!m_wrap) break;
                at %= m_mix.size();
            }
            m_mix[at] += voice(double(i) / m_rate);
        }
    }

    std::vector<double>& Mix() { return m_mix; }

private:
    std::vector<double> m_mix;
    unsigned m_rate;
    bool m_wrap;
};

double Noise(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return double(state) / 2147483648.0 - 1.0;
}

bool MakeSong(const std::string& spec, QirSoundBankSource& out, std::string& error) {
    char style[32] = {0}, variant[16] = {0};
    unsigned rate = 22050;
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
    const bool full = kind != "menu";
    const bool loop = kind != "shop";
    const int bars = kind == "shop" ? 4 : 8;
    const double beat = 60.0 / s->bpm;
    const double bar = 4.0 * beat;
    const size_t frames = size_t(std::llround(bars * bar * rate));
    SongRenderer song(frames, rate, loop);
    static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = s->minor ? kMinor : kMajor;
    auto note = [&](int degree, int octave) {
        const int wrapped = ((degree % 7) + 7) % 7;
        const int octaves = (degree - wrapped) / 7 + octave;
        return double(s->root + scale[wrapped] + 12 * octaves);
    };
    SongRandom random{s->seed};
    uint32_t noise = s->seed * 2654435761u + 1u;

    // Melody: two bars of eighth notes, answered by a variation.
    int melody[16];
    int degree = 4;
    for (int i = 0; i < 16; ++i) {
        degree = std::clamp(degree + random.Range(-2, 2), 0, 9);
        melody[i] = (random.Next() % 4 == 0 && i % 2 == 1) ? -100 : degree;
    }
    for (int b = 0; b < bars; ++b) {
        const int chord = s->chords[b % 4];
        const double t0 = b * bar;
        // Pad: the chord held for the bar.
        for (int k = 0; k < 3; ++k) {
            const double f = MidiHertz(note(chord + 2 * k, -1));
            song.Add(t0, bar + 0.25, [f, bar](double t) {
                const double env =
                    std::min(1.0, t / 0.3) * std::min(1.0, std::max(0.0, (bar + 0.25 - t) / 0.3));
                return 0.045 * env *
                       (std::sin(2 * M_PI * f * 1.003 * t) + std::sin(2 * M_PI * f * 0.997 * t) +
                        0.3 * std::sin(4 * M_PI * f * t));
            });
        }
        // Arpeggio: chord tones in sixteenths.
        for (int i = 0; i < 16; ++i) {
            const int tone = (i % 4 == 3) ? 1 : i % 4;
            const double f = MidiHertz(note(chord + 2 * tone, 1));
            song.Add(t0 + i * beat / 4, 0.4, [f](double t) {
                return 0.06 * std::exp(-t * 9.0) *
                       (std::sin(2 * M_PI * f * t) + 0.4 * std::sin(4 * M_PI * f * t) +
                        0.2 * std::sin(6 * M_PI * f * t));
            });
        }
        // Lead: the melody over the chord, softer in the menus.
        const double level = full ? 0.16 : 0.09;
        for (int i = 0; i < 8; ++i) {
            int m = melody[(b % 2) * 8 + i];
            if (m < -50) continue;
            if (b % 4 >= 2 && i >= 6) m = chord + 7;  // the answer lands on the chord
            const double f = MidiHertz(note(m, 0));
            const double len = beat * 0.5;
            const int lead = s->lead;
            song.Add(t0 + i * beat / 2, len + 0.3, [f, len, lead, level](double t) {
                const double release = t < len ? 1.0 : std::exp(-(t - len) * 14.0);
                const double attack = std::min(1.0, t / 0.01);
                double v = 0.0;
                if (lead == 0) {
                    v = std::sin(2 * M_PI * f * t + 0.15 * std::sin(2 * M_PI * 5.5 * t));
                } else if (lead == 1) {
                    for (int h = 1; h <= 7; h += 2) v += std::sin(2 * M_PI * f * h * t) / h;
                    v *= 0.8;
                } else {
                    v = (std::sin(2 * M_PI * f * t) +
                         0.6 * std::exp(-t * 8.0) * std::sin(2 * M_PI * f * 2.76 * t)) *
                        std::exp(-t * 2.5);
                }
                return level * attack * release * v;
            });
        }
        if (!full) continue;
        // Bass: the chord's root in eighths, jumping an octave on the offbeats.
        for (int i = 0; i < 8; ++i) {
            const double f = MidiHertz(note(chord, -2) + (i % 2 ? 12 : 0));
            song.Add(t0 + i * beat / 2, beat / 2, [f](double t) {
                const double tri = (2.0 / M_PI) * std::asin(std::sin(2 * M_PI * f * t));
                return 0.2 * std::min(1.0, t / 0.005) * std::exp(-t * 3.0) * tri;
            });
        }
        // Drums: kick, snare on two and four, closed hats in eighths.
        for (int i = 0; i < 4; ++i) {
            const double at = t0 + i * beat;
            if (i == 0 || i == 2)
                song.Add(at, 0.35, [](double t) {
                    const double phase = 2 * M_PI * (50.0 * t + 100.0 / 30.0 * (1.0 - std::exp(-30.0 * t)));
                    return 0.45 * std::exp(-t * 8.0) * std::sin(phase);
                });
            if (i == 2 && s->drive)
                song.Add(at + beat / 2, 0.3, [](double t) {
                    const double phase = 2 * M_PI * (50.0 * t + 100.0 / 30.0 * (1.0 - std::exp(-30.0 * t)));
                    return 0.3 * std::exp(-t * 9.0) * std::sin(phase);
                });
            if (i == 1 || i == 3)
                song.Add(at, 0.25, [&noise](double t) {
                    return std::exp(-t * 18.0) * 0.22 * Noise(noise) +
                           std::exp(-t * 20.0) * 0.15 * std::sin(2 * M_PI * 185.0 * t);
                });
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
        const size_t fade = std::min(frames, size_t(rate / 2));
        for (size_t i = 0; i < fade; ++i) mix[frames - 1 - i] *= double(i) / double(fade);
    }
    double peak = 1e-9;
    for (double& v : mix) {
        v = std::tanh(v * 1.2);
        peak = std::max(peak, std::fabs(v));
    }
    out.sampleRate = rate;
    out.channels = 1;
    out.samples.resize(frames);
    for (size_t i = 0; i < frames; ++i) out.samples[i] = int16_t(std::lrint(mix[i] / peak * 0.7 * 32767.0));
    return true;
}

bool ReadSource(const std::string& source, QirSoundBankSource& out, std::string& error) {
    if (source.compare(0, 5, "tone:") == 0) return MakeTone(source, out, error);
    if (source.compare(0, 5, "song:") == 0) return MakeSong(source, out, error);
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        error = "cannot open '" + source + "'";
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!QirSoundReadWav(bytes.data(), bytes.size(), out, &error)) {
        error = source + ": " + error;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <out.fsb> <entry>=<wav file | tone:<hz>:<seconds>[:<rate>] | "
                     "song:<style>:<variant>[:<rate>]> ...\n",
                     argv[0]);
        return 2;
    }
    std::vector<QirSoundBankSource> sources;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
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
        sources.push_back(std::move(source));
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!QirSoundBankWrite(sources, image, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], argv[1]);
        return 1;
    }
    std::printf("%s: %zu entries, %zu bytes\n", argv[1], sources.size(), image.size());
    return 0;
}
