/*
 * Checks how NuvHandleManager hands out, resolves and retires handle words whose low bits hold an
 * entry index and whose upper bits hold a serial. Each test builds its own small managers,
 * registers stack objects in them and compares words, entries and the used count. Reusing an entry
 * advances its serial, so an older word for that entry stops resolving. Objects and managers refer
 * to each other, so a test that frees or resets behind an object's back clears the object's handle
 * before its destructor runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "NuvHandleManager.h"
#include "NuvObject.h"

namespace {

// The id doubles as the entry that Register asks for when no index is given. A node made without
// one keeps kNoId and needs kAnyIndex to get a handle.
class TestNode : public NuvObject {
    NUV_RUNTIME_TYPE(TestNode, NuvObject)
public:
    explicit TestNode(uint32_t id = kNoId) { SetId(id); }
};

// Shifting out the index bits leaves the serial: with 3 index bits, entry 0 and serial 2 make the
// word 16, and 16 >> 3 is 2.
uint32_t SerialOf(const NuvHandleManager& m, uint32_t word) {
    return word >> m.GetIndexBits();
}

TEST(NuvHandleManagerTest, RegisterFreeAndRegisterAgain) {
    NuvHandleManager m(3, 4);  // 8 entries, serials 1..15
    TestNode a;
    NuvHandle ha = m.Register(&a, NuvHandleManager::kAnyIndex);
    EXPECT_EQ(ha.m_Handle & m.GetIndexMask(), 0u);
    EXPECT_EQ(SerialOf(m, ha.m_Handle), 2u);  // first handle of an entry
    EXPECT_EQ(ha.m_TypeToken, TestNode::GetStaticTypeToken());
    EXPECT_EQ(a.GetHandleManager(), &m);
    EXPECT_EQ(m.Resolve(ha.m_Handle), &a);
    EXPECT_EQ(m.GetObjectAt(0), &a);

    m.Unregister(&a);
    EXPECT_FALSE(a.GetHandle().IsValid());
    EXPECT_EQ(a.GetHandleManager(), nullptr);
    EXPECT_EQ(m.Resolve(ha.m_Handle), nullptr);
    EXPECT_EQ(m.GetUsed(), 0);

    TestNode b;
    NuvHandle hb = m.Register(&b, NuvHandleManager::kAnyIndex);
    EXPECT_EQ(hb.m_Handle & m.GetIndexMask(), 0u);  // the freed entry again
    EXPECT_EQ(SerialOf(m, hb.m_Handle), 3u);
    // Both words name entry 0, but ha carries serial 2 and the entry is now at 3. The serial
    // comparison alone keeps the old word from reaching b.
    EXPECT_EQ(m.Resolve(ha.m_Handle), nullptr);
    EXPECT_EQ(m.Resolve(hb.m_Handle), &b);
    EXPECT_EQ(m.Resolve(0u), nullptr);
}

TEST(NuvHandleManagerTest, SerialsSkipZeroOnWrapAround) {
    NuvHandleManager m(2, 2);  // serials 1..3
    TestNode a;
    std::vector<uint32_t> serials;
    for (int i = 0; i < 5; ++i) {
        // Asking for entry 1 each time keeps the test on one serial counter. After 3 the two
        // serial bits would wrap to 0, which is skipped, so 1 follows.
        NuvHandle h = m.Register(&a, 1);
        serials.push_back(SerialOf(m, h.m_Handle));
        m.Unregister(&a);
    }
    EXPECT_EQ(serials, (std::vector<uint32_t>{2, 3, 1, 2, 3}));
}

TEST(NuvHandleManagerTest, IdsAndRequestedEntries) {
    NuvHandleManager m(3, 8);
    TestNode none;  // id -1: no handle
    NuvHandle h = m.Register(&none);
    EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(none.GetHandleManager(), nullptr);
    EXPECT_EQ(m.GetUsed(), 0);

    TestNode five(5), two(2), any;
    EXPECT_EQ(m.Register(&five).m_Handle & m.GetIndexMask(), 5u);
    EXPECT_EQ(m.Register(&two).m_Handle & m.GetIndexMask(), 2u);
    // Any free entry comes from the head of the list, skipping taken ones.
    NuvHandle hAny = m.Register(&any, NuvHandleManager::kAnyIndex);
    // Entries 2 and 5 are taken, so the list still starts at entry 0.
    EXPECT_EQ(hAny.m_Handle & m.GetIndexMask(), 0u);

    // A requested entry that is in use is refused, and the object gets no handle.
    TestNode clash(5);
    EXPECT_FALSE(m.Register(&clash).IsValid());
    EXPECT_EQ(clash.GetHandleManager(), nullptr);
    EXPECT_EQ(m.GetObjectAt(5), &five);
    // Three index bits give entries 0 to 7, so id 99 has no entry and is refused instead of being
    // masked into the table.
    TestNode outside(99);
    EXPECT_FALSE(m.Register(&outside).IsValid());
    EXPECT_EQ(m.GetUsed(), 3);
}

TEST(NuvHandleManagerTest, FullTableRefuses) {
    NuvHandleManager m(2, 4);
    TestNode nodes[5];
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(m.Register(&nodes[i], NuvHandleManager::kAnyIndex).IsValid());
    EXPECT_FALSE(m.Register(&nodes[4], NuvHandleManager::kAnyIndex).IsValid());
    EXPECT_EQ(m.GetUsed(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.Resolve(nodes[i].GetHandle()), &nodes[i]);
    // With the table full, entry 2 becomes the one free entry, so the refused fifth node must land
    // exactly there.
    m.Unregister(&nodes[2]);
    EXPECT_TRUE(m.Register(&nodes[4], NuvHandleManager::kAnyIndex).IsValid());
    EXPECT_EQ(m.GetObjectAt(2), &nodes[4]);
}

TEST(NuvHandleManagerTest, StaleFreeIsIgnored) {
    NuvHandleManager m(3, 8);
    TestNode a, b;
    NuvHandle ha = m.Register(&a, NuvHandleManager::kAnyIndex);
    // Free works from the word, not from the object, so a still holds its old word afterwards.
    // That is what makes the later frees stale.
    m.Free(ha.m_Handle);
    NuvHandle hb = m.Register(&b, NuvHandleManager::kAnyIndex);
    ASSERT_EQ(hb.m_Handle & m.GetIndexMask(), ha.m_Handle & m.GetIndexMask());
    m.Free(ha.m_Handle);  // stale: must not free b's entry
    m.Free(ha.m_Handle);
    m.Free(0);
    EXPECT_EQ(m.Resolve(hb.m_Handle), &b);
    EXPECT_EQ(m.GetUsed(), 1);
    // The free list is intact: the next registrations take distinct entries.
    TestNode c, d;
    uint32_t ic = m.Register(&c, NuvHandleManager::kAnyIndex).m_Handle & m.GetIndexMask();
    uint32_t id = m.Register(&d, NuvHandleManager::kAnyIndex).m_Handle & m.GetIndexMask();
    EXPECT_NE(ic, id);
    EXPECT_NE(ic, hb.m_Handle & m.GetIndexMask());
    a.SetHandle(nullptr, 0, nullptr);  // a's word is stale; keep its destructor away
}

TEST(NuvHandleManagerTest, DestroyedObjectReleasesItsEntry) {
    NuvHandleManager m(3, 8);
    NuvHandle h;
    {
        TestNode temp;
        h = m.Register(&temp, NuvHandleManager::kAnyIndex);
    }
    // The destructor of temp has to give the entry back by itself; nothing here calls Unregister.
    EXPECT_EQ(m.Resolve(h.m_Handle), nullptr);
    EXPECT_EQ(m.GetUsed(), 0);
}

TEST(NuvHandleManagerTest, AdoptReplacesObjectsWithTheSameId) {
    NuvHandleManager current(3, 8);
    TestNode old1(1), old3(3), old6(6);
    NuvHandle h1 = current.Register(&old1);
    NuvHandle h3 = current.Register(&old3);
    NuvHandle h6 = current.Register(&old6);

    NuvHandleManager loaded(3, 8);
    TestNode new1(1), new6(6), new4(4);
    loaded.Register(&new1);
    loaded.Register(&new6);
    loaded.Register(&new4);

    // Ids 1 and 6 exist on both sides, id 3 only in current and id 4 only in loaded, so this one
    // call covers replacing, dropping and adding.
    current.AdoptObjects(loaded);

    EXPECT_EQ(current.Resolve(h1.m_Handle), &new1);
    EXPECT_EQ(current.Resolve(h6.m_Handle), &new6);
    EXPECT_EQ(current.Resolve(h3.m_Handle), nullptr);  // no replacement
    // The replacement takes over the old word, serial included. Holders of h1 therefore reach new1
    // without being told of the change.
    EXPECT_EQ(new1.GetHandle().m_Handle, h1.m_Handle);
    EXPECT_EQ(new1.GetHandleManager(), &current);
    EXPECT_FALSE(old1.GetHandle().IsValid());
    EXPECT_EQ(old1.GetHandleManager(), nullptr);
    EXPECT_FALSE(old3.GetHandle().IsValid());

    // Objects without a counterpart are registered at their ids.
    EXPECT_EQ(current.GetObjectAt(4), &new4);
    EXPECT_EQ(new4.GetHandleManager(), &current);
    EXPECT_EQ(current.GetUsed(), 3);

    // The stale handle of the dropped object stays stale when its entry is reused.
    TestNode again(3);
    NuvHandle hAgain = current.Register(&again);
    EXPECT_TRUE(hAgain.IsValid());
    EXPECT_EQ(current.Resolve(h3.m_Handle), nullptr);
    EXPECT_EQ(current.Resolve(hAgain.m_Handle), &again);

    // The free list runs in index order after adoption.
    TestNode f0, f2;
    // Entries 1, 3, 4 and 6 are taken by now, which leaves 0, 2, 5 and 7. The next two free
    // entries must therefore be 0 and 2.
    EXPECT_EQ(current.Register(&f0, NuvHandleManager::kAnyIndex).m_Handle & current.GetIndexMask(), 0u);
    EXPECT_EQ(current.Register(&f2, NuvHandleManager::kAnyIndex).m_Handle & current.GetIndexMask(), 2u);
}

TEST(NuvHandleManagerTest, AdoptWithoutReplacementsDropsEveryHandle) {
    NuvHandleManager current(3, 8);
    TestNode old2(2), old5(5);
    NuvHandle h2 = current.Register(&old2);
    current.Register(&old5);

    NuvHandleManager loaded(3, 8);
    TestNode new7(7);
    loaded.Register(&new7);
    current.AdoptObjects(loaded);

    EXPECT_EQ(current.Resolve(h2.m_Handle), nullptr);
    EXPECT_FALSE(old2.GetHandle().IsValid());
    EXPECT_FALSE(old5.GetHandle().IsValid());
    EXPECT_EQ(current.GetObjectAt(7), &new7);
    EXPECT_EQ(current.GetUsed(), 1);
    // Putting a new object into entry 2 shows that h2 fails because of its serial, not just
    // because the entry was empty.
    TestNode again(2);
    current.Register(&again);
    EXPECT_EQ(current.Resolve(h2.m_Handle), nullptr);
}

TEST(NuvHandleManagerTest, ResetFreesEveryEntry) {
    NuvHandleManager m(2, 4);
    TestNode a;
    m.Register(&a, NuvHandleManager::kAnyIndex);
    m.Reset();
    EXPECT_EQ(m.GetUsed(), 0);
    EXPECT_EQ(m.GetSerialAt(0), 1u);
    // The object's own handle is cleared by hand, since the destructor of a node that still counts
    // as registered would go back to the manager for an entry that Reset has already freed.
    a.SetHandle(nullptr, 0, nullptr);
}

}  // namespace
