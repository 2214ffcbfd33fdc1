/*
 * Checks that PNG and JPEG files decode to 8-bit RGBA rows, bottom row first, with the right
 * colour and alpha. Two paths are covered: the static decoders give a file's own colour and alpha,
 * while Load, on an image made from an "fs:" path, lays the picture over black and makes it
 * opaque. Many inputs are written here through libpng and libjpeg from formulas in x, y and
 * channel. The expected values come from the same formulas, so the two sides have to change
 * together. Damaged, cut or missing files must fail without spoiling earlier results.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>

#include "../data/FileSystemFixture.h"
#include "QirPlatformImage.h"

namespace {
class PlatformImageTest : public filetest::MountedTree {
protected:
    void SetUp() override {
        // The base set-up has to run first, since the copies below go into the `bundle` directory,
        // where the tests' "fs:" paths find them.
        filetest::MountedTree::SetUp();
        std::filesystem::copy_file(zovtest::SourcePath("tests/fixtures/platform/image_3x2.png"),
                                   bundle + "/image_3x2.png");
        // The file starts with the genuine eight-byte PNG signature, so a look at the signature
        // alone lets it through and the failure has to come from the decoding after it.
        std::string broken("\x89PNG\r\n\x1a\n", 8);
        broken += "not really";
        filetest::WriteText(bundle + "/broken.png", broken);
    }
};
}  // namespace

TEST_F(PlatformImageTest, DecodesBottomRowFirst) {
    QirPlatformImage* image = QirPlatformImage::Create("fs:image_3x2.png");
    ASSERT_EQ(image->Load(), 1);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    // Rows are packed without padding: 3 pixels * 4 bytes = 12, and two rows make the 24 bytes
    // checked next.
    EXPECT_EQ(image->GetStride(), 12);
    ASSERT_EQ(image->GetPixels().GetLength(), 24u);
    const uint8_t* p = image->GetPixels().GetBuffer();
    // Bottom row (white, (10,20,30), grey) comes first, then the top row
    // (red, green, blue); a file without alpha is opaque.
    const uint8_t expected[2][3][3] = {{{255, 255, 255}, {10, 20, 30}, {128, 128, 128}},
                                       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(p[row * 12 + x * 4 + c], expected[row][x][c]) << row << "," << x << "," << c;
    for (int i = 3; i < 24; i += 4) EXPECT_EQ(p[i], 255) << i;
    QirPlatformImage::Release(image);
}

TEST_F(PlatformImageTest, FailureKeepsTheEarlierImage) {
    QirPlatformImage* image = QirPlatformImage::Create("fs:image_3x2.png");
    ASSERT_EQ(image->Load(), 1);
    for (const char* path : {"fs:broken.png", "fs:missing.png"}) {
        QirPlatformImage* other = QirPlatformImage::Create(path);
        EXPECT_EQ(other->Load(), 0) << path;
        EXPECT_EQ(other->GetWidth(), 0);
        EXPECT_EQ(other->GetStride(), 0);
        QirPlatformImage::Release(other);
    }
    // Reloading a path that has become unreadable keeps the size and pixels.
    std::filesystem::remove(bundle + "/image_3x2.png");
    // This second Load runs on an image that already holds pixels. The old size and buffer may be
    // given up only once new ones are ready, or the picture would vanish along with its file.
    EXPECT_EQ(image->Load(), 0);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->GetPixels().GetLength(), 24u);
    QirPlatformImage::Release(image);
}

TEST(PlatformImageDecodeTest, TranslucentPixelsKeepTheirColourAndAlpha) {
    // 1x1 RGBA (200, 100, 50, 128), made in memory.
    const uint8_t png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                           0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                           0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
                           0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x38, 0x91, 0x62, 0xD4,
                           0x00, 0x00, 0x05, 0x35, 0x01, 0xDF, 0x73, 0x62, 0xE3, 0xDB, 0x00, 0x00,
                           0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    int width = 0, height = 0;
    NuvVector<uint8_t> pixels;
    ASSERT_TRUE(QirPlatformImage::DecodePNG(png, sizeof(png), width, height, pixels));
    ASSERT_EQ(pixels.size(), 4u);
    // The colour is not weighted by the alpha; if it were, 200 at alpha 128 would read about 100.
    EXPECT_EQ(pixels[0], 200);
    EXPECT_EQ(pixels[1], 100);
    EXPECT_EQ(pixels[2], 50);
    EXPECT_EQ(pixels[3], 128);
    // Twenty bytes cover the signature but end inside the first chunk. The output variables still
    // hold the good decode, and its pixels have to survive the failure.
    EXPECT_FALSE(QirPlatformImage::DecodePNG(png, 20, width, height, pixels));
    EXPECT_EQ(pixels.size(), 4u);
}

namespace {

// A small PNG written by the test itself through libpng's writer.
struct PngCase {
    const char* name;
    int colour;  // PNG_COLOR_TYPE_*
    int depth;
    bool interlaced;
    bool gamma;  // a gAMA chunk of 1/2.2, as display-encoded samples carry
};

constexpr int kW = 11, kH = 9;  // every interlace pass has pixels

// Samples stored per pixel in the file. A palette image counts as one because a pixel holds only
// an index; its colour and alpha come from the palette.
int Channels(int colour) {
    switch (colour) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

// The sample the file stores for pixel (x, y), channel c, in 0..2^depth-1.
int g_flatSample = -1;  // when set, every sample of the image
// Both the writer and Expected call this, so they agree on each sample. Sums wrap at 2^depth:
// pixel (2, 1), channel 0 gives 74 + 59 + 26 = 159, which stays 159 at 8 bits and becomes 159 % 16
// = 15 at 4 bits.
unsigned Sample(int x, int y, int c, int depth) {
    if (g_flatSample >= 0) return unsigned(g_flatSample);
    const unsigned max = (1u << depth) - 1;
    return unsigned(x * 37 + y * 59 + c * 101 + x * y * 13) % (max + 1);
}

// Palette entry i: a colour and its alpha from the tRNS chunk.
void PaletteEntry(int i, uint8_t rgba[4]) {
    rgba[0] = uint8_t(i * 16);
    rgba[1] = uint8_t(255 - i * 16);
    rgba[2] = uint8_t(i * 7 + 30);
    // Entries 1 to 7 are translucent, from 225 down to 45; entry 0 and those from 8 up are opaque.
    rgba[3] = uint8_t(i < 8 ? 255 - i * 30 : 255);
}

std::vector<uint8_t> WritePng(const PngCase& c) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over the file piece by piece, and the callback appends each piece to the vector
    // passed as the I/O pointer, so `out` must outlive the write.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, kW, kH, c.depth, c.colour,
                 c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (c.colour == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        png_byte alpha[16];
        for (int i = 0; i < 16; ++i) {
            uint8_t e[4];
            PaletteEntry(i, e);
            palette[i] = {e[0], e[1], e[2]};
            alpha[i] = e[3];
        }
        png_set_PLTE(png, info, palette, 16);
        png_set_tRNS(png, info, alpha, 16, nullptr);
    }
    // libpng takes the gamma times 100000, so 45455 stands for 1 / 2.2.
    if (c.gamma) png_set_gAMA_fixed(png, info, 45455);
    const int channels = Channels(c.colour);
    // Rounded up to whole bytes: 11 one-bit pixels need 2.
    const size_t rowBytes = (size_t(kW) * channels * c.depth + 7) / 8;
    // All rows exist before their addresses are taken, and libpng reads through those addresses
    // only in png_write_png, so neither this vector nor the pointer list may change before then.
    // The bytes start at zero because the packing below only sets bits.
    std::vector<std::vector<uint8_t>> rows(kH, std::vector<uint8_t>(rowBytes, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < kH; ++y) {
        size_t bit = 0;
        for (int x = 0; x < kW; ++x) {
            for (int ch = 0; ch < channels; ++ch) {
                const unsigned v =
                    c.colour == PNG_COLOR_TYPE_PALETTE ? unsigned(x + y) % 16 : Sample(x, y, ch, c.depth);
                if (c.depth == 16) {
                    // PNG stores 16-bit samples with the high byte first.
                    rows[y][bit / 8] = uint8_t(v >> 8);
                    rows[y][bit / 8 + 1] = uint8_t(v);
                } else {
                    // Narrow samples fill a byte from its high bits down. At 2 bits the second
                    // pixel starts at bit 2 and shifts left by 8 - 2 - 2 = 4; at 8 bits the shift
                    // is 0.
                    rows[y][bit / 8] |= uint8_t(v << (8 - c.depth - bit % 8));
                }
                bit += size_t(c.depth);
            }
        }
        pointers.push_back(rows[y].data());
    }
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// What the decoder must give for (x, y): the file's colour and alpha in 8
// bits, the colour as it is (not weighted by the alpha).
void Expected(const PngCase& c, int x, int y, int rgba[4]) {
    const int channels = Channels(c.colour);
    // Dividing by the largest sample value makes each depth span 0 to 255: a 4-bit 5 becomes 5 /
    // 15 * 255 = 85.
    const double max = double((1u << c.depth) - 1);
    double colour[3], alpha = 1.0;
    if (c.colour == PNG_COLOR_TYPE_PALETTE) {
        uint8_t e[4];
        // The index must follow the same (x + y) % 16 that WritePng stores.
        PaletteEntry((x + y) % 16, e);
        for (int i = 0; i < 3; ++i) colour[i] = e[i] / 255.0;
        alpha = e[3] / 255.0;
    } else {
        // Grey files repeat channel 0 in all three colours. Alpha is the last channel of a two- or
        // four-channel file and stays 1 for the others.
        const bool grey = channels <= 2;
        for (int i = 0; i < 3; ++i) colour[i] = Sample(x, y, grey ? 0 : i, c.depth) / max;
        if (channels == 2) alpha = Sample(x, y, 1, c.depth) / max;
        if (channels == 4) alpha = Sample(x, y, 3, c.depth) / max;
    }
    for (int i = 0; i < 3; ++i) rgba[i] = int(colour[i] * 255.0 + 0.5);
    rgba[3] = int(alpha * 255.0 + 0.5);
}

}  // namespace

TEST(PlatformImageDecodeTest, EveryKindOfPngDecodesToTheWrittenPixels) {
    const PngCase cases[] = {
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey 2-bit interlaced", PNG_COLOR_TYPE_GRAY, 2, true, false},
        {"grey 4-bit", PNG_COLOR_TYPE_GRAY, 4, false, true},
        {"grey 8-bit interlaced", PNG_COLOR_TYPE_GRAY, 8, true, true},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey 16-bit interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
        {"grey 16-bit with gamma", PNG_COLOR_TYPE_GRAY, 16, false, true},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, false, false},
        {"palette interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, true},
        {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey and alpha 16-bit interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
        {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"RGB 16-bit interlaced", PNG_COLOR_TYPE_RGB, 16, true, false},
        {"RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
        {"RGBA 16-bit interlaced with gamma", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, true},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = WritePng(c);
        int width = 0, height = 0;
        NuvVector<uint8_t> pixels;
        ASSERT_TRUE(QirPlatformImage::Decode(file.data(), file.size(), width, height, pixels));
        ASSERT_EQ(width, kW);
        ASSERT_EQ(height, kH);
        int worst = 0;
        for (int y = 0; y < kH; ++y) {
            // Image row y lies at buffer row kH - 1 - y, so the top row, y = 0, is read from row
            // 8.
            const uint8_t* row = &pixels[size_t(kH - 1 - y) * kW * 4];  // bottom row first
            for (int x = 0; x < kW; ++x) {
                int rgba[4];
                Expected(c, x, y, rgba);
                for (int i = 0; i < 4; ++i) worst = std::max(worst, std::abs(row[x * 4 + i] - rgba[i]));
            }
        }
        EXPECT_LE(worst, 8);
    }

    // A quarter grey in 16 bits without gamma information is display-encoded,
    // not linear: about 64.
    g_flatSample = 16384;
    const std::vector<uint8_t> file = WritePng({"quarter grey", PNG_COLOR_TYPE_GRAY, 16, false, false});
    // Put back right after writing, because Sample reads this global for each non-palette image
    // and for its expected values.
    g_flatSample = -1;
    int width = 0, height = 0;
    NuvVector<uint8_t> pixels;
    ASSERT_TRUE(QirPlatformImage::Decode(file.data(), file.size(), width, height, pixels));
    // 16384 / 65535 * 255 is about 64. Taken as linear light and then encoded for display, the
    // same sample would come out near 137, far outside the tolerance.
    EXPECT_NEAR(pixels[0], 64, 8);
}

// A profile picture is drawn over a cleared black area with no alpha: where
// the file is transparent the black shows, a translucent pixel's colour is
// mixed with it, and every pixel comes out opaque.
TEST_F(PlatformImageTest, LoadLaysATranslucentPictureOverBlack) {
    for (const PngCase& c : {PngCase{"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, false, false},
                             PngCase{"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = WritePng(c);
        filetest::WriteText(bundle + "/picture.png", std::string(file.begin(), file.end()));
        QirPlatformImage* image = QirPlatformImage::Create("fs:picture.png");
        ASSERT_EQ(image->Load(), 1);
        ASSERT_EQ(image->GetPixels().GetLength(), size_t(kW) * kH * 4);
        const uint8_t* p = image->GetPixels().GetBuffer();
        int worst = 0, translucent = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* px = p + size_t(kH - 1 - y) * kW * 4 + size_t(x) * 4;  // bottom row first
                int rgba[4];
                Expected(c, x, y, rgba);
                // Counts pixels below full alpha, so that the test cannot pass on a picture that
                // is opaque anyway. The palette file has 38 among its 99, those whose index is 1
                // to 7.
                translucent += rgba[3] < 255;
                // Over black a colour keeps alpha / 255 of itself, and the 127 rounds to nearest.
                // Palette entry 1 has green 239 and alpha 225: (239 * 225 + 127) / 255 = 211.
                for (int i = 0; i < 3; ++i)
                    worst = std::max(worst, std::abs(px[i] - (rgba[i] * rgba[3] + 127) / 255));
                EXPECT_EQ(px[3], 255) << x << "," << y;
            }
        EXPECT_LE(worst, 8);
        EXPECT_GT(translucent, kW);  // the fixture has the pixels that show the fault
        QirPlatformImage::Release(image);
    }
}

namespace {
// A JPEG written by the test through libjpeg: four flat quarters.
std::vector<uint8_t> WriteJpeg(int components) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which already reports its
    // own errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output and may replace it as it grows, so `buffer` and `size` are
    // final only after jpeg_finish_compress. The memory is the caller's, hence the copy and then
    // std::free at the end.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(16 * size_t(components));
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < 16) {
        const int y = int(info.next_scanline);
        // The quarters are 0 at top left, 60 at bottom left, 120 at top right and 180 at bottom
        // right, plus 20 per channel. They line up with JPEG's 8x8 blocks, so no edge cuts through
        // one, and the channels differ by the same amounts everywhere, so storing colour at a
        // lower resolution loses nothing.
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < components; ++c)
                row[size_t(x * components + c)] = uint8_t(((x / 8) * 2 + y / 8) * 60 + c * 20);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}
}  // namespace

TEST_F(PlatformImageTest, JpegDecodesBottomRowFirstAndDamageFails) {
    for (int components : {3, 1}) {
        SCOPED_TRACE(components);
        const std::vector<uint8_t> jpeg = WriteJpeg(components);
        filetest::WriteText(bundle + "/photo.jpg", std::string(jpeg.begin(), jpeg.end()));
        QirPlatformImage* image = QirPlatformImage::Create("fs:photo.jpg");
        ASSERT_EQ(image->Load(), 1);
        EXPECT_EQ(image->GetWidth(), 16);
        EXPECT_EQ(image->GetStride(), 64);
        const uint8_t* p = image->GetPixels().GetBuffer();
        // One point in each quarter. At x = 13, y = 2 the value written is (1 * 2 + 0) * 60 = 120,
        // with 20 more for green in the colour file.
        for (int y : {2, 12})
            for (int x : {3, 13}) {
                const uint8_t* px = p + size_t(15 - y) * 64 + size_t(x) * 4;
                for (int c = 0; c < 3; ++c) {
                    const int written = ((x / 8) * 2 + y / 8) * 60 + (components == 3 ? c * 20 : 0);
                    EXPECT_NEAR(px[c], written, 8) << x << "," << y << "," << c;
                }
                EXPECT_EQ(px[3], 255);
            }
        QirPlatformImage::Release(image);

        // Cut short or damaged: refused, not grey-filled.
        for (size_t keep : {jpeg.size() / 2, size_t(3)}) {
            // libjpeg by itself only warns when the data ends early and fills in the rest, so the
            // decoder has to turn that warning into a failure. The three-byte case ends before any
            // image header. The vector is new for each cut and has to stay empty.
            int width = 0, height = 0;
            NuvVector<uint8_t> pixels;
            EXPECT_FALSE(QirPlatformImage::Decode(jpeg.data(), keep, width, height, pixels)) << keep;
            EXPECT_TRUE(pixels.empty());
        }
    }
}
