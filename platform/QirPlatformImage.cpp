#include "QirPlatformImage.h"

#include <png.h>

#include <cstring>

#include "NuvFileBuffer.h"
#include "NuvLog.h"

namespace {
// Larger images are refused rather than allocated.
constexpr uint64_t kMaxPixelBytes = uint64_t(1) << 28;
}  // namespace

QirPlatformImage::QirPlatformImage(const char* path) : m_path(path ? path : "") {}

QirPlatformImage* QirPlatformImage::Create(const char* path) {
    return new QirPlatformImage(path);
}

void QirPlatformImage::Release(QirPlatformImage* image) {
    delete image;
}

bool QirPlatformImage::DecodePNG(const void* data, size_t size, int& width, int& height,
                                 NuvVector<uint8_t>& pixels) {
    if (!data || size == 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    image.format = PNG_FORMAT_RGBA;
    const uint64_t stride = uint64_t(image.width) * 4;
    const uint64_t total = stride * uint64_t(image.height);
    if (image.width == 0 || image.height == 0 || total > kMaxPixelBytes) {
        png_image_free(&image);
        return false;
    }
    NuvVector<uint8_t> decoded;
    decoded.resize((size_t)total);
    // A negative stride writes the rows bottom-up: the last row of the image first.
    if (!png_image_finish_read(&image, nullptr, decoded.data(), -(png_int_32)stride, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // Drawn over a cleared area with no alpha kept: colours are weighted by
    // their alpha and the fourth byte carries nothing.
    for (size_t i = 0; i < decoded.size(); i += 4) {
        const unsigned alpha = decoded[i + 3];
        if (alpha != 255) {
            decoded[i + 0] = (uint8_t)((decoded[i + 0] * alpha + 127) / 255);
            decoded[i + 1] = (uint8_t)((decoded[i + 1] * alpha + 127) / 255);
            decoded[i + 2] = (uint8_t)((decoded[i + 2] * alpha + 127) / 255);
        }
        decoded[i + 3] = 255;
    }
    width = (int)image.width;
    height = (int)image.height;
    pixels.swap(decoded);
    return true;
}

int QirPlatformImage::Load() {
    NuvFileBuffer file;
    if (!file.Load(m_path.c_str())) return 0;
    int width = 0, height = 0;
    NuvVector<uint8_t> decoded;
    if (!DecodePNG(file.GetData(), file.GetSize(), width, height, decoded)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "QirPlatformImage: cannot decode %s", m_path.c_str());
        return 0;
    }
    if (!m_pixels.Resize(decoded.size())) return 0;
    std::memcpy(m_pixels.GetBuffer(), decoded.data(), decoded.size());
    m_width = width;
    m_height = height;
    m_stride = 4 * width;
    return 1;
}
