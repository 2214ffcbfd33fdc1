// Renderable and animation components on a model and animation data made by
// the writers, in a world over the headless renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "../renderer/AnimationFixture.h"
#include "../renderer/ParticleFixture.h"
#include "GryAnimStream.h"
#include "GryContext.h"
#include "GryDefaultMaterials.h"
#include "GryResourceManager.h"
#include "GryGL.h"
#include "GryRenderKey.h"
#include "QirDaxonAnimationComponent.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameWorld.h"
#include "SponsorPromotionDouble.h"
#include "ZovLogCapture.h"

namespace {

constexpr const char* kModel = "models/rig_fairy.gry";
constexpr const char* kAnims = "anims/rig.anim";

// A fairy: parts "wings", "body" and "coffee" on its root node, which one
// translate animatable moves; clip "slide" takes it from x 0 to 0.8 in one
// second.
class WorldRenderables : public zovtest::AnimationFiles {
protected:
    // The model and the clip are written before a test makes its world, because the components
    // load both by name as they are created.
    void SetUp() override {
        AnimationFiles::SetUp();
        zovtest::WriteColourShaders(files);
        GryContainerWriter w;
        const int root = w.AddNode("root", -1, zovtest::kIdentity);
        const int red = w.AddMaterial(zovtest::ColourMaterial("red", 1, 0, 0, 1, false));
        const int square = w.AddMesh(zovtest::Square("square", 0.1f, 0.0f));
        // The three parts share one mesh, material and node, so they differ only in name and
        // enabled flag, and the number of queue entries tells how many are enabled.
        for (const char* part : {"wings", "body", "coffee"}) w.AddPart(part, square, red, root);
        w.AddAnimatable(zovtest::MakeAnimatable(0, 1, int16_t(root), {0, 0, 0}));
        files.Write(kModel, w.BuildFile());

        GryAnimDataWriter a;
        GryAnimDataWriter::KeyedDesc slide;
        slide.id = 1;
        slide.components = 3;
        // Two keys of three values each: x goes from 0 to 0.8 while y and z stay 0, so half a
        // second into the clip x is 0.4.
        slide.times = {0, 1};
        slide.values = {0, 0, 0, 0.8f, 0, 0};
        a.AddClip("slide", 0, 1, {a.AddKeyed(slide)});
        files.Write(kAnims, a.Build());
        files.renderer.Root().GetRenderQueue()->SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
    }

    // The position is written before the renderable is created, so the component finds its owner
    // already in place.
    QirGameObject* Fairy(QirGameWorld& world, NuvVector3 at = {}) {
        QirGameObject* object = QirCreateObject(world.GetContext());
        object->GetPositionForWrite() = at;
        QirCreateComponent<QirDaxonRenderableComponent>(object, kModel, NuvVector3{}, 1);
        return object;
    }
    // The flags come in the order in which SetUp added the parts: wings, body, coffee.
    static std::vector<int> Parts(const QirGameObject* object) {
        std::vector<int> out;
        for (const auto& part : object->GetComponent<QirDaxonRenderableComponent>()->GetModel()->GetParts())
            out.push_back(part->m_enabled);
        return out;
    }
    static float StreamTime(QirDaxonAnimationComponent* anim) {
        return anim->GetController()->GetStream()->GetTime();
    }
};

}  // namespace

TEST_F(WorldRenderables, WorldMatrixLeavesScaleOutAndInactiveOwnersAlone) {
    QirGameWorld world(4, nullptr);
    QirGameObject* object = QirCreateObject(world.GetContext());
    object->GetPositionForWrite() = {1, 2, 3};
    NuvQuaternion::FromAxisAngle(object->GetRotationForWrite(), 1.5707963f, NuvVector3{0, 0, 1});
    object->GetScaleForWrite() = {5, 5, 5};
    auto* renderable =
        QirCreateComponent<QirDaxonRenderableComponent>(object, kModel, NuvVector3{0, 1, 0}, 1);
    ASSERT_TRUE(renderable->GetModel());
    EXPECT_EQ(renderable->m_state, 1);

    world.Update(0.0f);
    // The quarter turn takes (1, 0, 0) to (0, 1, 0); adding the position (1, 2, 3) and the offset
    // (0, 1, 0) gives (1, 4, 3). So the offset is added unrotated, and the scale is not applied:
    // with it, y would be 8.
    EXPECT_POINT_NEAR(zovtest::Apply(renderable->GetWorldMatrix().m, {1, 0, 0}), 1, 4, 3);
    // The update that rebuilds the matrix also clears the owner's dirty flag; the inactive case
    // below relies on starting from a cleared flag.
    EXPECT_FALSE(object->m_transformDirty);
    EXPECT_FLOAT_EQ(object->GetScale().x, 5.0f);

    GryRenderQueue& queue = *files.renderer.Root().GetRenderQueue();
    world.Render();
    EXPECT_EQ(queue.GetEntries().size(), 1u) << "without the sponsor only the coffee part is drawn";
    queue.Clear();

    object->m_active = false;
    object->GetPositionForWrite().x = 40.0f;
    world.Update(0.0f);
    EXPECT_TRUE(object->m_transformDirty) << "an inactive owner keeps its dirty flag";
    // The matrix is still the one from before the move: with the owner at x 40 the point would
    // land at (40, 4, 3).
    EXPECT_POINT_NEAR(zovtest::Apply(renderable->GetWorldMatrix().m, {1, 0, 0}), 1, 4, 3);
    world.Render();
    EXPECT_TRUE(queue.GetEntries().empty());

    // The owner is made active again first, so that the state word alone can be what keeps the
    // model out of the queue.
    object->m_active = true;
    renderable->m_state = 2;
    world.Render();
    EXPECT_TRUE(queue.GetEntries().empty()) << "a state word other than 1 is not drawn";

    // A model file that does not exist gives the loader's fallback; the
    // object updates and draws like any other.
    QirGameObject* missing = QirCreateObject(world.GetContext());
    QirCreateComponent<QirDaxonRenderableComponent>(missing, "models/missing.gry", NuvVector3{}, 1);
    QirCreateComponent<QirDaxonAnimationComponent>(missing, 2);
    world.Update(1.0f / 60.0f);
    world.Render();
    queue.Clear();
}

TEST_F(WorldRenderables, AnimationPlaysSetsTimesAndLayers) {
    zovtest::LogCapture log;
    QirGameWorld world(4, nullptr);
    QirGameObject* object = Fairy(world, {-30, 0, 0});
    auto* renderable = object->GetComponent<QirDaxonRenderableComponent>();
    auto* anim = QirCreateComponent<QirDaxonAnimationComponent>(object, 1);
    EXPECT_EQ(anim->GetController(), renderable->GetAnimationRoot()) << "one layer plays on the root";

    EXPECT_FALSE(anim->PlayAnimation(kAnims, "slide", 0.0f, true)) << "not loaded";
    // A set in the global resource set is shared; loading it twice takes one
    // reference, given back with the component.
    auto* shared = new DaxonAnimationDataResource(0, kAnims, kAnims, false);  // joins the global set
    anim->LoadAnimationData(kAnims);
    anim->LoadAnimationData(kAnims);
    EXPECT_EQ(shared->GetReferenceCount(), 1);
    // The set is loaded by now, so this refusal is for the clip name, unlike the one above.
    EXPECT_FALSE(anim->PlayAnimation(kAnims, "jump", 0.0f, true));
    ASSERT_TRUE(anim->PlayAnimation(kAnims, "slide", 0.0f, true));
    world.Update(0.5f);
    const float* nodes = renderable->GetModel()->GetWorldMatrices();
    // After half a second the clip has moved the root node to x 0.4. The matrix is in world space,
    // so the owner's -30 is added and the origin lands at -29.6.
    EXPECT_POINT_NEAR(zovtest::Apply(nodes, {0, 0, 0}), -30 + 0.4f, 0, 0);

    // Normalised time wraps at the clip's end: 1.25 leaves 0.25, and exactly 1 becomes 0 instead
    // of staying on the last frame. The clip lasts one second, so the stream's seconds have the
    // same value.
    anim->SetNormalisedTime(1.25f);
    EXPECT_FLOAT_EQ(StreamTime(anim), 0.25f);
    anim->SetNormalisedTime(1.0f);
    EXPECT_FLOAT_EQ(StreamTime(anim), 0.0f);

    // Queued with its start taken from x = -30: |-30 / 20| wraps to 0.5.
    anim->QueueAnimation(kAnims, "slide", 0, true, QirDaxonAnimationComponent::START_FROM_X);
    object->m_active = false;
    world.Update(0.25f);
    EXPECT_EQ(anim->GetQueuedCount(), 1) << "nothing happens while the owner is inactive";
    object->m_active = true;
    // A step of zero starts the queued clip without advancing it, so the stream's time is exactly
    // the chosen start.
    world.Update(0.0f);
    EXPECT_EQ(anim->GetQueuedCount(), 0);
    EXPECT_FLOAT_EQ(StreamTime(anim), 0.5f);
    // Layer 0 of a one-layer component is its root (the store's preview
    // models play their clip so).
    anim->PlayAnimationOnLayer(kAnims, "slide", 0, 0.0f, true, false);
    EXPECT_FALSE(log.Contains("no layer 0"));
    EXPECT_FLOAT_EQ(StreamTime(anim), 0.0f);
    // The clip has only just been started, and it loops, so its layer must not count as finished.
    EXPECT_FALSE(anim->IsLayerFinished(0));

    QirGameObject* layered = Fairy(world);
    auto* layers = QirCreateComponent<QirDaxonAnimationComponent>(layered, 2);
    auto* root = layered->GetComponent<QirDaxonRenderableComponent>()->GetAnimationRoot();
    // With two layers each one has its own controller as a child of the root, and GetController
    // gives that of layer 0, not the root as in the one-layer case.
    ASSERT_EQ(root->GetChildCount(), 2u);
    EXPECT_EQ(layers->GetController(), root->GetChild(0));
    layers->LoadAnimationData(kAnims);
    layers->PlayAnimationOnLayer(kAnims, "slide", 1, 0.0f, false, true);
    const GryAnimStream* reversed = root->GetChild(1)->GetStream();
    ASSERT_TRUE(reversed);
    EXPECT_FLOAT_EQ(reversed->GetTime(), 1.0f) << "reverse starts from the clip's end";
    // The speed of -1 is what runs the clip backwards from its end at one second towards zero.
    EXPECT_FLOAT_EQ(root->GetChild(1)->m_speed, -1.0f);
    // Two layers have the indices 0 and 1, so 2 is just out of range: it is logged and the call
    // does nothing more that the test looks for.
    layers->PlayAnimationOnLayer(kAnims, "slide", 2, 0.0f, false, false);
    EXPECT_TRUE(log.Contains("no layer 2 of 2"));
    // An index below the range counts as finished, so a caller that waits for such a layer doesn't
    // wait for ever.
    EXPECT_TRUE(layers->IsLayerFinished(-1));
    // Layer 1 plays once and in reverse, and no update has run since it started, so it still has
    // the whole clip ahead of it.
    EXPECT_FALSE(layers->IsLayerFinished(1));

    // Each component holds one reference however often it loaded the set: two objects make two,
    // and destroying them one by one brings the count to 1 and then 0. At zero the data is
    // unloaded, while the resource object can still be asked.
    world.DestroyObject(object, 1);
    EXPECT_EQ(shared->GetReferenceCount(), 1) << "the layered object still holds it";
    world.DestroyObject(layered, 1);
    EXPECT_EQ(shared->GetReferenceCount(), 0);
    EXPECT_FALSE(shared->IsLoaded());
}

TEST_F(WorldRenderables, FairyPartsFollowTheSponsorFlagOnEveryObjectOfTheModel) {
    zovtest::SponsorPromotionDouble sponsor;
    QirGameWorld world(4, nullptr);
    QirGameObject* a = Fairy(world);
    QirGameObject* b = Fairy(world);
    // The two objects have separate models made from one file, so equal flags below can't come
    // from both pointing at the same one.
    ASSERT_NE(a->GetComponent<QirDaxonRenderableComponent>()->GetModel(),
              b->GetComponent<QirDaxonRenderableComponent>()->GetModel());
    const std::vector<int> plain{0, 0, 1}, sponsored{1, 1, 0};  // wings, body, coffee
    EXPECT_EQ(Parts(a), plain);
    EXPECT_EQ(Parts(b), plain);

    // No world update follows: the change has to reach models that already exist during the call
    // itself.
    sponsor.Set(true);
    EXPECT_EQ(Parts(a), sponsored);
    EXPECT_EQ(Parts(b), sponsored);

    // The sponsored state has just turned the coffee part off on both objects, so a 1 on b can
    // only come from this call on a.
    a->GetComponent<QirDaxonRenderableComponent>()->SetPartsVisible("coffee", true);
    EXPECT_EQ(Parts(b)[2], 1) << "the flag belongs to the model";
}

TEST_F(WorldRenderables, WarmUpDrawsLiveQueuedModelsAndClearsOnce) {
    QirGameWorld world(4, nullptr);
    QirGameObject* live = Fairy(world);
    QirGameObject* dead = Fairy(world);
    world.QueueForWarmUp(live);
    world.QueueForWarmUp(dead);
    // An object may be destroyed between queueing and warm-up; its entry must then be skipped, and
    // the live one still drawn.
    world.DestroyObject(dead, 1);

    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    world.WarmUpQueuedModels();
    EXPECT_GT(calls.Count("glDrawElements"), 0);
    EXPECT_EQ(calls.Count("glClear"), 1);
    EXPECT_EQ(world.GetWarmUpCount(), 0);

    // Only objects destroyed since they were queued: the list is empty, and
    // the warm-up takes every model the renderer holds (here one held apart
    // from any object), as one without a list does.
    world.QueueForWarmUp(nullptr);
    world.DestroyObject(live, 1);
    world.QueueForWarmUp(live);
    GryModelDesc desc;
    desc.name = kModel;
    // This pointer keeps the model loaded through both warm-ups below, so their draw counts are
    // taken over the same models.
    const std::shared_ptr<GryModel> held =
        GryContext::GetInstance()->GetResourceManager()->Load<GryModel>(GryHashedString(kModel, 1), desc);
    ASSERT_TRUE(held);
    // The earlier warm-up's calls are dropped so that each count below belongs to one warm-up
    // alone.
    calls.Reset();
    world.WarmUpQueuedModels();
    const int drawn = calls.Count("glDrawElements");
    EXPECT_EQ(calls.Count("glClear"), 1);
    EXPECT_EQ(world.GetWarmUpCount(), 0);
    calls.Reset();
    // A warm-up with no list at all gives the number of draws to compare with.
    WarmUpModels(GryContext::GetInstance()->GetRenderInterface(), nullptr);
    // Without this check two warm-ups that both drew nothing would pass the comparison.
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(calls.Count("glDrawElements"), drawn);
    // The recorder points at a local log, so it is taken out before that log goes away.
    GryGL::SetRecorder(nullptr);
}

TEST_F(WorldRenderables, ModelEmittersFeedParticlesTheWorldAdvancesAndDraws) {
    // A model with one looping emitter (10 a second after 0.25 s) of the
    // system "sparks", on an object of a world.
    zovtest::ParticleSystemDesc sparks;
    sparks.name = "sparks";
    sparks.counts[0] = 100;
    // Five seconds is ten times the simulated half second, so no particle dies before the live
    // count is read.
    sparks.lifetime = 5.0f;
    GryContainerWriter w = zovtest::ParticleWriter();
    w.AddParticleSystem(sparks);
    w.AddEmitter(zovtest::LoopingEmitter("sparks", 10.0f, 0.25f));
    files.Write("models/sparks.gry", w.BuildFile());

    QirGameWorld world(4, nullptr);
    QirGameObject* object = QirCreateObject(world.GetContext());
    auto* renderable =
        QirCreateComponent<QirDaxonRenderableComponent>(object, "models/sparks.gry", NuvVector3{}, 1);
    ASSERT_NE(renderable->GetInstance(), nullptr);
    ASSERT_EQ(renderable->GetInstance()->GetParticleEmitters().size(), 1u);
    std::shared_ptr<GryParticleSystem> system =
        GryContext::GetInstance()->GetParticleSystems()->Find("sparks");
    ASSERT_NE(system, nullptr);
    // The component found the system by name and gave it the world's main camera; the test sets no
    // camera itself.
    EXPECT_EQ(system->GetCamera(), world.GetContext()->mainCamera);

    // Particles come at 0.25 s and then every 0.1 s, so the fourth is due at 0.55 s. Stopping at
    // 0.5 s keeps the count clear of rounding on either side.
    for (int step = 0; step < 30; ++step) world.Update(1.0f / 60.0f);  // 0.5 s
    EXPECT_EQ(system->GetLiveCount(), 3u) << "at 0.25, 0.35 and 0.45 s";

    GryRenderQueue& queue = *GryContext::GetInstance()->GetRenderQueue();
    // The queue is emptied first so that a match below can only come from this one Render.
    queue.Clear();
    world.Render();
    bool submitted = false;
    for (const auto& entry : queue.GetEntries()) submitted |= entry.renderable == system.get();
    EXPECT_TRUE(submitted);
    queue.Clear();
}
