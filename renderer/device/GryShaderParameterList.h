#pragma once
// Ordered shader parameters with byte offsets into a value buffer: one list
// per update frequency of a shader program, and the layout of a material's
// values. Parameter handles (GryHandleManager.h) address an entry by name and
// survive a shader reload.
//
//     GryShaderParameterList list(2);
//     list.SetParameter(0, 1, 0, "Colour", GRY_SEMANTIC_NONE, GryDataType::kFloat4, 255, 1);
//     list.SetParameter(1, 1, 16, "World", GRY_SEMANTIC_WORLD, GryDataType::kFloat4x4, 255, 1);
//     list.ComputeValueSize();                       // 80
//     GryParameterValueBuffer values(list);          // 80 zeroed bytes
//     GryWriteParameterValue(values, *list.GetParameter(0), colour);

#include <cstdint>
#include <memory>

#include "GryDataType.h"
#include "GryHashedString.h"
#include "NuvVector.h"

struct GryShaderParameter {
    GryHashedString name;
    const GryDataType* type = nullptr;
    int32_t semantic = GRY_SEMANTIC_NONE;
    uint32_t offset = 0;
    // name hash | semantic | 1; 0 marks an unused entry.
    uint32_t key = 0;
    uint8_t arrayCount = 0;
    uint8_t used = 0;
    // Position in the shader's location table; 255 when it has none.
    uint8_t shaderIndex = 255;

    uint32_t GetElementSize() const { return type ? type->GetElementSize() : 0; }
};

struct GryHandle;

class GryShaderParameterList {
public:
    explicit GryShaderParameterList(uint32_t count, int heap = -1);
    GryShaderParameterList(const GryShaderParameterList& other);
    GryShaderParameterList& operator=(const GryShaderParameterList&) = delete;

    // False when index is out of range. The type row is found by id (null for
    // an unknown id); the key is ORed into the combined key.
    bool SetParameter(uint32_t index, uint8_t used, uint32_t offset, const char* name, int32_t semantic,
                      int32_t typeId, uint8_t shaderIndex, uint8_t arrayCount);
    GryShaderParameter* GetParameter(uint32_t index);
    const GryShaderParameter* GetParameter(uint32_t index) const;
    uint32_t GetCount() const { return uint32_t(m_entries.size()); }
    // First entry of the name hash, or null.
    const GryShaderParameter* FindParameter(uint32_t nameHash) const;

    // The entry with the largest offset (the later one on ties) gives
    // offset + array count x element size; stored as the total.
    uint32_t ComputeValueSize();
    uint32_t GetValueSize() const { return m_valueSize; }
    uint32_t GetCombinedKey() const { return m_combinedKey; }

    // Handle of the name on this list (the same node for the same name).
    std::shared_ptr<GryHandle> GetParameterHandle(const char* name) const;

private:
    int m_heap;
    NuvVector<GryShaderParameter> m_entries;
    uint32_t m_valueSize = 0;
    uint32_t m_combinedKey = 0;
};

// A material's values: the list's total rounded up to 16 bytes, zeroed.
class GryParameterValueBuffer {
public:
    GryParameterValueBuffer() = default;
    explicit GryParameterValueBuffer(const GryShaderParameterList& list);
    ~GryParameterValueBuffer();
    GryParameterValueBuffer(const GryParameterValueBuffer&) = delete;
    GryParameterValueBuffer& operator=(const GryParameterValueBuffer&) = delete;

    // Replaces the contents with a zeroed buffer laid out for list.
    void Build(const GryShaderParameterList& list);
    uint8_t* GetBytes() const { return m_bytes; }
    uint32_t GetSize() const { return m_size; }

private:
    uint8_t* m_bytes = nullptr;
    uint32_t m_size = 0;
};

// For the pointer type the source address itself is stored; for every other
// type element-size bytes are copied from source. The array count is not applied.
void GryWriteParameterValue(GryParameterValueBuffer& buffer, const GryShaderParameter& entry,
                            const void* source);

// The 32-byte parameter layout of model containers.
struct GryShaderParameterRecord {
    GryHashedStringRecord name;
    int32_t type;
    int32_t semantic;
    uint32_t offset;
    uint32_t key;
    uint8_t arrayCount;
    uint8_t used;
    uint8_t shaderIndex;
    uint8_t spare;
};
static_assert(sizeof(GryShaderParameterRecord) == 32);
