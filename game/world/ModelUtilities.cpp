/*
 * Works on renderer models through their node records, parts and materials, and finds the files
 * their textures come from. Node helpers turn an index into a record in the model's container and
 * read fields at layout offsets. Texture helpers resolve a name to a path first and then load
 * through the resource manager, keyed by that path. SwapTextureQuality joins these steps and
 * rebinds the result on each distinct material.
 */
#include "ModelUtilities.h"

#include <cstring>
#include <set>
#include <string>

#include "GryContainerLayout.h"
#include "GryContext.h"
#include "GryDataType.h"
#include "GryMaterial.h"
#include "GryModel.h"
#include "GryRelative.h"
#include "GryRenderable.h"
#include "GryResourceManager.h"
#include "GryTextureOGLES2.h"
#include "GryTextureResourceLoader.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"

namespace L = GryContainerLayout;

namespace {

// Children are stored as pointers to records while the model's calls take indices, so the address
// is searched for. Gives -1 when no node has that record.
int NodeIndexOfRecord(const GryModel& model, const uint8_t* record) {
    for (size_t i = 0; i < model.GetNodeCount(); ++i) {
        if (model.GetNodeRecord(i) == record) return int(i);
    }
    return -1;
}

void SetSubtreeVisible(GryModel& model, int node, bool visible, int depth) {
    // Node records come from one container, so the depth is bounded by the
    // node count; the guard only stops a damaged hierarchy.
    if (depth > int(model.GetNodeCount())) return;
    // Each descendant gets the same value whatever it had before, so showing a parent also shows
    // children that were hidden on their own.
    model.SetNodeVisible(node, visible);
    for (const std::shared_ptr<GryRenderable>& part : model.GetParts()) {
        if (part && part->m_nodeIndex == node) part->m_enabled = visible ? 1 : 0;
    }
    const GryRelativeArrayView children(model.GetNodeRecord(size_t(node)) + L::Node::kChildren);
    for (int32_t c = 0; c < children.count; ++c) {
        const int child = NodeIndexOfRecord(model, children.PointerAt(c));
        if (child >= 0) SetSubtreeVisible(model, child, visible, depth + 1);
    }
}

// The file name of a texture without folder and extension.
NuvString BaseName(const NuvString& path) {
    // Only the last dot cuts: "wing.v2.png" gives "wing.v2", and a name without a dot comes back
    // whole.
    const NuvFilePath file(path);
    NuvString name(file.GetFileName());
    const char* text = name.c_str();
    const char* dot = std::strrchr(text, '.');
    return dot ? NuvString(std::string(text, size_t(dot - text)).c_str()) : name;
}

}  // namespace

void SetNodeVisibleRecursive(GryModel& model, int node, bool visible) {
    // The sign is tested first because a negative index cast to size_t would become a huge number.
    if (node < 0 || size_t(node) >= model.GetNodeCount()) return;
    SetSubtreeVisible(model, node, visible, 0);
}

void SetModelSortOrder(GryModel& model, int16_t order) {
    for (const std::shared_ptr<GryRenderable>& part : model.GetParts()) {
        if (part) GryRenderable::SetSortOrder(order, part.get());
    }
}

void SetModelSortOrder(const std::shared_ptr<GryModel>& model, int16_t order) {
    if (model) SetModelSortOrder(*model, order);
}

NuvVector3 GetModelNodePosition(const GryModel& model, const char* nodeName) {
    const int node = nodeName ? model.FindNode(nodeName) : -1;
    if (node < 0) return {};
    NuvMatrix4 world;
    model.GetNodeWorldTransform(node, world);
    // Elements 12 to 14 of the 16 hold the translation.
    return {world.m[12], world.m[13], world.m[14]};
}

const char* GetModelNodeName(const GryModel& model, int node) {
    const uint8_t* record = node >= 0 ? model.GetNodeRecord(size_t(node)) : nullptr;
    // The relative pointer to the text is the second four bytes of the name field. The result
    // points into the model's data, so it must not be kept longer than the model.
    const uint8_t* text = record ? GryResolve(record + L::Node::kName + 4) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

NuvVector3 GetModelNodeLocalTranslation(const GryModel& model, int node) {
    const uint8_t* record = node >= 0 ? model.GetNodeRecord(size_t(node)) : nullptr;
    if (!record) return {};
    // Each node takes 16 floats, so node 3 starts at float 48.
    const float* local = model.GetLocalMatrices() ? model.GetLocalMatrices() + 16 * node : nullptr;
    // A local matrix that was never written is all zeros: the rest pose holds.
    if (local && local[15] != 0.0f) return {local[12], local[13], local[14]};
    const uint8_t* rest = GryResolve(record + L::Node::kRestMatrix);
    if (!rest) return {};
    // Byte offsets 48, 52 and 56 are floats 12, 13 and 14, the same translation elements as in the
    // local matrix.
    return {GryReadF32(rest + 48), GryReadF32(rest + 52), GryReadF32(rest + 56)};
}

std::shared_ptr<GryTextureOGLES2> LoadTextureFile(const char* fileName) {
    GryContext* renderer = GryContext::GetInstance();
    GryResourceManager* manager = renderer ? renderer->GetResourceManager() : nullptr;
    NuvString path;
    if (!manager || !TextureFileExists(fileName, &path)) return nullptr;
    GryTextureSourceDesc desc;
    desc.fileName = path;
    // The key comes from the resolved path, not the name asked for, so a file found directly or
    // through the folder gets one key, the same as SwapTextureQuality builds.
    return manager->Load<GryTextureOGLES2>(GryHashedString(path.c_str(), 1), desc);
}

bool ModelExists(const char* name) {
    if (!name || !*name) return false;
    // Resources are asked first, so one that is in memory counts even when no file has its name.
    if (NuvResourceSet::FindGlobal(name)) return true;
    NuvFilePath found;
    return NuvFileSystem::FindFile(NuvFilePath(name), &found);
}

// The name as given wins over the folder. On false, resolved is left unchanged.
bool TextureFileExists(const char* fileName, NuvString* resolved) {
    if (!fileName || !*fileName) return false;
    NuvFilePath found;
    if (NuvFileSystem::FindFile(NuvFilePath(fileName), &found)) {
        if (resolved) *resolved = found.GetFullPath();
        return true;
    }
    NuvFilePath inTextures(fileName);
    inTextures.SetDirectory("textures");
    if (NuvFileSystem::FindFile(inTextures, &found)) {
        if (resolved) *resolved = found.GetFullPath();
        return true;
    }
    return false;
}

// Returns the name that was found, not its resolved path. "wing" is tried as "wing" and then
// "wing.png"; a missing "wing.tga" gives an empty string at once.
NuvString PartTextureFile(const char* name) {
    if (!name || !*name) return NuvString();
    if (TextureFileExists(name)) return NuvString(name);
    if (std::strchr(name, '.')) return NuvString();
    const std::string png = std::string(name) + ".png";
    return TextureFileExists(png.c_str()) ? NuvString(png.c_str()) : NuvString();
}

int SwapTextureQuality(GryModel& model, const char* from, const char* to) {
    // An empty from would match at position 0 of any name and replace all of it. An empty to is
    // accepted and drops the word: "wing_lge" becomes "wing_.png".
    if (!from || !*from || !to) return 0;
    GryContext* root = GryContext::GetInstance();
    GryResourceManager* manager = root ? root->GetResourceManager() : nullptr;
    if (!manager) return 0;
    int changed = 0;
    std::set<const GryMaterial*> seen;
    for (const std::shared_ptr<GryRenderable>& part : model.GetParts()) {
        const std::shared_ptr<GryMaterial> material = part ? part->m_material : nullptr;
        // Parts can share a material. The set lets each one through once, so the count is of
        // materials and none is swapped twice.
        if (!material || !seen.insert(material.get()).second) continue;
        const std::shared_ptr<GryHandle> baseMap = material->GetParameterHandle("BaseMap");
        // The cast relies on "BaseMap" being a pointer parameter, for which the stored pointer
        // itself is returned.
        const auto* sampler =
            static_cast<const GryTextureSampler*>(GetMaterialParameterValue(*material, baseMap));
        if (!sampler || !sampler->GetTexture()) continue;
        const std::string name = BaseName(sampler->GetTexture()->GetPath()).c_str();
        const size_t at = name.find(from);
        if (at == std::string::npos) continue;
        // The size word ends the name: what followed it goes with it.
        const std::string swapped = name.substr(0, at) + to + ".png";
        NuvString path;
        // A missing counterpart is skipped before anything is loaded, so the material keeps its
        // binding.
        if (!TextureFileExists(swapped.c_str(), &path)) continue;
        GryTextureSourceDesc desc;
        desc.fileName = path;
        std::shared_ptr<GryTextureOGLES2> texture =
            manager->Load<GryTextureOGLES2>(GryHashedString(path.c_str(), 1), desc);
        if (!texture) continue;
        material->SetTexture(baseMap, texture);
        ++changed;
    }
    return changed;
}

void* GetMaterialParameterValue(const GryMaterial& material, const std::shared_ptr<GryHandle>& handle) {
    if (!handle || !handle->entry) return nullptr;
    const GryParameterValueBuffer& values = material.GetValues();
    const GryShaderParameter& entry = *handle->entry;
    // The whole element must fit: 8 bytes at offset 60 need a buffer of 68, so one of 64 gives
    // null.
    if (!values.GetBytes() || entry.offset + entry.GetElementSize() > values.GetSize()) return nullptr;
    uint8_t* storage = values.GetBytes() + entry.offset;
    if (entry.type == GryDataType::Get(GryDataType::kPointer)) {
        void* pointer = nullptr;
        // Copied bytewise because the storage is a plain byte buffer; the caller gets a borrowed
        // pointer and no share in its ownership.
        std::memcpy(&pointer, storage, sizeof(pointer));
        return pointer;
    }
    return storage;
}
