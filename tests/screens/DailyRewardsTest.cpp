// The daily reward: the streak of consecutive local days with a finished game
// (across month and year ends and leap days), its reward, the one claim per
// day, and the count-down to midnight.
#include <gtest/gtest.h>

#include <vector>

#include "DailyRewards.h"
#include "DailyRewardsPopulator.h"
#include "GameProfile.h"
#include "QirProfileStore.h"

TEST(DailyRewards, StreakAndRewardFollowTheDaysRecorded) {
    struct Case {
        const char* what;
        std::vector<int> days;
        int streak;
        int reward;
    };
    const std::vector<Case> cases = {
        {"one day", {20260310}, 1, 0},
        {"two days in a row", {20260310, 20260311}, 2, 400},
        {"month end, common year", {20250228, 20250301}, 2, 400},
        {"leap year: 29 February between", {20240228, 20240301}, 1, 0},
        {"leap day itself", {20240228, 20240229, 20240301}, 3, 500},
        {"year end", {20251230, 20251231, 20260101}, 3, 500},
        {"a day missed", {20260310, 20260311, 20260313}, 1, 0},
        {"same day twice", {20260310, 20260311, 20260311}, 2, 400},
        {"clock set back", {20260310, 20260311, 20260305}, 2, 400},
        {"six days", {20260301, 20260302, 20260303, 20260304, 20260305, 20260306}, 6, 800},
        {"nine days stop at seven",
         {20260301, 20260302, 20260303, 20260304, 20260305, 20260306, 20260307, 20260308, 20260309},
         7,
         1000},
    };
    for (const Case& c : cases) {
        DailyRewards rewards(nullptr, nullptr, nullptr);
        for (int day : c.days) rewards.RecordDay(day);
        EXPECT_EQ(rewards.GetStreak(), c.streak) << c.what;
        EXPECT_EQ(rewards.GetRewardAmount(), c.reward) << c.what;
        EXPECT_EQ(rewards.HasPendingReward(), c.reward > 0) << c.what;
    }
}

TEST(DailyRewards, KeepsTheLastTenDays) {
    DailyRewards rewards(nullptr, nullptr, nullptr);
    for (int day = 1; day <= 12; ++day) rewards.RecordDay(20260100 + day);
    EXPECT_EQ(rewards.GetNewestDay(), 20260112);
    EXPECT_EQ(rewards.GetStreak(), 7);
}

TEST(DailyRewards, ARewardIsClaimedOncePerRecordedDay) {
    GameProfile profile;
    DailyRewards rewards(&profile, nullptr, nullptr);
    rewards.RecordDay(20260310);
    rewards.RecordDay(20260311);
    ASSERT_TRUE(rewards.HasPendingReward());
    const int coins = profile.GetCurrency();
    rewards.ClaimReward();
    EXPECT_EQ(rewards.GetLastClaimedDay(), 20260311);
    EXPECT_EQ(profile.GetCurrency(), coins + 400);
    EXPECT_FALSE(rewards.HasPendingReward());
    // The claim itself does not ask: a second one the same day pays again,
    // which is why the menu's claim button asks HasPendingReward first.
    rewards.ClaimReward();
    EXPECT_EQ(rewards.GetLastClaimedDay(), 20260311);
    EXPECT_EQ(profile.GetCurrency(), coins + 800);
    rewards.RecordDay(20260311);  // another game the same day
    EXPECT_FALSE(rewards.HasPendingReward());
    rewards.RecordDay(20260312);  // the next day: the next streak's reward
    EXPECT_TRUE(rewards.HasPendingReward());
    EXPECT_EQ(rewards.GetRewardAmount(), 500);
}

// The streak lives in memory only: after a start nothing is pending until a
// game ends, and that game's day decides (the stored days still count).
TEST(DailyRewards, AfterARestartTheStreakWaitsForTheFirstGame) {
    struct Case {
        const char* what;
        int dayPlayed;
        int streak;
        bool pending;
        int reward;
    };
    const std::vector<Case> cases = {
        {"days after the run", 20270105, 1, false, 0},
        {"the next day", 20270102, 3, true, 500},
    };
    for (const Case& c : cases) {
        QirProfileStore store;
        DailyRewards before(nullptr, nullptr, &store);
        before.RegisterProfileKeys();
        before.RecordDay(20261231);
        before.RecordDay(20270101);
        ASSERT_TRUE(before.HasPendingReward());
        before.SaveClaims();  // left unclaimed
        DailyRewards after(nullptr, nullptr, &store);
        after.LoadClaims();
        EXPECT_EQ(after.GetNewestDay(), 20270101) << c.what;
        EXPECT_EQ(after.GetStreak(), 0) << c.what;
        EXPECT_FALSE(after.HasPendingReward()) << c.what;
        EXPECT_EQ(after.GetRewardAmount(), 0) << c.what;
        after.RecordDay(c.dayPlayed);
        EXPECT_EQ(after.GetStreak(), c.streak) << c.what;
        EXPECT_EQ(after.HasPendingReward(), c.pending) << c.what;
        EXPECT_EQ(after.GetRewardAmount(), c.reward) << c.what;
    }
}

TEST(DailyRewards, RewardTable) {
    const std::vector<std::pair<int, int>> table = {{0, 0},   {1, 0},   {2, 400},  {3, 500}, {4, 600},
                                                    {5, 700}, {6, 800}, {7, 1000}, {8, 0}};
    for (const auto& [streak, coins] : table)
        EXPECT_EQ(DailyRewards::RewardForStreak(streak), coins) << streak;
}

TEST(DailyRewards, CountDownToMidnight) {
    struct Case {
        int hour, minute, second, h, m, s;
    };
    const std::vector<Case> cases = {
        {10, 0, 0, 14, 0, 0}, {23, 59, 59, 0, 0, 1}, {0, 0, 0, 24, 0, 0}, {12, 30, 15, 11, 29, 45}};
    for (const Case& c : cases) {
        int h = -1, m = -1, s = -1;
        DailyRewardsTimerUpdatableNode::TimeToMidnight(c.hour, c.minute, c.second, h, m, s);
        EXPECT_EQ(std::vector<int>({h, m, s}), std::vector<int>({c.h, c.m, c.s}))
            << c.hour << ":" << c.minute;
    }
}
