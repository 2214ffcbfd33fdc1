// The effect table and the two follow components.
#include <gtest/gtest.h>

#include <cstring>

#include "CameraFollowComponent.h"
#include "EffectDefinition.h"
#include "ObjectFollowComponent.h"
#include "UnicornFixture.h"

// Checks the effect table's rows and name lookup, then runs the two follow components in small
// worlds. The component tests place objects, update the world and compare positions. For the
// camera follower the camera is updated before the world, so that the component and the
// expectations use the same pose.
TEST(EffectTable, RowsByIdAndNamesByCampModel) {
    for (int id = 0; id < kEffectCount; ++id) {
        const EffectDefinition& e = GetEffectDefinition(id);
        EXPECT_EQ(e.id, id);
        EXPECT_TRUE(e.skyWorld && e.iceWorld && e.lavaWorld && e.enabled);
        // Pins which rows are drawn with the UI camera: row 20 and those from 34 up.
        EXPECT_EQ(e.uiCamera, id == 20 || id >= 34) << id;
    }
    struct Case {
        const char* name;
        int id;
    };
    // The lookup goes by the camp model's name. "dash_effect_metal" is the metal model of row 9
    // and so gives -1, as do an unknown name and null.
    const Case names[] = {{"score_sparkles", 40},   {"death_explosion_camp", 0}, {"dash_effect_metal", -1},
                          {"mega_dash_effect", 10}, {"no_such_effect", -1},      {nullptr, -1}};
    for (const Case& c : names) EXPECT_EQ(FindEffectIdByName(c.name), c.id) << (c.name ? c.name : "null");
    EXPECT_STREQ(GetEffectModelName(GetEffectDefinition(9), false), "dash_effect_metal");
    EXPECT_STREQ(GetEffectModelName(GetEffectDefinition(9), true), "dash_effect_camp");
    // Asking for the metal model of a row that has none falls back to another name instead of
    // null.
    EXPECT_STREQ(GetEffectModelName(GetEffectDefinition(21), false), "auto_dash_effect") << "no metal model";
    EXPECT_EQ(GetEffectDefinition(19).instanceCount, 16);
    EXPECT_FALSE(GetEffectDefinition(3).destroysItself);
    EXPECT_TRUE(GetEffectDefinition(3).followsUnicorn);
}

TEST(FollowComponents, ObjectFollowRidesAlongAndStaysWhenTheObjectIsGone) {
    QirGameWorld world(4, nullptr);
    QirGameObject* leader = QirCreateObject(world.GetContext());
    leader->GetPositionForWrite() = {3, 4, 5};
    QirGameObject* on = QirCreateObject(world.GetContext());
    QirGameObject* beside = QirCreateObject(world.GetContext());
    ASSERT_NE(QirCreateComponent<ObjectFollowComponent>(on, leader, NuvVector3{}, -1), nullptr);
    // The offset is added to the leader's position: (3, 4, 5) + (1, -2, 0) gives x = 4 and y = 2.
    QirCreateComponent<ObjectFollowComponent>(beside, leader, NuvVector3{1, -2, 0},
                                              7);  // no model: the object
    world.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(on->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(on->GetPosition().z, 5.0f);
    EXPECT_FLOAT_EQ(beside->GetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(beside->GetPosition().y, 2.0f);

    // Moved without an update before it is destroyed, so the follower's x tells the cases apart: 3
    // is the last followed place, 10 the leader's final one and 99 the new object's.
    leader->GetPositionForWrite() = {10, 0, 0};
    world.DestroyObject(leader, 1);
    // Another object may take the leader's node; the follower must not ride it.
    QirGameObject* other = QirCreateObject(world.GetContext());
    other->GetPositionForWrite() = {99, 99, 99};
    world.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(on->GetPosition().x, 3.0f);
    EXPECT_EQ(on->GetComponent<ObjectFollowComponent>()->GetFollowed(), nullptr);
}

TEST(FollowComponents, CameraFollowTakesTheAxesWithFactors) {
    unicorntest::Course course;
    GameCamera camera(&course.world);
    camera.Reset();  // eye (0, 0, 40), target (0, 0, 39)
    QirGameObject* layer = QirCreateObject(course.world.GetContext());
    layer->GetPositionForWrite() = {0, 0, -30};
    // The vectors are the offset, the factors on the eye and the factors on the target. Here x
    // follows the eye fully and y half the target; z has no factor in either, so even its offset
    // of 3 is not applied.
    ASSERT_NE(QirCreateComponent<CameraFollowComponent>(layer, NuvVector3{1, 2, 3}, NuvVector3{1, 0, 0},
                                                        NuvVector3{0, 0.5f, 0}),
              nullptr);
    course.game.camera = &camera;
    QirGameObject* target = QirCreateObject(course.world.GetContext());
    target->GetPositionForWrite() = {8, 6, 0};
    camera.SetTarget(target);
    camera.Update(1.0f / 60.0f);
    course.world.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(layer->GetPosition().x, 1.0f + camera.GetEye().x);
    EXPECT_FLOAT_EQ(layer->GetPosition().y, 2.0f + 0.5f * camera.GetTarget().y);
    EXPECT_FLOAT_EQ(layer->GetPosition().z, -30.0f) << "zero factors keep the axis";
    // Without a game the component leaves the object alone.
    course.game.camera = nullptr;
    // At x = 0 a follow would show, because the offset alone adds 1.
    layer->GetPositionForWrite() = {0, 0, 0};
    course.world.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(layer->GetPosition().x, 0.0f);
}
