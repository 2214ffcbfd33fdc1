/*
 * Ties a shader to the values, textures, samplers and compiled states it is drawn with. Setters
 * take a parameter handle, keep shared objects alive in maps keyed by that handle, and write into
 * the value buffer at the offset given by the handle's entry. The layout comes from the shader's
 * material list, so when the shader has new lists RebindShaderLists must carry handles and values
 * over to them.
 */
#include "GryMaterial.h"

#include <algorithm>
#include <cstring>

#include "GryContext.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryShaderOGLES2.h"
#include "GryTextureOGLES2.h"
#include "GryTextureSampler.h"
#include "NuvMem.h"

GryMaterial::GryMaterial(const std::shared_ptr<GryShaderOGLES2>& shader)
    : m_shader(shader), m_heap(NuvMemGetCurrentHeap()) {
    // Without a shader the value buffer stays empty, and GryWriteParameterValue then drops each
    // write.
    if (shader) {
        m_objectList = shader->GetObjectList();
        m_materialList = shader->GetMaterialList();
        if (auto list = shader->GetMaterialList()) m_values.Build(*list);
    }
}

GryMaterial::~GryMaterial() {
    m_samplers.clear();
    m_textures.clear();
}

GryMaterial* GryMaterial::Copy() const {
    auto* copy = new GryMaterial(m_shader);
    // These bytes include addresses of this material's samplers, so the copy must come before the
    // sampler loop, which replaces them with addresses of the new ones.
    if (copy->m_values.GetSize() == m_values.GetSize() && m_values.GetSize())
        std::memcpy(copy->m_values.GetBytes(), m_values.GetBytes(), m_values.GetSize());
    copy->SetName(m_name);
    copy->m_record = m_record;
    copy->m_depthStencil = m_depthStencil;
    copy->m_blend = m_blend;
    copy->m_rasterizer = m_rasterizer;
    copy->m_heap = m_heap;
    copy->m_bucket = m_bucket;
    copy->m_textures = m_textures;
    // Samplers are duplicated so that SetTexture on the copy leaves this material's samplers
    // alone; textures and compiled states stay shared.
    for (const auto& [node, entry] : m_samplers)
        if (entry.sampler) copy->SetSamplerCopy(entry.handle, *entry.sampler);
    return copy;
}

std::shared_ptr<GryHandle> GryMaterial::GetParameterHandle(const char* name) const {
    auto list = m_materialList.lock();
    // Once the list is gone the result is an empty handle, which the setters refuse with false.
    if (!list) return {};
    return list->GetParameterHandle(name);
}

bool GryMaterial::SetSampler(const std::shared_ptr<GryHandle>& handle,
                             const std::shared_ptr<GryTextureSampler>& sampler) {
    if (!handle) return false;
    // The map owns the sampler while the value buffer holds only its address, so replacing the
    // entry must be followed by the write below. A handle without an entry is still recorded and
    // counts as success.
    m_samplers[handle.get()] = SamplerEntry{handle, sampler};
    if (handle->entry) GryWriteParameterValue(m_values, *handle->entry, sampler.get());
    return true;
}

bool GryMaterial::SetSamplerCopy(const std::shared_ptr<GryHandle>& handle, const GryTextureSampler& sampler) {
    return SetSampler(handle, std::make_shared<GryTextureSampler>(sampler));
}

bool GryMaterial::SetTexture(const std::shared_ptr<GryHandle>& handle,
                             const std::shared_ptr<GryTextureOGLES2>& texture) {
    if (!handle) return false;
    m_textures[handle.get()] = TextureEntry{handle, texture};
    auto found = m_samplers.find(handle.get());
    if (found == m_samplers.end() || !found->second.sampler) {
        SetSampler(handle, std::make_shared<GryTextureSampler>());
        found = m_samplers.find(handle.get());
    }
    // Changes the stored sampler in place: if SetSampler gave the same shared sampler to another
    // material, that one samples the new texture too.
    found->second.sampler->SetTexture(texture);
    if (handle->entry) GryWriteParameterValue(m_values, *handle->entry, found->second.sampler.get());
    return true;
}

bool GryMaterial::SetValue(const std::shared_ptr<GryHandle>& handle, const void* value) {
    if (!handle) return false;
    // Unless the type is a pointer, value must point to a whole element, such as 64 bytes for a
    // kFloat4x4.
    if (handle->entry) GryWriteParameterValue(m_values, *handle->entry, value);
    return true;
}

GryTextureSampler* GryMaterial::GetSampler(const GryHandle* handle) const {
    auto found = m_samplers.find(handle);
    return found == m_samplers.end() ? nullptr : found->second.sampler.get();
}

bool GryMaterial::DrawsLike(const GryMaterial& other) const {
    if (this == &other) return true;
    if (m_shader != other.m_shader || m_bucket != other.m_bucket) return false;
    // Two missing states match, one missing state does not, and two compiled states match by hash.
    auto sameState = [](const auto& a, const auto& b) { return a ? b && a->GetHash() == b->GetHash() : !b; };
    if (!sameState(m_blend, other.m_blend) || !sameState(m_depthStencil, other.m_depthStencil) ||
        !sameState(m_rasterizer, other.m_rasterizer))
        return false;
    const uint32_t size = m_values.GetSize();
    if (size != other.m_values.GetSize() || m_samplers.size() != other.m_samplers.size()) return false;
    // A sampler's slot among the values holds its address: compared by what
    // it samples instead, the rest byte for byte.
    uint8_t skip[1024] = {};
    // Larger value buffers do not fit the mask and count as different even when their bytes agree.
    if (size > sizeof skip) return false;
    for (const auto& mine : m_samplers) {
        const GryShaderParameter* parameter = mine.second.handle ? mine.second.handle->entry : nullptr;
        // A sampler whose handle has no entry occupies no slot among the values, so there is
        // nothing to pair or mask.
        if (!parameter) continue;
        const SamplerEntry* match = nullptr;
        // Pairs samplers by byte offset rather than by map key, so two handle nodes for the same
        // slot still match.
        for (const auto& candidate : other.m_samplers) {
            const GryHandle* handle = candidate.second.handle.get();
            if (handle && handle->entry && handle->entry->offset == parameter->offset)
                match = &candidate.second;
        }
        const GryTextureSampler* sampler = mine.second.sampler.get();
        const GryTextureSampler* theirs = match ? match->sampler.get() : nullptr;
        if (!match || !sampler != !theirs) return false;
        if (sampler &&
            (sampler->GetTexture() != theirs->GetTexture() || sampler->GetHash() != theirs->GetHash()))
            return false;
        // Masks the slot out of the byte comparison: 8 bytes at offset 32 mark 32 to 39.
        const uint32_t end = std::min(size, parameter->offset + parameter->GetElementSize());
        for (uint32_t k = parameter->offset; k < end; ++k) skip[k] = 1;
    }
    const uint8_t *a = m_values.GetBytes(), *b = other.m_values.GetBytes();
    for (uint32_t k = 0; k < size; ++k)
        if (!skip[k] && a[k] != b[k]) return false;
    return true;
}

void GryMaterial::SetBlendState(const GryBlendState& description) {
    if (GryContext* root = GryContext::GetInstance())
        if (root->GetRenderInterface()) m_blend = root->GetRenderInterface()->CreateBlendState(description);
    // The bucket follows the description even without a render interface, in which case m_blend
    // keeps its previous state.
    m_bucket = description.AnyTargetEnabled() ? BUCKET_BLENDED : BUCKET_OPAQUE;
}

void GryMaterial::SetDepthStencilState(const GryDepthStencilState& description) {
    if (GryContext* root = GryContext::GetInstance())
        if (root->GetRenderInterface())
            m_depthStencil = root->GetRenderInterface()->CreateDepthStencilState(description);
}

void GryMaterial::SetRasterizerState(const GryRasterizerState& description) {
    if (GryContext* root = GryContext::GetInstance())
        if (root->GetRenderInterface())
            m_rasterizer = root->GetRenderInterface()->CreateRasterizerState(description);
}

// oldList must still be intact during this call, since its keys and offsets locate the values to
// carry over.
void GryMaterial::RebindShaderLists(const GryShaderParameterList* oldList) {
    if (!m_shader) return;
    std::shared_ptr<GryShaderParameterList> newList = m_shader->GetMaterialList();
    m_objectList = m_shader->GetObjectList();
    m_materialList = newList;
    if (!newList || !oldList) return;
    // Handles are rebound before the key comparison because they must follow the new list even
    // when the values stay put.
    GryHandleManager::Get().RebindHandles(*newList, *oldList);
    if (newList->GetCombinedKey() == oldList->GetCombinedKey()) return;
    GryParameterValueBuffer values(*newList);
    for (uint32_t i = 0; i < newList->GetCount(); ++i) {
        const GryShaderParameter* to = newList->GetParameter(i);
        if (!to->key) continue;
        for (uint32_t j = 0; j < oldList->GetCount(); ++j) {
            const GryShaderParameter* from = oldList->GetParameter(j);
            // A key combines name hash and semantic, so values follow their parameter to its new
            // offset. Parameters with no counterpart keep the zeros of the new buffer.
            if (from->key != to->key) continue;
            // The smaller size wins: a value growing from 12 to 16 bytes keeps its 12 and ends in
            // 4 zero bytes.
            const uint32_t size = std::min(to->GetElementSize(), from->GetElementSize());
            if (from->offset + size <= m_values.GetSize() && to->offset + size <= values.GetSize())
                std::memcpy(values.GetBytes() + to->offset, m_values.GetBytes() + from->offset, size);
            break;
        }
    }
    // Build frees the old bytes, which were the source of the copies above; that is why the values
    // were gathered in a separate buffer first. Both buffers are laid out for newList, so their
    // sizes agree.
    m_values.Build(*newList);
    if (values.GetSize()) std::memcpy(m_values.GetBytes(), values.GetBytes(), values.GetSize());
}
