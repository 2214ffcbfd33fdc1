// The unicorn's ribbon trail, the recorded path and its ghost, and objects
// that end after a time; in a world without renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "FakeGameplayHost.h"
#include "GhostTrailComponent.h"
#include "LifetimeComponent.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "TrailComponent.h"
#include "TrailManager.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

class TrailsTest : public ::testing::Test {
protected:
    TrailsTest() {
        world.GetContext()->eventsManager = &hub;
        world.GetContext()->gameplay = &host;
    }
    QirGameObject* Object(float x, float y) {
        QirGameObject* object = QirCreateObject(world.GetContext());
        object->GetPositionForWrite() = {x, y, 0.0f};
        return object;
    }

    QirEventsManager hub{nullptr};
    QirGameWorld world{4, nullptr};
    zovtest::FakeGameplayHost host;
};

}  // namespace

TEST_F(TrailsTest, RibbonKeepsItsNewestPointsAndDedupesStandingStill) {
    QirGameObject* unicorn = Object(0, 0);
    TrailParameters ribbon;
    auto* trail = QirCreateComponent<TrailComponent>(unicorn, ribbon);
    trail->Update(kStep);
    EXPECT_TRUE(trail->GetPoints().empty()) << "disabled at creation";
    trail->SetEnabled(true);
    for (int i = 0; i < 5; ++i) trail->Update(kStep);
    ASSERT_EQ(trail->GetPoints().size(), 1u) << "standing still adds one point only";
    EXPECT_FLOAT_EQ(trail->GetPoints()[0].position.y, 1.5f);
    trail->Update(0.0f);

    for (int i = 1; i <= 20; ++i) {
        unicorn->GetPositionForWrite().x = float(i);
        trail->Update(kStep);
    }
    // The 21st point removed the oldest; the length starts again from it.
    const auto& points = trail->GetPoints();
    ASSERT_EQ(points.size(), 20u);
    EXPECT_FLOAT_EQ(points.front().position.x, 1.0f);
    EXPECT_FLOAT_EQ(points.front().cumulative, 0.0f);
    EXPECT_FLOAT_EQ(points.back().cumulative, 19.0f);
    EXPECT_FLOAT_EQ(points.back().direction.x, 1.0f);

    // Moving along +x the ribbon spreads in y by the width; both ends are
    // transparent and the alpha falls towards the newest point.
    const auto& v = trail->GetVertices();
    const auto& c = trail->GetColours();
    EXPECT_FLOAT_EQ(v[2].y, 1.5f + 1.0f);
    EXPECT_FLOAT_EQ(v[3].y, 1.5f - 1.0f);
    EXPECT_EQ(c[0][3], 0);
    EXPECT_EQ(c[2 * 19][3], 0);
    EXPECT_EQ(c[2 * 1][3], uint8_t(255.0f * (1.0f - 1.0f / 20.0f)));
    EXPECT_GT(c[2 * 1][3], c[2 * 10][3]);
    EXPECT_EQ(trail->GetTexCoords()[2 * 19][0], 255);

    trail->SetEnabled(false);
    EXPECT_TRUE(trail->GetPoints().empty());
}

TEST_F(TrailsTest, RibbonEmitIntervalCountsUpdates) {
    QirGameObject* unicorn = Object(0, 0);
    TrailParameters ribbon;
    ribbon.points = 26;
    auto* trail = QirCreateComponent<TrailComponent>(unicorn, ribbon);
    EXPECT_EQ(trail->GetVertices().size(), 52u);
    trail->SetEnabled(true);
    trail->SetEmitInterval(0.5f);
    for (int i = 1; i <= 10; ++i) {
        unicorn->GetPositionForWrite().x = float(i);
        trail->Update(kStep);
    }
    EXPECT_EQ(trail->GetPoints().size(), 5u);
    // Without a texture to measure, a ribbon textured by length keeps its
    // coordinates at the start.
    ribbon.evenTexture = false;
    auto* measured = QirCreateComponent<TrailComponent>(Object(0, 0), ribbon);
    measured->SetEnabled(true);
    for (int i = 1; i <= 5; ++i) {
        measured->m_owner->GetPositionForWrite().x = float(i) * 100.0f;
        measured->Update(kStep);
    }
    for (const auto& uv : measured->GetTexCoords()) EXPECT_EQ(uv[0], 0);
    ribbon.noEmission = true;
    auto* quiet = QirCreateComponent<TrailComponent>(Object(0, 0), ribbon);
    quiet->SetEnabled(true);
    quiet->Update(kStep);
    EXPECT_TRUE(quiet->GetPoints().empty());
}

TEST_F(TrailsTest, PathSamplesEveryTenthOfASecondBehindAndAbove) {
    QirGameObject* unicorn = Object(10, 0);
    TrailManager trails(&world);
    trails.SetTarget(unicorn);
    trails.Update(0.05f);  // the first update of a wish samples at once
    ASSERT_EQ(trails.GetPath().size(), 1u);
    EXPECT_FLOAT_EQ(trails.GetPath()[0].x, 8.0f);
    EXPECT_FLOAT_EQ(trails.GetPath()[0].y, 1.0f);
    for (int i = 0; i < 4; ++i) trails.Update(0.05f);  // standing still: nothing new
    EXPECT_EQ(trails.GetPath().size(), 1u);
    unicorn->GetPositionForWrite() = {12, 3, 0};
    trails.Update(0.05f);
    EXPECT_EQ(trails.GetPath().size(), 1u);
    hub.UnicornJumped.Fire();  // a jump is sampled at the next update
    trails.Update(0.05f);
    ASSERT_EQ(trails.GetPath().size(), 2u);
    EXPECT_FLOAT_EQ(trails.GetPath()[1].x, 10.0f);
    EXPECT_FLOAT_EQ(trails.GetPath()[1].y, 4.0f);

    trails.BeginWish();
    EXPECT_TRUE(trails.GetPath().empty());
    EXPECT_EQ(trails.GetPreviousPath().size(), 2u);
}

TEST_F(TrailsTest, GhostDrawsFromTheMiddleOfTheViewToTheRightEdge) {
    host.left = 0;
    host.right = 40;  // middle 20
    TrailParameters ghost;
    ghost.points = 48;
    ghost.additive = false;
    ghost.evenTexture = false;
    ghost.colour[1] = ghost.colour[2] = 0.0f;
    auto* trail = QirCreateComponent<GhostTrailComponent>(Object(0, 0), ghost);
    std::vector<NuvVector3> path;
    for (int i = 0; i < 20; ++i) path.push_back({float(i * 5), 2.0f, 0.0f});
    trail->SetPath(path);
    trail->Update(kStep);
    // A = point 4 (x 20), B = point 8 (x 40); the window runs to B + 2.
    EXPECT_TRUE(trail->IsVisible());
    EXPECT_EQ(trail->GetWindowStart(), 4);
    EXPECT_EQ(trail->GetWindowCount(), 6);
    const auto& v = trail->GetVertices();
    EXPECT_FLOAT_EQ(v[0].x, 20.0f);
    EXPECT_FLOAT_EQ(v[0].y, 3.0f);
    EXPECT_FLOAT_EQ(v[1].y, 1.0f);
    EXPECT_NEAR(v[2].x, 22.5f, 1e-4f);  // the curve's middle to the next point
    EXPECT_EQ(trail->GetColours()[0][3], 0);
    EXPECT_EQ(trail->GetColours()[4][3], uint8_t(255.0f * 0.6f / 6.0f));
    EXPECT_EQ(trail->GetColours()[4 * 47][3], 0);

    // The first window point is pulled back onto the middle of the view.
    host.left = 2;
    host.right = 40;  // middle 21
    trail->Update(kStep);
    EXPECT_EQ(trail->GetWindowStart(), 5);
    EXPECT_FLOAT_EQ(trail->GetVertices()[0].x, 21.0f);

    // A and B on the same point: nothing to draw.
    host.left = 70;
    host.right = 95;  // middle 82.5 -> point 17 (85); right edge 95 -> point 19
    trail->Update(kStep);
    EXPECT_TRUE(trail->IsVisible());
    host.left = 80;
    host.right = 90;  // middle 85 -> point 17; right edge 90 -> point 18
    trail->Update(kStep);
    EXPECT_TRUE(trail->IsVisible());
    host.left = 90;
    host.right = 90;  // middle 90 and right edge 90: both point 18
    trail->Update(kStep);
    EXPECT_FALSE(trail->IsVisible());

    // A window longer than the ribbon's points is cut to them.
    std::vector<NuvVector3> dense;
    for (int i = 0; i < 200; ++i) dense.push_back({float(i), 2.0f, 0.0f});
    trail->SetPath(dense);
    host.left = 0;
    host.right = 180;
    trail->Update(kStep);
    EXPECT_EQ(trail->GetWindowCount(), 48);
}

TEST_F(TrailsTest, LifetimeReleasesItsOwnerUnlessSomeoneListens) {
    struct Listener {
        void OnExpired(QirGameObject* object) { expired.push_back(object); }
        std::vector<QirGameObject*> expired;
    } listener;
    for (bool listening : {false, true}) {
        SCOPED_TRACE(listening);
        QirGameObject* object = Object(0, 0);
        QirGameObjectHandle handle(object);
        auto* life = QirCreateComponent<LifetimeComponent>(object, 0.5f);
        if (listening) life->m_expiredEvent.AddMethod(&listener, &Listener::OnExpired);
        for (int i = 0; i < 29; ++i) world.Update(kStep);
        EXPECT_FALSE(life->IsExpired());
        for (int i = 0; i < 3; ++i) world.Update(kStep);
        EXPECT_EQ(handle.IsLive(), listening);
        if (listening) {
            EXPECT_TRUE(life->IsExpired());
            for (int i = 0; i < 5; ++i) world.Update(kStep);
            EXPECT_EQ(listener.expired.size(), 1u) << "fires once";
            EXPECT_TRUE(handle.IsLive());
        }
    }
}
