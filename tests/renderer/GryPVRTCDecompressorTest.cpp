// Software PVRTC decoding: sizes and padding, colour and modulation modes, the
// twiddled block order, and PVR files drawn on a GPU without PVRTC.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>

#include "GryPVRFormat.h"
#include "GryPVRTCDecompressor.h"
#include "GryTextureResourceLoader.h"
#include "NuvMem.h"
#include "RendererFiles.h"
#include "ZovLogCapture.h"

using zovtest::RendererFiles;

namespace {
// One 64-bit block: modulation word, then colour word (B high, A low, mode bit 0).
void PutBlock(std::vector<uint8_t>& data, size_t index, uint32_t modulation, uint32_t colour) {
    std::memcpy(&data[index * 8], &modulation, 4);
    std::memcpy(&data[index * 8 + 4], &colour, 4);
}

// Opaque colours: A is RGB 554 in the low half, B RGB 555 in the high half.
uint32_t Opaque(uint32_t ar, uint32_t ag, uint32_t ab4, uint32_t br, uint32_t bg, uint32_t bb) {
    const uint32_t a = 0x8000u | (ar << 10) | (ag << 5) | (ab4 << 1);
    const uint32_t b = 0x8000u | (br << 10) | (bg << 5) | bb;
    return (b << 16) | a;
}

uint8_t Expand5(uint32_t v) {
    return uint8_t((v << 3) | (v >> 2));
}

std::vector<uint8_t> Decode(uint32_t format, uint32_t w, uint32_t h, const std::vector<uint8_t>& data) {
    GryDecodedLevel out;
    EXPECT_TRUE(DecodePVRTCLevel(-1, w, h, {int32_t(format), data.data(), uint32_t(data.size())}, out));
    std::vector<uint8_t> pixels(out.pixels, out.pixels + out.size);
    NuvMemFree(out.pixels);
    return pixels;
}

std::vector<uint8_t> Pixel(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
    const size_t at = (size_t(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}
}  // namespace

TEST(GryPVRTCDecompressor, SizesPaddingAndFormats) {
    std::vector<uint8_t> block(32, 0);
    std::vector<uint8_t> out(16 * 8 * 4);
    EXPECT_EQ(DecompressPVRTC(block.data(), false, 4, 4, out.data()), 32u) << "4x4 at 4 bpp pads to 8x8";
    EXPECT_EQ(DecompressPVRTC(block.data(), true, 8, 8, out.data()), 32u) << "8x8 at 2 bpp pads to 16x8";
    EXPECT_EQ(PVRTCPaddedLevelBytes(true, 8, 16), 64u);
    EXPECT_EQ(PVRTCPaddedLevelBytes(false, 32, 32), 512u);

    // 32 bytes are a whole 16x8 level at 2 bpp (formats 19, 20) but half of one
    // at 4 bpp (21, 22); short data, other formats and empty sizes are refused.
    struct Case {
        int32_t format;
        uint32_t w, h, bytes;
        bool ok;
    } cases[] = {
        {19, 16, 8, 32, true},  {20, 16, 8, 32, true}, {21, 16, 8, 32, false}, {22, 16, 8, 64, true},
        {21, 4, 4, 31, false},  {6, 4, 4, 64, false},  {14, 4, 4, 64, false},  {21, 0, 4, 32, false},
        {21, 12, 8, 48, false},  // not a power of two: the block order cannot address it
    };
    zovtest::LogCapture log;
    for (const Case& c : cases) {
        const std::vector<uint8_t> data(c.bytes, 0);
        GryDecodedLevel level;
        EXPECT_EQ(DecodePVRTCLevel(-1, c.w, c.h, {c.format, data.data(), c.bytes}, level), c.ok)
            << c.format << " " << c.w << "x" << c.h << " " << c.bytes;
        if (c.ok) {
            EXPECT_EQ(level.format, 6);
            EXPECT_EQ(level.size, c.w * c.h * 4);
        } else {
            EXPECT_EQ(level.pixels, nullptr);
        }
        NuvMemFree(level.pixels);
    }
}

TEST(GryPVRTCDecompressor, ConstantBlocksAndModulationWeights) {
    // Every block the same: A = (31, 0, 15->31), B = (0, 31, 0), both opaque.
    const uint32_t colour = Opaque(31, 0, 15, 0, 31, 0);
    struct Case {
        bool twoBit;
        uint32_t modulation, mode;
        std::vector<uint8_t> expected;
    } cases[] = {
        {false, 0x00000000u, 0, {255, 0, 255, 255}},    // weight 0: colour A
        {false, 0xffffffffu, 0, {0, 255, 0, 255}},      // code 3 -> 8/8: colour B
        {false, 0x55555555u, 0, {159, 95, 159, 255}},   // code 1 -> 3/8
        {false, 0xaaaaaaaau, 0, {95, 159, 95, 255}},    // code 2 -> 5/8
        {false, 0xaaaaaaaau, 1, {127, 127, 127, 0}},    // punch-through: 4/8, alpha 0
        {false, 0x55555555u, 1, {127, 127, 127, 255}},  // code 1 with the mode bit: 4/8, opaque
        {true, 0x00000000u, 0, {255, 0, 255, 255}},     // one bit a pixel: A or B
        {true, 0xffffffffu, 0, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        const uint32_t w = c.twoBit ? 16 : 8, h = 8;
        std::vector<uint8_t> data(PVRTCPaddedLevelBytes(c.twoBit, w, h));
        for (size_t i = 0; i < data.size() / 8; ++i) PutBlock(data, i, c.modulation, colour | c.mode);
        const auto pixels = Decode(c.twoBit ? 19 : 21, w, h, data);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(Pixel(pixels, w, x, y), c.expected)
                    << (c.twoBit ? "2bpp " : "4bpp ") << std::hex << c.modulation << " mode " << c.mode
                    << " at " << std::dec << x << "," << y;
    }
}

TEST(GryPVRTCDecompressor, TranslucentColoursAndInterpolatedTwoBitModulation) {
    // Translucent A: alpha 3 bits (doubled to 4), R/G 4 bits, B 3 bits.
    // A = alpha 4 -> 8/15, r 15, g 0, b 7; B opaque black.
    const uint32_t a = (4u << 12) | (15u << 8) | (0u << 4) | (7u << 1);
    const uint32_t colour = (0x8000u << 16) | a;
    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < 4; ++i) PutBlock(data, i, 0, colour);
    const auto pixels = Decode(22, 8, 8, data);
    EXPECT_EQ(Pixel(pixels, 8, 3, 5), (std::vector<uint8_t>{255, 0, 255, 136}));

    // 2 bpp with the mode bit: stored values sit on a checkerboard and the
    // others are averaged. Stored codes all 3 (weight 8) with H+V averaging
    // (flag bit 0 clear) give B everywhere.
    std::vector<uint8_t> two(32);
    const uint32_t opaque = Opaque(31, 0, 15, 0, 31, 0) | 1u;
    for (size_t i = 0; i < 4; ++i) PutBlock(two, i, 0xfffffffeu, opaque);
    const auto averaged = Decode(20, 16, 8, two);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(Pixel(averaged, 16, x, y), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST(GryPVRTCDecompressor, BlocksFollowTheTwiddledOrder) {
    // 16x8 at 4 bpp is 4x2 blocks. The pixel at a block's (2, 2) takes exactly
    // that block's colour; block (x, y) sits at index y | (x & 1) << 1 | (x >> 1) << 2.
    std::vector<uint8_t> data(64);
    for (uint32_t i = 0; i < 8; ++i) PutBlock(data, i, 0, Opaque(i * 4, 31 - i, 0, 0, 0, 0));
    const auto pixels = Decode(21, 16, 8, data);
    for (uint32_t by = 0; by < 2; ++by)
        for (uint32_t bx = 0; bx < 4; ++bx) {
            const uint32_t index = by | ((bx & 1) << 1) | ((bx >> 1) << 2);
            const auto p = Pixel(pixels, 16, bx * 4 + 2, by * 4 + 2);
            EXPECT_EQ(p[0], Expand5(index * 4)) << bx << "," << by;
            EXPECT_EQ(p[1], Expand5(31 - index)) << bx << "," << by;
        }
}

TEST(GryPVRTCDecompressor, PVRTCFileLoadsAndDrawsWithoutGPUSupport) {
    RendererFiles files;
    ASSERT_FALSE(files.renderer.Device().HasPVRTC());
    // 8x8 at 4 bpp, all blocks colour B (green) through code 3; a 4x4 mip
    // level after it (32 bytes, the minimum) in colour A (red).
    std::vector<uint8_t> levels(64);
    const uint32_t colour = Opaque(31, 0, 0, 0, 31, 0);
    for (size_t i = 0; i < 4; ++i) PutBlock(levels, i, 0xffffffffu, colour);
    for (size_t i = 4; i < 8; ++i) PutBlock(levels, i, 0, colour);
    files.Write("green.pvr", GryPVRFormat::Build(GryPVRFormat::PVRTC_4BPP_RGBA, 8, 8, 1, 2, 0, levels));

    GryTextureLoaderPVRT pvr;
    GryTextureOGLES2 texture;
    ASSERT_TRUE(pvr.Load(0, "green.pvr", &texture));
    EXPECT_EQ(texture.GetDesc().format, GRY_TEXTURE_RGBA8888);
    EXPECT_EQ(texture.GetTotalSize(), (64u + 16u) * 4u);
    // Read the uploaded level back through a frame buffer.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.GetGLName(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    uint8_t drawn[4] = {};
    glReadPixels(3, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, drawn);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(std::vector<uint8_t>(drawn, drawn + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    // Every decoded texel is at full alpha: the texture is known to be opaque
    // (a full-screen image of it hides what lies under it); with one
    // translucent block it is not.
    EXPECT_TRUE(texture.GetDesc().IsOpaque());
    PutBlock(levels, 0, 0, (0x8000u << 16) | (4u << 12) | (15u << 8));
    files.Write("faded.pvr", GryPVRFormat::Build(GryPVRFormat::PVRTC_4BPP_RGBA, 8, 8, 1, 2, 0, levels));
    GryTextureOGLES2 faded;
    ASSERT_TRUE(pvr.Load(0, "faded.pvr", &faded));
    EXPECT_FALSE(faded.GetDesc().IsOpaque());

    // A level shorter than its padded size fails the load.
    std::vector<uint8_t> wide(32);
    files.Write("wide.pvr", GryPVRFormat::Build(GryPVRFormat::PVRTC_2BPP_RGBA, 8, 16, 1, 1, 0, wide));
    zovtest::LogCapture log;
    GryTextureOGLES2 refused;
    EXPECT_FALSE(pvr.Load(0, "wide.pvr", &refused));
    EXPECT_TRUE(log.Contains("PVR: level 0 runs past the end of the file"));
}

// Levels that are small on one side are stored padded to the block grid (16 x 8
// pixels at 2 bpp, 8 x 8 at 4 bpp), so a non-square file and the levels after
// such a level are read where they lie.
TEST(GryPVRTCDecompressor, NonSquareLevelsAreReadAtTheirPaddedSize) {
    RendererFiles files;
    ASSERT_FALSE(files.renderer.Device().HasPVRTC());
    GryTextureLoaderPVRT pvr;
    const struct {
        const char* name;
        uint64_t format;
        uint32_t width, height, mips;
    } cases[] = {
        {"strip4.pvr", GryPVRFormat::PVRTC_4BPP_RGBA, 16, 4, 1},  // 64 bytes, not 32
        {"strip2.pvr", GryPVRFormat::PVRTC_2BPP_RGB, 32, 4, 1},   // 64 bytes, not 32
        {"chain.pvr", GryPVRFormat::PVRTC_4BPP_RGB, 32, 8, 4},    // 32x8, 16x4, 8x2, 4x1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool twoBit = c.format == GryPVRFormat::PVRTC_2BPP_RGB;
        size_t bytes = 0;
        uint32_t pixels = 0;
        for (uint32_t level = 0, w = c.width, h = c.height; level < c.mips; ++level) {
            bytes += PVRTCPaddedLevelBytes(twoBit, w, h);
            pixels += w * h;
            w = GryTextureOGLES2::NextLevelSize(w);
            h = GryTextureOGLES2::NextLevelSize(h);
        }
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes / 8; ++i) PutBlock(data, i, 0, Opaque(0, 31, 0, 0, 0, 31));
        files.Write(c.name, GryPVRFormat::Build(c.format, c.width, c.height, 1, c.mips, 0, data));
        GryTextureOGLES2 texture;
        ASSERT_TRUE(pvr.Load(0, c.name, &texture));
        EXPECT_EQ(texture.GetDesc().mipCount, c.mips);
        EXPECT_EQ(texture.GetTotalSize(), pixels * 4);

        // One byte short of the last padded level is refused.
        data.pop_back();
        files.Write(c.name, GryPVRFormat::Build(c.format, c.width, c.height, 1, c.mips, 0, data));
        GryTextureOGLES2 shortFile;
        EXPECT_FALSE(pvr.Load(0, c.name, &shortFile));
    }
}
