/*
 * Serves engine allocation calls and the global new and delete operators from the C allocator, and
 * separately works out which heap number an address is accounted to. The heap number passed with
 * an allocation has no effect on where the block comes from. Look-ups read one shared description
 * record that the NuvMemDebugSet functions fill; while it holds no pool or region, address
 * look-ups answer -1 and callers fall back to the current heap. A second, independent table keeps
 * the current scoped value, which each set call exchanges for the previous one.
 */
#include "NuvMem.h"

#include <semaphore.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Heap descriptions read by the look-up. The engine never fills them.
struct HeapState {
    // Pools and heaps are held as borrowed pointers, so the installed descriptions must stay alive
    // until they are replaced or reset. Regions are copied by value and need not.
    const NuvMemPool* pools[NUVMEM_MAX_POOLS] = {nullptr, nullptr};
    NuvMemRegion regions[NUVMEM_MAX_REGIONS] = {};
    int regionCount = 0;
    const NuvMemHeapDesc* heaps[NUVMEM_MAX_HEAPS] = {};
    NuvMemHeapNameProvider nameProvider = nullptr;
    int currentHeap = 0;
};

// Constant-initialised, so it is ready before any static constructor runs and
// reading it needs no guard.
constinit HeapState g_heaps;

HeapState& Heaps() {
    return g_heaps;
}

// Whether any pool or region is installed: without one no address belongs to a
// heap, so the look-up that every string construction makes ends at once.
bool AnyHeapDescribed(const HeapState& st) {
    return st.regionCount > 0 || st.pools[0] != nullptr || st.pools[1] != nullptr;
}

// Scoped-value table. Entries are always stored with key 0, so at most one is
// ever appended; the append is guarded by a binary semaphore.
constexpr int kMaxScopedValues = 8;

struct ScopedEntry {
    uint32_t key;
    int32_t value;
    void* context;
};

// The semaphore starts at 1 and is shared only between threads of this process, so it acts as a
// mutex around the append.
struct ScopedTable {
    ScopedEntry entries[kMaxScopedValues] = {};
    int count = 0;
    sem_t lock;
    ScopedTable() { sem_init(&lock, 0, 1); }
    ~ScopedTable() { sem_destroy(&lock); }
};

// Created on first use, so callers from other static initialisers find it ready.
ScopedTable& Scoped() {
    static ScopedTable table;
    return table;
}

// Half-open test: the end address is excluded, so of two adjoining ranges only the upper one
// claims the shared boundary. An empty range holds nothing.
bool Holds(uintptr_t start, uintptr_t end, uintptr_t address) {
    return start <= address && address < end;
}

}  // namespace

void* NuvMemAlloc(size_t size, int /*heap*/) {
    return std::malloc(size);
}

void* NuvMemAllocAligned(int /*heap*/, size_t size, size_t alignment) {
    // malloc already satisfies every fundamental alignment; wider requests
    // (a power of two) get a block that really has it. Either kind is freed by free().
    if (alignment <= alignof(std::max_align_t) || (alignment & (alignment - 1)) != 0) {
        // Alignment 0 and values that are not powers of two also end here, for example 24, since
        // 24 & 23 is 16. They get ordinary malloc alignment instead of a failure.
        return std::malloc(size);
    }
    void* p = nullptr;
    // A zero size is raised to 1 because posix_memalign may answer a zero request with null, which
    // the caller would take for a failure.
    return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
}

void* NuvMemRealloc(void* block, size_t size, int /*heap*/) {
    return std::realloc(block, size);
}

void NuvMemFree(void* block) {
    if (block) {
        std::free(block);
    }
}

void* NuvMemNew(size_t size, int /*heap*/) {
    return NuvMemAlloc(size);
}

void* NuvMemNewArray(size_t size, int /*heap*/) {
    return NuvMemAlloc(size);
}

// Uses stdio and abort rather than an exception, so it never returns. Callers rely on that and
// have no path for a null block after it.
void NuvMemOutOfMemory(size_t size) {
    std::fprintf(stderr, "NuvMem: out of memory allocating %zu bytes\n", size);
    // abort need not flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

int NuvMemGetCurrentHeap() {
    return Heaps().currentHeap;
}

// Pools take priority over regions, and the first pool that contains the address settles the
// answer. Regions are searched only when no pool holds it.
int NuvMemGetHeapOfPointer(const void* address) {
    const HeapState& st = Heaps();
    if (!AnyHeapDescribed(st)) {
        return -1;
    }
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);

    // Pools: the second slot first.
    for (int slot = NUVMEM_MAX_POOLS - 1; slot >= 0; --slot) {
        const NuvMemPool* pool = st.pools[slot];
        if (!pool || !Holds(pool->start, pool->end, a)) {
            continue;
        }
        // Caps the count at the array size, so a larger classCount cannot run the loop past the
        // classes array.
        const int classes =
            pool->classCount < NUVMEM_MAX_POOL_CLASSES ? pool->classCount : NUVMEM_MAX_POOL_CLASSES;
        for (int c = 0; c < classes; ++c) {
            const NuvMemPoolClass& cls = pool->classes[c];
            if (Holds(cls.start, cls.end, a)) {
                // A zero block size would divide by zero below, and without an owner table the
                // heap is unknown.
                if (cls.blockSize == 0 || !cls.heapOfBlock) {
                    return -1;
                }
                // Integer division maps an address inside a block to that block's index: with
                // start 0x1000 and blockSize 64, address 0x1090 is 144 bytes in and gives block 2.
                // The table entry is signed, so a negative byte comes back as a negative heap.
                const uintptr_t block = (a - cls.start) / cls.blockSize;
                return cls.heapOfBlock[block];
            }
        }
        // Inside the pool but in none of its classes: the address is unaccounted, and neither the
        // other pool nor the regions are tried.
        return -1;
    }

    for (int r = 0; r < st.regionCount; ++r) {
        const NuvMemRegion& region = st.regions[r];
        if (!Holds(region.base, region.base + region.size, a)) {
            continue;
        }
        // The address must lie in both a region and a heap range; a heap outside every region is
        // never reported. Where heap ranges overlap, the lowest index wins.
        for (int h = 0; h < NUVMEM_MAX_HEAPS; ++h) {
            const NuvMemHeapDesc* heap = st.heaps[h];
            if (heap && Holds(heap->base, heap->base + heap->size, a)) {
                return h;
            }
        }
    }
    return -1;
}

// Any negative look-up result falls back here, whereas NuvMemGetContainerHeap falls back only on
// exactly -1 and returns the current heap without raising it to 0.
int NuvMemGetHeapOfPointerOrCurrent(const void* address) {
    const int heap = NuvMemGetHeapOfPointer(address);
    if (heap >= 0) {
        return heap;
    }
    const int current = NuvMemGetCurrentHeap();
    return current < 0 ? 0 : current;
}

int NuvMemGetContainerHeap(int heap, const void* container) {
    if (heap != -1) {
        return heap;
    }
    const int found = NuvMemGetHeapOfPointer(container);
    if (found != -1) {
        return found;
    }
    return NuvMemGetCurrentHeap();
}

// Only the address value is compared during the look-up; the memory behind it is never read, so no
// object has to exist there yet.
int NuvMemGetContainerHeapAt(int heap, uintptr_t address) {
    return NuvMemGetContainerHeap(heap, reinterpret_cast<const void*>(address));
}

const char* NuvMemGetHeapName(int heap) {
    const NuvMemHeapNameProvider provider = Heaps().nameProvider;
    if (!provider) {
        return "";
    }
    // The heap number reaches the provider without a range check, so the provider has to cope with
    // any value. A null answer becomes an empty string, so callers never receive null.
    const char* name = provider(heap);
    return name ? name : "";
}

int NuvMemGetHeapIndexByName(const char* name) {
    const NuvMemHeapNameProvider provider = Heaps().nameProvider;
    if (!provider || !name) {
        return -1;
    }
    // Asks the provider for each index in turn, so the lowest index wins when names repeat.
    // Indices without a name are skipped.
    for (int i = 0; i < NUVMEM_MAX_HEAPS; ++i) {
        const char* candidate = provider(i);
        if (candidate && std::strcmp(candidate, name) == 0) {
            return i;
        }
    }
    return -1;
}

// Exchanges the stored value for the new one. Starting from an empty table, setting 5 returns 0,
// then setting 7 returns 5; passing that 5 back restores it, which is how NuvMemScopedTag nests.
int32_t NuvMemSetScopedValue(int32_t value, void* context) {
    ScopedTable& t = Scoped();
    if (t.count > 0) {
        for (int i = 0; i < t.count; ++i) {
            if (t.entries[i].key == 0) {
                const int32_t previous = t.entries[i].value;
                t.entries[i].value = value;
                t.entries[i].context = context;
                return previous;
            }
        }
    }
    sem_wait(&t.lock);
    if (t.count < kMaxScopedValues) {
        t.entries[t.count] = ScopedEntry{0, value, context};
        ++t.count;
    }
    sem_post(&t.lock);
    return 0;
}

int NuvMemDebugGetScopedValueCount() {
    return Scoped().count;
}

void NuvMemDebugSetPool(int slot, const NuvMemPool* pool) {
    if (slot >= 0 && slot < NUVMEM_MAX_POOLS) {
        Heaps().pools[slot] = pool;
    }
}

void NuvMemDebugSetRegions(const NuvMemRegion* regions, int count) {
    HeapState& st = Heaps();
    // Clamps to the array, so -3 becomes 0 and 5 becomes 2. With a count of 0 the regions pointer
    // is not read and may be null.
    if (count < 0) count = 0;
    if (count > NUVMEM_MAX_REGIONS) count = NUVMEM_MAX_REGIONS;
    for (int i = 0; i < count; ++i) {
        st.regions[i] = regions[i];
    }
    st.regionCount = count;
}

void NuvMemDebugSetHeap(int index, const NuvMemHeapDesc* heap) {
    if (index >= 0 && index < NUVMEM_MAX_HEAPS) {
        Heaps().heaps[index] = heap;
    }
}

void NuvMemDebugSetHeapNameProvider(NuvMemHeapNameProvider provider) {
    Heaps().nameProvider = provider;
}

void NuvMemDebugSetCurrentHeap(int heap) {
    Heaps().currentHeap = heap;
}

void NuvMemDebugResetHeaps() {
    // Overwrites the record with a default-built one. The scoped-value table is separate and keeps
    // its entry.
    Heaps() = HeapState();
}

// ---------------------------------------------------------------------------
// Global allocation operators. Every form goes through the engine allocator.
// The throwing forms never return null: on exhaustion they give an installed
// new-handler its chance, else report and abort. The nothrow forms return null.
// ---------------------------------------------------------------------------
namespace {

void* AllocOrDie(size_t size) {
    // Distinct zero-size allocations need non-null pointers, and malloc(0) may return null, which
    // would look like exhaustion.
    if (size == 0) size = 1;
    for (;;) {
        void* p = NuvMemAlloc(size, NuvMemGetCurrentHeap());
        if (p) {
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) {
            NuvMemOutOfMemory(size);
        }
        // The handler may free memory, install another handler, throw or end the program. If it
        // returns, the loop tries again and fetches the handler afresh.
        handler();
    }
}

void* AllocAligned(size_t size, std::align_val_t align) {
    if (size == 0) size = 1;
    size_t alignment = static_cast<size_t>(align);
    // posix_memalign rejects alignments smaller than a pointer, so 4 is raised to 8 on a 64-bit
    // platform.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0) {
        return nullptr;
    }
    return p;
}

void* AllocAlignedOrDie(size_t size, std::align_val_t align) {
    for (;;) {
        void* p = AllocAligned(size, align);
        if (p) {
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) {
            NuvMemOutOfMemory(size);
        }
        handler();
    }
}

}  // namespace

void* operator new(size_t size) {
    return AllocOrDie(size);
}
void* operator new[](size_t size) {
    return AllocOrDie(size);
}
// Makes a single attempt without consulting the new-handler, so exhaustion reaches the caller as
// null.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return NuvMemAlloc(size ? size : 1, NuvMemGetCurrentHeap());
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return NuvMemAlloc(size ? size : 1, NuvMemGetCurrentHeap());
}
void* operator new(size_t size, std::align_val_t align) {
    return AllocAlignedOrDie(size, align);
}
void* operator new[](size_t size, std::align_val_t align) {
    return AllocAlignedOrDie(size, align);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocAligned(size, align);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocAligned(size, align);
}

// All the delete forms can share one release path because free accepts blocks from both malloc and
// posix_memalign. The size and alignment arguments are therefore ignored.
void operator delete(void* block) noexcept {
    NuvMemFree(block);
}
void operator delete[](void* block) noexcept {
    NuvMemFree(block);
}
void operator delete(void* block, size_t) noexcept {
    NuvMemFree(block);
}
void operator delete[](void* block, size_t) noexcept {
    NuvMemFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    NuvMemFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    NuvMemFree(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    NuvMemFree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    NuvMemFree(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
    NuvMemFree(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    NuvMemFree(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    NuvMemFree(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    NuvMemFree(block);
}
