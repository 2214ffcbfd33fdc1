// What a game's and a wish's start show, played through the real start-up
// and the shipped windows: the day's level, marked new on the main menu, is
// viewed once a game starts (the menu scripts follow the game's start
// through the event hub); the start popup's icons name the boosts equipped
// for the wish, and a customisation part that names a companion model puts
// that model on the unicorn's tail for the play, gone with the unicorn's
// death. A swarm of the reward package takes the boosts and the continue.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "CommunityServiceManager.h"
#include "CustomisationManager.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "NuvSandboxRewardMoments.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirGameObject.h"
#include "TerrainManager.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

// "shown" or "hidden" for the icon of each of the start popup's three slots.
std::string Icons() {
    NuvUINode* icons = WholeApp::FindNode(WholeApp::Current(), "container_consumableicons");
    if (!icons) return "icons -";
    std::string text = "icons";
    for (const char* slot : {"ActiveBoost0", "ActiveBoost1", "ActiveBoost2"}) {
        NuvUINode* panel = icons->GetChildByContext(NuvString(slot));
        NuvUINode* icon = panel ? panel->GetFirstChildWithTag(NuvString("ActiveBoostIcon")) : nullptr;
        text += icon ? (icon->IsVisible() ? " shown" : " hidden") : " -";
    }
    return text;
}

std::string Companion() {
    MainFlowNode* game = WholeApp::Game();
    QirGameObject* companion = game ? game->GetCompanion() : nullptr;
    QirGameObject* unicorn = game ? game->GetUnicornObject() : nullptr;
    if (!companion) return "no companion";
    if (!unicorn) return "companion without unicorn";
    const NuvVector3 a = companion->GetPosition(), b = unicorn->GetPosition();
    const float gap = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    return std::string("companion ") + (gap < 10.0f ? "with the unicorn" : "far away");
}

std::string DailyLevel() {
    GameProfile* p = Profile();
    CommunityServiceManager* community = p ? p->GetCommunityServices() : nullptr;
    return std::string("daily level ") + (community && community->IsDailyLevelViewed() ? "viewed" : "new");
}

// The main menu's community panel shows the day's level once its data came.
bool DailyLevelShown() {
    NuvUINode* online = WholeApp::FindNode(WholeApp::Current(), "online");
    return online && online->IsVisible();
}

// The first wish runs the day's shared course, and its start popup names it.
std::string DailyCourse() {
    GameProfile* p = Profile();
    CommunityServiceManager* community = p ? p->GetCommunityServices() : nullptr;
    const DailyLevelService* daily = community ? community->GetDailyLevelService() : nullptr;
    MainFlowNode* game = WholeApp::Game();
    TerrainManager* terrain = game ? game->GetTerrainManager() : nullptr;
    std::string text = "course ";
    text += daily && terrain && daily->GetSeed() > 0 && terrain->m_levelSeed == daily->GetSeed()
                ? "of the day"
                : "own";
    QirWindow* window = WholeApp::Current();
    NuvUINode* start = window && window->GetRootNode()
                           ? window->GetRootNode()->GetChildByContext(NuvString("Node_Popups/popups/start"))
                           : nullptr;
    NuvUINode* label = start ? start->GetFirstChildWithTag(NuvString("LevelName")) : nullptr;
    auto* name = dynamic_cast<NuvUITextInterface*>(label);
    text += ", level name ";
    text += label && label->IsVisible() && name ? name->GetText().c_str() : "hidden";
    return text;
}

std::string Record() {
    return WholeApp::Stack() + ", " + DailyLevel() + ", " + Icons() + ", " + Companion();
}

TEST(WishStart, BoostIconsAndCompanion) {
    WholeApp app;
    int waited = 0;
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] {
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    DailyLevelShown();
         },
         [] {
             GameProfile* p = Profile();
             p->AddCurrency(5000);
             p->SetBoostSlot(0, 2);
             p->SetBoostSlot(1, -1);
             p->SetBoostSlot(2, -1);
             p->SetTutorialViewed(true);
             // No shipped part names a companion: the equipped body is made
             // to name one of the bundle's models.
             CustomisationManager* customisation = p->GetCustomisationManager();
             auto* body = const_cast<CustomisationPart*>(customisation->GetChosenPart(SLOT_BODY));
             body->attributes["companion_model"] = NuvString("score_sparkles");
         },
         30, 900, [] { return WholeApp::Stack() + ", " + DailyLevel() + ", " + Companion(); }},
        {"PLAY", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4},
        {"playing",
         [&] {
             if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
                 ++waited % 30 == 1)
                 app.Tap(WholeApp::Current(), "btn_go");
             return WholeApp::Playing();
         },
         nullptr, 20, 5400, [] { return Record() + ", " + DailyCourse(); }},
        {"died",
         [&] {
             if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() &&
                 ++waited % 30 == 1)
                 app.Tap(WholeApp::Foreground(), "btn_no");
             return WholeApp::GameIn(MainFlowNode::STATE_WISH_OVER);
         },
         nullptr, 1, 5400, Record},
    };
    zovtest::TempDir home("wishstart");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    // The line a step recorded.
    auto line = [&summary](const std::string& label) {
        const size_t at = summary.find(label + ":");
        return at == std::string::npos ? std::string() : summary.substr(at, summary.find('\n', at) - at);
    };
    EXPECT_NE(line("main menu").find("daily level new, no companion"), std::string::npos) << summary;
    const std::string playing = line("playing");
    EXPECT_NE(playing.find("window GameWindow"), std::string::npos) << summary;
    EXPECT_NE(playing.find("icons shown hidden hidden, companion with the unicorn"), std::string::npos)
        << summary;
    EXPECT_NE(playing.find("course of the day, level name Daily level: "), std::string::npos) << summary;
    const std::string died = line("died");
    EXPECT_NE(died.find("state 9"), std::string::npos) << summary;
    EXPECT_NE(died.find("no companion"), std::string::npos) << summary;
}

// The first game's jump prompt, up when the unicorn falls into the first
// gap: the death's popup takes its place over the course, the prompt goes.
TEST(WishStart, TheTutorialPromptGoesWhenADeathFollowsIt) {
    WholeApp app;
    auto shown = [](const char* name) {
        NuvUINode* node = WholeApp::FindNode(WholeApp::Current(), name);
        return std::string(name) + (node && node->IsVisible() ? " shown" : " hidden");
    };
    auto prompts = [&shown] { return shown("jump_now") + ", " + shown("death"); };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4, 1800},
        {"jump prompt", [&] { return WholeApp::Playing() && shown("jump_now") == "jump_now shown"; }, nullptr,
         1, 3600, prompts},
        {"died", [] { return WholeApp::GameIn(MainFlowNode::STATE_WISH_OVER); }, nullptr, 2, 1800, prompts},
    };
    zovtest::TempDir home("tutorialdeath");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps);
    EXPECT_NE(summary.find("jump prompt: jump_now shown, death hidden"), std::string::npos) << summary;
    EXPECT_NE(summary.find("died: jump_now hidden, death shown"), std::string::npos) << summary;
}

}  // namespace

// A swarm the reward package starts: the game starts without the boosts
// screen and with the boost slots emptied, and the unicorn's death ends the
// wish with no continue popup.
TEST(WishStart, ARewardSwarmSkipsTheBoostsAndTheContinue) {
    WholeApp app;
    bool continueSeen = false;
    bool boostsSeen = false;
    auto slots = [] {
        GameProfile* p = Profile();
        std::string text = "slots";
        for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot)
            text += " " + std::to_string(p ? p->GetBoostSlot(slot) : -2);
        return text;
    };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [] {
             GameProfile* p = Profile();
             p->AddCurrency(5000);
             p->SetBoostSlot(0, 2);
             p->SetTutorialViewed(true);
             NuvSandboxRewardMoments::Get().StartSwarm(NuvString("swarm_large_score"));
         },
         4},
        {"PLAY", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4},
        {"playing",
         [&] {
             boostsSeen = boostsSeen || WholeApp::GameIn(MainFlowNode::STATE_BOOSTS);
             return WholeApp::Playing();
         },
         nullptr, 20, 5400, [&] { return WholeApp::Stack() + ", " + slots(); }},
        {"died",
         [&] {
             continueSeen = continueSeen || WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) ||
                            WholeApp::NameOf(WholeApp::Foreground()) == "GameContinue";
             return WholeApp::GameIn(MainFlowNode::STATE_WISH_OVER);
         },
         nullptr, 1, 5400},
    };
    zovtest::TempDir home("wishswarm");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("playing:"), std::string::npos) << summary;
    EXPECT_NE(summary.find("slots -1 -1 -1"), std::string::npos) << summary;
    EXPECT_NE(summary.find("died:"), std::string::npos) << summary;
    EXPECT_FALSE(boostsSeen) << summary;
    EXPECT_FALSE(continueSeen) << summary;
}
