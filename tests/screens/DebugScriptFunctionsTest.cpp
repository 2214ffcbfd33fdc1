// The debug script functions driven by a test script in the running game
// (currency grants in the menu and in the store, high scores, the virality
// button), the debug menu of the developer's switch with the main menu's quit
// button, the credits opened from the main menu's script until they return
// to the menu, and the music bundle's track list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../platform/GameRunSupport.h"
#include "ScriptedGame.h"
#include "GameProfile.h"
#include "GryCamera.h"
#include "INuvUIEventHandler.h"
#include "LeaderboardManager.h"
#include "MainFlowNode.h"
#include "MusicTrackIds.h"
#include "NuvApplicationParameters.h"
#include "NuvFlowControlManager.h"
#include "NuvPlatformEvents.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirDebugFreeFlyCamera.h"
#include "QirGameWorld.h"
#include "QirMenuLua.h"
#include "QirMusicTrack.h"
#include "QirProfileStore.h"
#include "QirUICreditsObject.h"
#include "QirUILuaEventHandler.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "StoreFlowNode.h"
#include "UnlockManager.h"

namespace {

// A step machine that runs inside the game's own loop: m_step picks the scene, and a step whose
// screen is not up yet returns without raising m_step, so it is tried again on the next tick. Each
// finished step adds lines to log and moves on by one, so the order of the log is the order of the
// steps. The path goes from the main menu to the store, back to the menu, into the credits and
// back to the menu.
class DebugGame : public ScriptedGame {
public:
    // The engine's frame runs first, so a step sees the flow node and windows that this frame left
    // behind. At most one step runs per tick, and whatever it asks for, such as a new flow node,
    // has until a later tick to happen.
    void Tick() override {
        QirApplication::Tick();
        if (finished) return;
        ++m_frames;
        MainFlowNode* main = Main();
        NuvFlowNode* active = m_flowControlManager ? m_flowControlManager->GetActiveNode() : nullptr;
        switch (m_step) {
            case 0: {  // the main menu: grants, high scores and the virality button
                if (!InMenu()) return;
                GameProfile* profile = m_gameProfile;
                // The balances are read before the script runs so that the log holds the
                // difference, +1000 each, whatever the profile started with.
                const int coins = profile->GetCurrency();
                const int premium = profile->GetPremiumCurrency();
                // The script first makes sure that cheating is reported as off: the two grants are
                // expected to pay out all the same.
                Lua("assert(IsCheatingEnabled() == false) DebugAddCurrency() DebugAddPremiumCurrency()");
                log.push_back("menu +" + std::to_string(profile->GetCurrency() - coins) + " +" +
                              std::to_string(profile->GetPremiumCurrency() - premium) + " " + Requested());
                LeaderboardManager* boards = profile->GetLeaderboardManager();
                // A real score is committed first, so that the -1 logged below is the work of the
                // reset and not just the answer of a board that never had a score.
                boards->SubmitScore(LeaderboardManager::SCORE_SINGLE_WISH, 1200);
                boards->CommitScores(LeaderboardManager::SCORE_SINGLE_WISH);
                Lua("DebugResetHighscores()");
                log.push_back("best " +
                              std::to_string(boards->GetBestScore(LeaderboardManager::SCORE_SINGLE_WISH)));
                // Without a "ButtonText" node only the mode changes; with one
                // the label follows the mode (off: no virality manager here).
                Lua("DebugEnableVirality(UIGetNode('RootMenuWindow/MainMenu/btn_play/bg'))");
                // The label gets its tag only now, after the first call has run without a tagged
                // node. Moving this line above that call would lose the case without a label.
                NuvUINode* label = CurrentRoot()->GetChildByContext(NuvString("btn_play/bg/label"));
                label->SetTag(NuvString("ButtonText"));
                Lua("DebugEnableVirality(UIGetNode('RootMenuWindow/MainMenu/btn_play'))");
                log.push_back(dynamic_cast<NuvUITextInterface*>(label)->GetText().c_str());
                // Unlock all, as the debug menu's button does it: the
                // unlocks are kept and the menu under it shows them.
                UnlockManager* unlocks = profile->GetUnlockManager();
                // The panel may be missing, and unlocked() then reports it as hidden. The lambda
                // asks the unlock manager and the panel anew on each call, so the same code gives
                // the text before and after the unlock.
                NuvUINode* panel = CurrentRoot()->GetChildByContext(NuvString("ResultsCommunity"));
                auto unlocked = [&] {
                    return std::string("ice ") +
                           (unlocks->IsUnlocked(NuvString("iceworld")) ? "open" : "locked") +
                           ", teams panel " + (panel && panel->IsVisible() ? "shown" : "hidden");
                };
                // This must be taken before the script runs, since the log line shows the change
                // from locked and hidden to open and shown.
                std::string before = unlocked();
                Lua("ZovDebugUnlockAll(nil, nil)");
                log.push_back(before + " -> " + unlocked());
                // Nothing is logged for these two: the step only shows that the menu goes on
                // running after them.
                Lua("DebugForceKill() DebugConsumeButton()");
                // The script asks for the loading node, while the next step waits for
                // StoreFlowNode itself, so the ticks spent loading pass without a grant.
                Lua("GASetFlowNode('StoreLoadingFlowNode')");
                ++m_step;
                break;
            }
            case 1:  // in the store the grant also leaves it
                if (!NuvCast<StoreFlowNode>(active)) return;
                Lua("DebugAddCurrency()");
                // Read in the same tick as the grant, so it shows the node just asked for,
                // MainLoadingFlowNode, while the store is still the active node.
                log.push_back("store " + Requested());
                ++m_step;
                break;
            case 2:  // back in the menu: the credits
                if (!InMenu()) return;
                // The script puts a counting function in place of ZovCreditsEvent and passes each
                // event on to the one it replaced, so the credits still work as before. It has to
                // be in place before ZovMenuCredits opens them, or an early event would go
                // uncounted.
                Lua("ZovCreditsSeen = 0\n"
                    "local shown = ZovCreditsEvent\n"
                    "function ZovCreditsEvent(node, values)\n"
                    "  if values.system_event == 'credits_end' then ZovCreditsSeen = ZovCreditsSeen + 1 end\n"
                    "  return shown(node, values)\n"
                    "end\n"
                    "ZovMenuCredits(nil, nil)");
                ++m_step;
                break;
            case 3: {  // the credits at full speed until they hand back the menu
                QirUICreditsObject* credits = Credits();
                // Both are needed: the game state and the window with the credits object need not
                // change in the same tick.
                if (main->GetGameState() != MainFlowNode::STATE_CREDITS || !credits) return;
                // The comparison is logged as 1 or 0, so the test expects more than 40 entries
                // without depending on their exact number.
                log.push_back("credits " + std::to_string(credits->GetEntryCount() > 40));
                NuvUIActionList faster;
                // One up action is sent eight times within this tick. The step then moves on, so
                // the speed is not raised again while the credits roll.
                faster.m_actions.push_back(NuvUIAction{ACTION_TYPE_UP, 0, 0});
                for (int i = 0; i < 8; ++i) credits->ProcessActions(faster);
                ++m_step;
                break;
            }
            case 4:
                if (main->GetGameState() != MainFlowNode::STATE_MAIN_MENU) return;
                // Remembers the tick of the return, from which the next step counts. With a return
                // at tick 5000 the check runs at tick 5030.
                m_endFrame = m_frames;
                ++m_step;
                break;
            case 5:  // some frames on: still one end
                // The wait gives a second credits_end time to arrive. Checked at once, the count
                // would be 1 even if the end were sent again a few frames later.
                if (m_frames < m_endFrame + 30) return;
                log.push_back("menu " + CurrentWindow());
                Lua("assert(ZovCreditsSeen == 1, 'credits_end seen ' .. ZovCreditsSeen .. ' times')");
                // The step number stays at 5, so it is the test of finished at the top of Tick
                // that keeps this step from logging again.
                Done();
                break;
            default:
                break;
        }
    }

private:
    // Null while no window is current. The window changes between steps, so the root is fetched
    // anew rather than kept.
    NuvUINode* CurrentRoot() const {
        QirWindow* window = m_windowSystem->GetCurrentWindow();
        return window ? window->GetRootNode() : nullptr;
    }
    // Gives a readable word instead of following a null root, so a missing window shows up as a
    // difference in the log.
    std::string CurrentWindow() const {
        NuvUINode* root = CurrentRoot();
        return root ? root->GetNodeName().c_str() : "(none)";
    }
    // Looks only in the current window, so the answer is null until the credits window is up; step
    // 3 relies on that to wait.
    QirUICreditsObject* Credits() const {
        NuvUINode* root = CurrentRoot();
        return root ? NuvCast<QirUICreditsObject>(root->GetChildByContext(NuvString("pane/credits")))
                    : nullptr;
    }
    int m_step = 0;
    // Counts the ticks until the game is finished. Only its distance from m_endFrame matters.
    int m_frames = 0;
    int m_endFrame = 0;
};

// Started with the developer's switch: the debug menu stands over the main
// menu, its buttons call the nine debug functions, Close takes it away, and
// the main menu's quit button then ends the game through the exit node.
class DebugMenuGame : public ScriptedGame {
public:
    // Public because the test compares it with the frame limit. It goes on counting after quit is
    // pressed, so it covers the whole run.
    int frames = 0;

    // Works in two phases told apart by m_clicked: first wait for the debug menu, press its
    // buttons and close it, all in one tick; then wait until it is gone and press quit. Done is
    // not called here, since the run has to end by the quit button itself.
    void Tick() override {
        QirApplication::Tick();
        ++frames;
        if (m_quitPressed || !InMenu()) return;
        // The debug menu is the foreground window, the main menu the current one below it. A null
        // menu means not shown yet in the first phase and closed in the second.
        QirWindow* shown = m_windowSystem->GetForegroundWindow();
        NuvUINode* menu = shown ? shown->GetRootNode() : nullptr;
        if (!m_clicked) {
            if (!menu) return;
            log.push_back(std::string("shown ") + menu->GetNodeName().c_str());
            // Each debug function records its name when called.
            Lua("ZovDebugCalls = {}\n"
                "for _, name in ipairs({'IsCheatingEnabled', 'DebugAddCurrency', 'DebugAddPremiumCurrency',\n"
                "    'DebugResetProfile', 'DebugUnlockAll', 'DebugForceKill', 'DebugConsumeButton',\n"
                "    'DebugResetHighscores', 'DebugEnableVirality'}) do\n"
                "  local f = _G[name]\n"
                "  _G[name] = function(...) table.insert(ZovDebugCalls, name) return f(...) end\n"
                "end\n"
                "ZovDebugMenuEnter(UIGetNode('RootForegroundMenuWindow/DebugMenu'))");
            // A language picked and a rate prompt answered, for the menu to undo.
            Lua("GASetProfileString('language', 'fr') GASetProfileBool('rate_popup_hide', true)");
            NuvUINode* frame = menu->GetChildByContext(NuvString("frame"));
            // May be null if the node is missing or holds no text; the loop checks it before use.
            auto* status = dynamic_cast<NuvUITextInterface*>(frame->GetChildByContext(NuvString("status")));
            std::string buttons;
            // The buttons are pressed in the order of the frame's children, and the expected log
            // names them in that order. Adding or moving a button in the window therefore changes
            // the expected text. Close is left out because it would take the menu away in the
            // middle of the loop.
            for (NuvUINode* child : frame->GetChildren()) {
                if (!NuvString::StartsWith(child->GetNodeName(), NuvString("btn_")) ||
                    child->GetNodeName() == "btn_close")
                    continue;
                // Read anew for each button, so the amounts belong to that press alone:
                // btn_coin_step gives (+10 +0) and btn_gem_step (+0 +1), whatever the earlier
                // grants paid.
                const int coins = m_gameProfile->GetCurrency(), premium = m_gameProfile->GetPremiumCurrency();
                m_windowSystem->GetLuaEventHandler()->OnClick(child, 0);
                // The first four buttons are expected to leave the status text empty, so their
                // names stand alone in the log. From btn_unlock_all on there is text, and the
                // amounts follow the name.
                buttons += " " + std::string(child->GetNodeName().c_str());
                // The buttons past the debug functions' answer on the menu itself.
                if (status && status->GetText().size())
                    buttons += " (+" + std::to_string(m_gameProfile->GetCurrency() - coins) + " +" +
                               std::to_string(m_gameProfile->GetPremiumCurrency() - premium) + ")";
            }
            log.push_back("clicked" + buttons);
            // The language 'fr' and the hidden rate prompt set before the clicks must both be
            // undone by now. The high score count is logged as its remainder by 4, so counts of 3
            // and 7 would read the same.
            log.push_back(std::string("language '") + m_profileStore->GetString("language").c_str() +
                          "' count " + std::to_string(m_gameProfile->GetNewHighScoresCount() % 4) +
                          " hidden " + std::to_string(m_gameProfile->IsRatePopupHidden()));
            // The names are joined in the order of the calls, so a function called twice, left out
            // or called out of turn fails, with the actual list as the message. The last five
            // buttons must call none of the nine.
            Lua("local calls = table.concat(ZovDebugCalls, ' ')\n"
                "assert(calls == 'IsCheatingEnabled DebugAddCurrency DebugAddPremiumCurrency "
                "DebugResetProfile "
                "DebugResetHighscores DebugUnlockAll DebugForceKill DebugConsumeButton DebugEnableVirality', "
                "calls)");
            m_windowSystem->GetLuaEventHandler()->OnClick(frame->GetChildByContext(NuvString("btn_close")),
                                                          0);
            m_clicked = true;
            return;
        }
        // Closing may take more than one tick, so quit waits until no foreground window is left.
        if (menu) return;
        log.push_back("closed");
        NuvUINode* quit =
            m_windowSystem->GetCurrentWindow()->GetRootNode()->GetChildByContext(NuvString("btn_quit"));
        m_windowSystem->GetLuaEventHandler()->OnClick(quit, 0);
        // Without this the button would be pressed again on each tick that the main menu is still
        // up.
        m_quitPressed = true;
    }

private:
    bool m_clicked = false;
    bool m_quitPressed = false;
};

// The free-fly camera in the main menu: turned on where the world's camera
// is, a mouse drag (the platform's touch reports, several motions in one
// frame) turns it, the world's own camera keeps the game's pose outside the
// frame's drawing, and a second press gives everything back. It is left on
// at the end, for the shutdown to delete.
class FreeFlyGame : public ScriptedGame {
public:
    // Unlike the other games here, the step is raised on entry, so each step gets exactly one tick
    // in the menu. The drag fired in step 0 is followed by one engine frame before step 1 measures
    // it.
    void Tick() override {
        QirApplication::Tick();
        if (finished || !InMenu()) return;
        GryCamera* world = Main()->GetWorld()->GetMainCamera();
        switch (m_step++) {
            case 0: {
                Lua("assert(IsDebugFreeFlyCameraOn() == false) assert(DebugFreeFlyCamera(nil) == true)");
                // Compared right after switching on, before the drag, and for both objects: the
                // camera used for drawing and the free-fly camera that steers it must start at the
                // same eye.
                log.push_back("on " + std::to_string(IsDebugFreeFlyCameraOn()) +
                              " starts at the game's eye " +
                              std::to_string(Near(m_debugCamera->m_eye, world->m_eye) &&
                                             Near(m_debugFreeFlyCamera->GetEye(), world->m_eye)));
                // Taken before the first touch, so that step 1 measures this drag alone.
                m_startYaw = m_debugFreeFlyCamera->GetYaw();
                // Down, then two motions of 5 pixels in one frame.
                Touch(&NuvPlatformEvents::OnTouchesBegan, 500.0f);
                Touch(&NuvPlatformEvents::OnTouchesMoved, 505.0f);
                Touch(&NuvPlatformEvents::OnTouchesMoved, 510.0f);
                break;
            }
            case 1: {
                const float width = float(NuvApplicationParameters::GetGlobal()->m_framebufferWidth);
                const float turned = m_debugFreeFlyCamera->GetYaw() - m_startYaw;
                // The drag is 10 pixels and the yaw is expected to grow by 100 / width for each.
                // At a width of 1000 that is 1.0; if only the last motion of the frame counted it
                // would be 0.5 and the log would show 0.
                log.push_back("turned by the whole drag " +
                              std::to_string(std::fabs(turned - 1000.0f / width) < 1e-4f));
                log.push_back("the world's camera kept the game's pose " +
                              std::to_string(!Near(m_debugCamera->m_eye, world->m_eye)));
                // The touch is ended where the last motion left it, while the camera is still on,
                // so no finger stays down when it is switched on again below.
                Touch(&NuvPlatformEvents::OnTouchesEnded, 510.0f);
                Lua("assert(DebugFreeFlyCamera(nil) == false)");
                // Switching off must clear both pointers, not only the one that
                // IsDebugFreeFlyCameraOn looks at.
                log.push_back("off " + std::to_string(!m_debugFreeFlyCamera && !m_debugCamera));
                Lua("assert(DebugFreeFlyCamera(nil) == true)");
                Done();
                break;
            }
            default:
                break;
        }
    }

private:
    // The camera exists only while the mode is on, so the pointer itself is the state.
    static bool IsDebugFreeFlyCameraOn() { return QirApplication::Get()->m_debugFreeFlyCamera != nullptr; }
    // Each axis may differ by less than 0.001. Negated, as in step 1, it is enough that one axis
    // differs by more.
    static bool Near(const NuvVector3& a, const NuvVector3& b) {
        return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
    }
    // One report of the mouse's touch at (x, 300), as the shell's touch adapter makes it.
    static void Touch(NuvEvent<const NuvPlatformEvents::TouchList&> NuvPlatformEvents::*event, float x) {
        // The same touch value goes into each report, so that began, moved and ended read as one
        // finger's drag.
        NuvPlatform::Touch touch;
        touch.touch = 1;
        touch.x = x;
        touch.y = 300.0f;
        touch.tapCount = 1;
        NuvPlatformEvents::TouchList touches;
        touches.push_back(touch);
        (NuvPlatformEvents::Get()->*event).Fire(touches);
    }
    int m_step = 0;
    float m_startYaw = 0.0f;
};

}  // namespace

TEST(DebugScriptFunctionsTest, TheDebugMenuSwitchShowsTheMenuAndTheQuitButtonEndsTheGame) {
    std::vector<std::string> log;
    bool exitRequested = false;
    int frames = 0;
    const int status = zovtest::RunGameInProcess<DebugMenuGame>("debug_menu", 9000,
                                                                [&](DebugMenuGame& game) {
                                                                    // The values are copied out here so that the checks
                                                                    // can run once the game has ended.
                                                                    log = game.log;
                                                                    exitRequested =
                                                                        game.m_platform.IsExitRequested();
                                                                    frames = game.frames;
                                                                },
                                                                {"--debug-menu"});
    ASSERT_EQ(0, status);
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "shown DebugMenu",
                  "clicked btn_add_currency btn_add_premium_currency btn_reset_profile "
                  "btn_reset_highscores btn_unlock_all (+0 +0) btn_force_kill (+0 +0) btn_consume (+0 +0) "
                  "btn_virality (+0 +0) btn_coin_step (+10 +0) btn_gem_step (+0 +1) "
                  "btn_rate_prompt (+0 +0) btn_device_language (+0 +0) btn_free_fly (+0 +0)",
                  "language '' count 3 hidden 0", "closed"}));
    EXPECT_TRUE(exitRequested);
    // A run cut off at the limit could have the right log too, so the frame count shows that it
    // ended early.
    EXPECT_LT(frames, 9000) << "the quit button ended the run, not the frame limit";
}

TEST(DebugScriptFunctionsTest, ATestScriptDrivesTheDebugFunctionsAndTheCredits) {
    std::vector<std::string> log;
    bool finished = false;
    const int status = zovtest::RunGameInProcess<DebugGame>("debug_credits", 9000, [&](DebugGame& game) {
        log = game.log;
        finished = game.finished;
    });
    ASSERT_EQ(0, status);
    // Checked before the log is compared, and prints it: the last entry tells which step the game
    // was stuck after.
    ASSERT_TRUE(finished) << ::testing::PrintToString(log);
    EXPECT_EQ(log, (std::vector<std::string>{"menu +1000 +1000 MainFlowNode", "best -1",
                                             "[ID_DEBUG_ENABLE_VIRALITY]",
                                             "ice locked, teams panel hidden -> ice open, teams panel shown",
                                             "store MainLoadingFlowNode", "credits 1", "menu MainMenu"}));
}

TEST(DebugScriptFunctionsTest, TheFreeFlyCameraTurnsWithADragAndGivesTheGameItsCameraBack) {
    std::vector<std::string> log;
    bool finished = false;
    const int status = zovtest::RunGameInProcess<FreeFlyGame>("debug_free_fly", 9000, [&](FreeFlyGame& game) {
        log = game.log;
        finished = game.finished;
    });
    ASSERT_EQ(0, status);
    ASSERT_TRUE(finished) << ::testing::PrintToString(log);
    EXPECT_EQ(log, (std::vector<std::string>{"on 1 starts at the game's eye 1", "turned by the whole drag 1",
                                             "the world's camera kept the game's pose 1", "off 1"}));
}

TEST(MusicBundle, ListsItsTracksInOrder) {
    std::vector<NuvString> ids;
    GetMusicBundleEntry(GetMusicBundleId(), ids);
    ASSERT_EQ(ids.size(), 4u) << "the fifth place is free";
    EXPECT_EQ(ids[0], NuvString(kMusicTrackIds[0]));
    // The bundle skips places 1 and 2 of the track table, so position in the bundle and index in
    // the table differ from here on.
    EXPECT_EQ(ids[1], NuvString(kMusicTrackIds[3]));
    EXPECT_EQ(ids[2], NuvString(kMusicTrackIds[4]));
    EXPECT_EQ(ids[3], NuvString(kMusicTrackIds[5]));
    // The filled list is passed in again on purpose: for an index with no bundle its size must
    // stay 4, neither emptied nor added to.
    GetMusicBundleEntry(GetMusicBundleId() + 1, ids);
    EXPECT_EQ(ids.size(), 4u) << "the only bundle is index 0";
}
