/*
 * Turns a model description into a GryModel by walking the arrays of its container, and makes and
 * releases further models over the same resource. Build goes in dependency order: samplers and
 * textures, nodes and matrices, materials, morph buffers, parts, particle systems, and last the
 * world matrices. Later steps look up earlier ones by container index or hold pointers into the
 * matrix blocks, so the order matters. Textures, buffers and materials come from the resource
 * manager by name, and particle systems are shared through the context's registry. CreateVariant
 * reuses the GPU buffers but gives its parts new stream records, and OnRelease gives back the
 * resource reference taken by Build or CreateVariant.
 */
#include "GryModelResourceLoader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "DaxonResources.h"
#include "GryBufferResourceLoader.h"
#include "GryContainer.h"
#include "GryContext.h"
#include "GryMaterial.h"
#include "GryMaterialResourceLoader.h"
#include "GryMesh.h"
#include "GryParticleSystem.h"
#include "GryParticleSystemRegistry.h"
#include "GryRenderable.h"
#include "GryResourceManager.h"
#include "GryTextureResourceLoader.h"
#include "GryTextureSampler.h"
#include "NuvFilePath.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"

namespace L = GryContainerLayout;

namespace {

// Gives an empty string when the record has no text, because callers build std::string from the
// result and that must not be given null.
const char* RecordText(const uint8_t* hashedName) {
    const char* text = reinterpret_cast<const GryHashedStringRecord*>(hashedName)->GetText();
    return text ? text : "";
}

// An empty filter lets every name through. Otherwise the filter must occur somewhere in the name,
// case included: "arm" accepts "left_arm" but not "Arm". A null name fails a filter that is not
// empty.
bool PassesFilter(const NuvString& filter, const char* name) {
    return filter.empty() || (name && std::strstr(name, filter.c_str()));
}

// Matches by address, not by content: the record must be the very one the array points at. Callers
// use -1 to mean that there is no material or mesh buffer to look up.
int IndexIn(const GryRelativeArrayView& array, const uint8_t* record) {
    for (int32_t i = 0; i < array.count; ++i)
        if (array.PointerAt(i) == record) return i;
    return -1;
}

// One mesh buffer record describes both vertex and index data, and index picks which of the two is
// loaded. Returns null without asking the manager when the record has no data of that kind.
std::shared_ptr<GryBufferOGLES> LoadBuffer(GryResourceManager& manager, const std::string& name,
                                           const uint8_t* meshBuffer, bool index) {
    GryBufferDesc desc = GryMesh::BufferDescFromRecord(meshBuffer);
    desc.index = index ? 1 : 0;
    if (!(index ? desc.indexData : desc.vertexData)) return {};
    return manager.Load<GryBufferOGLES>(GryHashedString(name.c_str(), 1), desc);
}

// The name a material handle is registered under, or an empty name.
GryHashedString RegisteredName(GryResourceManager& manager, const GryMaterial* material) {
    for (const auto& record : manager.GetMaterialPool().GetRecords())
        if (record.resource == material) return record.name;
    return {};
}

// Loads under the name the material is already registered by, found by searching the pool for its
// pointer. Gives null for a null material, and for one the pool does not hold or whose name hash
// is 0. Unlike Build, it leaves copyOnReuse at the value the caller's description has.
std::shared_ptr<GryMaterial> CopyMaterial(GryResourceManager& manager, const GryMaterial* material,
                                          const GryMaterialDesc& desc) {
    if (!material) return {};
    const GryHashedString name = RegisteredName(manager, material);
    if (!name.GetHash()) return {};
    return manager.Load<GryMaterial>(name, desc);
}

// Points the part's record (its world-matrix field) at the model's world
// matrix of the part's node, for the particle system built on the part. A
// part without a node, or a matrix the field cannot reach, leaves it 0: the
// field holds 32 bits, and on a 64-bit heap the model's matrices may lie
// farther from the container than that (nothing in this renderer reads the
// field back; the system keeps its model).
void WritePartWorldMatrix(GryContainer& container, const uint8_t* part, const GryModel& model) {
    // part is read-only, so the same byte is reached again from the container's root: a part 0x400
    // bytes in gives root + 0x400 + kWorldMatrix, this time writable.
    uint8_t* field = container.GetRoot() + (part - container.GetRoot()) + L::Part::kWorldMatrix;
    int16_t node = -1;
    // Copied bytewise, so the record needs no particular alignment. A negative index means the
    // part has no node.
    std::memcpy(&node, part + L::Part::kNodeIndex, 2);
    const float* world = model.GetWorldMatrices();
    const bool placed = world && node >= 0 && size_t(node) < model.GetNodeCount();
    // A matrix is 16 floats, so node 3 starts at float 48. The message covers only a failed write;
    // a part without a node passes null here.
    if (!GryWriteRelative(field, placed ? world + 16 * node : nullptr))
        NuvLog(LOGCHANNEL_PARTICLE, LOGTYPE_INFO,
               "Part %s: its node's world matrix lies beyond the reach of the part's record",
               RecordText(part + L::Part::kName));
}

}  // namespace

// The caller receives a raw pointer to a new model. An empty name gives an empty model, and
// Build's result does not change what is returned, so the model may have no resource.
GryModel* GryModelResourceLoader::Load(const GryModelDesc& desc) {
    auto* model = new GryModel(m_heap);
    if (!desc.name.empty()) Build(desc, *model);
    return model;
}

// False only when the name already belongs to a resource of another type. Without a container or a
// manager the result is still true, and the model then holds its resource but nothing built from
// it.
bool GryModelResourceLoader::Build(const GryModelDesc& desc, GryModel& model) {
    NuvResourceBase* found = NuvResourceSet::FindGlobal(desc.name.c_str());
    auto* resource = NuvCast<DaxonModelResource>(found);
    if (found && !resource) return false;
    if (!resource) resource = new DaxonModelResource(m_heap, desc.name.c_str(), desc.name.c_str(), true);
    // This reference belongs to the model; OnRelease drops it.
    resource->AddReference();
    model.SetResource(resource);
    GryContainer* container = resource->GetContainer();
    if (!container || !m_manager) return true;
    GryResourceManager& manager = *m_manager;
    const NuvFilePath path(resource->GetPath());

    // Samplers and their textures (parallel arrays).
    const GryRelativeArrayView samplers = container->Array(L::Root::kSamplers);
    const GryRelativeArrayView textures = container->Array(L::Root::kTextures);
    for (int32_t i = 0; i < samplers.count; ++i) {
        auto sampler = std::make_shared<GryTextureSampler>();
        sampler->CopyRecord(*reinterpret_cast<const GryTextureSamplerRecord*>(samplers.PointerAt(i)));
        sampler->m_name = GryHashedString(RecordText(samplers.PointerAt(i) + 16), 1);
        // A sampler past the end of the texture array is still added, only without a texture, so
        // sampler positions stay those of the container.
        if (i < textures.count) {
            const char* textureName = RecordText(textures.PointerAt(i));
            GryTextureSourceDesc textureDesc;
            textureDesc.fileName = textureName;
            // Texture names are looked for relative to the directory of the model's own resource
            // path.
            textureDesc.folder = path.GetDirectory();
            sampler->SetTexture(manager.Load<GryTextureOGLES2>(GryHashedString(textureName, 1), textureDesc));
        }
        model.AddSampler(sampler);
    }

    // Nodes and their matrix blocks.
    const GryRelativeArrayView nodes = container->Array(L::Root::kNodes);
    const GryRelativeArrayView parts = container->Array(L::Root::kParts);
    const GryRelativeArrayView materials = container->Array(L::Root::kMaterials);
    model.ReserveParts(size_t(parts.count), size_t(materials.count));
    for (int32_t i = 0; i < nodes.count; ++i) model.AddNode(nodes.PointerAt(i));
    // Must come before the parts and particle systems: renderables are given the addresses of
    // these blocks, and WritePartWorldMatrix stores one in a part record.
    model.AllocateMatrices();

    // Materials are added in container order with none left out, because parts and particle
    // systems below use the container index directly on the model's material list.
    for (int32_t i = 0; i < materials.count; ++i) {
        const uint8_t* record = materials.PointerAt(i);
        std::string name = RecordText(record + GryContainerMaterialLayout::kName);
        // Keeps equal names from different files apart: material "skin" of "a/b.dat" is registered
        // as "a/b.dat#skin".
        if (desc.materialPerFile) name = std::string(resource->GetPath().c_str()) + "#" + name;
        GryMaterialDesc materialDesc;
        materialDesc.record = record;
        materialDesc.allowLowSpec = desc.allowLowSpec;
        // One material of a name serves every container that names it.
        materialDesc.copyOnReuse = 0;
        model.AddMaterial(manager.Load<GryMaterial>(GryHashedString(name.c_str(), 1), materialDesc));
    }

    const GryRelativeArrayView meshes = container->Array(L::Root::kMeshes);
    const GryRelativeArrayView meshBuffers = container->Array(L::Root::kMeshBuffers);
    const std::string base = desc.name.c_str();

    // Morph meshes, targets before bases: "<model>_morph_target_<k>__Vertex_".
    const GryRelativeArrayView morphs = container->Array(L::Root::kMorphs);
    for (int32_t i = 0; i < morphs.count; ++i) {
        const uint8_t* morph = morphs.PointerAt(i);
        for (const auto& [field, kind] :
             {std::pair{L::Morph::kTargets, "morph_target"}, std::pair{L::Morph::kBases, "morph_base"}}) {
            const GryRelativeArrayView list(morph + field);
            for (int32_t k = 0; k < list.count; ++k) {
                const uint8_t* meshRecord = list.PointerAt(k);
                const uint8_t* buffers = container->GetMeshBuffer(meshRecord);
                // A morph mesh without a buffer is passed over, but k still counts it, so the
                // names of the others keep their list positions.
                if (!buffers) continue;
                char name[512];
                std::snprintf(name, sizeof name, "%s_%s_%d_%s", base.c_str(), kind, int(k), "_Vertex_");
                model.SetMorphBuffer(meshRecord, LoadBuffer(manager, name, buffers, false));
            }
        }
    }

    for (int32_t i = 0; i < parts.count; ++i) {
        const uint8_t* part = parts.PointerAt(i);
        // Parts left out here make the model's part list shorter than the container's, so a
        // container part index must not be used on the model's parts.
        if (!PassesFilter(desc.partFilter, RecordText(part + L::Part::kName)) || part[L::Part::kSkip])
            continue;
        // The part record refers to its material by address; the position of that record in the
        // container's array is also its position in the model's list. A record not in the array
        // leaves the part without a material.
        const int materialIndex = IndexIn(materials, GryResolve(part + L::Part::kMaterial));
        const std::shared_ptr<GryMaterial> material =
            materialIndex >= 0 ? model.GetMaterials()[size_t(materialIndex)] : nullptr;
        auto renderable = std::make_shared<GryRenderable>(part, material, model.GetWorldMatrices(),
                                                          model.GetSecondaryMatrices());
        const uint8_t* meshRecord = GryResolve(part + L::Part::kMesh);
        const int m = IndexIn(meshes, meshRecord);
        std::shared_ptr<GryMesh> mesh = GryMesh::CreateFromRecord(meshRecord, m_heap);
        // Meshes and mesh buffers are parallel arrays. For model "tree" and mesh 2 the names are
        // "tree_Vertex_2" and "tree_Index_2", so parts using the same mesh ask for the same
        // buffers. All vertex streams of the mesh read from the one vertex buffer.
        if (m >= 0 && m < meshBuffers.count) {
            const uint8_t* buffers = meshBuffers.PointerAt(m);
            auto vertices = LoadBuffer(manager, base + "_Vertex_" + std::to_string(m), buffers, false);
            auto indices = LoadBuffer(manager, base + "_Index_" + std::to_string(m), buffers, true);
            for (auto& stream : mesh->m_streams) stream->buffer = vertices;
            if (mesh->m_indexStream) mesh->m_indexStream->buffer = indices;
        }
        renderable->SetMesh(mesh);
        model.AddPart(renderable);
    }

    // Particle systems: one per description, registered by name; a name
    // already registered is shared.
    if (GryContext* context = GryContext::GetInstance()) {
        if (GryParticleSystemRegistry* registry = context->GetParticleSystems()) {
            const GryRelativeArrayView systems = container->Array(L::Root::kParticleSystems);
            for (int32_t i = 0; i < systems.count; ++i) {
                const uint8_t* record = systems.PointerAt(i);
                const std::string name = RecordText(record + L::ParticleSystem::kName);
                // The lookup comes first, so for a name already registered this container's part
                // index is not examined and no part record is written.
                if (std::shared_ptr<GryParticleSystem> shared = registry->Find(name)) {
                    model.AddParticleSystem(shared);
                    continue;
                }
                // Read as unsigned, so one comparison also rejects a stored -1, which reads as
                // 4294967295.
                const uint32_t q = GryReadU32(record + L::ParticleSystem::kPart);
                if (q >= uint32_t(parts.count)) {
                    NuvLog(LOGCHANNEL_PARTICLE, LOGTYPE_WARN, "Particle system %s names part %u of %d",
                           name.c_str(), q, int(parts.count));
                    continue;
                }
                // Taken from the container, not from the model's parts, so a system can be built
                // on a part that the filter or skip flag left out above.
                const uint8_t* part = parts.PointerAt(int32_t(q));
                WritePartWorldMatrix(*container, part, model);
                const int materialIndex = IndexIn(materials, GryResolve(part + L::Part::kMaterial));
                const std::shared_ptr<GryMaterial> material =
                    materialIndex >= 0 ? model.GetMaterials()[size_t(materialIndex)] : nullptr;
                auto system = std::make_shared<GryParticleSystem>(record, part, material, m_heap);
                registry->Add(system, name);
                model.AddParticleSystem(system);
            }
        }
    }

    // Parts and part records hold addresses into the world block, not copies, so they see the
    // matrices worked out here.
    model.UpdateWorld();
    return true;
}

// Makes a second model over the resource of existing, with nodes of its own; without an existing
// model it is a plain Load. The variant takes its own reference to the resource. With
// materialPerFile set, materials go through CopyMaterial, otherwise the same material objects are
// shared.
GryModel* GryModelResourceLoader::CreateVariant(GryModel* existing, const GryModelDesc& desc) {
    if (!existing) return Load(desc);
    auto* variant = new GryModel(m_heap);
    if (DaxonModelResource* resource = existing->GetResource()) {
        resource->AddReference();
        variant->SetResource(resource);
    }
    // Has to precede the parts, which are pointed into the variant's own matrix blocks below.
    variant->CopyNodesFrom(*existing);
    if (!m_manager) return variant;
    GryResourceManager& manager = *m_manager;
    const bool copy = desc.materialPerFile != 0;
    const auto& materials = existing->GetMaterials();
    // Null results are added too, so the indices match those of the existing model.
    for (const auto& material : materials)
        variant->AddMaterial(copy ? CopyMaterial(manager, material.get(), GryMaterialDesc()) : material);

    for (const auto& source : existing->GetParts()) {
        if (!PassesFilter(desc.partFilter, source->m_name.GetText())) continue;
        auto part = std::make_shared<GryRenderable>();
        part->m_enabled = source->m_enabled;
        part->m_nodeIndex = source->m_nodeIndex;
        part->m_nodeIndexList = source->m_nodeIndexList;
        GryHashedString::Assign(part->m_name, source->m_name);
        part->m_layer = source->m_layer;
        part->m_partRecords = source->m_partRecords;
        part->m_partRecord = source->m_partRecord;
        const float* world = variant->GetWorldMatrices();
        // A part with a node index list keeps the start of the block; a part with a single node is
        // moved to that node's matrix, for example 32 floats on for node 2. If the variant has no
        // world block, the source's pointer is used instead.
        if (world && !part->m_nodeIndexList && part->m_nodeIndex >= 0) world += 16 * part->m_nodeIndex;
        part->m_worldMatrix = world ? world : source->m_worldMatrix;
        const float* secondary = variant->GetSecondaryMatrices();
        // A negative node index falls back to the first matrix, since it would otherwise point
        // before the block.
        part->m_secondaryTransform = secondary
                                         ? secondary + 16 * (part->m_nodeIndex < 0 ? 0 : part->m_nodeIndex)
                                         : source->m_secondaryTransform;
        // New stream records over the same GPU buffers.
        const uint8_t* meshRecord =
            part->m_partRecord ? GryResolve(part->m_partRecord + L::Part::kMesh) : nullptr;
        // The streams are rebuilt from the part's record, so a source part without a record gets
        // no mesh here. Buffers are then paired by stream position, as far as both meshes have
        // streams.
        if (source->m_mesh && meshRecord) {
            std::shared_ptr<GryMesh> mesh = GryMesh::CreateFromRecord(meshRecord, m_heap);
            const auto& from = source->m_mesh->m_streams;
            for (size_t s = 0; s < mesh->m_streams.size() && s < from.size(); ++s)
                mesh->m_streams[s]->buffer = from[s]->buffer;
            if (mesh->m_indexStream && source->m_mesh->m_indexStream)
                mesh->m_indexStream->buffer = source->m_mesh->m_indexStream->buffer;
            part->SetMesh(mesh);
        }
        if (copy) {
            GryMaterialDesc materialDesc;
            if (part->m_partRecord) materialDesc.record = GryResolve(part->m_partRecord + L::Part::kMaterial);
            std::shared_ptr<GryMaterial> own = CopyMaterial(manager, source->m_material.get(), materialDesc);
            // In copy mode these per-part materials follow the ones added before the loop, so the
            // variant's list is longer than the source's.
            variant->AddMaterial(own);
            part->SetMaterial(own);
        } else {
            // Found by pointer identity. Both lists hold the same materials at the same indices
            // here, so a material listed twice gives the same result either way.
            for (size_t m = 0; m < materials.size(); ++m)
                if (materials[m] == source->m_material) part->SetMaterial(variant->GetMaterials()[m]);
        }
        variant->AddPart(part);
    }
    return variant;
}

bool GryModelResourceLoader::OnRelease(const GryHashedString& /*name*/, GryModel* model) {
    DaxonModelResource* resource = model ? model->GetResource() : nullptr;
    if (!resource) return true;
    // The count still includes this model's reference. At 3, for example, other holders remain and
    // the particle systems stay registered; at 2 or fewer their names are removed, so a later
    // Build creates them anew.
    if (resource->GetReferenceCount() <= 2 && resource->GetContainer()) {
        GryContext* context = GryContext::GetInstance();
        if (GryParticleSystemRegistry* registry = context ? context->GetParticleSystems() : nullptr) {
            // The names are read from the container, so this must happen before the reference is
            // dropped below.
            const GryRelativeArrayView systems = resource->GetContainer()->Array(L::Root::kParticleSystems);
            for (int32_t i = 0; i < systems.count; ++i)
                registry->Remove(RecordText(systems.PointerAt(i) + L::ParticleSystem::kName));
        }
    }
    // Cleared first, so the model does not keep a pointer to a resource that dropping the
    // reference may destroy.
    model->SetResource(nullptr);
    resource->RemoveReference();
    return true;
}
