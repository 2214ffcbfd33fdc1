#pragma once
// The frame's draw list: entries of a 64-bit key, a renderable and a camera,
// sorted descending and drawn opaque first, then blended. Entries borrow their
// renderable and camera until Clear.

#include <cstdint>
#include <functional>

#include "GryRenderKey.h"
#include "NuvVector.h"

class GryCamera;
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
    // Key {bucket of the material, depth 0, sub-order, layer}.
    void SubmitWithOrder(GryRenderable* renderable, GryRenderInterface* renderInterface, GryCamera* camera,
                         int32_t layer, int32_t subOrder);
    void Sort();
    // Draws the opaque pass (bit 31 of word 1), then the blended pass (bit 30).
    void Flush();
    void Clear() { m_entries.clear(); }
    // One frame: the scene's items sorted and drawn, then the overlay's (the
    // UI) over a cleared depth and stencil buffer. Nothing of the scene, in
    // any layer or bucket, draws over the overlay or fails its depth test.
    void DrawSceneThenOverlay(const std::function<void()>& submitScene,
                              const std::function<void()>& submitOverlay);

    const NuvVector<Entry>& GetEntries() const { return m_entries; }

private:
    void Append(const GryRenderKeyInput& input, GryCamera* camera);

    NuvVector<Entry> m_entries;
    GryRenderInterface* m_renderInterface;
    GryRenderKeyEncode m_encode;
    GryRenderKeyDecode m_decode;
};
