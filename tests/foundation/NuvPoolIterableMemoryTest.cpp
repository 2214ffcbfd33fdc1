/*
 * Exercises the node pool through its public calls: growth, reuse of freed nodes, iteration,
 * refused frees, destruction of contained objects and a long random run against a reference map.
 * UsedIndices turns an iteration into a list that can be compared in one step, and LogCapture
 * gathers messages for the tests that assert on log text. The pool hands out raw memory, so the
 * test with real objects constructs them in place before DestroyAll ends them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "NuvLog.h"
#include "NuvPoolIterableMemory.h"

namespace {

// Lists the indices in the order met, so one comparison checks both which nodes are in use and how
// they are ordered.
std::vector<uint32_t> UsedIndices(const NuvPoolIterableMemory& pool) {
    std::vector<uint32_t> out;
    for (NuvPoolIterator it = pool.Begin(); !it.IsEnd(); it.Next()) {
        out.push_back(it.GetIndex());
    }
    return out;
}

// Collects log texts while it lives; switches the log on (all channels and
// types) for the duration.
class LogCapture {
public:
    LogCapture() {
        setenv("ZOV_LOG", "1", 1);
        // The variable has to be set before this call. The result is kept so that a test can tell
        // a log that never came on from a message that was not written.
        m_on = NuvLogInitFromEnvironment();
        m_listener = new Listener(m_texts);
        NuvLogAddListener(m_listener);
    }
    ~LogCapture() {
        // The listener leaves the log before it is deleted, so the log is not left holding a
        // dangling pointer.
        NuvLogRemoveListener(m_listener);
        delete m_listener;
        NuvLogShutdown();
        unsetenv("ZOV_LOG");
    }
    bool IsOn() const { return m_on; }
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    struct Listener : NuvLogListener {
        explicit Listener(std::vector<std::string>& texts) : m_texts(texts) {}
        void Receive(const char*, const char*, const char* text, const NuvTime&) override {
            m_texts.push_back(text);
        }
        // Refers to the owner's m_texts. That vector is already constructed when the constructor
        // body creates the listener, and it outlives the listener because the destructor body
        // deletes the listener first.
        std::vector<std::string>& m_texts;
    };
    bool m_on = false;
    Listener* m_listener = nullptr;
    std::vector<std::string> m_texts;
};

// Polymorphic pooled object that records its destruction.
struct Tracked : NuvRuntimeType {
    NUV_RUNTIME_TYPE(Tracked, NuvRuntimeType)
public:
    Tracked(int tag, std::vector<int>* destroyed) : m_tag(tag), m_destroyed(destroyed) {}
    // The vector is borrowed and must still exist when the object is destroyed.
    ~Tracked() override { m_destroyed->push_back(m_tag); }
    int m_tag;
    std::vector<int>* m_destroyed;
};

}  // namespace

TEST(NuvPoolIterableMemory, GrowsOneChunkAtATimeAndLogsIt) {
    LogCapture log;
    // With one node per chunk, each allocation after the first has to add a chunk: four
    // allocations give four chunks but three messages, for 2, 3 and 4 nodes.
    NuvPoolIterableMemory pool("single", 24, 1);
    EXPECT_EQ(pool.GetCapacity(), 1u);

    std::vector<void*> nodes;
    for (int i = 0; i < 4; ++i) {
        void* node = pool.Allocate();
        ASSERT_NE(node, nullptr);
        *static_cast<int*>(node) = 100 + i;
        nodes.push_back(node);
    }
    EXPECT_EQ(pool.GetCapacity(), 4u);
    EXPECT_EQ(pool.GetChunkCount(), 4u);
    EXPECT_EQ(pool.GetCount(), 4);
    // Nodes never move when the pool grows.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(*static_cast<int*>(nodes[i]), 100 + i);
        EXPECT_EQ(pool.GetNodeAt(uint32_t(i)), nodes[i]);
    }
    ASSERT_TRUE(log.IsOn());
    const std::vector<std::string> expected = {"Resizing NuvPoolIterableMemory single to 2 nodes",
                                               "Resizing NuvPoolIterableMemory single to 3 nodes",
                                               "Resizing NuvPoolIterableMemory single to 4 nodes"};
    EXPECT_EQ(log.Texts(), expected);
}

TEST(NuvPoolIterableMemory, ReusesTheLastFreedNodeAndIteratesByIndex) {
    NuvPoolIterableMemory pool("reuse", 16, 16);
    void* n[5];
    for (void*& p : n) {
        p = pool.Allocate();
    }
    // Free returns how many nodes remain in use, here 5 - 1 = 4.
    EXPECT_EQ(pool.Free(n[1]), 4);
    EXPECT_EQ(pool.Free(n[3]), 3);
    EXPECT_EQ(pool.Allocate(), n[3]);
    EXPECT_EQ(pool.Allocate(), n[1]);

    // Node 0 freed and taken again last: iteration order is still by index.
    pool.Free(n[0]);
    EXPECT_EQ(UsedIndices(pool), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(pool.Allocate(), n[0]);
    EXPECT_EQ(UsedIndices(pool), (std::vector<uint32_t>{0, 1, 2, 3, 4}));

    std::vector<void*> seen;
    for (void* node : pool) {
        seen.push_back(node);
    }
    EXPECT_EQ(seen, (std::vector<void*>{n[0], n[1], n[2], n[3], n[4]}));
}

TEST(NuvPoolIterableMemory, IterationEdges) {
    NuvPoolIterableMemory pool("edges", 8, 64);
    EXPECT_TRUE(pool.Begin().IsEnd());
    EXPECT_TRUE(pool.Begin() == pool.End());

    std::vector<void*> nodes;
    for (int i = 0; i < 64; ++i) {
        nodes.push_back(pool.Allocate());
    }
    // Keep only nodes at the word edges (31 is the last bit of word 0).
    for (int i = 0; i < 64; ++i) {
        if (i != 31 && i != 32 && i != 63) {
            pool.Free(nodes[i]);
        }
    }
    EXPECT_EQ(UsedIndices(pool), (std::vector<uint32_t>{31, 32, 63}));
    // With 32 gone, a step from 31 has to pass over all of word 1 up to its last bit, 63.
    pool.Free(nodes[32]);
    EXPECT_EQ(UsedIndices(pool), (std::vector<uint32_t>{31, 63}));

    // An iterator can start at a given index. From 63, the last of 64 nodes, one step lands on 64,
    // which equals the capacity and marks the end.
    NuvPoolIterator it(&pool, 63);
    it.Next();
    EXPECT_TRUE(it.IsEnd());
    EXPECT_EQ(it.GetIndex(), 64u);
    it.Next();  // stays at the end
    EXPECT_EQ(it.GetIndex(), 64u);
    EXPECT_EQ(it.Get(), nullptr);
}

TEST(NuvPoolIterableMemory, RefusesNodesThatAreNotItsOwn) {
    LogCapture log;
    NuvPoolIterableMemory pool("strict", 32, 4);
    NuvPoolIterableMemory other("other", 32, 4);
    void* mine = pool.Allocate();
    void* theirs = other.Allocate();
    int onStack = 0;

    // A refused Free leaves the count alone and returns it, so 1 means that mine is still the only
    // node in use.
    EXPECT_EQ(pool.Free(theirs), 1);
    EXPECT_EQ(pool.Free(&onStack), 1);
    EXPECT_EQ(pool.Free(nullptr), 1);
    EXPECT_EQ(pool.Free(static_cast<char*>(mine) + 8), 1);  // inside a node, not its start
    EXPECT_EQ(pool.Free(pool.GetNodeAt(2)), 1);             // a free node
    EXPECT_EQ(pool.Free(mine), 0);
    // The result is 0 as for the valid free just before, so the return value cannot tell a refusal
    // from a success; only the log shows it.
    EXPECT_EQ(pool.Free(mine), 0);  // twice
    ASSERT_TRUE(log.IsOn());
    int refusals = 0;
    for (const std::string& text : log.Texts()) {
        // The comparison is a bool, adding 1 for a message that contains the text and 0 for one
        // that does not.
        refusals += text.find("NuvPoolIterableMemory::Free() strict - refused") != std::string::npos;
    }
    // Five refusals while mine was in use and one for its second free.
    EXPECT_EQ(refusals, 6);
    // The free list is intact: four allocations fit in the one chunk.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(pool.Allocate(), nullptr);
    }
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(other.Free(theirs), 0);
}

TEST(NuvPoolIterableMemory, DestroyAllRunsDestructorsInIndexOrder) {
    std::vector<int> destroyed;
    // Chunks of two spread the five objects over several chunks, so index order has to hold across
    // chunk borders.
    NuvPoolIterableMemory pool("objects", sizeof(Tracked), 2);
    Tracked* objs[5];
    for (int i = 0; i < 5; ++i) {
        objs[i] = new (pool.Allocate()) Tracked(i, &destroyed);
    }
    // Free index 0 and reuse it for a later object: allocation order != index order.
    objs[0]->~Tracked();
    pool.Free(objs[0]);
    // Drops the 0 recorded by the explicit destructor call, leaving only what DestroyAll appends.
    destroyed.clear();
    new (pool.Allocate()) Tracked(9, &destroyed);

    pool.DestroyAll();
    // The object tagged 9 took over index 0, so it goes first although it was constructed last.
    EXPECT_EQ(destroyed, (std::vector<int>{9, 1, 2, 3, 4}));
    EXPECT_EQ(pool.GetCount(), 0);
    EXPECT_TRUE(pool.Begin().IsEnd());
}

TEST(NuvPoolIterableMemory, RandomisedRunMatchesAReferenceSet) {
    NuvPoolIterableMemory pool("random", 24, 32);
    // The fixed seed makes each run take the same steps, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::map<uint32_t, std::pair<void*, uint64_t>> live;  // index -> node, stamp
    uint64_t stamp = 0;

    for (int step = 0; step < 6000; ++step) {
        // With nothing live there is nothing to free, so the step must allocate. Otherwise about
        // 60 in 100 steps allocate during the first 3000 and 40 in 100 after that, so the pool
        // tends to grow and then drain.
        const bool allocate = live.empty() || (rng() % 100) < (step < 3000 ? 60u : 40u);
        if (allocate) {
            void* node = pool.Allocate();
            ASSERT_NE(node, nullptr);
            const int64_t index = pool.GetIndexOfNode(node);
            ASSERT_GE(index, 0);
            ASSERT_EQ(live.count(uint32_t(index)), 0u) << "node handed out twice";
            *static_cast<uint64_t*>(node) = ++stamp;
            live[uint32_t(index)] = {node, stamp};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            // The map still holds the entry here, so the pool's count after the free is one less
            // than the map's size.
            ASSERT_EQ(pool.Free(it->second.first), int(live.size()) - 1);
            live.erase(it);
        }
        if (step % 97 == 0) {
            std::vector<uint32_t> expected;
            // The map is ordered by index, as the pool's iteration is, so its keys can be compared
            // directly with UsedIndices.
            for (const auto& [index, entry] : live) {
                expected.push_back(index);
                ASSERT_EQ(*static_cast<uint64_t*>(entry.first), entry.second) << "node contents changed";
            }
            ASSERT_EQ(UsedIndices(pool), expected);
            ASSERT_EQ(pool.GetCount(), int(live.size()));
        }
    }
    EXPECT_GT(pool.GetChunkCount(), 1u);
}

#ifndef ZOV_SANITIZE
// The sanitizer's allocator aborts on absurd sizes instead of returning null.
TEST(NuvPoolIterableMemory, FailedChunkAllocationGivesNull) {
    NuvPoolIterableMemory pool;
    // 2^30 bytes per node times 2^22 nodes is 2^52 bytes. The product does not fit in 32 bits,
    // where it would wrap to 0.
    EXPECT_FALSE(pool.Initialise("huge", 0x40000000u, 1u << 22));
    // After a failed Initialise the pool acts as an empty one: allocation gives null and iteration
    // ends at once.
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetCount(), 0);
    EXPECT_TRUE(pool.Begin().IsEnd());
}
#endif
