#pragma once
// A renderer texture: a description of the image and one GL texture object,
// made from pixels in memory or by a file loader (GryTextureLoaderRegistry).
//
//     GryTextureOGLES2 t;
//     t.CreateFromMemory(GRY_TEXTURE_RGBA8888, 3, 3, pixels, 0);   // 36 bytes, one level

#include <cstddef>
#include <cstdint>

#include "NuvString.h"
#include "NuvVector.h"

enum GryTextureFormat : int32_t {
    GRY_TEXTURE_A8 = 1,
    GRY_TEXTURE_L8 = 2,
    GRY_TEXTURE_LA88 = 3,
    GRY_TEXTURE_RGB888 = 4,
    GRY_TEXTURE_RGBA8888 = 6,
    GRY_TEXTURE_RGBA4444 = 9,
    GRY_TEXTURE_RGBA5551 = 11,
    GRY_TEXTURE_RGB565 = 12,
    GRY_TEXTURE_DXT1 = 14,
    GRY_TEXTURE_DXT3 = 15,
    GRY_TEXTURE_DXT5 = 16,
    GRY_TEXTURE_PVRTC_2BPP_RGB = 19,
    GRY_TEXTURE_PVRTC_2BPP_RGBA = 20,
    GRY_TEXTURE_PVRTC_4BPP_RGB = 21,
    GRY_TEXTURE_PVRTC_4BPP_RGBA = 22,
    GRY_TEXTURE_ETC1 = 25,
    GRY_TEXTURE_ATC_RGB = 28,
    GRY_TEXTURE_ATC_RGBA_EXPLICIT = 29,
    GRY_TEXTURE_ATC_RGBA_INTERPOLATED = 30,
};

struct GryTextureDesc {
    static constexpr uint8_t kPremultipliedAlpha = 0x20;
    // Every texel has full alpha (set by loaders that saw the pixels).
    static constexpr uint8_t kOpaque = 0x40;
    static constexpr int32_t kType2D = 2;
    static constexpr int32_t kTypeCube = 4;

    uint8_t flag0 = 1;
    uint8_t flag1 = 1;
    uint32_t mipCount = 1;
    uint32_t faceCount = 1;
    uint32_t surfaceCount = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint8_t flags = 0;
    int32_t type = kType2D;
    int32_t format = 0;

    // True when no texel can be less than fully opaque: the format has no
    // alpha, or the loader found none below full.
    bool IsOpaque() const {
        switch (format) {
            case GRY_TEXTURE_L8:
            case GRY_TEXTURE_RGB888:
            case GRY_TEXTURE_RGB565:
            case GRY_TEXTURE_PVRTC_2BPP_RGB:
            case GRY_TEXTURE_PVRTC_4BPP_RGB:
            case GRY_TEXTURE_ETC1:
            case GRY_TEXTURE_ATC_RGB:
                return true;
            default:
                return (flags & kOpaque) != 0;
        }
    }
};

// One face of one mip level; arrays of these are mip-major.
struct GryTextureLevel {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

class GryTextureOGLES2 {
public:
    GryTextureOGLES2() = default;
    virtual ~GryTextureOGLES2();
    GryTextureOGLES2(const GryTextureOGLES2&) = delete;
    GryTextureOGLES2& operator=(const GryTextureOGLES2&) = delete;

    // One level of width x height pixels; keep = 1 retains a copy for reloads.
    virtual bool CreateFromMemory(int32_t format, uint32_t width, uint32_t height, const void* pixels,
                                  uint8_t keep);
    virtual bool Create(const GryTextureDesc& desc, const GryTextureLevel* levels);
    virtual void Release();
    virtual bool ReloadRetained();
    // False for a texture that has a GL object already or a format GL ES
    // cannot take from memory.
    virtual bool Upload(const GryTextureDesc& desc, const GryTextureLevel* levels);
    virtual void DeleteGLObject();

    const GryTextureDesc& GetDesc() const { return m_desc; }
    uint32_t GetGLName() const { return m_name; }
    void ClearGLName() { m_name = 0; }
    bool IsPremultiplied() const { return (m_desc.flags & GryTextureDesc::kPremultipliedAlpha) != 0; }
    uint32_t GetTotalSize() const { return m_totalSize; }
    bool IsPowerOfTwo() const;
    bool HasRetainedData() const { return !m_retained.empty(); }
    // State hash of the sampler whose state was written to the GL texture
    // last (0: none yet).
    uint32_t GetAppliedSamplerHash() const { return m_appliedSamplerHash; }
    void SetAppliedSamplerHash(uint32_t hash) { m_appliedSamplerHash = hash; }

    void SetPaths(const char* path, const char* palettePath) {
        m_path = path ? path : "";
        m_palettePath = palettePath ? palettePath : "";
    }
    const NuvString& GetPath() const { return m_path; }
    const NuvString& GetPalettePath() const { return m_palettePath; }

    // Bytes per pixel of an uncompressed format (0 for the others).
    static uint32_t BytesPerPixel(int32_t format);
    // GL format and type of a format, false when GL ES takes no such data.
    static bool GLFormatOf(int32_t format, uint32_t& glFormat, uint32_t& glType, bool& compressed);
    // Next mip dimension: half when above 3, else 1.
    static uint32_t NextLevelSize(uint32_t size) { return size > 3 ? size / 2 : 1; }

private:
    GryTextureDesc m_desc;
    NuvString m_path;
    NuvString m_palettePath;
    uint32_t m_totalSize = 0;
    NuvVector<uint8_t> m_retained;
    uint32_t m_name = 0;
    uint32_t m_appliedSamplerHash = 0;
};
