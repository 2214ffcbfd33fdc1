#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../data/FileSystemFixture.h"
#include "LeaderboardManager.h"
#include "NuvMainRunLoop.h"
#include "NuvStringPool.h"
#include "OnlineClientFixture.h"
#include "QirEventsManager.h"
#include "QirGameCenter.h"
#include "QirGameCenterLeaderboards.h"
#include "QirLocalPlayerServices.h"
#include "QirProfileStore.h"
#include "ZovLeaderboards.h"

namespace {
using namespace vtest;
using LM = LeaderboardManager;

// Records the manager's hub events as "high:type:score", "updated", "failed".
struct HubLog {
    explicit HubLog(QirEventsManager& hub) : m_hub(hub) {
        hub.NewHighScore.AddMethod(this, &HubLog::OnHigh);
        hub.LeaderboardUpdated.AddMethod(this, &HubLog::OnUpdated);
        hub.LeaderboardUpdateFailed.AddMethod(this, &HubLog::OnFailed);
    }
    ~HubLog() {
        m_hub.NewHighScore.RemoveMethod(this, &HubLog::OnHigh);
        m_hub.LeaderboardUpdated.RemoveMethod(this, &HubLog::OnUpdated);
        m_hub.LeaderboardUpdateFailed.RemoveMethod(this, &HubLog::OnFailed);
    }
    void OnHigh(int type, int score) {
        events.push_back("high:" + std::to_string(type) + ":" + std::to_string(score));
    }
    void OnUpdated() { events.push_back("updated"); }
    void OnFailed() { events.push_back("failed"); }
    QirEventsManager& m_hub;
    std::vector<std::string> events;
};

std::vector<int> Scores(const LM& boards, int type) {
    std::vector<int> out;
    for (const LM::Entry& e : boards.GetEntries(type)) out.push_back(e.score);
    return out;
}

class LeaderboardListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_boards.SetServiceSource([] { return nullptr; });
        m_boards.SetGameCenterSource([] { return nullptr; });
    }
    QirEventsManager m_hub{nullptr};
    QirProfileStore m_store;
    LM m_boards{nullptr, &m_hub, &m_store};
};

TEST_F(LeaderboardListsTest, ThreeWishGameCommitsFourEntriesAndAnnouncesOnlyNewFirsts) {
    m_boards.SubmitScore(LM::SCORE_SINGLE_WISH, 500);
    m_boards.CommitScores(LM::SCORE_SINGLE_WISH);  // an earlier game's best
    HubLog log(m_hub);
    auto commitAll = [&] {
        for (int type = 0; type < 3; ++type) m_boards.CommitScores(type);
    };
    m_boards.SubmitScore(LM::SCORE_SINGLE_WISH, 300);
    EXPECT_EQ(m_boards.GetBestCommittedScore(LM::SCORE_SINGLE_WISH), 500);
    commitAll();
    m_boards.SubmitScore(LM::SCORE_SINGLE_WISH, 700);
    EXPECT_EQ(m_boards.GetBestScore(LM::SCORE_SINGLE_WISH), 700);
    EXPECT_EQ(m_boards.GetBestCommittedScore(LM::SCORE_SINGLE_WISH), 500);
    commitAll();
    m_boards.SubmitScore(LM::SCORE_SINGLE_WISH, 100);
    m_boards.SubmitScore(LM::SCORE_THREE_WISHES, 1100);
    commitAll();
    EXPECT_EQ(log.events, (std::vector<std::string>{"high:0:700", "high:1:1100"}));
    EXPECT_EQ(Scores(m_boards, LM::SCORE_SINGLE_WISH), (std::vector<int>{700, 500, 300, 100}));
    EXPECT_EQ(Scores(m_boards, LM::SCORE_THREE_WISHES), std::vector<int>{1100});
    // Only the latest submission of a type is the player's row of this run.
    m_boards.SetSelectedType(LM::SCORE_SINGLE_WISH);
    EXPECT_TRUE(m_boards.IsPlayerEntry(3));
    EXPECT_FALSE(m_boards.IsPlayerEntry(0));
    EXPECT_EQ(m_boards.GetEntryRank(2), 3);
    EXPECT_STREQ(m_boards.GetEntryName(0).c_str(), "[ID_LEADERBOARDS_YOU]");
}

TEST_F(LeaderboardListsTest, RetryAndResubmitReplaceOnlyUncommittedEntries) {
    m_boards.SubmitScore(LM::SCORE_SINGLE_WISH, 400);
    m_boards.CommitScores(LM::SCORE_SINGLE_WISH);
    m_boards.SubmitScore(LM::SCORE_SINGLE_WISH, 900);
    m_boards.SubmitScore(LM::SCORE_THREE_WISHES, 1500);
    for (int type = 0; type < 3; ++type) m_boards.RemoveUncommittedScores(type);
    EXPECT_EQ(Scores(m_boards, LM::SCORE_SINGLE_WISH), std::vector<int>{400});
    EXPECT_TRUE(m_boards.GetEntries(LM::SCORE_THREE_WISHES).empty());
    // A second submission before a commit replaces the first.
    m_boards.SubmitScore(LM::SCORE_SINGLE_WISH, 200);
    m_boards.SubmitScore(LM::SCORE_SINGLE_WISH, 250);
    EXPECT_EQ(Scores(m_boards, LM::SCORE_SINGLE_WISH), (std::vector<int>{400, 250}));
    HubLog log(m_hub);
    m_boards.CommitScores(LM::SCORE_SINGLE_WISH);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(LeaderboardListsTest, ProfileSlotsHoldTheBestTwentyCommittedScores) {
    m_boards.DeclareProfileValues();
    for (int i = 1; i <= 25; ++i) {
        m_boards.SubmitScore(LM::SCORE_SINGLE_WISH, i * 10);
        m_boards.CommitScores(LM::SCORE_SINGLE_WISH);
    }
    for (int score : {30, 10, 20}) {
        m_boards.SubmitScore(LM::SCORE_FOUR_WISHES, score);
        m_boards.CommitScores(LM::SCORE_FOUR_WISHES);
    }
    m_boards.SubmitScore(LM::SCORE_FOUR_WISHES, 99);  // uncommitted: not saved
    m_boards.SaveToProfile();
    EXPECT_EQ(m_store.GetInt("leaderboard_0_0_score"), 250);
    EXPECT_EQ(m_store.GetInt("leaderboard_0_19_score"), 60);
    EXPECT_EQ(m_store.GetInt("leaderboard_1_0_score"), -1);
    EXPECT_EQ(m_store.GetInt("leaderboard_2_0_score"), 30);
    EXPECT_EQ(m_store.GetInt("leaderboard_2_2_score"), 10);
    EXPECT_EQ(m_store.GetInt("leaderboard_2_3_score"), -1);
    EXPECT_EQ(m_store.GetInt("leaderboard_2_19_score"), -1);

    // Loading ignores values of 0 or less and sorts what it keeps.
    m_store.SetInt("leaderboard_1_0_score", 0);
    m_store.SetInt("leaderboard_1_4_score", 70);
    m_store.SetInt("leaderboard_1_7_score", 900);
    m_store.SetInt("leaderboard_1_9_score", -5);
    LM loaded(nullptr, &m_hub, &m_store);
    loaded.LoadFromProfile();
    EXPECT_EQ(Scores(loaded, LM::SCORE_THREE_WISHES), (std::vector<int>{900, 70}));
    EXPECT_EQ(Scores(loaded, LM::SCORE_FOUR_WISHES), (std::vector<int>{30, 20, 10}));
    EXPECT_EQ(loaded.GetBestCommittedScore(LM::SCORE_SINGLE_WISH), 250);

    // Cleared scores save as -1 and are dropped by the next load.
    loaded.ClearScores();
    loaded.SaveToProfile();
    loaded.LoadFromProfile();
    EXPECT_TRUE(loaded.GetEntries(LM::SCORE_SINGLE_WISH).empty());
}

TEST(LeaderboardNames, FollowFormWorldAndPeriod) {
    struct Case {
        int type, form, world, period;
        bool allTime;
        const char* name;
    } cases[] = {
        {1, LM::FORM_BACKEND, LM::WORLD_ICE, LM::PERIOD_DAILY, false, "ZOV2_ThreeWishes_IceWorld_Daily"},
        {1, LM::FORM_BACKEND, LM::WORLD_ICE, LM::PERIOD_DAILY, true, "ZOV2_ThreeWishes_IceWorld"},
        {0, LM::FORM_BACKEND, LM::WORLD_ALL, LM::PERIOD_WEEKLY, false, "ZOV2_SingleWish_AllWorlds_Weekly"},
        {2, LM::FORM_BACKEND, LM::WORLD_LAVA, LM::PERIOD_ALL_TIME, false, "ZOV2_FourWishes_LavaWorld"},
        {2, LM::FORM_GAME_CENTER, LM::WORLD_LAVA, LM::PERIOD_DAILY, false, "ZOV2_FourWishes"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(LM::BuildLeaderboardId(c.type, c.form, c.world, c.period, c.allTime).c_str(), c.name);
}

// The game's server takes posts and pages only for the boards the game names:
// every one the game builds, and none it does not.
TEST(LeaderboardNames, EveryBoardTheGameNamesIsOneTheServerTakes) {
    int names = 0;
    for (int type = 0; type < LM::SCORE_TYPE_COUNT; ++type)
        for (int world = 0; world < LM::WORLD_COUNT; ++world)
            for (int period : {LM::PERIOD_DAILY, LM::PERIOD_WEEKLY, LM::PERIOD_ALL_TIME})
                for (bool allTime : {false, true}) {
                    const NuvString name =
                        LM::BuildLeaderboardId(type, LM::FORM_BACKEND, world, period, allTime);
                    EXPECT_TRUE(ZovLeaderboards::IsGameBoard(name.c_str())) << name.c_str();
                    ++names;
                }
    EXPECT_EQ(names, 72);
    for (const char* other :
         {"ZOV2_FourWishes", "ZOV2_ThreeWishes_SkyWorld_AllTime", "ZOV2_ThreeWishes_SkyWorld_",
          "zov2_ThreeWishes_SkyWorld", "ZOV2_ThreeWishes_SkyWorld_Daily_Daily", "B", ""})
        EXPECT_FALSE(ZovLeaderboards::IsGameBoard(other)) << other;
}

TEST(FriendsBoard, TheTotalOvertakesFriendsAboveThePlayersRowOnly) {
    // user 1 is the player with 500 stored; ranks are 0-based on the board.
    const std::vector<VantryLeaderboardEntry> board = {
        {"ann", 4, 900, 0}, {"bob", 5, 700, 1}, {"cy", 6, 600, 2}, {"me", 1, 500, 3}, {"dee", 7, 100, 4}};
    struct Case {
        int64_t total;
        int rival;
    } cases[] = {
        {800, 1},   // beats cy and bob
        {650, 2},   // beats cy only
        {600, -1},  // a tie with cy does not overtake
        {550, -1},  // beats only the player's own old score
        {500, -1},  // not even that
        {5000, 0},  // the top row
    };
    for (const Case& c : cases) {
        int own = -1;
        EXPECT_EQ(LM::FindOvertakenFriend(board, 1, c.total, &own), c.rival) << c.total;
        EXPECT_EQ(own, 3);
    }
    EXPECT_EQ(LM::FindOvertakenFriend(board, 99, 5000), -1);              // the player is not on the board
    EXPECT_EQ(LM::FindOvertakenFriend({{"me", 1, 10, 0}}, 1, 5000), -1);  // fewer than two rows
}

// Posts and the friends board against the loopback backend.
class LeaderboardBackendTest : public OnlineClientFixture {
protected:
    void SetUp() override {
        OnlineClientFixture::SetUp();
        StartClient(Configuration(0xFFFFFFFFull), false);
        m_boards = new LM(nullptr, &m_hub, nullptr);
        m_boards->SetServiceSource([this] { return m_client->GetService<VantryLeaderboardService>(); });
        m_boards->SetGameCenterSource([] { return nullptr; });
    }
    void TearDown() override {
        delete m_boards;
        OnlineClientFixture::TearDown();
    }
    std::vector<std::string> Posted() {
        std::vector<std::string> out;
        for (size_t i = 0; i < m_server->RequestsFor("/leaderboards/post").size(); ++i) {
            NuvDataTree boards = Message("/leaderboards/post", i).FindChild("leaderboards");
            out.push_back(Text(boards, "name") + "=" + Text(boards, "score"));
        }
        std::sort(out.begin(), out.end());  // transfers may overtake each other
        return out;
    }
    QirEventsManager m_hub{nullptr};
    LM* m_boards = nullptr;
};

TEST_F(LeaderboardBackendTest, ScoresArePostedToTheWorldAndAllWorldsOnlyWhenLoggedIn) {
    m_boards->SubmitScore(LM::SCORE_SINGLE_WISH, 640);  // logged out: kept locally only
    Settle();
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(m_boards->GetBestScore(LM::SCORE_SINGLE_WISH), 640);

    LogInDevice();
    m_boards->SubmitBestScore(LM::SCORE_FOUR_WISHES);  // empty list: nothing
    m_boards->SubmitScore(LM::SCORE_THREE_WISHES, 1800);
    m_boards->SubmitBestScore(LM::SCORE_SINGLE_WISH);
    WaitFor("/leaderboards/post", 3);
    EXPECT_EQ(Posted(),
              (std::vector<std::string>{"ZOV2_SingleWish_AllWorlds=640", "ZOV2_ThreeWishes_AllWorlds=1800",
                                        "ZOV2_ThreeWishes_SkyWorld=1800"}));

    m_boards->RegisterLeaderboards();
    const auto& registered = m_client->GetService<VantryLeaderboardService>()->GetRegisteredLeaderboards();
    EXPECT_EQ(registered.size(), 12u);
    EXPECT_EQ(registered.count("ZOV2_FourWishes_LavaWorld"), 1u);
    EXPECT_EQ(registered.at("ZOV2_SingleWish_AllWorlds"), (std::pair<int32_t, int32_t>{0, 1}));
}

TEST_F(LeaderboardBackendTest, FriendsBoardIsReplacedOnlyBySuccessfulAnswers) {
    LogInDevice();
    m_server->Script("/leaderboards/get",
                     Reply{200, R"({"leaderboard":[{"user_id":"4","score":"900","alias":"ann","rank":"0"},)"
                                R"({"user_id":"1","score":"500","alias":"me","rank":"1"}]})"});
    m_server->Script("/leaderboards/get", Reply{200, ErrorReply(40400)});
    m_boards->RequestTopScores();
    WaitFor("/leaderboards/get", 1);
    NuvDataTree sent = Message("/leaderboards/get").FindChild("leaderboards");
    EXPECT_EQ(Text(sent, "name"), "ZOV2_ThreeWishes_AllWorlds");
    EXPECT_EQ(Text(sent, "type"), "user_and_friends");
    EXPECT_EQ(Text(sent, "max_results"), "20");
    ASSERT_EQ(m_boards->GetFriendsBoard().size(), 2u);
    m_boards->RequestTopScores();
    WaitFor("/leaderboards/get", 2);
    ASSERT_EQ(m_boards->GetFriendsBoard().size(), 2u);
    EXPECT_STREQ(m_boards->GetFriendsBoard()[1].alias.c_str(), "me");
}

// The popup's query of the player-services stand-in, with other players'
// scores in its store.
class LeaderboardPlayerServicesTest : public filetest::MountedTree {
protected:
    void SetUp() override {
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        filetest::MountedTree::SetUp();
        NuvFileSystem::AddSearchPath("fs:");
        mkdir((bundle + "/sandbox").c_str(), 0755);
        QirLocalPlayerServices::Default().Reset();
    }
    void TearDown() override {
        m_boards.reset();
        m_bridge.reset();
        QirLocalPlayerServices::Default().Reset();
        filetest::MountedTree::TearDown();
    }
    // Players p1..pN score N..1; the local player is placed at rank.
    void Start(int players, int rank, const char* config = "{}") {
        std::ofstream(bundle + "/sandbox/player_services_config.json") << config;
        std::ofstream store(docs + "/player_services.json");
        store << R"({"achievements":{},"scores":[)";
        for (int i = 1; i <= players; ++i) {
            const bool me = i == rank;
            store << (i > 1 ? "," : "") << R"({"category":"ZOV2_ThreeWishes","player_id":")"
                  << (me ? std::string("local_player") : "p" + std::to_string(i)) << R"(","value":")"
                  << (players - i + 1) * 10 << "\"}";
        }
        store << "]}";
        store.close();
        QirLocalPlayerServices::Default().Reset();
        m_bridge.reset(new QirGameCenter());
        m_bridge->Authenticate();
        Turns();
        m_boards.reset(new LM(nullptr, &m_hub, nullptr));
        m_boards->SetServiceSource([] { return nullptr; });
        m_boards->SetGameCenterSource([this] { return m_bridge.get(); });
        m_boards->SetSelectedContext(LM::CONTEXT_GAME_CENTER);
    }
    void Turns() {
        for (int i = 0; i < 4; ++i) NuvMainRunLoop::RunOnce();
    }
    QirEventsManager m_hub{nullptr};
    std::unique_ptr<QirGameCenter> m_bridge;
    std::unique_ptr<LM> m_boards;
};

TEST_F(LeaderboardPlayerServicesTest, RowsStartTenAboveThePlayerOrAtTheTop) {
    struct Case {
        int players, rank, firstRank, rows;
    } cases[] = {{30, 5, 1, 20}, {300, 250, 240, 20}};
    for (const Case& c : cases) {
        Start(c.players, c.rank);
        HubLog log(m_hub);
        m_boards->RequestGameCenterLeaderboard();
        Turns();
        EXPECT_EQ(log.events, std::vector<std::string>{"updated"}) << c.rank;
        EXPECT_EQ(m_boards->GetGameCenterPlayerRank(LM::SCORE_THREE_WISHES), c.rank);
        EXPECT_EQ(m_boards->GetGameCenterTotal(LM::SCORE_THREE_WISHES), c.players);
        ASSERT_EQ(m_boards->GetSelectedEntryCount(), c.rows) << c.rank;
        EXPECT_EQ(m_boards->GetEntryRank(0), c.firstRank);
        EXPECT_TRUE(m_boards->IsPlayerEntry(c.rank - c.firstRank));
        EXPECT_EQ(m_boards->GetPendingGameCenterSteps(), 0);
    }
}

// The popup's period picks the rows: scores stored without a time count for
// all time only; a score reported now is today's too.
TEST_F(LeaderboardPlayerServicesTest, TheSelectedPeriodPicksTheRows) {
    Start(3, 2);
    m_bridge->GetLeaderboards()->ReportScore("ZOV2_ThreeWishes", 5);
    struct Case {
        int period;
        std::vector<int> scores;
    };
    const Case cases[] = {{LM::PERIOD_ALL_TIME, {30, 20, 10}},
                          {LM::PERIOD_DAILY, {5}},
                          {LM::PERIOD_WEEKLY, {5}},
                          {LM::PERIOD_ALL_TIME, {30, 20, 10}}};
    for (const Case& c : cases) {
        m_boards->SetSelectedPeriod(c.period);
        m_boards->RequestGameCenterLeaderboard();
        Turns();
        std::vector<int> scores;
        for (int row = 0; row < m_boards->GetSelectedEntryCount(); ++row)
            scores.push_back(m_boards->GetEntryScore(row));
        EXPECT_EQ(scores, c.scores) << c.period;
    }
    EXPECT_FALSE(m_boards->IsPlayerEntry(0));
    EXPECT_TRUE(m_boards->IsPlayerEntry(1));
}

TEST_F(LeaderboardPlayerServicesTest, FailedQueriesReportFailure) {
    Start(10, 3, R"({"queries_fail": "true"})");
    HubLog log(m_hub);
    m_boards->RequestGameCenterLeaderboard();
    Turns();
    EXPECT_EQ(log.events, std::vector<std::string>{"failed"});
    EXPECT_EQ(m_boards->GetPendingGameCenterSteps(), 0);
    // Without the services the query fails at once.
    m_boards->SetGameCenterSource([] { return nullptr; });
    m_boards->RequestGameCenterLeaderboard();
    EXPECT_EQ(log.events, (std::vector<std::string>{"failed", "failed"}));
    EXPECT_EQ(m_boards->GetEntryRank(3), 4);
    EXPECT_EQ(m_boards->GetEntryScore(0), -1);
}

}  // namespace
