// Popups built from compiled popup definitions: filling, buttons, priority
// stacking, focus, dismissal after exit animations, and damaged images.
#include "PopupTestSupport.h"

#include "NuvAny.h"
#include "QirUIPopUpButtonPopulator.h"
#include "QirUIPopulatorManager.h"
#include "QirUIPopupDefinition.h"
#include "ZovLogCapture.h"

namespace popuptest {
namespace {

using wintest::Node;
using wintest::Traced;

// A popup with title, main and help contexts (the main text reaches two text
// lines below its context) and a button context.
const std::string kPopupTemplate =
    Node("template",
         {{"title_context", "title"},
          {"main_text_context", "body"},
          {"help_text_context", "help"},
          {"button_context", "buttons"},
          {"onwindowenter", "Entered"}},
         Typed("NuvUITextLine", "title") +
             Node("body", {},
                  Typed("NuvUITextLine", "first") + Node("inner", {}, Typed("NuvUITextLine", "second"))) +
             Typed("NuvUITextLine", "help") + Node("buttons", {{"template_resource", "button_template"}}));

// The two properties name the children to be filled: the caption goes to label, while properties
// such as onclick go to press.
const std::string kButtonTemplate = Node("button", {{"button_node", "press"}, {"text_node", "label"}},
                                         Typed("NuvUIButton", "press") + Typed("NuvUITextLine", "label"));

// The popup template names this function in onwindowenter, so its trace shows when a popup has
// really entered.
const std::string kEnterHandler = "function Entered(n, v) Trace('enter ' .. n.name) end\n";

// A node without text gives a marker instead of a null dereference, so a wrong node shows up as a
// readable mismatch.
std::string TextOf(NuvUINode* node) {
    auto* text = NuvCast<NuvUITextInterface>(node);
    return text ? text->GetText().c_str() : "<not a text node>";
}

std::string StringProperty(NuvUINode* node, const char* name) {
    const NuvAny* value = node ? node->GetProperty(name) : nullptr;
    const NuvString* text = value ? value->Get<NuvString>() : nullptr;
    return text ? text->c_str() : "<none>";
}

// Texts, properties and buttons stay at their defaults, and the template remains popup_template.
PopupSpec Simple(const std::string& name, int32_t priority) {
    PopupSpec spec;
    spec.name = name;
    spec.priority = priority;
    return spec;
}

class PopupWindowTest : public PopupTest {
protected:
    // The base SetUp must run first, since it registers the memory resource type that the two
    // templates are loaded with. The templates have to be there before a popup is launched,
    // because definitions refer to them by name.
    void SetUp() override {
        PopupTest::SetUp();
        AddMemoryResource("popup_template", kPopupTemplate);
        AddMemoryResource("button_template", kButtonTemplate);
        Run(kEnterHandler);
    }
    // LaunchPopUp only builds the node; the frame after it makes the node a child of the popup
    // window and lets priorities take effect.
    NuvUINode* LaunchAndAttach(const char* name) {
        NuvUINode* popup = ui->LaunchPopUp(name);
        Frame();
        return popup;
    }
};

TEST_F(PopupWindowTest, LaunchFillsTextsPropertiesAndButtonsFromTheDefinition) {
    PopupSpec spec;
    spec.name = "quit";
    spec.title = "[ID_QUIT]";
    spec.mainText = "Really quit?";
    spec.priority = 3;
    // The index counts from zero, so 1 selects the second button, No.
    spec.defaultButton = 1;
    spec.properties = {{"style", "red"}};
    spec.buttons = {
        {"Yes", {{"sound", "click"}, {"onclick", "OnYes"}}}, {"No", {}}, {"Later", {{"onclick", "OnLater"}}}};
    // The wanted record comes second, so the lookup has to go by name and cannot simply take the
    // first one.
    LoadDefinitions({Simple("other", 1), spec});

    // The text given here replaces the record's main text: both lines under body read "Sure?" and
    // "Really quit?" appears in neither.
    NuvUINode* popup = ui->LaunchPopUpWithText("quit", "Sure?");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(ui->GetLastLaunchedPopUp(), popup);
    EXPECT_EQ(popup->GetParent(), nullptr) << "attached only at the UI manager's next update";
    EXPECT_STREQ(popup->GetNodeName().c_str(), "quit");
    EXPECT_EQ(TextOf(popup->GetChildByContext("title")), "[ID_QUIT]");
    EXPECT_EQ(TextOf(popup->GetChildByContext("body/first")), "Sure?");
    EXPECT_EQ(TextOf(popup->GetChildByContext("body/inner/second")), "Sure?");
    EXPECT_EQ(TextOf(popup->GetChildByContext("help")), "");
    EXPECT_EQ(StringProperty(popup, "style"), "red");
    ASSERT_NE(popup->GetProperty("POPUP_PRIORITY"), nullptr);
    EXPECT_EQ(*popup->GetProperty("POPUP_PRIORITY")->Get<int>(), 3);
    EXPECT_TRUE(popup->IsEnabled());
    // A filled popup is already enabled, but it stays hidden and unselectable until it is
    // attached.
    EXPECT_FALSE(popup->IsVisible() || popup->IsSelectable());

    NuvUINode* buttons = popup->GetChildByContext("buttons");
    ASSERT_EQ(buttons->GetNumChildren(), 3);
    // Node names come from the button's position, not its caption, so equal captions would still
    // give distinct names.
    const char* const names[] = {"Button0", "Button1", "Button2"};
    const char* const texts[] = {"Yes", "No", "Later"};
    // No has no onclick in its record, so its node must lack the property rather than pick up the
    // one from Yes.
    const char* const onclicks[] = {"OnYes", "<none>", "OnLater"};
    for (int i = 0; i < 3; ++i) {
        NuvUINode* button = buttons->GetChildByIndex(i);
        EXPECT_STREQ(button->GetNodeName().c_str(), names[i]);
        EXPECT_EQ(TextOf(button->GetChildByContext("label")), texts[i]);
        EXPECT_EQ(StringProperty(button->GetChildByContext("press"), "onclick"), onclicks[i]);
        EXPECT_EQ(button->GetChildByContext("label")->GetRenderLayer(), 40);
    }
    EXPECT_EQ(buttons->GetSelectedNode(), buttons->GetChildByIndex(1));
    EXPECT_TRUE(buttons->IsVisible());

    // One frame turns the launched popup into the current one: it gains a parent, becomes visible
    // and selectable, runs its enter handler once and takes the focus. The last launched popup is
    // cleared because nothing is waiting any more.
    Frame();
    EXPECT_EQ(popup->GetParent(), popups);
    EXPECT_EQ(ui->GetCurrentPopUp(), popup);
    EXPECT_EQ(ui->GetLastLaunchedPopUp(), nullptr);
    EXPECT_TRUE(popup->IsVisible() && popup->IsSelectable());
    EXPECT_EQ(TakeTraces(), (Traced{"enter quit"}));
    EXPECT_TRUE(ui->GetUIManager()->IsInFocusPath(popup));
}

// The earlier of two equal priorities stays on show; a higher one takes over
// and the earlier comes back when it leaves; with no popup left the focus
// returns to the topmost shown window slot.
TEST_F(PopupWindowTest, HighestPriorityIsShownAndTheEarlierChildWinsTies) {
    LoadDefinitions({Simple("a", 5), Simple("b", 5), Simple("c", 6)});
    QirWindow* menu = AddMenuWindow("Main");
    ui->SetCurrentWindow(menu, 0);
    NuvUINode* a = LaunchAndAttach("a");
    NuvUINode* b = LaunchAndAttach("b");
    EXPECT_EQ(ui->GetCurrentPopUp(), a);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible() || b->IsSelectable());

    NuvUINode* c = LaunchAndAttach("c");
    EXPECT_EQ(ui->GetCurrentPopUp(), c);
    EXPECT_FALSE(a->IsVisible());

    // Dismissal picks the next current popup at once, without waiting for a frame, while the
    // dismissed node itself is checked for removal only after the next one.
    ui->DismissPopUp("c");
    EXPECT_EQ(ui->GetCurrentPopUp(), a);
    EXPECT_TRUE(a->IsVisible());
    Frame();
    EXPECT_EQ(Popup("c"), nullptr);

    // No frame runs between these dismissals and the checks, so the dismissals themselves must
    // give up the focus.
    ui->DismissPopUp("a");
    ui->DismissPopUp("b");
    EXPECT_EQ(ui->GetCurrentPopUp(), nullptr);
    EXPECT_FALSE(ui->GetUIManager()->IsInFocusPath(popups));
    EXPECT_TRUE(ui->GetUIManager()->IsInFocusPath(menu->GetRootNode()));
    Frame();
    EXPECT_EQ(popups->GetNumChildren(), 0);
}

TEST_F(PopupWindowTest, DismissLowerPriorityPopUpsSparesEqualAndHigherOnes) {
    LoadDefinitions({Simple("low", 1), Simple("same", 4), Simple("mid", 4), Simple("high", 9)});
    for (const char* name : {"low", "same", "mid", "high"}) LaunchAndAttach(name);
    // A popup that was never dismissed may lack the property, and that counts as false. The popup
    // must still be a child, otherwise there is no node to ask.
    auto dismissing = [&](const char* name) {
        const NuvAny* value = Popup(name)->GetProperty("dismiss_in_progress");
        return value && *value->Get<bool>();
    };
    // With mid at 4, low at 1 is the one popup below it; same ties with it and high at 9 is above.
    // No frame may run before the flags are read, since it could remove low together with its
    // flag.
    popups->DismissLowerPriorityPopUps(Popup("mid"));
    EXPECT_TRUE(dismissing("low"));
    EXPECT_FALSE(dismissing("same") || dismissing("high") || dismissing("mid"));

    // A node without a priority ranks nothing below it.
    NuvUINode plain;
    popups->DismissLowerPriorityPopUps(&plain);
    EXPECT_FALSE(dismissing("same"));
}

TEST_F(PopupWindowTest, PopupDismissedInTheFrameItWasLaunchedIsNeverShown) {
    LoadDefinitions({Simple("flash", 2)});
    ASSERT_NE(ui->LaunchPopUp("flash"), nullptr);
    // The popup has no parent yet, so the dismissal must also reach popups that are still waiting
    // to be attached.
    ui->DismissPopUp("flash");
    Frame();
    EXPECT_EQ(Popup("flash"), nullptr);
    EXPECT_EQ(ui->GetCurrentPopUp(), nullptr);
}

// Launching a popup that is still a child revives it as it is: no new
// texts and no second set of buttons.
TEST_F(PopupWindowTest, RelaunchRevivesTheShownPopupWithoutRefilling) {
    PopupSpec spec = Simple("offer", 2);
    spec.title = "Offer";
    spec.buttons = {{"Buy", {}}};
    LoadDefinitions({spec});
    NuvUINode* popup = LaunchAndAttach("offer");
    // The changed title serves as a marker: a refill would put "Offer" back.
    NuvCast<NuvUITextInterface>(popup->GetChildByContext("title"))->SetText("edited");
    ui->DismissPopUp("offer");
    EXPECT_EQ(ui->GetCurrentPopUp(), nullptr);

    // No frame has run since the dismissal, so the node is still a child. The same pointer comes
    // back with its dismissal flag cleared, and it does not count as newly launched because it
    // needs no attaching.
    EXPECT_EQ(ui->LaunchPopUp("offer"), popup);
    EXPECT_FALSE(*popup->GetProperty("dismiss_in_progress")->Get<bool>());
    EXPECT_EQ(ui->GetLastLaunchedPopUp(), nullptr);
    Frame();
    EXPECT_EQ(Popup("offer"), popup);
    EXPECT_EQ(TextOf(popup->GetChildByContext("title")), "edited");
    EXPECT_EQ(popup->GetChildByContext("buttons")->GetNumChildren(), 1);
    popups->RefreshActivePopUp();
    EXPECT_EQ(ui->GetCurrentPopUp(), popup);
}

TEST_F(PopupWindowTest, DismissedPopupStaysUntilItsExitAnimationEnds) {
    // Alpha goes from 1 at time 0 to 0 at time 1, where the end event also sits, so the animation
    // lasts one second.
    LoadAnimations(
        "<NuvEVDSContainer><name>fade_out</name><graphs><NuvEVDSGraph><name>,alpha</name><points>"
        "<entry>0,1,0,0,0</entry><entry>1,0,0,0,0</entry></points></NuvEVDSGraph></graphs>"
        "<events><NuvEVDSEvent><name>done</name><eventtype>end</eventtype><time>1</time></NuvEVDSEvent>"
        "</events></NuvEVDSContainer>");
    LoadDefinitions({Simple("bye", 1)});
    NuvUINode* popup = LaunchAndAttach("bye");
    // The animation must already be playing when the popup is dismissed; without one, the next
    // frame would take the popup out.
    animations->PlayAnimation(popup, "fade_out", true);
    ui->DismissPopUp("bye");
    // Six frames of 0.08 make 0.48 seconds, about half of the fade, so alpha has fallen but the
    // popup must remain. Eight more bring the total to 1.12 seconds, past the end.
    for (int i = 0; i < 6; ++i) Frame(0.08f);
    EXPECT_EQ(Popup("bye"), popup) << "still animating";
    EXPECT_LT(popup->GetAlpha(), 1.0f);
    for (int i = 0; i < 8; ++i) Frame(0.08f);
    EXPECT_EQ(Popup("bye"), nullptr);
}

// A node that counts how many of its kind are alive.
class CountedNode : public NuvUINode {
    // Templates have to use the registered name TestCountedNode, which differs from the C++ class
    // name.
    NUV_RUNTIME_TYPE_NAMED(CountedNode, NuvUINode, "TestCountedNode")
public:
    CountedNode() { ++Live(); }
    ~CountedNode() override { --Live(); }
    // The counter is shared by all instances and keeps its value from one test to the next, so a
    // test should compare it with a count taken at its start.
    static int& Live() {
        static int live = 0;
        return live;
    }
};

// A popup taken out by the last render preparation is deleted when the
// window system shuts down, while the resources its nodes hold still exist,
// not later with the window system itself.
TEST_F(PopupWindowTest, APopupTakenOutIsDeletedAtShutdown) {
    // The check keeps the type from being bound a second time when the registry already knows it.
    if (!registry->FindType("TestCountedNode")) {
        NuvLuaClassBinder::Begin(registry, "TestCountedNode", CountedNode::GetStaticTypeToken(), "NuvUINode");
        objects.RegisterInstancer("TestCountedNode", new NuvDefaultInstancer<NuvObject, CountedNode>());
    }
    AddMemoryResource("counted_template", Node("template", {}, Typed("TestCountedNode", "watch")));
    PopupSpec spec = Simple("bye", 1);
    spec.templateName = "counted_template";
    LoadDefinitions({spec});
    const int before = CountedNode::Live();
    ASSERT_NE(LaunchAndAttach("bye"), nullptr);
    ASSERT_EQ(CountedNode::Live(), before + 1);
    ui->DismissPopUp("bye");
    // This frame takes the popup out of the window, which does not yet mean that it is deleted;
    // the count is therefore compared only after Shutdown.
    Frame();
    EXPECT_EQ(Popup("bye"), nullptr);
    ui->Shutdown();
    EXPECT_EQ(CountedNode::Live(), before) << "the popup outlived the window system's shutdown";
}

TEST_F(PopupWindowTest, MissingNamesTemplatesAndButtonTemplatesBuildNothing) {
    zovtest::LogCapture log;
    PopupSpec noTemplate = Simple("lost", 1);
    noTemplate.templateName = "no_such_template";
    PopupSpec noButtons = Simple("bare", 1);
    noButtons.buttons = {{"OK", {}}};
    LoadDefinitions({noTemplate, noButtons});

    // Two different failures give null here: nobody has no record at all, while lost has a record
    // whose template does not exist. Neither may leave a popup waiting to be attached.
    EXPECT_EQ(ui->LaunchPopUp("nobody"), nullptr);
    EXPECT_EQ(ui->LaunchPopUp("lost"), nullptr);
    EXPECT_TRUE(log.Contains("no template resource no_such_template"));
    EXPECT_EQ(ui->GetLastLaunchedPopUp(), nullptr);

    // A record with buttons whose button template is missing.
    QirUIPopUpButtonPopulator populator;
    NuvUINode context;
    context.SetProperty("template_resource", NuvAny(NuvString("missing_buttons")));
    populator.Refresh(&context, popups->FindDefinition("bare"));
    EXPECT_EQ(context.GetNumChildren(), 0);
    EXPECT_FALSE(context.IsVisible());
    EXPECT_TRUE(log.Contains("no button template resource missing_buttons"));
    Frame();
    EXPECT_EQ(popups->GetNumChildren(), 0);
}

// Offsets, counts and texts that leave the image make the file fail to
// load; unloading takes the definitions away again.
TEST_F(PopupWindowTest, DamagedImagesAreRefusedAndUnloadingForgetsDefinitions) {
    zovtest::LogCapture log;
    std::vector<uint8_t> good = PopupImageWriter().Build({Simple("ok", 1)});
    // Each case overwrites one 32-bit word of a valid image, at byte offset at.
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // The image starts with the offset of the record table and then the record count. The single
    // record follows at byte 8, with its name offset first and its property count 32 bytes further
    // on.
    const Damage damages[] = {
        {"record table past the end", 0, 0x1000},
        {"record count too large", 4, 50},
        {"name offset outside", 8, 0x7FFFFFF0},
        {"property count too large", 8 + 32, 3},
    };
    for (const Damage& d : damages) {
        // A fresh copy for each case means one field is wrong at a time, so a refusal can be tied
        // to that field.
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[d.at], &d.value, 4);
        const QirUIPopupRecord* records = nullptr;
        uint32_t count = 0;
        EXPECT_FALSE(QirUIPopupDefinitionImage::Check(bad.data(), bad.size(), &records, &count)) << d.what;
    }
    // The oversized count is now sent through the resource loader. A resource object still comes
    // back, but it holds no definitions, the failure is logged and the popup cannot be launched.
    std::vector<uint8_t> bad = good;
    const uint32_t huge = 50;
    std::memcpy(&bad[4], &huge, 4);
    const std::string path = WriteFile("bad.pdef", std::string(bad.begin(), bad.end()));
    auto* broken = static_cast<QirUIPopupDefinitionResource*>(
        Load("QirUIPopupDefinitionResource", "name=bad|path=" + path + "|popup_window_name=RootPopupWindow"));
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->GetDefinitions(), nullptr);
    EXPECT_TRUE(log.Contains("not a valid popup definitions image"));
    EXPECT_EQ(ui->LaunchPopUp("ok"), nullptr);

    QirUIPopupDefinitionResource* resource = LoadDefinitions({Simple("ok", 1)});
    EXPECT_NE(popups->FindDefinition("ok"), nullptr);
    // Gives back the reference that Load added, which unloads the resource and withdraws its
    // definitions. The pointer must not be used afterwards.
    resource->RemoveReference();
    EXPECT_EQ(popups->FindDefinition("ok"), nullptr);
}

// A menu script launches a popup from a compiled definitions file; an
// animation library read from object XML plays on it and its reports reach
// the script handlers that the definition names, the last of which
// dismisses the popup.
TEST_F(PopupWindowTest, ScriptLaunchedPopupPlaysALibraryAnimationAndHearsItsEvents) {
    // Ended dismisses the popup from within the report that its animation is over, so removal has
    // to cope with a request made while a frame is being processed.
    Run("function Sparkle(n, v) Trace(n.name .. ' ' .. v.event_type .. ' ' .. v.event_name) end\n"
        "function Ended(n, v) Trace('end ' .. v.animation_name) UIDismissPopUpByName(n.name) end\n");
    // Scale x runs from 0 at time 0 to 1 at time 0.5, with a sound event halfway at 0.25 and the
    // end event at 0.5.
    LoadAnimations(
        "<NuvEVDSContainer><name>promo_in</name><graphs><NuvEVDSGraph><name>,scale,x</name><points>"
        "<entry>0,0,2,2,0</entry><entry>0.5,1,2,2,0</entry></points></NuvEVDSGraph></graphs><events>"
        "<NuvEVDSEvent><name>sparkle</name><eventtype>sound</eventtype><time>0.25</time></NuvEVDSEvent>"
        "<NuvEVDSEvent><name>done</name><eventtype>end</eventtype><time>0.5</time></NuvEVDSEvent>"
        "</events></NuvEVDSContainer>");
    PopupSpec spec = Simple("promo", 1);
    // Record properties are copied onto the popup node, and there these two name the script
    // functions that receive the animation's reports.
    spec.properties = {{"onanimationevent", "Sparkle"}, {"onanimationend", "Ended"}};
    LoadDefinitions({spec});

    Run("launched = UILaunchPopUpByName('promo')\nTrace(launched.name)");
    Frame();
    NuvUINode* popup = Popup("promo");
    ASSERT_NE(popup, nullptr);
    // The first trace comes from the script right after launching, the second from the frame that
    // attached the popup. Taking the traces also empties the log for the next check.
    EXPECT_EQ(TakeTraces(), (Traced{"promo", "enter promo"}));

    animations->PlayAnimation(popup, "promo_in", true);
    // Four frames of 0.0625 reach exactly 0.25, a sum without rounding error. That is half of the
    // scale graph, hence 0.5, and the sound event at that time is reported by then.
    for (int i = 0; i < 4; ++i) Frame(0.0625f);
    EXPECT_NEAR(popup->GetScale().x, 0.5f, 1e-4f);
    EXPECT_EQ(TakeTraces(), (Traced{"promo sound sparkle"}));
    // Four more frames reach 0.5. The end report runs Ended, and the popup is already gone when
    // the last of them finishes, with no further frame needed.
    for (int i = 0; i < 4; ++i) Frame(0.0625f);
    EXPECT_EQ(TakeTraces(), (Traced{"end promo_in"}));
    EXPECT_EQ(Popup("promo"), nullptr);
    EXPECT_EQ(ui->GetCurrentPopUp(), nullptr);
}

TEST_F(PopupWindowTest, PopulatorManagerFindsPopulatorsByNodeProperty) {
    QirUIPopulatorManager* manager = ui->GetPopulatorManager();
    ASSERT_NE(manager->FindPopulator("system_popup"), nullptr);

    // Refreshes are counted in an int owned by the test, so the count can be read apart from the
    // populator's own lifetime. The other two overrides do nothing, which means a count shows that
    // PopulateNode went through Refresh.
    struct Counting : NuvUIPopulator {
        int* refreshes;
        explicit Counting(int* r) : refreshes(r) {}
        void FillNode(NuvUINode*, uint32_t) override {}
        void Populate(NuvUINode*, uint32_t) override {}
        void Refresh(NuvUINode*, uint32_t) override { ++*refreshes; }
    };
    int first = 0, second = 0;
    // The pointer is kept because the manager will not delete this populator once another takes
    // its name.
    Counting* replaced = new Counting(&first);
    manager->Register("rows", replaced);
    manager->Register("rows", new Counting(&second));
    NuvUINode node;
    EXPECT_EQ(manager->PopulateNode(&node, 0), nullptr) << "no populated_by";
    node.SetProperty("populated_by", NuvAny(NuvString("")));
    EXPECT_EQ(manager->PopulateNode(&node, 0), nullptr);
    node.SetProperty("populated_by", NuvAny(NuvString("rows")));
    // Success is reported by returning the node itself. The second populator took over the name,
    // so its count rises to 1 while the first stays at 0.
    EXPECT_EQ(manager->PopulateNode(&node, 7), &node);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    delete replaced;  // a replaced populator stays with its registrar
}

}  // namespace
}  // namespace popuptest
