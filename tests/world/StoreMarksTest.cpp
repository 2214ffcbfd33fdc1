// The store's marks, played through the real start-up and the shipped
// windows: the main menu's store button says NEW while customisations wait
// unseen in the store and "!" once the coins buy a part; the store's music
// button says NEW while a track a world brought waits unseen; each mark goes
// once the player has seen what it points to.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "NuvUINode.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"
#include "UnlockManager.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

// "<button>: <mark> shown|hidden" for each mark under the current window's
// button.
std::string Marks(const char* button, std::initializer_list<const char*> marks) {
    NuvUINode* node = WholeApp::FindNode(WholeApp::Current(), button);
    std::string out = std::string(button) + ":";
    for (const char* mark : marks) {
        NuvUINode* child = node ? node->GetChildByContext(NuvString(mark)) : nullptr;
        out += std::string(" ") + mark + (child ? (child->IsVisible() ? " shown" : " hidden") : " missing");
    }
    return out;
}

TEST(StoreMarks, NewAndAffordableMarksUntilSeen) {
    WholeApp app;
    int waited = 0;
    // The store's way in may bring an interstitial: closed as a player would.
    auto closeAds = [&app, &waited] {
        QirAdPageWindow* ad = QirAdPageWindow::Get();
        if (ad && ad->IsOpen() && ad->CanClose() && ++waited % 30 == 1)
            app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_close");
    };
    auto menuMarks = [] { return WholeApp::Stack() + ", " + Marks("btn_store", {"new", "affordable"}); };
    auto musicMark = [] { return WholeApp::Stack() + ", " + Marks("btn_music", {"new"}); };
    const std::vector<wholeapp::Step> steps = {
        // A new player: the starting parts are new, and 0 coins buy nothing.
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         // The ice world (unlocked by a rank in play) brings its tracks.
         [] { Profile()->GetUnlockManager()->SetUnlocked(NuvString("iceworld"), true); }, 10, 900, menuMarks},
        {"STORE", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_store"); }, 2},
        {"store",
         [&] {
             closeAds();
             return WholeApp::IsCurrent("StoreMain") && !QirWindowSystem::Get()->GetNotificationWindow();
         },
         // Coins, and a part a rank opened (new until the store is left).
         [] {
             Profile()->AddCurrency(100000);
             Profile()->GetUnlockManager()->SetUnlocked(NuvString("body_crystal"), true);
         },
         10, 1800, musicMark},
        {"music store", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_music"); }, 20},
        // The music store's first visit explains it; the popup is closed.
        {"music store explained", [] { return WholeApp::IsCurrent("MusicStore") && WholeApp::Foreground(); },
         [&] { app.Tap(WholeApp::Foreground(), "btn_close"); }, 20},
        {"back from the music", [] { return WholeApp::IsCurrent("MusicStore") && !WholeApp::Foreground(); },
         [&] { app.Tap(WholeApp::Current(), "btn_back"); }, 20, 900, musicMark},
        {"back to the menu", [] { return WholeApp::IsCurrent("StoreMain"); },
         [&] { app.Tap(WholeApp::Current(), "btn_back"); }, 2},
        {"main menu again",
         [&] {
             closeAds();
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    !QirWindowSystem::Get()->GetNotificationWindow();
         },
         nullptr, 10, 1800,
         [&] {
             UnlockManager* unlocks = Profile()->GetUnlockManager();
             return menuMarks() + ", part new " + (unlocks->IsNew(NuvString("body_crystal")) ? "yes" : "no") +
                    ", track new " + (unlocks->IsNew(NuvString("music_ice_01")) ? "yes" : "no");
         }},
    };
    zovtest::TempDir home("storemarks");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("main menu: window MainMenu"), std::string::npos) << summary;
    EXPECT_NE(summary.find("btn_store: new shown affordable hidden\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("store: window StoreMain, foreground -, flow StoreFlowNode, btn_music: new shown"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("back from the music: window StoreMain, foreground -, flow StoreFlowNode, "
                           "btn_music: new hidden"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("main menu again: window MainMenu"), std::string::npos) << summary;
    EXPECT_NE(summary.find("btn_store: new hidden affordable shown, part new no, track new no"),
              std::string::npos)
        << summary;
}

}  // namespace
