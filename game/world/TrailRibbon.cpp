/*
 * Owns the mesh, material, texture and renderable through which a trail is drawn. Create builds
 * them once, Write copies a full set of vertices into the mesh's buffers, and Submit queues the
 * renderable. Where Create stopped early the pointers stay null, and the later calls do nothing.
 */
#include "TrailRibbon.h"

#include <cstring>

#include "GryContext.h"
#include "GryDefaultMaterials.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryRenderQueue.h"
#include "GryRenderStates.h"
#include "GryRenderable.h"
#include "GryTextureOGLES2.h"
#include "ModelUtilities.h"
#include "NuvLog.h"

namespace {
// Renderer data types of the three streams.
const uint32_t kFloat3 = 2;
const uint32_t kUChar2N = 45;
const uint32_t kUChar4N = 47;
}  // namespace

TrailRibbon::~TrailRibbon() {
    // The renderable goes first; the shared mesh, material and texture are let go after this body
    // has run.
    delete m_renderable;
}

bool TrailRibbon::Create(const char* textureName, int vertexCount, int primitiveCount, bool additive) {
    // Stored before the renderer check, so the count is known without a renderer too.
    m_vertexCount = vertexCount;
    if (!GryContext::GetInstance()) return false;
    m_mesh = GryMesh::Create("trail_mesh", 4);
    if (!m_mesh) return false;
    m_mesh->m_primitiveType = GryMesh::PRIMITIVE_TRIANGLE_STRIP;
    m_mesh->m_primitiveCount = uint32_t(primitiveCount);
    // Write reaches the streams by index 0, 1 and 2, so this order must match its list of sources.
    GryMesh::AddStream(*m_mesh, 0, 0, uint32_t(vertexCount), kFloat3, 6, 0, nullptr);
    GryMesh::AddStream(*m_mesh, 1, 0, uint32_t(vertexCount), kUChar4N, 6, 0, nullptr);
    GryMesh::AddStream(*m_mesh, 3, 0, uint32_t(vertexCount), kUChar2N, 6, 0, nullptr);

    m_material = CreateDefaultTexturedMaterial(1, 0);
    if (m_material && additive) {
        GryBlendState blend;
        // Source times its alpha is added to the picture, so the ribbon's transparent ends add
        // nothing.
        blend.SetTarget0Symmetric(1, GRY_BLEND_SRC_ALPHA, GRY_BLEND_ONE, GRY_BLEND_OP_ADD);
        m_material->SetBlendState(blend);
    }
    m_texture = LoadTextureFile(PartTextureFile(textureName).c_str());
    if (m_texture && m_material)
        m_material->SetTexture(m_material->GetParameterHandle("BaseMap"), m_texture);
    else
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "TrailRibbon::Create() - no texture %s", textureName);
    // Reached without a texture or material as well; neither makes Create fail.
    m_renderable = new GryRenderable();
    m_renderable->m_name = GryHashedString("trail_mesh", 0);
    m_renderable->SetMesh(m_mesh);
    if (m_material) m_renderable->SetMaterial(m_material);
    GryRenderable::SetSortOrder(5, m_renderable);
    return true;
}

int TrailRibbon::GetTextureHeight() const {
    return m_texture ? int(m_texture->GetDesc().height) : 0;
}

void TrailRibbon::Write(const NuvVector3* positions, const uint8_t (*colours)[4],
                        const uint8_t (*texCoords)[2]) {
    // Covers the ribbon that never got a mesh as well as one that lacks a stream.
    if (!m_mesh || m_mesh->m_streams.size() < 3) return;
    const void* sources[3] = {positions, colours, texCoords};
    const size_t sizes[3] = {sizeof(NuvVector3), 4, 2};
    for (int s = 0; s < 3; ++s) {
        GryVertexStream& stream = *m_mesh->m_streams[s];
        if (!stream.buffer) continue;
        if (void* out = stream.buffer->Lock(1, 0, 0)) {
            // Copies m_vertexCount entries whatever the caller filled, so each source array must
            // be at least that long.
            std::memcpy(out, sources[s], sizes[s] * size_t(m_vertexCount));
            stream.buffer->Unlock(1);
        }
    }
}

void TrailRibbon::Submit(GryRenderQueue* queue, GryRenderInterface* renderInterface, GryCamera* camera) {
    if (m_renderable && queue) queue->Submit(m_renderable, renderInterface, camera);
}
