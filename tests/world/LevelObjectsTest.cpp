// Level objects: screen triggers, motion, the obstacle and pickup sensors,
// removal behind the camera, and the terrain marker.
#include <gtest/gtest.h>

#include "BarrierComponent.h"
#include "DestroyOnAnimationEndComponent.h"
#include "FakeGameplayHost.h"
#include "LinearVelocityComponent.h"
#include "MovementAToBComponent.h"
#include "ObjectKindDefinition.h"
#include "ObstacleComponent.h"
#include "OffscreenDestroyComponent.h"
#include "OffscreenDestroyComponent2.h"
#include "OnscreenActivateComponent.h"
#include "OnscreenVisibilityComponent.h"
#include "PickupComponent.h"
#include "PlatformDefinition.h"
#include "PropComponent.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirBox2DPhysicsWorld.h"
#include "QirDaxonAnimationComponent.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "TerrainComponent.h"

namespace {

// Fixture with a small game world wired to an event hub and a fake gameplay host. Tests create
// objects, set the host's view edges or unicorn, advance the world with Step and then look at the
// objects or at the recorded events. Many effects only show after a Step, and a release takes one
// more.
class LevelObjectsTest : public ::testing::Test {
public:
    LevelObjectsTest() {
        world.GetContext()->eventsManager = &hub;
        world.GetContext()->gameplay = &host;
        hub.GameObjectDestroyed.AddMethod(this, &LevelObjectsTest::OnDestroyed);
        hub.GameObjectOffScreen.AddMethod(this, &LevelObjectsTest::OnLeftBehind);
    }
    ~LevelObjectsTest() override {
        // The handlers must go before the members are destroyed. The list of events is declared
        // last and so destroyed first, and an object reported while the world is torn down would
        // otherwise be added to a dead list.
        hub.GameObjectDestroyed.RemoveMethod(this, &LevelObjectsTest::OnDestroyed);
        hub.GameObjectOffScreen.RemoveMethod(this, &LevelObjectsTest::OnLeftBehind);
    }

    // The three handlers write to one list, so a test can check the order of different events as
    // well as their number. The pointer serves only for comparison, because the object may be gone
    // by the time it is read.
    void OnDestroyed(QirGameObject* object) { events.push_back({"destroyed", object}); }
    void OnLeftBehind(QirGameObject* object) { events.push_back({"left", object}); }
    void OnFired(QirGameObject* object) { events.push_back({"fired", object}); }

    QirGameObject* NewObject(float x, float y) {
        QirGameObject* object = QirCreateObject(world.GetContext(), world.GetHeap());
        object->GetPositionForWrite() = {x, y, 0.0f};
        return object;
    }
    // The kind is attached first because the obstacle and pickup components added afterwards take
    // their shapes and behaviour from it.
    QirGameObject* NewLevelObject(int kind, float x, float y) {
        QirGameObject* object = NewObject(x, y);
        QirCreateComponent<PropComponent>(object, kind);
        return object;
    }
    // Tests of motion pass a step of their own, such as 0.25 or 0.5, that gives exact positions;
    // the rest use one frame at 60 per second.
    void Step(float dt = 1.0f / 60.0f) { world.Update(dt); }
    int Count(const char* what) const {
        int n = 0;
        // The stored tag is a std::string, so this compares text and not pointers, and each match
        // adds 1.
        for (const auto& e : events) n += e.first == what;
        return n;
    }

    // Fixtures a ray along y = rayY from x0 to x1 meets, by category mask.
    std::vector<QirGameObject*> RayHits(uint16_t mask, float x0, float x1, float rayY) {
        struct Ray : b2RayCastCallback {
            uint16_t mask;
            std::vector<QirGameObject*> hits;
            float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float) override {
                // Box2D's ray cast does not apply collision filters, so the category is tested
                // here. An object is added once per fixture, which is why one with two sensors
                // appears twice.
                if (f->GetFilterData().categoryBits & mask)
                    hits.push_back(QirBox2DPhysicsComponent::GetObjectOfBody(f->GetBody()));
                return 1.0f;  // keep going: every fixture on the ray
            }
        } ray;
        ray.mask = mask;
        // Box2D requires a ray of some length, so x0 and x1 must differ. Hits come in no set
        // order, so tests compare equal entries or just their number.
        world.GetPhysicsWorld()->RayCast(&ray, b2Vec2(x0, rayY), b2Vec2(x1, rayY));
        return ray.hits;
    }

    // The hub and host are declared before the world so that they outlive it: the world's context
    // holds pointers to both.
    QirEventsManager hub{nullptr};
    zovtest::FakeGameplayHost host;
    QirGameWorld world{4, nullptr};
    std::vector<std::pair<std::string, QirGameObject*>> events;
};

}  // namespace

TEST_F(LevelObjectsTest, OnscreenActivateFiresOnceOnTheFirstStepLeftOfTheRightEdge) {
    QirGameObject* inside = NewObject(0.0f, 0.0f);  // already in view: still fires, once
    QirGameObject* ahead = NewObject(60.0f, 0.0f);
    // Both listeners are in place before the first step, since the object already in view fires
    // during that step and does not fire again.
    for (QirGameObject* o : {inside, ahead})
        QirCreateComponent<OnscreenActivateComponent>(o)->m_activatedEvent.AddMethod(
            this, &LevelObjectsTest::OnFired);
    Step();
    ASSERT_EQ(Count("fired"), 1);
    EXPECT_EQ(events[0].second, inside);
    host.right = 59.0f;
    Step();
    EXPECT_EQ(Count("fired"), 1) << "60 is not left of 59";
    // With the edge at 61 the object at 60 is in view and fires. The second step adds nothing, so
    // the total of 2 is one event for each object.
    host.right = 61.0f;
    Step();
    Step();
    EXPECT_EQ(Count("fired"), 2);
    EXPECT_EQ(events.back().second, ahead);
}

TEST_F(LevelObjectsTest, OnscreenVisibilityTestsRightTopAndBottomEdgesOnly) {
    struct Case {
        const char* what;
        float x, y;
        bool shown;
    };
    // View x in (-40, 40), y in (-25, 25); radius 3.
    const Case cases[] = {
        {"left of the view", -500.0f, 0.0f, true},       {"just reaching the right edge", 42.9f, 0.0f, true},
        {"beyond the right edge", 43.0f, 0.0f, false},   {"above the top", 0.0f, 28.0f, false},
        {"reaching down from above", 0.0f, 27.9f, true}, {"below the bottom", 0.0f, -28.0f, false},
    };
    // The near edge of the object has to be strictly inside: 42.9 - 3 = 39.9 is left of 40, but 43
    // - 3 = 40 is not. In the same way 27.9 - 3 is below the top at 25 and 28 - 3 is not. No test
    // is made on the left, so an object at -500 counts as shown.
    for (const Case& c : cases) {
        QirGameObject* object = NewObject(c.x, c.y);
        auto* visibility = QirCreateComponent<OnscreenVisibilityComponent>(object, 3.0f, "", "", "");
        Step();
        EXPECT_EQ(visibility->IsShown(), c.shown) << c.what;
        world.DestroyObject(object, 1);
    }
    // The rectangle form: left offset against the right edge, bottom against
    // the top, top against the bottom.
    QirGameObject* platform = NewObject(45.0f, 30.0f);
    // The offsets of -6 bring the platform into view: 45 - 6 = 39 is left of 40 and 30 - 6 = 24 is
    // below 25, while its centre lies outside both edges. Its upper side is far above the bottom
    // edge at -25.
    auto* rect = QirCreateComponent<OnscreenVisibilityComponent>(
        platform, OnscreenRect{1.0f, -6.0f, -6.0f, 99.0f}, "", "", "");
    Step();
    EXPECT_TRUE(rect->IsShown());
}

TEST_F(LevelObjectsTest, ForcedHiddenVisibilityWaitsAndInactiveObjectsAreNotShown) {
    QirGameObject* object = NewObject(0.0f, 0.0f);
    auto* visibility = QirCreateComponent<OnscreenVisibilityComponent>(object, 3.0f, "", "", "");
    // The object is in view, so only the forced flag keeps it from being shown. Clearing the flag
    // does not show it by itself; the next step does.
    visibility->SetForcedHidden(true);
    Step();
    EXPECT_FALSE(visibility->IsShown()) << "forced hidden never marks itself shown";
    visibility->SetForcedHidden(false);
    Step();
    EXPECT_TRUE(visibility->IsShown());

    QirGameObject* parked = NewObject(0.0f, 0.0f);
    // This object stands in the same visible place, so the inactive flag is the only thing that
    // holds it back.
    parked->m_active = false;
    auto* waiting = QirCreateComponent<OnscreenVisibilityComponent>(parked, 3.0f, "", "", "");
    Step();
    EXPECT_FALSE(waiting->IsShown());
}

TEST_F(LevelObjectsTest, OffscreenDestroy2FiresWithListenersElseReleases) {
    host.depthSpread = 0.5f;  // at depth -20 the right edge is 50
    QirGameObject* heard = NewObject(45.0f, 0.0f);
    QirGameObject* unheard = NewObject(45.0f, 0.0f);
    // Handles are used because a plain pointer cannot tell whether its object has been released.
    QirGameObjectHandle heardHandle(heard), unheardHandle(unheard);
    QirCreateComponent<OffscreenDestroyComponent2>(heard, 4.0f, -20.0f)
        ->m_offscreenEvent.AddMethod(this, &LevelObjectsTest::OnFired);
    QirCreateComponent<OffscreenDestroyComponent2>(unheard, 4.0f, -20.0f);
    Step();
    EXPECT_EQ(Count("fired"), 0) << "49 is not beyond 50";
    // Now 46.5 + 4 = 50.5 lies beyond the edge at 50. The object with a listener only fires its
    // event and stays, leaving its removal to the listener; the other is queued for release.
    heard->GetPositionForWrite().x = unheard->GetPositionForWrite().x = 46.5f;
    Step();
    EXPECT_EQ(Count("fired"), 1);
    EXPECT_TRUE(unheardHandle.IsLive()) << "released at the start of the next step";
    Step();
    EXPECT_TRUE(heardHandle.IsLive());
    EXPECT_FALSE(unheardHandle.IsLive());
    // The object is still beyond the edge after another step, yet the event does not repeat.
    EXPECT_EQ(Count("fired"), 1);
}

TEST_F(LevelObjectsTest, DestroyOnAnimationEnd) {
    // An animation component without a controller counts as finished at
    // once; an object without one is left alone.
    QirGameObject* animated = NewObject(0.0f, 0.0f);
    QirCreateComponent<QirDaxonAnimationComponent>(animated, 1);
    QirCreateComponent<DestroyOnAnimationEndComponent>(animated, -1);
    QirGameObject* listened = NewObject(0.0f, 0.0f);
    QirCreateComponent<QirDaxonAnimationComponent>(listened, 2);
    // A listener replaces the release here too: the event fires once and the object lives on.
    QirCreateComponent<DestroyOnAnimationEndComponent>(listened, 1)
        ->m_endedEvent.AddMethod(this, &LevelObjectsTest::OnFired);
    QirGameObject* bare = NewObject(0.0f, 0.0f);
    auto* waiting = QirCreateComponent<DestroyOnAnimationEndComponent>(bare, -1);
    QirGameObjectHandle a(animated), l(listened), b(bare);
    // The first step notices the finished animation and queues the release; the second carries it
    // out.
    Step();
    Step();
    EXPECT_FALSE(a.IsLive());
    EXPECT_TRUE(l.IsLive());
    EXPECT_EQ(Count("fired"), 1);
    EXPECT_TRUE(b.IsLive());
    // Without an animation component there is nothing to end, so the component keeps waiting and
    // never counts itself done.
    EXPECT_FALSE(waiting->m_done);
}

TEST_F(LevelObjectsTest, MovementAToBStepsFromAAndReleasesAfterTheDuration) {
    QirGameObject* object = NewObject(0.0f, 0.0f);
    QirGameObjectHandle handle(object);
    QirCreateComponent<MovementAToBComponent>(object, NuvVector3{0.0f, 2.0f, 0.0f},
                                              NuvVector3{8.0f, 6.0f, 4.0f}, 1.0f);
    // Each step places the object by the time elapsed before that step, so the first shows A
    // itself and the fourth, at 0.75 of the way, x = 6. Height rises from 2 to 6 while x goes from
    // 0 to 8, hence the factor of one half.
    const float expectX[] = {0.0f, 2.0f, 4.0f, 6.0f};
    for (float x : expectX) {
        Step(0.25f);
        EXPECT_FLOAT_EQ(object->GetPosition().x, x);
        EXPECT_FLOAT_EQ(object->GetPosition().y, 2.0f + x * 0.5f);
    }
    // The object is not moved in this step, so it never stands at B: the last position seen
    // depends on the step length, here 6 of 8.
    Step(0.25f);  // elapsed 1: queued for release
    EXPECT_FLOAT_EQ(object->GetPosition().x, 6.0f);
    Step(0.25f);
    EXPECT_FALSE(handle.IsLive());

    QirGameObject* instant = NewObject(0.0f, 0.0f);
    QirGameObjectHandle instantHandle(instant);
    QirCreateComponent<MovementAToBComponent>(instant, NuvVector3{}, NuvVector3{1.0f, 0.0f, 0.0f}, 0.0f);
    Step();
    Step();
    EXPECT_FALSE(instantHandle.IsLive()) << "duration 0 releases on the first step";
}

TEST_F(LevelObjectsTest, LinearVelocityMovesInactiveObjectsAndTheBarrierFollowsTheUnicorn) {
    QirGameObject* creature = NewObject(0.0f, 0.0f);
    creature->m_active = false;
    QirCreateComponent<LinearVelocityComponent>(creature, NuvVector3{-4.0f, 1.0f, 0.0f});
    QirGameObject* barrier = NewLevelObject(kKindBarrier, 30.0f, 0.0f);
    // The obstacle component brings the physics body, which the checks below expect to move
    // together with the barrier.
    QirCreateComponent<ObstacleComponent>(barrier);
    QirCreateComponent<BarrierComponent>(barrier);
    Step(0.5f);
    // Half a second at -4 and 1 units a second. The object is inactive, so its movement shows that
    // this component does not wait for activation.
    EXPECT_FLOAT_EQ(creature->GetPosition().x, -2.0f);
    EXPECT_FLOAT_EQ(creature->GetPosition().y, 0.5f);
    EXPECT_FLOAT_EQ(barrier->GetPosition().y, 0.0f) << "no unicorn: the barrier stays";

    QirGameObject* unicorn = NewObject(10.0f, 17.0f);
    host.unicorn = unicorn;
    // The barrier takes over only the unicorn's height and keeps its own x of 30. The body has to
    // follow, or the sensors would stay at the old height while the object is drawn at the new
    // one.
    Step();
    EXPECT_FLOAT_EQ(barrier->GetPosition().x, 30.0f);
    EXPECT_FLOAT_EQ(barrier->GetPosition().y, 17.0f);
    const b2Body* body = barrier->GetComponent<QirBox2DPhysicsComponent>()->GetBody();
    EXPECT_FLOAT_EQ(body->GetPosition().y, 17.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().x, 30.0f);
}

TEST_F(LevelObjectsTest, SensorsOfObstaclesAndPickups) {
    // Expected sensors of one kind: two of equal size whose centres differ. Obstacles use category
    // 4 and tag 2 with boxes, pickups category 8 and tag 3 with circles.
    struct Case {
        int kind;
        int shape;  // b2Shape::Type
        uint16_t category;
        int tag;
        float halfWidth, halfHeight;  // boxes; circles: radius in halfWidth
        b2Vec2 first, second;
    };
    // Centres are relative to the object. The star's boxes reach from -0.25 to 1.25 and from 0.5
    // to 2.0, so they overlap and together cover 2.25 units along the course, from 2.8 below the
    // object to 4.8 above it.
    const Case cases[] = {
        {kKindStar, b2Shape::e_polygon, 4, 2, 0.75f, 3.8f, {0.5f, 1.0f}, {1.25f, 1.0f}},
        {kKindHangingStar, b2Shape::e_polygon, 4, 2, 0.75f, 5.0f, {0.5f, -3.0f}, {1.25f, -3.0f}},
        {kKindBarrier, b2Shape::e_polygon, 4, 2, 0.5f, 10.0f, {0.0f, 0.0f}, {0.5f, 0.0f}},
        {kKindHoop, b2Shape::e_circle, 8, 3, 1.85f, 0.0f, {0.0f, 0.75f}, {1.0f, 0.75f}},
        {kKindCrystal, b2Shape::e_circle, 8, 3, 3.0f, 0.0f, {0.0f, 0.0f}, {1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QirGameObject* object = NewLevelObject(c.kind, 7.0f, -2.0f);
        if (c.category == 4)
            QirCreateComponent<ObstacleComponent>(object);
        else
            QirCreateComponent<PickupComponent>(object);
        auto* physics = object->GetComponent<QirBox2DPhysicsComponent>();
        ASSERT_NE(physics, nullptr);
        EXPECT_EQ(physics->GetTag(), c.tag);
        const b2Body* body = physics->GetBody();
        EXPECT_EQ(body->GetType(), b2_staticBody);
        EXPECT_FLOAT_EQ(body->GetPosition().x, 7.0f);
        std::vector<const b2Fixture*> fixtures;
        // Box2D puts each new fixture at the head of its list. Inserting at the front restores the
        // order of creation, so that the fixtures line up with the first and second centres.
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
            fixtures.insert(fixtures.begin(), f);
        ASSERT_EQ(fixtures.size(), 2u);
        const b2Vec2 centres[2] = {c.first, c.second};
        for (int i = 0; i < 2; ++i) {
            const b2Fixture* f = fixtures[i];
            EXPECT_TRUE(f->IsSensor());
            EXPECT_FLOAT_EQ(f->GetFriction(), 0.2f);
            EXPECT_FLOAT_EQ(f->GetDensity(), 0.0f);
            EXPECT_EQ(f->GetFilterData().categoryBits, c.category);
            EXPECT_EQ(f->GetFilterData().maskBits, 0xFFFF);
            // Has to stop the test on a mismatch, because the casts below depend on the shape's
            // type.
            ASSERT_EQ(f->GetType(), c.shape);
            if (c.shape == b2Shape::e_circle) {
                auto* circle = static_cast<const b2CircleShape*>(f->GetShape());
                EXPECT_FLOAT_EQ(circle->m_radius, c.halfWidth);
                EXPECT_FLOAT_EQ(circle->m_p.x, centres[i].x);
                EXPECT_FLOAT_EQ(circle->m_p.y, centres[i].y);
            } else {
                auto* box = static_cast<const b2PolygonShape*>(f->GetShape());
                EXPECT_FLOAT_EQ(box->m_radius, 0.01f);
                EXPECT_FLOAT_EQ(box->m_centroid.x, centres[i].x);
                EXPECT_FLOAT_EQ(box->m_centroid.y, centres[i].y);
                b2AABB aabb;
                // With the body's transform left out, the box is measured around the object. Box2D
                // adds the polygon's radius of 0.01 on both sides, hence the extra 0.02: the
                // star's width comes to 1.52.
                box->ComputeAABB(&aabb, b2Transform(b2Vec2_zero, b2Rot(0.0f)), 0);
                EXPECT_NEAR(aabb.upperBound.x - aabb.lowerBound.x, 2 * c.halfWidth + 0.02f, 1e-4f);
                EXPECT_NEAR(aabb.upperBound.y - aabb.lowerBound.y, 2 * c.halfHeight + 0.02f, 1e-4f);
            }
        }
        world.DestroyObject(object, 1);
    }
}

TEST_F(LevelObjectsTest, RaysFindStarsWithMask4AndCrystalsWithMask8) {
    QirGameObject* star = NewLevelObject(kKindStar, 20.0f, 0.0f);
    QirCreateComponent<ObstacleComponent>(star);
    QirGameObject* crystal = NewLevelObject(kKindCrystal, 40.0f, 0.0f);
    QirCreateComponent<PickupComponent>(crystal);
    Step();
    // The ray at height 1 crosses both objects, so the mask alone separates them. Two equal
    // entries are expected because each object has two sensors in its category.
    EXPECT_EQ(RayHits(4, 0.0f, 60.0f, 1.0f), std::vector<QirGameObject*>(2, star));
    EXPECT_EQ(RayHits(8, 0.0f, 60.0f, 1.0f), std::vector<QirGameObject*>(2, crystal));
}

TEST_F(LevelObjectsTest, SmashAndCollect) {
    QirGameObject* star = NewLevelObject(kKindStar, 5.0f, 1.0f);
    auto* starObstacle = QirCreateComponent<ObstacleComponent>(star);
    QirGameObject* barrier = NewLevelObject(kKindBarrier, 9.0f, 0.0f);
    auto* barrierObstacle = QirCreateComponent<ObstacleComponent>(barrier);
    // The two calls on the star show that its answer depends on the argument; the barrier can be
    // smashed even when it is false.
    EXPECT_FALSE(starObstacle->IsSmashable(false));
    EXPECT_TRUE(starObstacle->IsSmashable(true));
    EXPECT_TRUE(barrierObstacle->IsSmashable(false));

    // Without an animation to end with, a smashed star loses its sensors and
    // goes at the next step.
    QirCreateComponent<OffscreenDestroyComponent>(star, 0.0f);
    QirGameObjectHandle starHandle(star);
    // The sensors and the offscreen component are gone as soon as Smash returns, before any step,
    // so the star can neither be hit again nor be reported as left behind while it waits for its
    // release.
    starObstacle->Smash();
    ASSERT_EQ(host.effects.size(), 1u);
    EXPECT_EQ(host.effects[0].id, 14);
    EXPECT_FLOAT_EQ(host.effects[0].position.x, 5.0f);
    EXPECT_EQ(star->GetComponent<QirBox2DPhysicsComponent>(), nullptr);
    EXPECT_EQ(star->GetComponent<OffscreenDestroyComponent>(), nullptr);
    barrierObstacle->Smash();
    EXPECT_EQ(host.effects.back().id, 13);

    // A collected hoop can no longer be touched; a fairy goes at the next step.
    QirGameObject* hoop = NewLevelObject(kKindHoop, 20.0f, 0.0f);
    QirCreateComponent<PickupComponent>(hoop)->Collect();
    // The ray runs at the height of the hoop's sensor centres, 0.75, so an empty result means the
    // sensors are gone and not that the ray missed them.
    EXPECT_TRUE(RayHits(8, 15.0f, 25.0f, 0.75f).empty());
    QirGameObject* fairy = NewLevelObject(kKindFairy, 30.0f, 0.0f);
    QirCreateComponent<PickupComponent>(fairy)->Collect();
    EXPECT_EQ(RayHits(8, 25.0f, 35.0f, 0.0f).size(), 2u) << "a fairy keeps its sensors until it goes";
    QirGameObjectHandle fairyHandle(fairy);
    // One step is enough for both, since the smashed star and the collected fairy were already
    // queued before it began.
    Step();
    EXPECT_FALSE(starHandle.IsLive());
    EXPECT_FALSE(fairyHandle.IsLive());
}

TEST_F(LevelObjectsTest, OffscreenDestroyRemovesOnlyActiveObjectsBeyondFiftyBehind) {
    // Left view edge -40: right end - (-40) below -50 means right end < -90.
    QirGameObject* exactly = NewObject(-95.0f, 0.0f);  // -95 + 5 + 40 = -50: stays
    QirCreateComponent<OffscreenDestroyComponent>(exactly, 5.0f);
    QirGameObject* beyond = NewObject(-90.5f, 0.0f);
    // Here -90.5 + 0 + 40 = -50.5 lies just past the limit, so this is the one object of the three
    // that has to go.
    QirCreateComponent<OffscreenDestroyComponent>(beyond, 0.0f);
    QirGameObject* parked = NewObject(-500.0f, 0.0f);
    parked->m_active = false;
    QirCreateComponent<OffscreenDestroyComponent>(parked, 0.0f);
    QirGameObjectHandle e(exactly), b(beyond), p(parked);
    // Three steps leave room for noticing, releasing and one more, so the exact count of two
    // events also shows that nothing is reported twice.
    Step();
    Step();
    Step();
    EXPECT_TRUE(e.IsLive());
    EXPECT_FALSE(b.IsLive());
    EXPECT_TRUE(p.IsLive());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], std::make_pair(std::string("left"), beyond)) << "left behind before the release";
    EXPECT_EQ(events[1], std::make_pair(std::string("destroyed"), beyond));
}

// The component adds the object's position to the piece's bounds: 100 - 20 = 80 and -4 + 1 = -3 on
// the left, 120 and -1 on the right. The points are ready without a step, so the bounds and the
// position must be set before it is created.
TEST_F(LevelObjectsTest, TerrainComponentPlacesTheBoundPoints) {
    PlatformDefinition piece("platform_01");
    piece.m_leftBound = {-20.0f, 1.0f};
    piece.m_rightBound = {20.0f, 3.0f};
    QirGameObject* platform = NewObject(100.0f, -4.0f);
    auto* terrain = QirCreateComponent<TerrainComponent>(platform, &piece);
    EXPECT_FLOAT_EQ(terrain->m_leftPoint.x, 80.0f);
    EXPECT_FLOAT_EQ(terrain->m_leftPoint.y, -3.0f);
    EXPECT_FLOAT_EQ(terrain->m_rightPoint.x, 120.0f);
    EXPECT_FLOAT_EQ(terrain->m_rightPoint.y, -1.0f);
    EXPECT_FALSE(terrain->m_caveEntrance);
}
