#pragma once
// The team-change popup ("change_teams_populator") and the community reward
// popup ("community_reward_populator") of the daily community level.
// Changing to the team that leads today costs kChangeToLeaderCost coins; the
// other way is free.

#include <cstdint>

#include "NuvString.h"
#include "NuvUIPopulator.h"

class DailyLevelService;

class PopupChangeTeamsPopulator : public NuvUIPopulator {
public:
    static constexpr int kChangeToLeaderCost = 3000;
    // The coins a change from the team costs while leading leads (0, 1, 2 undecided).
    static int GetChangeCost(int team, int leading);

    void Populate(NuvUINode* node, uint32_t userValue) override;
    void FillNode(NuvUINode*, uint32_t) override {}
    void Refresh(NuvUINode* node, uint32_t userValue) override;
    static void Fill(NuvUINode* node, int team, int leading);
};

class CommunityRewardPopulator : public NuvUIPopulator {
public:
    void Populate(NuvUINode* node, uint32_t userValue) override;
    void FillNode(NuvUINode*, uint32_t) override {}
    void Refresh(NuvUINode* node, uint32_t userValue) override;
    static void Fill(NuvUINode* node, const DailyLevelService& service);
    // "YYYY-MM-DD" as the localised date; any other text gives "".
    static NuvString FormatDayDate(const NuvString& date);
};
