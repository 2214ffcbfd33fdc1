#pragma once

#include <cstddef>
#include <cstdint>

// Software decoding of PVRTC (version 1, 2 and 4 bits per pixel) for GPUs that
// cannot sample it. Output pixels are RGBA8888, row-major.

struct GryCompressedLevel {
    int32_t format = 0;  // texture format 19..22
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

struct GryDecodedLevel {
    int32_t format = 0;         // 6 (RGBA8888) once decoded
    uint8_t* pixels = nullptr;  // width * height * 4 bytes; free with NuvMemFree
    uint32_t size = 0;
};

// Bytes of compressed data a level of this size occupies once padded to the
// format's minimum (16 x 8 pixels at 2 bpp, 8 x 8 at 4 bpp).
size_t PVRTCPaddedLevelBytes(bool twoBitMode, uint32_t width, uint32_t height);

// Where block (x, y) of a blocksX x blocksY grid (powers of two) sits in a
// level, in blocks: the bits of y and x interleaved from the lowest upward (y
// first) for as many bits as the smaller side needs, then the remaining high
// bits of the longer side.
uint32_t PVRTCBlockIndex(uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y);

// Decodes one level into `out` (width * height * 4 bytes) and returns the
// compressed bytes consumed. `data` must hold PVRTCPaddedLevelBytes bytes.
uint32_t DecompressPVRTC(const void* data, bool twoBitMode, uint32_t width, uint32_t height, uint8_t* out);

// The texture loader's entry: decodes a level of format 19/20 (2 bpp) or
// 21/22 (4 bpp) into newly allocated RGBA8888 pixels from `heap`. Refuses other
// formats, empty sizes and data shorter than the padded level.
bool DecodePVRTCLevel(int heap, uint32_t width, uint32_t height, const GryCompressedLevel& in,
                      GryDecodedLevel& out);
