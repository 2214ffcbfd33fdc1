#include "GryRenderQueue.h"

#include <algorithm>

#include "GryRenderInterface.h"
#include "GryCamera.h"
#include "GryDrawContext.h"
#include "GryMesh.h"
#include "GryRenderable.h"

#include <cmath>
#include <cstring>

GryRenderQueue::GryRenderQueue(GryRenderInterface* renderInterface, uint32_t capacity)
    : m_renderInterface(renderInterface) {
    m_entries.reserve(capacity);
    if (renderInterface && renderInterface->IsTileBasedDeferred()) {
        m_encode = &GryEncodeTileBasedKey;
        m_decode = &GryDecodeTileBasedKey;
    } else {
        m_encode = &GryEncodeImmediateKey;
        m_decode = &GryDecodeImmediateKey;
    }
}

void GryRenderQueue::Append(const GryRenderKeyInput& input, GryCamera* camera) {
    m_entries.push_back(Entry{m_encode(input), input.renderable, camera});
}

void GryRenderQueue::SubmitWithOrder(GryRenderable* renderable, GryRenderInterface*, GryCamera* camera,
                                     int32_t layer, int32_t subOrder) {
    GryRenderKeyInput input;
    input.bucket = renderable->GetBucket();
    input.depth = 0.0f;
    input.subOrder = uint16_t(subOrder);
    input.layer = layer;
    input.renderable = renderable;
    Append(input, camera);
}

void GryRenderQueue::Sort() {
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.key.Value() > b.key.Value(); });
}

namespace {

// The largest factor by which the placement's 3x3 part stretches a length:
// the square root of a bound on the largest eigenvalue of (M^T M), its
// largest absolute row sum. Exact for rotations with uniform scale.
float LargestStretch(const float* m) {
    const float a[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j)
            sum += std::fabs(a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j]);
        largest = std::max(largest, sum);
    }
    return std::sqrt(largest);
}

}  // namespace

void GryRenderQueue::Submit(GryRenderable* renderable, GryRenderInterface*, GryCamera* camera) {
    NuvVector3 centre;
    if (renderable->m_mesh) {
        centre.x = renderable->m_mesh->m_sphere[0];
        centre.y = renderable->m_mesh->m_sphere[1];
        centre.z = renderable->m_mesh->m_sphere[2];
    }
    NuvMatrix4 world;
    std::memcpy(world.m, renderable->GetPlacement(), sizeof world.m);
    NuvVector3 worldCentre;
    NuvMatrix4::TransformPoint(worldCentre, world, centre);
    // A mesh whose bounding sphere lies wholly outside the camera's view draws
    // no pixel: it is left out. Meshes without a sphere (the largest radius)
    // and skinned parts, which bones move away from their sphere, always draw.
    if (camera && renderable->m_mesh && !renderable->m_nodeIndexList) {
        const float radius = renderable->m_mesh->m_sphere[3];
        if (radius < 3.0e38f && !camera->MayContain(worldCentre, radius * LargestStretch(world.m))) return;
    }
    float depth = 0.0f;
    if (camera) {
        // Third axis of the view: the unit vector from target to eye.
        const float* v = camera->GetView().m;
        const NuvVector3 axis{v[2], v[6], v[10]};
        const NuvVector3& eye = camera->GetEyePosition();
        const NuvVector3 toEye{eye.x - worldCentre.x, eye.y - worldCentre.y, eye.z - worldCentre.z};
        depth = NuvVector3::Dot(toEye, axis) / (camera->GetFar() - camera->GetNear());
    }
    GryRenderKeyInput input;
    input.bucket = renderable->GetBucket();
    input.depth = depth;
    input.layer = renderable->GetLayer();
    input.renderable = renderable;
    Append(input, camera);
}

void GryRenderQueue::Flush() {
    static constexpr uint32_t kPasses[] = {0x80000000u, 0x40000000u};
    // The last draw that covers the view opaquely hides every draw before it
    // (a cover writes depth over the whole view; stencil writers still draw).
    size_t first = 0, position = 0;
    for (uint32_t bit : kPasses) {
        for (const Entry& entry : m_entries) {
            if (!(entry.key.word1 & bit)) continue;
            if (entry.renderable->m_coversView) first = position;
            ++position;
        }
    }
    position = 0;
    for (uint32_t bit : kPasses) {
        GryDrawContext context(m_renderInterface);
        for (const Entry& entry : m_entries) {
            if (!(entry.key.word1 & bit)) continue;
            if (position++ < first && !entry.renderable->m_writesStencil) continue;
            context.SetRenderable(entry.renderable);
            if (context.SetMaterial(entry.renderable->m_material, entry.camera)) {
                context.BindVertexStreams();
                context.Draw();
            }
        }
    }
}

void GryRenderQueue::DrawSceneThenOverlay(const std::function<void()>& submitScene,
                                          const std::function<void()>& submitOverlay) {
    for (const std::function<void()>* submit : {&submitScene, &submitOverlay}) {
        if (submit == &submitOverlay && m_renderInterface) m_renderInterface->ClearDepthStencil();
        if (*submit) (*submit)();
        Sort();
        Flush();
        Clear();
    }
}
