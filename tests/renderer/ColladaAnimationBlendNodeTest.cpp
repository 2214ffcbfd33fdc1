// Blend trees: cross-fade weights and what blends, playing speed, layers.
#include <gtest/gtest.h>

#include "AnimationFixture.h"

using namespace zovtest;
using W = GryAnimDataWriter;

namespace {

// One node with translate (id 1), visibility (id 2) and morph weights (id 3).
// Clips: "a" holds x = 10 and hides the node, "b" holds x = 20, "c" moves y
// from 0 to 1 and "d" holds x = 30 and y = 5.
class BlendTree : public AnimationFiles {
protected:
    void SetUp() override {
        AnimationFiles::SetUp();
        UseOneNode({MakeAnimatable(0, 1, 0, {0, 0, 0}), MakeAnimatable(7, 2, 0, {1}),
                    MakeAnimatable(9, 3, 0, {0.25f})});
        W w;
        w.AddClip("a", 0, 1, {w.AddConstant(1, 0, 10), w.AddConstant(2, 0, 0), w.AddConstant(3, 0, 1)});
        w.AddClip("b", 0, 1, {w.AddConstant(1, 0, 20), w.AddConstant(3, 0, 1)});
        w.AddClip("c", 0, 1, {w.AddKeyed(Keys(1, 1, {{0, 0}, {1, 1}}))});
        w.AddClip("d", 0, 1, {w.AddConstant(1, 0, 30), w.AddConstant(1, 1, 5)});
        anims = LoadAnimation("anims/blend.anim", w);
    }
    void Frame(ColladaAnimationBlendNode& root, float dt) {
        root.Update(dt);
        instance->ApplyAnimation(&root);
    }
    const GryAnimatable& Live(size_t i) { return instance->GetAnimatable(i); }

    DaxonAnimationDataResource* anims = nullptr;
};

TEST_F(BlendTree, CrossFadeWeightsBlendTransformsOnly) {
    ColladaAnimationBlendNode node(instance.get());
    EXPECT_TRUE(node.IsFinished()) << "no stream";
    node.PlayClipByName(anims, "a", 0.5f, true);
    Frame(node, 0.1f);
    EXPECT_EQ(Live(0).value[0], 10.0f);
    EXPECT_EQ(Live(1).value[0], 0.0f);
    EXPECT_EQ(Live(1).flags, GryAnimatable::kFlagConstant | GryAnimatable::kFlagWritten)
        << "no fade: in place";

    node.PlayClipByName(anims, "b", 0.5f, true);
    Frame(node, 0.25f);
    ASSERT_EQ(node.GetFadingCount(), 1u);
    EXPECT_FLOAT_EQ(node.GetFadingWeight(0), 0.5f);
    EXPECT_FLOAT_EQ(Live(0).value[0], 15.0f);
    // Visibility and morph weights keep their rest values while fading, unmarked.
    EXPECT_EQ(Live(1).value[0], 1.0f);
    EXPECT_EQ(Live(1).flags, 0);
    EXPECT_EQ(Live(2).value[0], 0.25f);

    // Three streams: a fading under b fading under d.
    node.PlayClipByName(anims, "d", 1.0f, true);
    Frame(node, 0.125f);  // a at 0.25, b at 0.875
    ASSERT_EQ(node.GetFadingCount(), 2u);
    // a and b mix by 1 - 0.25 = 0.75 -> 17.5; d mixes in by 1 - 0.875 -> 19.0625.
    EXPECT_NEAR(Live(0).value[0], 17.5f + 0.125f * (30.0f - 17.5f), 1e-4f);
    EXPECT_NEAR(Live(0).value[1], 0.125f * 5.0f, 1e-4f);

    Frame(node, 0.25f);
    EXPECT_EQ(node.GetFadingCount(), 1u) << "a reached 0 and went";
    node.PlayClipByName(anims, "a", 0.0f, true);
    EXPECT_EQ(node.GetFadingCount(), 1u) << "no fade time: the old stream goes at once";
    node.StopAll();
    EXPECT_EQ(node.GetFadingCount(), 0u);
    EXPECT_EQ(instance->ApplyAnimation(&node), 0u);
}

TEST_F(BlendTree, SpeedDrivesOnlyTheCurrentStream) {
    ColladaAnimationBlendNode node(instance.get());
    node.PlayClipByName(anims, "c", 0.0f, false);
    Frame(node, 0.5f);
    GryAnimStream* fading = node.GetStream();
    GryAnimStream* current = node.PlayClipByName(anims, "c", 1.0f, false) ? node.GetStream() : nullptr;
    ASSERT_TRUE(current);
    current->SetNormalizedTime(1.0f);
    node.m_speed = -1.0f;
    Frame(node, 0.25f);
    EXPECT_FLOAT_EQ(fading->GetTime(), 0.75f);
    EXPECT_FLOAT_EQ(current->GetTime(), 0.75f);
    EXPECT_FALSE(node.IsFinished());
    node.m_speed = 1.0f;
    Frame(node, 0.5f);
    EXPECT_TRUE(node.IsFinished());
}

TEST_F(BlendTree, LayersEvaluateInOrderAndTheLastWriterWins) {
    auto* root = new ColladaAnimationBlendNode(instance.get());
    auto* body = new ColladaAnimationBlendNode(instance.get());
    auto* mane = new ColladaAnimationBlendNode(instance.get());
    root->AddChild(body);
    root->AddChild(mane);
    body->PlayClipByName(anims, "d", 0.0f, true);  // x = 30, y = 5
    mane->PlayClipByName(anims, "b", 0.0f, true);  // x = 20
    Frame(*root, 0.1f);
    EXPECT_EQ(Live(0).value[0], 20.0f);
    EXPECT_EQ(Live(0).value[1], 5.0f);

    // Before any update only the first child counts; a stream on a node with
    // children is ignored.
    root->PlayClipByName(anims, "a", 0.0f, true);
    ColladaAnimationBlendNode fresh(instance.get());
    fresh.AddChild(body);
    fresh.AddChild(mane);
    instance->ApplyAnimation(&fresh);
    EXPECT_EQ(Live(0).value[0], 30.0f);
    fresh.RemoveChild(1);
    fresh.RemoveChild(0);
    EXPECT_EQ(fresh.GetChildCount(), 0u);

    root->RemoveChild(0);
    Frame(*root, 0.1f);
    EXPECT_EQ(Live(0).value[0], 20.0f);
    EXPECT_EQ(Live(0).value[1], 0.0f);
    delete body;
    delete root;  // deletes mane
}

}  // namespace
