#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "../data/FileSystemFixture.h"
#include "QirPlatformImage.h"

namespace {
class PlatformImageTest : public filetest::MountedTree {
protected:
    void SetUp() override {
        filetest::MountedTree::SetUp();
        std::filesystem::copy_file(zovtest::SourcePath("tests/fixtures/platform/image_3x2.png"),
                                   bundle + "/image_3x2.png");
        filetest::WriteText(bundle + "/broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really");
    }
};
}  // namespace

TEST_F(PlatformImageTest, DecodesBottomRowFirst) {
    QirPlatformImage* image = QirPlatformImage::Create("fs:image_3x2.png");
    ASSERT_EQ(image->Load(), 1);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->GetStride(), 12);
    ASSERT_EQ(image->GetPixels().GetLength(), 24u);
    const uint8_t* p = image->GetPixels().GetBuffer();
    // Bottom row (white, (10,20,30), grey) comes first, then the top row
    // (red, green, blue); the fourth byte carries nothing.
    const uint8_t expected[2][3][3] = {{{255, 255, 255}, {10, 20, 30}, {128, 128, 128}},
                                       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(p[row * 12 + x * 4 + c], expected[row][x][c]) << row << "," << x << "," << c;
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
    EXPECT_EQ(image->Load(), 0);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->GetPixels().GetLength(), 24u);
    QirPlatformImage::Release(image);
}

TEST(PlatformImageDecodeTest, TranslucentPixelsAreWeightedByAlpha) {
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
    EXPECT_EQ(pixels[0], 100);
    EXPECT_EQ(pixels[1], 50);
    EXPECT_EQ(pixels[2], 25);
    EXPECT_FALSE(QirPlatformImage::DecodePNG(png, 20, width, height, pixels));
    EXPECT_EQ(pixels.size(), 4u);
}
