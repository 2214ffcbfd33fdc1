// Sort keys and the order the queue draws in.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "GryCamera.h"
#include "GryDefaultMaterials.h"
#include "GryMaterial.h"
#include "GryShaderOGLES2.h"
#include "SceneFixture.h"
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

using zovtest::RendererFiles;

namespace {
// Squares of one mergeable kind (red) and plain ones (blue) queued in order
// on a pixel camera over the whole surface (y up).
class MergeScene {
public:
    MergeScene() {
        zovtest::WriteColourShaders(files);
        red = Material("merge_red", {1.0f, 0.0f, 0.0f, 1.0f});
        blue = Material("merge_blue", {0.0f, 0.0f, 1.0f, 1.0f});
        camera.SetOrthographic(1);
        camera.m_eye = {0, 0, 1};
        camera.m_target = {0, 0, 0};
        camera.SetOrthographicExtents(-1.0f, 1.0f, 0.0f, 1136.0f, 0.0f, 640.0f);
        camera.Update();
    }
    std::shared_ptr<GryMaterial> Material(const char* name, std::array<float, 4> rgba) {
        GryMaterialDesc desc;
        desc.vertexPath = "shaders/colour.vert";
        desc.fragmentPath = "shaders/colour.frag";
        auto material =
            files.renderer.Root().GetResourceManager()->Load<GryMaterial>(GryHashedString(name, 1), desc);
        material->SetValue(material->GetParameterHandle("colour"), rgba.data());
        GryDepthStencilState depth;
        depth.SetDepthEnable(0);
        depth.SetDepthWriteEnable(0);
        material->SetDepthStencilState(depth);
        return material;
    }
    // A unit square of two triangles placed at (x, y) with side `size`.
    GryRenderable& Square(float x, float y, float size, bool isRed) {
        auto mesh = GryMesh::Create("square", 0);
        GryMesh::AddInterleavedStreams(*mesh, {{GRY_VERTEX_POSITION, 2, 0}}, 6, 6, nullptr);
        const float corners[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        GryBufferOGLES& buffer = *mesh->m_streams[0]->buffer;
        std::memcpy(buffer.Lock(1, 0, 0), corners, sizeof corners);
        buffer.Unlock(1);
        mesh->m_primitiveType = GryMesh::PRIMITIVE_TRIANGLES;
        mesh->m_primitiveCount = 2;
        auto& square = squares.emplace_back(std::make_unique<Square_>());
        square->world = {size, 0, 0, 0, 0, size, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
        square->renderable.SetMesh(mesh);
        square->renderable.SetMaterial(isRed ? red : blue);
        square->renderable.m_worldMatrix = square->world.data();
        square->renderable.m_mergeable = isRed;
        return square->renderable;
    }
    // The frame with the squares in the order made, and its draws.
    std::shared_ptr<GryBufferCaptureOGLES> Frame(int& draws) {
        GryGL::CallLog calls;
        GryGL::SetRecorder(&calls);
        auto capture = files.renderer.QueuedFrame([&] {
            int order = 1000;
            for (auto& square : squares)
                files.renderer.Root().GetRenderQueue()->SubmitWithOrder(&square->renderable, nullptr, &camera,
                                                                        0, order--);
        });
        GryGL::SetRecorder(nullptr);
        draws = calls.Count("glDrawArrays");
        return capture;
    }

    struct Square_ {
        std::array<float, 16> world;
        GryRenderable renderable;
    };
    RendererFiles files;
    std::shared_ptr<GryMaterial> red, blue;
    GryCamera camera;
    std::vector<std::unique_ptr<Square_>> squares;
};
}  // namespace

// Mergeable squares of one material draw as one where the picture stays the
// same: never moved before a draw they cover, nor when their scissor box cuts
// them. Each case's frame equals the frame drawn one square at a time.
TEST(GryRenderQueue, MergeableRunsDrawAsOneWithoutChangingThePicture) {
    struct Case {
        const char* what;
        std::function<void(MergeScene&)> build;
        int draws;
    };
    const Case cases[] = {
        {"three apart, a blue one between",
         [](MergeScene& s) {
             s.Square(10, 10, 50, true);
             s.Square(200, 10, 50, false);
             s.Square(100, 100, 50, true);
             s.Square(300, 300, 20, true);
         },
         2},
        {"the last red one lies over the blue one",
         [](MergeScene& s) {
             s.Square(10, 10, 50, true);
             s.Square(200, 10, 80, false);
             s.Square(100, 100, 50, true);
             s.Square(220, 30, 20, true);
         },
         3},
        {"red ones with materials of their own that draw alike",
         [](MergeScene& s) {
             s.Square(10, 10, 50, true);
             s.Square(100, 10, 50, true).SetMaterial(s.Material("merge_red_again", {1.0f, 0.0f, 0.0f, 1.0f}));
             s.Square(200, 10, 50, true).SetMaterial(s.Material("merge_dark_red", {0.5f, 0.0f, 0.0f, 1.0f}));
         },
         2},
        {"a scissor box cutting one, another holding one whole",
         [](MergeScene& s) {
             s.Square(10, 10, 50, true);
             GryRenderable& cut = s.Square(100, 10, 50, true);
             cut.m_scissorEnabled = 1;
             const float half[4] = {100, 10, 125, 60};
             std::copy(half, half + 4, cut.m_scissor);
             GryRenderable& whole = s.Square(200, 10, 50, true);
             whole.m_scissorEnabled = 1;
             const float around[4] = {190, 0, 260, 70};
             std::copy(around, around + 4, whole.m_scissor);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MergeScene scene;
        c.build(scene);
        int merged = 0, apart = 0;
        auto withMerging = scene.Frame(merged);
        for (auto& square : scene.squares) square->renderable.m_mergeable = false;
        auto oneByOne = scene.Frame(apart);
        EXPECT_EQ(merged, c.draws);
        EXPECT_EQ(apart, int(scene.squares.size()));
        ASSERT_TRUE(withMerging && oneByOne);
        EXPECT_EQ(0, std::memcmp(withMerging->GetData(), oneByOne->GetData(),
                                 size_t(withMerging->GetWidth()) * size_t(withMerging->GetHeight()) * 4));
        EXPECT_EQ(zovtest::PixelAt(*withMerging, 20, 30)[0], 255) << "the first square is drawn";
        // The cut square keeps its scissor: its right half stays clear.
        if (scene.squares[1]->renderable.m_scissorEnabled) {
            EXPECT_EQ(zovtest::PixelAt(*withMerging, 110, 30)[0], 255);
            EXPECT_NE(zovtest::PixelAt(*withMerging, 140, 30)[0], 255);
        }
    }
}
