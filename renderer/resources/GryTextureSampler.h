#pragma once
// A texture with its filtering and wrapping state. The state hash (over the
// state words, anisotropy, bias, flags and border colour; not the texture)
// lets the draw context skip sampler state it set already.

#include <cstdint>
#include <memory>

#include "GryHashedString.h"
#include "NuvString.h"

class GryTextureOGLES2;

// Filter values: 0 and 1 nearest, 2 linear, 3 nearest-mip-nearest,
// 4 linear-mip-nearest, 5 nearest-mip-linear, 6 linear-mip-linear.
// Wrap values: 0 repeat, 1 clamp to edge, 2 mirrored repeat.
class GryTextureSampler {
public:
    GryTextureSampler() { ComputeHash(); }
    GryTextureSampler(const GryTextureSampler& other);
    GryTextureSampler& operator=(const GryTextureSampler& other);

    void SetTexture(const std::shared_ptr<GryTextureOGLES2>& texture) {
        m_texture = texture;
        ComputeHash();
    }
    const std::shared_ptr<GryTextureOGLES2>& GetTexture() const { return m_texture; }
    void ComputeHash();
    uint32_t GetHash() const { return m_hash; }
    // States, coordinates, border and flags of a container sampler record;
    // the name and the texture stay as they are. Recomputes the hash.
    void CopyRecord(const struct GryTextureSamplerRecord& record);

    static uint32_t GLFilter(int32_t filter);
    static uint32_t GLWrap(int32_t wrap);

    std::shared_ptr<GryTextureOGLES2> m_texture;
    GryHashedString m_name;
    int32_t m_filter0 = 2;
    int32_t m_magFilter = 2;
    int32_t m_minFilter = 1;
    int32_t m_wrapS = 0;
    int32_t m_wrapT = 0;
    int32_t m_wrapR = 0;
    float m_coords[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    int32_t m_coordWord = 0;
    uint32_t m_hash = 0;
    uint32_t m_hashValid = 0;
    float m_anisotropy = 1.0f;
    uint8_t m_flags[2] = {0, 255};
    int32_t m_bias = 0;
    float m_border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The 108-byte sampler layout of model containers.
struct GryTextureSamplerRecord {
    uint8_t runtime[16];
    uint8_t name[12];
    int32_t states[6];
    float coords[4];
    int32_t coordWord;
    uint32_t hash;
    uint32_t hashValid;
    float anisotropy;
    uint8_t flags[2];
    uint8_t pad[2];
    int32_t bias;
    float border[4];
};
static_assert(sizeof(GryTextureSamplerRecord) == 108);

// The sampler loader's parameter record.
struct GryTextureSamplerDesc {
    NuvString paletteName;
    NuvString fileName;
    NuvString folder;
    NuvString resourceName;
    const GryTextureSampler* templateSampler = nullptr;
};
