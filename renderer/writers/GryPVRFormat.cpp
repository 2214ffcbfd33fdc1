/*
 * Builds a texture file in memory, as header, metadata and pixel data in that order, and writes
 * finished bytes to disk. Build does not compare the data's size with the dimensions.
 */
#include "GryPVRFormat.h"

#include <cstdio>
#include <cstring>

namespace GryPVRFormat {

std::vector<uint8_t> Build(uint64_t pixelFormat, uint32_t width, uint32_t height, uint32_t faces,
                           uint32_t mips, uint32_t flags, const std::vector<uint8_t>& data,
                           uint32_t metadataSize) {
    Header header;
    header.flags = flags;
    header.pixelFormat = pixelFormat;
    header.width = width;
    header.height = height;
    header.faceCount = faces;
    header.mipCount = mips;
    header.metadataSize = metadataSize;
    // The metadata area is zero-filled; with size 0 the data follows the header directly.
    std::vector<uint8_t> file(kHeaderSize + metadataSize, 0);
    std::memcpy(file.data(), &header, kHeaderSize);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

bool Write(const std::string& path, const std::vector<uint8_t>& file) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Closing comes first so it happens even after a short write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace GryPVRFormat
