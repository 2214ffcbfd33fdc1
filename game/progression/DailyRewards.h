#pragma once
// The daily reward: coins for finishing games on consecutive days. The last
// ten distinct local days (yyyymmdd) with a finished game are kept; the
// streak of consecutive days ending with the newest (at most 7) sets the
// reward, which can be claimed once per recorded day.
//
//     rewards.OnGameFinished(score);        // the hub's end-of-game score event
//     if (rewards.HasPendingReward()) rewards.ClaimReward();   // pays once

#include <deque>

class GameProfile;
class QirEventsManager;
class QirProfileStore;

class DailyRewards {
public:
    static constexpr int kDays = 10;
    static constexpr int kMaxStreak = 7;

    DailyRewards(GameProfile* profile, QirEventsManager* hub, QirProfileStore* store);
    ~DailyRewards();
    DailyRewards(const DailyRewards&) = delete;
    DailyRewards& operator=(const DailyRewards&) = delete;

    void RegisterProfileKeys();
    // The stored days and last claim. The streak is not stored nor worked out
    // here: after a start it stays 0 (nothing pending) until a game ends.
    void LoadClaims();
    void SaveClaims();

    void OnGameFinished(int score);
    // Records day (yyyymmdd) as a day with a finished game and recomputes the
    // streak; a day before the newest recorded one is ignored.
    void RecordDay(int day);
    // Pays the reward of the newest recorded day; nothing when it is not
    // pending (already claimed, or no streak of two days).
    void ClaimReward();
    bool HasPendingReward() const;
    int GetRewardAmount() const { return RewardForStreak(m_streak); }
    int GetStreak() const { return m_streak; }
    int GetNewestDay() const { return m_days.back(); }
    int GetLastClaimedDay() const { return m_lastClaimedDay; }

    static int RewardForStreak(int streak);
    // The local calendar day of now, as yyyymmdd.
    static int Today();

private:
    void ComputeStreak();

    GameProfile* m_profile;
    QirEventsManager* m_hub;
    QirProfileStore* m_store;
    std::deque<int> m_days = std::deque<int>(kDays, -1);
    int m_lastClaimedDay = -1;
    int m_streak = 0;
};
