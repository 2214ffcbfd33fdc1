// Engine memory layer: allocation through the C allocator, heap bookkeeping,
// the scoped-value table used for phase tags, and the STL allocator of every
// engine container and string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// ---------------------------------------------------------------------------
// Allocation. Every block comes from malloc/realloc; heap indices are carried
// for bookkeeping only. A failed allocation yields null.
// ---------------------------------------------------------------------------
void* NuvMemAlloc(size_t size, int heap = -1);
// Alignments above the fundamental one are honoured; free with NuvMemFree.
void* NuvMemAllocAligned(int heap, size_t size, size_t alignment);
void* NuvMemRealloc(void* block, size_t size, int heap = -1);
void NuvMemFree(void* block);

// Object and array allocation with an explicit heap (the heap is ignored).
void* NuvMemNew(size_t size, int heap);
void* NuvMemNewArray(size_t size, int heap);

// ---------------------------------------------------------------------------
// Heap bookkeeping.
// ---------------------------------------------------------------------------
constexpr int NUVMEM_MAX_HEAPS = 20;
constexpr int NUVMEM_MAX_POOLS = 2;
constexpr int NUVMEM_MAX_POOL_CLASSES = 10;
constexpr int NUVMEM_MAX_REGIONS = 2;

int NuvMemGetCurrentHeap();
// Heap the address is accounted to, or -1.
int NuvMemGetHeapOfPointer(const void* address);
// Heap of the address if known, else the current heap raised to 0 (never -1).
int NuvMemGetHeapOfPointerOrCurrent(const void* address);
// Heap rule of a new container: the given heap unless -1, else the heap that
// holds the container object, else the current heap.
int NuvMemGetContainerHeap(int heap, const void* container);
// The same for an object address taken before the object is built.
int NuvMemGetContainerHeapAt(int heap, uintptr_t address);

const char* NuvMemGetHeapName(int heap);
int NuvMemGetHeapIndexByName(const char* name);

// Stores value/context as the current scoped value and returns the previous
// value (0 when there was none). Used to bracket phases of work.
int32_t NuvMemSetScopedValue(int32_t value, void* context);

// Descriptions the heap look-up reads. Nothing in the engine installs any of
// them; the installers below exist so the look-up rules can be exercised.
struct NuvMemPoolClass {
    uint32_t blockSize;
    uintptr_t start;
    uintptr_t end;
    const int8_t* heapOfBlock;  // one byte per block, in block order
};

struct NuvMemPool {
    uintptr_t start;
    uintptr_t end;
    int classCount;  // at most NUVMEM_MAX_POOL_CLASSES
    NuvMemPoolClass classes[NUVMEM_MAX_POOL_CLASSES];
};

struct NuvMemRegion {
    uintptr_t base;
    size_t size;
};

struct NuvMemHeapDesc {
    uintptr_t base;
    size_t size;
};

typedef const char* (*NuvMemHeapNameProvider)(int heap);

void NuvMemDebugSetPool(int slot, const NuvMemPool* pool);
// Replaces the region list (count 0..NUVMEM_MAX_REGIONS).
void NuvMemDebugSetRegions(const NuvMemRegion* regions, int count);
void NuvMemDebugSetHeap(int index, const NuvMemHeapDesc* heap);
void NuvMemDebugSetHeapNameProvider(NuvMemHeapNameProvider provider);
void NuvMemDebugSetCurrentHeap(int heap);
// Empties pools, regions, heaps, the name provider, and sets the current heap to 0.
void NuvMemDebugResetHeaps();
// Number of entries in the scoped-value table.
int NuvMemDebugGetScopedValueCount();

// ---------------------------------------------------------------------------
// Allocator of engine containers and strings: holds a heap index and
// allocates through NuvMemAlloc/NuvMemFree. All instances are interchangeable
// (heaps are bookkeeping only), so moves and swaps never reallocate.
// ---------------------------------------------------------------------------
template <typename T>
class NuvMemSTLAllocator {
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_swap = std::false_type;
    using is_always_equal = std::true_type;

    template <typename U>
    struct rebind {
        using other = NuvMemSTLAllocator<U>;
    };

    NuvMemSTLAllocator() noexcept : m_heap(0) {}
    explicit NuvMemSTLAllocator(int heap) noexcept : m_heap(heap) {}
    template <typename U>
    NuvMemSTLAllocator(const NuvMemSTLAllocator<U>& other) noexcept : m_heap(other.GetHeap()) {}

    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) {
            return static_cast<T*>(NuvMemAllocOrDie(size_t(-1)));
        }
        return static_cast<T*>(NuvMemAllocOrDie(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { NuvMemFree(p); }

    int GetHeap() const noexcept { return m_heap; }

    template <typename U>
    bool operator==(const NuvMemSTLAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const NuvMemSTLAllocator<U>&) const noexcept {
        return false;
    }

private:
    // Containers cannot carry on with a null block: report and abort instead.
    void* NuvMemAllocOrDie(size_t bytes) const;

    int m_heap;
};

// Reports exhaustion on stderr and aborts; used where a null block cannot be
// returned (the throwing operator new, container growth).
[[noreturn]] void NuvMemOutOfMemory(size_t size);

template <typename T>
void* NuvMemSTLAllocator<T>::NuvMemAllocOrDie(size_t bytes) const {
    void* p = NuvMemAlloc(bytes ? bytes : 1, m_heap);
    if (!p) {
        NuvMemOutOfMemory(bytes);
    }
    return p;
}

// RAII bracket for a phase tag: sets the tag, restores the previous one.
class NuvMemScopedTag {
public:
    explicit NuvMemScopedTag(int32_t tag) : m_previous(NuvMemSetScopedValue(tag, nullptr)) {}
    ~NuvMemScopedTag() { NuvMemSetScopedValue(m_previous, nullptr); }
    NuvMemScopedTag(const NuvMemScopedTag&) = delete;
    NuvMemScopedTag& operator=(const NuvMemScopedTag&) = delete;

private:
    int32_t m_previous;
};
