/*
 * Interns shader parameter handles: equal entry, name hash and list share one pooled node, found
 * through a hash table. Acquire hands out shared pointers whose deleter leads back to Release,
 * which frees the node at its last reference. A node's fields must always equal the key it is
 * stored under, since Release rebuilds the key from them.
 */
#include "GryHandleManager.h"

#include <new>

#include "GryShaderParameterList.h"

GryHandleManager& GryHandleManager::Get() {
    static GryHandleManager s_manager;
    return s_manager;
}

GryHandleManager::GryHandleManager() : m_pool("GryHandle", sizeof(GryHandle), 1024), m_table(1024) {}

// Feeds the fields one by one, so padding bytes inside Key never affect the hash. Each byte is
// XORed into 33 times the running value: bytes 1 then 2 give 1, then 33 ^ 2 = 35.
uint32_t GryHandleManager::BucketHash(const Key& key) {
    uint32_t h = 0;
    auto feed = [&h](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = b[i] ^ (h * 33);
    };
    feed(&key.entry, sizeof(key.entry));
    feed(&key.hash, sizeof(key.hash));
    feed(&key.list, sizeof(key.list));
    return h;
}

std::shared_ptr<GryHandle> GryHandleManager::Acquire(const GryShaderParameter* entry, uint32_t hash,
                                                     const GryShaderParameterList* list) {
    const Key key{entry, hash, list};
    const uint32_t bucket = BucketHash(key);
    const int slot = m_table.Lookup(bucket, key);
    GryHandle* node = nullptr;
    if (slot >= 0) {
        node = m_table.GetSlot(slot).value;
    } else {
        void* memory = m_pool.Allocate();
        // A failed allocation returns an empty pointer and leaves the table untouched.
        if (!memory) return {};
        node = new (memory) GryHandle{entry, hash, list, 0};
        m_table.Insert(bucket, key, node);
    }
    ++node->refCount;
    // Each call makes its own control block, so refCount counts Acquire calls still held, not
    // copies of the returned pointers.
    return std::shared_ptr<GryHandle>(node, GryShaderParameterHandleDeleter());
}

void GryHandleManager::GryShaderParameterHandleDeleter::operator()(GryHandle* node) const {
    GryHandleManager::Get().Release(node);
}

void GryHandleManager::Release(GryHandle* node) {
    if (--node->refCount > 0) return;
    const Key key{node->entry, node->hash, node->list};
    const int slot = m_table.Lookup(BucketHash(key), key);
    if (slot >= 0) m_table.Remove(slot);
    node->~GryHandle();
    m_pool.Free(node);
}

void GryHandleManager::RebindHandles(const GryShaderParameterList& newList,
                                     const GryShaderParameterList& oldList) {
    // Every node of the old list, with or without an entry, moves to the new
    // list under the entry of its name there (or none).
    NuvVector<GryHandle*> moving;
    // Nodes are gathered first because Remove shifts slots and Insert can rehash the table, either
    // of which would upset this scan.
    for (uint32_t i = 0; i < m_table.GetCapacity(); ++i) {
        const auto& slot = m_table.GetSlot(int(i));
        if (slot.home != -1 && slot.key.list == &oldList) moving.push_back(slot.value);
    }
    for (GryHandle* node : moving) {
        // The old key has to be taken and removed before the fields change. The node keeps its
        // address and refCount, so existing holders see the new entry.
        const Key oldKey{node->entry, node->hash, node->list};
        const int slot = m_table.Lookup(BucketHash(oldKey), oldKey);
        if (slot >= 0) m_table.Remove(slot);
        node->entry = newList.FindParameter(node->hash);
        node->list = &newList;
        const Key newKey{node->entry, node->hash, node->list};
        m_table.Insert(BucketHash(newKey), newKey, node);
    }
}
