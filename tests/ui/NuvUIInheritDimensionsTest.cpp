/*
 * Checks how a node takes its size from another source during SyncUpdate. Each case in a table
 * gets its own manager, a parent and one child that carries the inheritance parameters; after one
 * update the child's dimensions are compared and its update event is checked. A second test chains
 * the screen, a root and a child, then changes the child's factors and updates again.
 */
#include <gtest/gtest.h>

#include "NuvApplicationParameters.h"
#include "UITestSupport.h"

using uitest::MakeNode;

namespace {

struct InheritCase {
    const char* what;
    const char* source;
    const char* direction;
    // Multiplies under kProp and is added under kPixels: 200 * 0.5 = 100, but 200 + (-20) = 180.
    NuvVector3 factors;
    NuvUITypes::DimensionsAxisMeaning meaning;
    NuvVector3 parent;  // the parent's dimensions
    NuvVector3 own;     // the node's dimensions before
    NuvVector3 base;    // the node's base dimensions
    NuvVector3 expected;
};

constexpr auto kProp = NuvUITypes::DIMS_AXIS_MEANING_PROPORTIONAL;
constexpr auto kPixels = NuvUITypes::DIMS_AXIS_MEANING_PIXEL_DIFFERENCE;

// width_prop scales the height by the same step as the width: 300 / 100 = 3, so 50 becomes 150. A
// zero height has no ratio to keep, so height_prop sets the width to the new height, 40. A plain
// node counts as a 32 x 32 image, doubled across to 64, and as a text of size zero.
const InheritCase kCases[] = {
    {"half width", "parent", "both", {0.5f, 1, 1}, kProp, {200, 100, 7}, {1, 1, 0}, {}, {100, 100, 7}},
    {"pixel difference",
     "parent",
     "both",
     {-20, -20, 0},
     kPixels,
     {200, 100, 0},
     {1, 1, 0},
     {},
     {180, 80, 0}},
    {"parent less base",
     "parentlessbase",
     "both",
     {1, 1, 1},
     kProp,
     {200, 100, 0},
     {},
     {10, 10, 0},
     {190, 90, 0}},
    {"width keeps the rest", "parent", "width", {1, 1, 1}, kProp, {200, 100, 0}, {5, 6, 0}, {}, {200, 6, 0}},
    {"width_prop keeps the ratio",
     "parent",
     "width_prop",
     {1, 1, 1},
     kProp,
     {300, 10, 0},
     {100, 50, 0},
     {},
     {300, 150, 0}},
    {"height_prop from zero height",
     "parent",
     "height_prop",
     {1, 1, 1},
     kProp,
     {10, 40, 0},
     {0, 0, 0},
     {},
     {40, 40, 0}},
    {"names are case-sensitive", "parent", "Both", {1, 1, 1}, kProp, {200, 100, 0}, {3, 4, 0}, {}, {3, 4, 0}},
    {"image source on a plain node", "image", "both", {2, 1, 1}, kProp, {200, 100, 0}, {}, {}, {64, 32, 0}},
    {"text source on a plain node",
     "text",
     "both",
     {1, 1, 1},
     kProp,
     {200, 100, 0},
     {5, 5, 0},
     {},
     {0, 0, 0}},
};

NuvUIInheritDimensionsParameters* Params(const char* source, const char* direction, NuvVector3 factors,
                                         NuvUITypes::DimensionsAxisMeaning meaning = kProp) {
    auto* p = new NuvUIInheritDimensionsParameters();
    p->SetSource(source);
    p->SetDirection(direction);
    p->SetFactors(factors);
    p->SetAxisMeaning(meaning);
    return p;
}

}  // namespace

TEST(UIInheritDimensionsTest, SourcesAndDirections) {
    for (const InheritCase& c : kCases) {
        NuvUIManager manager(0, 8);
        NuvUINode* parent = MakeNode("parent");
        parent->SetDimensions(c.parent);
        NuvUINode* node = MakeNode("node");
        node->SetDimensions(c.own);
        node->SetBaseDimensions(c.base);
        node->SetDimensionsInheritanceParams(Params(c.source, c.direction, c.factors, c.meaning));
        int events = 0;
        struct Counter {
            int* n;
            void On() { ++*n; }
        } counter{&events};
        node->OnDimensionsUpdated.AddMethod(&counter, &Counter::On);
        parent->AddChild(node);
        manager.AddRoot(parent);
        manager.SyncUpdate();
        const NuvVector3& d = node->GetDimensions();
        EXPECT_FLOAT_EQ(d.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(d.y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(d.z, c.expected.z) << c.what;
        // An unknown name leaves the node without the event.
        EXPECT_EQ(events > 0, std::string(c.direction) != "Both") << c.what;
        // The manager is declared before counter and so outlives it, still holding the node. The
        // method must be unhooked before counter goes out of scope.
        node->OnDimensionsUpdated.RemoveMethod(&counter, &Counter::On);
    }
}

TEST(UIInheritDimensionsTest, ChildrenFollowTheScreenDownTheTreeInOnePass) {
    NuvApplicationParameters parameters;
    // The vertical pair comes first: 768 high and 1024 wide, hence the halves 512 and 384 below.
    parameters.m_virtualScreen = NuvRect<int>{0, 768, 0, 1024};
    NuvUIManager manager(0, 8);
    NuvUINode* root = MakeNode("root");
    root->SetDimensionsInheritanceParams(Params("screen", "both", {1, 1, 1}));
    NuvUINode* half = MakeNode("half");
    half->SetDimensionsInheritanceParams(Params("parent", "both", {0.5f, 0.5f, 1}));
    root->AddChild(half);
    manager.AddRoot(root);
    // The root has to be sized before its child within this one update, or half would be worked
    // out from the root's old size.
    manager.SyncUpdate();
    EXPECT_FLOAT_EQ(half->GetDimensions().x, 512.0f);
    EXPECT_FLOAT_EQ(half->GetDimensions().y, 384.0f);

    // Changing the factors later queues the owner again.
    half->SetDimensionsInheritanceAmount({0.25f, 0.25f, 1});
    manager.SyncUpdate();
    // 1024 * 0.25 = 256, and the hit rectangle must follow in the same update.
    EXPECT_FLOAT_EQ(half->GetDimensions().x, 256.0f);
    EXPECT_EQ(half->GetHitRect().right, 256);
}
