// Chunked node pool whose elements never move, with constant-time allocation
// and iteration in storage (index) order.
//
// Storage comes in chunks of nodesPerChunk nodes of nodeSize bytes; a bitmap
// (one bit per node, most significant bit first) records which nodes are in
// use. Node index = chunk position * nodesPerChunk + position in the chunk.
// A free node keeps the next free node in its first word and a pointer to its
// chunk's entry in the chunk list in its second word. The most recently freed
// node is the next one handed out.
//
// Objects are constructed in place by the caller:
//
//     void* node = pool.Allocate();
//     Foo* foo = node ? new (node) Foo(...) : nullptr;
//     ...
//     foo->~Foo();
//     pool.Free(foo);
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "NuvRuntimeType.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvPoolIterableMemory;

// Position in a pool; the end position has index = chunks * nodesPerChunk.
class NuvPoolIterator {
public:
    NuvPoolIterator() = default;
    NuvPoolIterator(const NuvPoolIterableMemory* pool, uint32_t index) : m_pool(pool), m_index(index) {}

    // Moves to the next node in use strictly after the current index, or to the end.
    void Next();
    bool IsEnd() const;
    uint32_t GetIndex() const { return m_index; }
    // Node storage at the current index (null at the end).
    void* Get() const;

    bool operator==(const NuvPoolIterator& o) const { return m_pool == o.m_pool && m_index == o.m_index; }
    bool operator!=(const NuvPoolIterator& o) const { return !(*this == o); }
    NuvPoolIterator& operator++() {
        Next();
        return *this;
    }
    void* operator*() const { return Get(); }

private:
    const NuvPoolIterableMemory* m_pool = nullptr;
    uint32_t m_index = 0;
};

class NuvPoolIterableMemory {
public:
    // An unusable pool until Initialise.
    NuvPoolIterableMemory();
    // Set-up followed by one Grow (see Initialise).
    NuvPoolIterableMemory(const char* name, uint32_t nodeSize, uint32_t nodesPerChunk, int heap = -1,
                          uint32_t alignment = 16);
    // Frees the bitmap and every chunk; objects still in use are not destroyed.
    ~NuvPoolIterableMemory();

    NuvPoolIterableMemory(const NuvPoolIterableMemory&) = delete;
    NuvPoolIterableMemory& operator=(const NuvPoolIterableMemory&) = delete;

    // Owner's set-up on an unused pool: nodeSize is raised to two pointers (and
    // to a multiple of the pointer size), nodesPerChunk must be a power of two.
    // Grows once; false (logged) when the arguments are unusable, the pool was
    // already set up, or the first chunk could not be allocated.
    bool Initialise(const char* name, uint32_t nodeSize, uint32_t nodesPerChunk, int heap = -1,
                    uint32_t alignment = 16);

    // Storage for one node, growing by a chunk (and logging) when none is free.
    // Null when a chunk could not be allocated.
    void* Allocate();
    // Returns a node (whose object the caller has destroyed) and the new count.
    // A node that is not one of this pool's nodes in use is refused and logged;
    // the count is returned unchanged.
    int Free(void* node);

    // For every node in use, in index order: run the object's virtual
    // destructor (through T, a polymorphic base at the start of the node's
    // object) and free the node.
    template <class T = NuvRuntimeType>
    void DestroyAll();

    // Adds one chunk. Only called when no node is free.
    bool Grow();

    NuvPoolIterator Begin() const;
    NuvPoolIterator End() const;
    // Range-for over node storage (void*).
    NuvPoolIterator begin() const { return Begin(); }
    NuvPoolIterator end() const { return End(); }

    int GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return (uint32_t)m_chunks.size() * m_nodesPerChunk; }
    uint32_t GetChunkCount() const { return (uint32_t)m_chunks.size(); }
    uint32_t GetNodeSize() const { return m_nodeSize; }
    uint32_t GetNodesPerChunk() const { return m_nodesPerChunk; }
    const NuvString& GetName() const { return m_name; }

    // Storage of the node at an index below the capacity (null at or above it).
    void* GetNodeAt(uint32_t index) const {
        if (index >= GetCapacity()) return nullptr;
        return m_chunks[index >> m_chunkShift] + size_t(m_nodeSize) * (index & (m_nodesPerChunk - 1));
    }
    bool IsNodeInUse(uint32_t index) const {
        return index < GetCapacity() && (m_bitmap[index / 32] & (0x80000000u >> (index % 32))) != 0;
    }
    // Index of a node of this pool, or -1.
    int64_t GetIndexOfNode(const void* node) const;

private:
    friend class NuvPoolIterator;

    // Next index in use strictly after index, or the end index.
    uint32_t NextUsedIndex(uint32_t index) const;

    uint32_t m_alignment = 16;
    NuvVector<uint8_t*> m_chunks;
    NuvVector<uint32_t> m_bitmap;
    void* m_freeHead = nullptr;
    uint32_t m_nodeSize = 0;
    uint32_t m_nodesPerChunk = 0;
    uint32_t m_chunkShift = 0;  // log2 of m_nodesPerChunk
    int m_heap = -1;
    NuvString m_name;
    int m_count = 0;
};

// The walk is inline: every pooled component's update goes through it.
inline uint32_t NuvPoolIterableMemory::NextUsedIndex(uint32_t index) const {
    const uint32_t end = GetCapacity();
    if (index >= end) return end;
    size_t word = index / 32;
    const uint32_t bit = index % 32;
    // Keep only the bits after this index (bit 31 is the lowest index of a word).
    uint32_t bits = bit == 31 ? 0u : (m_bitmap[word] & (0xFFFFFFFFu >> (bit + 1)));
    while (bits == 0) {
        if (++word >= m_bitmap.size()) return end;
        bits = m_bitmap[word];
    }
    const uint32_t next = uint32_t(word * 32) + uint32_t(std::countl_zero(bits));
    return next < end ? next : end;
}

inline void NuvPoolIterator::Next() {
    if (m_pool) m_index = m_pool->NextUsedIndex(m_index);
}

inline bool NuvPoolIterator::IsEnd() const {
    return !m_pool || m_index >= m_pool->GetCapacity();
}

inline void* NuvPoolIterator::Get() const {
    return m_pool ? m_pool->GetNodeAt(m_index) : nullptr;
}

template <class T>
void NuvPoolIterableMemory::DestroyAll() {
    static_assert(std::has_virtual_destructor_v<T>,
                  "pooled objects are destroyed through a virtual destructor");
    const uint32_t end = GetCapacity();
    for (uint32_t i = IsNodeInUse(0) ? 0 : NextUsedIndex(0); i < end; i = NextUsedIndex(i)) {
        void* node = GetNodeAt(i);
        static_cast<T*>(node)->~T();
        Free(node);
    }
}
