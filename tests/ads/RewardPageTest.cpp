// What the main menu's pages and prompts tell the player, in the running
// game: a reward page names its coins, counts down and closes itself, paying
// them, and keeps the taps while a popup opens under it; it stays on top
// while it is up (a popup put in its place waits under it, an interstitial
// asked meanwhile is not shown); the rating prompt
// thanks only when the rating page opened, and otherwise says it could not.
// While the page is up it hides the whole screen, so the world under it is
// not drawn; once it closes, the world is drawn again. A reward page closed
// on the main menu with nothing in front starts a game; with a popup in front
// it starts none.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "WholeAppHarness.h"
#include "AdsScriptFunctions.h"
#include "GameProfile.h"
#include "NuvSandboxRewardMoments.h"
#include "NuvUIManager.h"
#include "NuvURLOpener.h"
#include "NuvUITextInterface.h"
#include "QirAdPageWindow.h"
#include "QirAdvertisingManager.h"
#include "QirMenuLua.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

int Coins() {
    QirApplication* application = QirApplication::Get();
    return application && application->m_gameProfile ? application->m_gameProfile->GetCurrency() : -1;
}

std::string PageText(const char* name) {
    auto* text = dynamic_cast<NuvUITextInterface*>(
        WholeApp::FindNode(QirWindowSystem::FindWindow(QirAdPageWindow::kWindow), name));
    return text ? text->GetText().c_str() : "-";
}

std::string PageState() {
    if (!QirAdPageWindow::Get()->IsOpen()) return "page closed";
    return "page open, \"" + PageText("reward_text") + "\", \"" + PageText("count") + "\", " +
           (QirAdPageWindow::Get()->CanClose() ? "close button" : "no close button");
}

std::string Popup() {
    NuvUINode* popup = QirWindowSystem::Get()->GetCurrentPopUp();
    return popup ? popup->GetNodeName().c_str() : "-";
}

// Whether a window now covers the whole screen opaquely (the frame then
// leaves the world out).
std::string Covered() {
    return QirWindowSystem::Get()->GetUIManager()->CoversScreen() ? "screen covered" : "screen not covered";
}

// Whether the open page is the window on top, where it is drawn over every
// other and takes the input.
std::string OnTop() {
    QirAdPageWindow* page = QirAdPageWindow::Get();
    if (!page->IsOpen()) return "page closed";
    const bool top = WholeApp::Notice() == QirWindowSystem::FindWindow(QirAdPageWindow::kWindow);
    return std::string(top ? "page on top" : "page open but not on top") + ", kind " +
           std::to_string(int(page->GetPage().kind));
}

bool OpensNothing(const NuvString&, bool open) {
    return !open;
}

bool OpensPages(const NuvString&, bool) {
    return true;
}

TEST(RewardPage, ARewardPageNamesItsCoinsHoldsTheInputAndTheRatingThanksOnlyWhenOpened) {
    WholeApp app;
    int coinsBefore = 0;
    bool shown = true;
    // Frames drawn while a page was open but not on top (so not seen, yet
    // keeping the taps), counted while a step waits for the page to close.
    int notOnTop = 0;
    auto closedWatched = [&notOnTop] {
        QirAdPageWindow* page = QirAdPageWindow::Get();
        if (page->IsOpen() && WholeApp::Notice() != QirWindowSystem::FindWindow(QirAdPageWindow::kWindow))
            ++notOnTop;
        return !page->IsOpen();
    };
    auto hidden = [&notOnTop] {
        const std::string line = std::to_string(notOnTop) + " frames hidden";
        notOnTop = 0;
        return line;
    };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         nullptr, 30},
        {"reward", nullptr,
         [&] {
             coinsBefore = Coins();
             NuvSandboxRewardMoments& moments = NuvSandboxRewardMoments::Get();
             moments.ShowPopup(moments.SaveMoment(NuvString("rank_up"), 2.0));
         },
         2, 100, [] { return PageState() + ", " + Covered(); }},
        // A popup of the menu opens under the page: its button, tapped where
        // it lies, does nothing while the page is up.
        {"a popup under the page", nullptr,
         [] { WholeApp::RunMenuLua("UISetCurrentForegroundWindow('PopupDailyReward')"); }, 4, 100,
         [] { return "foreground " + WholeApp::NameOf(WholeApp::Foreground()); }},
        {"its button tapped", nullptr, [&] { app.Tap(WholeApp::Foreground(), "btn_claim"); }, 10, 100,
         [] {
             return "foreground " + WholeApp::NameOf(WholeApp::Foreground()) + ", page " +
                    (QirAdPageWindow::Get()->IsOpen() ? "open" : "closed");
         }},
        {"the page closed by itself", [] { return !QirAdPageWindow::Get()->IsOpen(); }, nullptr, 4, 900,
         [&] {
             return WholeApp::NameOf(WholeApp::Foreground()) + ", paid " +
                    std::to_string(Coins() - coinsBefore) + ", " + Covered();
         }},
        {"its button tapped again", nullptr, [&] { app.Tap(WholeApp::Foreground(), "btn_claim"); }, 10, 100,
         [] { return "foreground " + WholeApp::NameOf(WholeApp::Foreground()); }},
        // While it is up a page stays on top: a screen clearing the top
        // slot, or a popup put there, waits under it; an interstitial asked
        // meanwhile is not shown (nothing would put it on screen). One frame
        // between the steps: the page closes itself five seconds after it
        // opened.
        {"another reward", nullptr,
         [&] {
             coinsBefore = Coins();
             NuvSandboxRewardMoments& moments = NuvSandboxRewardMoments::Get();
             moments.ShowPopup(moments.SaveMoment(NuvString("rank_up"), 2.0));
         },
         1, 100, OnTop},
        {"the top cleared", nullptr, [] { WholeApp::RunMenuLua("UIClearNotificationWindow()"); }, 1, 100,
         OnTop},
        {"a popup put in its place", nullptr, [] { WholeApp::RunMenuLua("GARaiseBuyCurrencyPopup()"); }, 1,
         100, OnTop},
        {"an interstitial asked",
         [] {
             return QirAdvertisingManager::Get()->IsInterstitialReady(NuvString("game_end_interstitial"), 0);
         },
         [&] { shown = GAShowInterstitial("game_end_interstitial", 0); }, 1, 900,
         [&] { return "shown " + std::to_string(shown) + ", " + OnTop(); }},
        {"the second page closed by itself", closedWatched, nullptr, 4, 900,
         [&] {
             return "paid " + std::to_string(Coins() - coinsBefore) + ", " + hidden() + ", on top " +
                    WholeApp::NameOf(WholeApp::Notice());
         }},
        {"the popup closed", nullptr, [] { WholeApp::RunMenuLua("UIClearNotificationWindow()"); }, 4, 100,
         [] { return "on top " + WholeApp::NameOf(WholeApp::Notice()); }},
        // The main menu reloaded (a world changed, the profile changed on
        // another device) while a page is up: the loading screen clears the
        // top slot, and the page stays over it until it closes.
        {"a reward over a loading screen", nullptr,
         [&] {
             coinsBefore = Coins();
             NuvSandboxRewardMoments& moments = NuvSandboxRewardMoments::Get();
             moments.ShowPopup(moments.SaveMoment(NuvString("rank_up"), 2.0));
             QirApplication::Get()->m_flowControlManager->SetActiveNode("MainLoadingFlowNode");
         },
         0, 100, [] { return "flow " + WholeApp::ActiveFlowNode() + ", " + OnTop(); }},
        {"the third page closed by itself", closedWatched, nullptr, 0, 900,
         [&] { return "paid " + std::to_string(Coins() - coinsBefore) + ", " + hidden(); }},
        // It closed over the reloaded main menu, with no popup in front: a
        // closed reward takes the player into a game. Back to the menu.
        {"the game it started", [] { return WholeApp::Playing(); }, nullptr, 0, 1800},
        {"back to the menu", nullptr, [] { WholeApp::Game()->RequestExit(); }, 0, 100,
         [] { return "asked"; }},
        {"main menu reloaded",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         nullptr, 10, 1800},
        // Rating where no page can open, then where it opens.
        {"rated, nothing opens", nullptr,
         [] {
             SetURLHandler(&OpensNothing);
             WholeApp::RunMenuLua("ZovRateGameAnswer(GARateGame())");
         },
         4, 100, [] { return Popup(); }},
        {"rated, the page opens", nullptr,
         [] {
             QirWindowSystem::Get()->DismissPopUp("popup_link_failed");
             SetURLHandler(&OpensPages);
             WholeApp::RunMenuLua("ZovRateGameAnswer(GARateGame())");
         },
         4, 100,
         [] {
             SetURLHandler(nullptr);
             return Popup();
         }},
    };
    zovtest::TempDir home("rewardpage");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    SetURLHandler(nullptr);
    EXPECT_EQ(
        summary,
        "main menu: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, wishes ended 0, "
        "continues 0\n"
        "reward: page open, \"+25 coins\", \"Closes in 5\", no close button, screen covered\n"
        "a popup under the page: foreground PopupDailyReward\n"
        "its button tapped: foreground PopupDailyReward, page open\n"
        "the page closed by itself: PopupDailyReward, paid 25, screen not covered\n"
        "its button tapped again: foreground -\n"
        "another reward: page on top, kind 1\n"
        "the top cleared: page on top, kind 1\n"
        "a popup put in its place: page on top, kind 1\n"
        "an interstitial asked: shown 0, page on top, kind 1\n"
        "the second page closed by itself: paid 25, 0 frames hidden, on top PopupCurrency\n"
        "the popup closed: on top -\n"
        "a reward over a loading screen: flow MainLoadingFlowNode, page on top, kind 1\n"
        "the third page closed by itself: paid 25, 0 frames hidden\n"
        "the game it started: window GameWindow, foreground -, flow MainFlowNode, state 8, frozen 0, wishes "
        "ended 0, continues 0\n"
        "back to the menu: asked\n"
        "main menu reloaded: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, wishes "
        "ended "
        "0, continues 0\n"
        "rated, nothing opens: popup_link_failed\n"
        "rated, the page opens: popup_rate_thanks\n"
        "exit 0\n");
}

// A reward popup closed takes the player into a game in the first world:
// on the first world's main menu a game starts at once; in another world the
// world changes first, and the main menu, shown again in the first world,
// starts the game (the application's flag carries the wish across).
TEST(RewardPage, AClosedRewardStartsAGameInTheFirstWorld) {
    WholeApp app;
    int waited = 0;
    auto inMenu = [&app, &waited](int world) {
        return app.CloseAdPage(waited) && WholeApp::IsCurrent("MainMenu") &&
               WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) && WholeApp::Profile()->GetWorld() == world;
    };
    auto reward = [] {
        NuvSandboxRewardMoments& moments = NuvSandboxRewardMoments::Get();
        moments.ShowPopup(moments.SaveMoment(NuvString("rank_up"), 2.0));
    };
    auto playingIn = [](int world) {
        return !QirAdPageWindow::Get()->IsOpen() && WholeApp::Playing() &&
               WholeApp::Profile()->GetWorld() == world;
    };
    auto where = [] {
        return "world " + std::to_string(WholeApp::Profile()->GetWorld()) + ", pending " +
               (QirApplication::Get()->IsKiipMomentPending() ? "yes" : "no") + ", page " +
               (QirAdPageWindow::Get()->IsOpen() ? "open" : "closed") + ", " + WholeApp::Stack();
    };
    const std::vector<wholeapp::Step> steps = {
        {"first world", [&] { return inMenu(0); }, reward, 2, 900, where},
        {"its reward closed", [&] { return playingIn(0); }, nullptr, 0, 1800, where},
        {"back to the menu", nullptr, [] { WholeApp::Game()->RequestExit(); }, 2},
        {"to the second world", [&] { return inMenu(0); }, [] { WholeApp::Game()->ChangeLevel(1); }, 2, 1800},
        {"second world", [&] { return inMenu(1); }, reward, 2, 1800, where},
        {"its reward closed", [] { return !QirAdPageWindow::Get()->IsOpen(); }, nullptr, 0, 900, where},
        {"a game in the first world", [&] { return playingIn(0); }, nullptr, 0, 1800, where},
    };
    zovtest::TempDir home("rewardclosed");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    // Each step's line, in order: what it must say.
    const std::vector<std::pair<const char*, std::vector<const char*>>> expected = {
        {"first world:", {"world 0, pending no, page open", "window MainMenu"}},
        {"its reward closed:", {"world 0, pending no, page closed", "window GameWindow, foreground -"}},
        {"second world:", {"world 1, pending no, page open", "window MainMenu"}},
        {"its reward closed:", {"world 0, pending yes, page closed"}},
        {"a game in the first world:",
         {"world 0, pending no, page closed", "window GameWindow, foreground -"}},
    };
    size_t at = 0;
    for (const auto& [label, parts] : expected) {
        const std::string line = WholeApp::SummaryLine(summary, label, at);
        ASSERT_FALSE(line.empty()) << label << "\n" << summary;
        for (const char* part : parts) EXPECT_NE(line.find(part), std::string::npos) << line;
    }
}

// The start-up reports the swarm's moment with nothing scored: no swarm runs,
// so the reward package answers nothing and no launch pays a reward, however
// often the game is started (the goals screen's NEXT, which shows a waiting
// reward, shows none).
TEST(RewardPage, NoLaunchPaysTheStartUpsSwarmMoment) {
    zovtest::TempDir home("rewardlaunches");
    for (int launch = 1; launch <= 3; ++launch) {
        WholeApp app;
        int waited = 0, coinsBefore = 0;
        bool shown = true;
        const std::vector<wholeapp::Step> steps = {
            {"main menu",
             [&] {
                 return app.CloseAdPage(waited) && WholeApp::IsCurrent("MainMenu") &&
                        WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) && !WholeApp::TopPopup();
             },
             [&] {
                 coinsBefore = Coins();
                 WholeApp::RunMenuLua("ZovTestShown = ZovShowWaitingReward()");
                 shown = QirAdPageWindow::Get()->IsOpen();
             },
             10, 1800,
             [&] {
                 return std::string("reward ") + (shown ? "shown" : "none") + ", paid " +
                        std::to_string(Coins() - coinsBefore);
             }},
        };
        const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
        EXPECT_NE(summary.find("main menu: reward none, paid 0"), std::string::npos)
            << "launch " << launch << "\n"
            << summary;
    }
}

}  // namespace
