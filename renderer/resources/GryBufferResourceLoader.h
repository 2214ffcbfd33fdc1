/*
 * Supplies the buffer-specific steps of a generic named-resource loader, with one descriptor that
 * serves for either a vertex or an index buffer.
 */
#pragma once
// GPU buffers by name (mesh streams share them).

#include <cstdint>

#include "GryBufferOGLES.h"
#include "GryResourceLoader.h"

// The buffer loader's parameter record.
struct GryBufferDesc {
    const void* vertexData = nullptr;
    const void* indexData = nullptr;
    uint32_t vertexSize = 0;
    uint32_t indexSize = 0;
    int32_t usage = 0;
    const GryBufferSource* source = nullptr;
    // Nonzero makes Load use indexData and indexSize; zero makes it use the vertex pair.
    uint8_t index = 0;
};

class GryBufferResourceLoader : public GryResourceLoader<GryBufferOGLES, GryBufferDesc> {
public:
    GryBufferOGLES* Load(const GryBufferDesc& desc) override;
    GryBufferOGLES* CreateVariant(GryBufferOGLES* existing, const GryBufferDesc& desc) override;
    bool OnRelease(const GryHashedString&, GryBufferOGLES* buffer) override {
        if (buffer) buffer->Release();
        return true;
    }
    bool Reload(const GryHashedString&, GryBufferOGLES* buffer) override {
        // A name registered without a buffer reports failure.
        return buffer && buffer->Reload();
    }
};
