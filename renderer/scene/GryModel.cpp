/*
 * Keeps matrices and visibility bits for the nodes of one container, works out world matrices down
 * the tree and hands visible parts to a render queue. AllocateMatrices must follow the adding of
 * nodes, since its arrays are sized by the node count at that moment. UpdateWorld fills the local
 * matrices and goes on to UpdateWorldFrom, which starts Visit at the nodes without a parent; a
 * caller with its own locals uses UpdateWorldFrom directly. Visit and Submit read the same
 * visibility bits, so these are set first.
 */
#include "GryModel.h"

#include <cmath>
#include <cstring>

#include "GryBufferOGLES.h"
#include "GryContainerLayout.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryMurmurHash.h"
#include "GryRelative.h"
#include "GryRenderQueue.h"
#include "GryRenderable.h"
#include "NuvMem.h"

namespace L = GryContainerLayout;

namespace {
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Works on copies, so out may be the same memory as a or b; Visit depends on this when it
// multiplies in place.
void Multiply(float* out, const float* a, const float* b) {
    NuvMatrix4 ma, mb, r;
    std::memcpy(ma.m, a, 64);
    std::memcpy(mb.m, b, 64);
    NuvMatrix4::Multiply(r, ma, mb);
    std::memcpy(out, r.m, 64);
}
}  // namespace

GryModel::GryModel(int heap) : m_heap(heap < 0 ? NuvMemGetCurrentHeap() : heap) {}

GryModel::~GryModel() {
    m_parts.clear();
    m_materials.clear();
    m_samplers.clear();
    m_particleSystems.clear();
    m_morphBuffers.clear();
    NuvMemFree(m_block);
    NuvMemFree(m_rest);
}

void GryModel::AllocateMatrices() {
    NuvMemFree(m_block);
    NuvMemFree(m_rest);
    const size_t n = m_nodes.size();
    ++m_matrixSerial;
    // Each node takes 193 bytes: three 64-byte matrices and one flag byte. With 10 nodes the
    // worlds start at byte 640, the secondaries at 1280 and the flags at 1920. The extra byte
    // keeps the size above zero without nodes.
    m_block = static_cast<uint8_t*>(NuvMemAlloc(n * 193 + 1, m_heap));
    m_rest = static_cast<float*>(NuvMemAllocAligned(m_heap, n * 64 + 16, 16));
    if (!m_block || !m_rest) return;
    std::memset(m_block, 0, n * 193 + 1);
    m_local = reinterpret_cast<float*>(m_block);
    m_world = m_local + 16 * n;
    m_secondary = m_world + 16 * n;
    m_flags = reinterpret_cast<uint8_t*>(m_secondary + 16 * n);
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(m_secondary + 16 * i, kIdentity, 64);
        std::memcpy(m_rest + 16 * i, kIdentity, 64);
        std::memcpy(m_local + 16 * i, kIdentity, 64);
        std::memcpy(m_world + 16 * i, kIdentity, 64);
    }
}

void GryModel::CopyNodesFrom(const GryModel& other) {
    m_nodes = other.m_nodes;
    m_childStart.clear();
    m_childIndices.clear();
    AllocateMatrices();
    const size_t n = m_nodes.size();
    // AllocateMatrices has already pointed m_local and the others into this model's own block, so
    // the raw copy carries values and flags but no pointers.
    if (m_block && other.m_block) std::memcpy(m_block, other.m_block, n * 193 + 1);
    if (m_rest && other.m_rest) std::memcpy(m_rest, other.m_rest, n * 64);
    m_samplers = other.m_samplers;
    m_particleSystems = other.m_particleSystems;
    m_morphBuffers = other.m_morphBuffers;
}

int GryModel::IndexOf(const uint8_t* record) const {
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i] == record) return int(i);
    return -1;
}

void GryModel::Submit(GryRenderQueue* queue, GryRenderInterface* renderInterface, GryCamera* camera) {
    for (const auto& part : m_parts) {
        if (!part->m_enabled) continue;
        if (part->m_nodeIndex >= 0 && !IsNodeVisible(part->m_nodeIndex)) continue;
        queue->Submit(part.get(), renderInterface, camera);
    }
}

void GryModel::UpdateWorld() {
    if (!m_local) return;
    ++m_matrixSerial;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        // Read from the container record, not from m_rest; a node without a rest matrix gets the
        // identity.
        const uint8_t* rest = GryResolve(m_nodes[i] + L::Node::kRestMatrix);
        std::memcpy(m_local + 16 * i, rest ? static_cast<const void*>(rest) : kIdentity, 64);
    }
    NuvMatrix4 identity;
    UpdateWorldFrom(identity);
}

void GryModel::IndexChildren() {
    // One entry more than there are nodes, so each range has an end. If node 0 has children 1 and
    // 2 and these have none, m_childStart is 0, 2, 2, 2. A child that is not in the node list is
    // dropped.
    m_childStart.assign(1, 0);
    m_childIndices.clear();
    for (const uint8_t* record : m_nodes) {
        const GryRelativeArrayView children(record + L::Node::kChildren);
        for (int32_t c = 0; c < children.count; ++c) {
            const int child = IndexOf(children.PointerAt(c));
            if (child >= 0) m_childIndices.push_back(uint32_t(child));
        }
        m_childStart.push_back(uint32_t(m_childIndices.size()));
    }
}

void GryModel::Visit(size_t node, const float* parent) {
    // Returning here leaves the whole subtree's matrices alone, even where a child's own bit is
    // set.
    if (!IsNodeVisible(int(node))) return;
    float* world = m_world + 16 * node;
    Multiply(world, m_local + 16 * node, parent);
    for (uint32_t c = m_childStart[node]; c < m_childStart[node + 1]; ++c) Visit(m_childIndices[c], world);
    // The children have their world matrices from this node's; the offset
    // matrix is for what this node skins. A node not visited keeps its
    // matrix as it was, offset and all.
    if (const uint8_t* offset = GryResolve(m_nodes[node] + L::Node::kOffsetMatrix)) {
        float o[16];
        std::memcpy(o, offset, 64);
        Multiply(world, o, world);
    }
}

void GryModel::UpdateWorldFrom(const NuvMatrix4& root) {
    if (!m_world) return;
    ++m_matrixSerial;
    if (m_childStart.size() != m_nodes.size() + 1) IndexChildren();
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (!GryResolve(m_nodes[i] + L::Node::kParent)) Visit(i, root.m);
}

void GryModel::SetNodeVisible(int node, bool visible) {
    if (!m_flags || node < 0 || size_t(node) >= m_nodes.size()) return;
    m_flags[node] = visible ? uint8_t(m_flags[node] | 1) : uint8_t(m_flags[node] & ~1);
}

bool GryModel::IsNodeVisible(int node) const {
    return m_flags && node >= 0 && size_t(node) < m_nodes.size() && (m_flags[node] & 1);
}

// A visited node stores O x W, so the inverse of O on the left gives back W. The index is not
// checked: it must be valid and the matrices allocated.
void GryModel::GetNodeWorldTransform(int node, NuvMatrix4& out) const {
    std::memcpy(out.m, m_world + 16 * node, 64);
    const uint8_t* offset = GryResolve(m_nodes[size_t(node)] + L::Node::kOffsetMatrix);
    if (!offset) return;
    NuvMatrix4 o, inverse, result;
    std::memcpy(o.m, offset, 64);
    const float determinant = NuvMatrix4::Determinant(o);
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12f) return;
    NuvMatrix4::Inverse(inverse, o);
    NuvMatrix4::Multiply(result, inverse, out);
    out = result;
}

int GryModel::FindNode(const char* name) const {
    const uint32_t hash = GryMurmurHash::Of(name ? name : "");
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (GryReadU32(m_nodes[i] + L::Node::kName) == hash) return int(i);
    return -1;
}

void GryModel::FindMaterialsByName(uint32_t nameHash, int forward, std::vector<int>& out) const {
    const int n = int(m_materials.size());
    for (int k = 0; k < n; ++k) {
        // Only forward == 1 walks upwards; with another value three matching materials come out as
        // 2, 1, 0.
        const int i = forward == 1 ? k : n - 1 - k;
        if (m_materials[size_t(i)] && m_materials[size_t(i)]->GetName().GetHash() == nameHash)
            out.push_back(i);
    }
}

// Pairs each index with the first part that uses its material and drops indices without one. With
// 4, 7, 9 and no part using 7, indices becomes 4, 9 and two parts are added in that order.
void GryModel::CollectPartsByMaterial(std::vector<int>& indices,
                                      std::vector<std::shared_ptr<GryRenderable>>& parts) const {
    std::vector<int> kept;
    for (int index : indices) {
        const GryMaterial* material =
            index >= 0 && size_t(index) < m_materials.size() ? m_materials[size_t(index)].get() : nullptr;
        for (const auto& part : m_parts)
            if (material && part->m_material.get() == material) {
                parts.push_back(part);
                kept.push_back(index);
                break;
            }
    }
    indices.swap(kept);
}

std::shared_ptr<GryMesh> GryModel::FindPartMesh(uint32_t nameHash) const {
    for (const auto& part : m_parts)
        if (part->m_mesh && part->m_mesh->m_name.GetHash() == nameHash) return part->m_mesh;
    return {};
}

// Changes only the first match, the part whose mesh FindPartMesh returns; later parts with that
// mesh name keep theirs.
void GryModel::ReplacePartMesh(uint32_t nameHash, const std::shared_ptr<GryMesh>& mesh) {
    for (const auto& part : m_parts)
        if (part->m_mesh && part->m_mesh->m_name.GetHash() == nameHash) {
            part->SetMesh(mesh);
            return;
        }
}
