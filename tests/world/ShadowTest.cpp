// The unicorn's shadow: columns on the ground probe's point, cut at the ends
// of the ground piece, hidden off the ground.
#include <gtest/gtest.h>

#include "FakeGameplayHost.h"
#include "PlatformDefinition.h"
#include "QirGameWorld.h"
#include "ShadowComponent.h"
#include "TerrainComponent.h"
#include "UnicornComponent.h"

TEST(Shadow, ColumnsFollowTheGroundAndStopAtThePieceEnds) {
    QirGameWorld world(4, nullptr);
    zovtest::FakeGameplayHost host;
    world.GetContext()->gameplay = &host;
    QirGameObject* unicorn = QirCreateObject(world.GetContext());
    auto* shadow = QirCreateComponent<ShadowComponent>(unicorn);
    ASSERT_NE(shadow, nullptr);

    struct Case {
        float pieceLeft, pieceRight;
        float columns[3];
    };
    // Flat ground (normal (0, 1)) at P = (10, 2, 0).
    const Case cases[] = {{-100.0f, 100.0f, {7.0f, 10.0f, 12.0f}}, {9.0f, 11.0f, {9.0f, 10.0f, 11.0f}}};
    for (const Case& c : cases) {
        PlatformDefinition piece("platform_01");
        piece.m_leftBound = {c.pieceLeft, 0.0f};
        piece.m_rightBound = {c.pieceRight, 0.0f};
        QirGameObject* ground = QirCreateObject(world.GetContext());
        QirCreateComponent<TerrainComponent>(ground, &piece);
        host.ground = ground;
        host.onGround = true;
        host.groundPoint = {10.0f, 2.0f, 0.0f};
        world.Update(1.0f / 60.0f);
        EXPECT_TRUE(shadow->IsVisible());
        const NuvVector3* v = shadow->GetPositions();
        for (int col = 0; col < 3; ++col) {
            EXPECT_FLOAT_EQ(v[2 * col].x, c.columns[col]);
            EXPECT_FLOAT_EQ(v[2 * col + 1].x, c.columns[col]);
            EXPECT_FLOAT_EQ(v[2 * col].y, 2.5f);
            EXPECT_FLOAT_EQ(v[2 * col].z, -2.5f);
            EXPECT_FLOAT_EQ(v[2 * col + 1].y, 1.5f);
            EXPECT_FLOAT_EQ(v[2 * col + 1].z, 2.5f);
        }
        world.DestroyObject(ground, 1);
    }

    // Off the ground (jumping, falling, no ground object): hidden, the
    // positions left as they were.
    host.onGround = false;
    world.Update(1.0f / 60.0f);
    EXPECT_FALSE(shadow->IsVisible());
    EXPECT_FLOAT_EQ(shadow->GetPositions()[0].x, 9.0f);
    EXPECT_TRUE(shadow->IsEnabled());
}

// The shadow lies under the unicorn while it idles, makes its entrance, runs
// or ground-dashes; in the air, dashing in the air or dead it is hidden.
TEST(Shadow, PlacedOnlyInTheGroundStates) {
    const struct {
        int state;
        bool placed;
    } cases[] = {
        {UnicornComponent::STATE_IDLE, true},        {UnicornComponent::STATE_IDLE_ALT, true},
        {UnicornComponent::STATE_INTRO, true},       {UnicornComponent::STATE_RUNNING, true},
        {UnicornComponent::STATE_GROUND_DASH, true}, {UnicornComponent::STATE_FALLING, false},
        {UnicornComponent::STATE_JUMPING, false},    {UnicornComponent::STATE_GLIDING, false},
        {UnicornComponent::STATE_AIR_DASH, false},   {UnicornComponent::STATE_DEAD, false},
        {UnicornComponent::STATE_HEAD_START, false}, {UnicornComponent::STATE_NONE, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShadowComponent::IsGroundState(c.state), c.placed) << "state " << c.state;
}
