// Giants, their beams, eruptors and the vacuum boosts' pull, against the
// real unicorn on a small course (UnicornFixture.h) with a stand-in game that
// names the unicorn to the level objects.
#include <gtest/gtest.h>

#include <cmath>

#include "EruptorComponent.h"
#include "FakeGameplayHost.h"
#include "GiantComponent.h"
#include "GiantDefinition.h"
#include "LevelObjectUtilities.h"
#include "SettingBindings.h"
#include "UnicornFixture.h"
#include "VacuumComponent.h"

namespace {

using unicorntest::Course;
using U = UnicornComponent;

// Small-giant tuning that the state tests can reason about.
const std::vector<std::pair<std::string, float>> kSmallGiant = {
    {"giant_beam_length", 10.0f},
    {"giant_small_beam_charge_period", 1.0f},
    {"giant_small_beam_attack_period", 1.0f},
    {"giant_small_beam_grace_period", 0.25f},
    {"giant_small_targetting_speed", 20.0f},
    {"giant_small_beam_width", 2.0f},
    {"giant_small_warning_bounds_left", -80.0f},
    {"giant_small_warning_bounds_right", 0.0f},
    {"giant_small_warning_bounds_top", 30.0f},
    {"giant_small_warning_bounds_bottom", -30.0f},
    {"giant_small_targetting_bounds_left", -40.0f},
    {"giant_small_targetting_bounds_right", -5.0f},
    {"giant_small_targetting_bounds_top", 20.0f},
    {"giant_small_targetting_bounds_bottom", -20.0f},
};

// A course whose stand-in game names the unicorn, and level-object builders.
struct Level {
    explicit Level(const std::vector<std::pair<std::string, float>>& overrides = kSmallGiant)
        : course(overrides) {
        course.world.GetContext()->gameplay = &host;
        course.hub.GiantWarning.AddMethod(this, &Level::OnWarning);
        course.hub.GiantRemoved.AddMethod(this, &Level::OnRemoved);
        course.hub.EruptorDashed.AddMethod(this, &Level::OnEruptorDashed);
    }
    // Runs while the members still exist, so no event raised during the teardown of the course can
    // call back into a half-destroyed Level.
    ~Level() {
        course.hub.GiantWarning.RemoveMethod(this, &Level::OnWarning);
        course.hub.GiantRemoved.RemoveMethod(this, &Level::OnRemoved);
        course.hub.EruptorDashed.RemoveMethod(this, &Level::OnEruptorDashed);
    }

    // The host must know the owner object, or giants and eruptors have no unicorn to react to.
    // With several calls the last unicorn made is the one they see.
    U* Unicorn(float x, float y) {
        U* u = course.Unicorn(x, y);
        host.unicorn = u->GetOwner();
        return u;
    }
    // The kind is stored in the PropComponent. Giant and Eruptor add their component without
    // passing a kind, so this one has to be on the object first.
    QirGameObject* Object(int kind, float x, float y) {
        QirGameObject* object = QirCreateObject(course.world.GetContext());
        object->GetPositionForWrite() = {x, y, 0.0f};
        QirCreateComponent<PropComponent>(object, kind);
        return object;
    }
    GiantComponent* Giant(int kind, float x, float y) {
        return QirCreateComponent<GiantComponent>(Object(kind, x, y));
    }
    EruptorComponent* Eruptor(float x, float y) {
        return QirCreateComponent<EruptorComponent>(Object(kKindEruptor, x, y));
    }
    // Puts the unicorn somewhere without running it.
    void Place(U* u, float x, float y) { u->GetOwner()->GetPositionForWrite() = {x, y, 0.0f}; }

    void OnWarning(QirGameObject*) { ++warnings; }
    void OnRemoved(QirGameObject*) { ++removed; }
    void OnEruptorDashed() { ++eruptorsDashed; }

    // Declared before the course, and so destroyed after it, because the world's context points at
    // this host.
    zovtest::FakeGameplayHost host;
    Course course;
    int warnings = 0, removed = 0, eruptorsDashed = 0;
};

// The frame counts in the tests below rest on a step of 1/60 s: a period of 1.0 s takes about 60
// updates.
constexpr float kStep = unicorntest::kStep;

}  // namespace

// A hit means that the cross product, cut to a whole number and divided by the beam's length, is
// strictly below the limit. At 0.95 off a beam of 10 the product is 9.5, cut to 9, and 9 / 10 =
// 0.9 is under 1. At 1.0 off it is 10 / 10 = 1, which is not. A beam of zero length hits nothing,
// whatever the limit.
TEST(Giants, BeamLineTest) {
    struct Case {
        const char* what;
        NuvVector3 p;
        float limit;
        NuvVector3 a, b;
        bool hit;
    };
    const NuvVector3 o{0, 0, 0}, left10{-10, 0, 0};
    const Case cases[] = {
        // A cross product of 0.9 truncates to 0: on the line, under any limit.
        {"0.09 off a beam of 10", {-5, 0.09f, 0}, 0.01f, o, left10, true},
        {"exactly at the limit", {-5, 1.0f, 0}, 1.0f, o, left10, false},
        {"just inside the limit", {-5, 0.95f, 0}, 1.0f, o, left10, true},
        {"outside the limit", {-5, 1.5f, 0}, 1.0f, o, left10, false},
        // The line, not the segment: behind the origin and beyond the end.
        {"beyond the beam's end", {-40, 0.5f, 0}, 1.0f, o, left10, true},
        {"behind the origin", {30, -0.5f, 0}, 1.0f, o, left10, true},
        {"a slanted beam", {-5, -3.0f, 0}, 0.5f, o, {-10, -6, 0}, true},
        {"degenerate beam on its point", {0, 0, 0}, 1.0f, o, o, false},
        {"degenerate beam elsewhere", {3, 4, 0}, 100.0f, o, o, false},
        {"a product beyond the integer range", {0, 3e9f, 0}, 1.0f, o, {1e3f, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GiantComponent::BeamHitTest(c.p, c.limit, c.a, c.b), c.hit) << c.what;
}

TEST(Giants, SizesBodiesAndSettings) {
    Level level;
    // Taken as a base, because the count covers bindings made outside this test as well.
    const int before = zovtest::SettingBindings("giant_medium_beam_width");
    for (int kind : {kKindGiantSmall, kKindGiantMedium, kKindGiantLarge}) {
        SCOPED_TRACE(kind);
        GiantComponent* giant = level.Giant(kind, 10, 0);
        ASSERT_NE(giant, nullptr);
        EXPECT_EQ(giant->GetState(), GiantComponent::STATE_IDLE);
        EXPECT_FLOAT_EQ(giant->GetDirection().x, -1.0f);
        auto* physics = giant->m_owner->GetComponent<QirBox2DPhysicsComponent>();
        ASSERT_NE(physics, nullptr);
        int fixtures = 0;
        for (b2Fixture* f = physics->GetBody()->GetFixtureList(); f; f = f->GetNext()) {
            EXPECT_TRUE(f->IsSensor());
            EXPECT_EQ(f->GetFilterData().categoryBits, 4);
            ++fixtures;
        }
        EXPECT_EQ(fixtures, 2);
        // The torso box reaches the size's height above the centre's offset.
        const GiantDefinition* size = GetGiantDefinition(kind);
        // Starts inside out, so a body without a polygon fixture gives a hugely negative height
        // and fails the checks instead of passing by chance.
        b2AABB box;
        box.lowerBound.Set(1e9f, 1e9f);
        box.upperBound.Set(-1e9f, -1e9f);
        for (b2Fixture* f = physics->GetBody()->GetFixtureList(); f; f = f->GetNext())
            if (f->GetType() == b2Shape::e_polygon) box = f->GetAABB(0);
        // Box2D pads a polygon's box by a small skin on each side, so the sizes are compared with
        // a tolerance. The giant stands at y = 0, which makes the middle of the box equal to the
        // centre offset of its size.
        EXPECT_NEAR(box.upperBound.y - box.lowerBound.y, size->bodyHeight, 0.05f);
        EXPECT_NEAR(box.upperBound.x - box.lowerBound.x, size->bodyWidth, 0.05f);
        EXPECT_NEAR((box.upperBound.y + box.lowerBound.y) * 0.5f, size->bodyCentre.y, 0.05f);
    }
    // Of the three giants only the medium one binds this setting, hence exactly one more than
    // before.
    EXPECT_EQ(zovtest::SettingBindings("giant_medium_beam_width"), before + 1);
    // This is the fourth giant of the test, and it counts in the removals at the end. Its width of
    // 2.0 comes from the kSmallGiant overrides.
    EXPECT_FLOAT_EQ(level.Giant(kKindGiantSmall, 0, 0)->m_beamWidth, 2.0f);
    EXPECT_EQ(GetGiantDefinition(kKindStar), nullptr);
    // Released giants leave no binding into their freed fields behind.
    level.course.world.Clear();
    level.course.world.Update(kStep);
    EXPECT_EQ(zovtest::SettingBindings("giant_medium_beam_width"), before);
    EXPECT_EQ(level.removed, 4);
}

TEST(Giants, WarnsOnceChargesAndGoesBackToIdleWhenTheUnicornLeaves) {
    Level level;
    // With the giant at the origin, the warning box spans x from -80 to 0 and the targetting box
    // from -40 to -5. At -100 the unicorn is outside both.
    U* u = level.Unicorn(-100, 0);
    GiantComponent* giant = level.Giant(kKindGiantSmall, 0, 0);
    giant->Update(kStep);
    EXPECT_EQ(level.warnings, 0);
    level.Place(u, -60, 0);  // warning box only
    giant->Update(kStep);
    // The second update inside the same box shows that the warning is not repeated each frame.
    giant->Update(kStep);
    EXPECT_EQ(level.warnings, 1);
    EXPECT_EQ(giant->GetState(), GiantComponent::STATE_IDLE);

    level.Place(u, -30, 2);  // targetting box
    giant->Update(kStep);
    EXPECT_EQ(giant->GetState(), GiantComponent::STATE_CHARGING);
    EXPECT_NE(giant->GetBeam(), nullptr);
    // Thirty steps are about half of the 1.0 s charge, so the giant is still charging when the
    // unicorn leaves.
    for (int i = 0; i < 30; ++i) giant->Update(kStep);
    // Out of the box half way through the charge: back to idle, no beam.
    level.Place(u, -3, 2);
    // At x = -3 the unicorn is past the targetting box's right edge at -5 but still inside the
    // warning box. Leaving the smaller box alone is enough to cancel the charge and drop the beam.
    giant->Update(kStep);
    EXPECT_EQ(giant->GetState(), GiantComponent::STATE_IDLE);
    EXPECT_EQ(giant->GetBeam(), nullptr);

    // A later entry starts a full new charge.
    level.Place(u, -30, 2);
    giant->Update(kStep);
    // The timer stands at the full period after the update that starts the charge. Nothing of the
    // half charge before is carried over.
    EXPECT_NEAR(giant->GetTimer(), 1.0f, 1e-5f);
    int frames = 0;
    // The cap ends the loop if the giant never fires, so a failure shows up as a wrong count and
    // not as a hang.
    while (giant->GetState() == GiantComponent::STATE_CHARGING && frames < 200) {
        giant->Update(kStep);
        ++frames;
    }
    // 1.0 s at 1/60 s per step is 60 updates. One step of slack covers the rounding of the
    // repeated subtraction.
    EXPECT_NEAR(frames, 60, 1);
    EXPECT_EQ(giant->GetState(), GiantComponent::STATE_FIRING);
    // The warning is given once per giant, so coming back into the box does not raise it again.
    EXPECT_EQ(level.warnings, 1);
}

TEST(Giants, GracePeriodTracksWithoutHittingThenHitsWithoutTracking) {
    Level level;
    U* u = level.Unicorn(-20, 3);
    GiantComponent* giant = level.Giant(kKindGiantSmall, 0, 0);
    while (giant->GetState() != GiantComponent::STATE_FIRING) giant->Update(kStep);
    // The beam points at the unicorn; the unicorn moves across the beam during
    // the grace period: it is tracked and survives.
    level.Place(u, -20, -4);
    // The grace period of 0.25 s is 15 steps, so 14 of them stay inside it whatever the rounding
    // at its end.
    for (int i = 0; i < 14; ++i) giant->Update(kStep);
    EXPECT_EQ(level.course.Count("death_laser"), 0);
    // The angle is measured from the y axis, which is why x is the first argument of atan2. The
    // expected value points from the giant at the origin to the unicorn at (-20, -4).
    EXPECT_NEAR(giant->GetAimAngle(), NuvMathWrapAngle(std::atan2(-20.0f, -4.0f)), 0.05f);
    // After the grace period the beam holds still: a unicorn beside it lives,
    // one on its line (even far beyond its end) dies.
    level.Place(u, -20, 4);
    giant->Update(kStep);
    giant->Update(kStep);  // the last frame of the grace period may fall here
    // Read after 16 steps of firing, one more than the grace period, so from here on the aim must
    // not change.
    const float held = giant->GetAimAngle();
    // These bring the total to 29 steps, well short of the 60 of the attack period, so the beam is
    // still on for the last check.
    for (int i = 0; i < 13; ++i) giant->Update(kStep);
    EXPECT_FLOAT_EQ(giant->GetAimAngle(), held);
    EXPECT_EQ(level.course.Count("death_laser"), 0);
    const NuvVector3 d = giant->GetDirection();
    // The beam is 10 long and the unicorn is put 100 out along its direction. It dies because the
    // hit test measures against the endless line.
    level.Place(u, d.x * 100.0f, d.y * 100.0f);
    giant->Update(kStep);
    EXPECT_EQ(level.course.Count("death_laser"), 1);
}

TEST(Giants, AimStaysInsideItsLimits) {
    Level level;
    U* u = level.Unicorn(-20, 0);
    GiantComponent* giant = level.Giant(kKindGiantSmall, 0, 0);
    // Far above, far below, behind: every aim step stays inside the limits.
    const NuvVector3 spots[] = {{-6, 19, 0}, {-6, -19, 0}, {-39, 0, 0}, {-20, 5, 0}};
    for (const NuvVector3& spot : spots) {
        level.Place(u, spot.x, spot.y);
        // At most 10 updates for each of the four spots make 40, fewer than the 60 of the charge,
        // so the giant goes on aiming through all of them. Each spot lies inside the targetting
        // box, otherwise the giant would fall back to idle.
        for (int i = 0; i < 10 && giant->GetState() <= GiantComponent::STATE_CHARGING; ++i) {
            giant->Update(kStep);
            if (giant->GetState() == GiantComponent::STATE_IDLE) continue;
            EXPECT_GE(giant->GetAimAngle(), GiantComponent::kMinAimAngle);
            EXPECT_LE(giant->GetAimAngle(), GiantComponent::kMaxAimAngle);
        }
    }
}

TEST(Giants, DashedGiantsCountHeadHitsWithinHeadRadiusPlusOne) {
    struct Case {
        int kind;
        float distance;
        bool head;
    };
    const Case cases[] = {{kKindGiantSmall, 2.9f, true},  {kKindGiantSmall, 3.1f, false},
                          {kKindGiantMedium, 2.9f, true}, {kKindGiantMedium, 3.1f, false},
                          {kKindGiantLarge, 2.9f, true},  {kKindGiantLarge, 3.1f, false}};
    // A new level for each case, so the effects and the removal count start from nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.distance));
        Level level;
        GiantComponent* giant = level.Giant(c.kind, 10, 0);
        // A handle rather than a pointer, because the giant's object is gone by the time it is
        // checked.
        QirGameObjectHandle owner(giant->m_owner);
        // Without a "beam_origin_offset" node the beam starts at the giant.
        const NuvVector3 origin = giant->GetBeamOriginWorld();
        EXPECT_FLOAT_EQ(origin.x, 10.0f);
        // The hit point is moved sideways only, so its distance from the beam's origin is exactly
        // c.distance. The distances 2.9 and 3.1 lie on either side of the limit of 3, a head
        // radius of 2 plus 1.
        giant->OnDashed({origin.x - c.distance, origin.y, 0});
        ASSERT_GE(level.host.effects.size(), 1u);
        EXPECT_EQ(level.host.effects[0].id, GetGiantDefinition(c.kind)->hitEffect);
        // The hit effect of the giant's size comes first for any dash. A head hit adds one more
        // after it.
        EXPECT_EQ(level.host.effects.size(), c.head ? 2u : 1u);
        if (c.head) {
            EXPECT_EQ(level.host.effects[1].id, 14);
        }
        // The dash only queues the giant for removal, and the step carries it out.
        level.course.Step();
        EXPECT_FALSE(owner.IsLive());
        EXPECT_EQ(level.removed, 1);
    }
}

// A run past a small giant: warning, charge, fire; the beam kills a unicorn
// that does not dash, and one that dashes through it smashes the giant.
TEST(Giants, ARunPastASmallGiant) {
    const std::vector<std::pair<std::string, float>> tuning = {
        {"giant_beam_length", 60.0f},
        {"giant_small_beam_charge_period", 0.3f},
        {"giant_small_beam_attack_period", 1.0f},
        {"giant_small_beam_grace_period", 0.05f},
        {"giant_small_targetting_speed", 20.0f},
        {"giant_small_warning_bounds_left", -80.0f},
        {"giant_small_targetting_bounds_left", -14.0f},
        {"giant_small_targetting_bounds_right", 0.0f},
    };
    // Both runs use the same course and tuning and differ only in the dash, so the different
    // endings come from it alone.
    for (bool dash : {false, true}) {
        SCOPED_TRACE(dash ? "dashing" : "running");
        Level level(tuning);
        level.course.Platform(-10, 300);
        // With the giant at x = 60 the targetting box begins at 60 - 14 = 46. The charge then
        // lasts 0.3 s, about 18 steps, while the unicorn keeps running towards it.
        GiantComponent* giant = level.Giant(kKindGiantSmall, 60, 0);
        QirGameObjectHandle giantObject(giant->m_owner);
        U* u = level.Unicorn(0, 0);
        QirGameObjectHandle unicorn(u->GetOwner());
        std::vector<int> states;
        bool dashed = false;
        // Stops at the unicorn's death or after 400 frames. The liveness test comes first, since
        // the unicorn's component must not be read once its object is gone.
        for (int frame = 0; frame < 400 && unicorn.IsLive() && u->GetState() != U::STATE_DEAD; ++frame) {
            // A state is noted only when it differs from the last one, so the list shows the order
            // of the states and not how long they lasted. The handle is checked first because a
            // smashed giant is freed during the run.
            if (giantObject.IsLive() && (states.empty() || states.back() != giant->GetState()))
                states.push_back(giant->GetState());
            if (dash && !dashed && giantObject.IsLive() &&
                giant->GetState() == GiantComponent::STATE_FIRING) {
                // Dashes once, at the first frame in which the giant is seen firing.
                u->Dash(false);
                dashed = true;
            }
            level.course.Step();
            // 30 past the giant, where nothing more can happen between the two.
            if (u->GetPosition().x > 90.0f) break;
        }
        EXPECT_EQ(level.warnings, 1);
        EXPECT_EQ(states, (std::vector<int>{1, 2, 3}));
        if (dash) {
            // Only picks the named events out of the log. The exact list therefore proves two
            // things: the giant was counted in general and by size, and the unicorn neither was
            // hit by the beam nor died.
            EXPECT_EQ(level.course.Only({"giant", "giant_small", "death_laser", "died"}),
                      (std::vector<std::string>{"giant", "giant_small"}));
            EXPECT_FALSE(giantObject.IsLive());
            EXPECT_EQ(level.removed, 1);
        } else {
            EXPECT_EQ(level.course.Count("death_laser"), 1);
            EXPECT_EQ(level.course.Count("giant"), 0);
        }
    }
}

TEST(Eruptors, TriggerBoxKillColumnAndTheDashThrough) {
    Level level;
    U* u = level.Unicorn(-100, 0);
    EruptorComponent* eruptor = level.Eruptor(0, 0);
    EXPECT_STREQ(eruptor->GetClassName(), "ObstacleComponent");
    // An eruptor has no physics body, so its trigger and its kill column are plain position
    // checks.
    EXPECT_EQ(eruptor->m_owner->GetComponent<QirBox2DPhysicsComponent>(), nullptr);
    struct Spot {
        float x, y;
        bool trigger;
    };
    // The edges of the box belong to it: x = -30, x = 0 and y = 30 trigger, while half a unit
    // further out does not.
    for (const Spot& s : {Spot{-30.5f, 0, false}, Spot{-30, 0, true}, Spot{0, 30, true},
                          Spot{-10, 30.5f, false}, Spot{0.5f, 0, false}}) {
        EXPECT_EQ(eruptor->InTriggerBounds({s.x, s.y, 0}), s.trigger) << s.x << ", " << s.y;
    }
    level.Place(u, -30.5f, 0);
    eruptor->Update(kStep);
    EXPECT_EQ(eruptor->GetState(), EruptorComponent::STATE_IDLE);
    level.Place(u, -30, 0);
    eruptor->Update(kStep);
    EXPECT_EQ(eruptor->GetState(), EruptorComponent::STATE_CHARGING);
    EXPECT_NE(eruptor->GetEruption(), nullptr);

    // Dashing through the column: survives; counted once when it ends.
    level.Place(u, -0.5f, 2);
    // Only the eruptor is updated in this test, never the unicorn, so the dash cannot run out
    // while the column is up.
    u->Dash(true);
    // The charge takes about 30 steps, so after 40 the column is up with the dashing unicorn
    // inside it. Nothing is counted until the eruption ends.
    for (int i = 0; i < 40; ++i) eruptor->Update(kStep);
    EXPECT_EQ(eruptor->GetState(), EruptorComponent::STATE_ERUPTING);
    EXPECT_EQ(level.eruptorsDashed, 0);
    for (int i = 0; i < 120; ++i) eruptor->Update(kStep);
    EXPECT_EQ(eruptor->GetState(), EruptorComponent::STATE_SPENT);
    EXPECT_EQ(eruptor->GetEruption(), nullptr);
    EXPECT_EQ(level.eruptorsDashed, 1);
    EXPECT_EQ(level.course.Count("death_laser"), 0);
    // A spent eruptor does not start again or count the same dash twice, even with the unicorn
    // still in its trigger box.
    for (int i = 0; i < 120; ++i) eruptor->Update(kStep);
    EXPECT_EQ(level.eruptorsDashed, 1);
}

TEST(Eruptors, KillAVulnerableUnicornInTheColumn) {
    Level level;
    U* u = level.Unicorn(-20, 0);
    EruptorComponent* eruptor = level.Eruptor(0, 0);
    // The first update triggers the eruptor and the other 30 run through the charge. At x = -20
    // the unicorn is inside the trigger box but outside the column, so it is alive when the
    // eruption starts.
    for (int i = 0; i < 31; ++i) eruptor->Update(kStep);
    ASSERT_EQ(eruptor->GetState(), EruptorComponent::STATE_ERUPTING);
    level.Place(u, 1.0f, 5);  // the column's edge is open
    eruptor->Update(kStep);
    EXPECT_EQ(level.course.Count("death_laser"), 0);
    // Inside the column both sideways and in height, and not dashing, so a single update is enough
    // to kill.
    level.Place(u, 0.5f, 29);
    eruptor->Update(kStep);
    EXPECT_EQ(level.course.Count("death_laser"), 1);
    // A kill is not also counted as a dash through the column.
    EXPECT_EQ(level.eruptorsDashed, 0);
}

TEST(Vacuum, SensorsPullAndCollect) {
    Level level;
    U* u = level.Unicorn(0, 0);
    QirGameObject* crystal = level.Object(kKindCrystal, 200, 0);
    QirCreateComponent<PickupComponent>(crystal);
    // The vacuum adds its two sensors to the body of the crystal, under category 32. That category
    // tells them apart from the fixtures the pickup has of its own.
    auto* vacuum = QirCreateComponent<VacuumComponent>(crystal, 6.0f);
    ASSERT_EQ(vacuum->GetSensorCount(), 2);
    b2Body* body = crystal->GetComponent<QirBox2DPhysicsComponent>()->GetBody();
    int sensors = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        sensors += f->GetFilterData().categoryBits == 32 && f->IsSensor();
    EXPECT_EQ(sensors, 2);

    vacuum->Update(kStep);
    EXPECT_FLOAT_EQ(crystal->GetPosition().x, 200.0f);  // not attracting yet
    vacuum->StartAttract();
    // The second call must change nothing: the speed below is what one start gives after 60 steps.
    vacuum->StartAttract();
    for (int i = 0; i < 60; ++i) vacuum->Update(kStep);
    EXPECT_NEAR(vacuum->GetSpeed(), 85.0f, 0.01f);
    EXPECT_LT(crystal->GetPosition().x, 200.0f);
    // The body has to follow the object as it is pulled, or contacts would still happen at the old
    // place.
    EXPECT_NEAR(body->GetPosition().x, crystal->GetPosition().x, 1e-4f);

    // Puts the unicorn about 2.2 away from the crystal. The course is not stepped, so the pickup
    // is collected by the vacuum's own update and not by a physics contact.
    level.Place(u, crystal->GetPosition().x - 1.0f, crystal->GetPosition().y - 2.0f);
    vacuum->Update(kStep);
    EXPECT_EQ(level.course.Count("pickup"), 1);
    // The crystal is already collected, so a further update must not count it again.
    vacuum->Update(kStep);
    EXPECT_EQ(level.course.Count("pickup"), 1);

    // Released before the body: its sensors leave the body.
    QirGameObject* fairy = level.Object(kKindFairy, 50, 0);
    QirCreateComponent<PickupComponent>(fairy);
    QirCreateComponent<VacuumComponent>(fairy, 12.0f);
    // Takes the vacuum away while the fairy and its body live on. Both sensors must go with it,
    // which leaves the two fixtures the fairy had before.
    RemoveAndReleaseComponent<VacuumComponent>(fairy);
    int left = 0;
    for (b2Fixture* f = fairy->GetComponent<QirBox2DPhysicsComponent>()->GetBody()->GetFixtureList(); f;
         f = f->GetNext())
        ++left;
    EXPECT_EQ(left, 2);
}
