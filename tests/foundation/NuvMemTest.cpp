/*
 * Checks how a heap number is found for an address and how containers, strings and allocation
 * calls behave around it. Tests install pools, regions and heap descriptors over static arenas,
 * then query addresses at chosen offsets. A lookup tries the pools first, then the heaps inside
 * registered regions, and gives -1 when nothing matches; objects built at such an address fall
 * back to the current heap. The tables are shared by the whole process, so the fixture resets them
 * after each test that uses it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "NuvMap.h"
#include "NuvMem.h"
#include "NuvString.h"
#include "NuvVector.h"

#ifdef ZOV_SANITIZE
// Let impossible allocations fail with null instead of a sanitizer report, as
// the plain C allocator does.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

class NuvMemHeaps : public ::testing::Test {
protected:
    // Without the reset, a pool, current heap or name provider set by one test would change the
    // answers in the next, and some tests expect empty tables.
    void TearDown() override { NuvMemDebugResetHeaps(); }
};

uintptr_t Addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

}  // namespace

TEST(NuvMem, ScopedValueKeepsOneEntryAndReturnsPrevious) {
    // Each call returns the value it replaces. The 0 here holds only if nothing earlier in the
    // process set a value.
    EXPECT_EQ(NuvMemSetScopedValue(13, nullptr), 0);
    EXPECT_EQ(NuvMemSetScopedValue(21, nullptr), 13);
    EXPECT_EQ(NuvMemSetScopedValue(13, nullptr), 21);
    // Three calls leave one entry: a new value replaces the old one and is not stacked on it.
    EXPECT_EQ(NuvMemDebugGetScopedValueCount(), 1);
    {
        // The tag makes 47 current, then 48 replaces it inside the scope. The destructor still
        // brings back 13, the value saved on entry.
        NuvMemScopedTag tag(47);
        EXPECT_EQ(NuvMemSetScopedValue(48, nullptr), 47);
    }
    // The bracket restored the value that was current before it.
    EXPECT_EQ(NuvMemSetScopedValue(0, nullptr), 13);
    EXPECT_EQ(NuvMemDebugGetScopedValueCount(), 1);
}

TEST_F(NuvMemHeaps, EmptyTablesGiveHeapZeroToContainersAndStrings) {
    NuvVector<int> v;
    NuvMap<int, int> m;
    NuvString s("text");
    NuvString empty;
    EXPECT_EQ(v.GetHeap(), 0);
    EXPECT_EQ(m.GetHeap(), 0);
    EXPECT_EQ(s.GetHeap(), 0);
    EXPECT_EQ(empty.GetHeap(), 0);
    // The raw lookup reports -1 for a stack address; the containers above turned that into the
    // current heap, 0.
    EXPECT_EQ(NuvMemGetHeapOfPointer(&v), -1);

    NuvVector<int> given(7);
    EXPECT_EQ(given.GetHeap(), 7);
    given.push_back(1);
    NuvVector<int> copy(given);
    EXPECT_EQ(copy.GetHeap(), 0);  // a copy never inherits its source's heap
    EXPECT_EQ(copy.size(), 1u);
}

TEST_F(NuvMemHeaps, CurrentHeapFallbackIsClampedOnlyForStrings) {
    NuvMemDebugSetCurrentHeap(-3);
    EXPECT_EQ(NuvMemGetHeapOfPointerOrCurrent(nullptr), 0);
    NuvString s("x");
    EXPECT_EQ(s.GetHeap(), 0);
    NuvVector<int> v;
    // The vector takes the negative current heap as it is, while the string above clamps it to 0.
    EXPECT_EQ(v.GetHeap(), -3);
    NuvMemDebugSetCurrentHeap(4);
    EXPECT_EQ(NuvMemGetHeapOfPointerOrCurrent(nullptr), 4);
}

TEST_F(NuvMemHeaps, PoolLookupUsesBlockHeapBytesAndNeverFallsThrough) {
    alignas(16) static unsigned char arena[256];
    // One signed byte for each 16-byte block of the 64-byte class, so four entries cover it.
    static const int8_t classHeaps[4] = {3, -1, 5, 6};
    const uintptr_t base = Addr(arena);

    // The whole arena is also a registered heap in a region: the pool wins.
    NuvMemRegion region = {base, sizeof(arena)};
    NuvMemHeapDesc heap = {base, sizeof(arena)};
    NuvMemDebugSetRegions(&region, 1);
    NuvMemDebugSetHeap(9, &heap);
    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 200), 9);

    NuvMemPool pool = {};
    pool.start = base;
    pool.end = base + 128;
    pool.classCount = 1;
    // The block index is (address - class start) / 16: offset 17 gives block 1 and heap -1, offset
    // 40 gives block 2 and heap 5, offset 63 gives block 3 and heap 6.
    pool.classes[0] = NuvMemPoolClass{16, base, base + 64, classHeaps};
    NuvMemDebugSetPool(0, &pool);

    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 0), 3);
    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 17), -1);  // signed heap byte
    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 40), 5);
    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 63), 6);
    // Inside the pool, outside every class: -1 without asking the heaps.
    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 100), -1);
    // Outside the pool the regions are walked.
    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 200), 9);

    // The second slot is looked at first.
    static const int8_t otherHeaps[8] = {11, 11, 11, 11, 11, 11, 11, 11};
    NuvMemPool second = {};
    second.start = base;
    second.end = base + 64;
    second.classCount = 1;
    // Blocks of 8 bytes need eight entries for 64 bytes. Offset 40 is heap 5 in slot 0 but 11
    // here, which shows which slot answers.
    second.classes[0] = NuvMemPoolClass{8, base, base + 64, otherHeaps};
    NuvMemDebugSetPool(1, &second);
    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 40), 11);
}

TEST_F(NuvMemHeaps, RegionsAndHeaps) {
    alignas(16) static unsigned char arena[512];
    const uintptr_t base = Addr(arena);
    NuvMemRegion regions[2] = {{base, 256}, {base + 256, 256}};
    // Covers offsets 64 to 127; the end is exclusive, so 128 already belongs to no heap.
    NuvMemHeapDesc low = {base + 64, 64};
    NuvMemHeapDesc high = {base + 300, 100};
    NuvMemDebugSetRegions(regions, 2);
    NuvMemDebugSetHeap(2, &low);
    NuvMemDebugSetHeap(17, &high);

    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 64), 2);
    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 127), 2);
    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 128), -1);  // in a region, in no heap
    EXPECT_EQ(NuvMemGetHeapOfPointer(arena + 350), 17);  // found via the second region
    // The lookup gives -1 for offset 10, so the answer is the current heap, 0.
    EXPECT_EQ(NuvMemGetHeapOfPointerOrCurrent(arena + 10), 0);

    // A heap that lies outside every region is never found.
    static unsigned char outside[16];
    NuvMemHeapDesc stray = {Addr(outside), sizeof(outside)};
    NuvMemDebugSetHeap(5, &stray);
    EXPECT_EQ(NuvMemGetHeapOfPointer(outside), -1);

    // Containers and strings built inside a heap take that heap.
    unsigned char* slot = arena + 64;
    // Placement new puts the object itself in heap 2's range, and its own address decides the
    // heap.
    auto* v = new (slot) NuvVector<int>();
    EXPECT_EQ(v->GetHeap(), 2);
    NuvVector<int> copy(*v);
    EXPECT_EQ(copy.GetHeap(), 0);
    // The arena owns the storage, so only the destructor runs; delete would try to free static
    // memory.
    v->~NuvVector<int>();
    auto* s = new (arena + 320) NuvString("in heap");
    EXPECT_EQ(s->GetHeap(), 17);
    s->~NuvString();
}

TEST_F(NuvMemHeaps, HeapNames) {
    EXPECT_STREQ(NuvMemGetHeapName(5), "");
    // Unnamed heaps report an empty name, yet searching for the empty name must not find them.
    EXPECT_EQ(NuvMemGetHeapIndexByName(""), -1);
    EXPECT_EQ(NuvMemGetHeapIndexByName("GAME"), -1);

    // Heaps 4 and 6 share a name, so the search has to return the lower number. A null from the
    // provider reads back as an empty string.
    NuvMemDebugSetHeapNameProvider([](int heap) -> const char* {
        switch (heap) {
            case 1:
                return "GAME";
            case 4:
                return "UI";
            case 6:
                return "UI";
            default:
                return nullptr;
        }
    });
    EXPECT_STREQ(NuvMemGetHeapName(4), "UI");
    EXPECT_STREQ(NuvMemGetHeapName(3), "");
    EXPECT_EQ(NuvMemGetHeapIndexByName("UI"), 4);
    EXPECT_EQ(NuvMemGetHeapIndexByName("game"), -1);  // case-sensitive
    EXPECT_EQ(NuvMemGetHeapIndexByName("GAME"), 1);
}

TEST(NuvMem, AllocationForms) {
    void* p = NuvMemAlloc(10, 3);
    ASSERT_NE(p, nullptr);
    std::memset(p, 'a', 10);
    p = NuvMemRealloc(p, 1000, -1);
    ASSERT_NE(p, nullptr);
    // Index 9 is the last byte of the original 10, so the whole old content survived the resize.
    EXPECT_EQ(static_cast<char*>(p)[9], 'a');
    NuvMemFree(p);
    NuvMemFree(nullptr);

    for (size_t align : {size_t(8), size_t(16), size_t(64), size_t(256)}) {
        void* a = NuvMemAllocAligned(0, 100, align);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % align, 0u) << align;
        // Aligned blocks go back through the same NuvMemFree as plain ones, whatever their
        // alignment.
        NuvMemFree(a);
    }

    // Half the address range can't be satisfied, so each non-throwing form must report failure by
    // returning null.
    const size_t huge = SIZE_MAX / 2;
    EXPECT_EQ(NuvMemAlloc(huge, 0), nullptr);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);

    struct alignas(128) Wide {
        char c[3];
    };
    // An alignment of 128 exceeds the default for new, so this selects the aligned array operators
    // and delete[] must match them.
    Wide* w = new Wide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 128, 0u);
    delete[] w;
    // The standard requires a non-null pointer even for size 0.
    void* zero = ::operator new(0);
    EXPECT_NE(zero, nullptr);
    ::operator delete(zero);
}

TEST(NuvMemDeathTest, ThrowingNewAbortsInsteadOfReturningNull) {
    // Runs each death test in a freshly started process, which avoids forking while other threads
    // may hold locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child ends abnormally and its stderr matches the text. The volatile
    // pointer keeps the allocation from being optimised away, and exit(0) makes a null return
    // count as a failure.
    EXPECT_DEATH(
        {
            void* volatile p = ::operator new(SIZE_MAX / 2);
            // Only reached if the allocation came back null.
            std::fprintf(stderr, "returned %p\n", p);
            std::exit(0);
        },
        "out of memory");
    // The aligned overload is a separate operator and needs its own check.
    EXPECT_DEATH(
        {
            void* volatile p = ::operator new(SIZE_MAX / 2, std::align_val_t(64));
            std::fprintf(stderr, "returned %p\n", p);
            std::exit(0);
        },
        "out of memory");
}
