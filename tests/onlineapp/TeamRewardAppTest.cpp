// A day won for a team, paid to a new player who joined it from the main
// menu's community panel, through the real start-up, the shipped windows and
// a server of the test's own whose clock the test moves a day on. The panel
// offers the teams only from the rank that opens the team choice; the player
// reaches it in his first games (given here by the profile), joins the
// rainbow team from the panel, plays a game, and at the next day's start the
// reward popup pays the day's coins.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "CommunityServiceManager.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirLinuxReachability.h"
#include "WholeAppHarness.h"
#include "ZovServer.h"
#include "ZovTestSupport.h"

// A namespace of its own: the unity build puts test files side by side.
namespace teamreward {

using wholeapp::WholeApp;

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

DailyLevelService* Daily() {
    GameProfile* p = Profile();
    CommunityServiceManager* community = p ? p->GetCommunityServices() : nullptr;
    return community ? community->GetDailyLevelService() : nullptr;
}

// The main menu with the day's level in: its panel's online view filled.
bool MenuWithTheDay() {
    if (!WholeApp::IsCurrent("MainMenu") || !WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU)) return false;
    NuvUINode* online = WholeApp::FindNode(WholeApp::Current(), "online");
    return online && online->IsVisible() && Daily() && Daily()->HasData();
}

// Shown on screen: the node and every node above it.
bool Shown(NuvUINode* node) {
    for (; node; node = node->GetParent())
        if (!node->IsVisible()) return false;
    return true;
}

std::string Panel() {
    NuvUINode* panel = WholeApp::FindNode(WholeApp::Current(), "ResultsCommunity");
    NuvUINode* join = WholeApp::FindNode(WholeApp::Current(), "join_camp");
    return std::string("panel ") + (panel && Shown(panel) ? "shown" : "hidden") + ", join " +
           (join && Shown(join) ? "offered" : "not offered");
}

std::string State() {
    GameProfile* p = Profile();
    DailyLevelService* daily = Daily();
    return WholeApp::Stack() + ", " + Panel() + ", team " + std::to_string(p ? p->GetTeam() : -1) +
           ", coins " + std::to_string(p ? p->GetCurrency() : -1) + ", took part in " +
           std::to_string(daily ? daily->GetLastParticipationId() : -2);
}

// The day's login reward, when it greets the start, is claimed as a player
// would (it lies over the menu and takes its taps).
void ClaimDailyReward(WholeApp& app, int& waited) {
    if (WholeApp::NameOf(WholeApp::Foreground()) == "PopupDailyReward" && ++waited % 30 == 1)
        app.Tap(WholeApp::Foreground(), "btn_claim");
}

class ServerClock {
public:
    int64_t Now() const { return int64_t(std::time(nullptr)) + m_offset.load(); }
    void NextDay() { m_offset += 86400; }

private:
    std::atomic<int64_t> m_offset{0};
};

TEST(TeamRewardApp, AWonDayIsPaidToAPlayerWhoJoinedFromThePanel) {
    zovtest::TempDir home("teamreward");
    zovtest::TempDir serverData("teamreward-server");
    ServerClock clock;
    ZovServerOptions options;
    options.dataFolder = serverData.path();
    options.clock = [&clock] { return clock.Now(); };
    ZovServer server(options);
    ASSERT_TRUE(server.Start());
    QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
    const std::vector<std::string> args = {"--skip_tutorial", "--server=" + server.GetBaseAddress(),
                                           "--server-ca=" + server.GetCertificateAuthorityFile()};

    // The first start: no team offered at the first rank; the ranks of the
    // first games bring the team choice.
    std::string summary;
    {
        WholeApp app;
        const std::vector<wholeapp::Step> steps = {
            {"first menu", MenuWithTheDay,
             [] {
                 Profile()->RankUp();
                 Profile()->RankUp();
                 Profile()->Save();
             },
             10, 1800, State},
        };
        summary += app.Run(zovtest::BundleDir(), home.path(), steps, args);
    }
    // The next start: the panel offers the teams; the player joins the
    // rainbow team there and plays a game for it.
    int coinsBefore = 0, waited = 0;
    {
        WholeApp app;
        auto playOn = [&app, &waited] {
            if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() &&
                ++waited % 30 == 1)
                app.Tap(WholeApp::Foreground(), "btn_no");
            if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
                ++waited % 30 == 1)
                app.Tap(WholeApp::Current(), "btn_go");
            if (WholeApp::IsCurrent("ResultsWish") && WholeApp::Game()->GetCountdown() <= 0.0f &&
                ++waited % 30 == 1)
                app.Tap(WholeApp::Current(), "btn_next");
        };
        const std::vector<wholeapp::Step> steps = {
            {"menu at the team rank",
             [&] {
                 ClaimDailyReward(app, waited);
                 return MenuWithTheDay() && !WholeApp::Foreground();
             },
             nullptr, 10, 1800, State},
            {"joined from the panel", nullptr, [&] { app.Tap(WholeApp::Current(), "join_camp"); }, 20, 900,
             State},
            {"PLAY", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4},
            // Leaving the last results posts the game's score for the team.
            {"game played for the team",
             [&] {
                 playOn();
                 DailyLevelService* daily = Daily();
                 return WholeApp::IsCurrent("ResultsGoals") && daily && daily->GetLastParticipationId() > 0 &&
                        daily->GetManager()->GetPendingRequestCount() == 0;
             },
             [&] { coinsBefore = Profile()->GetCurrency(); }, 10, 7200, State},
        };
        summary += app.Run(zovtest::BundleDir(), home.path(), steps, args);
    }
    // The day after: the start brings the day's result, and its reward popup
    // pays the won day's coins.
    clock.NextDay();
    int reward = -1;
    {
        WholeApp app;
        const std::vector<wholeapp::Step> steps = {
            {"next day's start",
             [&] {
                 ClaimDailyReward(app, waited);
                 return WholeApp::IsCurrent("MainMenu") &&
                        WholeApp::NameOf(WholeApp::Foreground()) == "CommunityReward";
             },
             [&] {
                 reward = Daily()->GetLastParticipation().reward;
                 coinsBefore = Profile()->GetCurrency();
             },
             30, 1800, State},
            {"collected", nullptr, [&] { app.Tap(WholeApp::Foreground(), "collect"); }, 20, 900,
             [&] {
                 return State() + ", paid " + std::to_string(Profile()->GetCurrency() - coinsBefore) +
                        " of " + std::to_string(reward);
             }},
        };
        summary += app.Run(zovtest::BundleDir(), home.path(), steps, args);
    }
    QirLinuxReachability::ClearMachineOverride();
    std::cout << summary;
    EXPECT_NE(summary.find("first menu: window MainMenu"), std::string::npos) << summary;
    EXPECT_NE(summary.find("panel hidden, join not offered, team 2"), std::string::npos) << summary;
    EXPECT_NE(summary.find("menu at the team rank: window MainMenu, foreground -, flow MainFlowNode, state "),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("panel shown, join offered, team 2"), std::string::npos) << summary;
    EXPECT_NE(summary.find("joined from the panel: "), std::string::npos) << summary;
    EXPECT_NE(summary.find("join not offered, team 0"), std::string::npos) << summary;
    EXPECT_NE(summary.find("game played for the team: window ResultsGoals"), std::string::npos) << summary;
    EXPECT_NE(summary.find("next day's start: window MainMenu, foreground CommunityReward"),
              std::string::npos)
        << summary;
    ASSERT_GT(reward, 0) << summary;
    EXPECT_NE(summary.find("paid " + std::to_string(reward) + " of " + std::to_string(reward)),
              std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
}

}  // namespace teamreward
