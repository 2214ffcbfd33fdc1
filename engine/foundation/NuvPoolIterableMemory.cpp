/*
 * Hands out fixed-size nodes from chunks that stay where they were allocated, with a bitmap beside
 * them so that the nodes in use can be walked in index order. Free nodes form a linked list
 * threaded through their own storage: Grow builds it over a new chunk, Allocate pops its head and
 * Free pushes onto it. Allocate and Free also change the node's bitmap bit and the count, so list,
 * bitmap and count have to change together. Initialise must have set the sizes before Allocate can
 * return a node.
 */
#include "NuvPoolIterableMemory.h"

#include <bit>

#include "NuvLog.h"
#include "NuvMem.h"

namespace {

// Layout of a free node: the next free node, then the chunk-list entry.
struct FreeNode {
    void* next;
    uint8_t** chunkEntry;
};

inline bool IsPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pool
// ---------------------------------------------------------------------------

NuvPoolIterableMemory::NuvPoolIterableMemory() {}

// A refused or failed set-up shows only in the log and in a chunk count of 0, as a constructor has
// no result to return.
NuvPoolIterableMemory::NuvPoolIterableMemory(const char* name, uint32_t nodeSize, uint32_t nodesPerChunk,
                                             int heap, uint32_t alignment)
    : m_chunks(heap), m_bitmap(heap) {
    Initialise(name, nodeSize, nodesPerChunk, heap, alignment);
}

NuvPoolIterableMemory::~NuvPoolIterableMemory() {
    for (uint8_t* chunk : m_chunks) {
        NuvMemFree(chunk);
    }
}

bool NuvPoolIterableMemory::Initialise(const char* name, uint32_t nodeSize, uint32_t nodesPerChunk, int heap,
                                       uint32_t alignment) {
    // GetNodeAt splits an index with a shift and a mask, which works only for a power of two: with
    // 64 nodes per chunk, index 70 is chunk 70 >> 6 = 1, position 70 & 63 = 6.
    if (!m_chunks.empty() || !IsPowerOfTwo(nodesPerChunk)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
               "NuvPoolIterableMemory::Initialise() %s - refused (already set up or %u nodes per chunk)",
               name ? name : "", nodesPerChunk);
        return false;
    }
    const uint32_t minSize = uint32_t(sizeof(FreeNode));
    if (nodeSize < minSize) {
        nodeSize = minSize;
    }
    // Rounds up so that the links in every free node are aligned: with 8-byte pointers, 20 becomes
    // (20 + 7) & ~7 = 24.
    nodeSize = (nodeSize + uint32_t(sizeof(void*)) - 1) & ~(uint32_t(sizeof(void*)) - 1);

    m_alignment = alignment;
    m_nodeSize = nodeSize;
    m_nodesPerChunk = nodesPerChunk;
    m_chunkShift = uint32_t(std::countr_zero(nodesPerChunk));
    m_heap = heap;
    m_name = name ? name : "";
    m_count = 0;
    m_freeHead = nullptr;
    return Grow();
}

bool NuvPoolIterableMemory::Grow() {
    if (m_nodesPerChunk == 0) {
        return false;
    }
    const size_t chunkBytes = size_t(m_nodeSize) * m_nodesPerChunk;
    uint8_t* chunk = static_cast<uint8_t*>(NuvMemAllocAligned(m_heap, chunkBytes, m_alignment));
    if (!chunk) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
               "NuvPoolIterableMemory::Grow() %s - out of memory for %zu bytes", m_name.c_str(), chunkBytes);
        return false;
    }
    // The chunk list may move here; that is safe because no node is free, so
    // no node refers to an entry of it.
    m_chunks.push_back(chunk);
    uint8_t** entry = &m_chunks.back();

    const size_t totalNodes = size_t(m_chunks.size()) * m_nodesPerChunk;
    // Rounds up to whole words: 40 nodes need (40 + 31) / 32 = 2. The bits of the new nodes are 0,
    // which means not in use.
    m_bitmap.resize((totalNodes + 31) / 32, 0u);

    // Linked in address order, so a fresh chunk is handed out from its lowest index upwards.
    for (uint32_t i = 0; i < m_nodesPerChunk; ++i) {
        FreeNode* node = reinterpret_cast<FreeNode*>(chunk + size_t(i) * m_nodeSize);
        node->next = (i + 1 < m_nodesPerChunk) ? chunk + size_t(i + 1) * m_nodeSize : nullptr;
        node->chunkEntry = entry;
    }
    m_freeHead = chunk;
    return true;
}

void* NuvPoolIterableMemory::Allocate() {
    if (!m_freeHead) {
        if (m_nodesPerChunk == 0) {
            return nullptr;
        }
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Resizing NuvPoolIterableMemory %s to %d nodes",
               m_name.c_str(), int((m_chunks.size() + 1) * m_nodesPerChunk));
        if (!Grow()) {
            return nullptr;
        }
    }
    FreeNode* node = static_cast<FreeNode*>(m_freeHead);
    m_freeHead = node->next;

    // The stored entry gives the chunk's position without a search. With 64 nodes per chunk, the
    // fourth node of the third chunk has index 3 + 2 * 64 = 131, which is bit 0x80000000 >> 3 of
    // bitmap word 4.
    uint8_t** entry = node->chunkEntry;
    const size_t chunkPosition = size_t(entry - m_chunks.data());
    const size_t index =
        size_t(reinterpret_cast<uint8_t*>(node) - *entry) / m_nodeSize + chunkPosition * m_nodesPerChunk;
    m_bitmap[index / 32] |= 0x80000000u >> (index % 32);
    ++m_count;
    return node;
}

int64_t NuvPoolIterableMemory::GetIndexOfNode(const void* node) const {
    const uint8_t* p = static_cast<const uint8_t*>(node);
    const size_t chunkBytes = size_t(m_nodeSize) * m_nodesPerChunk;
    for (size_t c = 0; c < m_chunks.size(); ++c) {
        const uint8_t* start = m_chunks[c];
        if (p >= start && p < start + chunkBytes) {
            const size_t offset = size_t(p - start);
            // A pointer into the middle of a node is no node.
            if (offset % m_nodeSize != 0) {
                return -1;
            }
            return int64_t(c * m_nodesPerChunk + offset / m_nodeSize);
        }
    }
    return -1;
}

int NuvPoolIterableMemory::Free(void* node) {
    const int64_t index = node ? GetIndexOfNode(node) : -1;
    // The bitmap check stops a second Free of the same node, which would link it into the list
    // twice and hand it to two callers.
    if (index < 0 || !IsNodeInUse(uint32_t(index))) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
               "NuvPoolIterableMemory::Free() %s - refused node %p (not a node of this pool in use)",
               m_name.c_str(), node);
        return m_count;
    }
    FreeNode* freed = static_cast<FreeNode*>(node);
    freed->next = m_freeHead;
    // The caller's object has overwritten both links, so the chunk entry is worked out again from
    // the index.
    freed->chunkEntry = &m_chunks[size_t(index) / m_nodesPerChunk];
    m_freeHead = freed;
    m_bitmap[size_t(index) / 32] &= ~(0x80000000u >> (index % 32));
    --m_count;
    return m_count;
}

NuvPoolIterator NuvPoolIterableMemory::Begin() const {
    // Next looks strictly after the current index, so node 0 needs its own test. In an empty pool
    // this ends at the same index as End.
    NuvPoolIterator it(this, 0);
    if (!IsNodeInUse(0)) {
        it.Next();
    }
    return it;
}

NuvPoolIterator NuvPoolIterableMemory::End() const {
    return NuvPoolIterator(this, GetCapacity());
}
