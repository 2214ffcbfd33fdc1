// Model instances: node transforms composed from animatables, visibility,
// when world matrices are recomputed, and an animated model drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "AnimationFixture.h"

using namespace zovtest;

namespace {

class ModelInstance : public AnimationFiles {};

struct ComposeCase {
    const char* what;
    std::vector<Animatable> animatables;  // on nodes "a" (0) and "b" (1)
    NuvVector3 point;                     // in node a's space
    NuvVector3 expected;                  // in world space
};

TEST_F(ModelInstance, ComposesEachNodesTransformListOutermostFirst) {
    const ComposeCase cases[] = {
        {"translate stored before a rotation applies after it",
         {MakeAnimatable(0, 1, 0, {1, 0, 0}), MakeAnimatable(1, 2, 0, {0, 0, 1, 90})},
         {1, 0, 0},
         {1, 1, 0}},
        {"scale stored before a translation applies after it",
         {MakeAnimatable(4, 1, 0, {2, 2, 2}), MakeAnimatable(0, 2, 0, {1, 0, 0})},
         {1, 0, 0},
         {4, 0, 0}},
        {"rotation about a pivot keeps the pivot",
         {MakeAnimatable(3, 1, 0, {90, 0, 0, 1, 0, 0})},
         {1, 0, 0},
         {1, 0, 0}},
        {"rotation about a pivot turns other points about it",
         {MakeAnimatable(3, 1, 0, {90, 0, 0, 1, 0, 0})},
         {2, 0, 0},
         {1, 1, 0}},
        {"three angles: the last turns about x", {MakeAnimatable(2, 1, 0, {0, 0, 90})}, {0, 1, 0}, {0, 0, 1}},
        {"scale about a pivot", {MakeAnimatable(5, 1, 0, {2, 2, 2, 1, 0, 0})}, {2, 0, 0}, {3, 0, 0}},
        {"matrix as stored",
         {MakeAnimatable(6, 1, 0, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1})},
         {1, 0, 0},
         {5, 1, 0}},
        {"a node met again restarts from rest",
         {MakeAnimatable(0, 1, 0, {1, 0, 0}), MakeAnimatable(0, 2, 1, {7, 0, 0}),
          MakeAnimatable(0, 3, 0, {0, 2, 0})},
         {0, 0, 0},
         {0, 2, 0}},
    };
    int file = 0;
    for (const ComposeCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = LoadModel("models/compose" + std::to_string(file++) + ".gry",
                               NodesWithAnimatables({{"a", -1}, {"b", -1}}, c.animatables));
        GryModelInstance instance(model);
        EXPECT_EQ(instance.ApplyAnimation(nullptr), 0u);
        instance.UpdateNodes(NuvMatrix4());
        EXPECT_TRUE(instance.WasUpdated());
        EXPECT_POINT_NEAR(Apply(model->GetWorldMatrices(), c.point), c.expected.x, c.expected.y,
                          c.expected.z);
    }
}

TEST_F(ModelInstance, VisibilityBelowHalfHidesTheNodeAndItsSubtree) {
    // root -> arm -> hand, and a second root "tail".
    auto model =
        LoadModel("models/vis.gry",
                  NodesWithAnimatables({{"root", -1}, {"arm", 0}, {"hand", 1}, {"tail", -1}},
                                       {MakeAnimatable(7, 1, 0, {0.5f}), MakeAnimatable(7, 2, 1, {0.0f}),
                                        MakeAnimatable(7, 3, 3, {0.49f})}));
    GryModelInstance instance(model);
    instance.ApplyAnimation(nullptr);
    instance.UpdateNodes(NuvMatrix4());
    EXPECT_TRUE(model->IsNodeVisible(0)) << "exactly 0.5 stays visible";
    EXPECT_FALSE(model->IsNodeVisible(1));
    EXPECT_FALSE(model->IsNodeVisible(2)) << "hidden through its parent";
    EXPECT_FALSE(model->IsNodeVisible(3));

    // Animation moves the value above the threshold for this frame only.
    instance.GetAnimatable(1).value[0] = 1.0f;
    instance.UpdateNodes(NuvMatrix4());
    EXPECT_TRUE(model->IsNodeVisible(2));
    instance.ApplyAnimation(nullptr);
    instance.UpdateNodes(NuvMatrix4());
    EXPECT_FALSE(model->IsNodeVisible(2));
}

TEST_F(ModelInstance, WorldMatricesFollowTheRootOnlyWhenSomethingChanged) {
    NuvMatrix4 moved = NuvMatrix4::Translation(5, 0, 0);
    {
        // No animatables: nothing changes unless the caller says the root moved.
        auto model = LoadModel("models/still.gry", NodesWithAnimatables({{"root", -1}}, {}));
        GryModelInstance instance(model);
        instance.ApplyAnimation(nullptr);
        instance.UpdateNodes(moved);
        EXPECT_FALSE(instance.WasUpdated());
        EXPECT_POINT_NEAR(Apply(model->GetWorldMatrices(), {0, 0, 0}), 0, 0, 0);
        instance.UpdateNodes(moved, true);
        EXPECT_TRUE(instance.WasUpdated());
        EXPECT_POINT_NEAR(Apply(model->GetWorldMatrices(), {0, 0, 0}), 5, 0, 0);
    }
    // Only a hidden node is animated: no change either.
    auto model = LoadModel("models/hidden.gry",
                           NodesWithAnimatables({{"root", -1}}, {MakeAnimatable(7, 1, 0, {0.0f}),
                                                                 MakeAnimatable(0, 2, 0, {1, 0, 0})}));
    GryModelInstance instance(model);
    instance.ApplyAnimation(nullptr);
    instance.UpdateNodes(moved);
    EXPECT_FALSE(instance.WasUpdated());
}

TEST_F(ModelInstance, IndexListsOutsideTheModelAreIgnored) {
    // Node 9 does not exist; an animatable without indices names no node.
    Animatable none = MakeAnimatable(0, 2, 0, {3, 0, 0});
    none.indices.clear();
    auto model = LoadModel("models/bad.gry",
                           NodesWithAnimatables({{"root", -1}}, {MakeAnimatable(0, 1, 9, {1, 0, 0}), none,
                                                                 MakeAnimatable(7, 3, -1, {0.0f})}));
    GryModelInstance instance(model);
    instance.ApplyAnimation(nullptr);
    instance.UpdateNodes(NuvMatrix4());
    EXPECT_TRUE(model->IsNodeVisible(0));
    EXPECT_POINT_NEAR(Apply(model->GetWorldMatrices(), {0, 0, 0}), 0, 0, 0);
}

// Clip "slide" moves animatable 1 (a translation) from 0 to 0.8 along x over
// one second; clip "spin" turns animatable 2 (a rotation about an axis) by 90
// degrees.
GryAnimDataWriter SlideAndSpin() {
    GryAnimDataWriter a;
    GryAnimDataWriter::KeyedDesc slide;
    slide.id = 1;
    slide.components = 3;
    slide.times = {0, 1};
    slide.values = {0, 0, 0, 0.8f, 0, 0};
    const int spin = a.AddKeyed(Keys(2, 3, {{0, 0}, {1, 90}}));
    a.AddClip("slide", 0, 1, {a.AddKeyed(slide)});
    a.AddClip("spin", 0, 1, {spin});
    return a;
}

// The same rig twice, each instance on a model of its own: one instance
// keeps what its last update worked out, the other composes everything anew
// each frame. root -> arm (offset matrix) -> hand, and a second root "tail";
// root translates (id 1) and turns (id 2), arm translates (id 3) and has a
// visibility (id 4), hand scales (id 5). Clip "slide" moves root along x
// over a second, clip "spin" turns it.
class CachedComposition : public AnimationFiles {
protected:
    struct Side {
        std::shared_ptr<GryModel> model;
        std::unique_ptr<GryModelInstance> instance;
        ColladaAnimationBlendNode* tree = nullptr;  // owned by the instance's user
    };
    void SetUp() override {
        AnimationFiles::SetUp();
        GryContainerWriter w;
        const float offset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -2, 0, 1};
        const int root = w.AddNode("root", -1, kIdentity);
        const int arm = w.AddNode("arm", root, kIdentity, offset);
        const int hand = w.AddNode("hand", arm, kIdentity);
        w.AddNode("tail", -1, kIdentity);
        w.AddAnimatable(MakeAnimatable(0, 1, int16_t(root), {0, 0, 0}));
        w.AddAnimatable(MakeAnimatable(1, 2, int16_t(root), {0, 0, 1, 0}));
        w.AddAnimatable(MakeAnimatable(0, 3, int16_t(arm), {1, 0, 0}));
        w.AddAnimatable(MakeAnimatable(7, 4, int16_t(arm), {1}));
        w.AddAnimatable(MakeAnimatable(4, 5, int16_t(hand), {1, 1, 1}));
        anims = LoadAnimation("anims/cached.anim", SlideAndSpin());
        for (int k = 0; k < 2; ++k) {
            sides[k].model = LoadModel("models/cached" + std::to_string(k) + ".gry", w);
            sides[k].instance = std::make_unique<GryModelInstance>(sides[k].model);
        }
    }
    void TearDown() override {
        for (Side& side : sides) {
            delete side.tree;
            side.instance.reset();
            side.model.reset();
        }
        AnimationFiles::TearDown();
    }

    DaxonAnimationDataResource* anims = nullptr;
    Side sides[2];  // [0] keeps its composition, [1] recomposes every frame
};

TEST_F(CachedComposition, KeptResultsEqualAFullRecompositionFrameByFrame) {
    using Step = std::function<void(Side&)>;
    auto value = [](uint32_t id, int component, float v) {
        return [=](Side& side) {
            const int index = side.instance->FindAnimatable(id);
            ASSERT_GE(index, 0);
            side.instance->GetAnimatable(size_t(index)).value[component] = v;
        };
    };
    auto play = [&](const char* clip) {
        return [=, this](Side& side) {
            if (!side.tree) side.tree = new ColladaAnimationBlendNode(side.instance.get());
            ASSERT_TRUE(side.tree->PlayClipByName(anims, clip, 0.0f, true));
        };
    };
    auto advance = [](float dt) {
        return [=](Side& side) {
            if (side.tree) side.tree->Update(dt);
        };
    };
    const Step none = [](Side&) {};
    const NuvMatrix4 still, moved = NuvMatrix4::Translation(0, 3, 0);
    struct Frame {
        const char* what;
        Step before;  // before ApplyAnimation (the tree)
        Step after;   // after it (values written as animation would)
        const NuvMatrix4* root;
        bool rootMoved;
    };
    const Frame frames[] = {
        {"first frame", none, none, &still, false},
        {"no change", none, none, &still, false},
        {"no change, caller says the root moved", none, none, &still, true},
        {"the root moves", none, none, &moved, true},
        {"the root moves without the caller saying so", none, none, &still, false},
        {"a transform changes", none, value(5, 0, 2.0f), &still, false},
        {"the same changed transform again", none, value(5, 0, 2.0f), &still, false},
        {"the parent changes: children follow", none, value(1, 1, 0.5f), &still, false},
        {"the parent turns", none, value(2, 3, 30.0f), &still, false},
        {"a parent hidden keeps its subtree's matrices", none, value(4, 0, 0.0f), &still, false},
        {"hidden and the parent moves", none, value(4, 0, 0.0f), &moved, true},
        {"hidden, nothing else changes", none, value(4, 0, 0.0f), &moved, false},
        {"shown again", none, none, &moved, false},
        {"an animation starts", play("slide"), none, &still, false},
        {"animation time moves", advance(0.25f), none, &still, false},
        {"animation time stands", advance(0.0f), none, &still, false},
        {"animation time moves again", advance(0.5f), none, &still, false},
        {"the animation switches", play("spin"), none, &still, false},
        {"the switched animation moves", advance(0.3f), none, &still, false},
        {"the switched animation stands", advance(0.0f), none, &still, true},
    };
    const size_t nodes = sides[0].model->GetNodeCount();
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.what);
        for (int k = 0; k < 2; ++k) {
            Side& side = sides[k];
            frame.before(side);
            side.instance->ApplyAnimation(side.tree);
            frame.after(side);
            if (k == 1) side.instance->ForgetComposition();
            side.instance->UpdateNodes(*frame.root, frame.rootMoved);
        }
        EXPECT_EQ(sides[0].instance->WasUpdated(), sides[1].instance->WasUpdated());
        for (Side& side : sides) side.instance->ClearUpdated();
        EXPECT_EQ(
            std::memcmp(sides[0].model->GetLocalMatrices(), sides[1].model->GetLocalMatrices(), nodes * 64),
            0);
        EXPECT_EQ(
            std::memcmp(sides[0].model->GetWorldMatrices(), sides[1].model->GetWorldMatrices(), nodes * 64),
            0);
        for (size_t n = 0; n < nodes; ++n)
            EXPECT_EQ(sides[0].model->IsNodeVisible(int(n)), sides[1].model->IsNodeVisible(int(n))) << n;
    }
    // The world matrices are the rig's: root slid and turned, arm 1 out with
    // its offset (-2 in y) applied, hand under arm without it.
    const float* world = sides[0].model->GetWorldMatrices();
    const NuvVector3 armAt = Apply(world + 16, {0, 2, 0});
    const NuvVector3 handAt = Apply(world + 32, {0, 0, 0});
    EXPECT_NEAR(armAt.x, handAt.x, 1e-4f);
    EXPECT_NEAR(armAt.y, handAt.y, 1e-4f);
}

TEST_F(CachedComposition, AHiddenNodesOffsetIsNotAppliedAgainOnEachUpdate) {
    Side& side = sides[0];
    side.instance->ApplyAnimation(nullptr);
    side.instance->UpdateNodes(NuvMatrix4());
    float before[16];
    std::memcpy(before, side.model->GetWorldMatrices() + 16, 64);
    for (int frame = 0; frame < 3; ++frame) {
        side.instance->ApplyAnimation(nullptr);
        side.instance->GetAnimatable(size_t(side.instance->FindAnimatable(4))).value[0] = 0.0f;
        side.instance->UpdateNodes(NuvMatrix4::Translation(0, float(frame), 0), true);
        EXPECT_TRUE(side.instance->WasUpdated());
    }
    EXPECT_EQ(std::memcmp(before, side.model->GetWorldMatrices() + 16, 64), 0)
        << "the hidden arm keeps its last world matrix, offset once";
}

// A rig of a body on "root" and a blade on "blade" (0.4 out along x): root
// translates (id 1) and turns about z (id 2). Clip "slide" moves the root
// from 0 to 0.8 along x over one second; clip "spin" turns it 90 degrees.
// The front camera shows x and y from -1 to 1.
class AnimatedModel : public AnimationFiles {
protected:
    void SetUp() override {
        AnimationFiles::SetUp();
        WriteColourShaders(files);
        GryContainerWriter w;
        const int root = w.AddNode("root", -1, kIdentity);
        const int blade = w.AddNode("blade", root, kIdentity);
        const int red = w.AddMaterial(ColourMaterial("red", 1, 0, 0, 1, false));
        const int green = w.AddMaterial(ColourMaterial("green", 0, 1, 0, 1, false));
        const int square = w.AddMesh(Square("square", 0.1f, 0.0f));
        w.AddPart("body", square, red, root);
        w.AddPart("blade", square, green, blade);
        w.AddAnimatable(MakeAnimatable(0, 1, int16_t(root), {0, 0, 0}));
        w.AddAnimatable(MakeAnimatable(1, 2, int16_t(root), {0, 0, 1, 0}));
        w.AddAnimatable(MakeAnimatable(0, 3, int16_t(blade), {0.4f, 0, 0}));
        model = LoadModel("models/rig.gry", w);

        anims = LoadAnimation("anims/rig.anim", SlideAndSpin());
    }
    void Frame(ColladaAnimationBlendNode& tree, GryModelInstance& instance, float dt) {
        tree.Update(dt);
        instance.ApplyAnimation(&tree);
        instance.UpdateNodes(NuvMatrix4());
    }

    DaxonAnimationDataResource* anims = nullptr;
};

TEST_F(AnimatedModel, PlaysALoopingClipAndACrossFadeAndDrawsTheResult) {
    GryModelInstance instance(model);
    auto* tree = new ColladaAnimationBlendNode(&instance);
    ASSERT_TRUE(tree->PlayClipByName(anims, "slide", 0.0f, true));
    Frame(*tree, instance, 1.5f);  // loops once, to 0.5
    const float* world = model->GetWorldMatrices();
    EXPECT_POINT_NEAR(Apply(world, {0, 0, 0}), 0.4f, 0, 0);
    EXPECT_POINT_NEAR(Apply(world + 16, {0, 0, 0}), 0.8f, 0, 0);

    // Body at x = 0.4 (red), blade at x = 0.8 (green), nothing at the origin.
    auto capture = DrawModelFrame(files, *model);
    ASSERT_TRUE(capture);
    auto column = [](float x) { return int((x + 1.0f) / 2.0f * 1136.0f); };
    ExpectPixelNear(*capture, column(0.4f), 320, 255, 0, 0);
    ExpectPixelNear(*capture, column(0.8f), 320, 0, 255, 0);
    ExpectPixelNear(*capture, column(0), 320, 128, 128, 128);

    // Cross-fade to "spin" over 0.5 s; a quarter second in, each clip has
    // weight 0.5: slide (at 0.75) gives x = 0.6, spin (at 0.25) 22.5 degrees.
    tree->PlayClipByName(anims, "spin", 0.5f, true);
    Frame(*tree, instance, 0.25f);
    ASSERT_EQ(tree->GetFadingCount(), 1u);
    EXPECT_FLOAT_EQ(tree->GetFadingWeight(0), 0.5f);
    const float angle = 11.25f * 0.017453292f;
    EXPECT_POINT_NEAR(Apply(world, {0, 0, 0}), 0.3f, 0, 0);
    EXPECT_POINT_NEAR(Apply(world, {1, 0, 0}), 0.3f + std::cos(angle), std::sin(angle), 0);
    EXPECT_POINT_NEAR(Apply(world + 16, {0, 0, 0}), 0.3f + 0.4f * std::cos(angle), 0.4f * std::sin(angle), 0);

    // The fade ends: spin alone, at 0.5 s, from the rest translation.
    Frame(*tree, instance, 0.25f);
    EXPECT_EQ(tree->GetFadingCount(), 0u);
    EXPECT_POINT_NEAR(Apply(world + 16, {0, 0, 0}), 0.4f * std::cos(45 * 0.017453292f),
                      0.4f * std::sin(45 * 0.017453292f), 0);
    delete tree;
}

}  // namespace
