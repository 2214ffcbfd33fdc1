/*
 * Copies sampler state, hashes it, and maps its filter and wrap numbers to GL constants. The state
 * fields are public, so a direct write leaves the hash out of date until ComputeHash runs;
 * CopyRecord and the copy constructor end with that call, while assignment carries the source's
 * hash over.
 */
#include "GryTextureSampler.h"

#include <GLES2/gl2.h>

#include "GryMurmurHash.h"

GryTextureSampler::GryTextureSampler(const GryTextureSampler& other) {
    *this = other;
    // Recomputed so that a copy has a current hash even if the source's fields were changed
    // without a ComputeHash call.
    ComputeHash();
}

GryTextureSampler& GryTextureSampler::operator=(const GryTextureSampler& other) {
    if (this == &other) return *this;
    m_texture = other.m_texture;
    m_name = other.m_name;
    m_filter0 = other.m_filter0;
    m_magFilter = other.m_magFilter;
    m_minFilter = other.m_minFilter;
    m_wrapS = other.m_wrapS;
    m_wrapT = other.m_wrapT;
    m_wrapR = other.m_wrapR;
    for (int i = 0; i < 4; ++i) {
        m_coords[i] = other.m_coords[i];
        m_border[i] = other.m_border[i];
    }
    m_coordWord = other.m_coordWord;
    m_hash = other.m_hash;
    m_hashValid = other.m_hashValid;
    m_anisotropy = other.m_anisotropy;
    m_flags[0] = other.m_flags[0];
    m_flags[1] = other.m_flags[1];
    m_bias = other.m_bias;
    return *this;
}

// The order of the inputs is part of the result. Texture coordinates are left out, so two samplers
// that differ only in m_coords get equal hashes.
void GryTextureSampler::ComputeHash() {
    GryMurmurHash hash;
    for (int32_t word : {m_filter0, m_magFilter, m_minFilter, m_wrapS, m_wrapT, m_wrapR})
        hash.AddU32(uint32_t(word));
    hash.Add(&m_anisotropy, 4);
    hash.AddU32(uint32_t(m_bias));
    hash.Add(m_flags, 2);
    hash.Add(m_border, 16);
    m_hash = hash.Finish();
    m_hashValid = 1;
}

uint32_t GryTextureSampler::GLFilter(int32_t filter) {
    static const uint32_t kFilters[] = {GL_NEAREST,
                                        GL_NEAREST,
                                        GL_LINEAR,
                                        GL_NEAREST_MIPMAP_NEAREST,
                                        GL_LINEAR_MIPMAP_NEAREST,
                                        GL_NEAREST_MIPMAP_LINEAR,
                                        GL_LINEAR_MIPMAP_LINEAR};
    // Values outside 0 to 6 fall back to linear: 4 gives GL_LINEAR_MIPMAP_NEAREST, 7 and -1 give
    // GL_LINEAR.
    return filter >= 0 && filter < 7 ? kFilters[filter] : GL_LINEAR;
}

uint32_t GryTextureSampler::GLWrap(int32_t wrap) {
    static const uint32_t kWraps[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT};
    // The range check guards the table; 3 or a negative value gives GL_REPEAT.
    return wrap >= 0 && wrap < 3 ? kWraps[wrap] : GL_REPEAT;
}

void GryTextureSampler::CopyRecord(const GryTextureSamplerRecord& stored) {
    m_filter0 = stored.states[0];
    m_magFilter = stored.states[1];
    m_minFilter = stored.states[2];
    m_wrapS = stored.states[3];
    m_wrapT = stored.states[4];
    m_wrapR = stored.states[5];
    for (int c = 0; c < 4; ++c) {
        m_coords[c] = stored.coords[c];
        m_border[c] = stored.border[c];
    }
    m_coordWord = stored.coordWord;
    m_anisotropy = stored.anisotropy;
    m_flags[0] = stored.flags[0];
    m_flags[1] = stored.flags[1];
    m_bias = stored.bias;
    // The record's own hash is ignored and a new one is taken from the copied fields.
    ComputeHash();
}
