// Sort keys and the order the queue draws in.
#include <gtest/gtest.h>

#include <memory>

#include "GryCamera.h"
#include "GryMesh.h"
#include "GryRenderKey.h"
#include "GryRenderQueue.h"
#include "GryRenderable.h"

namespace {
GryRenderKeyInput Key(uint32_t bucket, float depth, int subOrder, int layer) {
    GryRenderKeyInput input;
    input.bucket = bucket;
    input.depth = depth;
    input.subOrder = uint16_t(subOrder);
    input.layer = layer;
    return input;
}
// Whether a is drawn before b (descending keys).
bool DrawnBefore(GryRenderKey a, GryRenderKey b) {
    return a.Value() > b.Value();
}
}  // namespace

TEST(GryRenderKey, OrderTable) {
    // Lower layer first; sub-orders -1 before -2; layer -200 wraps onto 56.
    EXPECT_TRUE(DrawnBefore(EncodeSortKey(Key(2, 0, 0, 3)), EncodeSortKey(Key(2, 0, 0, 5))));
    EXPECT_TRUE(DrawnBefore(EncodeSortKey(Key(2, 0, 0, 0)), EncodeSortKey(Key(2, 0, 0, 32))));
    EXPECT_TRUE(DrawnBefore(EncodeSortKey(Key(1, 0, -1, 0)), EncodeSortKey(Key(1, 0, -2, 0))));
    EXPECT_EQ(EncodeSortKey(Key(2, 0, 0, -200)).word1, EncodeSortKey(Key(2, 0, 0, 56)).word1);
    EXPECT_EQ(EncodeSortKey(Key(2, 0, 0, 0)).word1, (128u << 16) | (2u << 30));
    // Opaque before blended; bucket 0 has neither pass bit.
    EXPECT_TRUE(DrawnBefore(EncodeSortKey(Key(2, 0, 0, 127)), EncodeSortKey(Key(1, 0, 0, -127))));
    EXPECT_EQ(EncodeSortKey(Key(0, 0.5f, 0, 0)).word1 >> 30, 0u);

    // Depth: 1.0 wraps to 0; 1.25 equals 0.25; negative saturates at 0.
    EXPECT_EQ(EncodeSortKey(Key(2, 1.0f, 0, 0)).word0, 0u);
    EXPECT_EQ(EncodeSortKey(Key(2, 1.25f, 0, 0)).word0, EncodeSortKey(Key(2, 0.25f, 0, 0)).word0);
    EXPECT_EQ(EncodeSortKey(Key(2, -3.0f, 0, 0)).word0, 0u);
    EXPECT_EQ(GryRenderKeyDepthBits(0.5f), 0x800000u);

    // Blended at 0.2 and 0.8: the application's pair draws far first, the
    // immediate default near first.
    EXPECT_TRUE(DrawnBefore(EncodeSortKey(Key(1, 0.8f, 0, 0)), EncodeSortKey(Key(1, 0.2f, 0, 0))));
    EXPECT_TRUE(
        DrawnBefore(GryEncodeImmediateKey(Key(1, 0.2f, 0, 0)), GryEncodeImmediateKey(Key(1, 0.8f, 0, 0))));
    EXPECT_TRUE(
        DrawnBefore(GryEncodeImmediateKey(Key(2, 0.8f, 0, 0)), GryEncodeImmediateKey(Key(2, 0.2f, 0, 0))));

    const GryRenderKeyInput back = DecodeSortKey(EncodeSortKey(Key(1, 0.25f, 7, -3)));
    EXPECT_EQ(back.subOrder, 7);
    EXPECT_EQ(back.layer, -3);
    EXPECT_EQ(back.bucket, 1u);
    EXPECT_NEAR(back.depth, 0.75f, 1e-6f);
}

// A mesh whose bounding sphere lies wholly outside the camera's view is left
// out of the frame; anything that may show a pixel stays.
TEST(GryRenderQueue, SubmitLeavesOutMeshesWhollyOutsideTheView) {
    struct Case {
        const char* what;
        NuvVector3 centre;  // world position of the mesh's origin
        float radius;
        float scale;  // uniform scale of the placement
        bool skinned;
        bool drawn;
    };
    const Case cases[] = {
        {"in front", {0, 0, -20}, 1.0f, 1.0f, false, true},
        {"behind the eye", {0, 0, 20}, 1.0f, 1.0f, false, false},
        {"far above", {0, 40, -20}, 1.0f, 1.0f, false, false},
        {"above, its edge reaching in", {0, 12, -20}, 1.0f, 1.0f, false, true},
        {"above, scaled up to reach in", {0, 14, -20}, 1.0f, 4.0f, false, true},
        {"beyond the far plane", {0, 0, -150}, 10.0f, 1.0f, false, false},
        {"no sphere", {0, 0, 20}, 3.4028235e38f, 1.0f, false, true},
        {"skinned part", {0, 0, 20}, 1.0f, 1.0f, true, true},
    };
    static const uint16_t kNodes[] = {0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool updated : {false, true}) {
            GryCamera camera;
            camera.SetOrthographic(0);
            camera.SetPerspective(1.0f, 100.0f, 90.0f, 60.0f, 0.0f);
            camera.m_eye = {0.0f, 0.0f, 0.0f};
            camera.m_target = {0.0f, 0.0f, -10.0f};
            if (updated) camera.Update();
            GryRenderable renderable;
            renderable.m_mesh = GryMesh::Create("mesh", 0);
            renderable.m_mesh->m_sphere[3] = c.radius;
            float world[16] = {c.scale, 0, 0,       0, 0,          c.scale,    0,          0,
                               0,       0, c.scale, 0, c.centre.x, c.centre.y, c.centre.z, 1};
            renderable.m_worldMatrix = world;
            if (c.skinned) {
                renderable.m_nodeIndexList = kNodes;
                renderable.m_nodeIndex = 0;
            }
            GryRenderQueue queue(nullptr, 4);
            queue.Submit(&renderable, nullptr, &camera);
            // A camera that was never updated has no view to test against.
            EXPECT_EQ(queue.GetEntries().size(), updated && !c.drawn ? 0u : 1u) << "updated " << updated;
        }
    }
}
