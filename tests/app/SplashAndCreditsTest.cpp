// The real start-up and the credits as a player meets them: the splash shows
// its window with the menu music, which the main menu goes on with; a menu
// script may take the loading's end and switch when it is ready; a phase load
// brings what is still loaded into the UI; and the credits keep the effects
// muted while the game leaves and comes back to the front, until they end.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "MusicPlayer.h"
#include "NuvAny.h"
#include "NuvUIManager.h"
#include "QirAudio.h"
#include "QirLoadingFlowNode.h"
#include "QirMenuLua.h"
#include "QirResourcePhaseManager.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

bool MenuIsUp() {
    return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
           WholeApp::Still("btn_play");
}

std::string MusicState() {
    MusicPlayer* player = MusicPlayer::Get();
    if (!player) return "no music player";
    return std::string(player->GetPlayingPath().c_str()) + (player->HasEvent() ? " playing" : " silent");
}

std::string EffectsMuteShown() {
    QirAudio* audio = QirAudio::Get();
    return std::string("effects muted ") + (audio && audio->IsCategoryMuted("sfx") ? "yes" : "no");
}

QirLoadingFlowNode* SplashNode() {
    QirApplication* application = QirApplication::Get();
    NuvFlowControlManager* flow = application ? application->m_flowControlManager : nullptr;
    return flow ? NuvCast<QirLoadingFlowNode>(flow->FindNode("MainFromBootLoadingFlowNode")) : nullptr;
}

// Whether a phase load, through the hook start-up installs, brings a window
// root still waiting to join the UI into it.
std::string PhaseLoadJoinsWaitingRoots() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    NuvUIManager* ui = windows ? windows->GetUIManager() : nullptr;
    if (!ui) return "no UI";
    NuvUINode* waiting = new NuvUINode();
    ui->AddRootDeferred(nullptr, waiting);
    QirResourcePhaseManager phases(nullptr);
    phases.AddPhase("ProbePhase", "Test");
    phases.LoadPhase("ProbePhase", nullptr, nullptr, nullptr);
    const bool joined = waiting->GetManager() == ui;
    ui->RemoveNode(waiting);
    delete waiting;
    return std::string("a phase load joins a waiting root: ") + (joined ? "yes" : "no");
}

}  // namespace

TEST(SplashAndCredits, TheSplashPlaysTheMenuMusicAndAScriptMayTakeTheLoadingsEnd) {
    WholeApp app;
    std::string splashMusic;
    int musicStarts = 0;
    const std::vector<wholeapp::Step> steps = {
        {"splash",
         [] { return WholeApp::IsCurrent("SplashScreen") && SplashNode() && !SplashNode()->IsFinished(); },
         [&] {
             // From here on every start of the splash's music is counted.
             splashMusic = MusicState();
             const std::string path = MusicPlayer::Get() ? MusicPlayer::Get()->GetPlayingPath().c_str() : "";
             QirAudio::Get()->SetListener([&musicStarts, path](const char* action, const char* name) {
                 if (std::string(action) == "play" && path == name) ++musicStarts;
             });
             // The splash's script takes the loading's end.
             WholeApp::RunMenuLua(
                 "function ZovTestTakeLoading(node, values)\n"
                 "  if values.system_event ~= 'on_loading_complete' then return false end\n"
                 "  UINodeSetProperty(node, 'taken', values.system_event .. ' ' .. "
                 "values.flownode_to_change_to)\n"
                 "  return true\n"
                 "end");
             WholeApp::Current()->GetRootNode()->SetProperty("onsystemevent",
                                                             NuvAny(NuvString("ZovTestTakeLoading")));
         },
         2, 900, [&] { return WholeApp::Stack() + "; music " + splashMusic; }},
        {"loading over, taken by the script", [] { return SplashNode() && SplashNode()->IsFinished(); },
         nullptr, 30, 1800,
         [] {
             const char* taken = "";
             QirGetTextProperty(WholeApp::Current()->GetRootNode(), "taken", &taken);
             return std::string("taken: ") + taken + "; " + WholeApp::Stack();
         }},
        {"the script switches", nullptr,
         [] { WholeApp::RunMenuLua("GASetFlowNode('goto_mainmenu_initial_load')"); }, 2},
        {"main menu", MenuIsUp, nullptr, 10, 1800,
         [&] {
             return "music " + MusicState() +
                    (MusicState() == splashMusic ? " (the splash's)" : " (another)") + ", started again " +
                    (musicStarts > 0 ? "yes" : "no") + "; " + PhaseLoadJoinsWaitingRoots();
         }},
    };
    zovtest::TempDir home("splashmusic");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    // The splash is up with the equipped track's menu music.
    EXPECT_NE(
        summary.find("splash: window SplashScreen, foreground -, flow MainFromBootLoadingFlowNode; music "
                     "ZOV2Audio/master/music/menu"),
        std::string::npos)
        << summary;
    EXPECT_NE(splashMusic.find(" playing"), std::string::npos) << summary;
    // The node waits for the script that took its end.
    EXPECT_NE(summary.find("loading over, taken by the script: taken: on_loading_complete "
                           "goto_mainmenu_initial_load; window SplashScreen, foreground -, flow "
                           "MainFromBootLoadingFlowNode"),
              std::string::npos)
        << summary;
    // The menu goes on with the same music, not started again.
    EXPECT_NE(summary.find("main menu: music " + splashMusic + " (the splash's), started again no"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("a phase load joins a waiting root: yes"), std::string::npos) << summary;
}

TEST(SplashAndCredits, TheCreditsKeepTheEffectsMutedWhenTheGameComesBack) {
    WholeApp app;
    const std::vector<wholeapp::Step> steps = {
        {"main menu", MenuIsUp, [&app] { app.Tap(WholeApp::Current(), "btn_credits"); }, 0, 1800,
         EffectsMuteShown},
        {"in the credits",
         [] { return WholeApp::IsCurrent("Credits") && WholeApp::GameIn(MainFlowNode::STATE_CREDITS); },
         nullptr, 5, 900, EffectsMuteShown},
        {"the window left", nullptr, [&app] { app.Focus(false); }, 5, 900, EffectsMuteShown},
        {"the window back", nullptr, [&app] { app.Focus(true); }, 10, 900, EffectsMuteShown},
        {"Escape", nullptr, [&app] { app.Key(SDLK_ESCAPE); }, 2},
        {"main menu again", MenuIsUp, nullptr, 2, 1800, EffectsMuteShown},
    };
    zovtest::TempDir home("creditsmute");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    for (const char* line : {"main menu: effects muted no", "in the credits: effects muted yes",
                             "the window left: effects muted yes", "the window back: effects muted yes",
                             "main menu again: effects muted no"})
        EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
}
