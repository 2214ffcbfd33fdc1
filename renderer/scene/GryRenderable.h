#pragma once
// The unit the renderer draws: one mesh with one material, a world transform,
// a sort layer and simple lighting values.

#include <cstdint>

#include "GryHashedString.h"

class GryRenderable {
public:
    GryRenderable();
    virtual ~GryRenderable();
    GryRenderable(const GryRenderable&) = delete;
    GryRenderable& operator=(const GryRenderable&) = delete;

    static void SetSortOrder(int32_t layer, GryRenderable* renderable) {
        renderable->m_layer = int16_t(layer);
    }
    int16_t GetLayer() const { return m_layer; }
    // Sort bucket of the material: 2 opaque, 1 blended, 0 never drawn.
    uint32_t GetBucket() const;
    // Source hash of the material's shader (0 without one).
    uint32_t GetShaderSourceHash() const;

    GryHashedString m_name;
    int16_t m_layer = 0;
    uint8_t m_enabled = 1;
    int16_t m_nodeIndex = -1;
    const float* m_worldMatrix = nullptr;
    uint8_t m_rebind = 0;
};
