/*
 * Interns texts as reference-counted copies in an entry array that the hash table indexes by
 * position. Adding looks the text up first and appends an entry only on a miss; releasing lowers a
 * count and frees nothing. Growth may move the entry array but not the texts, so pointers handed
 * out last until the pool is destroyed. There is no locking around the counts or the array.
 */
#include "NuvStringPool.h"

#include <cstring>

#include "NuvLog.h"

namespace {
NuvStringPool* g_globalPool = nullptr;
}

const char* NuvStringPool::EntryText(const void* items, int index) {
    return static_cast<const Entry*>(items)[index].text;
}

NuvStringPool::NuvStringPool(int capacity, int heap, const char* name)
    : m_name(name), m_heap(heap), m_capacity(0), m_count(0), m_entries(nullptr), m_table(&EntryText, heap) {
    if (capacity < 1) capacity = 1;
    if (capacity > NuvStringHashTable::kMaxItems) capacity = NuvStringHashTable::kMaxItems;
    m_entries = static_cast<Entry*>(NuvMemAlloc(sizeof(Entry) * size_t(capacity), heap));
    if (!m_entries) {
        NuvMemOutOfMemory(sizeof(Entry) * size_t(capacity));
    }
    for (int i = 0; i < capacity; ++i) {
        m_entries[i] = Entry{nullptr, 0};
    }
    m_capacity = capacity;
    // The table doubles the hint, so 1024 entries give 4096 buckets.
    m_table.Build(m_entries, m_capacity, m_capacity * 2);
}

NuvStringPool::~NuvStringPool() {
    for (int i = 0; i < m_capacity; ++i) {
        NuvMemFree(m_entries[i].text);
    }
    NuvMemFree(m_entries);
}

bool NuvStringPool::Grow() {
    // Doubles up to 1024 entries, then adds 512: 100 becomes 200, 2048 becomes 2560. At kMaxItems
    // the clamp leaves nothing to gain and growth fails.
    int grown = m_capacity * 2 < m_capacity + 512 ? m_capacity * 2 : m_capacity + 512;
    if (grown > NuvStringHashTable::kMaxItems) grown = NuvStringHashTable::kMaxItems;
    if (grown <= m_capacity) {
        return false;
    }
    Entry* entries = static_cast<Entry*>(NuvMemRealloc(m_entries, sizeof(Entry) * size_t(grown), m_heap));
    if (!entries) {
        return false;
    }
    for (int i = m_capacity; i < grown; ++i) {
        entries[i] = Entry{nullptr, 0};
    }
    m_entries = entries;
    m_capacity = grown;
    // Rebuilt in full, because the bucket count follows the capacity and the table must read the
    // new array.
    m_table.Build(m_entries, m_capacity, m_capacity * 2);
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ALWAYS, "%s NUVSTRINGPOOL: Resizing to %lu", m_name.c_str(),
           static_cast<unsigned long>(m_capacity));
    return true;
}

const char* NuvStringPool::AddString(const char* text) {
    if (!text) {
        return nullptr;
    }
    int index = m_table.Find(text);
    if (index < 0) {
        if (m_count >= m_capacity && !Grow()) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "%s NUVSTRINGPOOL: Full at %d entries", m_name.c_str(),
                   m_capacity);
            return nullptr;
        }
        char* copy = NuvStringDuplicate(text, m_heap);
        if (!copy) {
            return nullptr;
        }
        index = m_count++;
        // The text must be set before Insert, which hashes it through EntryText.
        m_entries[index].text = copy;
        m_entries[index].refCount = 0;
        m_table.Insert(index);
    }
    ++m_entries[index].refCount;
    return m_entries[index].text;
}

void NuvStringPool::ReleaseString(const char* text) {
    if (!text) {
        return;
    }
    // Matched by content, so an equal text will do as well as the pooled pointer.
    const int index = m_table.Find(text);
    if (index >= 0) {
        --m_entries[index].refCount;
    }
}

int NuvStringPool::GetRefCount(const char* text) const {
    const int index = text ? m_table.Find(text) : -1;
    return index < 0 ? -1 : m_entries[index].refCount;
}

NuvStringPool* NuvStringPool::CreateGlobal(int capacity, int heap) {
    // Once the pool exists, later calls ignore their arguments.
    if (!g_globalPool) {
        g_globalPool = new NuvStringPool(capacity, heap, "GLOBAL");
    }
    return g_globalPool;
}

void NuvStringPool::DestroyGlobal() {
    delete g_globalPool;
    g_globalPool = nullptr;
}

NuvStringPool* NuvStringPool::GetGlobal() {
    return g_globalPool;
}
