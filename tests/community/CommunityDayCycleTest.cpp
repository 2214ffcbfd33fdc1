// A day of the daily community level played against a community backend on
// this machine: the backend checks every signed query and answers from its
// own day record. Refresh, two games as team metal, the next day's refresh
// that settles the day played, and the reward collected.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include "AnswerWait.h"
#include "CommunityFixture.h"
#include "CommunityGoalService.h"
#include "DailyGoalService.h"
#include "DailyLevelService.h"
#include "LoopbackHttpsServer.h"
#include "NuvHttpTransfer.h"
#include "NuvMainRunLoop.h"

using namespace commtest;

namespace {

// The backend: today's level, the teams' scores and the challenge.
class CommunityBackend {
public:
    vtest::Reply Answer(const vtest::Received& request) {
        // The lock covers the day record, the challenge score and the log together, so a day
        // change through NextDay can't fall in the middle of an answer.
        std::lock_guard<std::mutex> guard(m_lock);
        const std::string prefix = "/api-v1/ZOV2/get/";
        if (request.path.compare(0, prefix.size(), prefix) != 0) return {404, "{}"};
        std::string rest = request.path.substr(prefix.size());
        const size_t mark = rest.find('?');
        // Without a '?' the mark is npos, and substr then takes the whole rest as the name. The
        // query stays empty and no signature is looked for.
        const std::string what = rest.substr(0, mark);
        std::string query;
        // The signature is checked before anything is logged or counted, so a refused query gets
        // 403 and leaves neither a log line nor a score.
        if (mark != std::string::npos && !DecodeQuery(rest.substr(mark + 1), query)) return {403, "{}"};
        log.push_back(what + (query.empty() ? "" : "?" + query));
        if (what == "day") return {200, Day(query)};
        if (what == "goal")
            return {
                200,
                R"({"ResponseObject":{"id":5,"remaining_time":7200,"date":"2026-12-13","reward_rainbow":40,)"
                R"("type":"JumpHoops","scope":"SinglePlay","target_value":12}})"};
        if (what == "challenge") {
            const size_t score = query.find("&score=");
            // The score is added before the answer is written, so the poster sees its own hoops:
            // 900 and a post of 3 answer 903. The 7 is the length of "&score=".
            if (score != std::string::npos) m_challenge += std::stoi(query.substr(score + 7));
            return {200, R"({"ResponseObject":{"id":"c1","community_target":1000,"community_score":)" +
                             std::to_string(m_challenge) + R"(,"reward_rainbow":30,"stat_id":"jump_hoop"}})"};
        }
        return {404, "{}"};
    }
    // Ends the day: today's totals move to yesterday before the new day, with the next id and no
    // scores, takes their place. From then on Day can settle the old one.
    void NextDay() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_yesterday = m_today;
        m_today = {m_today.id + 1, 0, 0};
    }
    // One line for each request that passed the signature check, in order of arrival and with its
    // query in plain text. Unknown names are logged too, before their 404.
    std::vector<std::string> log;

private:
    struct DayScores {
        int id;
        long long rainbow, metal;
    };
    // Writes a finished day as the answers carry it. The date comes from the id: 300 - 298 = 2
    // gives 2026-12-12, and 301 gives 2026-12-13. Only ids from 298 to 307 leave the single digit
    // this needs.
    static std::string Record(const DayScores& day) {
        return "{\"id\":" + std::to_string(day.id) + ",\"date\":\"2026-12-1" + std::to_string(day.id - 298) +
               "\",\"rainbow_score\":" + std::to_string(day.rainbow) +
               ",\"metal_score\":" + std::to_string(day.metal) + ",\"reward\":250}";
    }
    // Called with m_lock already held by Answer. It must not lock again, since std::mutex is not
    // recursive.
    std::string Day(const std::string& query) {
        // A post adds the score to the faction's total of today.
        const size_t faction = query.find("&faction=");
        if (faction != std::string::npos) {
            // stoll stops at the first character that is no digit, so
            // "400&last_participation_id=-1" reads as 400.
            const long long score = std::stoll(query.substr(query.find("&score=") + 7));
            (query.compare(faction + 9, 5, "metal") == 0 ? m_today.metal : m_today.rainbow) += score;
        }
        // The last participation id has to be the query's last parameter, because the number is
        // read from behind the last '='. It is -1 for a player who has not played a day yet.
        const int last = std::stoi(query.substr(query.rfind('=') + 1));
        // Rainbow gets 500 points on top of what was posted, so a fresh day reads 500 to 0 and
        // rainbow leads until metal posts more.
        std::string body = "{\"ResponseObject\":{\"seed\":4242,\"id\":\"" + std::to_string(m_today.id) +
                           "\",\"date\":\"2026-12-1" + std::to_string(m_today.id - 298) +
                           "\",\"rainbow_score\":" + std::to_string(m_today.rainbow + 500) +
                           ",\"metal_score\":" + std::to_string(m_today.metal) +
                           ",\"rainbow_total\":10,\"metal_total\":12,\"reward\":250,\"remaining_time\":3600";
        // Id 0 means that no day has ended yet, and both records are left out. The participation
        // record goes only to a player whose last day is the one just ended.
        if (m_yesterday.id > 0) {
            if (last == m_yesterday.id) body += ",\"last_participation_data\":" + Record(m_yesterday);
            body += ",\"yesterdays_data\":" + Record(m_yesterday);
        }
        return body + "}}";
    }

    std::mutex m_lock;
    DayScores m_today{300, 0, 0};
    DayScores m_yesterday{0, 0, 0};
    int m_challenge = 900;
};

class CommunityDayCycleTest : public CommunityOnlineTest {
protected:
    // Goes past CommunityTest::SetUp to ProfileTest's, because the former would already start the
    // game at a fixed address. Here the game can start only once the server has an address to
    // give.
    void SetUp() override {
        ProfileTest::SetUp();
        m_pki = std::make_unique<vtest::TestPki>(m_tmp.path());
        m_server = std::make_unique<vtest::LoopbackHttpsServer>(*m_pki);
        m_server->SetResponder([this](const vtest::Received& request) { return m_backend.Answer(request); });
        // The game signs with the same salt and key that DecodeQuery checks with; with others each
        // signed query would get 403.
        StartOnline(m_server->Base(), kSalt, kKey);
    }
    void TearDown() override {
        // The game closes first so that no request outlives the server. The server goes next,
        // while m_backend, which its responder calls, still exists: as a later member m_backend
        // would otherwise be destroyed before it.
        StopOnline();
        m_server.reset();
        CommunityTest::TearDown();
    }

    std::unique_ptr<vtest::TestPki> m_pki;
    std::unique_ptr<vtest::LoopbackHttpsServer> m_server;
    CommunityBackend m_backend;
};

}  // namespace

TEST_F(CommunityDayCycleTest, ADayIsPlayedSettledAndItsRewardCollected) {
    Profile().SetTeam(GameProfile::TEAM_METAL);
    Unlocks().SetUnlocked(NuvString("community_goals"), true);
    DailyLevelService& daily = *Services().GetDailyLevelService();

    Services().RefreshAll();
    // The three answers are the day, the goal and the challenge. A failure ends this wait at once,
    // and since m_failures is not cleared, the later ones too.
    ASSERT_TRUE(AwaitAnswers(3)) << m_failures;
    EXPECT_EQ(daily.GetSeed(), 4242);
    EXPECT_STREQ(daily.GetId().c_str(), "300");
    // Rainbow is team 0 and leads 500 to 0.
    EXPECT_EQ(daily.GetLeadingTeam(), 0);
    EXPECT_EQ(Services().GetDailyGoalService()->GetGoalTargetValue(), 12);
    EXPECT_STREQ(Services().GetCommunityGoalService()->GetActive().id.c_str(), "c1");
    // Finished requests wait for the next late update.
    EXPECT_EQ(Services().GetFinishedRequestCount(), 3);
    Services().DeleteFinishedRequests();
    EXPECT_EQ(Services().GetFinishedRequestCount(), 0);

    PlayGame(400, 3);
    // Each game brings two answers, one to the day's post and one to the challenge. The second
    // game has no hoops, so its challenge request carries no score.
    ASSERT_TRUE(AwaitAnswers(2)) << m_failures;
    PlayGame(300, 0);
    ASSERT_TRUE(AwaitAnswers(2)) << m_failures;
    Services().DeleteFinishedRequests();
    EXPECT_EQ(daily.GetTeamScore(1), 700);
    EXPECT_EQ(Services().GetCommunityGoalService()->GetActive().currentValue, 903);
    // The first post made day 300 the last participation. That is why the first post below still
    // says -1 and the second says 300.
    EXPECT_EQ(m_store->GetInt("daily_service_last_participation_id"), 300);
    EXPECT_EQ(m_store->GetInt("daily_service_last_participation_team"), 1);
    EXPECT_FALSE(daily.IsRewardPending());

    // The next day metal has won day 300 (700 to 500).
    m_backend.NextDay();
    // The services read the time from g_now, so this takes them past the 3600 seconds that the day
    // had left.
    g_now += 24 * 3600;
    Services().RefreshAll();
    ASSERT_TRUE(AwaitAnswers(3)) << m_failures;
    EXPECT_TRUE(daily.IsNewLevel());
    EXPECT_STREQ(daily.GetId().c_str(), "301");
    EXPECT_TRUE(daily.IsRewardPending());
    EXPECT_EQ(daily.GetLastParticipationWinner(), 1);
    EXPECT_EQ(daily.GetYesterdaysWinner(), 1);
    const int coins = Profile().GetCurrency();
    daily.CollectParticipationReward();
    EXPECT_EQ(Profile().GetCurrency(), coins + 250);
    EXPECT_FALSE(daily.IsRewardPending());
    EXPECT_EQ(m_store->GetInt("daily_service_last_reward_claimed_id"), 300);

    // Three requests of the first refresh, two for each game and three of the next day's refresh
    // make ten.
    std::vector<std::string> expected = {
        "day?last_participation_id=-1",
        "goal",
        "challenge",
        "day?id=300&faction=metal&score=400&last_participation_id=-1",
        "challenge?id=c1&score=3",
        "day?id=300&faction=metal&score=300&last_participation_id=300",
        "challenge",
        "day?last_participation_id=300",
        "goal",
        "challenge",
    };
    std::vector<std::string> got = m_backend.log;
    // Requests made together may arrive in any order.
    std::sort(expected.begin(), expected.end());
    // Sorting drops the order but keeps repeats, so a request sent once too often or too seldom
    // still shows.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

// A backend that answers a byte at a time: every request fails at the time
// limit and says so, instead of keeping the daily level waiting. The failures
// come long before the padding alone could have trickled in, so no other
// time-out (the requests' own is a minute) and no whole answer ended them.
TEST_F(CommunityDayCycleTest, ATricklingBackendFailsEveryRequestAtTheTimeLimit) {
    constexpr int kPadding = 300;  // bytes, at 100 ms each: 30 s
    // Takes the place of the responder from SetUp. The answer itself stays correct JSON; the
    // spaces behind it only make it long.
    m_server->SetResponder([this](const vtest::Received& request) {
        vtest::Reply reply = m_backend.Answer(request);
        reply.body += std::string(kPadding, ' ');
        reply.trickleMilliseconds = 100;
        return reply;
    });
    // The cap is a static setting, so it must be in place before the refresh and is set back to 0
    // below, or it would reach into later tests.
    NuvHttpTransfer::SetTimeLimitCap(0.5f);
    const auto start = std::chrono::steady_clock::now();
    Services().RefreshAll();
    const auto end = start + std::chrono::seconds(zovtest::kAnswerWaitSeconds);
    int failed = 0;
    // AwaitAnswers would stop at the first failure, so this loop waits for all three itself.
    // OnFailed ends each entry with a semicolon, and counting those gives the number of failures.
    while (failed < 3 && std::chrono::steady_clock::now() < end) {
        NuvMainRunLoop::RunOnce();
        failed = int(std::count(m_failures.begin(), m_failures.end(), ';'));
    }
    const long long tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    NuvHttpTransfer::SetTimeLimitCap(0.0f);
    EXPECT_EQ(failed, 3) << m_failures;
    EXPECT_EQ(m_completed, 0);
    EXPECT_LT(tookMs, kPadding * 100LL);
}
