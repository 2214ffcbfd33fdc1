// The game against its own embedded server while another program on the
// machine works against that server from 127.0.0.1: it keeps the address's
// budget of signed requests spent and holds 64 connections that never read
// their answers; once the game has a connection, it binds that connection's
// port on 127.0.0.2 and spends signed requests from there, which the server
// refuses past 127.0.0.2's budget (the port is no mark of the game). The game
// waits offline until the other program is at work, then logs in, plays a
// game to its end and leaves the results; none of its own requests is
// refused (429 or 503), fails in TLS or finds the server unreachable, and the
// server keeps the player's scores.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "CommunityServiceManager.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "LocalAttacker.h"
#include "QirApplication.h"
#include "QirGameServer.h"
#include "QirLinuxReachability.h"
#include "QirServiceEndpoints.h"
#include "QirVantryManager.h"
#include "VantryOnlineServices.h"
#include "VantryRequestManager.h"
#include "WholeAppHarness.h"
#include "ZovLogCapture.h"
#include "ZovServerStorage.h"
#include "ZovTestSupport.h"

// A namespace of its own: the unity build puts test files side by side.
namespace ownrequests {

using wholeapp::WholeApp;
using Clock = std::chrono::steady_clock;

// The game's log lines (not its server's) from the moment watching starts.
class GameLog : public zovtest::LogCapture {
public:
    void Receive(const char*, const char*, const char* text, const NuvTime&) override {
        if (watching && std::string(text).compare(0, 3, "Zov") != 0) lines.push_back(text);
    }
    std::atomic<bool> watching{false};
    // Read once the game has ended.
    std::vector<std::string> lines;
};

DailyLevelService* Daily() {
    QirApplication* application = QirApplication::Get();
    GameProfile* profile = application ? application->m_gameProfile : nullptr;
    CommunityServiceManager* community = profile ? profile->GetCommunityServices() : nullptr;
    return community ? community->GetDailyLevelService() : nullptr;
}

bool LoggedIn() {
    QirVantryManager* online = QirVantryManager::GetInstance();
    return online && online->IsAuthenticated();
}

// The online client's requests not yet delivered.
size_t OnlineRequestsLeft() {
    QirVantryManager* online = QirVantryManager::GetInstance();
    VantryOnlineServices* client = online ? online->GetClient() : nullptr;
    return client && client->GetRequestManager() ? client->GetRequestManager()->GetOutstandingCount() : 0;
}

// The player's scores the server keeps.
int PlayerScores(const std::string& home) {
    ZovServerStorage storage;
    if (!storage.Open(home + "/Library/Server/server.sqlite")) return -1;
    ZovStatement scores = storage.Prepare(
        "SELECT COUNT(*) FROM online_scores o JOIN users u ON u.id = o.user_id WHERE u.is_rival = 0");
    return scores.Step() ? int(scores.ColumnInt64(0)) : -1;
}

TEST(OwnRequestsApp, ServedWhileAnotherLocalProgramSpendsTheBudgetAndHoldsConnections) {
    GameLog log;
    WholeApp app;
    std::unique_ptr<wholeapp::LocalAttacker> other;
    Clock::time_point deadline;
    int waited = 0;
    // The game stays offline until the other program is at work.
    QirLinuxReachability::OverrideMachineFlags(0);
    // The waits add up to less than the test's time limit, so a failure is
    // reported.
    auto within = [&deadline](int seconds, std::function<bool()> done) {
        return wholeapp::Within(deadline, seconds, std::move(done));
    };
    auto playOn = [&app, &waited] {
        const bool beat = ++waited % 30 == 1;
        if (WholeApp::NameOf(WholeApp::Foreground()) == "PopupDailyReward" && beat)
            app.Tap(WholeApp::Foreground(), "btn_claim");
        if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() && beat)
            app.Tap(WholeApp::Foreground(), "btn_no");
        if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) && beat)
            app.Tap(WholeApp::Current(), "btn_go");
        if (WholeApp::IsCurrent("ResultsWish") && WholeApp::Game()->GetCountdown() <= 0.0f && beat)
            app.Tap(WholeApp::Current(), "btn_next");
    };
    const int unbounded = 1 << 30;
    const std::vector<wholeapp::Step> steps = {
        {"the game's server up",
         [] { return QirGameServer::IsRunning() && QirServiceEndpoints::GetPort() > 0; },
         [&] { other = std::make_unique<wholeapp::LocalAttacker>(QirServiceEndpoints::GetPort(), 64); }, 1},
        {"the other program at work", within(20, [&] { return other->InPlace(); }),
         [&] {
             log.watching = true;
             QirLinuxReachability::ClearMachineOverride();
         },
         1, unbounded,
         [&] {
             return std::string("budget spent ") + (other->SignedRefused() > 0 ? "yes" : "no") +
                    ", connections held " + (other->InPlace() ? "yes" : "no");
         }},
        {"logged in", within(40, LoggedIn), nullptr, 1, unbounded,
         [] { return std::string(LoggedIn() ? "yes" : "no"); }},
        {"a port of the game's taken", within(30, [&] { return other->StolenTakenBeforeRefusal() >= 0; }),
         nullptr, 1, unbounded,
         [&] {
             return "port " + std::to_string(other->StolenPort()) + ", " +
                    std::to_string(other->StolenTakenBeforeRefusal()) + " signed taken before a 429";
         }},
        {"main menu",
         within(30,
                [&] {
                    playOn();
                    return WholeApp::IsCurrent("MainMenu") &&
                           WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) && !WholeApp::Foreground();
                }),
         nullptr, 10, unbounded},
        {"PLAY", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4},
        // Leaving the last results posts the game's scores.
        {"game over",
         within(180,
                [&] {
                    playOn();
                    return WholeApp::IsCurrent("ResultsGoals") && Daily() &&
                           Daily()->GetManager()->GetPendingRequestCount() == 0;
                }),
         nullptr, 10, unbounded},
        {"online requests over", within(20, [] { return OnlineRequestsLeft() == 0; }), nullptr, 1, unbounded,
         [] { return std::to_string(OnlineRequestsLeft()) + " left"; }},
    };
    zovtest::TempDir home("ownrequests");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    QirLinuxReachability::ClearMachineOverride();
    ASSERT_TRUE(other);
    const int accepted = other->SignedAccepted(), refused = other->SignedRefused();
    const int opened = other->HoldersOpened();
    const int stolen = other->StolenTakenBeforeRefusal();
    const double stealing = stolen >= 0 ? other->StolenSeconds() : 0.0;
    const bool portsKept = other->StolenPort() == 0 && other->BindsRefused() > 0;
    other.reset();
    std::cout << summary << "other program: " << accepted << " signed requests taken, " << refused
              << " refused (429), " << opened
              << " never-reading connections opened; from 127.0.0.2 on a game's port " << stolen
              << " signed taken before a 429 in " << stealing << " s\n";

    EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
    EXPECT_NE(summary.find("the other program at work: budget spent yes, connections held yes"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("logged in: yes"), std::string::npos) << summary;
    // 60 at once, and what refilled (30 a minute: one every 2 s) while they
    // were sent, which lasts as long as the game holds no connection for the
    // port to be taken from; the server counts whole seconds of its clock,
    // one more than the whole seconds measured at most. But for a kernel that
    // lets no other address take the game's port.
    if (!portsKept) {
        EXPECT_GE(stolen, 60) << summary;
        EXPECT_LE(stolen, 60 + int((std::floor(stealing) + 1) / 2)) << stealing << " s\n" << summary;
    }
    EXPECT_NE(summary.find("game over: window ResultsGoals"), std::string::npos) << summary;
    EXPECT_NE(summary.find("online requests over: 0 left"), std::string::npos) << summary;
    // Refusals as the online client and the community client say them, TLS
    // failures, and the server found unreachable. Looked for outside the
    // addresses a line names, and the statuses as numbers of their own: the
    // game's port or a query may hold the same letters and digits.
    const std::regex address(R"(https?://[^ ]*)");
    const std::regex fault(
        R"((^|[^0-9])(429|503)([^0-9]|$)|too many requests|service unavailable|SSL|TLS|uncontactable|not reachable)");
    std::string faults;
    for (const std::string& line : log.lines) {
        if (std::regex_search(std::regex_replace(line, address, "<address>"), fault)) faults += line + "\n";
    }
    EXPECT_EQ(faults, "");
    EXPECT_GT(PlayerScores(home.path()), 0);
}

}  // namespace ownrequests
