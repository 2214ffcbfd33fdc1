/*
 * Builds small trees of UI nodes and checks how they are placed, coloured, hit tested, selected,
 * searched, cloned and fed with input. Where a test reads absolute positions, world matrices,
 * final colours or resolved blend modes through the manager, it adds the root and calls SyncUpdate
 * first, and calls it again after changing the tree. The path, loop and clone tests use no manager
 * and delete their trees themselves. The shared handler records nothing until a test installs it,
 * and its records are cleared after AddRoot so that only the calls under test are compared.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "NuvUIListBox.h"
#include "UITestSupport.h"
#include "ZovLogCapture.h"

using uitest::MakeNode;
using uitest::RecordingHandler;

namespace {

// GoogleTest builds a new fixture for each test, so roots and handler records never carry over
// from one test to the next.
class UINodeTest : public ::testing::Test {
protected:
    NuvUIManager manager{0, 8};
    RecordingHandler handler;
};

}  // namespace

TEST_F(UINodeTest, PositionsFollowAnchorDrawPointAndScale) {
    NuvUINode* root = MakeNode("root", 200, 100);
    root->SetPosition({10, 20, 0});
    NuvUINode* child = MakeNode("child", 40, 20);
    child->SetAnchor({1, 1, 0});           // the parent's bottom-right corner
    child->SetDrawPoint({0.5f, 0.5f, 0});  // centred there
    child->SetScale({2, 2, 1});
    root->AddChild(child);
    NuvUINode* absolute = MakeNode("absolute", 10, 10);
    absolute->SetTransformMode(NuvUITypes::TRANSFORM_ABSOLUTE);
    absolute->SetPosition({5, 5, 0});
    child->AddChild(absolute);
    manager.AddRoot(root);
    manager.SyncUpdate();

    // 10 + 200 - 0.5 * 40 * 2 = 170; 20 + 100 - 0.5 * 20 * 2 = 100.
    EXPECT_FLOAT_EQ(child->GetAbsolutePosition().x, 170.0f);
    EXPECT_FLOAT_EQ(child->GetAbsolutePosition().y, 100.0f);
    // The hit rectangle is in the node's own unscaled units and starts at zero: it stays 40 by 20
    // although the node is scaled by 2 and sits at (170, 100). The initialiser gives the vertical
    // pair first, then the horizontal one.
    EXPECT_EQ(child->GetHitRect(), (NuvRect<int32_t>{0, 20, 0, 40}));
    // The parent's 170 is not added: an absolute node's position is taken as it stands.
    EXPECT_FLOAT_EQ(absolute->GetAbsolutePosition().x, 5.0f);

    // A relative node without a parent is placed like an absolute one.
    NuvUINode loose;
    loose.SetPosition({7, 8, 0});
    // No manager updates this node, so UpdatePosition has to be called by hand before the result
    // can be read.
    loose.UpdatePosition(true);
    EXPECT_FLOAT_EQ(loose.GetAbsolutePosition().x, 7.0f);
    EXPECT_FLOAT_EQ(loose.GetAbsolutePosition().y, 8.0f);
}

TEST_F(UINodeTest, WorldTransformRotatesAboutTheCentreThenScalesAndMoves) {
    NuvUINode* root = MakeNode("root", 100, 100);
    root->SetPosition({100, 0, 0});
    NuvUINode* child = MakeNode("child", 20, 10);
    child->SetPosition({10, 0, 0});
    child->SetRotationDegreesZ(90.0f);
    root->AddChild(child);
    manager.AddRoot(root);
    manager.SyncUpdate();

    // The centre (10, 5) stays put under the rotation; the local origin turns
    // about it, then moves by the offset (10, 0) and the parent's (100, 0).
    const NuvMatrix4& w = child->GetWorldTransform();
    NuvVector3 centre, origin;
    NuvMatrix4::TransformPoint(centre, w, NuvVector3{10, 5, 0});
    NuvMatrix4::TransformPoint(origin, w, NuvVector3{0, 0, 0});
    EXPECT_NEAR(centre.x, 120.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 5.0f, 1e-4f);
    // Seen from the centre, the origin lies at (-10, -5). The quarter turn takes that to (5, -10),
    // hence to (15, -5), and the offsets 10 and 100 bring it to (125, -5). A turn the other way
    // would end at (115, 15), so this also fixes the direction of rotation.
    EXPECT_NEAR(origin.x, 125.0f, 1e-4f);
    EXPECT_NEAR(origin.y, -5.0f, 1e-4f);
    EXPECT_NEAR(child->GetRotationDegreesZ(), 90.0f, 1e-3f);

    // Read back with no SyncUpdate in between: the rotation getters follow the setter at once, and
    // a negative angle comes back negative instead of as 330.
    child->SetRotationDegreesZ(-30.0f);
    EXPECT_NEAR(child->GetRotationDegreesZ(), -30.0f, 1e-3f);
    // GetRotation gives a quaternion, whose z is the sine of half the angle: -30 degrees gives
    // sin(-15 degrees), about -0.2588.
    EXPECT_NEAR(child->GetRotation().z, std::sin(-15.0f * NUV_PI / 180.0f), 1e-6f);
}

TEST_F(UINodeTest, ColourCombinesWithTheParentAndOnlyAlphaSetsTransparency) {
    NuvUINode* root = MakeNode("root");
    root->SetColour({1.0f, 0.5f, 1.0f, 1.0f});
    root->SetAlpha(0.5f);
    root->SetSourceBlendMode(NuvUITypes::BLEND_ONE);
    root->SetDestBlendMode(NuvUITypes::BLEND_ONE);
    NuvUINode* child = MakeNode("child");
    child->SetColour({0.5f, 1.0f, 1.0f, 0.0f});  // the fourth component never counts
    NuvUINode* replaced = MakeNode("replaced");
    replaced->SetColourMode(NuvUITypes::COLOUR_PARENT_REPLACE);
    replaced->SetAlphaMode(NuvUITypes::COLOUR_PARENT_REPLACE);
    replaced->SetColour({0.2f, 0.2f, 0.2f, 1.0f});
    replaced->SetDestBlendMode(NuvUITypes::BLEND_ZERO);
    root->AddChild(child);
    root->AddChild(replaced);
    manager.AddRoot(root);
    manager.SyncUpdate();

    // By default a child's colour is multiplied by its parent's, component by component: red is
    // 0.5 * 1 and green is 1 * 0.5. The alpha of 0.5 comes from the root's SetAlpha; the zero in
    // the child's colour would have made it 0.
    EXPECT_FLOAT_EQ(child->GetFinalColour().r, 0.5f);
    EXPECT_FLOAT_EQ(child->GetFinalColour().g, 0.5f);
    EXPECT_FLOAT_EQ(child->GetFinalColour().a, 0.5f);
    EXPECT_FLOAT_EQ(replaced->GetFinalColour().r, 0.2f);
    // Alpha 1 rather than 0.5 shows that the parent's value is replaced, not multiplied in.
    EXPECT_FLOAT_EQ(replaced->GetFinalColour().a, 1.0f);
    EXPECT_EQ(child->GetResolvedSourceBlend(), NuvUITypes::BLEND_ONE);
    EXPECT_EQ(child->GetResolvedDestBlend(), NuvUITypes::BLEND_ONE);
    // Source and destination are resolved separately: the unset source still comes from the root,
    // while the destination is the node's own.
    EXPECT_EQ(replaced->GetResolvedSourceBlend(), NuvUITypes::BLEND_ONE);
    EXPECT_EQ(replaced->GetResolvedDestBlend(), NuvUITypes::BLEND_ZERO);

    NuvUINode* other = MakeNode("other");
    other->SetColour({1, 1, 1, 0});
    manager.AddRoot(other);
    manager.SyncUpdate();
    EXPECT_FLOAT_EQ(other->GetFinalColour().a, 1.0f);  // opaque: alpha is 1
    // With no parent to take them from, unset blend modes end as ordinary alpha blending, even for
    // an opaque node.
    EXPECT_EQ(other->GetResolvedSourceBlend(), NuvUITypes::BLEND_SRC_ALPHA);
    EXPECT_EQ(other->GetResolvedDestBlend(), NuvUITypes::BLEND_ONE_MINUS_SRC_ALPHA);
}

TEST_F(UINodeTest, HitTestsUseTheFlagsAndTheInverseWorldTransform) {
    NuvUINode* root = MakeNode("root", 640, 480);
    NuvUINode* button = MakeNode("button", 100, 50);
    button->SetPosition({200, 100, 0});
    button->SetTouchable(true);
    NuvUINode* icon = MakeNode("icon", 20, 20);
    icon->SetTouchable(true);
    button->AddChild(icon);
    root->AddChild(button);
    manager.AddRoot(root);
    manager.SyncUpdate();

    // A node needs all the flags in hit to be listed, but only those in descend for its children
    // to be searched. Leaving HIT_TOUCHABLE out of descend is what lets the search pass through
    // the untouchable root to the button.
    const uint32_t hit = NuvUINode::HIT_VISIBLE | NuvUINode::HIT_ENABLED | NuvUINode::HIT_TOUCHABLE;
    const uint32_t descend = NuvUINode::HIT_VISIBLE | NuvUINode::HIT_ENABLED;
    struct Case {
        NuvUIPoint point;
        const char* expected;
    } cases[] = {
        {{210, 110}, "icon"},                            // both lie under it: only the child is listed
        {{250, 140}, "button"}, {{300, 150}, "button"},  // bounds are inclusive
        {{301, 150}, ""},       {{5, 5}, ""},            // the root is not touchable
    };
    // The button covers x 200 to 300 and y 100 to 150, the icon x 200 to 220 and y 100 to 120, so
    // (250, 140) misses the icon and (301, 150) misses both.
    for (const Case& c : cases) {
        NuvVector<NuvUINode*> found;
        root->CollectNodesAtPoint(c.point, found, hit, descend);
        std::string names;
        // Joining the names also catches surplus hits: a button listed beside its icon would no
        // longer compare equal to "icon".
        for (NuvUINode* n : found) names += n->GetNodeName().c_str();
        EXPECT_EQ(names, c.expected) << c.point.x << "," << c.point.y;
    }

    // Not touchable: skipped, while its children are still searched.
    button->SetTouchable(false);
    NuvVector<NuvUINode*> found;
    root->CollectNodesAtPoint({210, 110}, found, hit, descend);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], icon);
    // The point is inside the button, so it is the missing touchable flag that refuses it.
    EXPECT_FALSE(button->HitTest({250, 140}, hit));

    // Zero scale is never hit.
    icon->SetScale({0, 0, 1});
    manager.SyncUpdate();
    // The mask 0 asks for no flags, so only geometry can refuse. A zero scale flattens the world
    // matrix, which then has no inverse to bring a screen point back into the node.
    EXPECT_FALSE(icon->HitTest({200, 100}, 0));

    // Detached nodes test the screen point against the hit rectangle directly.
    NuvUINode loose;
    loose.SetDimensions({10, 10, 0});
    loose.SetPosition({500, 500, 0});
    loose.UpdatePosition(true);
    // The position (500, 500) plays no part: (5, 5) lies within the local rectangle from 0 to 10.
    EXPECT_TRUE(loose.HitTest({5, 5}, 0));
}

TEST_F(UINodeTest, SelectionEventsAndTheHandler) {
    manager.SetEventHandler(&handler);
    NuvUINode* root = MakeNode("root");
    NuvUINode* a = MakeNode("a");
    NuvUINode* b = MakeNode("b");
    NuvUINode* locked = MakeNode("locked");
    locked->SetSelectable(false);
    root->AddChild(a);
    root->AddChild(b);
    root->AddChild(locked);
    manager.AddRoot(root);
    std::vector<NuvUINode*> fired;
    // Receives the event as a bound method. The argument is the new selection, and it is null when
    // the selection is cleared.
    struct Sink {
        std::vector<NuvUINode*>* out;
        void On(NuvUINode* n) { out->push_back(n); }
    } sink{&fired};
    root->OnSelectionChanged.AddMethod(&sink, &Sink::On);
    handler.records.clear();

    // Nothing selected a explicitly: it holds the selection as the root's first selectable child.
    root->SelectNode(a, false, false);       // already selected: nothing
    root->SelectNode(locked, false, false);  // unselectable: nothing
    EXPECT_TRUE(fired.empty());
    root->SelectNode(b, false, false);
    // Removing the selected child leaves no selection; it does not fall back to a, hence the null
    // in the fired list.
    root->RemoveChild(b);  // clearing fires the event, never the handler
    EXPECT_EQ(fired, (std::vector<NuvUINode*>{b, nullptr}));
    EXPECT_EQ(handler.With("selection"), (std::vector<std::string>{"selection root a->b"}));
    // The sink is a local while the root stays with the fixture's manager. Left connected, a later
    // selection event would call into a dead object.
    root->OnSelectionChanged.RemoveMethod(&sink, &Sink::On);
    // RemoveChild detaches the node without deleting it, so the test must.
    delete b;
}

TEST_F(UINodeTest, PathsAndTags) {
    NuvUINode* root = MakeNode("root");
    NuvUINode* a = MakeNode("a");
    NuvUINode* b = MakeNode("b");
    NuvUINode* blank = MakeNode("");
    NuvUINode* a1 = MakeNode("a1");
    root->AddChild(a);
    root->AddChild(b);
    a->AddChild(a1);
    b->AddChild(blank);
    a->SetTag("row");
    a1->SetTag("row");
    b->SetTag("row");

    EXPECT_EQ(root->GetChildByContext("a/a1"), a1);
    // Each ".." climbs one level: from a1 to a, then to the root, whose child b is found. The root
    // has no parent, so ".." gives null there.
    EXPECT_EQ(a1->GetChildByContext("../../b"), b);
    EXPECT_EQ(root->GetChildByContext(".."), nullptr);
    EXPECT_EQ(root->GetChildByContext("b/"), blank);  // a trailing "/" looks for an empty name
    EXPECT_EQ(root->GetChildByContext("a/"), nullptr);
    EXPECT_EQ(root->GetChildByContext("A"), nullptr);
    // The context begins with the root's own name, whereas lookup paths start below the node that
    // is asked.
    EXPECT_STREQ(a1->GetContext().c_str(), "root/a/a1");
    // Tags are counted at every depth: a, a1 and b. In pre-order a1 has index 1, and index 3 is
    // past the end.
    EXPECT_EQ(root->GetNumChildrenWithTag("row"), 3);
    EXPECT_EQ(root->GetChildWithTagByIndex("row", 1), a1);  // pre-order
    EXPECT_EQ(root->GetChildWithTagByIndex("row", 3), nullptr);
    // The search starts at the parent, so a1 is not its own answer although it carries the tag.
    EXPECT_EQ(a1->GetFirstParentWithTag("row"), a);
    EXPECT_EQ(root->GetFirstChildWithTag("none"), nullptr);
    delete root;
}

// A node under itself or under its own descendant would make the tree a loop:
// refused with a log line, the tree as it was.
TEST_F(UINodeTest, ChildrenThatWouldCloseALoopAreRefused) {
    // Must exist before the refused calls, or their log lines would be missed.
    zovtest::LogCapture log;
    NuvUINode* root = MakeNode("root");
    NuvUINode* a = MakeNode("a");
    NuvUINode* a1 = MakeNode("a1");
    auto* list = new NuvUIListBox();
    root->AddChild(a);
    a->AddChild(a1);
    root->AddChild(list);
    a->AddChild(a);
    a1->AddChild(root);
    list->AddChild(list);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(a->GetParent(), root);
    EXPECT_EQ(root->GetNumChildren(), 2);
    EXPECT_EQ(a->GetNumChildren(), 1);
    EXPECT_EQ(a1->GetNumChildren(), 0);
    EXPECT_EQ(list->GetNumChildren(), 0);
    EXPECT_TRUE(log.Contains("UI node a cannot be a child of a: it is the node itself"));
    EXPECT_TRUE(log.Contains("UI node root cannot be a child of a1: it is one of its ancestors"));
    // Moving a node under a sibling's subtree is not a loop.
    list->AddChild(a);
    // AddChild moves a node that already has a parent: the root loses a without a RemoveChild
    // call.
    EXPECT_EQ(a->GetParent(), list);
    EXPECT_EQ(root->GetNumChildren(), 1);
    delete root;
}

TEST_F(UINodeTest, ClonesCopyTheSubtreeAndKeepTheSelectedIndex) {
    uitest::UIRegistry ui;
    NuvUINode* source = MakeNode("list", 100, 40);
    source->SetTag("t");
    source->SetAlpha(0.25f);
    auto* params = new NuvUIInheritDimensionsParameters();
    params->SetSource("parent");
    params->SetDirection("width");
    source->SetDimensionsInheritanceParams(params);
    for (const char* name : {"first", "second", "third"}) source->AddChild(MakeNode(name));
    // The second child is chosen because the first would be selected anyway, and a clone that lost
    // the index could not be told apart.
    source->SelectNode(source->GetChildByIndex(1), false, false);

    NuvUINode* clone = source->Clone(ui.registry, -1, true);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetNodeName().c_str(), "list");
    EXPECT_FLOAT_EQ(clone->GetAlpha(), 0.25f);
    ASSERT_EQ(clone->GetNumChildren(), 3);
    EXPECT_NE(clone->GetChildByIndex(0), source->GetChildByIndex(0));
    EXPECT_EQ(clone->GetChildByIndex(2)->GetParent(), clone);
    // The selection is carried over as a position, so the clone points at its own second child and
    // not at the source's.
    EXPECT_EQ(clone->GetSelectedNode(), clone->GetChildByIndex(1));
    ASSERT_NE(clone->GetDimensionsInheritanceParams(), nullptr);
    EXPECT_NE(clone->GetDimensionsInheritanceParams(), params);
    // The inheritance parameters are copied too and name the clone as their owner, so they do not
    // lead back to the source.
    EXPECT_EQ(clone->GetDimensionsInheritanceParams()->GetOwner(), clone);
    EXPECT_STREQ(clone->GetDimensionsInheritanceParams()->GetDirection().c_str(), "width");
    delete clone;
    delete source;
}

TEST_F(UINodeTest, InputReachesTheHandler) {
    manager.SetEventHandler(&handler);
    NuvUINode* root = MakeNode("root");
    manager.AddRoot(root);
    handler.records.clear();
    handler.handledAction = ACTION_TYPE_BACK;

    NuvUIActionList actions;
    actions.m_actions.push_back(NuvUIAction{ACTION_TYPE_UP, 1, 0});
    actions.m_actions.push_back(NuvUIAction{ACTION_TYPE_BACK, 1, 0});
    actions.m_actions.push_back(NuvUIAction{ACTION_TYPE_START, 1, 0});
    EXPECT_TRUE(root->ProcessActions(actions));  // stops at the first handled
    EXPECT_TRUE(root->ProcessTouch(NuvUITouchEvent{}));
    EXPECT_TRUE(root->ProcessMouse(NuvUIMouseEvent{}));  // the root holds the focus
    // UP is offered first and appears as 0, BACK is handled and appears as 4, and START leaves no
    // record because processing stopped at BACK.
    EXPECT_EQ(handler.records,
              (std::vector<std::string>{"action root 0", "action root 4", "touch root", "mouse root"}));
}
