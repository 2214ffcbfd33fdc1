// Model instances: node transforms composed from animatables, visibility,
// when world matrices are recomputed, and an animated model drawn.
#include <gtest/gtest.h>

#include <cmath>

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

        GryAnimDataWriter a;
        GryAnimDataWriter::KeyedDesc slide;
        slide.id = 1;
        slide.components = 3;
        slide.times = {0, 1};
        slide.values = {0, 0, 0, 0.8f, 0, 0};
        const int spin = a.AddKeyed(Keys(2, 3, {{0, 0}, {1, 90}}));
        a.AddClip("slide", 0, 1, {a.AddKeyed(slide)});
        a.AddClip("spin", 0, 1, {spin});
        anims = LoadAnimation("anims/rig.anim", a);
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
