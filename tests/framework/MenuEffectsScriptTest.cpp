// The UIFX and IG script functions over a real window system and animation
// manager: tweens, named and focus animations, and the pause and settings
// menus.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "IQirInGameServices.h"
#include "NuvEVDSContainer.h"
#include "NuvTimeSource.h"
#include "NuvUIAnimationLibrary.h"
#include "NuvUIAnimationManager.h"
#include "NuvUIImage.h"
#include "QirIGLuaLibrary.h"
#include "QirUIContinuousSlider.h"
#include "QirUIFXLuaLibrary.h"
#include "QirUILuaLibrary.h"
#include "WindowSystemTestSupport.h"

using namespace wintest;

namespace {

// The length of one test frame in seconds: Frames(10) is half a second, and a one-second animation
// takes 20 frames.
constexpr float kFrame = 0.05f;

// Player services that answer as told and record what they were asked to show.
class RecordingServices : public IQirInGameServices {
public:
    bool IsNetworkReachable() override { return m_reachable; }
    bool HasGameCenter() override { return m_hasGameCenter; }
    bool IsGameCenterAvailable() override { return m_available; }
    bool IsLocalPlayerAuthenticated() override { return m_authenticated; }
    void ShowLeaderboard(const char* category) override {
        m_calls.push_back(std::string("board ") + category);
    }
    void ShowAchievements() override { m_calls.push_back("achievements"); }
    void ShowGameCenterAlert() override { m_calls.push_back("alert"); }
    // Records both ends as "coins Panel>Item", with "nil" for a null destination. The source node
    // must not be null.
    void StartCoinTrail(NuvUINode* from, NuvUINode* to) override {
        m_calls.push_back("coins " + std::string(from->GetNodeName().c_str()) + ">" +
                          (to ? to->GetNodeName().c_str() : "nil"));
    }

    bool m_reachable = true, m_hasGameCenter = true, m_available = true, m_authenticated = true;
    std::vector<std::string> m_calls;
};

// The pause function of the game, which notes what the menu looked like when it ran.
void RecordPause() {
    // Looks at the window system at the moment the game is told to pause, so the trace shows what
    // the menu call had done by then. "pause in GamePause animating" means that the window was
    // current and its animation already started; without a current window it reads "pause in
    // nothing".
    QirWindowSystem* ui = QirWindowSystem::Get();
    NuvUINode* root = ui->GetCurrentWindow() ? ui->GetCurrentWindow()->GetRootNode() : nullptr;
    Trace(
        ("pause in " + std::string(root ? root->GetNodeName().c_str() : "nothing") +
         (root && ui->GetAnimationManager()->IsAnimationPlaying(root, "GamePause_anim") ? " animating" : ""))
            .c_str());
}

void RecordResume() {
    Trace("resume");
}

// The game's answers to GAIsOffered, by offer.
std::map<std::string, bool>& Offered() {
    static std::map<std::string, bool> offered;
    return offered;
}

bool AnswerOffered(const char* what) {
    Trace((std::string("asked ") + what).c_str());
    // Indexing the map adds a false entry for an unknown name, so an offer that the test did not
    // list is refused.
    return Offered()[what];
}

// Adds the UI, UIFX and IG script functions, a recording game and recording player services to the
// window system fixture. Scripts act through Run, time passes through Frames, and the results are
// read from the nodes, the animation manager, the traces and services.m_calls.
class MenuEffectsTest : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        RegisterUILuaFunctions();
        RegisterUIFXLuaFunctions();
        RegisterIGLuaFunctions();
        NuvLuaTypeDatabase::RegisterFunction("GAPauseGame", "void", "void", NuvLuaMakeInvoker(&RecordPause),
                                             "");
        NuvLuaTypeDatabase::RegisterFunction("GAResumeGame", "void", "void", NuvLuaMakeInvoker(&RecordResume),
                                             "");
        // The game answers what is offered (all of the menus' offers unless a test says otherwise).
        Offered() = {{"pause_menu", true}, {"resume", true}, {"settings", true}};
        // Left unregistered for the fixture whose game answers no offers, since the menu functions
        // behave differently when GAIsOffered does not exist.
        if (m_gameAnswersOffers)
            NuvLuaTypeDatabase::RegisterFunction("GAIsOffered", "bool", "const char*",
                                                 NuvLuaMakeInvoker(&AnswerOffered), "");
        IQirInGameServices::Set(&services);
    }
    void TearDown() override {
        IQirInGameServices::Set(nullptr);
        // The library is taken out of the manager while the window system still exists, and
        // deleted after the system has gone, so no animation still running there can outlive its
        // data.
        if (library) ui->GetAnimationManager()->RemoveLibrary(library);
        WindowSystemTest::TearDown();
        delete library;
    }
    // A library of one-second alpha animations, 0 to 1, under these names,
    // which end at either end.
    void AddAnimations(const std::vector<const char*>& names) {
        // Call this once per test at most: the member holds a single library, and TearDown removes
        // and deletes just that one.
        library = new NuvUIAnimationLibrary();
        for (const char* name : names) {
            const float from = 0.0f, to = 1.0f;
            NuvEVDSContainer* container = QirUIFXBuildTween("alpha", nullptr, 0, &from, &to, 1.0f, 0.0f);
            container->m_Name = name;
            // The "begin" event at time zero gives reversed playback a point to finish at. Without
            // it a turned-around animation would have no event at its start.
            NuvEVDSEvent begin;
            begin.m_Name = "begin";
            begin.m_EventType = "begin";
            container->m_Events.insert(container->m_Events.begin(), begin);  // events in time order
            library->AddAnimation(container);
        }
        // PostLoad comes after the last animation is added and before the manager gets the
        // library.
        library->PostLoad();
        ui->GetAnimationManager()->AddLibrary(library);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            NuvTimeStep step{};
            step.delta = NuvTime::Seconds(kFrame);
            ui->Update(step);
            ui->LateUpdate();
        }
    }
    // A window "Menu" with the node "Panel" (and "Item" inside it).
    NuvUINode* AddPanel(const Properties& itemProperties = {}) {
        // Scripts look up names such as 'Panel/Item' from the current window, so the new window
        // has to be made current before a test can use them.
        AddMenuWindow("Menu", {}, Node("Panel", {}, Node("Item", itemProperties)));
        ui->SetCurrentWindowByName("RootMenuWindow/Menu", 0);
        ui->LateUpdate();
        return Root("RootMenuWindow/Menu/Panel");
    }
    NuvUIAnimationManager* Animations() { return ui->GetAnimationManager(); }

    RecordingServices services;
    NuvUIAnimationLibrary* library = nullptr;
    bool m_gameAnswersOffers = true;
};

// A game that registered no GAIsOffered.
class MenuEffectsWithoutOffersTest : public MenuEffectsTest {
protected:
    // The flag is cleared in the constructor because the inherited SetUp reads it, and SetUp runs
    // after construction.
    MenuEffectsWithoutOffersTest() { m_gameAnswersOffers = false; }
};

}  // namespace

TEST_F(MenuEffectsTest, FadeWaitsForItsDelayThenEasesToTheTarget) {
    NuvUINode* panel = AddPanel();
    ASSERT_NE(panel, nullptr);
    Run("UIFXNodeFadeTo(UIGetNode('Panel'), 0, 0.5, 0.25)");
    panel->SetAlpha(0.5f);  // read at the call, not when the delay has passed
    std::vector<float> alpha;
    // alpha[i] is read after i + 1 frames, at (i + 1) * 0.05 s. The 0.25 s delay thus covers
    // alpha[0] to alpha[4], alpha[9] falls at 0.5 s, halfway through the fade, and alpha[14] at
    // 0.75 s, its end.
    for (int i = 0; i < 16; ++i) {
        Frames(1);
        alpha.push_back(panel->GetAlpha());
    }
    // 0.25 s at the start value, then 3u^2 - 2u^3 down to 0 at 0.75 s.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(alpha[i], 1.0f, 1e-5f) << i;
    // At 0.4 s, u is (0.4 - 0.25) / 0.5 = 0.3. The eased share is 0.27 - 0.054 = 0.216, so the
    // alpha is 0.784.
    EXPECT_NEAR(alpha[7], 1.0f - (3 * 0.09f - 2 * 0.027f), 1e-4f);  // u = 0.3 at 0.4 s
    EXPECT_NEAR(alpha[9], 0.5f, 1e-4f);
    EXPECT_NEAR(alpha[14], 0.0f, 1e-5f);
    // The finished tween leaves the manager, and the node keeps the final value.
    EXPECT_FALSE(Animations()->IsAnimationPlaying(panel, ""));
    EXPECT_NEAR(panel->GetAlpha(), 0.0f, 1e-5f);

    // Duration 0: the value jumps at the delay.
    Run("UIFXNodeFadeTo(UIGetNode('Panel'), 0.8, 0, 0.2)");
    // The delay of 0.2 s is four frames. Reading after three and after five keeps clear of the
    // exact moment of the jump, where rounding could decide the result.
    Frames(3);
    EXPECT_NEAR(panel->GetAlpha(), 0.0f, 1e-5f);
    Frames(2);
    EXPECT_NEAR(panel->GetAlpha(), 0.8f, 1e-5f);
}

TEST_F(MenuEffectsTest, TweensMoveEachAttributeFromItsCurrentValue) {
    NuvUINode* panel = AddPanel();
    ASSERT_NE(panel, nullptr);
    panel->SetPosition({10.0f, 20.0f, 0.0f});
    panel->SetColour({0.2f, 0.4f, 0.6f, 0.7f});
    // Two slides in a row start from the same position, play side by side and
    // do not stop a running fade.
    Run("local p = UIGetNode('Panel')\n"
        "UIFXNodeFadeTo(p, 0.5, 2, 0)\n"
        "UIFXNodeSlideBy(p, {x = 5, y = -5, z = 0}, 0.5, 0)\n"
        "UIFXNodeSlideBy(p, {x = 5, y = -5, z = 0}, 0.5, 0)\n"
        "UIFXNodeResizeTo(p, {x = 40, y = 30, z = 0}, 0.5, 0)\n"
        "UIFXNodeScaleTo(p, {x = 2, y = 3, z = 1}, 0.5, 0)\n"
        "UIFXNodeSlideAnchorTo(p, {x = 0.5, y = 1, z = 0}, 0.5, 0)\n"
        "UIFXNodeColourTo(p, {r = 1, g = 0, b = 0.5, a = 0}, 0.5, 0)\n"
        "UIFXNodeRotateTo(p, 90, false, 0.5, 0)\n");
    // One fade, two slides, and one each of resize, scale, anchor, colour and rotation: none
    // replaces another, even on the same attribute.
    EXPECT_EQ(Animations()->GetInstanceCount(), 8);
    // Twelve frames are 0.6 s, which is past the end of the 0.5 s tweens but well inside the 2 s
    // fade.
    Frames(12);
    // Both slides read x = 10 when they were called and so share the target 15. Had the second
    // started from the first one's target, x would end at 20.
    EXPECT_NEAR(panel->GetPosition().x, 15.0f, 1e-4f);
    EXPECT_NEAR(panel->GetPosition().y, 15.0f, 1e-4f);
    EXPECT_NEAR(panel->GetDimensions().x, 40.0f, 1e-4f);
    EXPECT_NEAR(panel->GetDimensions().y, 30.0f, 1e-4f);
    EXPECT_NEAR(panel->GetScale().y, 3.0f, 1e-4f);
    EXPECT_NEAR(panel->GetAnchor().y, 1.0f, 1e-4f);
    EXPECT_NEAR(panel->GetColour().r, 1.0f, 1e-4f);
    EXPECT_NEAR(panel->GetColour().b, 0.5f, 1e-4f);
    // The running fade does not show here either: it changes the node's own alpha, which is
    // separate from the alpha of its colour.
    EXPECT_NEAR(panel->GetColour().a, 0.7f, 1e-4f);  // the target's alpha is not used
    // With the flag false, the angle 90 is negated.
    EXPECT_NEAR(panel->GetRotationDegreesZ(), -90.0f, 1e-3f);
    EXPECT_TRUE(Animations()->IsAnimationPlaying(panel, ""));  // the fade runs on

    // Rotations: to the angle or its negation; by an amount from the current angle.
    struct Case {
        const char* call;
        float degrees;
    };
    // The cases depend on their order, since each starts from the angle the last one left: -90 to
    // 30, then to -30, then 45 more to 15. Six frames are 0.3 s, enough for each 0.2 s turn.
    const Case cases[] = {
        {"UIFXNodeRotateTo(p, 30, true, 0.2, 0)", 30.0f},
        {"UIFXNodeRotateTo(p, 30, false, 0.2, 0)", -30.0f},
        {"UIFXNodeRotateBy(p, 45, 0.2)", 15.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Run(std::string("local p = UIGetNode('Panel')\n") + c.call);
        Frames(6);
        EXPECT_NEAR(panel->GetRotationDegreesZ(), c.degrees, 1e-3f);
    }
}

TEST_F(MenuEffectsTest, NamedAnimationsTurnAroundInsteadOfRestarting) {
    AddAnimations({"pulse"});
    NuvUINode* panel = AddPanel();
    ASSERT_NE(panel, nullptr);
    Run("UIFXNodeRunNamedAnimation(UIGetNode('Panel'), 'pulse')");
    Frames(6);
    // The alpha after 0.3 s of a one-second animation, so there is room to move both ways from
    // here.
    const float halfway = panel->GetAlpha();
    Run("local p = UIGetNode('Panel')\n"
        "assert(UIFXNodeIsAnimationPlayingOn(p, 'pulse'))\n"
        "assert(UIFXNodeIsAnimationPlayingOn(p, ''))\n"
        "assert(not UIFXNodeIsAnimationReverseOn(p, 'pulse'))\n"
        "UIFXNodeRunNamedAnimationReversed(p, 'pulse')\n"
        "assert(UIFXNodeIsAnimationReverseOn(p, 'pulse'))\n");
    // The running instance was turned around; a second one would have raised the count to 2.
    EXPECT_EQ(Animations()->GetInstanceCount(), 1);
    Frames(2);
    // Going down from the earlier value shows that the reversed run carries on from where it was
    // instead of jumping to the end.
    EXPECT_LT(panel->GetAlpha(), halfway);
    Run("UIFXNodeRunNamedAnimation(UIGetNode('Panel'), 'pulse')");
    // Running it forwards again turns the same instance back once more, so there is still one.
    EXPECT_EQ(Animations()->GetInstanceCount(), 1);
    EXPECT_FALSE(Animations()->IsAnimationReversed(panel, "pulse"));
    Run("local p = UIGetNode('Panel')\n"
        "UIFXNodeSetAnimationReverseOn(p, 'pulse', true)\n"
        "assert(UIFXNodeIsAnimationReverseOn(p, 'pulse'))\n"
        "UIFXNodeStopAllAnimations(p)\n"
        "assert(not UIFXNodeIsAnimationPlayingOn(p, ''))\n");

    // Nil nodes do nothing and answer false.
    Run("UIFXNodeFadeTo(nil, 0, 1, 0) UIFXNodeRunNamedAnimation(nil, 'pulse') UIFXNodeRotateBy(nil, 1, 1)\n"
        "UIFXSimpleRunFocusAnimation(nil, true) UIFXStartCoinTrailAnimation(nil, nil)\n"
        "assert(not UIFXNodeIsAnimationPlayingOn(nil, '')) assert(not UIFXNodeIsAnimationReverseOn(nil, "
        "'x'))\n");
    // The scripts above must leave no instance behind: the first block stopped everything, and
    // calls on nil nodes start nothing.
    EXPECT_EQ(Animations()->GetInstanceCount(), 0);
    // The coin trail call stops at its nil source before it reaches the services.
    EXPECT_TRUE(services.m_calls.empty());
}

TEST_F(MenuEffectsTest, FocusAnimationsPlayOnTheItemsParent) {
    AddAnimations({"grow", "shrink"});
    {
        SCOPED_TRACE("one animation played both ways");
        // The properties sit on the item, while the animations play on its parent. "reversed" is
        // not the name of an animation in the library; it asks for the focus animation to be
        // played backwards.
        NuvUINode* panel = AddPanel({{"focus_animation", "grow"}, {"focus_lost_animation", "reversed"}});
        ASSERT_NE(panel, nullptr);
        Run("UIFXSimpleRunFocusAnimation(UIGetNode('Panel/Item'), true)");
        EXPECT_TRUE(Animations()->IsAnimationPlaying(panel, "grow"));
        // After four frames "grow" is still running, so losing focus turns it around. The ten
        // frames further down are more than it needs to get back to its start and end.
        Frames(4);
        Run("UIFXSimpleRunFocusAnimation(UIGetNode('Panel/Item'), false)");
        EXPECT_EQ(Animations()->GetInstanceCount(), 1);
        EXPECT_TRUE(Animations()->IsAnimationReversed(panel, "grow"));
        Frames(10);
        EXPECT_FALSE(Animations()->IsAnimationPlaying(panel, ""));
        // At rest, losing focus plays it backwards from its end.
        Run("UIFXSimpleRunFocusAnimation(UIGetNode('Panel/Item'), false)");
        EXPECT_TRUE(Animations()->IsAnimationReversed(panel, "grow"));
        // Stops the backwards run, so that it is not still playing when the second case starts.
        Animations()->StopAllAnimations(panel);
    }
    {
        SCOPED_TRACE("two animations");
        AddMenuWindow("Menu2", {},
                      Node("Panel", {},
                           Node("Item", {{"focus_animation", "grow"}, {"focus_lost_animation", "shrink"}})));
        ui->SetCurrentWindowByName("RootMenuWindow/Menu2", 0);
        ui->LateUpdate();
        NuvUINode* panel = Root("RootMenuWindow/Menu2/Panel");
        ASSERT_NE(panel, nullptr);
        Run("UIFXSimpleRunFocusAnimation(UIGetNode('Panel/Item'), true)");
        Frames(2);
        // Losing focus while "grow" runs sends it back rather than starting "shrink".
        Run("UIFXSimpleRunFocusAnimation(UIGetNode('Panel/Item'), false)");
        EXPECT_TRUE(Animations()->IsAnimationReversed(panel, "grow"));
        EXPECT_FALSE(Animations()->IsAnimationPlaying(panel, "shrink"));
        // Lets the reversed "grow" run back to its start and end. With nothing left to turn
        // around, the next loss of focus starts "shrink", and starts it forwards.
        Frames(10);
        Run("UIFXSimpleRunFocusAnimation(UIGetNode('Panel/Item'), false)");
        EXPECT_TRUE(Animations()->IsAnimationPlaying(panel, "shrink"));
        EXPECT_FALSE(Animations()->IsAnimationReversed(panel, "shrink"));
    }
}

TEST_F(MenuEffectsTest, FocusAnimationWithoutALostNameIgnoresOtherAnimationsOnTheParent) {
    AddAnimations({"grow", "pulse"});
    NuvUINode* panel = AddPanel({{"focus_animation", "grow"}});
    ASSERT_NE(panel, nullptr);
    // An unrelated animation is already running on the parent. An empty name asks the manager
    // about any animation, so a missing focus_lost_animation must not be looked up as one: "pulse"
    // would then be found and turned around, and "grow" would not start.
    Animations()->PlayAnimation(panel, "pulse", true);
    Run("UIFXSimpleRunFocusAnimation(UIGetNode('Panel/Item'), true)");
    EXPECT_TRUE(Animations()->IsAnimationPlaying(panel, "grow"));
    EXPECT_FALSE(Animations()->IsAnimationReversed(panel, "pulse"));
}

TEST_F(MenuEffectsTest, CoinTrailGoesToTheGame) {
    AddPanel();
    Run("UIFXStartCoinTrailAnimation(UIGetNode('Panel'), UIGetNode('Panel/Item'))");
    EXPECT_EQ(services.m_calls, (std::vector<std::string>{"coins Panel>Item"}));
    // With no player services set the call must do nothing, so the record keeps its single entry.
    IQirInGameServices::Set(nullptr);
    Run("UIFXStartCoinTrailAnimation(UIGetNode('Panel'), UIGetNode('Panel/Item'))");
    EXPECT_EQ(services.m_calls.size(), 1u);
}

TEST_F(MenuEffectsTest, PauseMenuWithTweensAndASettingsSlider) {
    AddAnimations({"GamePause_anim", "GamePause_to_settings", "GameSettings_in", "GameSettings_out"});
    Run("function KeepVisible(n, v) return true end");
    AddMenuWindow("GameWindow", {{"ontransitionoffscreen", "KeepVisible"}});
    AddMenuWindow("GamePause", {{"ontransitionoffscreen", "KeepVisible"}}, Node("Panel"));
    // The slider is 200 wide with a maximum of 10, and its fill starts at width 0, so any width
    // seen later comes from the slider's value.
    AddMenuWindow("GameSettings", {{"ontransitionoffscreen", "KeepVisible"}},
                  "<QirUIContinuousSlider><name>Volume</name><dimensions>200,20,0</dimensions>"
                  "<slider_max_value>10</slider_max_value><children>"
                  "<NuvUIImage><name>track</name></NuvUIImage>"
                  "<NuvUIImage><name>fill</name><dimensions>0,20,0</dimensions></NuvUIImage>"
                  "</children></QirUIContinuousSlider>");
    ui->SetCurrentWindowByName("RootMenuWindow/GameWindow", 0);
    ui->LateUpdate();

    // The game pauses once the pause window is current and its animation runs.
    Run("IGRaisePauseMenu()\n"
        "UIFXNodeSlideBy(UIGetNode('Panel'), {x = 0, y = 100, z = 0}, 0.5, 0)\n");
    // The game is asked first, and it is paused after the window change and the start of the
    // animation. "animating" in the trace holds that order in place.
    EXPECT_EQ(TakeTraces(), (Traced{"asked pause_menu", "pause in GamePause animating"}));
    NuvUINode* pauseRoot = Root("RootMenuWindow/GamePause");
    NuvUINode* panel = Root("RootMenuWindow/GamePause/Panel");
    // The slide takes 0.5 s, or ten frames. y[4] is at 0.25 s, where the easing curve passes
    // exactly half, and y[9] is at its end.
    std::vector<float> y;
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        y.push_back(panel->GetPosition().y);
    }
    EXPECT_NEAR(y[4], 50.0f, 1e-3f);
    EXPECT_NEAR(y[9], 100.0f, 1e-3f);
    // The same ten frames are half of the one-second window animation, which runs alongside the
    // slide.
    EXPECT_NEAR(pauseRoot->GetAlpha(), 0.5f, 1e-4f);  // "GamePause_anim" halfway

    Run("IGRaiseSettingsMenu()");
    NuvUINode* settingsRoot = Root("RootMenuWindow/GameSettings");
    // The settings window is current straight after the call, while both windows are still
    // playing: the pause window its way out, the settings window its way in.
    EXPECT_EQ(ui->GetCurrentWindow()->GetRootNode(), settingsRoot);
    EXPECT_TRUE(Animations()->IsAnimationPlaying(pauseRoot, "GamePause_to_settings"));
    EXPECT_TRUE(Animations()->IsAnimationPlaying(settingsRoot, "GameSettings_in"));
    Run("UIGetNode('Volume'):SetSliderValue(2.5, false)");
    Frames(1);
    // The fill takes the value's share of the width: 2.5 / 10 * 200 = 50.
    EXPECT_FLOAT_EQ(Root("RootMenuWindow/GameSettings/Volume/fill")->GetDimensions().x, 50.0f);

    // Clears the pause window, so that whatever plays on it afterwards was started by the
    // dismissal.
    Animations()->StopAllAnimations(pauseRoot);
    Run("IGDismissSettingsMenu()");
    EXPECT_EQ(ui->GetCurrentWindow()->GetRootNode(), pauseRoot);
    EXPECT_TRUE(Animations()->IsAnimationPlaying(settingsRoot, "GameSettings_out"));
    // The pause window comes back with "GameSettings_in", and the animation it was first raised
    // with is not started again.
    EXPECT_TRUE(Animations()->IsAnimationPlaying(pauseRoot, "GameSettings_in"));
    EXPECT_FALSE(Animations()->IsAnimationPlaying(pauseRoot, "GamePause_anim"));

    Run("IGDismissPauseMenu()");
    EXPECT_EQ(ui->GetCurrentWindow()->GetRootNode(), Root("RootMenuWindow/GameWindow"));
    // Raising and dismissing the settings each ask for "settings" and neither pauses nor resumes.
    // The game resumes when the pause menu itself is dismissed.
    EXPECT_EQ(TakeTraces(), (Traced{"asked settings", "asked settings", "asked resume", "resume"}));
}

// Each of the pause and settings menus' calls changes the window only while
// the game offers it (a run that died, a pause menu already up, a run no
// longer paused): no window changes and nothing pauses or resumes.
TEST_F(MenuEffectsTest, PauseAndSettingsMenusChangeOnlyWhileTheGameOffersThem) {
    for (const char* name : {"GameWindow", "GamePause", "GameSettings"}) AddMenuWindow(name, {});
    struct Case {
        const char* call;
        const char* from;  // the current window before
        const char* offer;
        bool offered;
        const char* to;  // the current window after
        Traced traces;   // besides the ask
    };
    // Each call appears refused and then granted. No animation library is loaded here, so the
    // pause trace lacks "animating".
    const Case cases[] = {
        {"IGRaisePauseMenu()", "GameWindow", "pause_menu", false, "GameWindow", {}},
        {"IGRaisePauseMenu()", "GameWindow", "pause_menu", true, "GamePause", {"pause in GamePause"}},
        {"IGDismissPauseMenu()", "GamePause", "resume", false, "GamePause", {}},
        {"IGDismissPauseMenu()", "GamePause", "resume", true, "GameWindow", {"resume"}},
        {"IGRaiseSettingsMenu()", "GamePause", "settings", false, "GamePause", {}},
        {"IGRaiseSettingsMenu()", "GamePause", "settings", true, "GameSettings", {}},
        {"IGDismissSettingsMenu()", "GameSettings", "settings", false, "GameSettings", {}},
        {"IGDismissSettingsMenu()", "GameSettings", "settings", true, "GamePause", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + (c.offered ? " offered" : " not offered"));
        ui->SetCurrentWindowByName(("RootMenuWindow/" + std::string(c.from)).c_str(), 0);
        ui->LateUpdate();
        // Discards whatever setting up the starting window traced, so that the traces below come
        // from the call alone.
        TakeTraces();
        // Replaces the whole map, so a call that asked about another offer would be refused and
        // the case would fail.
        Offered() = {{c.offer, c.offered}};
        Run(c.call);
        EXPECT_EQ(ui->GetCurrentWindow()->GetRootNode(),
                  Root(("RootMenuWindow/" + std::string(c.to)).c_str()));
        // The ask comes first in both outcomes; a refused call must trace nothing after it.
        Traced expected{std::string("asked ") + c.offer};
        expected.insert(expected.end(), c.traces.begin(), c.traces.end());
        EXPECT_EQ(TakeTraces(), expected);
    }
}

// A game that answers no GAIsOffered is not asked: each call changes its
// window and pauses or resumes as it does for a game that offers it.
TEST_F(MenuEffectsWithoutOffersTest, MenusChangeWithoutTheGamesAnswer) {
    for (const char* name : {"GameWindow", "GamePause", "GameSettings"}) AddMenuWindow(name, {});
    struct Case {
        const char* call;
        const char* from;
        const char* to;
        Traced traces;
    };
    // The granted cases of the test above, with the same windows and effects. The expected traces
    // have no "asked" entry, as there is no function to ask.
    const Case cases[] = {
        {"IGRaisePauseMenu()", "GameWindow", "GamePause", {"pause in GamePause"}},
        {"IGDismissPauseMenu()", "GamePause", "GameWindow", {"resume"}},
        {"IGRaiseSettingsMenu()", "GamePause", "GameSettings", {}},
        {"IGDismissSettingsMenu()", "GameSettings", "GamePause", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ui->SetCurrentWindowByName(("RootMenuWindow/" + std::string(c.from)).c_str(), 0);
        ui->LateUpdate();
        TakeTraces();
        Run(c.call);
        EXPECT_EQ(ui->GetCurrentWindow()->GetRootNode(),
                  Root(("RootMenuWindow/" + std::string(c.to)).c_str()));
        EXPECT_EQ(TakeTraces(), c.traces);
    }
}

TEST_F(MenuEffectsTest, GameCenterNeedsNetworkAvailabilityAndSignIn) {
    struct Case {
        bool reachable, hasGameCenter, available, authenticated;
        bool signedIn;
        const char* shown;  // what the leaderboard call shows
    };
    // Being signed in takes all four answers. What the views show depends on the last three:
    // without Game Center nothing appears, and with it an unavailable service or a player who is
    // not signed in brings up the alert.
    const Case cases[] = {
        {true, true, true, true, true, "board best"},
        {false, true, true, true, false, "board best"},  // the views do not ask the network
        {true, true, false, true, false, "alert"},
        {true, true, true, false, false, "alert"},
        {true, false, true, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reachable) + std::to_string(c.hasGameCenter) +
                     std::to_string(c.available) + std::to_string(c.authenticated));
        services.m_reachable = c.reachable;
        services.m_hasGameCenter = c.hasGameCenter;
        services.m_available = c.available;
        services.m_authenticated = c.authenticated;
        services.m_calls.clear();
        Run(std::string("assert(IGIsGameCenterAuthenticated() == ") + (c.signedIn ? "true" : "false") + ")");
        Run("IGShowLeaderboard('best')");
        Run("IGShowAchievements()");
        std::vector<std::string> expected;
        // An empty string means that neither view may reach the services. Otherwise the
        // leaderboard and achievements calls leave one entry each, so the alert is expected twice.
        if (*c.shown) {
            expected.push_back(c.shown);
            expected.push_back(std::string(c.shown) == "alert" ? "alert" : "achievements");
        }
        EXPECT_EQ(services.m_calls, expected);
    }
    // With no services at all, the player counts as not signed in and both views must return
    // without an error.
    IQirInGameServices::Set(nullptr);
    Run("assert(not IGIsGameCenterAuthenticated()) IGShowLeaderboard('best') IGShowAchievements()");
}
