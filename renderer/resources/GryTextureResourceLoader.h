#pragma once
// Textures from memory or from files through the texture-loader registry, and
// samplers over them.

#include "GryResourceLoader.h"
#include "GryTextureOGLES2.h"
#include "GryTextureSampler.h"
#include "NuvString.h"

// The texture loader's parameter record.
struct GryTextureSourceDesc {
    NuvString paletteName;
    NuvString fileName;
    NuvString folder;
    NuvString resourceName;
    int32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Non-null: create from these pixels.
    const void* pixels = nullptr;
    uint8_t keep = 0;
};

class GryTextureResourceLoader : public GryResourceLoader<GryTextureOGLES2, GryTextureSourceDesc> {
public:
    GryTextureOGLES2* Load(const GryTextureSourceDesc& desc) override;
    bool Reload(const GryHashedString& name, GryTextureOGLES2* texture) override;

    // Loads the texture's stored paths through the root's registry.
    static bool LoadFromPaths(GryTextureOGLES2* texture);
};

class GryTextureSamplerResourceLoader : public GryResourceLoader<GryTextureSampler, GryTextureSamplerDesc> {
public:
    GryTextureSampler* Load(const GryTextureSamplerDesc& desc) override;
    GryTextureSampler* CreateVariant(GryTextureSampler* existing, const GryTextureSamplerDesc&) override {
        return existing ? new GryTextureSampler(*existing) : nullptr;
    }
};
