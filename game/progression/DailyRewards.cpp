/*
 * Keeps the last days on which a game was finished and turns a run of consecutive days into a coin
 * reward. The hub's score event reaches OnGameFinished, which records today and recomputes the
 * streak; HasPendingReward and ClaimReward then work from that streak and the newest day. The keys
 * must be registered with the store before LoadClaims and SaveClaims use them. The day list keeps
 * its fixed length, oldest first, with -1 for a place not yet used.
 */
#include "DailyRewards.h"

#include <ctime>

#include "GameProfile.h"
#include "NuvDateTime.h"
#include "NuvString.h"
#include "QirEventsManager.h"
#include "QirProfileStore.h"

namespace {

constexpr const char* kLastClaimedKey = "daily_reward_last_claimed_day";

// DayKey(0) is "daily_reward_day_0", the oldest day, and DayKey(9) the newest.
NuvString DayKey(int i) {
    NuvString key;
    NuvString::Format(key, "daily_reward_day_%d", i);
    return key;
}

// Takes yyyymmdd apart: 20240229 gives year 2024, month 202402 % 100 = 2 and day 29.
NuvDateTime DateOf(int day) {
    return NuvDateTime(day / 10000, day / 100 % 100, day % 100, 0, 0, 0.0f);
}

// Steps by the calendar because the numbers jump at a month's end: 20240229 and 20240301 are
// neighbours though they differ by 72. A date that cannot be advanced counts as not consecutive.
bool IsNextDay(int earlier, int later) {
    NuvDateTime next;
    if (!DateOf(earlier).Add(next, 1, 0, 0, 0.0f)) return false;
    return next == DateOf(later);
}

}  // namespace

DailyRewards::DailyRewards(GameProfile* profile, QirEventsManager* hub, QirProfileStore* store)
    : m_profile(profile), m_hub(hub), m_store(store) {
    // The hub keeps a reference to this object until the destructor removes it, so the hub must
    // outlive it.
    if (m_hub) m_hub->RunScore.AddMethod(this, &DailyRewards::OnGameFinished);
}

DailyRewards::~DailyRewards() {
    if (m_hub) m_hub->RunScore.RemoveMethod(this, &DailyRewards::OnGameFinished);
}

void DailyRewards::RegisterProfileKeys() {
    if (!m_store) return;
    for (int i = 0; i < kDays; ++i) m_store->RegisterInt(DayKey(i), -1, 4);
    m_store->RegisterInt(NuvString(kLastClaimedKey), -1, 4);
}

void DailyRewards::LoadClaims() {
    if (!m_store) return;
    for (int i = 0; i < kDays; ++i) m_days[size_t(i)] = m_store->GetInt(DayKey(i));
    m_lastClaimedDay = m_store->GetInt(NuvString(kLastClaimedKey));
    // The streak is held in memory only and is not worked out here: after a
    // start it is 0 (no reward pending) until the first game ends.
}

void DailyRewards::SaveClaims() {
    if (!m_store) return;
    for (int i = 0; i < kDays; ++i) m_store->SetInt(DayKey(i), m_days[size_t(i)]);
    m_store->SetInt(NuvString(kLastClaimedKey), m_lastClaimedDay);
}

// The tm fields count years from 1900 and months from 0, hence the additions. The result follows
// the device's time zone.
int DailyRewards::Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

void DailyRewards::OnGameFinished(int) {
    // Games finished before the tutorial was viewed do not count. Without a profile the day is
    // recorded.
    if (m_profile && !m_profile->IsTutorialViewed()) return;
    RecordDay(Today());
}

void DailyRewards::RecordDay(int day) {
    // An unused place holds -1, below any real date, so the first day is accepted. Dropping one
    // day for each one added keeps the length at kDays, which the index loops rely on.
    if (day != m_days.back() && m_days.back() < day) {
        m_days.pop_front();
        m_days.push_back(day);
    }
    ComputeStreak();
}

void DailyRewards::ComputeStreak() {
    // A single recorded day is a streak of 1. Each later pair adds one or starts again: 20240301,
    // 20240302, 20240305 gives 1, 2, then 1. Pairs with an unused place are skipped. The cap comes
    // last, so ten days in a row give 7.
    m_streak = 1;
    for (int i = 1; i < kDays; ++i) {
        const int earlier = m_days[size_t(i - 1)];
        const int later = m_days[size_t(i)];
        if (earlier == -1 || later == -1) continue;
        m_streak = IsNextDay(earlier, later) ? m_streak + 1 : 1;
    }
    if (m_streak > kMaxStreak) m_streak = kMaxStreak;
}

bool DailyRewards::HasPendingReward() const {
    return m_streak >= 2 && m_lastClaimedDay < m_days.back();
}

// Pays whatever the streak is worth, pending or not: the caller asks
// HasPendingReward first (the menu's claim button does) and saves.
void DailyRewards::ClaimReward() {
    // Marking the newest day makes HasPendingReward false until a later day is recorded.
    m_lastClaimedDay = m_days.back();
    if (m_profile) m_profile->AddCurrency(GetRewardAmount());
}

// Relies on ComputeStreak's cap, since a streak above 7 would fall to the default and pay 0. A
// streak of 5 pays 700; 0 and 1 pay nothing.
int DailyRewards::RewardForStreak(int streak) {
    switch (streak) {
        case 2:
            return 400;
        case 3:
            return 500;
        case 4:
            return 600;
        case 5:
            return 700;
        case 6:
            return 800;
        case 7:
            return 1000;
        default:
            return 0;
    }
}
