#include "GryPVRTCEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "GryPVRTCDecompressor.h"

namespace GryPVRTCEncoder {
namespace {
using Colour = std::array<float, 4>;  // red, green, blue, alpha on 0..255

// Modulation codes 0..3 weigh colour B by these eighths (the mode bit clear).
constexpr int kWeights[4] = {0, 3, 5, 8};
// Choose-and-refit rounds after the first fit.
constexpr int kRounds = 5;
constexpr float kStep = 0.5f;

// A channel stored in `bits` bits as the decoder widens it: to 5 bits by
// repeating its high bits, then to 8 bits.
int Expand(int code, int bits) {
    int five = code;
    if (bits == 4) five = (code << 1) | (code >> 3);
    if (bits == 3) five = (code << 2) | (code >> 1);
    return (five << 3) | (five >> 2);
}

// The code of `bits` bits that widens nearest to `value`.
int NearestCode(float value, int bits) {
    int best = 0;
    for (int code = 1; code < (1 << bits); ++code)
        if (std::fabs(float(Expand(code, bits)) - value) < std::fabs(float(Expand(best, bits)) - value))
            best = code;
    return best;
}

float SquaredError(const Colour& a, const Colour& b) {
    float sum = 0;
    for (int i = 0; i < 4; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

// One colour of a block as stored (a 16-bit half of the colour word) and as
// the decoder reads it back.
struct Stored {
    uint32_t bits = 0;
    Colour value{};
};

// Colour B is opaque RGB 555 or translucent ARGB 3444; colour A opaque
// RGB 554 or translucent ARGB 3443 (its blue one bit up). The form that
// comes nearer wins.
Stored Quantise(const Colour& c, bool colourB) {
    const int blueOpaque = colourB ? 5 : 4, blueTranslucent = colourB ? 4 : 3, blueShift = colourB ? 0 : 1;
    Stored opaque, translucent;
    int r = NearestCode(c[0], 5), g = NearestCode(c[1], 5), b = NearestCode(c[2], blueOpaque);
    opaque.bits = 0x8000u | uint32_t(r << 10 | g << 5 | b << blueShift);
    opaque.value = {float(Expand(r, 5)), float(Expand(g, 5)), float(Expand(b, blueOpaque)), 255.0f};
    // Translucent alpha: 3 bits, doubled to 4 by the decoder, so 34 a step.
    const int a = std::clamp(int(std::lround(c[3] / 34.0f)), 0, 7);
    r = NearestCode(c[0], 4);
    g = NearestCode(c[1], 4);
    b = NearestCode(c[2], blueTranslucent);
    translucent.bits = uint32_t(a << 12 | r << 8 | g << 4 | b << blueShift);
    translucent.value = {float(Expand(r, 4)), float(Expand(g, 4)), float(Expand(b, blueTranslucent)),
                         float(34 * a)};
    return SquaredError(opaque.value, c) <= SquaredError(translucent.value, c) ? opaque : translucent;
}

class Encoder {
public:
    Encoder(const uint8_t* rgba, uint32_t size)
        : m_size(int(size)),
          m_blocks(int(size) / 4),
          m_image(size_t(size) * size),
          m_codes(size_t(size) * size, 0),
          m_endA(size_t(m_blocks) * m_blocks),
          m_endB(m_endA.size()),
          m_words(m_endA.size()) {
        for (size_t p = 0; p < m_image.size(); ++p)
            for (int i = 0; i < 4; ++i) m_image[p][i] = float(rgba[p * 4 + i]);
    }

    std::vector<uint8_t> Run() {
        for (int by = 0; by < m_blocks; ++by)
            for (int bx = 0; bx < m_blocks; ++bx) FitAxis(bx, by);
        for (int round = 0;; ++round) {
            QuantiseEnds();
            ChooseModulation();
            if (round == kRounds) break;
            Refit();
        }
        return Blocks(true);
    }

private:
    // Calls fn(pixel index, weight) for the 7 x 7 pixels round block (bx, by)'s
    // centre, whose colours the decoder blends in with the given weight.
    template <typename Fn>
    void ForReach(int bx, int by, Fn&& fn) const {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int x = (4 * bx + 2 + dx + m_size) % m_size, y = (4 * by + 2 + dy + m_size) % m_size;
                fn(size_t(y) * size_t(m_size) + size_t(x),
                   float((4 - std::abs(dx)) * (4 - std::abs(dy))) / 16.0f);
            }
    }

    size_t Block(int bx, int by) const { return size_t(by) * size_t(m_blocks) + size_t(bx); }

    // First colours: the ends of the main axis of the weighted pixels reached.
    void FitAxis(int bx, int by) {
        Colour mean{};
        float total = 0;
        ForReach(bx, by, [&](size_t p, float w) {
            for (int i = 0; i < 4; ++i) mean[i] += w * m_image[p][i];
            total += w;
        });
        for (float& v : mean) v /= total;
        float cov[4][4] = {};
        ForReach(bx, by, [&](size_t p, float w) {
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    cov[i][j] += w * (m_image[p][i] - mean[i]) * (m_image[p][j] - mean[j]);
        });
        Colour axis{1, 1, 1, 1};
        for (int step = 0; step < 16; ++step) {
            Colour next{};
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) next[i] += cov[i][j] * axis[j];
            const float length = std::sqrt(SquaredError(next, Colour{}));
            if (length < 1e-6f) {
                axis = Colour{};
                break;
            }
            for (int i = 0; i < 4; ++i) axis[i] = next[i] / length;
        }
        float low = 0, high = 0;
        ForReach(bx, by, [&](size_t p, float) {
            float t = 0;
            for (int i = 0; i < 4; ++i) t += (m_image[p][i] - mean[i]) * axis[i];
            low = std::min(low, t);
            high = std::max(high, t);
        });
        for (int i = 0; i < 4; ++i) {
            m_endA[Block(bx, by)][i] = std::clamp(mean[i] + axis[i] * low, 0.0f, 255.0f);
            m_endB[Block(bx, by)][i] = std::clamp(mean[i] + axis[i] * high, 0.0f, 255.0f);
        }
    }

    void QuantiseEnds() {
        for (size_t k = 0; k < m_words.size(); ++k) {
            const Stored a = Quantise(m_endA[k], false), b = Quantise(m_endB[k], true);
            m_words[k] = b.bits << 16 | a.bits;  // mode bit 0: weights 0, 3, 5, 8
            m_endA[k] = a.value;
            m_endB[k] = b.value;
        }
    }

    // The level's blocks: with `modulation` the chosen codes, else every
    // block's modulation word is `fill` (0: colour A alone, all ones: B alone).
    std::vector<uint8_t> Blocks(bool modulation, uint32_t fill = 0) const {
        std::vector<uint8_t> data(size_t(m_size) * size_t(m_size) / 2);
        for (int by = 0; by < m_blocks; ++by)
            for (int bx = 0; bx < m_blocks; ++bx) {
                uint32_t bits = fill;
                if (modulation) {
                    bits = 0;
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 4; ++x)
                            bits |=
                                uint32_t(m_codes[size_t(4 * by + y) * size_t(m_size) + size_t(4 * bx + x)])
                                << (2 * (y * 4 + x));
                }
                const size_t at = size_t(PVRTCBlockIndex(uint32_t(m_blocks), uint32_t(m_blocks), uint32_t(bx),
                                                         uint32_t(by))) *
                                  8;
                std::memcpy(&data[at], &bits, 4);
                std::memcpy(&data[at + 4], &m_words[Block(bx, by)], 4);
            }
        return data;
    }

    std::vector<uint8_t> Decoded(uint32_t fill) const {
        std::vector<uint8_t> pixels(size_t(m_size) * size_t(m_size) * 4);
        DecompressPVRTC(Blocks(false, fill).data(), false, uint32_t(m_size), uint32_t(m_size), pixels.data());
        return pixels;
    }

    // Every pixel takes the code whose blend of the decoder's own colours A
    // and B at that pixel (decoded with all codes 0, then all 3) comes nearest.
    void ChooseModulation() {
        const std::vector<uint8_t> a = Decoded(0), b = Decoded(0xffffffffu);
        for (size_t p = 0; p < m_image.size(); ++p) {
            float best = 0;
            for (uint8_t code = 0; code < 4; ++code) {
                const int w = kWeights[code];
                Colour blend;
                for (int i = 0; i < 4; ++i) blend[i] = float((a[p * 4 + i] * (8 - w) + b[p * 4 + i] * w) / 8);
                const float error = SquaredError(blend, m_image[p]);
                if (code == 0 || error < best) {
                    best = error;
                    m_codes[p] = code;
                }
            }
        }
    }

    // With the codes fixed a pixel is linear in the colours of the blocks
    // that reach it: each block's two colours in turn take their least-squares
    // fit to what the others leave (a little damping keeps blocks whose
    // pixels all share one code where they were).
    void Refit() {
        std::vector<Colour> predicted(m_image.size(), Colour{});
        auto blend = [&](size_t k, size_t p, float w) {
            const float b = w * float(kWeights[m_codes[p]]) / 8.0f, a = w - b;
            Colour c;
            for (int i = 0; i < 4; ++i) c[i] = a * m_endA[k][i] + b * m_endB[k][i];
            return c;
        };
        for (int by = 0; by < m_blocks; ++by)
            for (int bx = 0; bx < m_blocks; ++bx)
                ForReach(bx, by, [&](size_t p, float w) {
                    const Colour c = blend(Block(bx, by), p, w);
                    for (int i = 0; i < 4; ++i) predicted[p][i] += c[i];
                });
        // Every block solves against the same prediction, so blocks alike
        // stay alike; half steps keep the overlapping solutions from
        // overshooting one another.
        std::vector<Colour> nextA(m_endA), nextB(m_endB);
        for (int by = 0; by < m_blocks; ++by)
            for (int bx = 0; bx < m_blocks; ++bx) {
                const size_t k = Block(bx, by);
                float saa = 0, sab = 0, sbb = 0;
                Colour sar{}, sbr{};
                ForReach(bx, by, [&](size_t p, float w) {
                    const float b = w * float(kWeights[m_codes[p]]) / 8.0f, a = w - b;
                    const Colour own = blend(k, p, w);
                    saa += a * a;
                    sab += a * b;
                    sbb += b * b;
                    for (int i = 0; i < 4; ++i) {
                        const float rest = m_image[p][i] - (predicted[p][i] - own[i]);
                        sar[i] += a * rest;
                        sbr[i] += b * rest;
                    }
                });
                const float damping = 1e-3f * (saa + sbb) + 1e-6f;
                const float m00 = saa + damping, m11 = sbb + damping, det = m00 * m11 - sab * sab;
                for (int i = 0; i < 4; ++i) {
                    const float ra = sar[i] + damping * m_endA[k][i], rb = sbr[i] + damping * m_endB[k][i];
                    const float a = (ra * m11 - rb * sab) / det, b = (rb * m00 - ra * sab) / det;
                    nextA[k][i] = std::clamp(m_endA[k][i] + kStep * (a - m_endA[k][i]), 0.0f, 255.0f);
                    nextB[k][i] = std::clamp(m_endB[k][i] + kStep * (b - m_endB[k][i]), 0.0f, 255.0f);
                }
            }
        m_endA.swap(nextA);
        m_endB.swap(nextB);
    }

    int m_size, m_blocks;
    std::vector<Colour> m_image;
    std::vector<uint8_t> m_codes;  // per pixel, 0..3
    std::vector<Colour> m_endA, m_endB;
    std::vector<uint32_t> m_words;  // colour words, by block in raster order
};
}  // namespace

std::vector<uint8_t> Encode4(const uint8_t* rgba, uint32_t size) {
    if (!rgba || size < 8 || size > 8192 || (size & (size - 1)) != 0) return {};
    return Encoder(rgba, size).Run();
}

}  // namespace GryPVRTCEncoder
