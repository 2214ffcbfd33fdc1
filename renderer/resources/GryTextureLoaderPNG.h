#pragma once
// PNG files through libpng: grey, grey+alpha, RGB, RGBA and palette images
// (with tRNS: RGBA8888, else RGB888); 16-bit samples are cut to 8 bits and
// 1/2/4-bit samples unpacked to one byte each, values kept. Rows are stored
// bottom-up, as GL expects. Registered under "png".

#include "GryTextureLoader.h"

class GryTextureLoaderPNG : public GryTextureLoader {
public:
    bool Load(int heap, const char* path, GryTextureOGLES2* texture) override;
    bool LoadWithPalette(int, const char*, const char*, GryTextureOGLES2*) override { return false; }
};
