// Packs sound samples into a sound bank (".fsb").
//
//   zovsndbank <out.fsb> <entry>=<source> [<entry>=<source> ...]
//
// A source is a 16-bit PCM WAVE file (mono or stereo), or a generated sine
// tone "tone:<hertz>:<seconds>[:<sample rate>]" (mono, amplitude 0.5).

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

bool ReadSource(const std::string& source, QirSoundBankSource& out, std::string& error) {
    if (source.compare(0, 5, "tone:") == 0) return MakeTone(source, out, error);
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
        std::fprintf(stderr, "usage: %s <out.fsb> <entry>=<wav file | tone:<hz>:<seconds>[:<rate>]> ...\n",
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
