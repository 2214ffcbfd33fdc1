/*
 * Owns one block of frame-buffer pixels from construction to destruction, when it goes back
 * through NuvMemFree.
 */
#include "GryBufferCaptureOGLES.h"

#include "NuvMem.h"

GryBufferCaptureOGLES::GryBufferCaptureOGLES(uint8_t* pixels, size_t size, int width, int height,
                                             int bitsPerPixel)
    : m_pixels(pixels), m_size(size), m_width(width), m_height(height), m_bitsPerPixel(bitsPerPixel) {}

GryBufferCaptureOGLES::~GryBufferCaptureOGLES() {
    NuvMemFree(m_pixels);
}
