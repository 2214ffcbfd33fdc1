#pragma once
// A drawable model: the node hierarchy of one container with per-node local,
// world, secondary and rest matrices and visibility bits, and the model's
// parts (one renderable each), materials and samplers.
//
//     model.SetNodeVisible(0, true);
//     model.UpdateWorld();
//     model.Submit(queue, renderInterface, camera);
//
// Matrices are row-major for row vectors: world = local x parent world.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "NuvMath.h"

class DaxonModelResource;
class GryBufferOGLES;
class GryCamera;
class GryMaterial;
class GryMesh;
class GryParticleSystem;
class GryRenderInterface;
class GryRenderQueue;
class GryRenderable;
class GryTextureSampler;

class GryModel {
public:
    explicit GryModel(int heap = -1);
    ~GryModel();
    GryModel(const GryModel&) = delete;
    GryModel& operator=(const GryModel&) = delete;

    // Building: node records of a container in container order, then the
    // matrix blocks (identity rest and secondary matrices, all nodes hidden).
    void AddNode(const uint8_t* nodeRecord) {
        m_nodes.push_back(nodeRecord);
        m_childStart.clear();
    }
    void AllocateMatrices();
    void AddPart(const std::shared_ptr<GryRenderable>& part) { m_parts.push_back(part); }
    void AddMaterial(const std::shared_ptr<GryMaterial>& material) { m_materials.push_back(material); }
    void AddSampler(const std::shared_ptr<GryTextureSampler>& sampler) { m_samplers.push_back(sampler); }
    void AddParticleSystem(const std::shared_ptr<GryParticleSystem>& system) {
        m_particleSystems.push_back(system);
    }
    // The vertex buffer that a morph's base or target mesh record reads
    // (records of the container are not written at run time).
    void SetMorphBuffer(const uint8_t* meshRecord, const std::shared_ptr<GryBufferOGLES>& buffer) {
        m_morphBuffers[meshRecord] = buffer;
    }
    std::shared_ptr<GryBufferOGLES> GetMorphBuffer(const uint8_t* meshRecord) const {
        auto it = m_morphBuffers.find(meshRecord);
        return it == m_morphBuffers.end() ? nullptr : it->second;
    }
    // A variant's start: the other model's node list and matrix blocks as
    // they are, its samplers, particle systems and morph buffers shared.
    void CopyNodesFrom(const GryModel& other);
    void ReserveParts(size_t parts, size_t materials) {
        m_parts.reserve(parts);
        m_materials.reserve(materials);
    }
    // The resource that owns the container this model was built from.
    void SetResource(DaxonModelResource* resource) { m_resource = resource; }
    DaxonModelResource* GetResource() const { return m_resource; }

    // Submits every enabled part whose node is visible (or that has none).
    void Submit(GryRenderQueue* queue, GryRenderInterface* renderInterface, GryCamera* camera);
    // Local matrices from the nodes' rest matrices, then UpdateWorldFrom(identity).
    void UpdateWorld();
    // Hidden nodes and their subtrees keep last frame's world matrices; nodes
    // updated that have an offset matrix O end as O x world.
    void UpdateWorldFrom(const NuvMatrix4& root);
    // Moves on whenever the local or world matrices are rewritten here or by
    // a caller that says so (NoteMatricesChanged), so that a model instance
    // can tell that its last results still stand.
    uint64_t GetMatrixSerial() const { return m_matrixSerial; }
    void NoteMatricesChanged() { ++m_matrixSerial; }
    void SetNodeVisible(int node, bool visible);
    bool IsNodeVisible(int node) const;
    // The node's world matrix without its offset matrix. When the offset
    // matrix cannot be inverted the stored world matrix is returned.
    void GetNodeWorldTransform(int node, NuvMatrix4& out) const;
    // First node whose name hash equals the text's, or -1.
    int FindNode(const char* name) const;
    void FindMaterialsByName(uint32_t nameHash, int forward, std::vector<int>& out) const;
    void CollectPartsByMaterial(std::vector<int>& materialIndices,
                                std::vector<std::shared_ptr<GryRenderable>>& parts) const;
    std::shared_ptr<GryMesh> FindPartMesh(uint32_t nameHash) const;
    void ReplacePartMesh(uint32_t nameHash, const std::shared_ptr<GryMesh>& mesh);

    size_t GetNodeCount() const { return m_nodes.size(); }
    const std::vector<std::shared_ptr<GryRenderable>>& GetParts() const { return m_parts; }
    const std::vector<std::shared_ptr<GryMaterial>>& GetMaterials() const { return m_materials; }
    const std::vector<std::shared_ptr<GryTextureSampler>>& GetSamplers() const { return m_samplers; }
    const std::vector<std::shared_ptr<GryParticleSystem>>& GetParticleSystems() const {
        return m_particleSystems;
    }
    const uint8_t* GetNodeRecord(size_t node) const {
        return node < m_nodes.size() ? m_nodes[node] : nullptr;
    }
    float* GetLocalMatrices() const { return m_local; }
    float* GetWorldMatrices() const { return m_world; }
    float* GetSecondaryMatrices() const { return m_secondary; }
    float* GetRestMatrices() const { return m_rest; }
    uint8_t* GetNodeFlags() const { return m_flags; }

    // The index of a node record of this model, or -1.
    int IndexOf(const uint8_t* nodeRecord) const;

private:
    void Visit(size_t node, const float* parent);
    // Each node's children by index (from the container's child lists), made
    // on the first world update after the node list changed.
    void IndexChildren();

    std::vector<const uint8_t*> m_nodes;
    std::vector<std::shared_ptr<GryRenderable>> m_parts;
    std::vector<std::shared_ptr<GryMaterial>> m_materials;
    std::vector<std::shared_ptr<GryTextureSampler>> m_samplers;
    std::vector<std::shared_ptr<GryParticleSystem>> m_particleSystems;
    std::map<const uint8_t*, std::shared_ptr<GryBufferOGLES>> m_morphBuffers;
    uint8_t* m_block = nullptr;
    float* m_local = nullptr;
    float* m_world = nullptr;
    float* m_secondary = nullptr;
    uint8_t* m_flags = nullptr;
    float* m_rest = nullptr;
    DaxonModelResource* m_resource = nullptr;
    int m_heap;
    // Node n's children are m_childIndices[m_childStart[n] .. m_childStart[n + 1]).
    std::vector<uint32_t> m_childStart;
    std::vector<uint32_t> m_childIndices;
    uint64_t m_matrixSerial = 0;
};
