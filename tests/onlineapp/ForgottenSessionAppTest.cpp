// The game against its own embedded server, which forgets the player's
// session while a game is played (its sessions lost, as with a replaced
// database or a session pruned past its lifetime): the first wish's score,
// the next command the game sends, is refused with the code that signs the
// game in again, and lands on the server once the game has signed in anew.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "QirApplication.h"
#include "QirGameServer.h"
#include "QirVantryManager.h"
#include "VantryOnlineServices.h"
#include "VantryRequestManager.h"
#include "VantryUserService.h"
#include "WholeAppHarness.h"
#include "ZovServerStorage.h"
#include "ZovTestSupport.h"

// A namespace of its own: the unity build puts test files side by side.
namespace forgottensession {

using wholeapp::WholeApp;
using Clock = std::chrono::steady_clock;

VantryOnlineServices* Client() {
    QirVantryManager* online = QirVantryManager::GetInstance();
    return online ? online->GetClient() : nullptr;
}

std::string SessionId() {
    VantryOnlineServices* client = Client();
    std::shared_ptr<VantryUserService> users = client ? client->GetService<VantryUserService>() : nullptr;
    return users && users->GetCurrentUser() ? users->GetCurrentUser()->m_sessionId.c_str() : "";
}

bool LoggedIn() {
    QirVantryManager* online = QirVantryManager::GetInstance();
    return online && online->IsAuthenticated();
}

size_t OnlineRequestsLeft() {
    VantryOnlineServices* client = Client();
    return client && client->GetRequestManager() ? client->GetRequestManager()->GetOutstandingCount() : 0;
}

TEST(ForgottenSession, TheNextScoreSignsInAgainAndLands) {
    WholeApp app;
    zovtest::TempDir home("forgottensession");
    // The test's own connection to the server's database.
    ZovServerStorage storage;
    auto count = [&storage](const char* sql) {
        ZovStatement statement = storage.Prepare(sql);
        return statement.Step() ? statement.ColumnInt64(0) : -1;
    };
    const char* const kPlayerScores =
        "SELECT COUNT(*) FROM online_scores o JOIN users u ON u.id = o.user_id WHERE u.is_rival = 0";
    std::string forgotten;
    int waited = 0;
    Clock::time_point deadline;
    auto within = [&deadline](int seconds, std::function<bool()> done) {
        return wholeapp::Within(deadline, seconds, std::move(done));
    };
    auto playOn = [&app, &waited] {
        if (++waited % 30 != 1) return;
        if (WholeApp::NameOf(WholeApp::Foreground()) == "PopupDailyReward")
            app.Tap(WholeApp::Foreground(), "btn_claim");
        if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground())
            app.Tap(WholeApp::Foreground(), "btn_no");
        if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS))
            app.Tap(WholeApp::Current(), "btn_go");
    };
    const int unbounded = 1 << 30;
    const std::vector<wholeapp::Step> steps = {
        {"main menu, signed in",
         within(60,
                [&] {
                    playOn();
                    return LoggedIn() && WholeApp::IsCurrent("MainMenu") &&
                           WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) && !WholeApp::Foreground() &&
                           OnlineRequestsLeft() == 0;
                }),
         [&] { ASSERT_TRUE(storage.Open(home.path() + "/Library/Server/server.sqlite")); }, 1, unbounded,
         [] { return std::string(LoggedIn() ? "yes" : "no"); }},
        {"PLAY", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4},
        // Once the game's requests at the start of the run are answered.
        {"the server forgets the session",
         within(60,
                [&] {
                    playOn();
                    return WholeApp::Playing() && OnlineRequestsLeft() == 0;
                }),
         [&] {
             forgotten = SessionId();
             storage.Execute("DELETE FROM sessions");
         },
         1, unbounded,
         [&] {
             return std::to_string(count("SELECT COUNT(*) FROM sessions")) + " sessions, " +
                    std::to_string(count(kPlayerScores)) + " scores";
         }},
        {"the first wish's score on the server",
         within(120,
                [&] {
                    playOn();
                    return WholeApp::GameIn(MainFlowNode::STATE_WISH_RESULTS) && OnlineRequestsLeft() == 0 &&
                           count(kPlayerScores) > 0;
                }),
         nullptr, 1, unbounded,
         [&] {
             return std::to_string(count(kPlayerScores) > 0 ? 1 : 0) + " scored, signed in " +
                    (LoggedIn() ? "yes" : "no") + ", a new session " +
                    (!SessionId().empty() && SessionId() != forgotten ? "yes" : "no");
         }},
    };
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
    EXPECT_NE(summary.find("main menu, signed in: yes"), std::string::npos) << summary;
    EXPECT_NE(summary.find("the server forgets the session: 0 sessions, 0 scores"), std::string::npos)
        << summary;
    EXPECT_NE(
        summary.find("the first wish's score on the server: 1 scored, signed in yes, a new session yes"),
        std::string::npos)
        << summary;
}

}  // namespace forgottensession
