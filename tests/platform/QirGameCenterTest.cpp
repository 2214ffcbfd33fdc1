// The player-services bridge over the local stand-in: sign-in, reports kept
// in storage, and queries answered on the next main-loop turn.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../data/FileSystemFixture.h"
#include "NuvAlertView.h"
#include "NuvDataTree.h"
#include "NuvFileSystem.h"
#include "NuvMainRunLoop.h"
#include "NuvSandboxStoreConfig.h"
#include "NuvStringPool.h"
#include "QirGameCenter.h"
#include "QirGameCenterAchievements.h"
#include "QirGameCenterLeaderboards.h"
#include "QirLocalPlayerServices.h"

namespace {

// The wall clock of the scores: Wednesday 2026-12-16 12:00 UTC unless a test
// moves it.
constexpr int64_t kWednesdayNoon = 1797422400;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;
int64_t g_centre_now = kWednesdayNoon;
int64_t FakeNow() {
    return g_centre_now;
}

class GameCenterTest : public filetest::MountedTree {
protected:
    void SetUp() override {
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        filetest::MountedTree::SetUp();
        NuvFileSystem::AddSearchPath("fs:");
        mkdir((bundle + "/sandbox").c_str(), 0755);
        QirLocalPlayerServices::Default().Reset();
    }
    void TearDown() override {
        m_bridge.reset();
        QirLocalPlayerServices::Default().Reset();
        filetest::MountedTree::TearDown();
    }

    void Configure(const std::string& json) {
        std::ofstream(bundle + "/sandbox/player_services_config.json") << json;
        QirLocalPlayerServices::Default().Reset();
    }
    QirGameCenter& Bridge() {
        if (!m_bridge) m_bridge.reset(new QirGameCenter());
        return *m_bridge;
    }
    void Turn() { NuvMainRunLoop::RunOnce(); }
    // The board's rows of a query, as "player:value" joined by spaces, then
    // " | " and the local player's own rank (RetrieveHighScore).
    std::string Board(const char* category, bool friendsOnly, int timeScope) {
        QirGameCenterLeaderboards& boards = *Bridge().GetLeaderboards();
        std::string out;
        Bridge().RetrieveHighScores(category, friendsOnly, 1, 20, timeScope);
        Turn();
        for (int i = 0; i < boards.GetScoreCount(); ++i)
            out += (i ? " " : "") + std::string(boards.GetScore(i).playerID.c_str()) + ":" +
                   std::to_string(boards.GetScore(i).value);
        Bridge().RetrieveHighScore(category, friendsOnly, timeScope);
        Turn();
        out += " | ";
        out += boards.GetScoreCount() == 1 ? std::to_string(boards.GetScore(0).rank) : "none";
        return out;
    }

public:
    void OnAuthenticated() { ++m_authenticated; }
    void OnScores(bool ok) { m_scoreAnswers.push_back(ok); }
    void OnAliases(bool ok) { m_aliasAnswers.push_back(ok); }
    void OnLoaded(bool ok) { m_loaded.push_back(ok); }

protected:
    std::unique_ptr<QirGameCenter> m_bridge;
    int m_authenticated = 0;
    std::vector<bool> m_scoreAnswers, m_aliasAnswers, m_loaded;
};

TEST_F(GameCenterTest, SignInIsAnsweredOnTheNextTurnAndRepeatsAtOnce) {
    QirGameCenter& bridge = Bridge();
    EXPECT_TRUE(bridge.IsAvailable());
    bridge.Authenticated.AddMethod(this, &GameCenterTest::OnAuthenticated);
    bridge.GetAchievements()->AchievementsLoaded.AddMethod(this, &GameCenterTest::OnLoaded);
    bridge.Authenticate();
    EXPECT_FALSE(bridge.IsAuthenticated());
    EXPECT_EQ(m_authenticated, 0);
    Turn();
    EXPECT_TRUE(bridge.IsAuthenticated());
    EXPECT_STREQ(bridge.GetPlayerId().c_str(), "local_player");
    EXPECT_EQ(m_authenticated, 1);
    Turn();
    EXPECT_EQ(m_loaded, std::vector<bool>{true});

    bridge.Authenticate();  // the handler is installed: at once
    EXPECT_EQ(m_authenticated, 2);
}

TEST_F(GameCenterTest, ConfigurationCanRefuseSignInOrTheWholeService) {
    Configure(R"({"authenticated": "false"})");
    QirGameCenter& bridge = Bridge();
    bridge.Authenticated.AddMethod(this, &GameCenterTest::OnAuthenticated);
    bridge.GetAchievements()->AchievementsLoaded.AddMethod(this, &GameCenterTest::OnLoaded);
    bridge.Authenticate();
    Turn();
    Turn();
    EXPECT_FALSE(bridge.IsAuthenticated());
    EXPECT_EQ(m_authenticated, 1);  // fired also when sign-in failed
    EXPECT_EQ(m_loaded, std::vector<bool>{false});
    bridge.ShowDisabledAlert();
    ASSERT_NE(bridge.GetAlert(), nullptr);
    EXPECT_TRUE(bridge.GetAlert()->IsShowing());

    m_bridge.reset();
    Configure(R"({"available": "false"})");
    EXPECT_FALSE(Bridge().IsAvailable());
}

TEST_F(GameCenterTest, TheDisabledAlertGoesWithItsOkButTheUpgradeDemandStays) {
    QirGameCenter& bridge = Bridge();
    bridge.ShowDisabledAlert();
    NuvCustomAlertViewPlatform* alert = NuvAlertPresenter::GetFront();
    ASSERT_NE(alert, nullptr);
    EXPECT_STREQ(alert->GetButtonTitle().c_str(), "OK");
    // OK, as the alert window presses it: the click, then the dismissal.
    EXPECT_TRUE(NuvAlertPresenter::Click(alert, 0));
    alert->DismissWithClickedButtonIndex(0);
    EXPECT_EQ(NuvAlertPresenter::GetFront(), nullptr);

    // Shown again after it went: back on show, and it goes again.
    bridge.ShowDisabledAlert();
    alert = NuvAlertPresenter::GetFront();
    ASSERT_NE(alert, nullptr);
    alert->DismissWithClickedButtonIndex(0);
    EXPECT_EQ(NuvAlertPresenter::GetFront(), nullptr);

    // An alert shown as the online client shows it stays up after its click.
    NuvAlertView upgrade;
    upgrade.Show("Upgrade", "A newer version is needed", "OK", nullptr);
    NuvCustomAlertViewPlatform* demand = NuvAlertPresenter::GetFront();
    ASSERT_NE(demand, nullptr);
    NuvAlertPresenter::Click(demand, 0);
    demand->DismissWithClickedButtonIndex(0);
    EXPECT_EQ(NuvAlertPresenter::GetFront(), demand);
    EXPECT_TRUE(upgrade.IsShowing());
}

TEST_F(GameCenterTest, ReportsAreKeptAsPercentagesAndScoresAsBests) {
    QirGameCenter& bridge = Bridge();
    bridge.Authenticate();
    Turn();
    bridge.GetAchievements()->ReportAchievement("gc.stars", 0.5);
    EXPECT_DOUBLE_EQ(bridge.GetAchievements()->GetCompletion("gc.stars"), 0.5);
    bridge.GetLeaderboards()->ReportScore("board", 300);
    bridge.GetLeaderboards()->ReportScore("board", 200);

    NuvDataTreeListener stored;
    ASSERT_TRUE(NuvSandboxStoreConfig::ReadDocumentAt(QirLocalPlayerServices::kStorePath, stored));
    EXPECT_STREQ(
        stored.FindChild(NuvString("achievements")).FindChild(NuvString("gc.stars")).GetValue().c_str(),
        "50");
    int64_t best = 0;
    ASSERT_TRUE(
        stored.FindChild(NuvString("scores")).GetChild(0).FindChild(NuvString("value")).GetInt64(best));
    EXPECT_EQ(best, 300);

    // A later run reads the store back.
    m_bridge.reset();
    QirLocalPlayerServices::Default().Reset();
    Bridge().Authenticate();
    Turn();
    Bridge().GetAchievements()->AchievementsLoaded.AddMethod(this, &GameCenterTest::OnLoaded);
    Turn();
    EXPECT_DOUBLE_EQ(Bridge().GetAchievements()->GetCompletion("gc.stars"), 50.0);
}

TEST_F(GameCenterTest, QueriesFillTheListsOrFailWithoutTouchingThem) {
    QirGameCenter& bridge = Bridge();
    QirGameCenterLeaderboards& boards = *bridge.GetLeaderboards();
    boards.HighScoresRetrieved.AddMethod(this, &GameCenterTest::OnScores);
    boards.PlayerAliasesRetrieved.AddMethod(this, &GameCenterTest::OnAliases);
    bridge.Authenticate();
    Turn();
    boards.ReportScore("board", 1234);

    bridge.RetrieveHighScores("board", false, 1, 10, 0);
    EXPECT_TRUE(m_scoreAnswers.empty());
    Turn();
    ASSERT_EQ(m_scoreAnswers, std::vector<bool>{true});
    ASSERT_EQ(boards.GetScoreCount(), 1);
    EXPECT_EQ(boards.GetScore(0).value, 1234);
    EXPECT_EQ(boards.GetScore(0).rank, 1);
    EXPECT_STREQ(boards.GetScore(0).playerID.c_str(), "local_player");
    EXPECT_EQ(boards.GetMaxRange(), 1);

    bridge.RetrievePlayerAliases({NuvString("local_player")});
    Turn();
    EXPECT_EQ(m_aliasAnswers, std::vector<bool>{true});
    EXPECT_STREQ(boards.GetPlayerAlias(0).c_str(), "Player");
    EXPECT_TRUE(boards.GetPlayerAlias(1).empty());  // index equal to the count
    bridge.RetrievePlayerAliases({});
    Turn();
    EXPECT_EQ(m_aliasAnswers.size(), 1u);  // no players, no error: no answer

    // Failing queries: the lists stay, the range is -1, the events say false.
    m_bridge.reset();
    Configure(R"({"queries_fail": "true"})");
    QirGameCenter& failing = Bridge();
    failing.GetLeaderboards()->OnHighScoresRetrieved({QirGameCenterScore{}}, true);
    failing.GetLeaderboards()->HighScoresRetrieved.AddMethod(this, &GameCenterTest::OnScores);
    failing.Authenticate();
    Turn();
    failing.RetrieveHighScores("board", false, 1, 10, 0);
    Turn();
    EXPECT_EQ(m_scoreAnswers.back(), false);
    EXPECT_EQ(failing.GetLeaderboards()->GetScoreCount(), 1);
    EXPECT_EQ(failing.GetLeaderboards()->GetMaxRange(), -1);
}

// Scores kept with their times answer by the query's time scope and player
// scope; a score stored without a time (an older file) counts for all time.
TEST_F(GameCenterTest, BoardsAnswerForTodayThisWeekOrAllTimeAndForFriends) {
    Configure(R"({"friends": [{"player_id": "p2", "alias": "Dusk"}, {"player_id": "p5", "alias": "Vale"}]})");
    const std::string now = std::to_string(kWednesdayNoon);
    auto at = [](int64_t offset) { return std::to_string(kWednesdayNoon + offset); };
    std::ofstream(docs + "/player_services.json")
        << R"({"achievements":{},"scores":[)"
        << R"({"category":"board","player_id":"local_player","value":900,"time":)" << at(-30 * kDay)
        << R"(,"day_value":300,"day_time":)" << at(-kHour) << R"(,"week_value":600,"week_time":)"
        << at(-2 * kDay) << "},"
        << R"({"category":"board","player_id":"p2","value":700,"time":)" << at(-2 * kHour) << "},"
        << R"({"category":"board","player_id":"p3","value":800},)"
        << R"({"category":"board","player_id":"p4","value":400,"time":)" << at(-kDay) << "},"
        << R"({"category":"board","player_id":"p5","value":650,"time":)" << at(-3 * kDay) << "},"
        << R"({"category":"other","player_id":"p4","value":5000,"time":)" << now << "}]}";
    QirLocalPlayerServices::Default().SetWallClock(&FakeNow);
    g_centre_now = kWednesdayNoon;
    Bridge().Authenticate();
    Turn();

    using S = QirLocalPlayerServices;
    struct Case {
        bool friendsOnly;
        int scope;
        const char* board;
    };
    const Case cases[] = {
        {false, S::kToday, "p2:700 local_player:300 | 2"},
        {false, S::kWeek, "p2:700 local_player:600 p4:400 | 2"},
        {false, S::kAllTime, "local_player:900 p3:800 p2:700 p5:650 p4:400 | 1"},
        {true, S::kToday, "p2:700 local_player:300 | 2"},
        {true, S::kWeek, "p2:700 local_player:600 | 2"},
        {true, S::kAllTime, "local_player:900 p2:700 p5:650 | 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Board("board", c.friendsOnly, c.scope), c.board) << c.friendsOnly << " " << c.scope;

    // Each id has its alias, the friends' from the configuration, anyone
    // else's its id, so a board of unknown players is answered too.
    Bridge().GetLeaderboards()->PlayerAliasesRetrieved.AddMethod(this, &GameCenterTest::OnAliases);
    Bridge().RetrievePlayerAliases({NuvString("p3"), NuvString("local_player"), NuvString("p2")});
    Turn();
    ASSERT_EQ(m_aliasAnswers, std::vector<bool>{true});
    EXPECT_STREQ(Bridge().GetLeaderboards()->GetPlayerAlias(0).c_str(), "p3");
    EXPECT_STREQ(Bridge().GetLeaderboards()->GetPlayerAlias(1).c_str(), "Player");
    EXPECT_STREQ(Bridge().GetLeaderboards()->GetPlayerAlias(2).c_str(), "Dusk");

    // A better score today raises today's best only; the next week's first
    // score starts its day and its week, the all-time best stays.
    Bridge().GetLeaderboards()->ReportScore("board", 350);
    EXPECT_EQ(Board("board", true, S::kToday), "p2:700 local_player:350 | 2");
    EXPECT_EQ(Board("board", true, S::kWeek), "p2:700 local_player:600 | 2");
    g_centre_now = kWednesdayNoon + 5 * kDay;  // Monday
    Bridge().GetLeaderboards()->ReportScore("board", 100);
    EXPECT_EQ(Board("board", false, S::kToday), "local_player:100 | 1");
    EXPECT_EQ(Board("board", false, S::kWeek), "local_player:100 | 1");

    // The times are kept: a later run answers the same.
    m_bridge.reset();
    QirLocalPlayerServices::Default().Reset();
    QirLocalPlayerServices::Default().SetWallClock(&FakeNow);
    Bridge().Authenticate();
    Turn();
    EXPECT_EQ(Board("board", false, S::kToday), "local_player:100 | 1");
    EXPECT_EQ(Board("board", false, S::kAllTime), "local_player:900 p3:800 p2:700 p5:650 p4:400 | 1");
    g_centre_now = kWednesdayNoon;
}

// The services' own views carry what they show: a board's scores of all time
// with each player's name, or every described achievement with how far it is
// done, then any other reported; a view shown replaces the one on show and
// the view's close ends it. The presenter is told of each.
TEST_F(GameCenterTest, TheViewsShowTheBoardsPlayersAndTheAchievementsProgress) {
    Configure(R"({"friends": [{"player_id": "p2", "alias": "Dusk"}],)"
              R"( "achievements": ["gc.wishes", "gc.stars", "gc.hoops"]})");
    std::ofstream(docs + "/player_services.json")
        << R"({"achievements":{"gc.stars":"50","gc.secret":"100"},"scores":[)"
        << R"({"category":"b","player_id":"p2","value":700},)"
        << R"({"category":"b","player_id":"local_player","value":900},)"
        << R"({"category":"b","player_id":"p3","value":800},)"
        << R"({"category":"a","player_id":"p3","value":5}]})";
    QirLocalPlayerServices& services = QirLocalPlayerServices::Default();
    std::vector<std::string> told;
    services.SetViewPresenter([&](const QirLocalPlayerServices::View* view) {
        told.push_back(view ? std::string(view->kind.c_str()) : "closed");
    });
    Bridge().Authenticate();
    Turn();
    auto rows = [&] {
        const QirLocalPlayerServices::View& view = services.GetView();
        std::string out = std::string(view.kind.c_str()) + " " + view.category.c_str() + ":";
        for (size_t i = 0; i < view.scores.size(); ++i)
            out += " " + std::string(view.aliases[i].c_str()) + "=" + std::to_string(view.scores[i].value) +
                   "#" + std::to_string(view.scores[i].rank);
        for (const auto& achievement : view.achievements)
            out += " " + std::string(achievement.identifier.c_str()) + "=" +
                   std::to_string(int(achievement.percentComplete));
        return out;
    };
    Bridge().GetLeaderboards()->ShowLeaderboard("b");
    EXPECT_EQ(rows(), "leaderboard b: Player=900#1 p3=800#2 Dusk=700#3");
    // No category: the first the services keep scores of.
    Bridge().GetLeaderboards()->ShowLeaderboard("");
    EXPECT_EQ(rows(), "leaderboard a: p3=5#1");
    Bridge().GetAchievements()->ShowAchievements();
    EXPECT_EQ(rows(), "achievements : gc.wishes=0 gc.stars=50 gc.hoops=0 gc.secret=100");
    services.DismissView();
    EXPECT_EQ(rows(), " :");
    services.DismissView();  // nothing on show: nothing told
    EXPECT_EQ(told, (std::vector<std::string>{"leaderboard", "leaderboard", "achievements", "closed"}));
    services.SetViewPresenter(nullptr);
}

TEST_F(GameCenterTest, AnswersForABridgeThatWentAwayAreDropped) {
    Bridge().Authenticate();
    Bridge().RetrieveHighScores("board", false, 1, 10, 0);
    m_bridge.reset();
    Turn();  // must not reach the deleted bridge
    Turn();
    EXPECT_EQ(QirLocalPlayerServices::Default().GetPendingCount(), 0);
}

}  // namespace
