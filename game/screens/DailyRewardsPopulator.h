#pragma once
// The daily-reward popup: its calendar of day nodes ("daily_rewards_populator"),
// the count-down to local midnight on a bound text node, and the script
// functions "DRClaimReward", "DRHasPendingReward", "DRGetRewardAmount" and
// "DRBindDailyRewardTimerNode".

#include "NuvString.h"
#include "NuvUIPopulator.h"
#include "StatusBarPopulator.h"
#include "QirUIUpdatableNode.h"

class NuvObject;

class DailyRewardsPopulator : public ScreenFillPopulator {
public:
    static constexpr const char* kName = "daily_rewards_populator";
    void FillNode(NuvUINode* node, uint32_t userValue) override;
};

class DailyRewardsTimerUpdatableNode : public QirUIUpdatableNode {
public:
    explicit DailyRewardsTimerUpdatableNode(NuvUINode* node);
    void Update(const NuvTimeStep& step) override;
    // The time left to midnight from a local time of day, as hours, minutes
    // and seconds in the layout the count-down shows.
    static void TimeToMidnight(int hour, int minute, int second, int& h, int& m, int& s);

private:
    NuvString m_format;
};

void RegisterDailyRewardsScriptFunctions();
