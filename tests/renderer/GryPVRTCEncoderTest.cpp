// PVRTC compression by the asset tools, read back through the renderer's own
// decoder: exact blocks for pictures the format holds exactly, and a picture
// with gradients, edges and translucency within a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "GryPVRTCDecompressor.h"
#include "GryPVRTCEncoder.h"
#include "GryTextureOGLES2.h"
#include "NuvMem.h"

namespace {
std::vector<uint8_t> DecodeSquare(const std::vector<uint8_t>& data, uint32_t size) {
    GryDecodedLevel out;
    EXPECT_TRUE(DecodePVRTCLevel(-1, size, size,
                                 {GRY_TEXTURE_PVRTC_4BPP_RGBA, data.data(), uint32_t(data.size())}, out));
    std::vector<uint8_t> pixels(out.pixels, out.pixels + out.size);
    NuvMemFree(out.pixels);
    return pixels;
}

std::vector<uint8_t> Image(uint32_t size, std::vector<uint8_t> (*pixel)(uint32_t x, uint32_t y)) {
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const std::vector<uint8_t> p = pixel(x, y);
            rgba.insert(rgba.end(), p.begin(), p.end());
        }
    return rgba;
}

uint32_t Word(const std::vector<uint8_t>& data, size_t at) {
    uint32_t word = 0;
    std::memcpy(&word, &data[at], 4);
    return word;
}
}  // namespace

TEST(GryPVRTCEncoder, PicturesTheFormatHoldsComeBackExactly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> (*pixel)(uint32_t, uint32_t);
        uint32_t modulation, colour;
    } cases[] = {
        // One opaque colour: A is RGB 554 (blue 15 of 4 bits), B RGB 555; both
        // the same, so every pixel takes code 0.
        {"magenta",
         [](uint32_t, uint32_t) {
             return std::vector<uint8_t>{255, 0, 255, 255};
         },
         0, 0xfc1ffc1eu},
        // Alpha 136 = 34 x 4: translucent A (ARGB 3443) and B (ARGB 3444).
        {"translucent magenta",
         [](uint32_t, uint32_t) {
             return std::vector<uint8_t>{255, 0, 255, 136};
         },
         0, 0x4f0f4f0eu},
        // A checkerboard: A black, B white, code 3 on the white pixels, two bits
        // a pixel from the block's top-left along its rows.
        {"checkerboard",
         [](uint32_t x, uint32_t y) {
             const uint8_t v = (x + y) % 2 ? 255 : 0;
             return std::vector<uint8_t>{v, v, v, 255};
         },
         0x33cc33ccu, 0xffff8000u},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> rgba = Image(8, c.pixel);
        const std::vector<uint8_t> data = GryPVRTCEncoder::Encode4(rgba.data(), 8);
        ASSERT_EQ(data.size(), 32u) << c.name;
        for (size_t block = 0; block < 4; ++block) {
            EXPECT_EQ(Word(data, block * 8), c.modulation) << c.name << " block " << block;
            EXPECT_EQ(Word(data, block * 8 + 4), c.colour) << c.name << " block " << block;
        }
        EXPECT_EQ(DecodeSquare(data, 8), rgba) << c.name;
    }
}

TEST(GryPVRTCEncoder, PictureDecodesCloseToTheOriginal) {
    // 64 x 64: a diagonal colour gradient, a hard-edged disc, a soft dark bar
    // and a translucent lower quarter; no two blocks alike, so a block written
    // to the wrong place in the twiddled order shows.
    constexpr uint32_t kSize = 64;
    const std::vector<uint8_t> rgba = Image(kSize, [](uint32_t x, uint32_t y) {
        float r = float(x) * 4.0f, g = float(y) * 4.0f, b = 255.0f - float(x + y) * 2.0f;
        const float dx = float(x) - 40.0f, dy = float(y) - 20.0f;
        if (dx * dx + dy * dy < 100.0f) r = g = b = 250.0f;
        const float bar = std::max(0.0f, 1.0f - std::fabs(float(x) - 12.0f) / 4.0f);
        r *= 1.0f - bar;
        const float a = y >= 48 ? 120.0f : 255.0f;
        auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); };
        return std::vector<uint8_t>{byte(r), byte(g), byte(b), byte(a)};
    });
    EXPECT_TRUE(GryPVRTCEncoder::Encode4(rgba.data(), 48).empty()) << "not a power of two";
    EXPECT_TRUE(GryPVRTCEncoder::Encode4(rgba.data(), 4).empty()) << "below the 8 x 8 minimum";
    const std::vector<uint8_t> data = GryPVRTCEncoder::Encode4(rgba.data(), kSize);
    ASSERT_EQ(data.size(), kSize * kSize / 2);
    const std::vector<uint8_t> decoded = DecodeSquare(data, kSize);
    // The decoder blends the opposite edge into the outer two pixels of each
    // side (the texture wraps), where four unlike corners cannot all be held:
    // the worst error is taken inside that band, the mean over everything.
    double total = 0;
    int worst = 0;
    for (size_t i = 0; i < rgba.size(); ++i) {
        const int error = std::abs(int(decoded[i]) - int(rgba[i]));
        const size_t x = i / 4 % kSize, y = i / 4 / kSize;
        total += error;
        if (x >= 2 && x < kSize - 2 && y >= 2 && y < kSize - 2) worst = std::max(worst, error);
    }
    const double mean = total / double(rgba.size());
    EXPECT_LT(mean, 3.2) << "about 2.8 as written, 4.6 without the least-squares refit";
    EXPECT_LT(worst, 80) << "about 60 as written, at the disc's hard edge";
}

TEST(GryPVRTCEncoder, SkyGradientRowsStayEven) {
    // The menus' sky: a vertical gradient stretched over the screen, dark at
    // one edge and light at the other (which the decoder blends across the
    // wrap). Every row must decode to one colour: blocks alike are encoded
    // alike, or the sky shows streaks.
    constexpr uint32_t kSize = 64;
    const std::vector<uint8_t> rgba = Image(kSize, [](uint32_t, uint32_t y) {
        return std::vector<uint8_t>{uint8_t(16 + y * 3), uint8_t(11 + y), uint8_t(53 + y), 255};
    });
    const std::vector<uint8_t> decoded = DecodeSquare(GryPVRTCEncoder::Encode4(rgba.data(), kSize), kSize);
    ASSERT_EQ(decoded.size(), rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        const size_t rowStart = i / (kSize * 4) * kSize * 4 + i % 4;
        ASSERT_EQ(decoded[i], decoded[rowStart]) << "pixel " << i / 4 % kSize << " of row " << i / 4 / kSize;
        ASSERT_NEAR(decoded[i], rgba[i], 8) << "pixel " << i / 4 % kSize << " of row " << i / 4 / kSize;
    }
}
