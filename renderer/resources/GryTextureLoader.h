/*
 * Implementations read an image file and pass its pixels to the given texture, with false for a
 * failed load.
 */
#pragma once
// A texture-file decoder, registered by file extension.

class GryTextureOGLES2;

class GryTextureLoader {
public:
    virtual bool Load(int heap, const char* path, GryTextureOGLES2* texture) = 0;
    virtual bool LoadWithPalette(int heap, const char* path, const char* palettePath,
                                 GryTextureOGLES2* texture) = 0;
    virtual ~GryTextureLoader() = default;
};
