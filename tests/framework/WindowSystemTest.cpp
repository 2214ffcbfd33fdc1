// The window system's slots, queue, focus, autosizing and frame, driven by
// menu scripts against small window trees.
#include "WindowSystemTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "GryCamera.h"
#include "NuvAny.h"
#include "NuvNamedValueList.h"
#include "NuvPlatformFolders.h"
#include "NuvTimeSource.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirGameSetup.h"
#include "QirMenuLua.h"
#include "QirProfileStore.h"
#include "QirUILuaEventHandler.h"
#include "QirUIForegroundWindowQueue.h"
#include "QirUIPopupWindow.h"
#include "QirUITimers.h"
#include "ZovLogCapture.h"

namespace wintest {
namespace {

// Handlers that trace "<what> <node>" and answer the globals offResult and
// onResult.
const char* const kTracingHandlers =
    "offResult = false\n"
    "onResult = false\n"
    "function Exit(n, v) Trace('exit ' .. n.name) end\n"
    "function Enter(n, v) Trace('enter ' .. n.name) end\n"
    "function Off(n, v) Trace('off ' .. n.name) return offResult end\n"
    "function On(n, v) Trace('on ' .. n.name) return onResult end\n"
    "function Done(n, v) Trace('done ' .. n.name) end\n"
    "function Timeout(n, v) Trace('timeout ' .. v.timer_event) end\n";

// Pairs each window event with the script function that answers it. The names resolve only once
// kTracingHandlers has run, so every test that hands out this table runs that script first.
const Properties kWindowHandlers = {{"onwindowexit", "Exit"},
                                    {"onwindowenter", "Enter"},
                                    {"ontransitionoffscreen", "Off"},
                                    {"ontransitiononscreen", "On"},
                                    {"onforegroundqueuecomplete", "Done"},
                                    {"ontimeout", "Timeout"}};

// Both flags have to be set: a window lying under a foreground window stays visible but is
// disabled, and does not count as shown here. Tests that need to tell the two states apart read
// the flags separately.
bool Shown(QirWindow* window) {
    NuvUINode* root = window->GetRootNode();
    return root->IsEnabled() && root->IsVisible();
}

NuvTimeStep Step(float seconds) {
    NuvTimeStep step{};
    step.delta.FromSeconds(seconds);
    return step;
}

// The index of a root is its place in the stack, lowest first. Blocking depends on it: with a
// popup in root 5, focus for root 2 is refused while root 6 can still be reached.
TEST_F(WindowSystemTest, RootWindowsStackInOrderWithTheirFlags) {
    const char* const names[] = {"RootEmptyWindow",          "RootBackgroundWindow",   "RootMenuWindow",
                                 "RootForegroundMenuWindow", "RootNotificationWindow", "RootPopupWindow",
                                 "RootCursorWindow"};
    NuvUIManager* manager = ui->GetUIManager();
    // An assertion rather than an expectation, because the loop goes on to use seven indexed roots
    // and would otherwise work with ones that do not exist.
    ASSERT_EQ(manager->GetRootCount(), 7);
    for (int i = 0; i < 7; ++i) {
        NuvUINode* root = manager->GetRoot(i);
        EXPECT_STREQ(root->GetNodeName().c_str(), names[i]);
        EXPECT_TRUE(root->IsEnabled() && root->IsVisible()) << names[i];
        // Index 1, the background root, is the one that cannot be selected; the popup root at
        // index 5 alone leaves render layer 0, for 40.
        EXPECT_EQ(root->IsSelectable(), i != 1) << names[i];
        EXPECT_EQ(root->GetRenderLayer(), i == 5 ? 40 : 0) << names[i];
        ASSERT_NE(root->GetDimensionsInheritanceParams(), nullptr);
        EXPECT_STREQ(root->GetDimensionsInheritanceParams()->GetSource().c_str(), "safe_zone");
        EXPECT_STREQ(root->GetDimensionsInheritanceParams()->GetDirection().c_str(), "both");
    }
    EXPECT_NE(NuvCast<QirUIPopupWindow>(manager->GetRoot(5)), nullptr);
    EXPECT_EQ(ui->GetCurrentMasterController(), -1);
}

// The switch a script asks for runs the old window's exit handlers before the
// new window's enter handlers, and clears the UI timers.
TEST_F(WindowSystemTest, ScriptSwitchesTheCurrentWindowInHandlerOrder) {
    Run(kTracingHandlers);
    QirWindow* a = AddMenuWindow("A", kWindowHandlers);
    QirWindow* b = AddMenuWindow("B", kWindowHandlers);
    ASSERT_TRUE(a && b);
    // Loading and attaching a window does not show it; it stays hidden until it is put in a slot.
    EXPECT_FALSE(Shown(a));

    Run("UISetCurrentWindow('A')");
    // The script gives no transition, yet "on A" runs. So the script call's default is not 0,
    // since a switch with transition 0 leaves out both transition handlers.
    EXPECT_EQ(TakeTraces(), (Traced{"enter A", "on A"}));
    EXPECT_TRUE(Shown(a));
    // No update runs between here and the switch to B, so the timer cannot have run out: the count
    // of 0 below can only come from the switch clearing it.
    Run("UISetTimer('t', UIGetCurrentWindow(), 5)");

    Run("UISetCurrentWindow('B')");
    EXPECT_EQ(TakeTraces(), (Traced{"exit A", "off A", "enter B", "on B"}));
    EXPECT_FALSE(Shown(a));
    // Hiding works through the enabled and visible flags and leaves the window selectable.
    EXPECT_TRUE(a->GetRootNode()->IsSelectable());
    EXPECT_TRUE(Shown(b));
    EXPECT_EQ(ui->GetCurrentWindow(), b);
    EXPECT_EQ(ui->GetTimers()->GetCount(), 0);
    EXPECT_TRUE(ui->GetUIManager()->IsInFocusPath(b->GetRootNode()));

    // The window already current: nothing runs and timers keep running.
    Run("UISetTimer('t', UIGetCurrentWindow(), 0.5)");
    Run("UISetCurrentWindow('B')");
    EXPECT_TRUE(TakeTraces().empty());
    ui->Update(Step(1.0f));  // clamped to 1/12 s
    // One clamped frame takes about 0.083 s from the 0.5 s timer, leaving about 0.417 s. Without
    // the clamp the full second would have used the timer up.
    EXPECT_NEAR(ui->GetTimers()->GetTimer("t"), 0.5f - QirWindowSystem::kMaxFrameSeconds, 1e-5f);

    // A name that finds no window resource clears the slot, with the exits.
    Run("UISetCurrentWindow('Missing')");
    EXPECT_EQ(TakeTraces(), (Traced{"exit B", "off B"}));
    EXPECT_EQ(ui->GetCurrentWindow(), nullptr);
    EXPECT_EQ(ui->GetTimers()->GetCount(), 0);
}

// A switch asked for from "onwindowexit" follows the switch under way: one
// window ends current and shown, whatever the handlers ask.
TEST_F(WindowSystemTest, SwitchesAskedForByExitHandlersFollowInTurn) {
    Run(kTracingHandlers);
    // Both functions ask for a switch while another is being carried out. ExitToSelf asks for the
    // very window that is leaving, so two windows using it would hand the slot back and forth
    // without end.
    Run("function ExitToC(n, v) Trace('exit ' .. n.name) UISetCurrentWindow('C') end\n"
        "function ExitToSelf(n, v) UISetCurrentWindow(n.name) end\n");
    QirWindow* a = AddMenuWindow("A", {{"onwindowexit", "ExitToC"}, {"onwindowenter", "Enter"}});
    QirWindow* b = AddMenuWindow("B", kWindowHandlers);
    QirWindow* c = AddMenuWindow("C", kWindowHandlers);
    ui->SetCurrentWindow(a, 0);
    TakeTraces();
    ui->SetCurrentWindow(b, 0);
    // The switch to B has transition 0, so there is no "on B", and "enter B" still comes although
    // A has already asked for C. Only then does the switch to C start, with the script's own
    // transition, which is why B leaves with "off B" as well.
    EXPECT_EQ(TakeTraces(), (Traced{"exit A", "enter B", "exit B", "off B", "enter C", "on C"}));
    EXPECT_EQ(ui->GetCurrentWindow(), c);
    EXPECT_FALSE(Shown(a));
    EXPECT_FALSE(Shown(b));
    EXPECT_TRUE(Shown(c));

    // Handlers that always switch back are stopped, with one window current.
    zovtest::LogCapture log;
    QirWindow* d = AddMenuWindow("D", {{"onwindowexit", "ExitToSelf"}});
    QirWindow* e = AddMenuWindow("E", {{"onwindowexit", "ExitToSelf"}});
    ui->SetCurrentWindow(d, 0);
    ui->SetCurrentWindow(e, 0);
    EXPECT_TRUE(log.Contains("window handlers keep switching windows"));
    QirWindow* current = ui->GetCurrentWindow();
    // Which of the two is left depends on how many switches are allowed before the stop. The test
    // leaves that number open and checks only that the slot and the shown window agree.
    ASSERT_TRUE(current == d || current == e);
    EXPECT_TRUE(Shown(current));
    EXPECT_FALSE(Shown(current == d ? e : d));
    EXPECT_FALSE(Shown(c));
}

// The return values work in opposite directions: true from the off-screen handler keeps the old
// window shown, while true from the on-screen handler keeps the new one hidden. With transition 0
// neither is called, so the last case sets both to true and still gets a plain swap.
TEST_F(WindowSystemTest, TransitionHandlersDecideWhatStaysShown) {
    struct Case {
        int transition;
        bool offResult, onResult;
        Traced traces;
        bool oldShown, newShown;
    };
    const Case cases[] = {
        {1, false, false, {"exit A", "off A", "enter B", "on B"}, false, true},
        {1, true, false, {"exit A", "off A", "enter B", "on B"}, true, true},
        {1, false, true, {"exit A", "off A", "enter B", "on B"}, false, false},
        {0, true, true, {"exit A", "enter B"}, false, true},
    };
    Run(kTracingHandlers);
    QirWindow* a = AddMenuWindow("A", kWindowHandlers);
    QirWindow* b = AddMenuWindow("B", kWindowHandlers);
    for (const Case& c : cases) {
        // Emptying the slot first gives each case the same start, whatever the one before left
        // current or shown.
        ui->SetCurrentWindow(nullptr, 0);
        ui->SetCurrentWindow(a, 0);
        // B must start hidden, or a case could find it shown because of an earlier switch and not
        // because of its own.
        b->SetActive(false);
        TakeTraces();
        // The handlers read these globals when they are called, so they have to be set before the
        // switch. Setting them after TakeTraces is harmless, as the assignments trace nothing.
        Run(std::string("offResult = ") + (c.offResult ? "true" : "false") +
            "; onResult = " + (c.onResult ? "true" : "false"));
        ui->SetCurrentWindow(b, c.transition);
        EXPECT_EQ(TakeTraces(), c.traces) << c.transition << c.offResult << c.onResult;
        EXPECT_EQ(Shown(a), c.oldShown) << c.transition << c.offResult << c.onResult;
        EXPECT_EQ(Shown(b), c.newShown) << c.transition << c.offResult << c.onResult;
    }
}

// A window made current has opened at the next late update: its
// "onwindowopened" runs there once, after the code that opened it; a window
// replaced before then gets none, and one asked for again while current
// none more. The shipped handler shows a root the game hid as it opened,
// pressable only with nothing in front of it.
TEST_F(WindowSystemTest, AnOpenedWindowIsShownByItsScriptAtTheNextLateUpdate) {
    std::ifstream file(zovtest::SourcePath("data/scripts/zov_common.lua"));
    std::stringstream common;
    common << file.rdbuf();
    // The shipped script runs before the Opened wrapper is used, because the wrapper passes its
    // arguments on to ZovShowOpenedWindow after tracing.
    Run(common.str());
    Run("function Opened(n, v) Trace('opened ' .. n.name) ZovShowOpenedWindow(n, v) end");
    QirWindow* a = AddMenuWindow("A", {{"onwindowopened", "Opened"}});
    QirWindow* b = AddMenuWindow("B", {{"onwindowopened", "Opened"}});
    AddWindow("RootForegroundMenuWindow", "F1", Node("F1"));
    ASSERT_TRUE(a && b);
    // Plays the part of the game hiding a root while its window opens. It is called after the
    // switch, since the switch itself shows the window.
    const auto hide = [](QirWindow* window) {
        window->GetRootNode()->SetEnabled(false);
        window->GetRootNode()->SetVisible(false);
    };

    ui->SetCurrentWindow(a, 1);
    EXPECT_TRUE(TakeTraces().empty()) << "not while it opens";
    hide(a);
    ui->LateUpdate();
    EXPECT_EQ(TakeTraces(), (Traced{"opened A"}));
    EXPECT_TRUE(Shown(a));
    ui->LateUpdate();
    EXPECT_TRUE(TakeTraces().empty()) << "once";

    // Replaced before the late update: only the window current then.
    ui->SetCurrentWindow(b, 1);
    // A was current earlier, but B has held the slot in between, so this is a new opening and A
    // gets its handler again. B, gone before the late update, gets none.
    ui->SetCurrentWindow(a, 1);
    hide(a);
    ui->LateUpdate();
    EXPECT_EQ(TakeTraces(), (Traced{"opened A"}));

    // Asked for again while current: nothing happens, it has not opened again.
    ui->LateUpdate();
    ui->SetCurrentWindow(a, 1);
    ui->LateUpdate();
    EXPECT_TRUE(TakeTraces().empty());

    // A popup in front: shown, and pressable again once the popup closes.
    ui->SetCurrentWindow(b, 1);
    hide(b);
    // F1 takes the foreground before B's opened handler has run, so the handler finds something in
    // front of B: it may make B visible but has to leave it disabled. Closing F1 is what enables B
    // again.
    Run("UISetCurrentForegroundWindow('F1')");
    ui->LateUpdate();
    EXPECT_EQ(TakeTraces(), (Traced{"opened B"}));
    EXPECT_TRUE(b->GetRootNode()->IsVisible());
    EXPECT_FALSE(b->GetRootNode()->IsEnabled());
    Run("UIClearForegroundWindow()");
    EXPECT_TRUE(Shown(b));
}

// The game's set-up ends with the window system's late update: the windows
// its init phase loaded stand in their root windows before the first frame.
TEST_F(WindowSystemTest, TheGameSetUpJoinsLoadedWindowsToTheirRoots) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // out and closed before the resource reads it through the "fs:" path.
    std::ofstream(m_dir.path() + "/late.xml") << Node("Late");
    // The resource is made by hand because windows from AddWindow come back already attached to
    // their root, and this test needs the moment before that.
    NuvResourceBase* resource =
        NuvResourceFactory::Get()
            ->FindInstancer("QirWindowResource")
            ->Instance(0, 0, "name=RootMenuWindow/Late|path=fs:late.xml|root_window=RootMenuWindow");
    ASSERT_NE(resource, nullptr);
    resource->AddReference();
    NuvUINode* root = static_cast<QirWindowResource*>(resource)->GetWindow()->GetRootNode();
    EXPECT_EQ(root->GetParent(), nullptr) << "loaded, not yet joined";
    QirGameSetup setup(nullptr, nullptr, nullptr, nullptr);
    // Nothing in the test calls LateUpdate itself, so the parent found below can only have been
    // set from within this call.
    setup.RegisterFlow(-1);
    EXPECT_EQ(root->GetParent(), Root("RootMenuWindow"));
}

TEST_F(WindowSystemTest, ForegroundQueueOpensWindowsThenCompletes) {
    Run(kTracingHandlers);
    QirWindow* main = AddMenuWindow("Main", kWindowHandlers);
    AddWindow("RootForegroundMenuWindow", "F1", Node("F1", kWindowHandlers));
    AddWindow("RootForegroundMenuWindow", "F2", Node("F2", kWindowHandlers));
    ui->SetCurrentWindow(main, 0);
    TakeTraces();

    // Nothing shown, nothing queued: no handlers at all.
    Run("UIClearForegroundWindow()");
    EXPECT_TRUE(TakeTraces().empty());

    Run("UIQueueForegroundWindow('F1'); UIQueueForegroundWindow('F2'); UIShowForegroundWindowQueueWindow()");
    EXPECT_EQ(TakeTraces(), (Traced{"enter F1", "on F1"}));
    // F1 left the queue as it opened; the one name still waiting is F2.
    EXPECT_EQ(ui->GetForegroundWindowQueue()->GetCount(), 1);
    // The current window is disabled under a foreground window but does not leave its slot, so
    // none of its exit handlers were traced above.
    EXPECT_FALSE(main->GetRootNode()->IsEnabled());
    EXPECT_TRUE(ui->GetUIManager()->IsInFocusPath(ui->GetForegroundWindow()->GetRootNode()));

    // Shown while one is shown: nothing.
    Run("UIShowForegroundWindowQueueWindow()");
    EXPECT_TRUE(TakeTraces().empty());

    // Clearing with a name queued opens the next one; the queue is not complete.
    Run("UIClearForegroundWindow()");
    // The old window is fully gone before the next one enters. No "done" appears, because a name
    // was still waiting when F1 closed.
    EXPECT_EQ(TakeTraces(), (Traced{"exit F1", "off F1", "enter F2", "on F2"}));

    // Clearing the last one completes the queue on it, then on the current root.
    Run("UIClearForegroundWindow()");
    // Completion falls between the two exit steps: "onwindowexit" has run, but the off-screen
    // transition of F2 comes only after both "done" handlers. Code in those handlers therefore
    // runs before F2 has made its transition.
    EXPECT_EQ(TakeTraces(), (Traced{"exit F2", "done F2", "done Main", "off F2"}));
    EXPECT_EQ(ui->GetForegroundWindow(), nullptr);
    EXPECT_TRUE(main->GetRootNode()->IsEnabled());
    EXPECT_TRUE(ui->GetUIManager()->IsInFocusPath(main->GetRootNode()));
}

TEST_F(WindowSystemTest, NamesWithoutWindowsClearTheSlotOrAreSkipped) {
    zovtest::LogCapture log;
    ui->SetCurrentWindow(AddMenuWindow("Main"), 0);
    // This call takes the full resource name, root included. The failed lookup is logged and also
    // empties the slot, so Main does not stay current.
    ui->SetCurrentWindowByName("RootMenuWindow/Nope", 1);
    EXPECT_EQ(ui->GetCurrentWindow(), nullptr);
    EXPECT_TRUE(log.Contains("RootMenuWindow/Nope"));

    AddWindow("RootForegroundMenuWindow", "F1", Node("F1"));
    // Queue entries are bare window names; the foreground root's name is put in front at lookup,
    // as the logged "RootForegroundMenuWindow/Gone" shows.
    ui->GetForegroundWindowQueue()->Push("Gone");
    ui->GetForegroundWindowQueue()->Push("F1");
    // Setting no window makes the slot turn to the queue. "Gone" is dropped and F1 opened within
    // the same call, so one bad name does not hold up those behind it.
    ui->SetForegroundWindow(nullptr, 1);
    ASSERT_NE(ui->GetForegroundWindow(), nullptr);
    EXPECT_STREQ(ui->GetForegroundWindow()->GetRootNode()->GetNodeName().c_str(), "F1");
    EXPECT_TRUE(ui->GetForegroundWindowQueue()->IsEmpty());
    EXPECT_TRUE(log.Contains("RootForegroundMenuWindow/Gone"));
}

TEST_F(WindowSystemTest, NotificationDisablesLowerWindowsUntilCleared) {
    QirWindow* main = AddMenuWindow("Main");
    QirWindow* front = AddWindow("RootForegroundMenuWindow", "Front", Node("Front"));
    AddWindow("RootNotificationWindow", "Note", Node("Note"));
    ui->SetCurrentWindow(main, 0);
    ui->SetForegroundWindow(front, 0);
    Run("UISetCurrentNotificationWindow('Note')");
    EXPECT_FALSE(main->GetRootNode()->IsEnabled());
    EXPECT_FALSE(front->GetRootNode()->IsEnabled());
    Run("UIClearNotificationWindow()");
    // Clearing the notification enables only the next window down. Main stays disabled because
    // Front still covers it, and the focus goes to Front, not to the current window.
    EXPECT_TRUE(front->GetRootNode()->IsEnabled());
    EXPECT_FALSE(main->GetRootNode()->IsEnabled());
    EXPECT_TRUE(ui->GetUIManager()->IsInFocusPath(front->GetRootNode()));
}

TEST_F(WindowSystemTest, FocusWindowIsBlockedUnderAPopup) {
    QirWindow* main = AddMenuWindow("Main");
    NuvUIManager* manager = ui->GetUIManager();
    NuvUINode* menuRoot = Root("RootMenuWindow");
    NuvUINode* cursorRoot = Root("RootCursorWindow");
    ui->FocusWindow(cursorRoot);
    ASSERT_EQ(manager->GetFocusNode(), cursorRoot);

    NuvUINode* popup = new NuvUINode();
    popup->SetNodeName("Popup");
    // The priority is set before the node joins the popup root, because AddChild already puts the
    // popup on show.
    popup->SetProperty("POPUP_PRIORITY", NuvAny(0));
    ui->GetPopupWindow()->AddChild(popup);
    ASSERT_EQ(ui->GetCurrentPopUp(), popup);
    // The popup on show takes the focus.
    EXPECT_EQ(manager->GetFocusNode(), ui->GetPopupWindow());
    ui->FocusWindow(menuRoot);
    // The request for the menu root is dropped, not kept for later: once the popups are gone the
    // test has to ask again.
    EXPECT_EQ(manager->GetFocusNode(), ui->GetPopupWindow());
    // Roots above the popup root are still reached.
    ui->FocusWindow(cursorRoot);
    EXPECT_EQ(manager->GetFocusNode(), cursorRoot);

    ui->RemoveAllPopUps();
    ui->FocusWindow(menuRoot);
    EXPECT_EQ(manager->GetFocusNode(), menuRoot);
    // Main was never made current, yet it is the selected child of its root, so focusing the root
    // leads to it.
    EXPECT_EQ(menuRoot->GetSelectedNode(), main->GetRootNode());
}

// Text nodes in these trees are the nodes with the property "test_width".
bool MeasureByProperty(NuvUINode* node, float* width, float* height) {
    const NuvAny* value = node->GetProperty("test_width");
    // False means "not a text node", and the two sizes are left unwritten; a caller may read them
    // only after true.
    if (!value) return false;
    *width = float(std::atof(value->Get<NuvString>()->c_str()));
    *height = 10.0f;
    return true;
}

TEST_F(WindowSystemTest, AutosizeScalesTextsToTheirMaximumWidth) {
    // The measure is set on the class, not on one window system, and has to be in place before the
    // walks below.
    QirWindowSystem::SetTextMeasure(&MeasureByProperty);
    struct Case {
        float defaultScale;
        const char* maxWidth;
        const char* width;
        float scale;
    };
    const Case cases[] = {
        {1.0f, "100", "50", 1.0f},    // fits
        {1.0f, "100", "125", 0.8f},   // too wide: drawn 100 wide
        {1.0f, "100", "400", 0.25f},  // as small as it takes
        {1.0f, "100", "80", 1.0f},    // shorter again: back to the default
        {2.0f, "100", "100", 1.0f},   // 2 x ((100 / 2) / 100)
        {2.0f, "100", "40", 2.0f},
    };
    // One node serves all the cases on purpose, so each starts from the scale the last one left.
    // The fourth starts at 0.25 and must return to 1, which works only if the scale is worked out
    // from default_scale and not from the current scale.
    NuvUINode* text = new NuvUINode();
    for (const Case& c : cases) {
        text->SetProperty("default_scale", NuvAny(c.defaultScale));
        text->SetProperty("max_text_width", NuvAny(NuvString(c.maxWidth)));
        text->SetProperty("test_width", NuvAny(NuvString(c.width)));
        ui->AutosizeTextNodeRecursive(text);
        EXPECT_FLOAT_EQ(text->GetScale().x, c.scale) << c.width;
        EXPECT_FLOAT_EQ(text->GetScale().y, c.scale) << c.width;
    }
    delete text;

    // The default scale is taken from the node the first time; a node that
    // asks for autosizing but is no text node ends the walk.
    QirWindow* window = AddMenuWindow(
        "Main", {},
        Node("label", {{"max_text_width", "150"}, {"test_width", "100"}}, "", "<scale>2,2,1</scale>") +
            Node("box", {{"max_text_width", "50"}},
                 Node("inner", {{"max_text_width", "10"}, {"test_width", "20"}})));
    ui->AutosizeTextNodeRecursive(window->GetRootNode());
    NuvUINode* label = window->GetRootNode()->GetChildByContext("label");
    // At its own scale of 2 the label would be 200 wide, over the limit of 150, so it becomes 2 x
    // ((150 / 2) / 100) = 1.5.
    EXPECT_FLOAT_EQ(label->GetScale().x, 1.5f);  // 150 / 100
    // What is stored is the scale before shrinking. Storing 1.5 instead would make the label
    // smaller on later walks and keep it from growing back.
    EXPECT_FLOAT_EQ(*label->GetProperty("default_scale")->Get<float>(), 2.0f);
    // The box has a maximum width but no "test_width", so measuring it fails and its children are
    // not visited. Had the walk gone on, the inner text, 20 wide with a limit of 10, would be at
    // 0.5.
    EXPECT_FLOAT_EQ(window->GetRootNode()->GetChildByContext("box/inner")->GetScale().x, 1.0f);
    EXPECT_EQ(window->GetRootNode()->GetChildByContext("box/inner")->GetProperty("default_scale"), nullptr);
}

TEST_F(WindowSystemTest, SystemEventsStopAtTheFirstHandlingWindow) {
    Run("function Handle(n, v) Trace(n.name .. ' ' .. v.system_event) return n.name == 'Front' end");
    QirWindow* main = AddMenuWindow("Main", {{"onsystemevent", "Handle"}});
    QirWindow* front =
        AddWindow("RootForegroundMenuWindow", "Front", Node("Front", {{"onsystemevent", "Handle"}}));
    ui->SetCurrentWindow(main, 0);
    NuvNamedValueList event(3, 2);
    event.SetValue("system_event", "video_ready");
    // Main's handler runs but returns false, so the event counts as unhandled.
    EXPECT_FALSE(ui->OnSystemEvent(&event));
    ui->SetForegroundWindow(front, 0);
    EXPECT_TRUE(ui->OnSystemEvent(&event));
    // The second event is asked of Front first and stops there; a third entry, "Main video_ready",
    // would mean it had gone on to the window below.
    EXPECT_EQ(TakeTraces(), (Traced{"Main video_ready", "Front video_ready"}));
}

// A node that counts how often the manager draws it.
class CountingNode : public NuvUINode {
public:
    void Draw(NuvUIDrawArguments&) override { ++draws; }
    int draws = 0;
};

TEST_F(WindowSystemTest, EveryFrameDrawsTheUIDrawLists) {
    auto* node = new CountingNode();
    Root("RootMenuWindow")->AddChild(node);
    for (int frame = 0; frame < 3; ++frame) {
        ui->Update(Step(0.016f));
        ui->LateUpdate();
        ui->Render();
    }
    // Exactly one draw for each of the three frames: more would mean the node is in the draw lists
    // twice, fewer that a frame was skipped.
    EXPECT_EQ(node->draws, 3);
    const GryCamera* camera = ui->GetCamera();
    EXPECT_EQ(camera->GetProjectionMode(), 1);
    // With no application object to publish screen metrics, the camera falls back to 640 by 480.
    EXPECT_FLOAT_EQ(camera->m_right, 640.0f);
    EXPECT_FLOAT_EQ(camera->m_bottom, 480.0f);
}

TEST_F(WindowSystemTest, TimersFireByNameAndNest) {
    Run(kTracingHandlers);
    QirWindow* main = AddMenuWindow("Main", {}, Node("a", {{"ontimeout", "Timeout"}}));
    ui->SetCurrentWindow(main, 0);
    // Pauses are counted: "held" is paused twice and released once, so one pause is left and it is
    // still paused.
    Run("local a = UIGetNode('a')\n"
        "UISetTimer('b', a, 0.05); UISetTimer('a', a, 0); UISetTimer('held', a, 0)\n"
        "UIPauseTimer('held', true); UIPauseTimer('held', true); UIPauseTimer('held', false)\n");
    EXPECT_TRUE(ui->GetTimers()->IsPaused("held"));
    ui->Update(Step(0.01f));
    // A paused timer at 0 still fires.
    EXPECT_EQ(TakeTraces(), (Traced{"timeout a", "timeout held"}));
    // "b" still has about 0.04 s to run and is paused as well, so it could not fire by itself.
    // Expiring it brings it to its end, and the next update fires it in spite of the pause.
    Run("UIPauseTimer('b', true); UIExpireTimer('b')");
    ui->Update(Step(0.01f));
    EXPECT_EQ(TakeTraces(), (Traced{"timeout b"}));
    // Timers that have fired are removed, the paused ones included.
    EXPECT_EQ(ui->GetTimers()->GetCount(), 0);
}

TEST_F(WindowSystemTest, WindowResourcesAttachUnderTheirRootAndLeaveOnUnload) {
    // An unknown root does not make loading fail: the window exists but has no parent. An unknown
    // UI manager name, tried next, does not even prevent the attachment.
    QirWindow* lost = AddWindow("RootNowhere", "Lost", Node("Lost"));
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->GetRootNode()->GetParent(), nullptr);
    QirWindow* other = AddWindow("RootMenuWindow", "Other", Node("Other"), "|ui_manager=unknown");
    EXPECT_EQ(other->GetRootNode()->GetParent(), Root("RootMenuWindow"));

    Run(kTracingHandlers);
    QirWindow* main = AddMenuWindow("Main", kWindowHandlers);
    ui->SetCurrentWindow(main, 0);
    TakeTraces();
    // Giving up the reference unloads the window while it is current. Its handlers still run and
    // read the node's name, so the slot is cleared before the node goes; main is not used after
    // this line.
    NuvResourceSet::FindGlobal("RootMenuWindow/Main")->RemoveReference();
    EXPECT_EQ(ui->GetCurrentWindow(), nullptr);
    EXPECT_EQ(TakeTraces(), (Traced{"exit Main", "off Main"}));
    EXPECT_EQ(Root("RootMenuWindow")->GetChildByContext("Main"), nullptr);
}

TEST_F(WindowSystemTest, DestructionClearsTheUIControllerListener) {
    // Only the address matters: the listener is kept as a plain pointer, and any object will do to
    // show that it gets cleared.
    int listener = 0;
    NuvUIManager::SetUIControllerListener(&listener);
    delete ui;
    // Keeps the fixture's tear-down from meeting a pointer to the deleted window system.
    ui = nullptr;
    EXPECT_EQ(NuvUIManager::GetUIControllerListener(), nullptr);
}

// The same over an application object that publishes the screen metrics,
// the event hub and the menu script host.
class WindowSystemInApplicationTest : public WindowSystemTest {
protected:
    // The order matters. The home folder is redirected before the application is built, the
    // metrics are filled in before the base set-up creates the window system that reads them, and
    // the hub comes last because it needs the interpreter made there.
    void SetUp() override {
        NuvPlatformFolders::SetHomeRoot(m_home.path());
        app = new QirApplication();
        QirApplicationParameters& p = app->m_parameters;
        p.m_framebufferWidth = 2048;
        p.m_framebufferHeight = 1536;
        // The numbers belong together at a scale of 1.5: 1024 x 1.5 = 1536, and 1365 x 1.5 =
        // 2047.5, just under 2048.
        p.m_virtualScreen = {0, 1024, 0, 1365};
        p.m_pixelOffsetX = 171.0f;
        p.m_uiScaleX = p.m_uiScaleY = 1.5f;
        WindowSystemTest::SetUp();
        hub = new QirEventsManager(menuLua->GetInterpreter());
        app->m_eventsManager = hub;
        app->m_menuLua = menuLua;
    }
    // Takes things down in reverse. The application's pointers are cleared before what they point
    // to goes, the hub is deleted while its interpreter still exists, and the application outlives
    // the window system.
    void TearDown() override {
        app->m_eventsManager = nullptr;
        app->m_menuLua = nullptr;
        delete hub;
        WindowSystemTest::TearDown();
        delete app;
        NuvPlatformFolders::Reset();
    }

    zovtest::TempDir m_home{"win-app"};
    QirApplication* app = nullptr;
    QirEventsManager* hub = nullptr;
};

// Writes to the same trace as the script handlers, so one list shows the order of hub calls and
// handlers. The root is null when the slot has been emptied.
void TraceWindowChange(const NuvUINode* root) {
    Trace((std::string("hub ") + (root ? root->GetNodeName().c_str() : "none")).c_str());
}

void TraceScriptEvent(const NuvUINode* node, const NuvString& name) {
    Trace((std::string("hub ") + node->GetNodeName().c_str() + " " + name.c_str()).c_str());
}

TEST_F(WindowSystemInApplicationTest, RootsAndCameraFollowTheScreenMetrics) {
    NuvUINode* menuRoot = Root("RootMenuWindow");
    EXPECT_FLOAT_EQ(menuRoot->GetPosition().x, 171.0f);
    EXPECT_FLOAT_EQ(menuRoot->GetPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(menuRoot->GetScale().x, 1.5f);
    EXPECT_FLOAT_EQ(menuRoot->GetScale().y, 1.5f);
    // The camera spans the framebuffer in pixels; the scale and offset are carried by the root
    // windows instead.
    EXPECT_FLOAT_EQ(ui->GetCamera()->m_right, 2048.0f);
    EXPECT_FLOAT_EQ(ui->GetCamera()->m_bottom, 1536.0f);
}

TEST_F(WindowSystemInApplicationTest, HubHearsWindowChangesBeforeTheEnterHandlers) {
    Run(kTracingHandlers);
    QirWindow* a = AddMenuWindow("A", kWindowHandlers);
    QirWindow* b = AddMenuWindow("B", kWindowHandlers);
    hub->CurrentWindowChanged.AddFunction(&TraceWindowChange);
    ui->SetCurrentWindow(a, 1);
    ui->SetCurrentWindow(b, 1);
    ui->SetCurrentWindow(nullptr, 1);
    // The hub is told between the old window's exit handlers and the new window's enter handlers,
    // and is told of an emptied slot too.
    EXPECT_EQ(TakeTraces(), (Traced{"hub A", "enter A", "on A", "exit A", "off A", "hub B", "enter B", "on B",
                                    "exit B", "off B", "hub none"}));
    hub->CurrentWindowChanged.RemoveFunction(&TraceWindowChange);
}

TEST_F(WindowSystemInApplicationTest, AnimationEndWithoutHandlerGoesToTheHub) {
    Run("function Ended(n, v) Trace('script ' .. v.animation_name) end");
    QirWindow* window =
        AddMenuWindow("Main", {}, Node("scripted", {{"onanimationend", "Ended"}}) + Node("plain"));
    hub->UIScriptEvent.AddFunction(&TraceScriptEvent);
    QirUILuaEventHandler* handler = ui->GetLuaEventHandler();
    // The handler is called directly, so no animation has to play. The node's own script function
    // takes the event if there is one, and the hub hears only what no script took, never both.
    handler->OnAnimationEnd(window->GetRootNode()->GetChildByContext("scripted"), "intro");
    handler->OnAnimationEnd(window->GetRootNode()->GetChildByContext("plain"), "intro");
    EXPECT_EQ(TakeTraces(), (Traced{"script intro", "hub plain intro"}));
    hub->UIScriptEvent.RemoveFunction(&TraceScriptEvent);
}

TEST_F(WindowSystemInApplicationTest, MenuScriptResourceRunsWhenItLoads) {
    std::ofstream(m_dir.path() + "/menu.lua") << "Trace('menu script ran')\n";
    NuvResourceBase* script = NuvResourceFactory::Get()
                                  ->FindInstancer("QirMenuLuaScriptResource")
                                  ->Instance(0, 0, "name=MenuScript|path=fs:menu.lua");
    ASSERT_NE(script, nullptr);
    script->AddReference();
    EXPECT_EQ(TakeTraces(), (Traced{"menu script ran"}));
    // A description without a path yields no resource at all, so callers have to check for null.
    EXPECT_EQ(NuvResourceFactory::Get()->FindInstancer("QirMenuLuaScriptResource")->Instance(0, 0, "name=x"),
              nullptr);
}

TEST_F(WindowSystemInApplicationTest, LanguageCodeIsStoredEvenWithoutALocale) {
    app->m_profileStore = new QirProfileStore();
    QirMenuLua::SetLanguage("xx");
    EXPECT_TRUE(app->m_profileStore->HasKey("language"));
    EXPECT_STREQ(app->m_profileStore->GetString("language").c_str(), "xx");
    // The code is written to the profile before, or regardless of, the search for a locale; a
    // failed search leaves no locale in use.
    EXPECT_EQ(QirMenuLua::GetLocale(), nullptr);
    QirMenuLua::SetLanguage("de");
    EXPECT_STREQ(app->m_profileStore->GetString("language").c_str(), "de");
    EXPECT_STREQ(QirMenuLua::GetLanguagePrefix(), "de");
    delete app->m_profileStore;
    app->m_profileStore = nullptr;
}

// At a start the host takes the language kept in the profile; a choice no
// locale has, or none, leaves the device's.
TEST_F(WindowSystemInApplicationTest, StoredLanguageIsTheLocaleAndTheChoiceStaysAsItWas) {
    struct Case {
        const char* stored;  // null: no profile store
        const char* prefix;
    };
    // "en" and "EN-gb" both lead to the prefix "uk", so case and region do not matter. A code
    // without a locale, or no store at all, gives the device language passed in, here "sp".
    const Case cases[] = {{"fr", "fr"}, {"en", "uk"}, {"EN-gb", "uk"}, {"de", "de"},
                          {"xx", "sp"}, {"", "sp"},   {nullptr, "sp"}};
    for (const Case& c : cases) {
        QirMenuLua::SetLanguage("uk");  // before the store, which would keep it
        if (c.stored) {
            app->m_profileStore = new QirProfileStore();
            app->m_profileStore->RegisterString("language", NuvString(""), 4, nullptr);
            app->m_profileStore->SetString("language", NuvString(c.stored), false);
        }
        QirMenuLua::UseStoredLanguage("sp");
        EXPECT_STREQ(QirMenuLua::GetLanguagePrefix(), c.prefix) << (c.stored ? c.stored : "no store");
        if (c.stored) {
            // Reading the choice must not rewrite it: "EN-gb" stays as it is and does not become
            // "uk", and "xx" is kept although it was not used.
            EXPECT_STREQ(app->m_profileStore->GetString("language").c_str(), c.stored);
            delete app->m_profileStore;
            app->m_profileStore = nullptr;
        }
    }
    // The language belongs to the class and not to the fixture, so the last case's choice would
    // otherwise carry over into later tests.
    QirMenuLua::SetLanguage("");
}

}  // namespace
}  // namespace wintest
