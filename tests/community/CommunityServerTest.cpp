// The community backend of the game's server, met by the game's own community
// services (daily level, daily goal, community goal) over HTTPS: today's
// record with both teams (rivals on an embedded server), score posts and
// contributions (each counted as it arrives), the settlement of a day and its
// reward, and the refusals of queries that are not signed, not sound or
// beyond what one game can reach.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>

#include "AnswerWait.h"
#include "CommunityFixture.h"
#include "CommunityGoalService.h"
#include "CommunityRequestSigner.h"
#include "DailyGoalService.h"
#include "DailyLevelService.h"
#include "ZovLogCapture.h"
#include "ZovCommunityDays.h"
#include "ZovServer.h"

using namespace commtest;

namespace {

constexpr int64_t kToday = 1700000000 / 86400;  // 2023-11-14; the clock is 6400 s before its end
// The id the server gives that day: days are numbered from 2000-01-01 (day 1).
constexpr int64_t kTodayId = kToday - 10957 + 1;

class CommunityServerTest : public CommunityOnlineTest {
protected:
    void SetUp() override {}  // each test starts its server (embedded or not) first

    void StartWith(bool embedded) {
        ProfileTest::SetUp();
        g_now = 1700000000;
        ZovServerOptions options;
        options.dataFolder = m_tmp.path() + "/server";
        options.embedded = embedded;
        options.clock = [] { return g_now; };
        m_server = std::make_unique<ZovServer>(options);
        ASSERT_TRUE(m_server->Start());
        StartOnline(m_server->GetBaseAddress(), CommunityRequestSigner::kBuildSalt,
                    CommunityRequestSigner::kBuildKey);
    }
    void TearDown() override {
        if (!m_server) return;
        StopOnline();
        m_server.reset();
        CommunityTest::TearDown();
    }
    // As the fixture's, and the finished requests are deleted after.
    bool AwaitAnswers(int count) {
        const bool answered = CommunityOnlineTest::AwaitAnswers(count);
        Services().DeleteFinishedRequests();
        return answered;
    }
    bool RefreshAll() {
        Services().RefreshAll();
        return AwaitAnswers(3);
    }
    int64_t Count(const char* sql) {
        ZovStatement count = m_server->GetContext().storage.Prepare(sql);
        return count.Step() ? count.ColumnInt64(0) : -1;
    }
    // A GET of the community backend by hand, the query sent as it is.
    httplib::Result Get(const std::string& target) {
        httplib::SSLClient client("127.0.0.1", m_server->GetPort());
        client.set_ca_cert_path(m_server->GetCertificateAuthorityFile().c_str());
        client.set_url_encode(false);
        zovtest::WaitForAnswers(client);
        return client.Get(("/api-v1/ZOV2" + target).c_str());
    }
    static std::string Sign(const std::string& text, const char* key = CommunityRequestSigner::kBuildKey) {
        return CommunityRequestSigner::Sign(NuvString(text.c_str()), CommunityRequestSigner::kBuildSalt, key)
            .c_str();
    }
    DailyLevelService& Daily() { return *Services().GetDailyLevelService(); }
    CommunityGoalService& Goal() { return *Services().GetCommunityGoalService(); }

    std::unique_ptr<ZovServer> m_server;
};

TEST_F(CommunityServerTest, TodayOnAnEmbeddedServerHasTheRivalsOnBothTeams) {
    StartWith(true);
    ASSERT_TRUE(RefreshAll()) << m_failures;

    EXPECT_EQ(std::string(Daily().GetId().c_str()), std::to_string(kTodayId));
    EXPECT_STREQ(Daily().GetDate().c_str(), "2023-11-14");
    EXPECT_EQ(Daily().GetSeed(), ZovCommunityDays::SeedOf(kToday));
    EXPECT_EQ(Daily().GetRemainingSeconds(), 6400);
    EXPECT_EQ(Daily().GetReward(), ZovCommunityDays::kDayReward);
    for (int team = 0; team < 2; ++team) {
        EXPECT_GT(Daily().GetTeamScore(team), 0) << team;
        EXPECT_GT(Daily().GetTeamTotal(team), 0) << team;
    }
    // Yesterday was played by the rivals too, and is settled.
    EXPECT_EQ(Daily().GetYesterday().id, kTodayId - 1);
    EXPECT_GT(Daily().GetYesterday().teamScores[0] + Daily().GetYesterday().teamScores[1], 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM community_settlements"), 1);

    const DailyGoalService& dailyGoal = *Services().GetDailyGoalService();
    EXPECT_EQ(dailyGoal.GetId(), int(kToday));
    EXPECT_EQ(dailyGoal.GetExpirySeconds(), 6400);
    EXPECT_FALSE(dailyGoal.GetGoalType().empty());
    EXPECT_GT(dailyGoal.GetGoalTargetValue(), 0);

    EXPECT_STREQ(Goal().GetActive().id.c_str(), "1");
    EXPECT_EQ(Goal().GetActive().stat, CommunityGoalService::FindStat(NuvString("jump_hoop")));
    EXPECT_GT(Goal().GetActive().currentValue, 0) << "the rivals' shares of two days";

    // The rivals play a day once, however often it is asked about.
    const int64_t rainbow = Daily().GetTeamScore(0), goal = Goal().GetActive().currentValue;
    ASSERT_TRUE(RefreshAll()) << m_failures;
    EXPECT_EQ(Daily().GetTeamScore(0), rainbow);
    EXPECT_EQ(Goal().GetActive().currentValue, goal);
}

TEST_F(CommunityServerTest, PostsMoveTheTeamOnceAndTheSettledDayPaysOnce) {
    StartWith(false);
    Profile().SetTeam(GameProfile::TEAM_METAL);
    Unlocks().SetUnlocked(NuvString("community_goals"), true);
    ASSERT_TRUE(RefreshAll()) << m_failures;
    // A shared server has no rivals: nobody has played yet.
    EXPECT_EQ(Daily().GetTeamScore(0), 0);
    EXPECT_EQ(Daily().GetTeamScore(1), 0);
    EXPECT_EQ(Daily().GetYesterday().id, -1);
    EXPECT_EQ(Goal().GetActive().currentValue, 0);

    PlayGame(40, 3);
    ASSERT_TRUE(AwaitAnswers(2)) << m_failures;
    EXPECT_EQ(Daily().GetTeamScore(1), 40);
    EXPECT_EQ(Daily().GetTeamTotal(1), 1);
    EXPECT_EQ(Goal().GetActive().currentValue, 3);

    // Two players of the same team post the same score to the same day two
    // seconds apart (the same signed texts, as the requests name no player):
    // both games count, and both shares.
    PlayGame(25, 2);
    ASSERT_TRUE(AwaitAnswers(2)) << m_failures;
    g_now += 2;
    const std::string last = std::to_string(kTodayId);
    const httplib::Result other =
        Get("/get/day?" + Sign("id=" + last + "&faction=metal&score=25" + "&last_participation_id=" + last));
    const httplib::Result share = Get("/get/challenge?" + Sign("id=1&score=2"));
    ASSERT_TRUE(other && share);
    EXPECT_EQ(other->status, 200) << other->body;
    EXPECT_EQ(share->status, 200) << share->body;
    ASSERT_TRUE(RefreshAll()) << m_failures;
    EXPECT_EQ(Daily().GetTeamScore(1), 90);
    EXPECT_EQ(Daily().GetTeamTotal(1), 3);
    EXPECT_EQ(Goal().GetActive().currentValue, 7);

    // The next day: metal won 90 to 0; the reward is paid once.
    g_now += 86400;
    ASSERT_TRUE(RefreshAll()) << m_failures;
    EXPECT_EQ(std::string(Daily().GetId().c_str()), std::to_string(kTodayId + 1));
    EXPECT_TRUE(Daily().IsRewardPending());
    EXPECT_EQ(Daily().GetLastParticipation().id, kTodayId);
    EXPECT_EQ(Daily().GetLastParticipation().teamScores[1], 90);
    EXPECT_EQ(Daily().GetLastParticipationWinner(), 1);
    EXPECT_EQ(Daily().GetYesterdaysWinner(), 1);
    const int coins = Profile().GetCurrency();
    Daily().CollectParticipationReward();
    EXPECT_EQ(Profile().GetCurrency(), coins + ZovCommunityDays::kDayReward);

    ASSERT_TRUE(RefreshAll()) << m_failures;
    EXPECT_FALSE(Daily().IsRewardPending()) << "the game claims only a pending reward";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM community_settlements"), 1);
    EXPECT_EQ(Count("SELECT metal_score FROM community_settlements"), 90);

    // A game that ends after its day is over counts no more: the answer is
    // today's record and the settled day stays as it was.
    const httplib::Result late = Get(
        "/get/day?" + Sign("id=" + std::to_string(kTodayId) +
                           "&faction=rainbow&score=500&last_participation_id=" + std::to_string(kTodayId)));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 200);
    EXPECT_NE(late->body.find("\"id\":\"" + std::to_string(kTodayId + 1) + "\""), std::string::npos)
        << late->body;
    EXPECT_EQ(Count("SELECT rainbow_score FROM community_settlements"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM community_posts"), 3);
}

TEST_F(CommunityServerTest, AGoalReachedGivesWayToTheNext) {
    StartWith(false);
    Unlocks().SetUnlocked(NuvString("community_goals"), true);
    ASSERT_TRUE(RefreshAll()) << m_failures;
    const int target = Goal().GetActive().target;
    ASSERT_GT(target, 0);

    // One game that reaches the target: the answer is the next goal, and the
    // goal the player helped with waits for its reward.
    m_hub->RunStarted.Fire();
    for (int i = 0; i < target; ++i) m_hub->HoopJumped.Fire();
    m_hub->RunScore.Fire(0);
    ASSERT_TRUE(AwaitAnswers(1)) << m_failures;
    EXPECT_STREQ(Goal().GetServer().id.c_str(), "2");
    EXPECT_EQ(Goal().GetServer().currentValue, 0);
    EXPECT_TRUE(Goal().IsCompleted());
    Goal().ActivateServerGoal(false);
    EXPECT_EQ(Goal().GetActive().stat, CommunityGoalService::FindStat(NuvString("dash_star")));

    // A share of the new goal is capped by what one game dashes (a star a
    // step at most): above it the share is refused and adds nothing.
    const std::string above = std::to_string(ZovPlayLimits::kContacts + 1);
    const httplib::Result refused = Get("/get/challenge?" + Sign("id=2&score=" + above));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << refused->body;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM community_contributions WHERE goal = 2"), 0);
    const std::string most = std::to_string(ZovPlayLimits::kContacts);
    const httplib::Result counted = Get("/get/challenge?" + Sign("id=2&score=" + most));
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->status, 200) << counted->body;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM community_contributions WHERE goal = 2"), 1);
}

TEST_F(CommunityServerTest, QueriesNotSignedOrNotSoundAreRefusedAndChangeNothing) {
    StartWith(false);
    ASSERT_TRUE(RefreshAll()) << m_failures;
    httplib::SSLClient client("127.0.0.1", m_server->GetPort());
    client.set_ca_cert_path(m_server->GetCertificateAuthorityFile().c_str());
    client.set_url_encode(false);  // the game sends the signature as it is
    zovtest::WaitForAnswers(client);
    const std::string day = std::to_string(kTodayId);
    auto sign = [](const std::string& text, const char* key = CommunityRequestSigner::kBuildKey) {
        return std::string(
            CommunityRequestSigner::Sign(NuvString(text.c_str()), CommunityRequestSigner::kBuildSalt, key)
                .c_str());
    };
    struct Case {
        const char* name;
        std::string target;
        int status;
    };
    std::string tampered = sign("id=" + day + "&faction=metal&score=50&last_participation_id=-1");
    tampered[4] = tampered[4] == 'A' ? 'B' : 'A';
    const Case cases[] = {
        {"no query", "/get/day", 403},
        {"another key", "/get/day?" + sign("last_participation_id=-1", "x"), 403},
        {"tampered", "/get/day?" + tampered, 403},
        {"not base64", "/get/day?!!!!", 403},
        {"not a number", "/get/day?" + sign("last_participation_id=abc"), 400},
        {"not pairs", "/get/day?" + sign("last_participation_id"), 400},
        {"unknown faction",
         "/get/day?" + sign("id=" + day + "&faction=green&score=5&last_participation_id=-1"), 400},
        {"negative score",
         "/get/day?" + sign("id=" + day + "&faction=metal&score=-5&last_participation_id=-1"), 400},
        {"score beyond an int",
         "/get/day?" + sign("id=" + day + "&faction=metal&score=4294967295&last_participation_id=-1"), 400},
        {"score beyond one game",
         "/get/day?" + sign("id=" + day + "&faction=metal&score=" +
                            std::to_string(ZovPlayLimits::kCommunityScore + 1) + "&last_participation_id=-1"),
         400},
        {"the most an int holds",
         "/get/day?" + sign("id=" + day + "&faction=metal&score=2147483647&last_participation_id=-1"), 400},
        {"share beyond one game",
         "/get/challenge?" + sign("id=1&score=" + std::to_string(ZovPlayLimits::kGoalShare + 1)), 400},
        {"a day not begun",
         "/get/day?" +
             sign("id=" + std::to_string(kTodayId + 1) + "&faction=metal&score=5&last_participation_id=-1"),
         400},
        {"contribution unsigned", "/get/challenge?id=1&score=5", 403},
        {"goal id not a number", "/get/challenge?" + sign("id=c1&score=5"), 400},
    };
    for (const Case& c : cases) {
        const httplib::Result result = Get(c.target);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << c.name;
        EXPECT_NE(result->body.find("{\"error\":{\"code\":"), std::string::npos)
            << c.name << ": " << result->body;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM community_posts"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM community_contributions"), 0);

    // The most one game reaches still counts.
    const httplib::Result most =
        Get("/get/day?" + sign("id=" + day + "&faction=rainbow&score=" +
                               std::to_string(ZovPlayLimits::kCommunityScore) + "&last_participation_id=-1"));
    ASSERT_TRUE(most);
    EXPECT_EQ(most->status, 200) << most->body;
    EXPECT_EQ(Count("SELECT SUM(score) FROM community_posts"), ZovPlayLimits::kCommunityScore);

    // The game signing with another key is refused too: its refresh fails.
    CommunityConfig config = CommunityConfig::Get();
    config.key = "Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2Rr1Qq0Pp";
    CommunityConfig::Set(config);
    Services().GetDailyLevelService()->RequestUpdate();
    EXPECT_FALSE(AwaitAnswers(1));
    EXPECT_NE(m_failures.find("daily_level_service:"), std::string::npos);
}

// A game whose score no game reaches: the post is refused with a 4xx,
// the game reports the failed update and keeps the day's record it had.
TEST_F(CommunityServerTest, AScoreNoGameReachesIsRefusedAndTheGameKeepsItsRecord) {
    StartWith(true);
    Profile().SetTeam(GameProfile::TEAM_RAINBOW);
    ASSERT_TRUE(RefreshAll()) << m_failures;
    const int64_t rainbow = Daily().GetTeamScore(0), metal = Daily().GetTeamScore(1);
    const int games = Daily().GetTeamTotal(0);

    zovtest::LogCapture log;
    m_hub->RunCommunityScore.Fire(int(ZovPlayLimits::kCommunityScore + 1));
    EXPECT_FALSE(AwaitAnswers(1));
    EXPECT_EQ(m_failures.rfind("daily_level_service:", 0), 0u) << m_failures;
    EXPECT_NE(m_failures.find("bad request"), std::string::npos)
        << "the failure names the refusal: " << m_failures;
    EXPECT_TRUE(log.Contains("daily_level_service: the community backend did not take the request"));
    EXPECT_EQ(Daily().GetTeamScore(0), rainbow);
    EXPECT_EQ(Daily().GetTeamScore(1), metal);
    EXPECT_EQ(Daily().GetTeamTotal(0), games);
    EXPECT_EQ(std::string(Daily().GetId().c_str()), std::to_string(kTodayId));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM community_posts WHERE rival_index IS NULL"), 0);
}

}  // namespace
