#pragma once
// The unit the renderer draws: one mesh with one material, a world transform,
// a sort layer and simple lighting values. Model parts, particle systems, UI
// images, nine-grids and text lines are renderables.

#include <cstdint>
#include <memory>
#include <vector>

#include "GryHashedString.h"
#include "GryShaderParameterList.h"
#include "GryVertexBindingCache.h"

class GryMaterial;
class GryMesh;

class GryRenderable {
public:
    GryRenderable();
    // From a container part record: name, enabled flag, node index, node
    // index list, layer and extra records from the record; the world matrix
    // of the part's node (or the first of worldMatrices for a skinned part).
    GryRenderable(const uint8_t* partRecord, const std::shared_ptr<GryMaterial>& material,
                  const float* worldMatrices, const float* secondaryMatrices);
    virtual ~GryRenderable();
    GryRenderable(const GryRenderable&) = delete;
    GryRenderable& operator=(const GryRenderable&) = delete;

    static void SetSortOrder(int32_t layer, GryRenderable* renderable) {
        renderable->m_layer = int16_t(layer);
    }
    static void SetMaterial(GryRenderable* renderable, const std::shared_ptr<GryMaterial>& material);
    void SetMaterial(const std::shared_ptr<GryMaterial>& material) { SetMaterial(this, material); }
    void SetMesh(const std::shared_ptr<GryMesh>& mesh) {
        m_mesh = mesh;
        m_rebind = 1;
    }

    int16_t GetLayer() const { return m_layer; }
    // Sort bucket of the material: 2 opaque, 1 blended, 0 (also without a
    // material) never drawn.
    uint32_t GetBucket() const;
    // Source hash of the material's shader (0 without one).
    uint32_t GetShaderSourceHash() const;
    // The matrix that places the renderable: the world matrix, or for a
    // skinned part the one at its node index.
    const float* GetPlacement() const;

    GryHashedString m_name;
    std::shared_ptr<GryMesh> m_mesh;
    // Opaque over the whole view: nothing the queue draws before it shows,
    // so the queue leaves those draws out.
    bool m_coversView = false;
    // Writes the stencil (a mask): drawn even where something covers it, as
    // draws after the cover may test what it wrote.
    bool m_writesStencil = false;
    // May be drawn in one draw with the renderables next to it in the queue
    // that share its material and camera and are mergeable too: only its
    // placement and scissor box set it apart from them, and its mesh is a
    // triangle list without indices, a float3 position first in one
    // interleaved buffer with CPU copies. The queue moves the placement into
    // the positions; one that its scissor box would cut draws alone.
    bool m_mergeable = false;
    int16_t m_layer = 0;
    const uint16_t* m_nodeIndexList = nullptr;
    uint8_t m_enabled = 1;
    int16_t m_nodeIndex = -1;
    const float* m_worldMatrix = nullptr;
    const float* m_secondaryTransform;
    std::shared_ptr<GryMaterial> m_material;
    GryHashedString m_ambientName{"ambient_light", 0};
    float m_ambientColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GryHashedString m_directionalName{"directional_light", 0};
    float m_lightColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_lightDirection[3] = {0.0f, -1.0f, 0.0f};
    std::vector<uint8_t> m_partRecords;
    uint8_t m_rebind = 0;
    // When set, the renderable draws only inside its scissor box: two
    // opposite corners (x0, y0, x1, y1) of a rectangle in the plane z = 0 of
    // world space, which the camera it is drawn with projects onto the view.
    uint8_t m_scissorEnabled = 0;
    float m_scissor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const uint8_t* m_partRecord = nullptr;
    GryVertexBindingCache m_bindings;
    std::weak_ptr<GryShaderParameterList> m_objectList;
    GryParameterValueBuffer m_objectValues;
};
