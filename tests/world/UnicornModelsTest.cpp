// The unicorn's part models from the bundle (written by the unicorn tool),
// its animation layers, its blink and a drawn frame, and the crystal's glow,
// over the headless renderer.
#include <gtest/gtest.h>

#include <set>

#include "../renderer/HeadlessRenderer.h"
#include "ColladaAnimationBlendNode.h"
#include "GryBufferCaptureOGLES.h"
#include "GryCamera.h"
#include "GryMaterial.h"
#include "GryModel.h"
#include "GryModelInstance.h"
#include "GryMorphController.h"
#include "GryRenderKey.h"
#include "GryRenderQueue.h"
#include "ObjectFollowComponent.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "TrailComponent.h"
#include "UnicornAnimationComponent.h"
#include "UnicornFactory.h"
#include "UnicornFixture.h"
#include "UnicornRenderableComponent.h"

using unicorntest::Course;
using R = UnicornRenderableComponent;

namespace {

// Each test gets a fresh fixture, so no parts, clips or settings carry over between tests. The
// members are built in the order they are declared and destroyed in reverse: the renderer exists
// before the course's world creates anything and outlives it. Keep that order.
class UnicornModels : public ::testing::Test {
protected:
    // Fills four part paths and leaves the tail's alone, so tests that need an empty slot have
    // one. The tests here all pass false; the dash test adds its UnicornComponent by hand.
    UnicornDescription Camp(bool withUnicorn) const {
        UnicornDescription d;
        // GetPartPath gives this path back with forward slashes, which the first test checks.
        d.bodyPath = "characters\\unicorn\\body_camp";  // as the parts table writes them
        d.hornPath = "characters/unicorn/horn_camp";
        d.manePath = "characters/unicorn/mane_camp";
        d.wingsPath = "characters/unicorn/wings_crystal";
        d.withAnimation = true;
        d.withUnicorn = withUnicorn;
        return d;
    }

    // The camera in the drawing test takes its aspect from this size, 320 / 240; change the two
    // together.
    zovtest::HeadlessRenderer renderer{320, 240};
    Course course;
};

}  // namespace

TEST_F(UnicornModels, FourPartsWithoutATailAnimateTogether) {
    QirGameObject* unicorn = CreateUnicornObject(4, &course.world, Camp(false));
    ASSERT_NE(unicorn, nullptr);
    EXPECT_FLOAT_EQ(unicorn->GetPosition().y, 2.0f);
    auto* parts = unicorn->GetComponent<R>();
    auto* animation = unicorn->GetComponent<UnicornAnimationComponent>();
    ASSERT_NE(parts, nullptr);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(parts->GetPartCount(), 4);
    EXPECT_EQ(parts->GetPartPath(R::SLOT_BODY), NuvString("characters/unicorn/body_camp"));
    // Index i finds the first filled slot at i or later.
    EXPECT_EQ(parts->GetPartModelInstance(3), parts->GetPartModelInstance(R::SLOT_MANE));
    // With no tail, nothing is filled from slot 4 on, so the search runs out and gives null.
    EXPECT_EQ(parts->GetPartModelInstance(4), nullptr);
    EXPECT_GE(parts->GetRibbonTailNode(), 0);
    EXPECT_GE(parts->GetParticleLocatorNode(), 0);

    EXPECT_EQ(animation->GetControlledPartCount(), 4);
    EXPECT_TRUE(animation->IsPlaying(kUnicornAnimationFile, "gallop01", 0));
    // Layer 2 runs its own clip beside the gallop on layer 0, so both must report playing at once.
    EXPECT_TRUE(animation->IsPlaying(kUnicornAnimationFile, "maneTail01", 2));
    EXPECT_TRUE(animation->IsLayerFinished(3)) << "the wings layer played nothing yet";
    EXPECT_FALSE(animation->IsLayerFinished(0));
    animation->SetAnimation(kUnicornAnimationFile, "jump01", 0, 0.0f, false);
    animation->SetLayerSpeed(2.0f, 0);
    // A layer's speed has to reach the controller of every part, or the mane or wings would drift
    // out of step with the body.
    for (int part = 0; part < 4; ++part) EXPECT_FLOAT_EQ(animation->GetController(part, 0)->m_speed, 2.0f);
    // One second in all; at double speed the clip needs only 0.6 / 2 = 0.3 s.
    for (int i = 0; i < 60; ++i) course.world.Update(1.0f / 60.0f);
    EXPECT_TRUE(animation->IsLayerFinished(0)) << "0.6 s clip at double speed";

    // A follower on the body's locator node rides with the model.
    QirGameObject* companion = QirCreateObject(course.world.GetContext());
    // The offset is zero, so any distance between the two objects comes from the node's place in
    // the model.
    QirCreateComponent<ObjectFollowComponent>(companion, unicorn, NuvVector3{}, parts->GetRibbonTailNode());
    course.world.Update(1.0f / 60.0f);
    EXPECT_LT(companion->GetPosition().x, unicorn->GetPosition().x - 0.5f) << "the tail end is behind";
}

// The type given to SetPart is its own numbering, not a slot index, and the type alone picks the
// slot: type 4 fills the wings slot even with a mane's path.
TEST_F(UnicornModels, PartsSwapBySlotAndAnEmptyDescriptionHasNoParts) {
    QirGameObject* unicorn = CreateUnicornObject(4, &course.world, Camp(false));
    auto* parts = unicorn->GetComponent<R>();
    struct Case {
        int type;
        const char* path;
        int slot;
    };
    const Case cases[] = {{2, "characters/unicorn/trail_metal", R::SLOT_TAIL},
                          {4, "characters/unicorn/mane_metal", R::SLOT_WINGS},
                          {0, "characters/unicorn/body_metal", R::SLOT_BODY}};
    for (const Case& c : cases) {
        parts->SetPart(c.type, c.path);
        EXPECT_EQ(parts->GetPartPath(c.slot), NuvString(c.path)) << c.type;
    }
    // Type 5 matches no slot, so the call changes nothing and the horn keeps its first path.
    parts->SetPart(5, "characters/unicorn/horn_metal");
    EXPECT_EQ(parts->GetPartPath(R::SLOT_HORN), NuvString("characters/unicorn/horn_camp"));
    // The four parts of Camp plus the new tail; the body and wings were replaced in place, and
    // type 5 added nothing.
    EXPECT_EQ(parts->GetPartCount(), 5);
    auto* animation = unicorn->GetComponent<UnicornAnimationComponent>();
    // The controllers were built for four parts. They are dropped and built again to take in the
    // fifth, and the gallop must be playing on layer 0 afterwards.
    animation->ClearControllers();
    animation->RebuildForParts();
    EXPECT_EQ(animation->GetControlledPartCount(), 5);
    EXPECT_TRUE(animation->IsPlaying(kUnicornAnimationFile, "gallop01", 0));

    UnicornDescription empty;
    empty.withAnimation = true;
    // The only path given has no model behind it. The object is still created with both
    // components, its part count is 0, and a layer with nothing to play counts as finished.
    empty.bodyPath = "characters/unicorn/no_such_part";
    QirGameObject* bare = CreateUnicornObject(4, &course.world, empty);
    EXPECT_EQ(bare->GetComponent<R>()->GetPartCount(), 0);
    EXPECT_TRUE(bare->GetComponent<UnicornAnimationComponent>()->IsLayerFinished(0));
}

// The unicorn's ribbon trail from the factory: the equipped trail's texture
// or the plain ribbon, 20 points (26 on a screen wider than 1.5 times its
// height), additive and evenly textured, emitting unless the description's
// trail setting says not to.
TEST_F(UnicornModels, TheFactoryGivesTheUnicornItsRibbonTrail) {
    struct Case {
        const char* texture;
        float aspect;
        int setting;
        const char* used;
        int points;
    };
    // The last row sits exactly on the limit: 1.5 is not wider than 1.5, so it keeps 20 points,
    // while 16:9, about 1.78, gets 26. The empty texture name in the first row picks the plain
    // ribbon.
    const Case cases[] = {{"", 4.0f / 3.0f, 0, "trail_ribbon_01", 20},
                          {"trail_metal_hi", 16.0f / 9.0f, 1, "trail_metal_hi", 26},
                          {"trail_crystal_hi", 1.5f, 0, "trail_crystal_hi", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.used) + " at " + std::to_string(c.aspect));
        UnicornDescription description;
        description.trailTexture = c.texture;
        description.trailSetting = c.setting;
        const TrailParameters ribbon = UnicornTrailParameters(description, c.aspect);
        EXPECT_EQ(ribbon.texture, NuvString(c.used));
        EXPECT_EQ(ribbon.points, c.points);
        EXPECT_EQ(ribbon.noEmission, c.setting != 0);
        EXPECT_FLOAT_EQ(ribbon.width, 1.0f);
        EXPECT_TRUE(ribbon.additive && ribbon.evenTexture && ribbon.flag2);
    }

    UnicornDescription description = Camp(false);
    // Without withTrail the factory adds no trail component at all, rather than a disabled one.
    EXPECT_EQ(CreateUnicornObject(4, &course.world, description)->GetComponent<TrailComponent>(), nullptr);
    description.withTrail = true;
    for (const int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        description.trailSetting = setting;
        QirGameObject* unicorn = CreateUnicornObject(4, &course.world, description);
        auto* trail = unicorn->GetComponent<TrailComponent>();
        ASSERT_NE(trail, nullptr);
        // The trail starts disabled, so whoever creates the unicorn has to enable it before it
        // lays any points.
        EXPECT_FALSE(trail->IsEnabled());
        trail->SetEnabled(true);
        // Only the trail is updated, not the world, so the object moves by exactly one unit before
        // each update. That gives one point per update: 3 when emitting, 0 when the setting is 1.
        for (int i = 0; i < 3; ++i) {
            unicorn->GetPositionForWrite().x += 1.0f;
            trail->Update(1.0f / 60.0f);
        }
        EXPECT_EQ(trail->GetPoints().size(), setting ? 0u : 3u);
    }
}

TEST_F(UnicornModels, TheDashLungeMovesTheModelNotTheObject) {
    course.Platform(-10, 400, 0);
    // Tuned by the course's player's parts, as the game builds its unicorn.
    QirGameObject* object = CreateUnicornObject(4, &course.world, Camp(false));
    // The factory leaves the object at height 2; this puts it on the platform before Reset and
    // StartRunning.
    object->GetPositionForWrite() = {0, 0, 0};
    UnicornComponent* u = QirCreateComponent<UnicornComponent>(object, &course.profile);
    u->Reset();
    u->StartRunning();
    course.Step();
    u->Dash(false);
    course.Step(10);
    auto* parts = object->GetComponent<R>();
    EXPECT_FLOAT_EQ(parts->m_modelOffset.x, 1.0f) << "full lunge after 0.13 s";
    // Element 12 of the matrix is the x translation. The lunge is added there and not to the
    // object's position, so the movement code never sees it.
    EXPECT_FLOAT_EQ(parts->GetWorldMatrix().m[12], object->GetPosition().x + 1.0f);
    course.Step(40);
    EXPECT_FLOAT_EQ(parts->m_modelOffset.x, 0.0f) << "eased back within 0.4 s";
}

TEST_F(UnicornModels, DrawsAColourfulUnicorn) {
    QirGameObject* unicorn = CreateUnicornObject(4, &course.world, Camp(false));
    unicorn->GetPositionForWrite() = {0, 0, 0};
    GryCamera* camera = course.world.GetMainCamera();
    // Despite its name, the call takes the projection type, and here it selects perspective.
    camera->SetOrthographic(GryCamera::PROJECTION_PERSPECTIVE);
    camera->m_eye = {0, 1.5f, 7};
    camera->m_target = {0, 1.5f, 0};
    camera->SetPerspective(1.0f, 100.0f, 40.0f, 40.0f, 320.0f / 240.0f);
    camera->Update();
    // One update before the draw, so that the parts are posed and placed from the position set
    // above.
    course.world.Update(1.0f / 60.0f);
    // The queue needs the key callbacks before the frame is drawn, since it sorts what the world
    // submits by them.
    renderer.Root().GetRenderQueue()->SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
    auto capture = renderer.QueuedFrame([&] { course.world.Render(); });
    // The corner pixel stands for the background, so the camera must keep the unicorn out of that
    // corner.
    const uint8_t* clear = zovtest::PixelAt(*capture, 0, 0);
    int drawn = 0;
    std::set<int> hues;
    for (int y = 0; y < capture->GetHeight(); ++y) {
        for (int x = 0; x < capture->GetWidth(); ++x) {
            const uint8_t* p = zovtest::PixelAt(*capture, x, y);
            if (std::memcmp(p, clear, 3) == 0) continue;
            ++drawn;
            // The spread between the strongest and weakest channel tells colour from grey: (120,
            // 130, 125) spreads by 10 and is skipped.
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            // Packs the order of the three channels into a number as a rough hue. (200, 90, 40)
            // gives 4 + 2 + 1 = 7 and (40, 90, 200) gives 0, so shades of one colour share an
            // entry.
            if (hi - lo > 60) hues.insert((p[0] > p[1]) * 4 + (p[1] > p[2]) * 2 + (p[0] > p[2]));
        }
    }
    // About 2.6% of the 76,800 pixels.
    EXPECT_GT(drawn, 2000) << "the unicorn fills part of the view";
    EXPECT_GE(hues.size(), 3u) << "coloured mane, horn and wings, not grey";
}

// The body's eyelids shut for a moment in the idle clips: a morph weight the
// clip drives.
TEST_F(UnicornModels, TheBodyBlinksInItsIdleClip) {
    QirGameObject* unicorn = CreateUnicornObject(4, &course.world, Camp(false));
    auto* parts = unicorn->GetComponent<R>();
    auto* animation = unicorn->GetComponent<UnicornAnimationComponent>();
    GryModelInstance* body = parts->GetPartModelInstance(R::SLOT_BODY);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->GetMorphControllers().size(), 1u) << "the eyelids' morph";
    // Refers to the controller inside the body's model instance, so the body must not be swapped
    // while the test runs.
    const GryMorphController& lids = *body->GetMorphControllers()[0];
    animation->SetAnimation(kUnicornAnimationFile, "idle01", 0, 0.0f, true);
    // Steps the world up to a time counted from the clip's start. The elapsed time is kept between
    // calls, so the times must rise: the second call adds only the missing 0.37 s. The small
    // margin stops rounding in the sum from adding a frame.
    auto weightAt = [&](float seconds, float& elapsed) {
        for (; elapsed < seconds - 1e-4f; elapsed += 1.0f / 60.0f) course.world.Update(1.0f / 60.0f);
        // With fewer than two weights it returns -1, which fails the open checks as well as the
        // shut one.
        return lids.GetWeights().size() > 1 ? lids.GetWeights()[1] : -1.0f;
    };
    float elapsed = 0.0f;
    EXPECT_NEAR(weightAt(1.0f, elapsed), 0.0f, 1e-3f) << "open before the blink";
    EXPECT_GT(weightAt(1.37f, elapsed), 0.8f) << "shut at 1.37 s";
    EXPECT_NEAR(weightAt(1.6f, elapsed), 0.0f, 1e-3f) << "open again";
}

// The pickup crystal glows as its clip plays: a material animation writes
// the brightness its shader adds.
TEST_F(UnicornModels, TheCrystalGlowsAsItTurns) {
    QirGameObject* crystal = QirCreateObject(course.world.GetContext());
    auto* renderable =
        QirCreateComponent<QirDaxonRenderableComponent>(crystal, "prop_crystal_blue", NuvVector3{}, 1);
    auto* animation = QirCreateComponent<QirDaxonAnimationComponent>(crystal, 1);
    ASSERT_NE(renderable, nullptr);
    ASSERT_NE(animation, nullptr);
    animation->LoadAnimationData("prop_crystal_blue_defanim");
    ASSERT_TRUE(animation->PlayAnimation("prop_crystal_blue_defanim", "anim", 0.0f, true));
    ASSERT_NE(renderable->GetModel(), nullptr);
    GryMaterial& material = *renderable->GetModel()->GetMaterials()[0];
    const auto handle = material.GetParameterHandle("IndexedLightBrightness");
    // Both the handle and its entry are checked, because the lambda below reads the value through
    // the entry's offset.
    ASSERT_TRUE(handle && handle->entry) << "the glow shader's brightness";
    auto brightness = [&] {
        float v;
        // The parameter lies in a plain byte buffer, so it is copied out rather than read through
        // a float pointer. It is read afresh on each call, after the animation has written it.
        std::memcpy(&v, material.GetValues().GetBytes() + handle->entry->offset, 4);
        return v;
    };
    float brightest = 0.0f, dimmest = 1.0f;
    // 96 frames are 1.6 s. The value must both pass 0.5 and fall below 0.1 in that time, so a
    // constant brightness fails one of the two checks.
    for (int i = 0; i < 96; ++i) {
        course.world.Update(1.0f / 60.0f);
        brightest = std::max(brightest, brightness());
        dimmest = std::min(dimmest, brightness());
    }
    EXPECT_GT(brightest, 0.5f);
    EXPECT_LT(dimmest, 0.1f);
}
