// Per-frame ticks: which node classes the updater ticks, how destroyed nodes
// drop out, and the window system's updatable nodes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "NuvTimeSource.h"
#include "NuvUIManager.h"
#include "QirUILuaEventHandler.h"
#include "QirUIUpdatableNode.h"
#include "UINodeTypeUpdater.h"
#include "WindowSystemTestSupport.h"

namespace {

std::map<std::string, int>& Ticks() {
    static std::map<std::string, int> ticks;
    return ticks;
}

// A node of the named class that counts its ticks under its node name.
class Ticking : public NuvUINode {
public:
    void Update(const NuvTimeStep&) override { ++Ticks()[GetNodeName().c_str()]; }
};

#define TICKING_CLASS(Type, Name)                     \
    class Type : public Ticking {                     \
        NUV_RUNTIME_TYPE_NAMED(Type, NuvUINode, Name) \
    };
TICKING_CLASS(ListBox, "NuvUIListBox")
TICKING_CLASS(TextField, "NuvUIEditableTextField")
TICKING_CLASS(Credits, "QirUICreditsObject")
TICKING_CLASS(Carousel, "QirUICarousel")
TICKING_CLASS(ScrollBar, "QirUIScrollBar")
TICKING_CLASS(ScrollingText, "QirUIScrollingTextLine")
TICKING_CLASS(UnlockableList, "QirUIUnlockableListBox")
TICKING_CLASS(PageControl, "QirUIPageControl")
TICKING_CLASS(Plain, "NuvUINode")
#undef TICKING_CLASS
// A class of its own derived from the list box: not a list box to the updater.
class DerivedListBox : public ListBox {
    NUV_RUNTIME_TYPE_NAMED(DerivedListBox, ListBox, "ZOV2ShopListBox")
};

template <class T>
NuvUINode* Named(const char* name) {
    NuvUINode* node = new T();
    node->SetNodeName(name);
    return node;
}

NuvTimeStep Step(float seconds) {
    NuvTimeStep step{};
    step.delta.FromSeconds(seconds);
    return step;
}

// Nodes reach the updater through the event handler when they join the UI.
TEST(UINodeTypeUpdaterTest, TicksExactClassesAndDropsDestroyedNodes) {
    Ticks().clear();
    UINodeTypeUpdater updater;
    QirUILuaEventHandler handler(nullptr, &updater);
    NuvUIManager manager(0, 8);
    manager.SetEventHandler(&handler);
    NuvUINode* root = Named<Plain>("root");
    NuvUINode* list = Named<ListBox>("list");
    for (NuvUINode* child :
         {list, Named<TextField>("field"), Named<Credits>("credits"), Named<Carousel>("carousel"),
          Named<ScrollBar>("scrollbar"), Named<ScrollingText>("scrolling"),
          Named<UnlockableList>("unlockable"), Named<PageControl>("pages"), Named<DerivedListBox>("derived"),
          Named<Plain>("plain")})
        root->AddChild(child);
    manager.AddRoot(root);

    updater.Update(Step(0.02f));
    const std::map<std::string, int> once = {{"list", 1},       {"field", 1},     {"credits", 1},
                                             {"carousel", 1},   {"scrollbar", 1}, {"scrolling", 1},
                                             {"unlockable", 1}, {"pages", 1}};
    EXPECT_EQ(Ticks(), once);
    EXPECT_EQ(updater.GetCount(UINodeTypeUpdater::KIND_FRAMEWORK_WIDGET), 5);

    // A list box destroyed between frames is skipped and forgotten.
    root->RemoveChild(list);
    delete list;
    updater.Update(Step(0.02f));
    EXPECT_EQ(updater.GetCount(UINodeTypeUpdater::KIND_LIST_BOX), 0);
    EXPECT_EQ(Ticks().at("list"), 1);
    EXPECT_EQ(Ticks().at("field"), 2);
    EXPECT_EQ(Ticks().at("pages"), 2);
    manager.SetEventHandler(nullptr);
}

// Records its ticks and its deletion.
class Countdown : public QirUIUpdatableNode {
public:
    Countdown(NuvUINode* node, std::string* log) : QirUIUpdatableNode(node), m_log(log) {}
    ~Countdown() override { *m_log += "deleted "; }
    void Update(const NuvTimeStep&) override {
        *m_log += std::string("tick ") + GetNode()->GetNodeName().c_str() + " ";
    }

private:
    std::string* m_log;
};

using UpdatableNodeTest = wintest::WindowSystemTest;

TEST_F(UpdatableNodeTest, UpdatableNodesLiveAsLongAsTheirNode) {
    QirWindow* main = AddMenuWindow("Main", {}, wintest::Node("label"));
    ui->SetCurrentWindow(main, 0);
    NuvUINode* label = main->GetRootNode()->GetChildByContext("label");
    ASSERT_NE(label, nullptr);
    std::string log;
    ui->AddUpdatableNode(new Countdown(label, &log));
    ui->Update(Step(0.02f));
    EXPECT_EQ(log, "tick label ");

    main->GetRootNode()->RemoveChild(label);
    delete label;
    ui->Update(Step(0.02f));
    EXPECT_EQ(log, "tick label deleted ");
    EXPECT_EQ(ui->GetUpdatableNodeCount(), 0);

    // Those still alive go with the window system.
    QirWindow* other = AddMenuWindow("Other");
    ui->AddUpdatableNode(new Countdown(other->GetRootNode(), &log));
    delete ui;
    ui = nullptr;
    EXPECT_EQ(log, "tick label deleted deleted ");
}

}  // namespace
