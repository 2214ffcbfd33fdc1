/*
 * Checks two cooperating pieces: a pool that keeps one copy of each text and hands out its
 * pointer, and the index that finds an item number from a text. The table never stores text; it
 * calls back through a function such as TextOfStrings, with the item array given to Build, so that
 * array must outlive the table's use. Pool tests look at pointer identity, reference counts,
 * growth and the size limit. Table tests look at bucket layout and at lookups after inserts and
 * removals. Growth is observed through log lines gathered by a listener.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "NuvLog.h"
#include "NuvStringHashTable.h"
#include "NuvStringPool.h"

namespace {

// Keeps only the message text of each log call. The vector belongs to the LogCapture that made the
// listener.
struct Captured : NuvLogListener {
    std::vector<std::string>* lines;
    explicit Captured(std::vector<std::string>* out) : lines(out) {}
    void Receive(const char*, const char*, const char* text, const NuvTime&) override {
        lines->push_back(text);
    }
};

// Listens to the log with every channel on for the life of a test.
class LogCapture {
public:
    LogCapture() : m_listener(new Captured(&lines)) {
        NuvLogInit(NuvString(), LOGOUTPUT_CALLBACK);
        NuvLogSetAllChannels(1);
        NuvLogAddListener(m_listener);
        // Drops anything logged during setup, so a test can count lines from zero.
        lines.clear();
    }
    ~LogCapture() {
        // The listener leaves the log before it is deleted; otherwise the log would hold a
        // dangling pointer until shutdown.
        NuvLogRemoveListener(m_listener);
        delete m_listener;
        NuvLogShutdown();
    }
    std::vector<std::string> lines;

private:
    Captured* m_listener;
};

// Text callback for the table. An empty item is reported as null, meaning it has no text, so such
// an item can never be found.
const char* TextOfStrings(const void* items, int index) {
    const std::vector<std::string>& v = *static_cast<const std::vector<std::string>*>(items);
    return v[size_t(index)].empty() ? nullptr : v[size_t(index)].c_str();
}

}  // namespace

TEST(NuvStringPool, EqualTextsShareOnePointer) {
    NuvStringPool pool(4, 0, "TEST");
    const std::string a = "name";
    const char* p1 = pool.AddString(a.c_str());
    const char* p2 = pool.AddString("name");
    EXPECT_EQ(p1, p2);
    // The pool returns its own copy, so the caller's buffer may change or go away afterwards.
    EXPECT_NE(p1, a.c_str());
    EXPECT_EQ(pool.GetRefCount("name"), 2);
    EXPECT_EQ(pool.AddString(nullptr), nullptr);

    pool.ReleaseString("name");
    pool.ReleaseString("name");
    pool.ReleaseString("name");  // counts may go below zero; the text stays
    pool.ReleaseString("unknown");
    pool.ReleaseString(nullptr);
    // Two adds less three releases give -1. Releasing an unknown text or null changes nothing.
    EXPECT_EQ(pool.GetRefCount("name"), -1);
    EXPECT_EQ(pool.AddString("name"), p1);
    EXPECT_EQ(pool.GetCount(), 1);
}

TEST(NuvStringPool, GlobalPoolGrowsWithOneLogLinePerResize) {
    LogCapture log;
    NuvStringPool* pool = NuvStringPool::CreateGlobal(1024, 0);
    ASSERT_EQ(pool, NuvStringPool::GetGlobal());
    EXPECT_EQ(pool->GetName(), "GLOBAL");

    std::vector<const char*> pointers;
    for (int i = 0; i < 1025; ++i) {
        pointers.push_back(pool->AddString(("text" + std::to_string(i)).c_str()));
    }
    // The 1025th text does not fit in 1024 entries, so the pool grows once by 512.
    EXPECT_EQ(pool->GetCapacity(), 1536);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "GLOBAL NUVSTRINGPOOL: Resizing to 1536");

    // Every text is still found after the rebuild, and re-adding grows nothing.
    for (int i = 0; i < 1025; ++i) {
        ASSERT_EQ(pool->AddString(("text" + std::to_string(i)).c_str()), pointers[size_t(i)]) << i;
    }
    EXPECT_EQ(pool->GetCapacity(), 1536);
    EXPECT_EQ(log.lines.size(), 1u);

    // Growth continues in steps of 512: 2560 is still too small for 2600 texts, so the last size
    // is 3072, after four resizes in all.
    for (int i = 1025; i < 2600; ++i) {
        pool->AddString(("text" + std::to_string(i)).c_str());
    }
    const std::vector<std::string> expected = {
        "GLOBAL NUVSTRINGPOOL: Resizing to 1536",
        "GLOBAL NUVSTRINGPOOL: Resizing to 2048",
        "GLOBAL NUVSTRINGPOOL: Resizing to 2560",
        "GLOBAL NUVSTRINGPOOL: Resizing to 3072",
    };
    EXPECT_EQ(log.lines, expected);
    // A pointer handed out before the resizes is still the one returned: growing must not move the
    // texts.
    EXPECT_EQ(pool->AddString("text7"), pointers[7]);

    NuvStringPool::DestroyGlobal();
    EXPECT_EQ(NuvStringPool::GetGlobal(), nullptr);
}

TEST(NuvStringPool, SmallPoolGrowsByDoubling) {
    NuvStringPool pool(1, 0, "SMALL");
    const char* first = pool.AddString("a");
    pool.AddString("b");
    pool.AddString("c");
    // Adding "b" takes the capacity from 1 to 2 and adding "c" takes it to 4, unlike the fixed
    // steps of the large pool.
    EXPECT_EQ(pool.GetCapacity(), 4);
    EXPECT_EQ(pool.AddString("a"), first);
}

TEST(NuvStringHashTable, FindInsertAndEmptyTable) {
    std::vector<std::string> items = {"alpha", "", "beta", "gamma"};
    NuvStringHashTable table(&TextOfStrings);
    EXPECT_EQ(table.Find("alpha"), -1);  // no buckets yet

    table.Build(&items, int(items.size()), 0);
    EXPECT_EQ(table.GetBucketCount(), 16);
    EXPECT_EQ(table.Find("alpha"), 0);
    EXPECT_EQ(table.Find("beta"), 2);
    EXPECT_EQ(table.Find("gamma"), 3);
    EXPECT_EQ(table.Find("Beta"), -1);
    // Item 1 is empty, but it has no text for the callback to return, so even an empty search does
    // not find it.
    EXPECT_EQ(table.Find(""), -1);

    // A nonzero third argument sets the size: twice that many buckets, here 5 * 2 = 10. Building
    // again replaces the old index.
    table.Build(&items, int(items.size()), 5);
    EXPECT_EQ(table.GetBucketCount(), 10);
    EXPECT_EQ(table.Find("gamma"), 3);
}

TEST(NuvStringHashTable, CrowdedTableNeverProbesPastItsBuckets) {
    // Two buckets: one home bucket for every text, room for two items.
    std::vector<std::string> items;
    for (int i = 0; i < 40; ++i) items.push_back("k" + std::to_string(i));
    NuvStringHashTable table(&TextOfStrings);
    table.Build(&items, 0, 1);
    ASSERT_EQ(table.GetBucketCount(), 2);
    // Far more items than the two buckets can take, so Insert has to enlarge the table and place
    // the earlier items again.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(table.Insert(i));
    }
    EXPECT_GE(table.GetBucketCount(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(table.Find(items[size_t(i)].c_str()), i);
    }
    // Layout rule: home buckets lie in the lower half, and an item sits at its home or after it,
    // never before. The upper half takes the overflow, so a probe need not wrap around.
    for (int i = 0; i < table.GetBucketCount(); ++i) {
        const NuvStringHashTable::Bucket& b = table.GetBucket(i);
        if (b.home != NuvStringHashTable::kEmpty) {
            EXPECT_LT(int(b.home), table.GetBucketCount() / 2);
            EXPECT_GE(i, int(b.home));
        }
    }
}

TEST(NuvStringHashTable, RemoveKeepsEveryOtherItemReachable) {
    // Random inserts and removals checked against a plain map; small tables
    // force long probe runs so that the hole-filling of Remove is exercised.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> items;
        // The "_i" ending keeps the texts distinct even when the random numbers repeat, so each
        // text maps to exactly one index.
        for (int i = 0; i < 24; ++i)
            items.push_back("n" + std::to_string(rng() % 1000) + "_" + std::to_string(i));
        NuvStringHashTable table(&TextOfStrings);
        table.Build(&items, 0, 24);  // 48 buckets, 24 home buckets
        std::map<std::string, int> present;
        // Each step toggles one random item: removed when present, inserted when absent.
        for (int step = 0; step < 200; ++step) {
            const int i = int(rng() % items.size());
            if (present.count(items[size_t(i)])) {
                table.Remove(items[size_t(i)].c_str());
                present.erase(items[size_t(i)]);
            } else {
                ASSERT_TRUE(table.Insert(i));
                present[items[size_t(i)]] = i;
            }
            // All 24 items are looked up after every step, because a badly filled hole would cut
            // off other items, not the removed one.
            for (int j = 0; j < int(items.size()); ++j) {
                const auto it = present.find(items[size_t(j)]);
                ASSERT_EQ(table.Find(items[size_t(j)].c_str()), it == present.end() ? -1 : it->second)
                    << "round " << round << " step " << step << " item " << j;
            }
        }
        table.Remove("not-there");
    }
}

TEST(NuvStringPool, StopsAtTheLargestIndexableSize) {
    // Item indices are 16-bit: a pool never grows past 32,767 entries, and a
    // full pool refuses new texts instead of corrupting its index.
    NuvStringPool pool(32000, 0, "BIG");
    std::vector<const char*> kept;
    for (int i = 0; i < NuvStringHashTable::kMaxItems; ++i) {
        const char* p = pool.AddString(("s" + std::to_string(i)).c_str());
        ASSERT_NE(p, nullptr) << i;
        // Keeps the pointers of s0, s4096 and so on up to s28672, which is 7 * 4096 and therefore
        // the last one kept.
        if (i % 4096 == 0) kept.push_back(p);
    }
    // The last growth stops at the limit itself.
    EXPECT_EQ(pool.GetCapacity(), NuvStringHashTable::kMaxItems);
    EXPECT_EQ(pool.AddString("one too many"), nullptr);
    EXPECT_EQ(pool.AddString("s0"), kept[0]);
    // The last text stored was s32766, so this one is new and is refused, while texts already
    // stored still resolve.
    EXPECT_EQ(pool.AddString("s32767"), nullptr);
    EXPECT_EQ(pool.AddString("s28672"), kept.back());
}
