// Object groups: parking and reuse by name.
#include <gtest/gtest.h>

#include "QirGameWorld.h"
#include "QirObjectGroups.h"

TEST(ObjectGroups, AcquireAndReturnInOrderOfAddition) {
    QirGameWorld world(4, nullptr);
    QirObjectGroups& groups = *world.GetObjectGroups();
    QirGameObject* first = QirCreateObject(world.GetContext());
    QirGameObject* second = QirCreateObject(world.GetContext());
    // Adding parks the object: the checks below expect first to be inactive with m_keep set before
    // anything has been acquired.
    groups.Add("fx", first);
    groups.Add("fx", second);
    EXPECT_FALSE(first->m_active);
    EXPECT_TRUE(first->m_keep);

    EXPECT_EQ(groups.Acquire("fx"), first);
    EXPECT_EQ(groups.Acquire("fx"), second);
    EXPECT_TRUE(second->m_active);
    EXPECT_EQ(groups.Acquire("fx"), nullptr) << "all in use";
    EXPECT_TRUE(first->m_active) << "a refused acquire changes nothing";

    groups.Return("fx", first);
    EXPECT_FALSE(first->m_active);
    groups.Return("fx", nullptr);
    // second belongs to "fx" and is still in use, so a return under a name that was never added
    // must not park it.
    groups.Return("other", second);
    EXPECT_TRUE(second->m_active) << "returned to the wrong group: ignored";
    // first is the only parked entry at this point, so reuse has to hand it back while second
    // stays out.
    EXPECT_EQ(groups.Acquire("fx"), first);

    EXPECT_EQ(groups.Acquire("nothing"), nullptr);
    EXPECT_EQ(groups.GetEntryCount("nothing"), 0);

    groups.ParkAll();
    EXPECT_FALSE(first->m_active);
    EXPECT_FALSE(second->m_active);
}

TEST(ObjectGroups, WarmUpTakesTheFirstOfEachGroupAndDestroyAllEnds) {
    QirGameWorld world(4, nullptr);
    QirObjectGroups& groups = *world.GetObjectGroups();
    QirGameObject* a = QirCreateObject(world.GetContext());
    QirGameObject* b = QirCreateObject(world.GetContext());
    QirGameObject* c = QirCreateObject(world.GetContext());
    groups.Add("stars", a);
    groups.Add("stars", b);
    groups.Add("coins", c);
    // Asking for an unknown name gives the warm-up nothing: the count of 2 is one object from
    // "stars" and one from "coins".
    groups.Acquire("empty");
    groups.QueueForWarmUp(&world);
    EXPECT_EQ(world.GetWarmUpCount(), 2);

    // One grouped object destroyed elsewhere is skipped, not destroyed twice.
    world.DestroyObject(b, 1);
    // The handles are taken while both objects live, as the raw pointers could not be asked about
    // them after DestroyAll.
    QirGameObjectHandle ha(a), hc(c);
    groups.DestroyAll();
    EXPECT_FALSE(ha.IsLive());
    EXPECT_FALSE(hc.IsLive());
    EXPECT_EQ(groups.GetGroupCount(), 0);
    EXPECT_EQ(world.GetPool(QirGameObject::GetStaticTypeToken())->GetCount(), 0);
}
