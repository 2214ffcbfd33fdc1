// Box2D glue: pose copies, body lifetime, ray casts and what the wrapper
// refuses from game data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QirBox2DContactListener.h"
#include "QirBox2DPhysicsComponent.h"
#include "QirBox2DPhysicsWorld.h"
#include "QirGameWorld.h"
#include "ZovLogCapture.h"

namespace {

// The fixture definition points at the shape beside it, so a Box has to stay alive and in place
// while bodies are made from it, and a copy's fixture would still point at the first one's shape.
// The size is a half extent: 0.5 gives a square one unit wide.
struct Box {
    b2PolygonShape shape;
    b2FixtureDef fixture;
    Box(float half, bool sensor = false, uint16_t category = 1) {
        shape.SetAsBox(half, half);
        fixture.shape = &shape;
        fixture.density = 1.0f;
        fixture.isSensor = sensor;
        fixture.filter.categoryBits = category;
    }
};

// The object starts with a scale of 3 and an x and y of 0 so that the tests can see what the
// component overwrites, while z is what it must keep. A null fixture gives a body without any.
QirGameObject* ObjectWithBody(QirGameWorld& world, b2BodyType type, float x, float y, float z,
                              const b2FixtureDef* fixture, float angle = 0.0f) {
    QirGameObject* object = QirCreateObject(world.GetContext());
    object->GetPositionForWrite() = {0.0f, 0.0f, z};
    object->GetScaleForWrite() = {3.0f, 3.0f, 3.0f};
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    def.angle = angle;
    QirCreateComponent<QirBox2DPhysicsComponent>(object, def, fixture, fixture ? 1 : 0, 2);
    return object;
}

// Collects the fixtures a ray meets whose category bits match a mask.
class CategoryRay : public b2RayCastCallback {
public:
    explicit CategoryRay(uint16_t mask) : m_mask(mask) {}
    // Box2D reads -1 as "ignore this fixture and go on". Returning the fraction shortens the ray
    // to this hit, so after it only nearer fixtures are reported and the last entry of hits is the
    // nearest.
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override {
        if ((fixture->GetFilterData().categoryBits & m_mask) == 0) return -1.0f;  // look through it
        hits.push_back(fixture);
        return fraction;
    }
    std::vector<b2Fixture*> hits;

private:
    uint16_t m_mask;
};

}  // namespace

TEST(Physics, StaticPoseIsCopiedOnceAndDynamicEveryStep) {
    QirGameWorld world(4, nullptr);
    Box box(0.5f);
    QirGameObject* ground = ObjectWithBody(world, b2_staticBody, 2.0f, -1.0f, -7.0f, &box.fixture, 1.5708f);
    QirGameObject* faller = ObjectWithBody(world, b2_dynamicBody, 0.0f, 10.0f, 4.0f, &box.fixture);

    // The constructor copied both poses: x, y and the angle from the body, z
    // kept, scale back to 1.
    EXPECT_FLOAT_EQ(ground->GetPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(ground->GetPosition().y, -1.0f);
    EXPECT_FLOAT_EQ(ground->GetPosition().z, -7.0f);
    EXPECT_FLOAT_EQ(ground->GetScale().x, 1.0f);
    // A turn by an angle about z has the sine of half the angle as its quaternion's z: 1.5708 / 2
    // is 0.7854, whose sine is about 0.7071.
    EXPECT_NEAR(ground->GetRotation().z, std::sin(1.5708f / 2.0f), 1e-5f);

    ground->GetPositionForWrite().x = 50.0f;  // moved by someone else: left alone
    // Thirty steps would undo the write to x if a static body's pose were copied again; the same
    // steps let the dynamic body fall.
    for (int i = 0; i < 30; ++i) world.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(ground->GetPosition().x, 50.0f);

    const b2Body* body = faller->GetComponent<QirBox2DPhysicsComponent>()->GetBody();
    EXPECT_LT(faller->GetPosition().y, 10.0f);
    // Equal heights show that the pose is copied after the step. A copy made before it would lag
    // the falling body by one step.
    EXPECT_FLOAT_EQ(faller->GetPosition().y, body->GetPosition().y);
    EXPECT_FLOAT_EQ(faller->GetPosition().z, 4.0f);
    EXPECT_FLOAT_EQ(faller->GetComponent<QirBox2DPhysicsComponent>()->GetVelocity().y,
                    body->GetLinearVelocity().y);
    EXPECT_LT(body->GetLinearVelocity().y, 0.0f);
    // The body definition above leaves sleeping at Box2D's default, which allows it, so the
    // component is what turns it off.
    EXPECT_FALSE(body->IsSleepingAllowed());
    EXPECT_EQ(QirBox2DPhysicsComponent::GetObjectOfBody(body), faller);
}

TEST(Physics, DestroyingObjectsRemovesTheirBodies) {
    QirGameWorld world(4, nullptr);
    Box box(0.5f);
    QirGameObject* a = ObjectWithBody(world, b2_dynamicBody, 0.0f, 0.0f, 0.0f, &box.fixture);
    // The kinematic body is there to outlast the first one: destroying a must take one body and
    // leave this one for Clear.
    ObjectWithBody(world, b2_kinematicBody, 5.0f, 0.0f, 0.0f, &box.fixture);
    b2World* b2 = world.GetPhysicsWorld()->GetWorld();
    EXPECT_EQ(b2->GetBodyCount(), 2);
    world.DestroyObject(a, 0);
    // The bodies are counted after a step, so the test doesn't depend on whether the object goes
    // at once or during the update.
    world.Update(1.0f / 60.0f);
    EXPECT_EQ(b2->GetBodyCount(), 1);
    world.Clear();
    EXPECT_EQ(b2->GetBodyCount(), 0);
}

TEST(Physics, RayFindsASensorOnlyThroughItsCategoryBits) {
    QirGameWorld world(4, nullptr);
    // Category 8 shares no bit with mask 1 (8 & 1 is 0), so the first ray looks through the
    // sensor, and the second, with mask 8, collects it.
    Box pickup(1.0f, true, 8);
    QirGameObject* object = ObjectWithBody(world, b2_staticBody, 5.0f, 0.0f, 0.0f, &pickup.fixture);
    world.Update(1.0f / 60.0f);

    CategoryRay platforms(1);
    // The result says that the ray was cast, not that it met something: it is true here although
    // no fixture was collected.
    EXPECT_TRUE(world.GetPhysicsWorld()->RayCast(&platforms, b2Vec2(0, 0), b2Vec2(10, 0)));
    EXPECT_TRUE(platforms.hits.empty());

    CategoryRay pickups(8);
    world.GetPhysicsWorld()->RayCast(&pickups, b2Vec2(0, 0), b2Vec2(10, 0));
    ASSERT_EQ(pickups.hits.size(), 1u);
    EXPECT_EQ(QirBox2DPhysicsComponent::GetObjectOfBody(pickups.hits[0]->GetBody()), object);
}

TEST(Physics, ContactsReachRegisteredListenersOnly) {
    struct Counter : b2ContactListener {
        int begins = 0;
        void BeginContact(b2Contact*) override { ++begins; }
    } counter;
    QirGameWorld world(4, nullptr);
    Box box(1.0f);
    // The boxes are two units wide with centres half a unit apart, so they overlap from the start
    // and the first step begins the contact. One has to be dynamic, as Box2D makes no contact
    // between two static bodies.
    ObjectWithBody(world, b2_dynamicBody, 0.0f, 0.0f, 0.0f, &box.fixture);
    ObjectWithBody(world, b2_staticBody, 0.5f, 0.0f, 0.0f, &box.fixture);
    world.GetPhysicsWorld()->GetContactListener()->AddListener(&counter);
    world.Update(1.0f / 60.0f);
    EXPECT_EQ(counter.begins, 1);
    world.GetPhysicsWorld()->GetContactListener()->RemoveListener(&counter);
    EXPECT_EQ(world.GetPhysicsWorld()->GetContactListener()->GetListenerCount(), 0);
}

// Game data that Box2D would assert on is refused with a log line, never
// handed over.
TEST(Physics, DegeneratePolygonsAndEmptyRaysAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case is judged on the points that remain: the square's fifth point repeats a corner and
    // leaves four usable ones, while three equal points leave one. Nine distinct points are more
    // than the eight vertices a Box2D polygon holds.
    struct PolygonCase {
        const char* what;
        std::vector<b2Vec2> points;
        bool usable;
    } polygons[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"square with a repeated corner", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 1}}, true},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"one point thrice", {{2, 2}, {2, 2}, {2, 2}}, false},
        {"points closer than the weld distance", {{0, 0}, {0.001f, 0}, {0, 0.001f}}, false},
        {"points on a line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false},
        {"sliver without area", {{0, 0}, {1, 0}, {2, 1e-7f}}, false},
        {"not a number", {{0, 0}, {1, 0}, {nan, 1}}, false},
        {"nine points",
         {{0, 0}, {1, 0}, {2, 0.5f}, {2, 1}, {1.5f, 2}, {1, 2.5f}, {0, 2}, {-1, 1}, {-1, .5f}},
         false},
    };
    zovtest::LogCapture log;
    for (const PolygonCase& c : polygons) {
        b2PolygonShape shape;
        // The shape starts as a small box whose first vertex has x -0.25, a value that no case
        // uses, so that vertex tells whether a refusal left the shape as it was.
        shape.SetAsBox(0.25f, 0.25f);
        const bool made = QirBox2DPhysicsWorld::SetPolygon(shape, c.points.data(), (int)c.points.size());
        EXPECT_EQ(made, c.usable) << c.what;
        if (made) {
            EXPECT_TRUE(QirBox2DPhysicsWorld::IsPolygonUsable(shape)) << c.what;
        } else {
            EXPECT_FLOAT_EQ(shape.m_vertices[0].x, -0.25f) << c.what << ": shape left unchanged";
        }
    }
    EXPECT_TRUE(log.Contains("refused polygon"));

    QirGameWorld world(4, nullptr);
    struct RayCase {
        b2Vec2 from, to;
    } rays[] = {{{0, 0}, {0, 0}}, {{3, -2}, {3, -2}}, {{0, 0}, {nan, 1}}};
    for (const RayCase& r : rays) {
        CategoryRay ray(0xFFFF);
        // The world is empty, but a ray that is cast and meets nothing returns true, as in the
        // sensor test, so false here means the ray was refused.
        EXPECT_FALSE(world.GetPhysicsWorld()->RayCast(&ray, r.from, r.to));
    }

    // A fixture whose polygon has no area is skipped; the body still exists.
    b2PolygonShape flat;
    // The vertices are written straight into the shape because SetPolygon refuses points on a
    // line; this way the component itself meets the bad polygon.
    flat.m_count = 3;
    flat.m_vertices[0].Set(0, 0);
    flat.m_vertices[1].Set(1, 0);
    flat.m_vertices[2].Set(2, 0);
    b2FixtureDef bad;
    bad.shape = &flat;
    bad.density = 1.0f;
    QirGameObject* object = ObjectWithBody(world, b2_dynamicBody, 0, 0, 0, &bad);
    const b2Body* body = object->GetComponent<QirBox2DPhysicsComponent>()->GetBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetFixtureList(), nullptr);
    EXPECT_TRUE(log.Contains("fixture 0 skipped"));
    world.Update(1.0f / 60.0f);
    // The body has no fixture left but is still stepped, and its pose must stay finite when it is
    // copied to the object.
    EXPECT_TRUE(std::isfinite(object->GetPosition().y));
}
