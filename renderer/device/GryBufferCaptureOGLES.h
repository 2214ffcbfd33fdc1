#pragma once
// A read-back of the frame buffer: RGBA bytes, one per channel, rows bottom-up
// as GL returns them. Owns its pixels (freed with NuvMemFree).

#include <cstddef>
#include <cstdint>

class GryBufferCaptureOGLES {
public:
    // Takes ownership of pixels (allocated with NuvMemAlloc).
    GryBufferCaptureOGLES(uint8_t* pixels, size_t size, int width, int height, int bitsPerPixel);
    ~GryBufferCaptureOGLES();
    GryBufferCaptureOGLES(const GryBufferCaptureOGLES&) = delete;
    GryBufferCaptureOGLES& operator=(const GryBufferCaptureOGLES&) = delete;

    const uint8_t* GetData() const { return m_pixels; }
    size_t GetDataSize() const { return m_size; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBitsPerPixel() const { return m_bitsPerPixel; }

private:
    uint8_t* m_pixels;
    size_t m_size;
    int m_width;
    int m_height;
    int m_bitsPerPixel;
};
