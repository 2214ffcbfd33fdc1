// Pool of interned texts: equal texts give the same pointer.
#pragma once

#include <cstdint>

#include "NuvString.h"
#include "NuvStringHashTable.h"

class NuvStringPool {
public:
    struct Entry {
        char* text;  // null when unused
        int32_t refCount;
    };

    // An empty pool with capacity entries (at least 1) and capacity x 4 buckets.
    NuvStringPool(int capacity, int heap, const char* name);
    ~NuvStringPool();
    NuvStringPool(const NuvStringPool&) = delete;
    NuvStringPool& operator=(const NuvStringPool&) = delete;

    // The pool's shared copy of text, its count raised by one; null for null.
    // Grows by min(2n, n + 512) entries when full.
    const char* AddString(const char* text);
    // Lowers the count of the entry with this text; the text stays pooled.
    void ReleaseString(const char* text);

    const NuvString& GetName() const { return m_name; }
    int GetCapacity() const { return m_capacity; }
    int GetCount() const { return m_count; }
    // Reference count of a pooled text, or -1 when the text is not pooled.
    int GetRefCount(const char* text) const;

    // The global pool "GLOBAL" (created by the application, capacity 1024).
    static NuvStringPool* CreateGlobal(int capacity = 1024, int heap = 0);
    static void DestroyGlobal();
    static NuvStringPool* GetGlobal();

private:
    static const char* EntryText(const void* items, int index);
    bool Grow();

    NuvString m_name;
    int m_heap;
    int m_capacity;
    int m_count;
    Entry* m_entries;
    NuvStringHashTable m_table;
};
