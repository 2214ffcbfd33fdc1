// Sliders, buttons, directional nodes and panes: what each does with
// values, touches and actions, and what it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NuvAny.h"
#include "NuvUIButton.h"
#include "NuvUIInteractionPane.h"
#include "NuvUIMultidirectionalNode.h"
#include "NuvUISliderBar.h"
#include "UITestSupport.h"

using uitest::MakeNode;

namespace {

// Also records the controller of clicks and the values of value changes.
class Handler : public uitest::RecordingHandler {
public:
    // The record is written before the optional deletion because it reads the node's name. A click
    // from controller 7 on "button" gives "click button 7".
    bool OnClick(NuvUINode* node, int32_t controller) override {
        records.push_back(std::string("click ") + node->GetNodeName().c_str() + " " +
                          std::to_string(controller));
        if (deleteOnClick) {
            // The node is detached first, so its parent holds no pointer to it once it is deleted.
            // Whoever reported the click must not touch the node after this returns.
            node->GetParent()->RemoveChild(node);
            delete node;
        }
        return true;
    }
    // Keeps the old and new value but not the node, so a test with several sliders has to clear
    // values before the set it wants to count.
    bool OnValueChanged(NuvUINode*, float oldValue, float newValue) override {
        values.push_back({oldValue, newValue});
        return true;
    }
    std::vector<std::pair<float, float>> values;
    bool deleteOnClick = false;
};

// Fills in the current position only. A test that needs a drag distance must set m_previous
// itself, as the pane test's move lambda does.
NuvUITouchEvent Touch(int32_t type, int32_t x, int32_t y = 0, int32_t touchId = 0) {
    NuvUITouchEvent touch;
    touch.m_type = type;
    touch.m_current[0] = x;
    touch.m_current[1] = y;
    touch.m_touchId = touchId;
    return touch;
}

// Builds one input list from a single controller. In each action the second number is the state, 0
// for a release and 1 for a press; the nodes under test react to one or the other.
NuvUIActionList Actions(std::initializer_list<NuvUIAction> actions, int32_t controller = 0) {
    NuvUIActionList list;
    list.m_controller = controller;
    for (const NuvUIAction& a : actions) list.m_actions.push_back(a);
    return list;
}

// Every test starts with a 1000 by 1000 root already in the manager and the recording handler
// attached, so whatever Add creates can report at once.
class InputNodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.SetEventHandler(&handler);
        root = MakeNode("root", 1000, 1000);
        manager.AddRoot(root);
    }
    template <class T>
    T* Add(const char* name, float w, float h) {
        // The new node goes under root and stays there, so repeated calls with one name leave
        // several children of that name. The returned pointer is for the test to use, not to
        // delete.
        T* node = new T();
        node->SetNodeName(name);
        node->SetDimensions({w, h, 0});
        root->AddChild(node);
        return node;
    }

    NuvUIManager manager{0, 8};
    Handler handler;
    NuvUINode* root = nullptr;
};

// The grid is made of multiples of the interval: 0.6 / 0.25 = 2.4 goes to 2, giving 0.5. Halves go
// towards zero: 2.5 steps become 2 (0.5) and -1.5 steps become -1 (-0.5). With a maximum of 10 and
// an interval of 3, an input of 10 lands on 9. When the minimum lies above the maximum, the
// minimum wins.
TEST_F(InputNodesTest, SliderValuesRoundToTheGridThenClamp) {
    struct Case {
        float minimum, maximum, interval, input, expected;
    } cases[] = {
        {0, 1, 0.25f, 0.6f, 0.5f},   {0, 1, 0.25f, 0.63f, 0.75f},  {0, 1, 0.25f, 0.625f, 0.5f},
        {-1, 1, 0.5f, -0.8f, -1.0f}, {-1, 1, 0.5f, -0.75f, -0.5f}, {-1, 1, 0.5f, -0.74f, -0.5f},
        {2, 1, 0, 0.5f, 2.0f},       {2, 1, 0, 5.0f, 2.0f},        {0, 1, 0, 0.3f, 0.3f},
        {0, 1, 0, 1.5f, 1.0f},       {0, 1, 0, -1.0f, 0.0f},       {0, 10, 3, 10.0f, 9.0f},
    };
    for (const Case& c : cases) {
        auto* slider = Add<NuvUISliderBar>("slider", 100, 10);
        slider->SetMinimum(c.minimum);
        slider->SetMaximum(c.maximum);
        slider->SetInterval(c.interval);
        // Cleared after the limits are set, so the count below covers the one SetSliderValue call.
        // It must be 1 even where the value ends up unchanged, as with -1 clamped to the initial
        // 0.
        handler.values.clear();
        slider->SetSliderValue(c.input, false);
        EXPECT_FLOAT_EQ(slider->GetSliderValue(), c.expected)
            << c.input << " in " << c.minimum << ".." << c.maximum;
        EXPECT_EQ(handler.values.size(), 1u);
    }
}

// The last expected pair starts at 0.7, which shows that the silent set did store its value and
// merely left out the report.
TEST_F(InputNodesTest, SliderReportsEverySetEvenWithoutChange) {
    auto* slider = Add<NuvUISliderBar>("slider", 100, 10);
    slider->SetSliderValue(0.5f, false);
    slider->SetSliderValue(0.5f, false);
    slider->DecSliderValue();            // no interval: the same value again
    slider->SetSliderValue(0.7f, true);  // silent
    slider->SetInterval(0.0f);           // ignored
    slider->SetInterval(0.1f);
    slider->IncSliderValue();
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 0.8f);
    const std::vector<std::pair<float, float>> expected = {
        {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.7f, 0.8f}};
    // Has to stop the test on a mismatch, because the loop below indexes handler.values by the
    // length of expected.
    ASSERT_EQ(handler.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(handler.values[i].first, expected[i].first) << i;
        EXPECT_FLOAT_EQ(handler.values[i].second, expected[i].second) << i;
    }

    // Left and right step on release (state 0); other actions go to the handler.
    slider->ProcessActions(Actions({{ACTION_TYPE_LEFT, 0, 0}}));
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 0.7f);
    // The up action is not the slider's, yet it must not keep the right action behind it in the
    // same list from stepping 0.7 to 0.8.
    slider->ProcessActions(Actions({{ACTION_TYPE_UP, 0, 0}, {ACTION_TYPE_RIGHT, 0, 0}}));
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 0.8f);
    handler.records.clear();
    // State 1 is a press: the value stays at 0.8 and the action is passed on to the handler
    // instead.
    slider->ProcessActions(Actions({{ACTION_TYPE_RIGHT, 1, 0}}));
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 0.8f);
    EXPECT_EQ(handler.With("action"), (std::vector<std::string>{"action slider 2"}));
}

// With the bar from x = 100 to 300 and values from 10 to 20, a touch gives 10 + (x - 100) / 200 *
// 10, so x = 200 gives 15. A cancelled touch is mapped as well: x = 0 would give 5 and is clamped
// to 10.
TEST_F(InputNodesTest, SliderFollowsTheTouchAlongTheBar) {
    auto* slider = Add<NuvUISliderBar>("slider", 200, 20);
    slider->SetPosition({100, 50, 0});
    slider->SetMinimum(10);
    slider->SetMaximum(20);
    // Touches come in screen pixels, so the bar's new position has to be carried into the
    // manager's update before the first one is mapped. The same holds after the width changes
    // below.
    manager.SyncUpdate();
    struct Case {
        int32_t type, x;
        float expected;
    } cases[] = {
        {NuvUITouchEvent::BEGAN, 100, 10},                                       // left edge: the minimum
        {NuvUITouchEvent::MOVED, 200, 15},   {NuvUITouchEvent::MOVED, 300, 20},  // right edge: the maximum
        {NuvUITouchEvent::MOVED, 400, 20},                                       // beyond: clamped
        {NuvUITouchEvent::CANCELLED, 0, 10},
    };
    for (const Case& c : cases) {
        handler.records.clear();
        slider->ProcessTouch(Touch(c.type, c.x, 60));
        EXPECT_FLOAT_EQ(slider->GetSliderValue(), c.expected) << c.x;
        EXPECT_EQ(handler.With("touch").size(), 1u) << "the node's own touch handling runs as well";
    }

    // A bar of no width has no position to map to: the value stays put.
    slider->SetDimensions({0, 20, 0});
    manager.SyncUpdate();
    handler.values.clear();
    // Dividing by a width of 0 would give a value that is not finite. The slider has to keep the
    // 10 left by the cancelled touch and report nothing.
    slider->ProcessTouch(Touch(NuvUITouchEvent::MOVED, 300, 60));
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 10);
    EXPECT_TRUE(std::isfinite(slider->GetSliderValue()));
    EXPECT_TRUE(handler.values.empty());
}

TEST_F(InputNodesTest, SliderAttributesLoadAndCopy) {
    uitest::UIRegistry registry;
    NuvUINode* node = registry.ReadNode(
        "<NuvUISliderBar><name>s</name><slider_interval>0</slider_interval><slider_min_value>0</"
        "slider_min_value>"
        "<slider_max_value>10</slider_max_value><slider_value>4.4</slider_value></NuvUISliderBar>");
    auto* slider = NuvCast<NuvUISliderBar>(node);
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->GetInterval(), 0.0f);  // 0 is not taken
    EXPECT_FLOAT_EQ(slider->GetSliderValue(), 4.4f);
    // The interval arrives after the value, so 4.4 was loaded off the grid. The copy sets the
    // value with the interval in place: 4.4 / 2 = 2.2 goes to 2 steps, which is 4.
    slider->SetInterval(2.0f);
    NuvUISliderBar copy;
    copy.CopyFrom(*slider);
    EXPECT_FLOAT_EQ(copy.GetInterval(), 2.0f);
    EXPECT_FLOAT_EQ(copy.GetMaximum(), 10.0f);
    EXPECT_FLOAT_EQ(copy.GetSliderValue(), 4.0f);  // set again: on the grid now
    // The node was read on its own and never joined the manager's tree, so the test deletes it.
    delete node;
}

// The order of the records matters: at the end of a touch the focus is lost first, then the click
// is reported with the touch id as its controller, then the touch itself. A cancelled touch
// reports the loss again, even right after an ended one, but no click.
TEST_F(InputNodesTest, ButtonTurnsTouchesIntoFocusAndClicks) {
    auto* button = Add<NuvUIButton>("button", 100, 50);
    struct Case {
        int32_t type;
        std::vector<std::string> expected;
    } cases[] = {
        {NuvUITouchEvent::BEGAN, {"gained button"}},
        {NuvUITouchEvent::MOVED, {"touch button"}},
        {NuvUITouchEvent::ENDED, {"lost button", "click button 7", "touch button"}},
        {NuvUITouchEvent::CANCELLED, {"lost button", "touch button"}},
        {NuvUITouchEvent::FLICK, {"touch button"}},
    };
    for (const Case& c : cases) {
        handler.records.clear();
        EXPECT_TRUE(button->ProcessTouch(Touch(c.type, 10, 10, 7))) << c.type;
        EXPECT_EQ(handler.records, c.expected) << c.type;
    }

    // The action input (on release) and a mouse click on the focus chain click too.
    handler.records.clear();
    // The press comes first and must not click; the release behind it gives the single click from
    // controller 3.
    button->ProcessActions(Actions({{ACTION_TYPE_ACTION, 1, 0}, {ACTION_TYPE_ACTION, 0, 0}}, 3));
    NuvUIMouseEvent mouse;
    mouse.m_controller = 4;
    root->SelectNode(Add<NuvUINode>("other", 10, 10), true, false);
    button->ProcessMouse(mouse);  // not on the focus chain: no click
    root->SelectNode(button, true, false);
    button->ProcessMouse(mouse);
    // The same button is still on the focus chain, but a mouse event with state 1 does not click,
    // so the list below holds one mouse click and not two.
    mouse.m_state = 1;
    button->ProcessMouse(mouse);
    EXPECT_EQ(handler.With("click"), (std::vector<std::string>{"click button 3", "click button 4"}));

    // Without a handler a press is the node's own.
    manager.SetEventHandler(nullptr);
    EXPECT_FALSE(button->ProcessTouch(Touch(NuvUITouchEvent::BEGAN, 10, 10)));
    EXPECT_FALSE(button->ProcessTouch(Touch(NuvUITouchEvent::ENDED, 10, 10)));
}

TEST_F(InputNodesTest, ButtonDeletedByItsClickIsNotTouchedAgain) {
    Add<NuvUIButton>("button", 100, 50);
    handler.deleteOnClick = true;
    // The pointer is dead once ProcessTouch returns, so the checks after it look at the handler
    // and root only. Compared with the previous test, the closing "touch button" record is absent,
    // since the node no longer exists by then.
    NuvUINode* button = root->GetChildByContext("button");
    handler.records.clear();
    EXPECT_TRUE(button->ProcessTouch(Touch(NuvUITouchEvent::ENDED, 10, 10, 1)));
    EXPECT_EQ(handler.records, (std::vector<std::string>{"lost button", "click button 1"}));
    EXPECT_EQ(root->GetNumChildren(), 0);
}

// A child's property is named after the action and holds the name of the sibling to select.
// Without such a property the action goes to the handler; with one it counts as handled, even if
// no sibling has that name.
TEST_F(InputNodesTest, DirectionalNodeMovesTheSelectionByTheChildsProperties) {
    auto* grid = Add<NuvUIMultidirectionalNode>("grid", 100, 100);
    NuvUINode* a = MakeNode("a");
    NuvUINode* b = MakeNode("b");
    a->SetProperty("ACTION_TYPE_RIGHT", NuvAny(NuvString("b")));
    a->SetProperty("ACTION_TYPE_DOWN", NuvAny(NuvString("missing")));
    b->SetProperty("ACTION_TYPE_LEFT", NuvAny(NuvString("a")));
    grid->AddChild(a);
    grid->AddChild(b);
    grid->SelectNode(a, true, false);
    struct Case {
        NuvUIAction action;
        const char* selected;
        bool toHandler;
    } cases[] = {
        {{ACTION_TYPE_RIGHT, 0, 0}, "a", true},   // releases are the handler's
        {{ACTION_TYPE_RIGHT, 1, 0}, "b", false},  // a press moves
        {{ACTION_TYPE_RIGHT, 1, 0}, "b", true},   // b names nothing to its right
        {{ACTION_TYPE_LEFT, 1, 0}, "a", false},
        {{ACTION_TYPE_DOWN, 1, 0}, "a", false},  // named but absent: handled, no move
        {{ACTION_TYPE_CUSTOM, 1, 0}, "a", true},
    };
    // The selection carries over from case to case, so the order of the table matters: the left
    // press works only because the second case moved to b.
    for (const Case& c : cases) {
        handler.records.clear();
        handler.handledAction = -1;
        grid->ProcessActions(Actions({c.action}));
        EXPECT_STREQ(grid->GetSelectedNode()->GetNodeName().c_str(), c.selected) << c.action.m_type;
        EXPECT_EQ(handler.With("action").size(), c.toHandler ? 1u : 0u) << c.action.m_type;
    }
}

TEST_F(InputNodesTest, PaneDragsItsChildrenAlongItsAxes) {
    auto* pane = Add<NuvUIInteractionPane>("pane", 500, 500);
    pane->SetScrollTypeMode(NuvUITypes::TOUCH_AXIS_HORIZONTAL);
    NuvUINode* plain = MakeNode("plain", 10, 10);
    plain->SetPosition({20, 30, 0});
    NuvUINode* turned = MakeNode("turned", 10, 10);
    turned->SetPosition({100, 100, 0});
    // The turned and doubled child checks that a drag is measured in the pane's units: 10 pixels
    // move it by 10, neither turned by 90 degrees nor doubled, and its rotation and scale survive.
    turned->SetRotationDegreesZ(90);
    turned->SetScale({2, 2, 1});
    pane->AddChild(plain);
    pane->AddChild(turned);

    auto move = [](int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
        NuvUITouchEvent touch = Touch(NuvUITouchEvent::MOVED, toX, toY);
        touch.m_previous[0] = fromX;
        touch.m_previous[1] = fromY;
        return touch;
    };
    EXPECT_TRUE(pane->ProcessTouch(Touch(NuvUITouchEvent::BEGAN, 0, 0)));  // starts tracking only
    EXPECT_TRUE(pane->IsTracking());
    // The pane scrolls horizontally, so only the 10 across counts: 20 becomes 30, and the 5 down
    // is dropped.
    pane->ProcessTouch(move(0, 0, 10, 5));
    EXPECT_FLOAT_EQ(plain->GetPosition().x, 30);
    EXPECT_FLOAT_EQ(plain->GetPosition().y, 30);
    EXPECT_NEAR(turned->GetPosition().x, 110, 1e-3f);
    EXPECT_NEAR(turned->GetPosition().y, 100, 1e-3f);
    EXPECT_NEAR(turned->GetRotationDegreesZ(), 90, 1e-2f);
    EXPECT_NEAR(turned->GetScale().x, 2, 1e-4f);

    pane->ProcessTouch(Touch(NuvUITouchEvent::CANCELLED, 0, 0));  // keeps tracking
    EXPECT_TRUE(pane->IsTracking());
    pane->ProcessTouch(Touch(NuvUITouchEvent::ENDED, 0, 0));
    EXPECT_FALSE(pane->IsTracking());
    pane->ProcessTouch(move(0, 0, 50, 50));  // a move starts tracking again without moving
    EXPECT_FLOAT_EQ(plain->GetPosition().x, 30);

    pane->SetScrollTypeMode(NuvUITypes::TOUCH_AXIS_VERTICAL);
    pane->ProcessTouch(move(0, 0, 10, 5));
    EXPECT_FLOAT_EQ(plain->GetPosition().x, 30);
    EXPECT_FLOAT_EQ(plain->GetPosition().y, 35);

    // Under a scaled window the children follow the finger on screen: 10
    // pixels are 20 of the pane's units at scale 0.5, 12 at 0.8333.
    for (float scale : {0.5f, 0.8333333f}) {
        root->SetScale({scale, scale, 1.0f});
        // The new scale has to reach the world transforms before the touch, since the pane
        // converts screen pixels through them.
        manager.SyncUpdate();
        // Measured afresh in each pass because the moves add up: y goes from 35 to 55 at scale
        // 0.5, then on to 67 at 0.8333.
        const float before = plain->GetPosition().y;
        pane->ProcessTouch(move(0, 0, 10, 10));
        EXPECT_NEAR(plain->GetPosition().y - before, 10.0f / scale, 1e-3f) << scale;
        EXPECT_FLOAT_EQ(plain->GetPosition().x, 30) << scale;
    }
}

}  // namespace
