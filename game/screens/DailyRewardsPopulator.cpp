/*
 * Fills the daily-reward popup and runs its count-down. The streak and the reward come from the
 * profile's DailyRewards: the populator turns the streak into completed, current and coming days,
 * while the script functions claim or query the reward. The timer node works apart from them, from
 * the device's local clock alone.
 */
#include "DailyRewardsPopulator.h"

#include <algorithm>
#include <ctime>

#include "DailyRewards.h"
#include "GameProfile.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvUINode.h"
#include "QirLocaliseCurrency.h"
#include "QirWindowSystem.h"
#include "ScreenNodes.h"
#include "StoreListSupport.h"
#include "TranslatedFormat.h"

using namespace screens;

namespace {

DailyRewards* Rewards() {
    return Profile() ? Profile()->GetDailyRewards() : nullptr;
}

NuvString PlusCoins(int coins) {
    NuvString text;
    NuvString::Format(text, "+%s", QirLocaliseCurrency(coins).c_str());
    return text;
}

void DRClaimReward() {
    if (DailyRewards* rewards = Rewards()) rewards->ClaimReward();
}

bool DRHasPendingReward() {
    return Rewards() && Rewards()->HasPendingReward();
}

int DRGetRewardAmount() {
    return Rewards() ? Rewards()->GetRewardAmount() : 0;
}

void DRBindDailyRewardTimerNode(NuvObject* object) {
    NuvUINode* node = NuvCast<NuvUINode>(object);
    QirWindowSystem* windows = QirWindowSystem::Get();
    // The new node is handed to the window system; nothing here keeps a pointer to it or deletes
    // it.
    if (node && windows) windows->AddUpdatableNode(new DailyRewardsTimerUpdatableNode(node));
}

}  // namespace

void DailyRewardsPopulator::FillNode(NuvUINode* node, uint32_t) {
    DailyRewards* rewards = Rewards();
    if (!node || !rewards) return;
    const int streak = rewards->GetStreak();
    SetNodeText(Tagged(node, "ItemRewardText"),
                FormatText("[ID_COMMUNITY_REWARD_TEARS]", QirLocaliseCurrency(rewards->GetRewardAmount())));
    NuvVector<NuvUINode*> days;
    // Without a calendar the list stays empty and the loop is skipped, so only the reward text is
    // filled.
    if (NuvUINode* calendar = Tagged(node, "ItemCalendar"))
        calendar->GetChildrenWithTag(NuvString("DayNode"), days);
    // An index from 0, like k. With a streak of 4, days 0 to 2 are complete, day 3 is today and
    // the later ones are still to come. For a streak of 0 or 1 the lower bound holds it at 1.
    const int today = std::max(streak - 1, 1);
    for (int k = 0; k < int(days.size()); ++k) {
        NuvUINode* day = days[size_t(k)];
        // RewardForStreak counts from 1, so day 0 asks for a streak of 1.
        const int reward = DailyRewards::RewardForStreak(k + 1);
        NuvUINode* known = Tagged(day, "RewardKnown");
        NuvUINode* todayNode = Tagged(day, "TodayNode");
        NuvUINode* text = nullptr;  // the day's own reward text, outside "TodayNode"
        NuvVector<NuvUINode*> texts;
        day->GetChildrenWithTag(NuvString("ItemRewardText"), texts);
        // The tag "ItemRewardText" is used both on the day and inside "TodayNode", so a plain
        // look-up could return the wrong one. Texts below "TodayNode" are passed over; of several
        // others the last is taken.
        for (NuvUINode* each : texts) {
            if (!todayNode || each->GetFirstParentWithTag(NuvString("TodayNode")) != todayNode) text = each;
        }
        // Visibility is set to a common start before the cases below, so a refill does not keep
        // what an earlier streak showed.
        SetVisible(known, true);
        SetVisible(todayNode, false);
        SetVisible(text, false);
        const bool complete = k < streak - 1;
        SetVisible(Tagged(day, "CompleteNode"), complete);
        SetVisible(Tagged(day, "RewardNode"), !complete);
        if (complete) continue;
        // Today's amount is written to the text inside "TodayNode"; the day's own text stays
        // hidden.
        if (k == today) {
            if (todayNode) {
                todayNode->SetVisible(true);
                RunMenuAnimation(todayNode, "today_pulse_anim", true);
                if (NuvUINode* todayText = Tagged(todayNode, "ItemRewardText")) {
                    todayText->SetVisible(true);
                    SetNodeText(todayText, PlusCoins(reward));
                }
            }
        } else if (k > today || streak <= 1) {
            if (known) known->SetAlpha(0.6f);
            if (text) {
                text->SetVisible(true);
                SetNodeText(text, PlusCoins(reward));
            }
        }
    }
}

DailyRewardsTimerUpdatableNode::DailyRewardsTimerUpdatableNode(NuvUINode* node)
    : QirUIUpdatableNode(node), m_format(Translate("[ID_POPUP_DAILY_REWARD_NEXT_REWARD_PLACEHOLDER]")) {}

void DailyRewardsTimerUpdatableNode::TimeToMidnight(int hour, int minute, int second, int& h, int& m,
                                                    int& s) {
    // Minutes and seconds are borrowed up front and carried back when full. 22:15:30 gives 1:44:30
    // with no carry; 21:00:00 gives 2:59:60, which carries to 3:00:00. Exactly midnight gives
    // 24:00:00, not zero.
    h = 23 - hour;
    m = 59 - minute;
    s = 60 - second;
    if (s == 60) {
        s = 0;
        m += 1;
    }
    if (m >= 60) {
        m -= 60;
        h += 1;
    }
}

void DailyRewardsTimerUpdatableNode::Update(const NuvTimeStep&) {
    NuvUINode* node = GetNode();
    if (!node) return;
    // The clock is read again on each update instead of counting down, so a changed device time or
    // time zone shows at once.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int h = 0, m = 0, s = 0;
    TimeToMidnight(local.tm_hour, local.tm_min, local.tm_sec, h, m, s);
    SetNodeText(node, FormatTranslatedText(m_format, {h, m, s}));
}

void RegisterDailyRewardsScriptFunctions() {
    NuvLuaRegisterFunction("DRClaimReward", "void", "void", &DRClaimReward);
    NuvLuaRegisterFunction("DRHasPendingReward", "bool", "void", &DRHasPendingReward);
    NuvLuaRegisterFunction("DRGetRewardAmount", "int", "void", &DRGetRewardAmount);
    NuvLuaRegisterFunction("DRBindDailyRewardTimerNode", "void", "NuvObject", &DRBindDailyRewardTimerNode);
}
