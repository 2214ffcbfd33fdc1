#pragma once
// An image file (PNG or JPEG) decoded into 32-bit pixels (R, G, B and a
// fourth byte), bottom row first, four bytes per pixel. Load gives the
// picture as drawn over a cleared black area: opaque (fourth byte 255), the
// colour of a translucent pixel mixed with the black by its alpha. Decode
// gives the file's own samples (the colour not multiplied by the alpha; 255
// where the file has no alpha).

#include "NuvStreamMemory.h"
#include "NuvString.h"
#include "NuvVector.h"

#include <cstdint>

class QirPlatformImage {
public:
    // A new image for the path, not loaded yet.
    static QirPlatformImage* Create(const char* path);
    static void Release(QirPlatformImage* image);

    // Reads the file through the engine file system, decodes it and lays it
    // over black (see above). Returns 1 on success; 0 for an unreadable or
    // undecodable file, keeping the earlier size and pixels.
    int Load();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetStride() const { return m_stride; }
    NuvStreamMemory& GetPixels() { return m_pixels; }
    const NuvString& GetPath() const { return m_path; }

    // Decodes PNG or JPEG bytes (told apart by their signature) into pixels
    // laid out as Load leaves them; false (out untouched) when they are not a
    // usable image.
    static bool Decode(const void* data, size_t size, int& width, int& height, NuvVector<uint8_t>& pixels);
    static bool DecodePNG(const void* data, size_t size, int& width, int& height, NuvVector<uint8_t>& pixels);
    static bool DecodeJPEG(const void* data, size_t size, int& width, int& height,
                           NuvVector<uint8_t>& pixels);

private:
    explicit QirPlatformImage(const char* path);
    ~QirPlatformImage() = default;

    NuvString m_path;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    NuvStreamMemory m_pixels;
};
