#pragma once
// The frame's draw list: entries of a 64-bit key, a renderable and a camera,
// sorted descending and drawn opaque first, then blended. Entries borrow their
// renderable and camera until Clear.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "GryRenderKey.h"
#include "NuvVector.h"

class GryCamera;
class GryMesh;
class GryRenderInterface;

class GryRenderQueue {
public:
    struct Entry {
        GryRenderKey key;
        GryRenderable* renderable;
        GryCamera* camera;
    };

    // Picks the default key pair from the device's GPU type.
    GryRenderQueue(GryRenderInterface* renderInterface, uint32_t capacity);
    ~GryRenderQueue();
    GryRenderQueue(const GryRenderQueue&) = delete;
    GryRenderQueue& operator=(const GryRenderQueue&) = delete;

    void SetKeyCallbacks(GryRenderKeyEncode encode, GryRenderKeyDecode decode) {
        m_encode = encode;
        m_decode = decode;
    }
    GryRenderKeyEncode GetEncode() const { return m_encode; }
    GryRenderKeyDecode GetDecode() const { return m_decode; }

    // Depth-sorted: the depth is the distance of the mesh's bounding-sphere
    // centre in front of the camera over (far - near). A mesh whose sphere
    // lies wholly outside the camera's frustum is not queued.
    void Submit(GryRenderable* renderable, GryRenderInterface* renderInterface, GryCamera* camera);
    // Off: every submitted mesh is queued, in view or not (the model warm-up,
    // which must touch everything it is given). On by default.
    void SetCulling(bool cull) { m_cull = cull; }
    // Key {bucket of the material, depth 0, sub-order, layer}.
    void SubmitWithOrder(GryRenderable* renderable, GryRenderInterface* renderInterface, GryCamera* camera,
                         int32_t layer, int32_t subOrder);
    void Sort();
    // Draws the opaque pass (bit 31 of word 1), then the blended pass (bit 30).
    // A run of mergeable renderables (GryRenderable::m_mergeable) next to each
    // other in a pass, with one material and camera, is one draw.
    void Flush();
    void Clear() { m_entries.clear(); }
    // One frame: the scene's items sorted and drawn, then the overlay's (the
    // UI) over a cleared depth and stencil buffer. Nothing of the scene, in
    // any layer or bucket, draws over the overlay or fails its depth test.
    void DrawSceneThenOverlay(const std::function<void()>& submitScene,
                              const std::function<void()>& submitOverlay);

    const NuvVector<Entry>& GetEntries() const { return m_entries; }
    // The entries drawn since the last call (a merged draw counts each of
    // its entries), and the count starts again.
    uint32_t TakeEntriesDrawn() {
        const uint32_t drawn = m_entriesDrawn;
        m_entriesDrawn = 0;
        return drawn;
    }

private:
    // A draw made of several mergeable renderables, kept from frame to frame.
    struct Merged {
        std::unique_ptr<GryRenderable> renderable;
        std::shared_ptr<GryMesh> mesh;
        uint32_t capacity = 0;  // vertices
        bool used = false;      // by a draw of this flush
    };

    void Append(const GryRenderKeyInput& input, GryCamera* camera);
    // The draw for the run of mergeable entries that m_draws[first] heads (they
    // are marked taken), or null when none joins it.
    GryRenderable* Merge(size_t first);
    // Appends the renderable's vertices, placed, to m_staging; false (nothing
    // appended) when its scissor box would cut them or its mesh cannot merge.
    bool Stage(const GryRenderable& renderable);

    NuvVector<Entry> m_entries;
    bool m_cull = true;
    struct Box {
        float low[2], high[2];
    };
    std::vector<const Entry*> m_draws;
    struct Bounds {
        Box box;
        bool known = false;
    };
    std::vector<uint8_t> m_taken;  // drawn within an earlier entry's run
    std::vector<Bounds> m_bounds;  // each entry's extent, found when first asked
    std::vector<size_t> m_run;
    std::vector<size_t> m_passed;  // entries the run has gone past
    std::vector<Merged> m_merged;
    std::vector<uint8_t> m_staging;
    uint32_t m_entriesDrawn = 0;
    GryRenderInterface* m_renderInterface;
    GryRenderKeyEncode m_encode;
    GryRenderKeyDecode m_decode;
};
