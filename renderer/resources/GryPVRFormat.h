#pragma once
// PVR version 3 files: the 52-byte header, the pixel formats the loader knows,
// and a writer for uncompressed files (asset tools and tests).
//
//     std::vector<uint8_t> file = GryPVRFormat::Build(GryPVRFormat::RGBA8888, 4, 4, 1, 1, 0, pixels);
//     GryPVRFormat::Write("logo.pvr", file);

#include <cstdint>
#include <string>
#include <vector>

namespace GryPVRFormat {

constexpr uint32_t kVersion = 0x03525650;
constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kFlagPremultiplied = 2;

// An uncompressed pixel format: channel names in the low word, bit counts in
// the high word.
constexpr uint64_t Channels(const char (&names)[5], uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return uint64_t(uint8_t(names[0])) | uint64_t(uint8_t(names[1])) << 8 |
           uint64_t(uint8_t(names[2])) << 16 | uint64_t(uint8_t(names[3])) << 24 | uint64_t(b0) << 32 |
           uint64_t(b1) << 40 | uint64_t(b2) << 48 | uint64_t(b3) << 56;
}

constexpr uint64_t PVRTC_2BPP_RGB = 0, PVRTC_2BPP_RGBA = 1, PVRTC_4BPP_RGB = 2, PVRTC_4BPP_RGBA = 3;
constexpr uint64_t DXT1 = 7, DXT3 = 9, DXT5 = 11;
constexpr uint64_t RGBA8888 = Channels("rgba", 8, 8, 8, 8);
constexpr uint64_t RGBA4444 = Channels("rgba", 4, 4, 4, 4);
constexpr uint64_t RGBA5551 = Channels("rgba", 5, 5, 5, 1);
constexpr uint64_t RGB888 = Channels("rgb\0", 8, 8, 8, 0);
constexpr uint64_t RGB565 = Channels("rgb\0", 5, 6, 5, 0);
constexpr uint64_t LA88 = Channels("la\0\0", 8, 8, 0, 0);
constexpr uint64_t L8 = Channels("l\0\0\0", 8, 0, 0, 0);
constexpr uint64_t A8 = Channels("a\0\0\0", 8, 0, 0, 0);

#pragma pack(push, 4)
struct Header {
    uint32_t version = kVersion;
    uint32_t flags = 0;
    uint64_t pixelFormat = 0;
    uint32_t colourSpace = 0;
    uint32_t channelType = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t depth = 1;
    uint32_t surfaceCount = 1;
    uint32_t faceCount = 1;
    uint32_t mipCount = 1;
    uint32_t metadataSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(Header) == kHeaderSize);

// A whole file: the header, metadataSize zero bytes of metadata, then data
// (mip-major: for each level, each face).
std::vector<uint8_t> Build(uint64_t pixelFormat, uint32_t width, uint32_t height, uint32_t faces,
                           uint32_t mips, uint32_t flags, const std::vector<uint8_t>& data,
                           uint32_t metadataSize = 0);
bool Write(const std::string& path, const std::vector<uint8_t>& file);

}  // namespace GryPVRFormat
