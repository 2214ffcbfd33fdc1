#pragma once
// PVR version 3 files: uncompressed RGBA8888, RGBA4444, RGB888, LA88 and L8
// images and, on GPUs that sample them, PVRTC; six faces make a cube map.
// Grey "l" and "la" files can be expanded through a palette file (three bytes
// an entry) into RGB888 and RGBA8888. Registered under "pvr".

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GryTextureLoader.h"

class GryTextureLoaderPVRT : public GryTextureLoader {
public:
    bool Load(int heap, const char* path, GryTextureOGLES2* texture) override;
    bool LoadWithPalette(int heap, const char* path, const char* palettePath,
                         GryTextureOGLES2* texture) override;

    // Creates the texture from a whole file image; false when it is not one
    // the loader takes.
    static bool Parse(const std::vector<uint8_t>& file, GryTextureOGLES2* texture);
    // Rewrites an "l" or "la" image through the palette; other images stay.
    static bool ApplyPalette(std::vector<uint8_t>& file, const std::vector<uint8_t>& palette);
    // Support class of a texture format: 0 not loadable, 1 uncompressed,
    // 2 compressed and sampled by the GPU, 3 compressed and not sampled.
    static int SupportClass(int32_t format);
};
