// The community services: the signed queries, the answer readers, the daily
// level's records, winners and reward, the daily goal's time and the
// community goal's transitions and contribution.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "CommunityFixture.h"
#include "CommunityGoalService.h"
#include "DailyGoalService.h"
#include "DailyLevelService.h"
#include "NuvAnalyticsSink.h"
#include "NuvDigest.h"
#include "QirLinuxKeyValueFile.h"
#include "QirMicroGoalsManager.h"
#include "QirWorldDefinition.h"
#include "ZOV2AnalyticsEventTracker.h"

using namespace commtest;

namespace {

// A day record answer; fields named in drop are left out.
std::string Day(const std::string& id, long long rainbow, long long metal, const std::string& last = "",
                const std::string& yesterday = "", const std::string& drop = "") {
    // Each value is a ready piece of JSON, so texts bring their own quotes and numbers stay bare.
    // The id goes out as a quoted text here, while Record() below writes it as a bare number.
    std::string fields[][2] = {{"seed", "77"},
                               {"id", "\"" + id + "\""},
                               {"date", "\"2026-12-13\""},
                               {"rainbow_score", std::to_string(rainbow)},
                               {"metal_score", std::to_string(metal)},
                               {"rainbow_total", "3"},
                               {"metal_total", "4"},
                               {"reward", "500"},
                               {"remaining_time", "3600"}};
    std::string body;
    for (auto& f : fields) {
        // The field's name is looked for inside drop, so one drop text can name several fields. An
        // empty drop contains no name and keeps the full record.
        if (drop.find(f[0]) != std::string::npos) continue;
        // The comma depends on what has been written so far, not on the index, so dropping the
        // first field ("seed") doesn't leave a comma at the front.
        body += (body.empty() ? "" : ",") + ("\"" + f[0] + "\":" + f[1]);
    }
    // Both records are inserted as raw JSON objects, as Record() builds them. An empty text leaves
    // the field out altogether, which is how a test says that no such day exists.
    if (!last.empty()) body += ",\"last_participation_data\":" + last;
    if (!yesterday.empty()) body += ",\"yesterdays_data\":" + yesterday;
    return "{\"ResponseObject\":{" + body + "}}";
}

// One past day, as it stands under last_participation_data or yesterdays_data. Nothing ties its id
// to the enclosing Day(), so a test must choose both to fit.
std::string Record(int id, long long rainbow, long long metal, int reward = 250,
                   const char* date = "2026-12-12") {
    return "{\"id\":" + std::to_string(id) + ",\"date\":\"" + date +
           "\",\"rainbow_score\":" + std::to_string(rainbow) + ",\"metal_score\":" + std::to_string(metal) +
           ",\"reward\":" + std::to_string(reward) + "}";
}

// Feeds answers to the daily level service directly, with no request sent. Daily() asks Services()
// at each call, so a test can go on using it after Restart() or Start(), where a kept reference
// might be stale.
class DailyLevelTest : public CommunityTest {
protected:
    DailyLevelService& Daily() { return *Services().GetDailyLevelService(); }
    // The temporary Json lives until the end of the full expression, so its tree is valid for the
    // whole HandleResponse() call but must not be used after it.
    bool Answer(const std::string& json) { return Daily().HandleResponse(Json(json).tree); }
};

}  // namespace

TEST(CommunitySigner, TheBackendDecodesEveryQuery) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty text", ""},
        // The first byte of the text equals the key's: the scrambled query starts with a zero byte.
        {"zero byte after scrambling", std::string("p") + "id=1"},
        {"daily level post", "id=301&faction=metal&score=12345&last_participation_id=-1"},
    };
    for (const Case& c : cases) {
        const NuvString signature = ComputeRequestSignature(NuvString(c.text.c_str()), kSalt, kKey);
        std::string plain, scrambled;
        EXPECT_TRUE(DecodeQuery(signature.c_str(), plain, &scrambled)) << c.name;
        EXPECT_EQ(plain, c.text) << c.name;
        // The 32 extra bytes are the hex digits of the MD5 digest. For "pid=1" that makes 5 + 32 =
        // 37 bytes. Code that took the length from a terminating zero would stop at once there,
        // because the first scrambled byte is zero.
        EXPECT_EQ(scrambled.size(), c.text.size() + 32) << c.name << ": encoded over its full length";
    }
    std::string scrambled;
    std::string plain;
    // Proves that the case above really meets a zero byte: 'p' XOR the key's first character gives
    // 0. If kKey ever began with another letter, that case would still pass but no longer test
    // this, and the check below would tell.
    DecodeQuery(ComputeRequestSignature(NuvString("pid=1"), kSalt, kKey).c_str(), plain, &scrambled);
    EXPECT_EQ(scrambled[0], '\0');
    // The empty text signs the digest of the salt alone.
    std::string digest = Md5Hex(kSalt);
    // With no text the scrambled query is just the digest XORed with the key, built here by hand.
    // The loop reads one key character for each of the 32 digest characters, so kKey must be at
    // least that long.
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = char(digest[i] ^ kKey[i]);
    NuvString expected;
    NuvBase64Encode(expected, digest.data(), digest.size());
    EXPECT_STREQ(ComputeRequestSignature(NuvString(""), kSalt, kKey).c_str(), expected.c_str());
}

TEST(CommunityResponseFields, NumbersAreReadFromTheStartOfTheText) {
    // The values are numbers written as texts, except d, which is a bare number above the range of
    // a 32-bit int.
    Json json(R"({"o":{"a":"12abc","b":"  -7","c":"x","d":9876543210,"e":"-1","s":"text"}})");
    const NuvParseTreeNode* o = json.tree.GetRoot()->FindChild("o");
    struct Case {
        const char* field;
        long long expected;
    };
    for (const Case& c : {Case{"a", 12}, Case{"b", -7}, Case{"c", 0}, Case{"e", -1}}) {
        // Starts at a value no case expects, so a reader that returned true without writing would
        // be noticed. The text "x" has no digits at its start and still counts as read, with the
        // value 0.
        int value = 99;
        EXPECT_TRUE(GetResponseInt(o, c.field, value));
        EXPECT_EQ(value, c.expected) << c.field;
    }
    int64_t wide = 0;
    EXPECT_TRUE(GetResponseInt64(o, "d", wide));
    EXPECT_EQ(wide, 9876543210LL);
    // A missing field returns false and leaves the caller's variable alone, so a default set
    // before the call survives.
    int kept = 5;
    NuvString text("before");
    EXPECT_FALSE(GetResponseInt(o, "missing", kept));
    EXPECT_FALSE(GetResponseString(o, "missing", text));
    EXPECT_EQ(kept, 5);
    EXPECT_STREQ(text.c_str(), "before");
    EXPECT_TRUE(GetResponseString(o, "s", text));
    EXPECT_STREQ(text.c_str(), "text");
}

// A team change is logged as joining the leader or not by today's scores of
// the player's daily level.
TEST_F(DailyLevelTest, ATeamChangeIsJudgedByTodaysScores) {
    struct Case {
        long long rainbow, metal;
        const char* joinedLeader;
    };
    // The player moves from rainbow to metal in each case, so only 300 to 700 means joining the
    // leader. At 500 to 500 nobody leads, and the value logged is "0".
    const Case cases[] = {{300, 700, "1"}, {700, 300, "0"}, {500, 500, "0"}};
    ZOV2AnalyticsEventTracker tracker;
    tracker.SetProfile(&Profile());
    tracker.Start(m_hub.get());
    // The sink is reached through static calls and so is shared by the tests of the process.
    // Recording is switched off again at the end to keep later tests from adding to it.
    NuvAnalyticsSink::SetRecording(true);
    for (const Case& c : cases) {
        // The scores must be in place before the event fires, since the tracker judges the change
        // by what the daily level holds at that moment.
        ASSERT_TRUE(Answer(Day("301", c.rainbow, c.metal)));
        m_hub->TeamChanged.Fire(GameProfile::TEAM_RAINBOW, GameProfile::TEAM_METAL);
        ASSERT_FALSE(NuvAnalyticsSink::GetRecords().empty());
        // Records pile up over the cases, so the newest one belongs to the change just fired.
        const NuvAnalyticsRecord& logged = NuvAnalyticsSink::GetRecords().back();
        EXPECT_EQ(logged.name, "change_to_inferno") << c.rainbow << ":" << c.metal;
        EXPECT_EQ(logged.Get("v"), c.joinedLeader) << c.rainbow << ":" << c.metal;
    }
    NuvAnalyticsSink::SetRecording(false);
}

TEST_F(DailyLevelTest, AnswersAreReadInOrderAndRejectedAtTheFirstMissingField) {
    // Day() sends remaining_time 3600, which reads as "01:00:00", and metal_total 4, the total of
    // team 1.
    ASSERT_TRUE(Answer(Day("301", 10, 20)));
    EXPECT_TRUE(Daily().IsUpdated());
    EXPECT_TRUE(Daily().IsNewLevel());
    EXPECT_EQ(Daily().GetSeed(), 77);
    EXPECT_EQ(Daily().GetTeamScore(1), 20);
    EXPECT_EQ(Daily().GetTeamTotal(1), 4);
    EXPECT_STREQ(Daily().GetRemainingTimeText().c_str(), "01:00:00");

    // The same id again: the level stays as the player saw it.
    Daily().SetViewed(true);
    ASSERT_TRUE(Answer(Day("301", 11, 20)));
    EXPECT_TRUE(Daily().IsViewed());

    struct Case {
        const char* name;
        std::string json;
    };
    // The last two differ in how far the reader gets: without the seed it stops at once, while
    // without the reward it has already stored the id and the scores of day 303.
    const Case rejected[] = {
        {"no ResponseObject", "{\"other\":{}}"},
        {"no seed", Day("302", 1, 2, "", "", "seed")},
        {"reward missing mid-way", Day("303", 5, 6, "", "", "reward")},
    };
    // A rejected answer is not rolled back. After the loop the service holds id 303 and rainbow
    // score 5 although HandleResponse() returned false, so callers can't take false to mean that
    // nothing changed.
    for (const Case& c : rejected) EXPECT_FALSE(Answer(c.json)) << c.name;
    // Fields before the missing one keep their new values.
    EXPECT_STREQ(Daily().GetId().c_str(), "303");
    EXPECT_EQ(Daily().GetTeamScore(0), 5);
    EXPECT_FALSE(Daily().IsRewardPending());
}

TEST_F(DailyLevelTest, PostsAreSignedForThePlayersTeamAndKeepTheBestTwentyScores) {
    ASSERT_TRUE(Answer(Day("301", 0, 0)));
    Profile().SetTeam(GameProfile::TEAM_METAL);
    // Team 1 is written as metal and team 0 as rainbow. The -1 at the end means that the player
    // has taken part in no day yet.
    EXPECT_STREQ(Daily().GetPostQuery(1, 12345).c_str(),
                 "id=301&faction=metal&score=12345&last_participation_id=-1");
    // Scores go out as the unsigned value of their 32 bits.
    EXPECT_STREQ(Daily().GetPostQuery(0, -1).c_str(),
                 "id=301&faction=rainbow&score=4294967295&last_participation_id=-1");
    // The scores run from 100 to 120, one more than the list holds. The lowest, 100, falls out,
    // which leaves 120 in front and 101 at the back. No answer comes in between, so the
    // participation in day 301 is noted when the score is fired.
    for (int i = 0; i < 21; ++i) m_hub->RunCommunityScore.Fire(100 + i);
    EXPECT_EQ(Daily().GetLastParticipationId(), 301);
    EXPECT_EQ(Daily().GetLastParticipationTeam(), 1);
    EXPECT_STREQ(Daily().GetRefreshQuery().c_str(), "last_participation_id=301");
    ASSERT_EQ(Daily().GetScores().size(), 20u);
    EXPECT_EQ(Daily().GetScores().front().score, 120);
    EXPECT_EQ(Daily().GetScores().back().score, 101);

    // Saved and loaded again; the free slots are skipped.
    Restart();
    EXPECT_EQ(Services().GetDailyLevelService()->GetScores().size(), 20u);
    EXPECT_EQ(Services().GetDailyLevelService()->GetLastParticipationId(), 301);

    // No team chosen: nothing is posted.
    Profile().SetTeam(GameProfile::TEAM_NONE);
    // 999 would beat every stored score, so a front entry that is still 120 shows that the score
    // wasn't even kept locally.
    m_hub->RunCommunityScore.Fire(999);
    EXPECT_EQ(Services().GetDailyLevelService()->GetScores().front().score, 120);
}

// The level id is saved as a number; a save that holds it as text (an older
// build's) reads as the same level.
TEST_F(DailyLevelTest, TheLevelIdIsSavedAsANumberAndTextSavesStillRead) {
    ASSERT_TRUE(Answer(Day("301", 10, 20)));
    Restart();
    int kind = -1;
    ASSERT_TRUE(m_store->GetStorage()->FindStoredKind("daily_service_id", kind));
    EXPECT_EQ(kind, QirLinuxStoredValue::KIND_INTEGER);
    EXPECT_STREQ(Daily().GetId().c_str(), "301");

    // Replaces the stored number with a text under the same key. Start() then loads the services
    // from the edited store.
    m_store->GetStorage()->SetString("daily_service_id", "215");
    m_store->GetStorage()->Synchronise();
    Start();
    EXPECT_STREQ(Daily().GetId().c_str(), "215");
    // The viewed mark tests the comparison of ids: had the text "215" been read as anything but
    // the answer's id, the answer would count as a new level and clear the mark.
    Daily().SetViewed(true);
    ASSERT_TRUE(Answer(Day("215", 1, 2)));
    EXPECT_TRUE(Daily().IsViewed()) << "the same level as the one saved";
}

TEST_F(DailyLevelTest, WinnersLeadersAndThePendingReward) {
    Profile().SetTeam(GameProfile::TEAM_METAL);
    // With no scores and no past day, the share is an even 0.5, and both the leader and the winner
    // are 2, the value for neither team.
    ASSERT_TRUE(Answer(Day("300", 0, 0)));
    EXPECT_FLOAT_EQ(Daily().GetRainbowFraction(), 0.5f);
    EXPECT_EQ(Daily().GetLeadingTeam(), 2);
    EXPECT_EQ(Daily().GetLastParticipationWinner(), 2);
    m_hub->RunCommunityScore.Fire(10);  // takes part in day 300 as metal

    struct Case {
        const char* name;
        std::string day;
        int leading, winner, yesterday;
        bool pending;
    };
    // The reward is pending only when the record is complete, its id is the day last played (300)
    // and today is a later day. Winning isn't required: in the third case rainbow won 9 to 1
    // against the metal player, and the reward still waits. An incomplete record makes the winner
    // 2 but doesn't reject the answer. Where yesterday's record is absent its winner goes back to
    // 2, so nothing is carried over from the case before.
    const Case cases[] = {
        {"settled, metal won", Day("301", 7, 3, Record(300, 1, 9), Record(300, 1, 9)), 0, 1, 1, true},
        {"a tie is the player's win", Day("301", 5, 5, Record(300, 4, 4), Record(300, 4, 4)), 2, 1, 2, true},
        {"today tied, the last day decides", Day("301", 5, 5, Record(300, 9, 1), Record(300, 9, 1)), 0, 0, 0,
         true},
        {"another day settled", Day("301", 1, 2, Record(299, 1, 9)), 1, 1, 2, false},
        {"still the day played", Day("300", 1, 2, Record(300, 1, 9)), 1, 1, 2, false},
        {"incomplete record", Day("301", 1, 2, "{\"id\":300}"), 1, 2, 2, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Answer(c.day)) << c.name;
        EXPECT_EQ(Daily().GetLeadingTeam(), c.leading) << c.name;
        EXPECT_EQ(Daily().GetLastParticipationWinner(), c.winner) << c.name;
        EXPECT_EQ(Daily().GetYesterdaysWinner(), c.yesterday) << c.name;
        EXPECT_EQ(Daily().IsRewardPending(), c.pending) << c.name;
    }

    // Collecting a lost day pays nothing; a won one pays once.
    ASSERT_TRUE(Answer(Day("301", 5, 5, Record(300, 9, 1, 250))));
    const int coins = Profile().GetCurrency();
    Daily().CollectParticipationReward();
    EXPECT_EQ(Profile().GetCurrency(), coins);
    EXPECT_EQ(Daily().GetLastRewardClaimedId(), 300);
    ASSERT_TRUE(Answer(Day("301", 5, 5, Record(300, 1, 9, 250))));
    EXPECT_FALSE(Daily().IsRewardPending()) << "claimed already";
}

// The hub hears of a claimed reward only for a day the player's team won,
// and only at its first claim.
TEST_F(DailyLevelTest, AClaimedWinIsAnnouncedOnceWithThePlayersTeam) {
    struct Listener {
        std::vector<int> teams;
        void OnCollected(int team) { teams.push_back(team); }
    } listener;
    // The hub is given a pointer to a local object, so the method is removed at the end, before
    // the listener goes out of scope.
    m_hub->ParticipationRewardCollected.AddMethod(&listener, &Listener::OnCollected);
    Profile().SetTeam(GameProfile::TEAM_METAL);

    // No score is fired in this test: the day collected is the one in the answer's record.
    ASSERT_TRUE(Answer(Day("301", 5, 5, Record(300, 9, 1))));  // rainbow won day 300
    Daily().CollectParticipationReward();
    EXPECT_TRUE(listener.teams.empty()) << "a lost day";

    ASSERT_TRUE(Answer(Day("302", 5, 5, Record(301, 1, 9, 400))));  // metal won day 301
    // Read after the lost day was collected, so the difference of 400 can only come from day 301.
    // The second call finds that day claimed and neither pays nor announces it.
    const int coins = Profile().GetCurrency();
    Daily().CollectParticipationReward();
    Daily().CollectParticipationReward();
    EXPECT_EQ(listener.teams, std::vector<int>{GameProfile::TEAM_METAL});
    EXPECT_EQ(Profile().GetCurrency(), coins + 400) << "paid once";
    m_hub->ParticipationRewardCollected.RemoveMethod(&listener, &Listener::OnCollected);
}

// Amounts from the backend and the scripts: a balance stays in [0, INT_MAX],
// a negative grant or spend changes nothing, and the rainbow team's share of
// the day's score stays a fraction whatever the scores say.
TEST_F(DailyLevelTest, AmountsSaturateAndTheRainbowShareStaysAFraction) {
    enum Op { ADD, SPEND, ADD_PREMIUM, SPEND_PREMIUM, COMMUNITY_REWARD };
    struct Case {
        const char* name;
        Op op;
        int start, amount, expected;
    };
    // The limits are chosen so that plain int arithmetic would overflow: INT_MAX - 1 plus 1000 has
    // to stop at INT_MAX, and INT_MIN can't be negated in an int, so a spend must not simply flip
    // its sign.
    const Case cases[] = {
        {"a plain grant", ADD, 10, 5, 15},
        {"a community reward of INT_MAX on coins held", COMMUNITY_REWARD, 100, INT_MAX, INT_MAX},
        {"a grant past the top", ADD, INT_MAX - 1, 1000, INT_MAX},
        {"a negative grant", ADD, 10, -5, 10},
        {"a plain spend", SPEND, 10, 4, 6},
        {"a spend past zero", SPEND, 10, 50, 0},
        {"a negative spend adds nothing", SPEND, 10, -5, 10},
        {"a spend of INT_MIN", SPEND, 10, INT_MIN, 10},
        {"a spend of INT_MAX", SPEND, INT_MAX, INT_MAX, 0},
        {"premium past the top", ADD_PREMIUM, INT_MAX, INT_MAX, INT_MAX},
        {"a premium spend of INT_MIN", SPEND_PREMIUM, 3, INT_MIN, 3},
        {"a negative community reward", COMMUNITY_REWARD, 100, -250, 100},
    };
    Profile().SetTeam(GameProfile::TEAM_RAINBOW);
    for (const Case& c : cases) {
        GameProfile& p = Profile();
        const bool premium = c.op == ADD_PREMIUM || c.op == SPEND_PREMIUM;
        // Spending the whole balance brings it to zero, so each case begins at exactly its start
        // value whatever the one before left. Only the currency the case uses is reset.
        premium ? p.SpendPremiumCurrency(p.GetPremiumCurrency()) : p.SpendCurrency(p.GetCurrency());
        premium ? p.AddPremiumCurrency(c.start) : p.AddCurrency(c.start);
        switch (c.op) {
            case ADD:
                p.AddCurrency(c.amount);
                break;
            case SPEND:
                p.SpendCurrency(c.amount);
                break;
            case ADD_PREMIUM:
                p.AddPremiumCurrency(c.amount);
                break;
            case SPEND_PREMIUM:
                p.SpendPremiumCurrency(c.amount);
                break;
            case COMMUNITY_REWARD:
                // Day 300 played as rainbow and won, its reward collected.
                ASSERT_TRUE(Answer(Day("300", 0, 0))) << c.name;
                // Fired while day 300 is today, which makes 300 the last participation. The answer
                // for day 301 then brings that day's record with the case's amount as its reward,
                // paid on top of the start balance.
                m_hub->RunCommunityScore.Fire(10);
                ASSERT_TRUE(Answer(Day("301", 0, 0, Record(300, 9, 1, c.amount)))) << c.name;
                Daily().CollectParticipationReward();
                break;
        }
        EXPECT_EQ(premium ? p.GetPremiumCurrency() : p.GetCurrency(), c.expected) << c.name;
    }

    struct Share {
        long long rainbow, metal;
        float fraction;
    };
    // A negative score counts as zero before the share is taken: -5 to 5 becomes 0 to 5 and gives
    // 0, and -5 to -5 becomes 0 to 0 and gives the even 0.5. For 3 to 1 the share is 3 / 4 = 0.75.
    const Share shares[] = {{-5, 0, 0.5f}, {-5, 5, 0.0f}, {5, -5, 1.0f}, {-5, -5, 0.5f}, {3, 1, 0.75f}};
    for (const Share& s : shares) {
        ASSERT_TRUE(Answer(Day("302", s.rainbow, s.metal)));
        EXPECT_FLOAT_EQ(Daily().GetRainbowFraction(), s.fraction) << s.rainbow << " to " << s.metal;
    }
}

TEST_F(DailyLevelTest, LevelNamesWrapEveryHundredLevels) {
    const QirWorldDefinition* sky = GetWorldDefinition(0);
    struct Case {
        const char* id;
        const char* name;
    };
    // The number in the name is id % 100 + 1, and from the second hundred on id / 100 + 1 follows.
    // So 7 gives 8 with nothing after it, and 215 gives 16 followed by 3.
    for (const Case& c : {Case{"7", "[ID_SKY_LEVEL_NAME_8]"}, Case{"215", "[ID_SKY_LEVEL_NAME_16] 3"}}) {
        ASSERT_TRUE(Answer(Day(c.id, 0, 0)));
        EXPECT_STREQ(Daily().FormatLevelName(sky).c_str(), c.name) << c.id;
    }
}

TEST_F(CommunityTest, TheDailyGoalTimeRunsOnTheCalendarAndOldProfilesHaveExpired) {
    DailyGoalService& goal = *Services().GetDailyGoalService();
    const char* answer =
        R"({"ResponseObject":{"id":5,"remaining_time":7200,"date":"2026-12-13","reward_rainbow":40,"type":"JumpHoops","scope":"SinglePlay","target_value":12}})";
    QirMicroGoalsManager& microGoals = *Profile().GetMicroGoalsManager();
    // The community goals are unlocked before the answer comes, as the checks below expect the
    // online slot to be filled.
    Unlocks().SetUnlocked(NuvString("community_goals"), true);
    ASSERT_TRUE(goal.HandleResponse(Json(answer).tree));
    EXPECT_TRUE(goal.IsNewGoal());
    // The goals screen's online slot is dealt the day's goal.
    ASSERT_NE(microGoals.GetGoal(QirMicroGoalsManager::ONLINE_SLOT), nullptr);
    EXPECT_EQ(microGoals.GetOnlineMicroGoal().id, 5);
    EXPECT_EQ(microGoals.GetOnlineGoal().targetValue, 12);
    goal.ClearNewGoal();
    ASSERT_TRUE(goal.HandleResponse(Json(answer).tree));
    EXPECT_FALSE(goal.IsNewGoal()) << "same id";
    EXPECT_EQ(goal.GetGoalTargetValue(), 12);

    NuvString text;
    // 7200 - 3599 leaves 3601 seconds, shown as 01:00:01.
    g_now += 3599;
    EXPECT_TRUE(goal.GetRemainingTimeText(text));
    EXPECT_STREQ(text.c_str(), "01:00:01");
    // A restart keeps the calendar time of the answer.
    Restart();
    DailyGoalService& loaded = *Services().GetDailyGoalService();
    EXPECT_FALSE(loaded.IsExpired());
    // Together with the 3599 seconds before the restart this makes exactly 7200, so a goal counts
    // as expired from the very second its time runs out.
    g_now += 3601;
    EXPECT_TRUE(loaded.IsExpired());
    EXPECT_FALSE(loaded.GetRemainingTimeText(text));
    EXPECT_STREQ(text.c_str(), "[ID_COMMUNITY_MENU_EXPIRED]");

    // A profile saved before the calendar time was kept: expired, whatever its engine time.
    g_now -= 3601;
    m_store->SetInt64("service_daily_goal_service_last_update_wallclock", 0);
    m_store->SetFloat("service_daily_goal_service_last_update_time", 1e9f);
    m_store->Save();
    Start();
    EXPECT_TRUE(Services().GetDailyGoalService()->IsUpdated());
    EXPECT_TRUE(Services().GetDailyGoalService()->IsExpired());
    // A goal missing its target is rejected, what came before kept.
    EXPECT_FALSE(Services().GetDailyGoalService()->HandleResponse(
        Json(
            R"({"ResponseObject":{"id":6,"remaining_time":1,"date":"d","reward_rainbow":1,"type":"Dash","scope":"s"}})")
            .tree));
    EXPECT_EQ(Services().GetDailyGoalService()->GetId(), 6);
}

// The game's daily-goal slot reports to analytics a daily goal that a new one
// replaced before it was finished (the first one replaced nothing).
TEST_F(CommunityTest, ANewDailyGoalReportsTheUnfinishedOneToAnalytics) {
    DailyGoalService& goal = *Services().GetDailyGoalService();
    Unlocks().SetUnlocked(NuvString("community_goals"), true);
    Profile().AddCurrency(120);
    auto answer = [](int id, const char* type, int target) {
        return R"({"ResponseObject":{"id":)" + std::to_string(id) +
               R"(,"remaining_time":7200,"date":"2026-12-13","reward_rainbow":40,"type":")" + type +
               R"(","scope":"SinglePlay","target_value":)" + std::to_string(target) + "}}";
    };
    NuvAnalyticsSink::SetRecording(true);
    ASSERT_TRUE(goal.HandleResponse(Json(answer(5, "JumpHoops", 12)).tree));
    // The slot must hold goal 5 before the next answer arrives, or there would be no unfinished
    // goal to report.
    ASSERT_NE(Profile().GetMicroGoalsManager()->GetGoal(QirMicroGoalsManager::ONLINE_SLOT), nullptr);
    ASSERT_TRUE(goal.HandleResponse(Json(answer(6, "Dash", 30)).tree));
    // Copied before recording is switched off. Exactly one record is expected: goal 6 replacing
    // goal 5, and nothing for goal 5 itself.
    const std::vector<NuvAnalyticsRecord> records = NuvAnalyticsSink::GetRecords();
    NuvAnalyticsSink::SetRecording(false);
    ASSERT_EQ(records.size(), 1u);
    // Named by the goal the service holds now, with the player's coins.
    EXPECT_EQ(records[0].name, "Dash_30");
    EXPECT_EQ(records[0].Get("st1"), "goals");
    EXPECT_EQ(records[0].Get("st2"), "daily_goals");
    EXPECT_EQ(records[0].Get("st3"), "incomplete");
    EXPECT_EQ(records[0].Get("v"), std::to_string(Profile().GetCurrency()));
    EXPECT_EQ(Profile().GetMicroGoalsManager()->GetOnlineMicroGoal().id, 6);
}

TEST_F(CommunityTest, CommunityGoalsFollowTheServerAndWaitForTheirReward) {
    CommunityGoalService& goal = *Services().GetCommunityGoalService();
    auto answer = [](const char* id, int score, const char* stat = "jump_hoop") {
        return "{\"ResponseObject\":{\"id\":\"" + std::string(id) +
               "\",\"community_target\":100,\"community_score\":" + std::to_string(score) +
               ",\"reward_rainbow\":30,\"stat_id\":\"" + stat + "\"}}";
    };
    EXPECT_EQ(goal.GetActive().stat, -1) << "a fresh profile has no active goal";
    Unlocks().SetUnlocked(NuvString("community_goals"), true);
    // Without an active goal nothing is contributed (no empty id goes out).
    m_hub->RunStarted.Fire();
    m_hub->HoopJumped.Fire();
    m_hub->RunScore.Fire(0);
    EXPECT_FALSE(goal.GetActive().playerContributed);

    ASSERT_TRUE(goal.HandleResponse(Json(answer("g1", 90)).tree));
    EXPECT_TRUE(goal.IsNewGoal());
    EXPECT_STREQ(goal.GetActive().id.c_str(), "g1");
    m_hub->RunStarted.Fire();
    // The active goal counts jumped hoops, so the dashed star adds nothing and the share stays 14.
    // The value shown is 90 + 14 = 104, cut to the target of 100, while the query sends the full
    // 14.
    for (int i = 0; i < 14; ++i) m_hub->HoopJumped.Fire();
    m_hub->StarDashed.Fire();
    EXPECT_STREQ(goal.GetContributionQuery().c_str(), "id=g1&score=14");
    EXPECT_EQ(goal.GetCurrentValue(), 100) << "never above the target";
    // The end of the run is what turns the counted hoops into a contribution.
    m_hub->RunScore.Fire(0);
    EXPECT_TRUE(goal.GetActive().playerContributed);

    // The same goal: the community's value follows the server.
    ASSERT_TRUE(goal.HandleResponse(Json(answer("g1", 95)).tree));
    EXPECT_EQ(goal.GetActive().currentValue, 95);
    // A new server goal after a contribution: the old one completes and waits.
    goal.ClearNewGoal();
    // Active and server goal part here: g1 stays active because the player helped with it, and g2
    // waits as the server's goal until ActivateServerGoal() moves it up.
    ASSERT_TRUE(goal.HandleResponse(Json(answer("g2", 0, "dash_star")).tree));
    EXPECT_TRUE(goal.IsCompleted());
    EXPECT_STREQ(goal.GetActive().id.c_str(), "g1");
    EXPECT_STREQ(goal.GetServer().id.c_str(), "g2");
    goal.ActivateServerGoal(true);
    EXPECT_STREQ(goal.GetActive().id.c_str(), "g2");
    EXPECT_TRUE(goal.IsNewGoal());
    // Without a contribution a new server goal becomes active at once.
    ASSERT_TRUE(goal.HandleResponse(Json(answer("g3", 0, "pickup_fairies")).tree));
    EXPECT_STREQ(goal.GetActive().id.c_str(), "g3");
    EXPECT_FALSE(goal.IsCompleted());
    // An unknown statistic is rejected.
    EXPECT_FALSE(goal.HandleResponse(Json(answer("g4", 0, "swim")).tree));
    EXPECT_STREQ(goal.GetActive().id.c_str(), "g3");

    // The active goal outlives a restart, with its statistic. That is compared through FindStat(),
    // so the test doesn't depend on the number behind the name.
    Restart();
    EXPECT_STREQ(Services().GetCommunityGoalService()->GetActive().id.c_str(), "g3");
    EXPECT_EQ(Services().GetCommunityGoalService()->GetActive().stat,
              CommunityGoalService::FindStat(NuvString("pickup_fairies")));
}

TEST_F(CommunityTest, OfflineRefreshesFailAtOnceForEachServiceInOrder) {
    std::string events;
    struct Listener {
        std::string* events;
        void Started(CommunityService* s) { *events += std::string("start:") + s->GetName().c_str() + ";"; }
        void Failed(CommunityService* s, const NuvString& m) {
            *events += std::string("fail:") + s->GetName().c_str() + ":" + m.c_str() + ";";
        }
    } listener{&events};
    // Both events write to the one text, so it shows their order across services as well as their
    // content.
    m_hub->CommunityRequestStarted.AddMethod(&listener, &Listener::Started);
    m_hub->CommunityRequestFailed.AddMethod(&listener, &Listener::Failed);
    // Nothing is awaited: each service reports its failure within the call, before the next one
    // starts, and no request is left pending.
    Services().RefreshAll();  // no reachability observer: offline
    EXPECT_EQ(events,
              "start:daily_level_service;fail:daily_level_service:[ID_COMMUNITY_INFO_OFFLINE];"
              "start:daily_goal_service;fail:daily_goal_service:[ID_COMMUNITY_INFO_OFFLINE];"
              "start:community_goal;fail:community_goal:[ID_COMMUNITY_INFO_OFFLINE];");
    EXPECT_EQ(Services().GetPendingRequestCount(), 0);
    // The listener is local while the hub belongs to the fixture, so the hub would otherwise keep
    // a pointer to a dead object.
    m_hub->CommunityRequestStarted.RemoveMethod(&listener, &Listener::Started);
    m_hub->CommunityRequestFailed.RemoveMethod(&listener, &Listener::Failed);
}
