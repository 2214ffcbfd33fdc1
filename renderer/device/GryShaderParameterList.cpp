/*
 * Maps parameter names to typed byte offsets and writes values into a raw buffer through that map.
 * A list gets its size at construction, SetParameter fills its slots, and ComputeValueSize must
 * run before a value buffer is built, because Build relies on the stored total.
 * GryWriteParameterValue then takes offset and type from one entry and checks them against the
 * buffer.
 */
#include "GryShaderParameterList.h"

#include <cstring>

#include "GryHandleManager.h"
#include "GryMurmurHash.h"
#include "NuvMem.h"

// m_heap is declared before m_entries, so it is already resolved when the vector is constructed
// from it; keep that declaration order.
GryShaderParameterList::GryShaderParameterList(uint32_t count, int heap)
    : m_heap(heap < 0 ? NuvMemGetCurrentHeap() : heap), m_entries(m_heap) {
    m_entries.resize(count);
}

GryShaderParameterList::GryShaderParameterList(const GryShaderParameterList& other)
    : m_heap(other.m_heap),
      m_entries(other.m_entries),
      m_valueSize(other.m_valueSize),
      m_combinedKey(other.m_combinedKey) {}

bool GryShaderParameterList::SetParameter(uint32_t index, uint8_t used, uint32_t offset, const char* name,
                                          int32_t semantic, int32_t typeId, uint8_t shaderIndex,
                                          uint8_t arrayCount) {
    if (index >= m_entries.size()) return false;
    GryShaderParameter& e = m_entries[index];
    GryHashedString hashed(name, 1);
    e.name = hashed;
    e.type = GryDataType::Get(typeId);
    e.semantic = semantic;
    e.offset = offset;
    // The 1 keeps a filled entry's key nonzero even when hash and semantic are 0, since lookups
    // and the size computation skip a zero key.
    e.key = e.name.GetHash() | uint32_t(semantic) | 1u;
    e.arrayCount = arrayCount;
    e.used = used;
    e.shaderIndex = shaderIndex;
    m_combinedKey |= e.key;
    return true;
}

GryShaderParameter* GryShaderParameterList::GetParameter(uint32_t index) {
    return index < m_entries.size() ? &m_entries[index] : nullptr;
}

const GryShaderParameter* GryShaderParameterList::GetParameter(uint32_t index) const {
    return index < m_entries.size() ? &m_entries[index] : nullptr;
}

const GryShaderParameter* GryShaderParameterList::FindParameter(uint32_t nameHash) const {
    for (const GryShaderParameter& e : m_entries)
        if (e.key && e.name.GetHash() == nameHash) return &e;
    return nullptr;
}

uint32_t GryShaderParameterList::ComputeValueSize() {
    const GryShaderParameter* last = nullptr;
    for (const GryShaderParameter& e : m_entries) {
        if (!e.key) continue;
        if (!last || e.offset >= last->offset) last = &e;
    }
    // An entry at offset 16 with four 16-byte elements gives 16 + 4 x 16 = 80. With no filled
    // entry the total is 0 and Build allocates nothing.
    m_valueSize = last ? last->offset + uint32_t(last->arrayCount) * last->GetElementSize() : 0;
    return m_valueSize;
}

std::shared_ptr<GryHandle> GryShaderParameterList::GetParameterHandle(const char* name) const {
    const uint32_t hash = GryMurmurHash::Of(name ? name : "");
    const GryShaderParameter* entry = nullptr;
    for (const GryShaderParameter& e : m_entries) {
        if (e.key && e.name.GetHash() == hash) {
            entry = &e;
            break;
        }
    }
    // An unknown name still goes to Acquire, with a null entry, which is why GryMaterial tests
    // handle->entry before writing.
    return GryHandleManager::Get().Acquire(entry, hash, this);
}

GryParameterValueBuffer::GryParameterValueBuffer(const GryShaderParameterList& list) {
    Build(list);
}

GryParameterValueBuffer::~GryParameterValueBuffer() {
    NuvMemFree(m_bytes);
}

void GryParameterValueBuffer::Build(const GryShaderParameterList& list) {
    NuvMemFree(m_bytes);
    // Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32.
    m_size = (list.GetValueSize() + 15u) & ~15u;
    m_bytes = m_size ? static_cast<uint8_t*>(NuvMemAlloc(m_size)) : nullptr;
    if (m_bytes)
        std::memset(m_bytes, 0, m_size);
    else
        m_size = 0;
}

void GryWriteParameterValue(GryParameterValueBuffer& buffer, const GryShaderParameter& entry,
                            const void* source) {
    if (!entry.type || !buffer.GetBytes()) return;
    const uint32_t size = entry.GetElementSize();
    // In a 64-byte buffer a 16-byte element fits at offset 48 but is silently dropped at 52.
    if (entry.offset + size > buffer.GetSize()) return;
    uint8_t* at = buffer.GetBytes() + entry.offset;
    // Only the address goes in, so the caller must keep the object alive. A null source stores
    // null here, while for other types it leaves the old bytes.
    if (entry.type->id == GryDataType::kPointer)
        std::memcpy(at, &source, sizeof(source));
    else if (source)
        std::memcpy(at, source, size);
}
