/*
 * Collects descriptions of a model's pieces and turns them into a container file. The Add methods
 * only store copies and return indices, which later descriptions use to refer to earlier pieces;
 * nothing is laid out until BuildPayload. It reserves the root record, then appends each section
 * to one growing block. Nodes, meshes and materials go first, since their record offsets are
 * handed to the sections that point at them. References are stored relative to their own field, so
 * BuildFile can put the finished payload behind the header without adjusting them.
 */
#include "GryContainerWriter.h"

#include <cstdio>
#include <cstring>

#include "GryBlockWriter.h"
#include "GryContainerLayout.h"
#include "GryDataType.h"
#include "GryMaterialResourceLoader.h"
#include "GryMurmurHash.h"
#include "GryShaderParameterList.h"
#include "GryTextureSampler.h"

namespace L = GryContainerLayout;

using Payload = GryBlockWriter;

// Both matrices are copied, so the caller's arrays may go away after the call; a non-null offset
// must point at 16 floats. The parent is stored as given and may be a node added later, because
// WriteNodes reserves all node records before it links them.
int GryContainerWriter::AddNode(const std::string& name, int parent, const float (&local)[16],
                                const float* offset) {
    // The offset matrix starts as zeros; hasOffset, not the contents, tells WriteNodes whether to
    // write it.
    NodeDesc node{name, parent, {}, offset != nullptr, {}};
    std::memcpy(node.local, local, sizeof node.local);
    if (offset) std::memcpy(node.offset, offset, sizeof node.offset);
    m_nodes.push_back(node);
    return int(m_nodes.size() - 1);
}

int GryContainerWriter::AddMesh(const MeshDesc& mesh) {
    m_meshes.push_back(mesh);
    return int(m_meshes.size() - 1);
}

int GryContainerWriter::AddMaterial(const MaterialDesc& material) {
    m_materials.push_back(material);
    return int(m_materials.size() - 1);
}

// mesh and material must be indices returned by AddMesh and AddMaterial, because WriteParts uses
// them directly to look up record offsets. The node is different: it is stored as a plain number,
// so -1 is allowed.
int GryContainerWriter::AddPart(const std::string& name, int mesh, int material, int node, int8_t layer,
                                uint8_t enabled, const std::vector<uint16_t>& nodeIndexList) {
    // The initialiser stops before skip, which keeps its default of 0 until SetPartSkipped changes
    // it.
    m_parts.push_back(PartDesc{name, mesh, material, node, layer, enabled, nodeIndexList});
    return int(m_parts.size() - 1);
}

// The mesh lists hold indices from AddMesh; WriteMorphs turns them into pointers to the mesh
// records already written, so the meshes are shared and not written twice.
int GryContainerWriter::AddMorph(const std::string& name, uint32_t blendMode,
                                 const std::vector<int>& baseMeshes, const std::vector<int>& targetMeshes,
                                 const std::vector<float>& weights) {
    m_morphs.push_back({name, blendMode, baseMeshes, targetMeshes, weights});
    return int(m_morphs.size() - 1);
}

int GryContainerWriter::AddParticleSystem(const ParticleSystemDesc& system) {
    m_particleSystems.push_back(system);
    return int(m_particleSystems.size() - 1);
}

int GryContainerWriter::AddEmitter(const EmitterDesc& emitter) {
    m_emitters.push_back(emitter);
    return int(m_emitters.size() - 1);
}

int GryContainerWriter::AddCamera(int node, float fieldOfView, float nearPlane, float farPlane) {
    m_cameras.push_back({node, fieldOfView, nearPlane, farPlane});
    return int(m_cameras.size() - 1);
}

int GryContainerWriter::AddAnimatable(const AnimatableDesc& animatable) {
    m_animatables.push_back(animatable);
    return int(m_animatables.size() - 1);
}

namespace {

using M = GryContainerMaterialLayout;

// Appends one stream record and returns its offset. Alloc zero-fills, so fields not set here stay
// zero.
size_t WriteStream(Payload& p, uint32_t semantic, uint32_t typeId, uint32_t semanticIndex, uint32_t count,
                   uint32_t stride, uint32_t offset) {
    const size_t s = p.Alloc(L::Stream::kSize);
    p.U32(s + L::Stream::kSemantic, semantic);
    p.U32(s + L::Stream::kTypeId, typeId);
    p.U32(s + L::Stream::kCount, count);
    p.U32(s + L::Stream::kStride, stride);
    p.U32(s + L::Stream::kSemanticIndex, semanticIndex);
    // The offset field is two bytes wide, so a stream has to start within the first 65536 bytes of
    // the vertex data.
    const uint16_t offset16 = uint16_t(offset);
    p.Bytes(s + L::Stream::kOffset, &offset16, 2);
    const float scale[3] = {1, 1, 1};
    p.Bytes(s + L::Stream::kScale, scale, 12);
    return s;
}

// Writes the mesh's description only; the vertex and index bytes go into the record from
// WriteMeshBuffer. Records are held as offsets and not as addresses, because each Alloc may move
// the block's memory.
size_t WriteMesh(Payload& p, const GryContainerWriter::MeshDesc& m) {
    const size_t at = p.Alloc(L::Mesh::kSize);
    p.Name(at + L::Mesh::kName, m.name);
    p.Bytes(at + L::Mesh::kSphere, m.sphere, 16);
    p.U32(at + L::Mesh::kPrimitiveType, m.primitiveType);
    p.U32(at + L::Mesh::kPrimitiveCount, m.primitiveCount);
    uint32_t mask = 0;
    std::vector<size_t> streams;
    for (const GryContainerWriter::StreamDesc& s : m.streams) {
        streams.push_back(
            WriteStream(p, s.semantic, s.typeId, s.semanticIndex, m.vertexCount, s.stride, s.offset));
        // One bit per semantic, so semantics 0 and 3 give 1 | 8 = 9. Semantics must be below 32
        // for the shift to be defined, and streams that share a semantic share its bit.
        mask |= 1u << s.semantic;
    }
    p.U32(at + L::Mesh::kStreamMask, mask);
    p.PointerArray(at + L::Mesh::kStreams, streams);
    // The index stream has its own field and is counted in neither the stream array nor the mask.
    // Its stride is 2 because the indices are 16-bit; without indices the pointer stays zero.
    if (!m.indices.empty())
        p.Ptr(at + L::Mesh::kIndexStream, WriteStream(p, 5, 36, 0, uint32_t(m.indices.size()), 2, 0));
    return at;
}

// Holds the raw data of one mesh. WriteMeshes calls this once per mesh, right after WriteMesh, so
// mesh i and buffer i belong together.
size_t WriteMeshBuffer(Payload& p, const GryContainerWriter::MeshDesc& m) {
    const size_t b = p.Alloc(L::MeshBuffer::kSize);
    const size_t vertexData = p.Alloc(m.vertexData.size());
    p.Bytes(vertexData, m.vertexData.data(), m.vertexData.size());
    // With no vertex data Alloc reserved nothing, and a pointer set here would lead to whatever is
    // appended next; zero marks it as absent.
    if (!m.vertexData.empty()) p.Ptr(b + L::MeshBuffer::kVertexData, vertexData);
    p.U32(b + L::MeshBuffer::kVertexSize, uint32_t(m.vertexData.size()));
    if (!m.indices.empty()) {
        const size_t indexData = p.Alloc(2 * m.indices.size());
        p.Bytes(indexData, m.indices.data(), 2 * m.indices.size());
        p.Ptr(b + L::MeshBuffer::kIndexData, indexData);
        // Sizes are in bytes, not elements: 6 indices give 12.
        p.U32(b + L::MeshBuffer::kIndexSize, uint32_t(2 * m.indices.size()));
    }
    p.U32(b + L::MeshBuffer::kUsage, m.usage);
    return b;
}

// Room a parameter takes in the value block: a sampler pointer, or its value
// padded to 4 bytes.
uint32_t ValueSpace(const GryContainerWriter::ParameterDesc& d) {
    // For values, 6 bytes round up to 8 while 12 stay 12. WriteParameters uses this both to size
    // the block and to step through it, so the two always agree.
    return d.sampler ? 8 : uint32_t((d.value.size() + 3) & ~size_t(3));
}

// The offset counts from the start of the material's value block, not from the payload.
GryShaderParameterRecord ParameterRecord(const GryContainerWriter::ParameterDesc& d, uint32_t offset) {
    GryShaderParameterRecord record{};
    record.type = int32_t(d.sampler ? GryDataType::kPointer : d.typeId);
    record.semantic = d.sampler ? GRY_SEMANTIC_SAMPLER_2D : 0;
    record.offset = offset;
    // Setting the lowest bit keeps the key from ever being zero, and the semantic's bits are
    // merged in, so the key is not the plain name hash.
    record.key = GryMurmurHash::Of(d.name.c_str()) | uint32_t(record.semantic) | 1u;
    record.arrayCount = 1;
    record.used = 1;
    record.shaderIndex = 255;
    return record;
}

size_t WriteSampler(Payload& p, const GryContainerWriter::ParameterDesc& d) {
    const size_t sampler = p.Alloc(L::kSamplerSize);
    GryTextureSamplerRecord s{};
    for (int k = 0; k < 6; ++k) s.states[k] = d.states[k];
    s.coords[2] = s.coords[3] = 1.0f;
    s.anisotropy = 1.0f;
    s.flags[1] = 255;
    p.Bytes(sampler, &s, sizeof s);
    // Has to come after the record copy, which starts at the same base and would overwrite the
    // name with zeros.
    p.Name(sampler + 16, d.texture);
    return sampler;
}

// The material's parameter list: its entries, the value block (sampler
// parameters point at their sampler records) and the material's own samplers.
void WriteParameters(Payload& p, size_t material,
                     const std::vector<GryContainerWriter::ParameterDesc>& parameters,
                     std::vector<size_t>& samplers, std::vector<size_t>& textures) {
    std::vector<size_t> own;
    // All entries are reserved in one piece before any name or sampler is appended, so they form
    // an inline array that can be indexed by entry size.
    const size_t entries = p.Alloc(L::ParameterList::kEntrySize * parameters.size());
    uint32_t valueSize = 0;
    // The total is needed up front, as the value block cannot grow once other records follow it. A
    // 12-byte value, a sampler and a 4-byte value land at offsets 0, 12 and 20, for 24 bytes in
    // all.
    for (const GryContainerWriter::ParameterDesc& d : parameters) valueSize += ValueSpace(d);
    const size_t values = p.Alloc(valueSize);
    uint32_t offset = 0, combined = 0;
    for (size_t e = 0; e < parameters.size(); ++e) {
        const GryContainerWriter::ParameterDesc& d = parameters[e];
        const size_t entry = entries + L::ParameterList::kEntrySize * e;
        const GryShaderParameterRecord record = ParameterRecord(d, offset);
        // The union of all keys: a key with a bit outside it cannot be in this list.
        combined |= record.key;
        p.Bytes(entry, &record, sizeof record);
        // Fills the first eight bytes of the entry, which the record copy above also covers, so
        // the order matters.
        p.Name(entry, d.name);
        if (d.sampler) {
            const size_t sampler = WriteSampler(p, d);
            // Each sampler parameter gets its own sampler and texture reference, even when two
            // name the same texture. Both carry the same hashed name.
            const size_t texture = p.Alloc(L::kTextureReferenceSize);
            p.Name(texture, d.texture);
            own.push_back(sampler);
            samplers.push_back(sampler);
            textures.push_back(texture);
            p.Ptr(values + offset, sampler);
        } else {
            p.Bytes(values + offset, d.value.data(), d.value.size());
        }
        offset += ValueSpace(d);
    }
    // Only this material's samplers go here; samplers and textures keep growing across materials
    // and become root arrays in WriteMaterials.
    p.PointerArray(material + M::kSamplers, own);
    p.Array(material + M::kParameters + L::ParameterList::kEntries, entries, parameters.size());
    if (valueSize) p.Ptr(material + M::kParameters + L::ParameterList::kValues, values);
    p.U32(material + M::kParameters + L::ParameterList::kCombinedKey, combined);
}

// A curve's keys, one after another, as an array at the field.
template <typename List>
void WriteKeys(Payload& p, size_t field, const List& list) {
    using Key = typename List::value_type;
    // Keys are fixed-size float arrays and are copied as raw bytes: two {time, value} keys take 16
    // bytes. An empty list gets a zero count and no pointer.
    const size_t first = p.Alloc(sizeof(Key) * list.size());
    if (!list.empty()) p.Bytes(first, list.data(), sizeof(Key) * list.size());
    p.Array(field, first, list.size());
}

}  // namespace

// The order of these calls is part of the contract: a section that points at nodes, meshes or
// materials needs the offsets returned by the earlier call.
std::vector<uint8_t> GryContainerWriter::BuildPayload() const {
    Payload p;
    // The root must be the first allocation. It then sits at offset 0, which is why the sections
    // use the L::Root offsets directly as positions in the block.
    p.Alloc(L::Root::kSize);
    const std::vector<size_t> nodes = WriteNodes(p);
    const std::vector<size_t> meshes = WriteMeshes(p);
    const std::vector<size_t> materials = WriteMaterials(p);
    WriteParts(p, meshes, materials);
    WriteAnimatables(p);
    WriteMorphs(p, meshes);
    WriteParticleSystems(p);
    WriteEmitters(p, nodes);
    WriteCameras(p, nodes);
    return p.Get();
}

std::vector<size_t> GryContainerWriter::WriteNodes(Payload& p) const {
    std::vector<size_t> nodes;
    // Reserving every record first gives each node a known offset, so links to parents and
    // children work whatever order the nodes were added in.
    for (size_t i = 0; i < m_nodes.size(); ++i) nodes.push_back(p.Alloc(L::Node::kSize));
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const NodeDesc& n = m_nodes[i];
        const size_t at = nodes[i];
        p.Name(at + L::Node::kName, n.name);
        // The index is stored in 16 signed bits, which limits a model to 32768 nodes.
        int16_t index = int16_t(i);
        p.Bytes(at + L::Node::kIndex, &index, 2);
        const size_t local = p.Alloc(64);
        p.Bytes(local, n.local, 64);
        p.Ptr(at + L::Node::kRestMatrix, local);
        if (n.hasOffset) {
            const size_t offset = p.Alloc(64);
            p.Bytes(offset, n.offset, 64);
            p.Ptr(at + L::Node::kOffsetMatrix, offset);
        }
        // A root has a negative parent and keeps a zero pointer.
        if (n.parent >= 0) p.Ptr(at + L::Node::kParent, nodes[size_t(n.parent)]);
        std::vector<size_t> children;
        // Children are found by scanning all nodes, so they are listed in the order they were
        // added: if nodes 1 and 2 name node 0 as parent, its list is 1, 2. The cost grows with the
        // square of the node count.
        for (size_t c = 0; c < m_nodes.size(); ++c)
            if (m_nodes[c].parent == int(i)) children.push_back(nodes[c]);
        p.PointerArray(at + L::Node::kChildren, children);
    }
    p.PointerArray(L::Root::kNodes, nodes);
    return nodes;
}

std::vector<size_t> GryContainerWriter::WriteMeshes(Payload& p) const {
    std::vector<size_t> meshes, buffers;
    for (const MeshDesc& m : m_meshes) {
        meshes.push_back(WriteMesh(p, m));
        buffers.push_back(WriteMeshBuffer(p, m));
    }
    p.PointerArray(L::Root::kMeshes, meshes);
    p.PointerArray(L::Root::kMeshBuffers, buffers);
    return meshes;
}

std::vector<size_t> GryContainerWriter::WriteMaterials(Payload& p) const {
    std::vector<size_t> materials, samplers, textures;
    for (size_t i = 0; i < m_materials.size(); ++i) {
        const MaterialDesc& m = m_materials[i];
        const size_t at = p.Alloc(M::kSize);
        materials.push_back(at);
        WriteParameters(p, at, m.parameters, samplers, textures);
        // The render states are copied byte for byte, so the memory layout of these structs is the
        // file layout; changing their members changes the format.
        p.Bytes(at + M::kDepthStencil, static_cast<const void*>(&m.depthStencil), sizeof m.depthStencil);
        p.Bytes(at + M::kRasterizer, static_cast<const void*>(&m.rasterizer), sizeof m.rasterizer);
        p.Bytes(at + M::kBlend, static_cast<const void*>(&m.blend), sizeof m.blend);
        p.Name(at + M::kName, m.name);
        // The same number AddMaterial returned for this material.
        p.U32(at + M::kIndex, uint32_t(i));
        // Empty strings leave their pointer field zero instead of pointing at an empty text.
        p.OptionalText(at + M::kDefines, m.defines);
        p.OptionalText(at + M::kVertexPath, m.vertexPath);
        p.OptionalText(at + M::kFragmentPath, m.fragmentPath);
    }
    p.PointerArray(L::Root::kMaterials, materials);
    p.PointerArray(L::Root::kSamplers, samplers);
    p.PointerArray(L::Root::kTextures, textures);
    return materials;
}

void GryContainerWriter::WriteParts(Payload& p, const std::vector<size_t>& meshes,
                                    const std::vector<size_t>& materials) const {
    std::vector<size_t> parts;
    for (const PartDesc& d : m_parts) {
        const size_t at = p.Alloc(L::Part::kSize);
        parts.push_back(at);
        p.Name(at + L::Part::kName, d.name);
        p.Ptr(at + L::Part::kMesh, meshes[size_t(d.mesh)]);
        p.Bytes(at + L::Part::kLayer, &d.layer, 1);
        if (!d.nodeIndexList.empty()) {
            // Works on a copy, since the terminator must not end up in the stored description. The
            // list 3, 7 is written as 3, 7, 0xFFFF, six bytes, so 0xFFFF cannot serve as a node
            // index.
            std::vector<uint16_t> list = d.nodeIndexList;
            list.push_back(0xFFFF);
            const size_t l = p.Alloc(2 * list.size());
            p.Bytes(l, list.data(), 2 * list.size());
            p.Ptr(at + L::Part::kNodeIndexList, l);
        }
        p.Bytes(at + L::Part::kEnabled, &d.enabled, 1);
        // Parts refer to their node by index, not by pointer, so -1 is stored as it is.
        const int16_t node = int16_t(d.node);
        p.Bytes(at + L::Part::kNodeIndex, &node, 2);
        p.Ptr(at + L::Part::kMaterial, materials[size_t(d.material)]);
        // A skipped part keeps its place in the array, so part indices held by particle systems
        // stay valid.
        p.Bytes(at + L::Part::kSkip, &d.skip, 1);
    }
    p.PointerArray(L::Root::kParts, parts);
}

// Animatable records one after another, their ids inline in the same order.
void GryContainerWriter::WriteAnimatables(Payload& p) const {
    std::vector<size_t> animatables;
    // Reserved in a separate pass so that names and index lists, appended below, do not fall
    // between the records.
    for (size_t i = 0; i < m_animatables.size(); ++i) animatables.push_back(p.Alloc(L::Animatable::kSize));
    const size_t ids = p.Alloc(L::kAnimatableIdSize * m_animatables.size());
    for (size_t i = 0; i < m_animatables.size(); ++i) {
        const AnimatableDesc& d = m_animatables[i];
        const size_t at = animatables[i];
        p.U32(at + L::Animatable::kType, d.type);
        p.Name(at + L::Animatable::kName, d.name);
        // The count is a single byte, so an animatable can have at most 255 indices.
        const uint8_t count = uint8_t(d.indices.size());
        p.Bytes(at + L::Animatable::kIndexCount, &count, 1);
        p.Bytes(at + L::Animatable::kComponentMask, &d.componentMask, 2);
        if (count) {
            const size_t list = p.Alloc(2 * d.indices.size());
            p.Bytes(list, d.indices.data(), 2 * d.indices.size());
            p.Ptr(at + L::Animatable::kIndexList, list);
        }
        p.Bytes(at + L::Animatable::kValue, d.rest, sizeof d.rest);
        p.U32(ids + L::kAnimatableIdSize * i, d.id);
    }
    p.PointerArray(L::Root::kAnimatables, animatables);
    // The ids are stored as values, not through pointers; id i belongs to animatable i, so both
    // arrays must keep the same order and length.
    p.Array(L::Root::kAnimatableIds, ids, m_animatables.size());
}

void GryContainerWriter::WriteMorphs(Payload& p, const std::vector<size_t>& meshes) const {
    // Maps mesh indices to record offsets in the order given, so the grouping of targets that
    // AddMorph asks for reaches the file unchanged.
    auto meshList = [&](const std::vector<int>& list) {
        std::vector<size_t> records;
        for (int m : list) records.push_back(meshes[size_t(m)]);
        return records;
    };
    std::vector<size_t> morphs;
    for (const MorphDesc& d : m_morphs) {
        const size_t at = p.Alloc(L::Morph::kSize);
        morphs.push_back(at);
        p.Name(at + L::Morph::kName, d.name);
        p.U32(at + L::Morph::kBlendMode, d.blendMode);
        p.PointerArray(at + L::Morph::kBases, meshList(d.bases));
        p.PointerArray(at + L::Morph::kTargets, meshList(d.targets));
        const size_t weights = p.Alloc(4 * d.weights.size());
        p.Bytes(weights, d.weights.data(), 4 * d.weights.size());
        p.Array(at + L::Morph::kWeights, weights, d.weights.size());
    }
    p.PointerArray(L::Root::kMorphs, morphs);
}

void GryContainerWriter::WriteParticleSystems(Payload& p) const {
    namespace P = L::ParticleSystem;
    std::vector<size_t> systems;
    for (const ParticleSystemDesc& d : m_particleSystems) {
        const size_t at = p.Alloc(P::kSize);
        systems.push_back(at);
        p.Name(at + P::kName, d.name);
        // The part is stored by index, so it needs no record offset from WriteParts.
        p.U32(at + P::kPart, uint32_t(d.part));
        p.Bytes(at + P::kLayer, &d.layer, 1);
        p.I32(at + P::kCountA, d.counts[0]);
        p.I32(at + P::kCountB, d.counts[1]);
        p.U32(at + P::kRotationSignMode, d.rotationSignMode);
        p.Bytes(at + P::kFollowsEmitter, &d.followsEmitter, 1);
        p.Bytes(at + P::kStretched, &d.stretched, 1);
        // Thirteen floats, 52 bytes, are written in one go from kAlphaScale on. Their order here
        // must match consecutive fields of the record; a new value cannot simply be inserted.
        const float floats[] = {d.alphaScale,     d.further,          d.sizeScale,   d.sizeVariance,
                                d.baseRotation,   d.rotationVariance, d.lifetime,    d.lifetimeVariance,
                                d.speed,          d.speedVariance,    d.depthOffset, d.stretchLength,
                                d.stretchVelocity};
        p.Bytes(at + P::kAlphaScale, floats, sizeof floats);
        p.U32(at + P::kFrameMode, d.frameMode);
        p.Bytes(at + P::kPivot, d.pivot, 8);
        p.Bytes(at + P::kAcceleration, d.acceleration, 12);
        p.Bytes(at + P::kDamping, d.damping, 12);
        WriteKeys(p, at + P::kAlphaCurve, d.alpha);
        WriteKeys(p, at + P::kSizeCurve, d.size);
        WriteKeys(p, at + P::kRotationCurve, d.rotation);
        WriteKeys(p, at + P::kColourCurve, d.colour);
        WriteKeys(p, at + P::kFrames, d.frames);
    }
    p.PointerArray(L::Root::kParticleSystems, systems);
}

void GryContainerWriter::WriteEmitters(Payload& p, const std::vector<size_t>& nodes) const {
    namespace E = L::Emitter;
    std::vector<size_t> emitters;
    for (const EmitterDesc& d : m_emitters) {
        const size_t at = p.Alloc(E::kSize);
        emitters.push_back(at);
        p.Name(at + E::kName, d.name);
        // The system is referred to by its name's text alone, without hash, pointer or index, so
        // systems and emitters may be added in any order.
        p.Ptr(at + E::kSystemName, p.Text(d.system));
        p.U32(at + E::kType, d.type);
        p.I32(at + E::kPerCycle, d.perCycle);
        p.Bytes(at + E::kSurface, &d.surface, 1);
        p.Bytes(at + E::kLooping, &d.looping, 1);
        // Again one run of consecutive fields, five floats from kStartDelay on, so the order is
        // fixed by the layout.
        const float floats[] = {d.startDelay, d.duration, d.rate, d.inheritFactor, d.inheritVariance};
        p.Bytes(at + E::kStartDelay, floats, sizeof floats);
        p.Bytes(at + E::kAngles, d.angles, 16);
        p.Bytes(at + E::kBox, d.box, 12);
        // A negative node leaves the pointer zero, as in WriteCameras.
        if (d.node >= 0) p.Ptr(at + E::kNode, nodes[size_t(d.node)]);
    }
    p.PointerArray(L::Root::kEmitters, emitters);
}

void GryContainerWriter::WriteCameras(Payload& p, const std::vector<size_t>& nodes) const {
    namespace C = L::Camera;
    std::vector<size_t> cameras;
    for (const CameraDesc& d : m_cameras) {
        const size_t at = p.Alloc(C::kSize);
        cameras.push_back(at);
        if (d.node >= 0) p.Ptr(at + C::kNode, nodes[size_t(d.node)]);
        p.F32(at + C::kFieldOfView, d.fieldOfView);
        p.F32(at + C::kNear, d.nearPlane);
        p.F32(at + C::kFar, d.farPlane);
    }
    p.PointerArray(L::Root::kCameras, cameras);
}

std::vector<uint8_t> GryContainerWriter::BuildFile() const {
    const std::vector<uint8_t> payload = BuildPayload();
    L::Header header{};
    header.version = L::kHeaderVersion;
    std::memcpy(header.tag, L::kFormatTag, sizeof header.tag);
    header.headerSize = L::kHeaderSize;
    header.payloadSize = uint32_t(payload.size());
    // Both offsets equal the header size: the payload follows the header directly and no patch
    // table takes up room between them.
    header.patchTableOffset = L::kHeaderSize;
    header.payloadOffset = L::kHeaderSize;
    std::vector<uint8_t> file(L::kHeaderSize);
    std::memcpy(file.data(), &header, L::kHeaderSize);
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// The whole file is built in memory first. The result is false if opening, writing or closing
// fails; an existing file at the path is replaced.
bool GryContainerWriter::WriteFile(const std::string& path) const {
    return GryBlockWriter::WriteFile(path, BuildFile());
}
