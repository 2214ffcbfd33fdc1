// The game world: pools, the deferred object lifetime, the update order,
// clearing, warm-up bookkeeping and the world table.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "GryCamera.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "QirObjectGroups.h"
#include "QirWorldDefinition.h"
#include "WorldTestComponents.h"
#include "ZovLogCapture.h"

using zovtest::LateProbeComponent;
using zovtest::ProbeComponent;
using zovtest::ProbeLog;

namespace {

// A world without renderer or application, with its own event hub and the
// probe classes registered.
class GameWorldTest : public ::testing::Test {
protected:
    // The probe log is shared between tests, so it is emptied before this world can write to it.
    // The hub goes into the context before any object exists, so that each destruction a test
    // causes reaches the destroyed list.
    GameWorldTest() {
        ProbeLog().clear();
        world.GetContext()->eventsManager = &hub;
        hub.GameObjectDestroyed.AddMethod(this, &GameWorldTest::OnDestroyed);
        zovtest::RegisterProbes(world);
    }
    // Members are torn down in reverse order, so the destroyed list goes before the world. Without
    // this removal, objects that die with the world would be pushed into a vector that no longer
    // exists.
    ~GameWorldTest() override { hub.GameObjectDestroyed.RemoveMethod(this, &GameWorldTest::OnDestroyed); }

    void OnDestroyed(QirGameObject* object) { destroyed.push_back(object); }

    QirGameObject* NewObject() { return QirCreateObject(world.GetContext(), world.GetHeap()); }

    // Declared before the world, and so destroyed after it: the world's context keeps a pointer to
    // this hub.
    QirEventsManager hub{nullptr};
    QirGameWorld world{4, nullptr};
    // Holds the addresses in the order of the events. The objects may be gone by then, so tests
    // compare these pointers and do not follow them.
    std::vector<QirGameObject*> destroyed;
};

}  // namespace

TEST_F(GameWorldTest, PoolTableAndCameras) {
    const std::vector<QirPoolRow>& table = QirGameWorld::GetPoolTable();
    ASSERT_EQ(table.size(), 32u);
    EXPECT_STREQ(table[0].poolName, "QirGameObject");
    EXPECT_STREQ(table[3].poolName, "QirBox2DPhysicsComponent");
    EXPECT_STREQ(table[9].poolName, "ObstacleComponent") << "the eruptor pool borrows the obstacle name";
    for (const QirPoolRow& row : table) EXPECT_TRUE(std::has_single_bit(row.nodesPerChunk)) << row.poolName;
    // Classes in the tree have their pools, in table order, then the probes.
    const auto& pools = world.GetPoolsInOrder();
    // Only the first four pools are checked by position, with their names and chunk sizes. The
    // size assertion below keeps the indexing inside the list.
    const std::pair<const char*, uint32_t> built[] = {{"QirGameObject", 1024},
                                                      {"QirDaxonRenderableComponent", 512},
                                                      {"QirDaxonAnimationComponent", 512},
                                                      {"QirBox2DPhysicsComponent", 128}};
    ASSERT_GE(pools.size(), std::size(built));
    for (size_t i = 0; i < std::size(built); ++i) {
        EXPECT_EQ(pools[i]->GetName(), built[i].first);
        EXPECT_EQ(pools[i]->GetNodesPerChunk(), built[i].second);
    }
    // A second registration of a class is ignored.
    const size_t count = pools.size();
    world.RegisterPool(QirPoolRow::Of<ProbeComponent>("Again", 4, 1, 0));
    EXPECT_EQ(world.GetPoolsInOrder().size(), count);

    GryCamera* camera = world.GetMainCamera();
    EXPECT_EQ(camera->GetProjectionMode(), 0);
    EXPECT_FLOAT_EQ(camera->m_eye.z, 30.0f);
    EXPECT_FLOAT_EQ(camera->m_target.z, 0.0f);
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.01f);
    EXPECT_FLOAT_EQ(camera->GetFar(), 10000.0f);
    EXPECT_FLOAT_EQ(camera->m_verticalFov, 50.0f);
    EXPECT_NE(world.GetUICamera(), nullptr);
}

TEST_F(GameWorldTest, PoolGrowsByAChunkAndHandsOutTheLastFreedNode) {
    zovtest::LogCapture log;
    std::vector<QirGameObject*> objects;
    // The first chunk holds 1024 nodes, so object 1025 forces a second one, and 1024 + 1024 gives
    // the 2048 in the log line.
    for (int i = 0; i < 1025; ++i) objects.push_back(NewObject());
    EXPECT_TRUE(log.Has("Resizing NuvPoolIterableMemory QirGameObject to 2048 nodes"));
    EXPECT_EQ(world.GetPool(QirGameObject::GetStaticTypeToken())->GetCount(), 1025);

    QirGameObject* victim = objects[7];
    QirGameObjectHandle handle(victim);
    // Cleared by hand, so the check on the reused node passes only if creation sets the flag
    // again.
    victim->m_transformDirty = false;
    // Mode 1 destroys at once, which puts the node back in the pool before the next NewObject
    // call.
    world.DestroyObject(victim, 1);
    EXPECT_FALSE(handle.IsLive());
    QirGameObject* reused = NewObject();
    EXPECT_EQ(reused, victim) << "the node freed last is handed out first";
    EXPECT_FALSE(handle.IsLive()) << "a reused node carries a new unique id";
    EXPECT_NE(reused->GetUniqueId(), NUV_GAMEOBJECT_DEAD_ID);
    EXPECT_TRUE(reused->m_transformDirty) << "a reused node starts dirty, whatever it held";
    EXPECT_TRUE(reused->m_active);
    EXPECT_FALSE(reused->m_keep);
}

TEST_F(GameWorldTest, ObjectReleasedDuringUpdateLivesUntilTheNextStep) {
    QirGameObject* object = NewObject();
    ProbeComponent* releaser = QirCreateComponent<ProbeComponent>(object, "early");
    QirCreateComponent<LateProbeComponent>(object, "late");
    releaser->m_releaseOwner = true;
    QirGameObjectHandle handle(object);

    // The first probe releases its owner in the middle of this step. The second probe is still
    // updated, because the release is only queued here.
    world.Update(1.0f / 60.0f);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"early:update", "late:update"}));
    EXPECT_TRUE(handle.IsLive());
    EXPECT_TRUE(destroyed.empty());

    // Emptied so that the entries of the second step stand alone.
    ProbeLog().clear();
    world.Update(1.0f / 60.0f);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"late:release", "early:release"}))
        << "released at the start of the step, last added first, and not updated again";
    EXPECT_FALSE(handle.IsLive());
    EXPECT_EQ(destroyed, std::vector<QirGameObject*>{object});
}

TEST_F(GameWorldTest, OnlyImmediateOneActsAtOnceAndAnObjectIsQueuedOnce) {
    QirGameObject* a = NewObject();
    QirGameObject* b = NewObject();
    QirGameObjectHandle ha(a), hb(b);
    // Modes 2 and 0 both only queue. The first call puts a in the destroy queue and the next two
    // add nothing, not even to the release queue. The two calls for b leave one entry there, hence
    // one pending in each queue.
    world.DestroyObject(a, 2);
    world.DestroyObject(a, 0);
    world.ReleaseObject(a, 0);
    world.ReleaseObject(b, 0);
    world.ReleaseObject(b, 0);
    EXPECT_TRUE(ha.IsLive());
    EXPECT_EQ(world.GetPendingDestroyCount(), 1);
    EXPECT_EQ(world.GetPendingReleaseCount(), 1);

    // One destroyed out of turn leaves the queue.
    world.DestroyObject(b, 1);
    EXPECT_EQ(world.GetPendingReleaseCount(), 0);
    world.Update(0.0f);
    EXPECT_FALSE(ha.IsLive());
    // b comes first because it was destroyed at once, while a waited for the update.
    EXPECT_EQ(destroyed, (std::vector<QirGameObject*>{b, a}));
}

TEST_F(GameWorldTest, OnlyActiveStateWordsAreUpdated) {
    QirGameObject* object = NewObject();
    ProbeComponent* asleep = QirCreateComponent<ProbeComponent>(object, "asleep");
    // A component in state 2 is skipped by the update, yet it stays in its pool and on its object.
    asleep->m_state = 2;
    QirCreateComponent<ProbeComponent>(object, "awake");
    // Made in the pool but never added to an object: updated all the same.
    void* node = world.GetPool(ProbeComponent::GetStaticTypeToken())->Allocate();
    ProbeComponent* loose = new (node) ProbeComponent(object, "loose");

    world.Update(0.0f);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"awake:update", "loose:update"}));
    // Released by hand, since the object does not list this component and the pool node would
    // otherwise stay taken.
    loose->Release();
}

TEST_F(GameWorldTest, PersistentObjectSurvivesReleaseButNotDestroy) {
    QirGameObject* object = NewObject();
    QirCreateComponent<ProbeComponent>(object, "first");
    QirCreateComponent<ProbeComponent>(object, "second");
    object->m_keep = true;
    // The kept object goes through the release and fires the event, but its components stay and
    // log nothing.
    world.ReleaseObject(object, 1);
    EXPECT_EQ(destroyed.size(), 1u) << "the destroyed event fires for a persistent object too";
    EXPECT_EQ(object->GetComponentCount(), 2);
    EXPECT_TRUE(ProbeLog().empty());

    // Destroying ignores m_keep: the components are released, last added first, and their pool
    // nodes are returned.
    world.DestroyObject(object, 1);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"second:release", "first:release"}));
    EXPECT_EQ(world.GetPool(ProbeComponent::GetStaticTypeToken())->GetCount(), 0);
}

TEST_F(GameWorldTest, ClearKeepsGroupedObjectsInactive) {
    QirGameObject* grouped = NewObject();
    QirGameObject* plain = NewObject();
    QirGameObject* queued = NewObject();
    QirCreateComponent<ProbeComponent>(grouped, "grouped");
    world.GetObjectGroups()->Add("spark", grouped);
    // Takes the only member of the group, so the Acquire at the end can return it only if clearing
    // gave it back.
    world.GetObjectGroups()->Acquire("spark");
    world.ReleaseObject(queued, 0);
    QirGameObjectHandle hg(grouped), hp(plain), hq(queued);

    world.Clear();
    EXPECT_TRUE(hg.IsLive());
    EXPECT_FALSE(grouped->m_active);
    EXPECT_FALSE(hp.IsLive());
    EXPECT_FALSE(hq.IsLive());
    EXPECT_EQ(world.GetPendingReleaseCount(), 0) << "a queued object cleared away is not released twice";

    // Clearing has already filled this list, so it is emptied to show that the next update
    // releases nothing more.
    destroyed.clear();
    world.Update(0.0f);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(world.GetObjectGroups()->Acquire("spark"), grouped);
}

TEST_F(GameWorldTest, WarmUpWithOnlyDeadHandlesEmptiesTheQueue) {
    QirGameObject* object = NewObject();
    world.QueueForWarmUp(object);
    // A null object still takes a place in the queue, which is why the count below is 2.
    world.QueueForWarmUp(nullptr);
    world.DestroyObject(object, 1);
    EXPECT_EQ(world.GetWarmUpCount(), 2);
    // One entry is dead and the other null, so no model is there to draw. The world also has no
    // renderer here, and the queue must still be emptied.
    world.WarmUpQueuedModels();
    EXPECT_EQ(world.GetWarmUpCount(), 0);
}

TEST_F(GameWorldTest, DeletingTheWorldDestroysEveryObject) {
    // Made on the heap so the test decides when it dies. It reports to the fixture's hub, so its
    // destructions land in the same list.
    auto* other = new QirGameWorld(4, nullptr);
    other->GetContext()->eventsManager = &hub;
    zovtest::RegisterProbes(*other);
    QirGameObject* a = QirCreateObject(other->GetContext());
    QirCreateComponent<ProbeComponent>(a, "a");
    QirGameObject* grouped = QirCreateObject(other->GetContext());
    other->GetObjectGroups()->Add("g", grouped);
    // Still queued when the world is deleted. The total of 2 below, one for a and one for the
    // grouped object, shows that it is not destroyed a second time from the queue.
    other->ReleaseObject(a, 0);
    {
        zovtest::LogCapture log;
        delete other;
        // The developer log lists what the world leaves loaded.
        EXPECT_TRUE(log.Has("Listing all resources currently allocated:"));
    }
    EXPECT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{"a:release"});
}

TEST(WorldDefinition, RowsByIndexAndName) {
    struct Case {
        int index;
        const char* name;
    } cases[] = {{0, "sky_world"}, {1, "ice_world"}, {2, "lava_world"}, {3, nullptr}, {-1, nullptr}};
    // Indices 3 and -1 lie just outside the table on either side and must give null. For the
    // others, the lookup by name must return the very same row, not an equal copy.
    for (const Case& c : cases) {
        const QirWorldDefinition* row = GetWorldDefinition(c.index);
        if (!c.name) {
            EXPECT_EQ(row, nullptr) << c.index;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.index;
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(GetWorldDefinitionByName(c.name), row);
    }
    EXPECT_EQ(GetWorldDefinitionByName("ice_world")->index, 1);
    EXPECT_STREQ(GetWorldDefinition(2)->shortName, "lavaworld");
    EXPECT_EQ(GetWorldDefinition(0)->shortName, nullptr);
    // Names are matched with case, so a capital letter finds no row.
    EXPECT_EQ(GetWorldDefinitionByName("Ice_world"), nullptr);
}
