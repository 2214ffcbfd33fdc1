// The makers' popup, played through the real start-up and the shipped
// windows: the main menu counts the games finished since it last opened and,
// once the profile's wait is over, shows the popup; "not now" closes it, the
// wait doubles and the count starts again. The platform answers as a
// desktop, so the menu keeps its QUIT button.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirWindowSystem.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

std::string Counters() {
    GameProfile* p = Profile();
    NuvUINode* quit = WholeApp::FindNode(WholeApp::Current(), "btn_quit");
    return WholeApp::Stack() + ", since " + std::to_string(p->GetGamesSinceUpsell()) + ", delay " +
           std::to_string(p->GetUpsellGameDelay()) + ", quit " +
           (quit && quit->IsVisible() ? "shown" : "hidden");
}

TEST(MenuUpsell, ShownOnceTheGamesAreCountedAndNotNowWaitsLonger) {
    WholeApp app;
    auto atMenu = [] {
        return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
               !WholeApp::Foreground();
    };
    // A game finished: the profile counts the run's start and is saved.
    auto finishGame = [] {
        QirApplication::Get()->m_eventsManager->RunStarted.Fire();
        Profile()->Save();
    };
    // The menu opens again as after the world select (its planets' screen).
    auto reopenMenu = [] {
        QirWindowSystem* windows = QirWindowSystem::Get();
        windows->SetCurrentWindowByName("RootMenuWindow/WorldSelect", 0);
        windows->SetCurrentWindowByName("RootMenuWindow/MainMenu", 0);
    };
    const std::vector<wholeapp::Step> steps = {
        {"main menu", atMenu, [&] { Profile()->SetGamesSinceUpsell(Profile()->GetUpsellGameDelay() - 2); },
         30, 900, Counters},
        // One game short of the wait: the menu only counts it.
        {"one game counted", nullptr,
         [&] {
             finishGame();
             reopenMenu();
         },
         30, 900, Counters},
        {"the wait is over", nullptr,
         [&] {
             finishGame();
             reopenMenu();
         },
         30, 900, Counters},
        {"not now", [] { return WholeApp::NameOf(WholeApp::Foreground()) == "PopupUpsell"; },
         [&] { app.Tap(WholeApp::Foreground(), "btn_close"); }, 30, 900, Counters},
    };
    zovtest::TempDir home("menuupsell");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("main menu: window MainMenu, foreground -"), std::string::npos) << summary;
    EXPECT_NE(summary.find("since 1, delay 3, quit shown"), std::string::npos) << summary;
    EXPECT_NE(summary.find("one game counted: window MainMenu, foreground -"), std::string::npos) << summary;
    EXPECT_NE(summary.find("since 2, delay 3"), std::string::npos) << summary;
    EXPECT_NE(summary.find("the wait is over: window MainMenu, foreground PopupUpsell"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("since 0, delay 3"), std::string::npos) << summary;
    EXPECT_NE(summary.find("not now: window MainMenu, foreground -"), std::string::npos) << summary;
    EXPECT_NE(summary.find("since 0, delay 6"), std::string::npos) << summary;
}

}  // namespace
