// Touch routing: which node gets which touch events for taps, drags that
// change hands, flicks and extra fingers; candidate collection; claiming,
// also of the touches the UI does not follow, as the game's input sees it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GameInput.h"
#include "NuvPlatform.h"
#include "NuvTimeSource.h"
#include "NuvTouchController.h"
#include "QirUITouchAdapter.h"
#include "UITestSupport.h"

using uitest::MakeNode;

namespace {

// Records "<node> <type>" for every touch a node passes on ("... inside" for
// one that came while another touch's handler ran), and answers handled;
// then runs the reaction, if any (what a click's script does).
class TouchRecorder : public uitest::RecordingHandler {
public:
    bool OnTouch(NuvUINode* node, const NuvUITouchEvent& touch) override {
        const std::string line = std::string(node->GetNodeName().c_str()) + " " +
                                 std::to_string(touch.m_type) + (m_handling > 0 ? " inside" : "");
        touches.push_back(line);
        events.push_back(touch);
        ++m_handling;
        if (reaction) reaction(line);
        --m_handling;
        return true;
    }
    std::vector<std::string> touches;
    std::vector<NuvUITouchEvent> events;
    std::function<void(const std::string&)> reaction;

private:
    int m_handling = 0;
};

// A step of a gesture: which event, which finger, where, and seconds passing first.
struct Step {
    char phase;  // b(egan), m(oved), e(nded), c(ancelled)
    uintptr_t id;
    float x, y;
    float waitBefore = 0.0f;
};

NuvTimeStep Seconds(float s) {
    NuvTimeStep step{};
    step.delta.FromSeconds(s);
    return step;
}

// A window whose horizontal list (0..1000 x 100..300) holds a button
// (100..200 x 120..180).
class TouchAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.SetEventHandler(&recorder);
        root = new NuvUIRootWindow();
        root->SetNodeName("root");
        root->SetDimensions({1000, 1000, 0});
        window = MakeNode("window", 1000, 1000);
        list = MakeNode("list", 1000, 200);
        list->SetPosition({0, 100, 0});
        list->SetTouchable(true);
        list->SetTouchAxis(NuvUITypes::TOUCH_AXIS_HORIZONTAL);
        button = MakeNode("button", 100, 60);
        button->SetPosition({100, 20, 0});
        button->SetTouchable(true);
        list->AddChild(button);
        window->AddChild(list);
        root->AddChild(window);
        manager.AddRoot(root);
        root->SelectNode(window, true, false);
        manager.SyncUpdate();
    }
    void TearDown() override { QirUITouchAdapter::SetCaptureQuery(nullptr); }

    // Feeds the steps; returns the claim of the last step's touch.
    bool Run(const std::vector<Step>& steps) {
        bool claimed = false;
        for (const Step& s : steps) {
            if (s.waitBefore > 0.0f) adapter.Update(Seconds(s.waitBefore));
            NuvTouchEventList touches;
            touches.push_back(NuvTouchEvent(s.id, NuvTouchSample{0.0, s.x, s.y}));
            switch (s.phase) {
                case 'b':
                    adapter.OnTouchesBegan(touches);
                    break;
                case 'm':
                    adapter.OnTouchesMoved(touches);
                    break;
                case 'e':
                    adapter.OnTouchesEnded(touches);
                    break;
                default:
                    adapter.OnTouchesCancelled(touches);
                    break;
            }
            claimed = touches[0].IsClaimed();
        }
        return claimed;
    }

    NuvUIManager manager{0, 8};
    TouchRecorder recorder;
    QirUITouchAdapter adapter{&manager, nullptr};
    NuvUINode* root = nullptr;
    NuvUINode* window = nullptr;
    NuvUINode* list = nullptr;
    NuvUINode* button = nullptr;
};

using Touches = std::vector<std::string>;

TEST_F(TouchAdapterTest, GesturesReachTheRightNodes) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Touches expected;
        bool lastClaimed;
    } cases[] = {
        {"tap", {{'b', 1, 150, 150}, {'e', 1, 150, 150}}, {"button 1", "button 3"}, true},
        {"6 px sideways: the list takes over",
         {{'b', 1, 150, 150}, {'m', 1, 156, 150}, {'m', 1, 170, 150}, {'e', 1, 170, 150}},
         {"button 1", "button 5", "list 1", "list 2", "list 3"},
         true},
        {"vertical drag, no vertical scroller: the button keeps it until the finger leaves",
         {{'b', 1, 150, 150}, {'m', 1, 150, 156}, {'m', 1, 150, 250}, {'m', 1, 150, 150}, {'e', 1, 150, 150}},
         {"button 1", "button 2", "button 5"},
         false},
        {"exactly 5 px does not hand over",
         {{'b', 1, 150, 150}, {'m', 1, 155, 150}, {'m', 1, 153, 154}, {'e', 1, 153, 154}},
         {"button 1", "button 2", "button 2", "button 3"},
         true},
        {"quick release: flick then end",
         {{'b', 1, 150, 150}, {'e', 1, 150, 170, 0.01f}},
         {"button 1", "button 4", "button 3"},
         true},
        {"slow release: no flick",
         {{'b', 1, 150, 150}, {'e', 1, 150, 160, 1.0f}},
         {"button 1", "button 3"},
         true},
        {"a second finger gives no event",
         {{'b', 1, 150, 150}, {'b', 2, 400, 150}, {'m', 2, 600, 150}, {'e', 2, 600, 150}, {'e', 1, 150, 150}},
         {"button 1", "button 3"},
         true},
        {"cancelled", {{'b', 1, 150, 150}, {'c', 1, 150, 150}}, {"button 1", "button 5"}, true},
        {"nothing under the finger", {{'b', 1, 500, 500}, {'e', 1, 500, 500}}, {}, false},
    };
    for (const Case& c : cases) {
        recorder.touches.clear();
        const bool claimed = Run(c.steps);
        EXPECT_EQ(recorder.touches, c.expected) << c.name;
        EXPECT_EQ(claimed, c.lastClaimed) << c.name;
        EXPECT_EQ(adapter.GetTrackedTouch(), 0) << c.name;
    }
}

// A touch that begins on a touchable node is the UI's from its start, whatever
// the node answers (a button answers with its focus handler: false without an
// "onfocus"), so the game's input, which copies touches as they begin, never
// acts on it, even once it slides off. Where nothing touchable is, the game
// keeps it.
TEST_F(TouchAdapterTest, ATouchBeganOnATouchableNodeIsClaimedAsItBegins) {
    class Unhandled : public TouchRecorder {
    public:
        bool OnTouch(NuvUINode* node, const NuvUITouchEvent& touch) override {
            TouchRecorder::OnTouch(node, touch);
            return false;
        }
    } unhandled;
    manager.SetEventHandler(&unhandled);
    const struct {
        float x, y;
        bool claimed;
    } cases[] = {{150, 150, true}, {500, 250, true}, {500, 500, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Run({{'b', 1, c.x, c.y}}), c.claimed) << c.x << "," << c.y;
        Run({{'e', 1, c.x, c.y}});
    }
    EXPECT_EQ(unhandled.touches, (Touches{"button 1", "list 1", "button 3", "list 1", "list 3"}))
        << "each began offered to every candidate, each end to its owner";
}

// Several touches of one frame come in one list. Each that begins on a node
// is claimed, the first of them followed; one that begins while another is
// followed is claimed and gives no event. The mouse's id comes back with each
// click: a double click within a frame begins twice before the first ends.
TEST_F(TouchAdapterTest, EveryTouchBeganOnANodeIsClaimedTheFirstIsFollowed) {
    struct Touch {
        uintptr_t id;
        float x, y;
    };
    // One firing of the phase (b, e) with the touches; the claim of each after it.
    auto fire = [this](char phase, const std::vector<Touch>& list) {
        NuvTouchEventList touches;
        for (const Touch& t : list) touches.push_back(NuvTouchEvent(t.id, NuvTouchSample{0.0, t.x, t.y}));
        (phase == 'b' ? adapter.OnTouchesBegan(touches) : adapter.OnTouchesEnded(touches));
        std::vector<bool> claims;
        for (const NuvTouchEvent& touch : touches) claims.push_back(touch.IsClaimed());
        return claims;
    };
    using Claims = std::vector<bool>;
    const Touch offNode{1, 500, 500}, onButton{2, 150, 150}, onList{3, 500, 250};

    EXPECT_EQ(fire('b', {offNode, onButton}), (Claims{false, true})) << "off a node, then on the button";
    EXPECT_EQ(adapter.GetTrackedTouch(), 2);
    fire('e', {offNode, onButton});
    EXPECT_EQ(recorder.touches, (Touches{"button 1", "button 3"}));

    recorder.touches.clear();
    EXPECT_EQ(fire('b', {onButton, onList}), (Claims{true, true})) << "two on nodes";
    EXPECT_EQ(adapter.GetTrackedTouch(), 2);
    EXPECT_EQ(fire('b', {Touch{4, 150, 150}}), (Claims{true})) << "a second finger on the held button";
    fire('e', {Touch{4, 150, 150}});
    fire('e', {onList});
    EXPECT_EQ(adapter.GetTrackedTouch(), 2);
    fire('e', {onButton});
    EXPECT_EQ(recorder.touches, (Touches{"button 1", "button 3"})) << "only the followed touch's events";

    recorder.touches.clear();
    const Touch click{NuvPlatform::kMouseTouch, 150, 150};
    EXPECT_EQ(fire('b', {click, click}), (Claims{true, true})) << "a double click within a frame";
    fire('e', {click});
    EXPECT_EQ(adapter.GetTrackedTouch(), 0);
    fire('e', {click});
    EXPECT_EQ(recorder.touches, (Touches{"button 1", "button 3"}));
}

// The game's input, subscribed after the adapter as in the game, takes no
// touch that began on a node, also when the UI follows another: a second
// finger on a button, and a double click's second press in the frame of the
// first release is no held mouse.
TEST_F(TouchAdapterTest, TheGameInputAfterTheAdapterTakesNoTouchBeganOnANode) {
    NuvTouchController controller;
    QirUITouchAdapter subscribed(&manager, &controller);
    GameInput input(&controller);
    auto fire = [](NuvEvent<const NuvTouchEventList&>& event, uintptr_t id, float x, float y) {
        NuvTouchEventList touches;
        touches.push_back(NuvTouchEvent(id, NuvTouchSample{0.0, x, y}));
        event.Fire(touches);
    };
    const uintptr_t mouse = NuvPlatform::kMouseTouch;
    NuvTouchEventList frame;  // press, release and press again, within one frame
    frame.push_back(NuvTouchEvent(mouse, NuvTouchSample{0.0, 150, 150}));
    frame.push_back(NuvTouchEvent(mouse, NuvTouchSample{0.1, 150, 150}));
    controller.OnTouchesBegan.Fire(frame);
    frame.pop_back();
    controller.OnTouchesEnded.Fire(frame);
    EXPECT_EQ(input.GetHeldMouse(), nullptr) << "the second click is held as the game's";
    fire(controller.OnTouchesEnded, mouse, 150, 150);
    input.Update();

    fire(controller.OnTouchesBegan, 5, 150, 150);
    fire(controller.OnTouchesBegan, 6, 160, 150);
    fire(controller.OnTouchesBegan, 7, 500, 500);
    ASSERT_EQ(input.GetActiveTouches().size(), 3u);
    EXPECT_TRUE(input.GetActiveTouches()[1].IsClaimed()) << "a second finger on the button is the game's";
    EXPECT_FALSE(input.GetActiveTouches()[2].IsClaimed()) << "off the nodes, a touch is the game's";
}

TEST_F(TouchAdapterTest, EventsCarryTheirPointsAndTheTrackedTouch) {
    Run({{'b', 7, 150.7f, 150}, {'m', 7, 152, 151}, {'e', 7, 152, 175, 0.01f}});
    ASSERT_EQ(recorder.events.size(), 4u);
    const NuvUITouchEvent& began = recorder.events[0];
    EXPECT_EQ(began.m_start[0], 150);  // truncated
    EXPECT_EQ(began.m_previous[0], -1);
    EXPECT_EQ(began.m_touchId, 7);
    EXPECT_EQ(began.m_controller, 0);
    const NuvUITouchEvent& moved = recorder.events[1];
    EXPECT_EQ(moved.m_previous[0], 150);
    EXPECT_EQ(moved.m_current[0], 152);
    // The flick jumps to the release point and keeps the previous point; the
    // end then moves on from there.
    const NuvUITouchEvent& flick = recorder.events[2];
    EXPECT_EQ(flick.m_type, NuvUITouchEvent::FLICK);
    EXPECT_EQ(flick.m_current[1], 175);
    EXPECT_EQ(flick.m_previous[1], 150);
    const NuvUITouchEvent& ended = recorder.events[3];
    EXPECT_EQ(ended.m_previous[1], 175);
    EXPECT_EQ(ended.m_current[1], 175);
}

TEST_F(TouchAdapterTest, CandidatesAreTheHitAndOneScrollerPerAxis) {
    // window > pane (both) > outer (horizontal) > vertical > list (horizontal) > button
    NuvUINode* pane = MakeNode("pane", 1000, 1000);
    pane->SetTouchable(true);
    pane->SetTouchAxis(NuvUITypes::TOUCH_AXIS_BOTH);
    NuvUINode* outer = MakeNode("outer", 1000, 1000);
    outer->SetTouchable(true);
    outer->SetTouchAxis(NuvUITypes::TOUCH_AXIS_HORIZONTAL);
    NuvUINode* vertical = MakeNode("vertical", 1000, 1000);
    vertical->SetTouchable(true);
    vertical->SetTouchAxis(NuvUITypes::TOUCH_AXIS_VERTICAL);
    window->RemoveChild(list);
    window->AddChild(pane);
    pane->AddChild(outer);
    outer->AddChild(vertical);
    vertical->AddChild(list);
    manager.SyncUpdate();

    auto names = [this] {
        std::string out;
        for (NuvUINode* n : adapter.GetCandidates()) out += std::string(n->GetNodeName().c_str()) + " ";
        return out;
    };
    Run({{'b', 1, 150, 150}});
    EXPECT_EQ(names(), "button list vertical ");
    // A vertical drag goes to the vertical scroller, past the horizontal list.
    Run({{'m', 1, 150, 160}});
    EXPECT_EQ(names(), "vertical ");
    EXPECT_EQ(recorder.touches, (Touches{"button 1", "button 5", "vertical 1"}));
    Run({{'e', 1, 150, 160}});

    // A hit that scrolls both ways keeps the touch to itself.
    button->SetTouchAxis(NuvUITypes::TOUCH_AXIS_BOTH);
    Run({{'b', 2, 150, 150}});
    EXPECT_EQ(names(), "button ");
    Run({{'e', 2, 150, 150}});

    // An untouchable scroller is passed over.
    button->SetTouchAxis(NuvUITypes::TOUCH_AXIS_NONE);
    list->SetTouchable(false);
    Run({{'b', 3, 150, 150}});
    EXPECT_EQ(names(), "button vertical outer ");
    Run({{'e', 3, 150, 150}});
}

// A press acts only while what it pressed can still be pressed. Once the
// window it began in lost the focus (closed, replaced, covered by a window in
// front, or no window focused) its node is cancelled at once, and the touch,
// still followed, goes to no other node until it ends; a node made hidden,
// untouchable or disabled (itself or an ancestor), or let go off a node that
// does not scroll, gets a cancel instead of its end. What the end itself sets
// off (a click opening a window) cancels nothing, nor does what a flick sets
// off inside its handler (the end after it then cancels), a scroller dragged out of
// its rectangle settles, and a press held long on a shown button clicks.
TEST_F(TouchAdapterTest, APressIsCancelledOnceItsWindowOrNodeCanNoLongerBePressed) {
    // Another window of the root with a button where the first one is, and a
    // root in front (a foreground or notification slot) with a window.
    NuvUINode* other = MakeNode("other", 1000, 1000);
    NuvUINode* otherButton = MakeNode("other_button", 100, 60);
    otherButton->SetPosition({100, 120, 0});
    otherButton->SetTouchable(true);
    other->AddChild(otherButton);
    root->AddChild(other);
    auto* front = new NuvUIRootWindow();
    front->SetNodeName("front");
    front->SetDimensions({1000, 1000, 0});
    NuvUINode* popup = MakeNode("popup", 1000, 1000);
    popup->SetTouchable(true);
    front->AddChild(popup);
    manager.AddRoot(front);
    manager.SyncUpdate();
    auto coverWithFront = [&] {
        window->SetEnabled(false);  // as the window system leaves a covered window
        manager.SetFocusNode(popup, false);
    };

    const Step press{'b', 1, 150, 150}, release{'e', 1, 150, 150};
    struct Case {
        const char* name;
        std::vector<Step> before;      // from the press on
        std::function<void()> change;  // while held
        Touches atChange;              // the events up to just after the change
        std::vector<Step> after;       // to the touch's end
        Touches expected;              // all of them
    } cases[] = {
        {"the window closed (hidden, another one focused)",
         {press},
         [&] {
             window->SetVisible(false);
             root->SelectNode(other, false, false);
         },
         {"button 1", "button 5"},
         {{'m', 1, 151, 150}, release},
         {"button 1", "button 5"}},
        {"the window replaced by one with a button in the same place",
         {press},
         [&] { root->SelectNode(other, false, false); },
         {"button 1", "button 5"},
         {{'m', 1, 151, 150}, release},
         {"button 1", "button 5"}},
        {"covered by a window in front",
         {press},
         coverWithFront,
         {"button 1", "button 5"},
         {release},
         {"button 1", "button 5"}},
        {"no window focused",
         {press},
         [&] { root->SelectNode(nullptr, false, false); },
         {"button 1", "button 5"},
         {release},
         {"button 1", "button 5"}},
        {"a list dragged while its window is covered",
         {press, {'m', 1, 170, 150}},
         coverWithFront,
         {"button 1", "button 5", "list 1", "list 5"},
         {{'m', 1, 200, 150}, {'e', 1, 200, 150}},
         {"button 1", "button 5", "list 1", "list 5"}},
        {"the button hidden",
         {press},
         [&] { button->SetVisible(false); },
         {"button 1"},
         {release},
         {"button 1", "button 5"}},
        {"the button made untouchable",
         {press},
         [&] { button->SetTouchable(false); },
         {"button 1"},
         {release},
         {"button 1", "button 5"}},
        {"the button disabled",
         {press},
         [&] { button->SetEnabled(false); },
         {"button 1"},
         {release},
         {"button 1", "button 5"}},
        {"its list hidden",
         {press},
         [&] { list->SetVisible(false); },
         {"button 1"},
         {release},
         {"button 1", "button 5"}},
        {"its window disabled",
         {press},
         [&] { window->SetEnabled(false); },
         {"button 1"},
         {release},
         {"button 1", "button 5"}},
        {"let go off the button, no move between",
         {press},
         nullptr,
         {"button 1"},
         {{'e', 1, 150, 250, 1.0f}},
         {"button 1", "button 5"}},
        {"a quick release off the button: no flick",
         {press},
         nullptr,
         {"button 1"},
         {{'e', 1, 150, 250, 0.01f}},
         {"button 1", "button 5"}},
        {"held 2 s on the shown button",
         {press},
         nullptr,
         {"button 1"},
         {{'e', 1, 150, 150, 2.0f}},
         {"button 1", "button 3"}},
        {"the selection moves within the window",
         {press},
         [&] { window->SelectNode(list, false, false); },
         {"button 1"},
         {release},
         {"button 1", "button 3"}},
        {"the click itself opens a window in front",
         {press},
         [&] {
             recorder.reaction = [&](const std::string& line) {
                 if (line == "button 3") coverWithFront();
             };
         },
         {"button 1"},
         {release},
         {"button 1", "button 3"}},
        {"the flick itself opens a window in front: the press ends cancelled after it",
         {press},
         [&] {
             recorder.reaction = [&](const std::string& line) {
                 if (line == "button 4") coverWithFront();
             };
         },
         {"button 1"},
         {{'e', 1, 150, 170, 0.01f}},
         {"button 1", "button 4", "button 5"}},
        {"a list dragged and let go out of its rectangle",
         {press, {'m', 1, 170, 150}},
         nullptr,
         {"button 1", "button 5", "list 1"},
         {{'m', 1, 600, 600}, {'e', 1, 600, 650, 10.0f}},
         {"button 1", "button 5", "list 1", "list 2", "list 3"}},
        {"a list flicked out of its rectangle",
         {press, {'m', 1, 170, 150}},
         nullptr,
         {"button 1", "button 5", "list 1"},
         {{'m', 1, 600, 600}, {'e', 1, 900, 650, 0.01f}},
         {"button 1", "button 5", "list 1", "list 2", "list 4", "list 3"}},
    };
    for (const Case& c : cases) {
        recorder.touches.clear();
        Run(c.before);
        if (c.change) c.change();
        EXPECT_EQ(recorder.touches, c.atChange) << c.name;
        EXPECT_EQ(adapter.GetTrackedTouch(), 1) << c.name << ": followed until its end";
        Run(c.after);
        EXPECT_EQ(recorder.touches, c.expected) << c.name;
        EXPECT_EQ(adapter.GetTrackedTouch(), 0) << c.name;

        // Back as it was.
        recorder.reaction = nullptr;
        for (NuvUINode* node : {window, list, button}) {
            node->SetVisible(true);
            node->SetEnabled(true);
        }
        button->SetTouchable(true);
        window->SelectNode(nullptr, true, false);
        root->SelectNode(window, true, false);
        manager.SetFocusNode(window, true);
        manager.SyncUpdate();
    }
}

// A drag that changes hands cancels the owner first: when that cancel moves
// the focus (a script on the button), the press is dropped, the scroller
// gets nothing (the touch stays the UI's: it was claimed as it began).
TEST_F(TouchAdapterTest, AFocusMovedByTheOwnersCancelInAHandOverDropsThePress) {
    NuvUINode* other = MakeNode("other", 1000, 1000);
    root->AddChild(other);
    manager.SyncUpdate();
    recorder.reaction = [&](const std::string& line) {
        if (line == "button 5") root->SelectNode(other, false, false);
    };
    Run({{'b', 1, 150, 150}, {'m', 1, 170, 150}, {'m', 1, 190, 150}, {'e', 1, 190, 150}});
    recorder.reaction = nullptr;
    EXPECT_EQ(recorder.touches, (Touches{"button 1", "button 5"}));
    EXPECT_EQ(adapter.GetTrackedTouch(), 0);
}

TEST_F(TouchAdapterTest, NodesOutsideTheFocusedWindowAreNeverTouched) {
    // Only the focused root's selected child is searched.
    root->SelectNode(nullptr, true, false);
    EXPECT_FALSE(Run({{'b', 1, 150, 150}, {'e', 1, 150, 150}}));
    EXPECT_TRUE(recorder.touches.empty());
}

TEST_F(TouchAdapterTest, ScreenshotCaptureSwallowsTheLastEvent) {
    QirUITouchAdapter::SetCaptureQuery([] { return true; });
    EXPECT_TRUE(Run({{'b', 1, 150, 150}, {'e', 1, 150, 150}}));
    EXPECT_EQ(recorder.touches, (Touches{"button 1"}));
    EXPECT_EQ(adapter.GetTrackedTouch(), 0);
}

TEST_F(TouchAdapterTest, ANodeDestroyedMidTouchGetsNothing) {
    Run({{'b', 1, 150, 150}});
    list->RemoveChild(button);
    delete button;
    button = nullptr;
    Run({{'m', 1, 151, 150}, {'e', 1, 151, 150}});
    EXPECT_EQ(recorder.touches, (Touches{"button 1"}));
    EXPECT_EQ(adapter.GetTrackedTouch(), 0);
}

TEST_F(TouchAdapterTest, SubscribesToTheTouchControllerForItsLifetime) {
    NuvTouchController controller;
    NuvTouchEventList touches;
    touches.push_back(NuvTouchEvent(1, NuvTouchSample{0.0, 150, 150}));
    {
        QirUITouchAdapter subscribed(&manager, &controller);
        controller.OnTouchesBegan.Fire(touches);
        controller.OnTouchesEnded.Fire(touches);
        EXPECT_EQ(recorder.touches, (Touches{"button 1", "button 3"}));
    }
    controller.OnTouchesBegan.Fire(touches);  // gone: nobody hears it
    EXPECT_EQ(recorder.touches.size(), 2u);
}

}  // namespace
