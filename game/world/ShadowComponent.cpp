/*
 * Builds a small textured strip under the unicorn and queues it for drawing. The constructor makes
 * the mesh, material and renderable once; Update then places the vertices from the current ground
 * contact and copies them into the mesh through WriteBuffers, and Submit hands the renderable to
 * the queue. Without a renderer the mesh and renderable stay null, and WriteBuffers and Submit
 * return early.
 */
#include "ShadowComponent.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>

#include "GameplayHost.h"
#include "GryContext.h"
#include "GryDefaultMaterials.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryRenderQueue.h"
#include "GryRenderable.h"
#include "GryResourceManager.h"
#include "GryTextureOGLES2.h"
#include "GryTextureResourceLoader.h"
#include "ModelUtilities.h"
#include "NuvLog.h"
#include "PlatformDefinition.h"
#include "TerrainComponent.h"
#include "UnicornComponent.h"
#include "WorldEnvironment.h"

namespace {

// Renderer data types of the three streams.
const uint32_t kFloat3 = 2;
const uint32_t kUChar2N = 45;
const uint32_t kUChar4N = 47;

// Same vertex order as m_positions: the columns take 0, 128 and 255 across the texture, and within
// a column the even vertex has 255 and the odd one 0.
const uint8_t kTexCoords[ShadowComponent::kVertexCount][2] = {{0, 255}, {0, 0},     {128, 255},
                                                              {128, 0}, {255, 255}, {255, 0}};
// White, with a last byte of 153 / 255 = 0.6 once normalised.
const uint8_t kColour[4] = {255, 255, 255, 153};

}  // namespace

// World 0 is used when the owner's context or its gameplay host is missing.
ShadowComponent::ShadowComponent(QirGameObject* owner) : m_owner(owner) {
    for (NuvVector3& p : m_positions) p = {0.0f, 0.0f, 0.0f};
    QirGameWorldContext* context = owner->GetContext();
    CreateRenderData(context && context->gameplay ? context->gameplay->GetWorldIndex() : 0);
}

// The renderable was given the mesh and material, so it goes before this component drops its own
// shares of them.
ShadowComponent::~ShadowComponent() {
    delete m_renderable;
    m_mesh.reset();
    m_material.reset();
}

void ShadowComponent::CreateRenderData(int worldIndex) {
    GryContext* renderer = GryContext::GetInstance();
    if (!renderer) return;
    m_mesh = GryMesh::Create("shadow_mesh", 4);
    if (!m_mesh) return;
    m_mesh->m_primitiveType = GryMesh::PRIMITIVE_TRIANGLE_STRIP;
    // A strip of six vertices makes 6 - 2 = 4 triangles.
    m_mesh->m_primitiveCount = 4;
    // WriteBuffers fills the streams by index, so the order of these three calls (positions,
    // texture coordinates, colours) must match its sources array.
    GryMesh::AddStream(*m_mesh, 0, 0, kVertexCount, kFloat3, 6, 0, nullptr);
    GryMesh::AddStream(*m_mesh, 3, 0, kVertexCount, kUChar2N, 6, 0, nullptr);
    GryMesh::AddStream(*m_mesh, 1, 0, kVertexCount, kUChar4N, 6, 0, nullptr);

    m_material = CreateDefaultTexturedMaterial(1, 0);
    const WorldEnvironment* world = GetWorldEnvironment(worldIndex);
    // A world without an environment falls back to "shadow_sky.png".
    const std::string textureName = std::string("shadow_") + (world ? world->shortName : "sky") + ".png";
    std::shared_ptr<GryTextureOGLES2> texture = m_material ? LoadTextureFile(textureName.c_str()) : nullptr;
    if (texture)
        m_material->SetTexture(m_material->GetParameterHandle("BaseMap"), texture);
    else
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "ShadowComponent - no texture %s", textureName.c_str());
    // A missing texture or material is no reason to stop: the renderable is still made.
    m_renderable = new GryRenderable();
    m_renderable->m_name = GryHashedString("shadow", 0);
    m_renderable->SetMesh(m_mesh);
    if (m_material) m_renderable->SetMaterial(m_material);
    GryRenderable::SetSortOrder(4, m_renderable);
}

// A movement state added later reads false until it is listed here.
bool ShadowComponent::IsGroundState(int unicornState) {
    switch (unicornState) {
        case UnicornComponent::STATE_IDLE:
        case UnicornComponent::STATE_IDLE_ALT:
        case UnicornComponent::STATE_INTRO:
        case UnicornComponent::STATE_RUNNING:
        case UnicornComponent::STATE_GROUND_DASH:
            return true;
        default:
            return false;
    }
}

void ShadowComponent::Update(ShadowComponent* component, QirGameWorldContext* context, float) {
    NuvVector3 p, n;
    QirGameObject* ground = nullptr;
    // Without a ground contact the shadow is hidden and the positions keep their last values.
    if (!context->gameplay || !context->gameplay->GetUnicornGround(p, n, ground) || !ground) {
        component->m_visible = false;
        return;
    }
    component->m_visible = true;
    // These limits leave the columns uncut when the ground object has no TerrainComponent.
    float pieceLeft = -FLT_MAX, pieceRight = FLT_MAX;
    if (const TerrainComponent* terrain = ground->GetComponent<TerrainComponent>()) {
        pieceLeft = terrain->m_leftPoint.x;
        pieceRight = terrain->m_rightPoint.x;
    }
    // The ground normal turned a quarter clockwise gives the direction along the ground: a flat
    // normal (0, 1) gives (1, 0), so the columns lie at p.x - 3, p.x and p.x + 2.
    const float tx = n.y, ty = -n.x;
    NuvVector3 columns[3] = {
        {p.x - 3.0f * tx, p.y - 3.0f * ty, p.z}, p, {p.x + 2.0f * tx, p.y + 2.0f * ty, p.z}};
    // With the piece starting at x = 10 and the contact at 12, the rear column moves from 9 to 10.
    columns[0].x = std::max(columns[0].x, pieceLeft);
    columns[2].x = std::min(columns[2].x, pieceRight);
    for (int c = 0; c < 3; ++c) {
        // Each column gives an upper and a lower vertex in turn, the zigzag order a triangle strip
        // needs.
        component->m_positions[2 * c] = {columns[c].x, columns[c].y + 0.5f, p.z - 2.5f};
        component->m_positions[2 * c + 1] = {columns[c].x, columns[c].y - 0.5f, p.z + 2.5f};
    }
    component->WriteBuffers();
}

void ShadowComponent::WriteBuffers() {
    if (!m_mesh || m_mesh->m_streams.size() < 3) return;
    const void* sources[3] = {m_positions, kTexCoords, nullptr};
    uint8_t colours[kVertexCount][4];
    // The one constant colour is repeated for the six vertices.
    for (auto& c : colours) std::memcpy(c, kColour, 4);
    sources[2] = colours;
    const size_t sizes[3] = {sizeof m_positions, sizeof kTexCoords, sizeof colours};
    for (int s = 0; s < 3; ++s) {
        GryVertexStream& stream = *m_mesh->m_streams[s];
        if (!stream.buffer) continue;
        // A buffer that cannot be locked is skipped and the remaining streams are still written.
        if (void* out = stream.buffer->Lock(1, 0, 0)) {
            std::memcpy(out, sources[s], sizes[s]);
            stream.buffer->Unlock(1);
        }
    }
}

void ShadowComponent::Submit(ShadowComponent* component, GryRenderQueue* queue,
                             GryRenderInterface* renderInterface) {
    // m_enabled belongs to the caller and m_visible to Update, so a shadow switched off stays off
    // when ground is found again.
    if (!component->m_enabled || !component->m_visible || !component->m_renderable || !queue) return;
    QirGameWorldContext* context = component->m_owner->GetContext();
    queue->Submit(component->m_renderable, renderInterface, context ? context->mainCamera : nullptr);
}
