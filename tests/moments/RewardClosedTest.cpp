// A reward closed on the goals screen takes the player into the next game, in
// the whole game as a player meets it: a game played to its goals screen,
// where NEXT brings the waiting reward (the rank's moment, as the reward
// package answered it) instead of leaving; its page's close pays the reward
// once and, in the first world, the game starts again from the goals screen;
// in another world the first world is loaded first and its menu starts the
// game.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "GoalsSequence.h"
#include "MainFlowNode.h"
#include "QirAdPageWindow.h"
#include "QirAdvertisingManager.h"
#include "QirApplication.h"
#include "QirMolloInterstitialProvider.h"
#include "QirWindowSystem.h"
#include "UnicornComponent.h"
#include "UnlockManager.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

bool InMainMenu(int world) {
    return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
           !WholeApp::TopPopup() && WholeApp::Profile()->GetWorld() == world;
}

// The reward popup on screen, its close button up.
bool RewardClosable() {
    QirAdPageWindow* page = QirAdPageWindow::Get();
    return page && page->IsOpen() && page->GetPage().kind == NuvSandboxAdPage::KIND_REWARD_POPUP &&
           page->CanClose();
}

// A game under way again: its boosts screen, its loading or its play.
bool NextGame() {
    MainFlowNode* game = WholeApp::Game();
    if (!game || WholeApp::ActiveFlowNode() != "MainFlowNode") return false;
    const int state = game->GetGameState();
    return state == MainFlowNode::STATE_GAME_LOADING || state == MainFlowNode::STATE_LOADING_TO_BOOSTS ||
           state == MainFlowNode::STATE_BOOSTS || state == MainFlowNode::STATE_LOADING_TO_PLAY ||
           state == MainFlowNode::STATE_PLAY;
}

class RewardClosed : public ::testing::TestWithParam<int> {};

TEST_P(RewardClosed, OnTheGoalsScreenStartsTheNextGame) {
    const int world = GetParam();
    WholeApp app;
    int waited = 0, taps = 0, coinsBefore = 0;
    bool sawLoading = false;
    // The boosts screen is gone through and every continue declined.
    auto playOn = [&] {
        if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
            ++waited % 30 == 1)
            app.Tap(WholeApp::Current(), "btn_go");
        if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() && ++waited % 30 == 1)
            WholeApp::RunMenuLua("GameContinue.ContinueNo(nil, nil)");
    };
    // The unicorn falls: the wish ends.
    auto die = [] {
        MainFlowNode* game = WholeApp::Game();
        QirGameObject* object = game ? game->GetUnicornObject() : nullptr;
        if (UnicornComponent* unicorn = object ? object->GetComponent<UnicornComponent>() : nullptr)
            unicorn->Die(UnicornComponent::DEATH_FALL, true);
    };
    auto playing = [&] {
        playOn();
        return WholeApp::Playing() && !WholeApp::TopPopup();
    };
    auto results = [&](int wish) {
        return [&, wish] {
            playOn();
            NuvUINode* next = WholeApp::FindNode(WholeApp::Current(), "btn_next");
            return WholeApp::IsCurrent("ResultsWish") && !WholeApp::TopPopup() &&
                   WholeApp::Game()->GetActiveWish() == wish && next && next->IsVisible();
        };
    };
    auto tapNext = [&] { app.Tap(WholeApp::Current(), "btn_next"); };
    std::vector<wholeapp::Step> steps = {
        {"main menu", [] { return InMainMenu(0); },
         [&] {
             if (world == 0) return;
             WholeApp::Profile()->GetUnlockManager()->SetUnlocked(NuvString("iceworld"), true);
             WholeApp::RunMenuLua("GAChangeLevel(1)");
         },
         10, 5400},
        {"PLAY", [&] { return InMainMenu(world); },
         [&] {
             app.Seed(126);
             app.Tap(WholeApp::Current(), "btn_play");
         },
         2, 5400},
    };
    for (int wish = 1; wish <= 3; ++wish) {
        steps.emplace_back("playing " + std::to_string(wish), playing, die, 2, 5400);
        steps.emplace_back("results " + std::to_string(wish), results(wish), tapNext, 4, 5400);
    }
    steps.emplace_back(
        "goals shown",
        [&] {
            // What the game's end brings (its ad, a rank's popups, a reward)
            // is answered, and the goals' show is let run out.
            QirAdPageWindow* ad = QirAdPageWindow::Get();
            if (ad && ad->IsOpen()) {
                if (ad->CanClose() && ++waited % 30 == 1)
                    app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_close");
                return false;
            }
            if (QirWindow* top = WholeApp::TopPopup()) {
                if (++waited % 30 == 1) app.AnswerPopup(top, taps);
                return false;
            }
            NuvUINode* next = WholeApp::FindNode(WholeApp::Current(), "NextButton");
            return WholeApp::IsCurrent("ResultsGoals") && !GoalsSequence::IsRunning() && next &&
                   next->IsVisible();
        },
        [] {
            // The rank's moment, answered by the reward package with its popup.
            QirAdvertisingManager::Get()->GetMomentProvider()->SaveMoment(NuvString("rank_up"), 2);
        },
        10, 5400);
    steps.emplace_back(
        "NEXT", nullptr, [&] { app.Tap(WholeApp::Current(), "NextButton"); }, 2, 900);
    steps.emplace_back(
        "reward shown", RewardClosable,
        [&] {
            coinsBefore = WholeApp::Profile()->GetCurrency();
            app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_close");
        },
        0, 900);
    steps.emplace_back(
        "next game",
        [&] {
            sawLoading |= WholeApp::ActiveFlowNode() == "MainLoadingFlowNode";
            return NextGame();
        },
        nullptr, 0, 5400,
        [&] {
            return "flow " + WholeApp::ActiveFlowNode() + ", world " +
                   std::to_string(WholeApp::Profile()->GetWorld()) + ", through the loading " +
                   (sawLoading ? "yes" : "no") + ", wishes ended " +
                   std::to_string(WholeApp::Game()->GetActiveWish()) + ", reward paid " +
                   std::to_string(WholeApp::Profile()->GetCurrency() - coinsBefore);
        });

    zovtest::TempDir home("rewardclosed");
    app.UseBackToBackFrames();
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("NEXT: window ResultsGoals, foreground -, flow MainFlowNode, state 10"),
              std::string::npos)
        << summary;
    const std::string expected = world == 0
                                     ? "next game: flow MainFlowNode, world 0, through the loading no, "
                                       "wishes ended 0, reward paid 25"
                                     : "next game: flow MainFlowNode, world 0, through the loading yes, "
                                       "wishes ended 0, reward paid 25";
    EXPECT_NE(summary.find(expected), std::string::npos) << summary;
}

INSTANTIATE_TEST_SUITE_P(Worlds, RewardClosed, ::testing::Values(0, 1));

}  // namespace
