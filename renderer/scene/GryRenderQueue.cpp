#include "GryRenderQueue.h"

#include <algorithm>

#include "GryRenderInterface.h"
#include "GryCamera.h"
#include "GryDrawContext.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryRenderable.h"
#include "GryShaderOGLES2.h"

#include <cmath>
#include <cstring>
#include <limits>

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

GryRenderQueue::~GryRenderQueue() = default;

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
    if (m_cull && camera && renderable->m_mesh && !renderable->m_nodeIndexList) {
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
    for (Merged& merged : m_merged) merged.used = false;
    for (uint32_t bit : kPasses) {
        m_draws.clear();
        for (const Entry& entry : m_entries) {
            if (!(entry.key.word1 & bit)) continue;
            if (position++ < first && !entry.renderable->m_writesStencil) continue;
            m_draws.push_back(&entry);
        }
        m_taken.assign(m_draws.size(), 0);
        m_bounds.assign(m_draws.size(), Bounds{});
        GryDrawContext context(m_renderInterface);
        for (size_t i = 0; i < m_draws.size(); ++i) {
            if (m_taken[i]) continue;
            GryRenderable* renderable = m_draws[i]->renderable;
            uint32_t entries = 1;
            if (renderable->m_mergeable)
                if (GryRenderable* merged = Merge(i)) {
                    renderable = merged;
                    entries = uint32_t(m_run.size());
                }
            context.SetRenderable(renderable);
            if (context.SetMaterial(renderable->m_material, m_draws[i]->camera)) {
                context.BindVertexStreams();
                context.Draw();
                m_entriesDrawn += entries;
            }
        }
    }
}

namespace {

constexpr uint32_t kFloat3 = 2;
// The most vertices one merged draw holds.
constexpr uint32_t kMostMergedVertices = 65536;

// The mesh's first stream when it is a float3 position whose buffer has a
// CPU copy to read, else null.
const GryVertexStream* ReadablePositions(const GryMesh* mesh) {
    if (!mesh || mesh->m_streams.empty()) return nullptr;
    const GryVertexStream& position = *mesh->m_streams[0];
    if (position.semantic != GRY_VERTEX_POSITION || position.typeId != kFloat3 || !position.buffer ||
        !position.buffer->GetCommittedCopy())
        return nullptr;
    return &position;
}

// The vertex stride of a mesh that may merge, or 0.
uint32_t MergeableStride(const GryMesh* mesh) {
    const GryVertexStream* position = ReadablePositions(mesh);
    if (!position || mesh->m_indexStream || mesh->m_primitiveType != GryMesh::PRIMITIVE_TRIANGLES ||
        position->offset != 0 || position->stride < 12)
        return 0;
    for (const auto& stream : mesh->m_streams)
        if (stream->buffer != position->buffer || stream->stride != position->stride) return 0;
    return position->stride;
}

// Places count vertices of stride bytes (a float3 position first) by the
// renderable's placement, into `placed` when given, and returns their x and y
// extent in world space.
void PlaceVertices(const GryRenderable& renderable, const uint8_t* vertices, uint32_t count, uint32_t stride,
                   uint8_t* placed, float low[2], float high[2]) {
    NuvMatrix4 world;
    std::memcpy(world.m, renderable.GetPlacement(), sizeof world.m);
    low[0] = low[1] = std::numeric_limits<float>::max();
    high[0] = high[1] = std::numeric_limits<float>::lowest();
    for (uint32_t k = 0; k < count; ++k) {
        NuvVector3 point, moved;
        std::memcpy(&point, vertices + size_t(k) * stride, 12);
        NuvMatrix4::TransformPoint(moved, world, point);
        if (placed) std::memcpy(placed + size_t(k) * stride, &moved, 12);
        low[0] = std::min(low[0], moved.x);
        low[1] = std::min(low[1], moved.y);
        high[0] = std::max(high[0], moved.x);
        high[1] = std::max(high[1], moved.y);
    }
}

// Whether PlacedBounds can read the mesh's extent: a CPU copy of float3
// positions that holds every vertex the stream names.
bool HasPlacedBounds(const GryRenderable& renderable) {
    const GryVertexStream* position = ReadablePositions(renderable.m_mesh.get());
    const uint32_t stride = position && position->stride ? position->stride : 12;
    return position && stride >= 12 &&
           size_t(position->offset) + size_t(position->count) * stride <= position->buffer->GetSize();
}

// The x and y extent, in world space, of every vertex in the mesh's buffer
// (a superset of what a draw of it covers), for a renderable that
// HasPlacedBounds.
void PlacedBounds(const GryRenderable& renderable, float low[2], float high[2]) {
    const GryVertexStream* position = ReadablePositions(renderable.m_mesh.get());
    const uint32_t stride = position->stride ? position->stride : 12;
    PlaceVertices(renderable, position->buffer->GetCommittedCopy() + position->offset, position->count,
                  stride, nullptr, low, high);
}

bool SameLayout(const GryMesh& a, const GryMesh& b) {
    if (a.m_streams.size() != b.m_streams.size()) return false;
    for (size_t k = 0; k < a.m_streams.size(); ++k) {
        const GryVertexStream &x = *a.m_streams[k], &y = *b.m_streams[k];
        if (x.semantic != y.semantic || x.typeId != y.typeId || x.semanticIndex != y.semanticIndex ||
            x.offset != y.offset || x.stride != y.stride)
            return false;
    }
    return true;
}

}  // namespace

bool GryRenderQueue::Stage(const GryRenderable& renderable) {
    const GryMesh* mesh = renderable.m_mesh.get();
    const uint32_t stride = MergeableStride(mesh);
    if (!stride) return false;
    const GryBufferOGLES& buffer = *mesh->m_streams[0]->buffer;
    const size_t bytes = size_t(mesh->m_primitiveCount) * 3 * stride;
    if (bytes > buffer.GetSize()) return false;
    const size_t start = m_staging.size();
    const uint8_t* source = buffer.GetCommittedCopy();
    m_staging.insert(m_staging.end(), source, source + bytes);
    float low[2], high[2];
    PlaceVertices(renderable, source, mesh->m_primitiveCount * 3, stride, m_staging.data() + start, low,
                  high);
    // The scissor box is in the plane z = 0 of world space: vertices inside
    // it are not cut, and the run draws without it.
    if (renderable.m_scissorEnabled && bytes) {
        const float* box = renderable.m_scissor;
        if (low[0] < std::min(box[0], box[2]) || high[0] > std::max(box[0], box[2]) ||
            low[1] < std::min(box[1], box[3]) || high[1] > std::max(box[1], box[3])) {
            m_staging.resize(start);
            return false;
        }
    }
    return true;
}

GryRenderable* GryRenderQueue::Merge(size_t first) {
    const Entry& head = *m_draws[first];
    const GryMesh* headMesh = head.renderable->m_mesh.get();
    const uint32_t stride = MergeableStride(headMesh);
    if (!stride) return nullptr;
    auto joins = [&](size_t k) {
        const Entry& entry = *m_draws[k];
        const GryRenderable& r = *entry.renderable;
        const GryMaterial* material = r.m_material.get();
        const GryMaterial* headMaterial = head.renderable->m_material.get();
        return !m_taken[k] && r.m_mergeable && entry.camera == head.camera && material && headMaterial &&
               material->DrawsLike(*headMaterial) && MergeableStride(r.m_mesh.get()) == stride &&
               SameLayout(*r.m_mesh, *headMesh);
    };
    // The run: the head, then every later entry that joins and covers none of
    // the draws it would now come before (the entries passed over), so the
    // picture stays as drawn in order. The search ends at a draw whose extent
    // is unknown, that writes the stencil or has another camera.
    static constexpr size_t kReach = 64;
    // The head's vertices are staged when the first entry joins it: most
    // heads stay alone.
    m_staging.clear();
    m_run.clear();
    m_passed.clear();
    m_run.push_back(first);
    bool headStaged = false;
    // Extents are worked out only once an entry could join: most heads meet
    // none, and placing every vertex is what the search costs.
    auto boxOf = [&](size_t k) -> const Box& {
        Bounds& bounds = m_bounds[k];
        if (!bounds.known) {
            bounds.known = true;
            PlacedBounds(*m_draws[k]->renderable, bounds.box.low, bounds.box.high);
        }
        return bounds.box;
    };
    for (size_t k = first + 1; k < m_draws.size() && k <= first + kReach; ++k) {
        if (m_taken[k]) continue;
        const Entry& entry = *m_draws[k];
        if (!HasPlacedBounds(*entry.renderable) || entry.renderable->m_writesStencil ||
            entry.camera != head.camera)
            break;
        bool joining = joins(k);
        if (joining) {
            const Box& box = boxOf(k);
            for (size_t p : m_passed) {
                const Box& passed = boxOf(p);
                if (box.low[0] <= passed.high[0] && passed.low[0] <= box.high[0] &&
                    box.low[1] <= passed.high[1] && passed.low[1] <= box.high[1]) {
                    joining = false;
                    break;
                }
            }
        }
        if (joining && !headStaged) {
            if (!Stage(*head.renderable)) return nullptr;
            headStaged = true;
        }
        if (joining && Stage(*entry.renderable))
            m_run.push_back(k);
        else
            m_passed.push_back(k);
    }
    if (m_run.size() < 2) return nullptr;

    // A draw of its own layout kept from earlier frames, grown as needed.
    const uint32_t vertices = uint32_t(m_staging.size() / stride);
    if (vertices > kMostMergedVertices) return nullptr;
    Merged* slot = nullptr;
    for (Merged& candidate : m_merged)
        if (!candidate.used && candidate.mesh && SameLayout(*candidate.mesh, *headMesh)) {
            slot = &candidate;
            break;
        }
    if (!slot) slot = &m_merged.emplace_back();
    Merged& merged = *slot;
    if (!merged.mesh || merged.capacity < vertices) {
        std::vector<GryMesh::Element> elements;
        for (const auto& stream : headMesh->m_streams)
            elements.push_back({stream->semantic, stream->typeId, stream->semanticIndex});
        const uint32_t capacity =
            std::min(std::max({vertices, 2 * merged.capacity, 256u}), kMostMergedVertices);
        std::shared_ptr<GryMesh> mesh = GryMesh::Create("MergedMesh", headMesh->m_heap);
        if (mesh) GryMesh::AddInterleavedStreams(*mesh, elements, capacity, 6, nullptr);
        if (!mesh || !SameLayout(*mesh, *headMesh)) return nullptr;
        mesh->m_primitiveType = GryMesh::PRIMITIVE_TRIANGLES;
        merged.mesh = mesh;
        merged.capacity = capacity;
        if (!merged.renderable) merged.renderable = std::make_unique<GryRenderable>();
        merged.renderable->SetMesh(mesh);
    }
    GryBufferOGLES& buffer = *merged.mesh->m_streams[0]->buffer;
    void* target = buffer.Lock(1, 0, 0);
    if (!target) return nullptr;
    std::memcpy(target, m_staging.data(), m_staging.size());
    buffer.Unlock(1);
    merged.mesh->m_primitiveCount = vertices / 3;
    GryRenderable& renderable = *merged.renderable;
    if (renderable.m_material != head.renderable->m_material)
        renderable.SetMaterial(head.renderable->m_material);
    renderable.m_layer = head.renderable->m_layer;
    renderable.m_worldMatrix = nullptr;
    renderable.m_scissorEnabled = 0;
    merged.used = true;
    for (size_t k : m_run) m_taken[k] = 1;
    return &renderable;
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
