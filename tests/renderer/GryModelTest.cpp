// Meshes and models: streams, world matrices, visibility.
#include <gtest/gtest.h>

#include "GryShaderOGLES2.h"
#include "SceneFixture.h"
#include "ZovLogCapture.h"

using zovtest::RendererFiles;
namespace L = GryContainerLayout;

TEST(GryMesh, StreamsAndInterleaving) {
    zovtest::HeadlessRenderer renderer;
    auto mesh = GryMesh::Create("mesh", 0);
    const uint8_t bytes[8 * 3] = {};
    // 3-byte and 2-byte elements: offsets 0 and 4, vertex size 8.
    GryMesh::AddInterleavedStreams(*mesh, {{GRY_VERTEX_COLOUR, 30, 0}, {GRY_VERTEX_TEXCOORD, 29, 0}}, 3, 1,
                                   bytes);
    ASSERT_EQ(mesh->m_streams.size(), 2u);
    EXPECT_EQ(mesh->m_streams[0]->offset, 0);
    EXPECT_EQ(mesh->m_streams[1]->offset, 4);
    EXPECT_EQ(mesh->m_streams[1]->stride, 8u);
    EXPECT_EQ(mesh->m_streams[0]->buffer, mesh->m_streams[1]->buffer);
    EXPECT_EQ(mesh->m_streams[0]->buffer->GetSize(), 24u);
    EXPECT_EQ(mesh->m_streamMask, (1u << GRY_VERTEX_COLOUR) | (1u << GRY_VERTEX_TEXCOORD));
    EXPECT_EQ(mesh->FindStream(GRY_VERTEX_TEXCOORD, 0), mesh->m_streams[1].get());
    EXPECT_EQ(mesh->FindStream(GRY_VERTEX_TEXCOORD, 1), nullptr);

    const uint16_t indices[3] = {0, 1, 2};
    EXPECT_NE(GryMesh::AddStream(*mesh, 5, 0, 3, 36, 1, 0, indices), nullptr);
    EXPECT_EQ(GryMesh::AddStream(*mesh, 5, 0, 3, 36, 1, 0, indices), nullptr) << "one index stream";
    EXPECT_EQ(mesh->m_indexStream->stride, 2u);

    // Sizes past a buffer's 32 bits add no stream (they used to wrap to a
    // few bytes under a count of a billion).
    zovtest::LogCapture log;
    const size_t streams = mesh->m_streams.size();
    EXPECT_EQ(GryMesh::AddStream(*mesh, GRY_VERTEX_POSITION, 0, 0x40000001u, 2, 1, 4, bytes), nullptr);
    GryMesh::AddInterleavedStreams(*mesh, {{GRY_VERTEX_COLOUR, 30, 0}, {GRY_VERTEX_TEXCOORD, 29, 0}},
                                   0x20000000u, 1, bytes);
    EXPECT_EQ(mesh->m_streams.size(), streams);
    EXPECT_TRUE(log.Contains("Mesh stream of 1073741825 elements of 4 bytes is too large for a buffer"));

    // A clone has its own buffers; streams that shared one still share one.
    auto clone = GryMesh::Clone(*mesh, 0);
    EXPECT_NE(clone->m_streams[0]->buffer, mesh->m_streams[0]->buffer);
    EXPECT_EQ(clone->m_streams[0]->buffer, clone->m_streams[1]->buffer);
    EXPECT_NE(clone->m_indexStream->buffer, mesh->m_indexStream->buffer);
}

TEST(GryModel, WorldMatricesVisibilityAndOffsets) {
    RendererFiles files;
    zovtest::WriteColourShaders(files);
    GryContainerWriter w;
    float up[16];
    std::memcpy(up, zovtest::kIdentity, 64);
    up[13] = 1.0f;  // translation y = 1
    float doubling[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    float singular[16] = {};
    const int root = w.AddNode("root", -1, up);
    const int child = w.AddNode("child", root, up, doubling);
    w.AddNode("flat", root, up, singular);
    const auto payload = w.BuildPayload();
    std::string reason;
    std::unique_ptr<GryContainer> c(GryContainer::FromPayload(payload.data(), payload.size(), 0, reason));
    ASSERT_TRUE(c) << reason;
    auto model = zovtest::BuildModel(*c);
    EXPECT_EQ(model->FindNode("child"), child);
    EXPECT_EQ(model->FindNode("nobody"), -1);
    for (int n = 0; n < 3; ++n) model->SetNodeVisible(n, true);
    model->UpdateWorld();
    const float* world = model->GetWorldMatrices();
    // offset x (local x parent): scaled by 2 first, then placed at y = 2.
    EXPECT_EQ(world[16 + 0], 2.0f);
    EXPECT_EQ(world[16 + 13], 2.0f);
    NuvMatrix4 undone;
    model->GetNodeWorldTransform(child, undone);
    EXPECT_NEAR(undone.m[0], 1.0f, 1e-5f);
    EXPECT_NEAR(undone.m[13], 2.0f, 1e-5f);
    NuvMatrix4 flat;
    model->GetNodeWorldTransform(2, flat);
    EXPECT_EQ(std::memcmp(flat.m, world + 32, 64), 0) << "a singular offset gives the stored matrix";

    // Hiding the parent keeps the child's matrix of the last update.
    model->SetNodeVisible(root, false);
    NuvMatrix4 shifted = NuvMatrix4::Translation(10, 0, 0);
    model->UpdateWorldFrom(shifted);
    EXPECT_EQ(world[16 + 12], 0.0f);
    EXPECT_FALSE(model->IsNodeVisible(root));
    model->SetNodeVisible(root, true);
    model->UpdateWorldFrom(shifted);
    EXPECT_NEAR(world[12], 10.0f, 1e-5f);
}
