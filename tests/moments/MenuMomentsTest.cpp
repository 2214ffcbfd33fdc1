// The menu moments a player meets around a game, played through the real
// start-up and the shipped windows: the settings' language line while a
// language is picked, the rating prompt after a game that set a new high
// score, a rank bought off on the goals screen, the team choice that rank
// opens, with the team's effects loaded behind the loading popup, and the
// reward that the rank's moment brings, whose close plays the next game.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "LeaderboardUpdater.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirProfileStore.h"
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

// The score sparkles of the results (the game's first UI effect slot).
std::string Sparkles() {
    return std::string("sparkles ") + (WholeApp::Game()->GetUIEffectSlot(0) ? "on" : "off");
}

bool ForegroundIs(const char* name) {
    return WholeApp::NameOf(WholeApp::Foreground()) == name;
}

TEST(MenuMoments, RatingPromptRankSkipAndTeamChoiceAfterAGame) {
    WholeApp app;
    int gemsBefore = 0, rankBefore = 0, coinsBefore = 0, waited = 0;
    auto atResults = [] { return WholeApp::IsCurrent("ResultsWish"); };
    // Continues are turned down; the results of the first two wishes go on.
    auto playOn = [&app, &waited] {
        if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() && ++waited % 30 == 1)
            app.Tap(WholeApp::Foreground(), "btn_no");
        if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
            ++waited % 30 == 1)
            app.Tap(WholeApp::Current(), "btn_go");
    };
    auto languageNote = [] {
        auto* note =
            dynamic_cast<NuvUITextInterface*>(WholeApp::FindNode(WholeApp::Current(), "txt_language_note"));
        return WholeApp::Stack() + ", language note " + (note ? note->GetText().c_str() : "-");
    };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [&] {
             GameProfile* p = Profile();
             // A player of the first rank left, with no team yet, gems to
             // spend and three earlier high-score games: this game's high
             // score is the fourth.
             p->RankUp();
             p->AddPremiumCurrency(20);
             p->SetRatePopupQualifier([] { return true; });
             for (int i = 0; i < 3; ++i) p->ShouldShowRatePopup();
             p->SetRatePopupQualifier(&LeaderboardUpdater::GameQualifiesForRating);
         },
         30},
        {"PLAY", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4},
        // The settings from the pause menu: a language picked shows from the
        // next start, and says so until the loaded one is picked again.
        {"first wish plays",
         [&] {
             playOn();
             return WholeApp::Playing();
         },
         nullptr, 10},
        {"pause button", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_pause"); }, 10},
        {"settings", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_settings"); }, 10, 900, languageNote},
        {"French picked", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_lang_fr"); }, 6, 900,
         languageNote},
        {"English picked again", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_lang_en"); }, 6, 900,
         languageNote},
        {"back to the pause menu", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_back"); }, 10},
        {"resumed", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_resume"); }, 2},
        {"first results",
         [&] {
             playOn();
             return atResults() && WholeApp::Game()->GetActiveWish() == 1;
         },
         [&] { app.Tap(WholeApp::Current(), "btn_next"); }, 10, 5400},
        {"second results",
         [&] {
             playOn();
             return atResults() && WholeApp::Game()->GetActiveWish() == 2;
         },
         [&] { app.Tap(WholeApp::Current(), "btn_next"); }, 10, 5400},
        {"rating prompt",
         [&] {
             playOn();
             return atResults() && WholeApp::Game()->GetActiveWish() == 3 && ForegroundIs("popup_rate_game");
         },
         nullptr, 20, 5400, [] { return WholeApp::Stack() + ", " + Sparkles(); }},
        {"later", nullptr, [&] { app.Tap(WholeApp::Foreground(), "btn_later"); }, 10, 900,
         [] {
             GameProfile* p = Profile();
             return WholeApp::Stack() + ", counter " + std::to_string(p->GetRatePopupCounter()) +
                    ", hidden " + (p->IsRatePopupHidden() ? "yes" : "no");
         }},
        {"NEXT to the goals", [] { return WholeApp::Game()->GetCountdown() <= 0.0f; },
         [&] { app.Tap(WholeApp::Current(), "btn_next"); }, 4},
        {"goals settled",
         [&] {
             // The game-end ad closes once it may, and the promotion page
             // the game shows once the game is over is closed as a player
             // would: both lie over the goals screen and take its taps.
             QirAdPageWindow* ad = QirAdPageWindow::Get();
             QirWindow* notice = QirWindowSystem::Get()->GetNotificationWindow();
             if (ad && ad->IsOpen() && ad->CanClose() && ++waited % 30 == 1) app.Tap(notice, "btn_close");
             if (WholeApp::NameOf(notice) == "WebPage" && ++waited % 30 == 1) app.Tap(notice, "btn_close");
             QirWindow* popup = WholeApp::Foreground();
             if (popup && WholeApp::FindNode(popup, "btn_continue") && ++waited % 30 == 1)
                 app.Tap(popup, "btn_continue");
             NuvUINode* skip = WholeApp::FindNode(WholeApp::Current(), "skip_rank");
             return WholeApp::IsCurrent("ResultsGoals") && skip && skip->IsVisible() && !popup && !notice;
         },
         [&] {
             gemsBefore = Profile()->GetPremiumCurrency();
             rankBefore = Profile()->GetRank();
         },
         10, 1800, [] { return WholeApp::Stack() + ", " + Sparkles(); }},
        {"rank skipped", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_skip_rank"); }, 20, 900,
         [&] {
             GameProfile* p = Profile();
             return WholeApp::Stack() + ", rank up " + (p->GetRank() == rankBefore + 1 ? "yes" : "no") +
                    ", gems paid " + std::to_string(gemsBefore - p->GetPremiumCurrency()) +
                    ", needs a team " + (p->GetTeam() == GameProfile::TEAM_NONE ? "yes" : "no");
         }},
        {"rainbow chosen", [] { return ForegroundIs("TeamSelect"); },
         [&] { app.Tap(WholeApp::Foreground(), "btn_rainbow"); }, 30, 900,
         [] {
             QirApplication* application = QirApplication::Get();
             return WholeApp::Stack() + ", team " + std::to_string(Profile()->GetTeam()) + ", saved " +
                    std::to_string(application->m_profileStore->GetInt("team")) + ", loading popup " +
                    (QirWindowSystem::Get()->GetCurrentPopUp() ? "up" : "gone");
         }},
        {"what the rank brought", [] { return ForegroundIs("PopupRankUpInfo"); },
         [&] { app.Tap(WholeApp::Foreground(), "btn_continue"); }, 10},
        // The rank reached is a reward moment: its reward shows once the
        // rank's popups have gone, and closing it pays its coins once.
        {"the rank's reward",
         [] {
             QirAdPageWindow* ad = QirAdPageWindow::Get();
             return ad && ad->IsOpen() && ad->GetPage().kind == NuvSandboxAdPage::KIND_REWARD_POPUP &&
                    ad->CanClose();
         },
         [&] {
             coinsBefore = Profile()->GetCurrency();
             app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_close");
         },
         30, 900,
         [&] {
             return WholeApp::Stack() + ", page " + (QirAdPageWindow::Get()->IsOpen() ? "open" : "closed") +
                    ", reward paid " + std::to_string(Profile()->GetCurrency() - coinsBefore);
         }},
        // Closed on the goals screen, the reward plays the next game at once.
        {"the next game",
         [] {
             return WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) ||
                    WholeApp::GameIn(MainFlowNode::STATE_PLAY);
         },
         nullptr, 10, 900,
         [&] {
             return WholeApp::Stack() + ", paid since " +
                    std::to_string(Profile()->GetCurrency() - coinsBefore);
         }},
    };
    zovtest::TempDir home("menumoments");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("rating prompt: window ResultsWish, foreground popup_rate_game"),
              std::string::npos)
        << summary;
    // The wish's score sparkles on its results and not beyond them.
    EXPECT_NE(summary.find("continues 0, sparkles on\nlater:"), std::string::npos) << summary;
    EXPECT_NE(
        summary.find("goals settled: window ResultsGoals, foreground -, flow MainFlowNode, state 10, frozen "
                     "0, wishes ended 3, continues 0, sparkles off"),
        std::string::npos)
        << summary;
    EXPECT_NE(
        summary.find("settings: window GameSettings, foreground -, flow MainFlowNode, state 8, frozen 1, "
                     "wishes ended 0, continues 0, language note English (UK)"),
        std::string::npos)
        << summary;
    EXPECT_NE(
        summary.find("French picked: window GameSettings, foreground -, flow MainFlowNode, state 8, frozen "
                     "1, wishes ended 0, continues 0, language note [ID_UI_LANGUAGE_NEXT_START]"),
        std::string::npos)
        << summary;
    EXPECT_NE(
        summary.find("English picked again: window GameSettings, foreground -, flow MainFlowNode, state 8, "
                     "frozen 1, wishes ended 0, continues 0, language note English (UK)"),
        std::string::npos)
        << summary;
    EXPECT_NE(summary.find("later: window ResultsWish, foreground -"), std::string::npos) << summary;
    EXPECT_NE(summary.find("counter 20, hidden no"), std::string::npos) << summary;
    EXPECT_NE(summary.find("rank skipped: window ResultsGoals, foreground TeamSelect"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("rank up yes, gems paid 10, needs a team yes"), std::string::npos) << summary;
    EXPECT_NE(summary.find("team 0, saved 0, loading popup gone"), std::string::npos) << summary;
    EXPECT_NE(summary.find("what the rank brought: window ResultsGoals, foreground -"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("the rank's reward: window GameBoosts, foreground -"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("page closed, reward paid 25"), std::string::npos) << summary;
    EXPECT_NE(
        summary.find("the next game: window GameBoosts, foreground -, flow MainFlowNode, state 5, frozen 0, "
                     "wishes ended 0"),
        std::string::npos)
        << summary;
    EXPECT_NE(summary.find("paid since 25"), std::string::npos) << summary;
}

}  // namespace
