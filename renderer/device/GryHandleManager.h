#pragma once
// Interned, reference-counted keys of shader parameters. A handle names a
// parameter of one list; when a shader is recompiled, RebindHandles moves the
// handles of its old list onto the new one, so holders keep working.
//
//     std::shared_ptr<GryHandle> h = list.GetParameterHandle("Colour");
//     if (h->entry) GryWriteParameterValue(values, *h->entry, colour);
//
// One global manager; main thread only.

#include <cstdint>
#include <memory>

#include "GryHashTable.h"
#include "NuvPoolIterableMemory.h"

struct GryShaderParameter;
class GryShaderParameterList;

struct GryHandle {
    // Null when the list has no entry of the name: writes do nothing.
    const GryShaderParameter* entry = nullptr;
    uint32_t hash = 0;
    const GryShaderParameterList* list = nullptr;
    int32_t refCount = 0;
};

class GryHandleManager {
public:
    struct Key {
        const GryShaderParameter* entry;
        uint32_t hash;
        const GryShaderParameterList* list;
        bool operator==(const Key& o) const { return entry == o.entry && hash == o.hash && list == o.list; }
    };

    static GryHandleManager& Get();

    // An existing node gains a reference; otherwise a new node with count 1.
    std::shared_ptr<GryHandle> Acquire(const GryShaderParameter* entry, uint32_t hash,
                                       const GryShaderParameterList* list);
    // Re-keys every handle of oldList, by name hash, onto newList.
    void RebindHandles(const GryShaderParameterList& newList, const GryShaderParameterList& oldList);
    uint32_t GetNodeCount() const { return m_table.GetCount(); }

    struct GryShaderParameterHandleDeleter {
        void operator()(GryHandle* node) const;
    };

private:
    GryHandleManager();
    static uint32_t BucketHash(const Key& key);
    void Release(GryHandle* node);

    NuvPoolIterableMemory m_pool;
    GryHashTable<Key, GryHandle*> m_table;
};
