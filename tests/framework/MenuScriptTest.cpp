// The menu script host, the UI event handler and the "UI" script functions,
// driven by scripts against small trees.
#include "WindowSystemTestSupport.h"

#include <cstdio>

#include "../ui/TextTestSupport.h"

#include "NuvAny.h"
#include "NuvNamedValueList.h"
#include "NuvTranslatorBasic.h"
#include "NuvUIListBox.h"
#include "NuvUITextLine.h"
#include "PlatformUtilities.h"
#include "QirApplicationParameters.h"
#include "QirUILuaLibrary.h"
#include "QirUILuaEventHandler.h"
#include "ZovLogCapture.h"

namespace wintest {
namespace {

// Click adds a space and the controller id only when the event carries one, so OnClick(button, 3)
// traces "click 3" while a click that ends a touch traces plain "click".
const char* const kTouchHandlers =
    "function Down(n, v) Trace('down') end\n"
    "function Up(n, v) Trace('up') end\n"
    "function Click(n, v) Trace('click' .. (v.controller_id and ' ' .. v.controller_id or '')) end\n";

// Adds a one-button tree and hand-made touch events to the window system fixture. The tests give a
// node script function names as properties, call the event handler or the script host directly,
// and compare what the scripts passed to Trace.
class MenuScriptTest : public WindowSystemTest {
protected:
    // A 100 x 50 node at (10, 20) under the menu root, synced.
    NuvUINode* AddButton(const Properties& properties) {
        NuvUINode* node = new NuvUINode();
        // The name shows up in script values as well: a selection change reports this node by its
        // path, "RootMenuWindow/button".
        node->SetNodeName("button");
        for (const auto& [key, value] : properties)
            node->SetProperty(key.c_str(), NuvAny(NuvString(value.c_str())));
        node->SetPosition({10.0f, 20.0f, 0.0f});
        node->SetDimensions({100.0f, 50.0f, 0.0f});
        Root("RootMenuWindow")->AddChild(node);
        ui->LateUpdate();
        return node;
    }
    // Sets only the event type and the three points, then returns the handler's own answer. That
    // answer says whether the touch was handled, not whether a script ran: a MOVED that leaves the
    // button runs "ontouchup" and still returns false.
    bool Touch(NuvUINode* node, int type, std::pair<int, int> start, std::pair<int, int> previous,
               std::pair<int, int> current) {
        NuvUITouchEvent event;
        event.m_type = type;
        event.m_start[0] = start.first, event.m_start[1] = start.second;
        event.m_previous[0] = previous.first, event.m_previous[1] = previous.second;
        event.m_current[0] = current.first, event.m_current[1] = current.second;
        return ui->GetLuaEventHandler()->OnTouch(node, event);
    }
};

// AddButton's node covers x 10 to 110 and y 20 to 70, so (50, 40) lies on it and (500, 400) does
// not. The point (-1, -1) is also outside and stands for a touch that has no previous position.
const std::pair<int, int> kIn{50, 40}, kOut{500, 400}, kNone{-1, -1};

TEST_F(MenuScriptTest, TouchSequencesPressReleaseAndClick) {
    Run(kTouchHandlers);
    NuvUINode* button = AddButton({{"onclick", "Click"}, {"ontouchdown", "Down"}, {"ontouchup", "Up"}});
    // Every case below rests on kIn hitting the button, so a wrong layout stops the test here
    // instead of showing up as missing traces.
    ASSERT_TRUE(button->HitTest({kIn.first, kIn.second}, NuvUINode::HIT_VISIBLE));
    using T = NuvUITouchEvent;
    // One event with the answer expected from OnTouch and the traces expected from that event
    // alone, in the order the scripts run.
    struct Step {
        int type;
        std::pair<int, int> start, previous, current;
        bool handled;
        Traced traces;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // A press needs a move from outside the node onto it, and "up" runs as soon as the touch
    // leaves. In "drag off", BEGAN from (-1, -1) to (50, 40) traces "down", MOVED to (500, 400)
    // traces "up", and ENDED out there traces nothing, so no click follows. Coming back before the
    // release presses again and the click does run. A touch whose previous point was already on
    // the node never presses it.
    const Case cases[] = {
        {"tap",
         {{T::BEGAN, kIn, kNone, kIn, true, {"down"}}, {T::ENDED, kIn, kIn, kIn, true, {"up", "click"}}}},
        {"drag off",
         {{T::BEGAN, kIn, kNone, kIn, true, {"down"}},
          {T::MOVED, kIn, kIn, kOut, false, {"up"}},
          {T::ENDED, kIn, kOut, kOut, false, {}}}},
        {"drag off and back",
         {{T::BEGAN, kIn, kNone, kIn, true, {"down"}},
          {T::MOVED, kIn, kIn, kOut, false, {"up"}},
          {T::MOVED, kIn, kOut, kIn, false, {"down"}},
          {T::ENDED, kIn, kIn, kIn, true, {"up", "click"}}}},
        {"already on the node", {{T::BEGAN, kIn, kIn, kIn, false, {}}, {T::ENDED, kIn, kIn, kIn, false, {}}}},
        {"cancelled",
         {{T::BEGAN, kIn, kNone, kIn, true, {"down"}}, {T::CANCELLED, kIn, kIn, kIn, false, {"up"}}}},
        {"flick", {{T::FLICK, kIn, kIn, kIn, false, {}}}},
    };
    // All cases share one button and one handler, so a press left over from one case would change
    // the next.
    for (const Case& c : cases) {
        for (const Step& s : c.steps) {
            EXPECT_EQ(Touch(button, s.type, s.start, s.previous, s.current), s.handled)
                << c.what << " " << s.type;
            EXPECT_EQ(TakeTraces(), s.traces) << c.what << " " << s.type;
        }
        // Each sequence has to end with no pressed node, including those that finish outside the
        // button, by cancel or by flick.
        EXPECT_EQ(ui->GetLuaEventHandler()->GetPressedNode(), nullptr) << c.what;
    }

    // Without "onclick" no touch handler runs.
    NuvUINode* plain = AddButton({{"ontouchdown", "Down"}, {"ontouchup", "Up"}});
    EXPECT_FALSE(Touch(plain, T::BEGAN, kIn, kNone, kIn));
    EXPECT_TRUE(TakeTraces().empty());
}

TEST_F(MenuScriptTest, DisabledNodeIgnoresClicksButFinishesItsPress) {
    Run(kTouchHandlers);
    NuvUINode* button = AddButton({{"onclick", "Click"}, {"ontouchdown", "Down"}, {"ontouchup", "Up"}});
    QirUILuaEventHandler* handler = ui->GetLuaEventHandler();
    EXPECT_TRUE(handler->OnClick(button, 3));
    EXPECT_EQ(TakeTraces(), (Traced{"click 3"}));
    EXPECT_TRUE(Touch(button, NuvUITouchEvent::BEGAN, kIn, kNone, kIn));
    // Disabled between press and release. A direct OnClick is now refused and leaves no trace, yet
    // the touch already under way still finishes: its ENDED is handled and runs both "up" and
    // "click".
    button->SetEnabled(false);
    EXPECT_FALSE(handler->OnClick(button, 3));
    EXPECT_TRUE(Touch(button, NuvUITouchEvent::ENDED, kIn, kIn, kIn));
    EXPECT_EQ(TakeTraces(), (Traced{"down", "up", "click"}));
}

TEST_F(MenuScriptTest, EventValuesReachTheHandlers) {
    // Joining a nil value with .. is an error in Lua, so a value missing from the list would stop
    // its handler before it traces. Only Act returns something; the selection and value handlers
    // return nothing and their events still answer true.
    Run("function Act(n, v) Trace(v.action_event .. ' ' .. v.controller_id .. ' [' .. v.custom_action .. ']')"
        " return true end\n"
        "function Sel(n, v) Trace(v.previous_node .. ' -> ' .. v.selected_node) end\n"
        "function Val(n, v) Trace('value ' .. v.slider_value) end\n"
        "function Ended(n, v) Trace('ended ' .. v.animation_name) end\n"
        "function Event(n, v) Trace(v.animation_name .. ' ' .. v.event_type .. ' ' .. v.event_name) end\n");
    NuvUINode* node = AddButton({{"onaction", "Act"},
                                 {"onselectionchanged", "Sel"},
                                 {"onvaluechanged", "Val"},
                                 {"onanimationend", "Ended"},
                                 {"onanimationevent", "Event"}});
    QirUILuaEventHandler* handler = ui->GetLuaEventHandler();
    // The 2 arrives as controller_id and the custom action arrives as an empty string, which gives
    // "ACTION_TYPE_BACK 2 []".
    EXPECT_TRUE(handler->OnAction(node, ACTION_TYPE_BACK, 0, 2, 0));
    EXPECT_FALSE(handler->OnAction(node, ACTION_TYPE_BACK, 1, 2, 0));  // state 1 is not passed on
    // A null previous node reaches the script as an empty string and not as nil, hence the trace
    // that starts with " -> ".
    EXPECT_TRUE(handler->OnSelectionChanged(node, nullptr, node));
    // The script gets the new value, 0.25, and not the old 0. A quarter is exact in binary, so its
    // text has no rounding digits.
    EXPECT_TRUE(handler->OnValueChanged(node, 0.0f, 0.25f));
    handler->OnAnimationEnd(node, "fade");
    handler->OnAnimationEvent(node, "fade", "sound", "whoosh");
    EXPECT_EQ(TakeTraces(), (Traced{"ACTION_TYPE_BACK 2 []", " -> RootMenuWindow/button", "value 0.25",
                                    "ended fade", "fade sound whoosh"}));
    // None of the five properties on this node serves a focus change, so the answer is false.
    EXPECT_FALSE(handler->OnFocusChanged(node, true));
}

TEST_F(MenuScriptTest, HostCallsEveryListedFunction) {
    Run("function Yes(n, v) Trace('yes') return true end\n"
        "function No(n, v) Trace('no') return false end\n"
        "function Boom(n, v) error('boom') end\n"
        "Menu = { Nested = function(n, v) Trace('nested') return true end }\n");
    // A handler property may list several functions separated by semicolons. Boom stands in the
    // middle to show that No still runs after it fails.
    NuvUINode* node = AddButton({{"handlers", "Yes;Boom;No"}, {"empty", ""}});
    NuvNamedValueList values(3, 2);
    // An empty name counts as success and runs nothing, unlike an empty handler list, which
    // answers false further down.
    EXPECT_TRUE(menuLua->CallHandler("", node, &values));
    // A dotted name is looked up through tables, here the function Nested in the global table
    // Menu.
    EXPECT_TRUE(menuLua->CallHandler("Menu.Nested", node, &values));
    EXPECT_FALSE(menuLua->CallHandler("No", node, &values));
    zovtest::LogCapture log;
    // No short cut after a true answer; a failing function does not stop the rest.
    EXPECT_TRUE(menuLua->CallNodeHandlersBool(node, "handlers", &values));
    // The list answers true because Yes did, although Boom raised an error and No returned false.
    // The error text goes to the log and not to the caller.
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_FALSE(menuLua->CallHandlersBool("Missing", node, &values));
    EXPECT_TRUE(log.Contains("Missing"));
    // A property that is empty and one that is not there give the same answer, false.
    EXPECT_FALSE(menuLua->CallNodeHandlersBool(node, "empty", &values));
    EXPECT_FALSE(menuLua->CallNodeHandlersBool(node, "absent", &values));
    menuLua->CallNodeHandlers(node, "handlers", &values);
    // "nested" and the first "no" come from the direct calls. Each of the two passes over the list
    // then adds "yes" and "no", as Boom fails before it could trace anything.
    EXPECT_EQ(TakeTraces(), (Traced{"nested", "no", "yes", "no", "yes", "no"}));
    EXPECT_FALSE(menuLua->RunString(""));
}

TEST_F(MenuScriptTest, NestedScriptCallsStopAtTen) {
    // Recurse has no end condition of its own; only the host's limit on nested calls stops it.
    Run("depth = 0\n"
        "function Recurse(n, v) depth = depth + 1; UIExecuteNodeParameter(n, 'onrecurse') end\n");
    NuvUINode* node = AddButton({{"onrecurse", "Recurse"}});
    NuvNamedValueList values(3, 2);
    zovtest::LogCapture log;
    menuLua->CallNodeHandlers(node, "onrecurse", &values);
    // depth is a Lua global, so it outlives the first script and can be read by this one. The call
    // from C++ counts as the first run, which leaves nine nested ones.
    Run("assert(depth == 10, 'depth ' .. depth)");
}

TEST_F(MenuScriptTest, GetNodeLooksBelowTheCurrentWindowFirst) {
    QirWindow* main = AddMenuWindow("Main", {}, Node("Panel", {}, "", "<tag>inside</tag>"));
    // No window is current yet, so the short name finds nothing and only the full path from the
    // root works.
    Run("assert(UIGetNode('Panel') == nil)\n"
        "assert(UIGetNode('RootMenuWindow/Main/Panel'):GetContext() == 'RootMenuWindow/Main/Panel')\n");
    // From here 'Panel' is found below Main, while full paths keep working. Making a window
    // current does not give a foreground window.
    ui->SetCurrentWindow(main, 0);
    Run("assert(UIGetNode('Panel').tag == 'inside')\n"
        "assert(UIGetNode('RootMenuWindow/Main').name == 'Main')\n"
        "assert(UIGetNode('Nowhere') == nil)\n"
        "assert(UIGetCurrentWindow().name == 'Main')\n"
        "assert(UIGetCurrentForegroundWindow() == nil)\n");
}

TEST_F(MenuScriptTest, DepthFirstSearchPrunesSubtreesOnFalse) {
    AddMenuWindow("Main", {}, Node("a", {}, Node("a1")) + Node("b", {}, Node("b1")));
    // Visit returns false only for 'a', which skips a1 but not the sibling b. The first search
    // from nil names a function that does not exist yet and traces nothing; once Visit2 is
    // defined, a nil start calls it a single time with nil.
    Run("function Visit(n, v) Trace(n.name) return n.name ~= 'a' end\n"
        "UINodeDepthFirstSearch(UIGetNode('RootMenuWindow/Main'), 'Visit')\n"
        "UINodeDepthFirstSearch(nil, 'Visit2')\n"
        "function Visit2(n, v) Trace(tostring(n)) return true end\n"
        "UINodeDepthFirstSearch(nil, 'Visit2')\n");
    EXPECT_EQ(TakeTraces(), (Traced{"Main", "a", "b", "b1", "nil"}));
}

TEST_F(MenuScriptTest, NodeFunctionsReadAndWriteProperties) {
    AddMenuWindow("Main", {{"label", "hello"}}, Node("a") + Node("b"));
    // Reading a missing property or a nil node gives 'none', and reading 'hello' as an integer
    // gives 0. Adding a child to the parent it already has keeps its index, and adding it
    // elsewhere takes it away from the old parent. Adding main below its own descendant a is
    // refused, since that would close a loop in the tree. The render layer set on main reaches a,
    // two levels down.
    Run("local main = UIGetNode('RootMenuWindow/Main')\n"
        "assert(UINodeGetProperty(main, 'label') == 'hello')\n"
        "assert(UINodeGetProperty(main, 'missing') == 'none')\n"
        "assert(UINodeGetProperty(nil, 'label') == 'none')\n"
        "UINodeSetPropertyInt(main, 'count', 7)\n"
        "assert(UINodeGetPropertyInt(main, 'count') == 7)\n"
        "assert(UINodeGetPropertyInt(main, 'label') == 0)\n"
        "UINodeSetProperty(main, 'label', 'bye')\n"
        "assert(UINodeGetProperty(main, 'label') == 'bye')\n"
        "assert(UINodeGetTypeName(main) == 'NuvUINode' and UINodeGetTypeName(nil) == '')\n"
        "assert(UINodeIsSubclassOf(main, 'NuvObject') and not UINodeIsSubclassOf(main, 'QirWindow'))\n"
        "local a = main:GetChildByIndex(0)\n"
        "UINodeAddChild(main, a)\n"
        "assert(main:GetChildIndex(a) == 0)\n"
        "UINodeAddChild(UIGetNode('RootMenuWindow/Main/b'), a)\n"
        "assert(main:GetNumChildren() == 1 and a:GetContext() == 'RootMenuWindow/Main/b/a')\n"
        "UINodeAddChild(a, main)\n"
        "assert(main:GetContext() == 'RootMenuWindow/Main' and a:GetNumChildren() == 0)\n"
        "UISetRenderLayer(main, 7)\n"
        "assert(a.render_layer == 7)\n"
        "UISetCurrentMasterController(2)\n"
        "assert(UIGetCurrentMasterController() == 2)\n"
        "assert(not UIListeningToController(0) and not UIGetUIMousePointerEnabled())\n"
        "assert(UIGetTimer('none') == 0)\n");
}

// A text node's rendered dimensions are its laid-out text's, not the wider
// measure the window system's autosizing takes (a truncated line lays out
// less than its whole text); anything else measures nothing.
TEST_F(MenuScriptTest, TextRenderedDimensionsAreTheLaidOutText) {
    texttest::FormatterScope formatter;
    texttest::TestFont font;
    AddMenuWindow("Main", {},
                  "<NuvUITextLine><name>line</name><dimensions>15,10,0</dimensions>"
                  "<truncate_text>true</truncate_text></NuvUITextLine>" +
                      Node("plain"));
    auto* line = NuvCast<NuvUITextLine>(Root("RootMenuWindow/Main/line"));
    ASSERT_NE(line, nullptr);
    // The font and the text have to be in place before LateUpdate, which lays the line out. At 15
    // units wide, the line truncates "abc".
    line->SetFont(font.get());
    line->SetText("abc");
    ui->LateUpdate();
    float measured = 0.0f, height = 0.0f;
    ASSERT_TRUE(QirWindowSystem::MeasureText(line, &measured, &height));
    ASSERT_LT(line->GetTextWidth(), measured) << "the case must tell the two widths apart";

    Run("local function Dims(node)\n"
        "  local d = UITextGetRenderedDimensions(node)\n"
        "  Trace(string.format('%g %g %g', d.x, d.y, d.z))\n"
        "end\n"
        "Dims(UIGetNode('RootMenuWindow/Main/line'))\n"
        "Dims(UIGetNode('RootMenuWindow/Main/plain'))\n"
        "Dims(nil)\n");
    char expected[64];
    // Formatted with the same %g as the script, so both sides round to six significant digits
    // alike and can be compared as text.
    std::snprintf(expected, sizeof expected, "%g %g 0", double(line->GetTextWidth()),
                  double(line->GetTextHeight()));
    EXPECT_EQ(TakeTraces(), (Traced{expected, "0 0 0", "0 0 0"}));
}

// The list is marked for a new layout of its cells and children, which its
// next position update carries out; other nodes are left alone.
TEST_F(MenuScriptTest, ListboxRefreshMarksTheListForLayout) {
    QirWindow* main = AddMenuWindow("Main", {}, Node("a"));
    auto* list = new NuvUIListBox();
    list->SetNodeName("list");
    main->GetRootNode()->AddChild(list);
    ui->LateUpdate();
    constexpr uint32_t kLayout =
        NuvUIListBox::LAYOUT_PLACEMENTS | NuvUIListBox::LAYOUT_CELLS | NuvUIListBox::LAYOUT_REBUILD_WINDOW;
    // The bits are cleared after the first update, so any found set later come from the script
    // call. The plain node and nil are passed as well to show that the function ignores them.
    list->ClearPendingBits(kLayout);
    Run("UIForceListboxRefresh(UIGetNode('RootMenuWindow/Main/list'))\n"
        "UIForceListboxRefresh(UIGetNode('RootMenuWindow/Main/a'))\n"
        "UIForceListboxRefresh(nil)\n");
    EXPECT_EQ(list->GetPendingUpdates() & kLayout, kLayout);
    list->UpdatePosition(false);
    EXPECT_EQ(list->GetPendingUpdates() & (NuvUIListBox::LAYOUT_PLACEMENTS | NuvUIListBox::LAYOUT_CELLS), 0u);
}

// Tells an open request from a mere query by its prefix, so the test would notice if the address
// were only queried or were queried first.
bool TraceURL(const NuvString& url, bool open) {
    Trace((std::string(open ? "open " : "can ") + url.c_str()).c_str());
    return true;
}

TEST_F(MenuScriptTest, WebBrowserOpensTheEscapedAddress) {
    SetWebBrowserOpener(&OpenURL);  // as the application does at start-up
    SetURLHandler(&TraceURL);
    Run("UIOpenWebBrowser('https://example.org/a b')");
    // Both hooks are set through free functions and not through the fixture, so they are put back
    // to null for the tests that follow.
    SetURLHandler(nullptr);
    SetWebBrowserOpener(nullptr);
    EXPECT_EQ(TakeTraces(), (Traced{"open https://example.org/a%20b"}));
}

// Global because a group function takes no arguments and has no other way to report that it ran.
std::vector<std::string> g_groupCalls;
void GAGroup() {
    g_groupCalls.push_back("GA");
}
void StoreGroup() {
    g_groupCalls.push_back("store");
}
void IntruderGroup() {
    g_groupCalls.push_back("intruder");
}

TEST_F(MenuScriptTest, GroupsHandedOverFromAboveRegisterAtTheirPlaceInTheOrder) {
    // "store" is handed over before "GA" but runs after it: the fixed group order decides, not the
    // order of these calls.
    SetLuaFunctionGroup("store", &StoreGroup);
    SetLuaFunctionGroup("GA", &GAGroup);
    SetLuaFunctionGroup("UI", &IntruderGroup);       // the UI layer fills this one itself
    SetLuaFunctionGroup("unknown", &IntruderGroup);  // not in the order
    RegisterLuaFunctionGroups();
    EXPECT_EQ(g_groupCalls, (std::vector<std::string>{"GA", "store"}));
    // The handed-over functions stay set until replaced, so each name gets null again. The second
    // registration then proves that none of them is left.
    for (const char* name : {"store", "GA", "UI", "unknown"}) SetLuaFunctionGroup(name, nullptr);
    g_groupCalls.clear();
    RegisterLuaFunctionGroups();
    EXPECT_TRUE(g_groupCalls.empty());
}

TEST_F(MenuScriptTest, UIFunctionsAreRegisteredWithTheirTypes) {
    struct Entry {
        const char* name;
        const char* result;
        int arguments;
    };
    // Covers void, object, vector, number, bool and string results, and argument counts from 0 to
    // 3.
    const Entry entries[] = {{"Message", "void", 1},
                             {"UIGetNode", "NuvObject", 1},
                             {"UINodeSetProperty", "void", 3},
                             {"UITextGetRenderedDimensions", "NuvVector3", 1},
                             {"UIGetTimer", "float", 1},
                             {"UIListeningToController", "bool", 1},
                             {"UIFlushMappedInputs", "void", 1},
                             {"UIAutosizeTextNodeRecursive", "void", 1},
                             {"UIGetLoadingText", "string", 0}};
    for (const Entry& e : entries) {
        NuvLuaTypeDatabase::Function* f = NuvLuaTypeDatabase::FindFunction(e.name);
        // Must stop the test here, as the checks below use the pointer.
        ASSERT_NE(f, nullptr) << e.name;
        EXPECT_STREQ(f->GetResultTypeName().c_str(), e.result) << e.name;
        EXPECT_EQ(f->GetArgumentCount(), e.arguments) << e.name;
    }
    // A name registered again keeps its first registration.
    NuvLuaTypeDatabase::RegisterFunction("UIGetTimer", "int", "void", NuvLuaMakeInvoker(&Trace), "");
    // Still "float": the second registration, which declared "int", changed nothing.
    EXPECT_STREQ(NuvLuaTypeDatabase::FindFunction("UIGetTimer")->GetResultTypeName().c_str(), "float");
}

TEST_F(MenuScriptTest, PlatformStringsFallBackToTheDefaultId) {
    auto* ids = new NuvTranslatorBasic();
    // HELLO has both a platform and a default entry and the platform one wins. BYE has only the
    // default, so the lookup falls back to it.
    ids->AddEntry("HELLO_IPHONE", [](const NuvVector<NuvString>&, NuvString& out) { out = "platform"; });
    ids->AddEntry("HELLO_DEFAULT", [](const NuvVector<NuvString>&, NuvString& out) { out = "generic"; });
    ids->AddEntry("BYE_DEFAULT", [](const NuvVector<NuvString>&, NuvString& out) { out = "default"; });
    ids->Finalise();
    translations->AddTranslator("ID", ids);
    QirMenuLua::RegisterTranslatorFunctions();
    const std::pair<const char*, const char*> cases[] = {
        {"[PLT_GetString(HELLO)]", "platform"},
        {"[PLT_GetString(BYE)]", "default"},
        {"[PLT_GetAppVersion]", QirApplicationParameters::GetShortVersion()},
    };
    for (const auto& [text, expected] : cases) {
        NuvString out;
        NuvTranslationManager::Translate(out, translations, text);
        EXPECT_STREQ(out.c_str(), expected) << text;
    }
}

TEST_F(MenuScriptTest, LanguageWithoutProfileStoreSetsOnlyTheLocale) {
    QirMenuLua::SetLanguage("fr");
    ASSERT_NE(QirMenuLua::GetLocale(), nullptr);
    EXPECT_STREQ(QirMenuLua::GetLanguagePrefix(), "fr");
    Run("assert(UIGetLoadingText() ~= '')");
    // An unknown code does not keep the previous language: the locale becomes null, and the name
    // and loading text become empty.
    QirMenuLua::SetLanguage("xx");
    EXPECT_EQ(QirMenuLua::GetLocale(), nullptr);
    EXPECT_STREQ(QirMenuLua::GetLanguageName(), "");
    Run("assert(UIGetLoadingText() == '')");
}

}  // namespace
}  // namespace wintest
