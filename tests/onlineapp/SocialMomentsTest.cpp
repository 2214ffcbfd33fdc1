// The social moments of the menus, played through the real start-up and the
// shipped windows: the main menu's follow button pays once and then says so,
// the leaderboard popup names the first connection's coins and the first
// invite's hint, and the daily goal's card counts down once bound; a sign-in
// to the online service that completes while the main menu is up says so.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "NuvNamedValueList.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirLinuxReachability.h"
#include "QirMenuLua.h"
#include "QirVantryManager.h"
#include "QirWindowSystem.h"
#include "WholeAppBackend.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

void Lua(const char* text) {
    QirMenuLua* lua = QirWindowSystem::Get()->GetMenuLua();
    ASSERT_TRUE(lua && lua->RunString(text)) << text;
}

// The node's text and whether it and all its parents are shown.
std::string Shown(NuvUINode* root, const char* tag) {
    NuvUINode* node = root ? root->GetFirstChildWithTag(NuvString(tag)) : nullptr;
    if (!node) return std::string(tag) + " missing";
    auto* text = dynamic_cast<NuvUITextInterface*>(node);
    return std::string(tag) + (node->IsVisible() ? " shown" : " hidden") +
           (text ? " \"" + std::string(text->GetText().c_str()) + "\"" : "");
}

NuvUINode* RootOf(QirWindow* window) {
    return window ? window->GetRootNode() : nullptr;
}

// The daily goal card's two count-downs, as the goals screen shows them.
std::string DailyGoalTimers() {
    NuvUINode* goals = RootOf(QirWindowSystem::FindWindow("RootMenuWindow/ResultsGoals"));
    NuvUINode* card = goals ? goals->GetFirstChildWithTag(NuvString("DailyGoal")) : nullptr;
    return Shown(card, "DailyGoalTimer") + ", " + Shown(card, "text_expired");
}

// The open leaderboards ask the player to sign in (their friends' board).
bool SignInAsked() {
    NuvUINode* root = RootOf(WholeApp::Current());
    NuvUINode* popup = root ? root->GetFirstChildWithTag(NuvString("no_friends_popup")) : nullptr;
    return popup && popup->IsVisible();
}

TEST(SocialMoments, FollowLeaderboardRewardsAndTheDailyGoalTimer) {
    WholeApp app;
    int coinsBefore = 0;
    auto menu = [] {
        return Shown(RootOf(WholeApp::Current()), "LikeLabel") + ", " +
               Shown(RootOf(WholeApp::Current()), "FollowLabel");
    };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [&] { coinsBefore = Profile()->GetCurrency(); }, 30, 900, menu},
        {"followed", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_follow"); }, 10, 900,
         [&] {
             return menu() + ", followed " + (Profile()->IsTwitterLiked() ? "yes" : "no") + ", coins +" +
                    std::to_string(Profile()->GetCurrency() - coinsBefore);
         }},
        {"leaderboards", nullptr, [] { Lua("ZovLeaderboardsOpen('MainMenu')"); }, 20, 900,
         [] {
             NuvUINode* root = RootOf(WholeApp::Current());
             return WholeApp::NameOf(WholeApp::Current()) + ", " + Shown(root, "ConnectReward") + ", " +
                    Shown(root, "FacebookInviteReward");
         }},
        {"invited once", nullptr,
         [] {
             Profile()->SetFacebookInvited(true);
             Lua("ZovLeaderboardsClose()");
             Lua("ZovLeaderboardsOpen('MainMenu')");
         },
         20, 900, [] { return Shown(RootOf(WholeApp::Current()), "FacebookInviteReward"); }},
        // Signed out, the friends' board asks for the sign-in. A sign-in's
        // event while it is open fills the board again at once (still signed
        // out here, so the request comes back).
        // The board's answer comes from the game's server, so each of these
        // waits (up to its timeout) for the sign-in request to show.
        {"friends tab", nullptr,
         [] {
             Lua("ZovLeaderboardsContext(UIGetNode('RootMenuWindow/popup_leaderboards/context_buttons/"
                 "context_2'))");
         },
         1, 900, [] { return std::string("switched"); }},
        {"friends board", SignInAsked, nullptr, 1, 900,
         [] { return Shown(RootOf(WholeApp::Current()), "no_friends_popup"); }},
        {"sign-in sent", nullptr,
         [] {
             RootOf(WholeApp::Current())
                 ->GetFirstChildWithTag(NuvString("no_friends_popup"))
                 ->SetVisible(false);
             NuvNamedValueList event(3, 2);
             event.SetValue("system_event", "facebook_state");
             QirWindowSystem::Get()->OnSystemEvent(&event);
         },
         1, 900, [] { return std::string("sent"); }},
        {"sign-in event", SignInAsked, nullptr, 1, 900,
         [] { return Shown(RootOf(WholeApp::Current()), "no_friends_popup"); }},
        {"timers bound", nullptr,
         [] {
             Lua("ZovLeaderboardsClose()");
             Lua("ZovGoalsBindDailyTimers(UIGetNode('RootMenuWindow/ResultsGoals/DailyGoal'))");
         },
         1, 900, [] { return std::string("bound"); }},
        // The day's goal reaches the game through its server's answer, which
        // a loaded machine may give some frames later: the step waits for
        // the timer to count down (it shows the expired text until then).
        {"daily goal timer",
         [] { return DailyGoalTimers().find("DailyGoalTimer shown \"Ends in ") != std::string::npos; },
         nullptr, 5, 900, [] { return DailyGoalTimers(); }},
    };
    zovtest::TempDir home("socialmoments");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("main menu: LikeLabel shown \"[ID_SOCIAL_LIKE]\", FollowLabel shown "
                           "\"[ID_SOCIAL_FOLLOW]\""),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("followed: LikeLabel shown \"[ID_SOCIAL_LIKE]\", FollowLabel shown "
                           "\"[ID_SOCIAL_FOLLOWED]\", followed yes, coins +80"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("leaderboards: popup_leaderboards, ConnectReward shown "
                           "\"[ID_LEADERBOARDS_CONNECT_REWARD] 200 [ID_UI_COINS]\", FacebookInviteReward "
                           "shown"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("invited once: FacebookInviteReward hidden"), std::string::npos) << summary;
    EXPECT_NE(summary.find("friends board: no_friends_popup shown"), std::string::npos) << summary;
    EXPECT_NE(summary.find("sign-in event: no_friends_popup shown"), std::string::npos) << summary;
    // The game's own server runs today's daily goal: both count down to its end.
    EXPECT_NE(summary.find("daily goal timer: DailyGoalTimer shown \"Ends in "), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("text_expired shown \"Next goal in "), std::string::npos) << summary;
}

// The online service is out of reach until the main menu shows, so the
// sign-in completes over the menu: the login notice (over every window) fades
// in with the signed-in player's name and fades out again. Before the sign-in
// nothing shows.
TEST(SocialMoments, ASignInWhileTheMainMenuIsUpShowsTheLoginMessage) {
    WholeApp app;
    zovtest::TempDir home("loginmessage");
    wholeapp::WholeAppBackend backend(zovtest::BundleDir());
    QirLinuxReachability::OverrideMachineFlags(0);
    struct Notice {
        NuvUINode* root = nullptr;
        NuvUINode* login = nullptr;
        NuvUITextInterface* line = nullptr;
        bool Shown() const { return login && root->IsVisible() && login->GetAlpha() > 0.5f; }
    };
    auto find = [] {
        Notice n;
        QirWindow* window = QirWindowSystem::FindWindow("RootCursorWindow/Notices");
        n.root = window ? window->GetRootNode() : nullptr;
        n.login = n.root ? n.root->GetFirstChildWithTag(NuvString("VantryLogin")) : nullptr;
        n.line = n.login ? dynamic_cast<NuvUITextInterface*>(n.login->GetChildByContext("Rectangle/TextLine"))
                         : nullptr;
        return n;
    };
    auto signedIn = [] {
        QirVantryManager* online = QirVantryManager::GetInstance();
        return online && online->IsAuthenticated();
    };
    auto record = [&] {
        const Notice n = find();
        if (!n.line) return std::string("no notice");
        return std::string("signed in ") + (signedIn() ? "yes" : "no") + ", window " +
               WholeApp::NameOf(WholeApp::Current()) + ", notice " + (n.Shown() ? "shown" : "not shown") +
               " \"" + n.line->GetText().c_str() + "\"";
    };
    // The notice fades in, stays a few seconds and fades out on its own clock:
    // each step waits for what it records (shown: for a few frames in a row,
    // past the frame where the notice opens before its fade starts).
    int shownFrames = 0;
    const std::vector<wholeapp::Step> steps = {
        {"main menu, offline",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         nullptr, 60, 900, record},
        {"online", nullptr,
         [] { QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable); }, 0},
        {"signed in",
         [&] {
             shownFrames = find().Shown() ? shownFrames + 1 : 0;
             return signedIn() && shownFrames >= 5;
         },
         nullptr, 0, 900, record},
        {"a while later", [&] { return !find().Shown(); }, nullptr, 0, 900, record},
    };
    const std::string summary = app.Run(backend.Bundle(), home.path(), steps,
                                        {"--skip_tutorial", wholeapp::WholeAppBackend::ServerOption()});
    EXPECT_NE(summary.find("main menu, offline: signed in no, window MainMenu, notice not shown \"\""),
              std::string::npos)
        << summary;
    EXPECT_NE(
        summary.find("signed in: signed in yes, window MainMenu, notice shown \"Signed in as Test Player\""),
        std::string::npos)
        << summary;
    EXPECT_NE(summary.find("a while later: signed in yes, window MainMenu, notice not shown"),
              std::string::npos)
        << summary;
}

}  // namespace
