#pragma once
// What the menus show about ranks: the rank box with its stars
// ("rank_box_populator"), the rank-up popup listing the unlocks just gained
// and the next rank's ("rank_up_populator"), the rank-up info popup showing
// the node of the last unlock ("rank_up_info_populator"), and the reward
// popup raised when the goals sequence ranks the player up.
//
//     ShowRankUpRewardPopup();   // after the stars completed a rank

#include "NuvColour.h"
#include "NuvString.h"
#include "NuvUIPopulator.h"
#include "StatusBarPopulator.h"

struct UnlockableDefinition;

class RankBoxPopulator : public ScreenFillPopulator {
public:
    static constexpr const char* kName = "rank_box_populator";
    void FillNode(NuvUINode* node, uint32_t userValue) override;
    bool IsAttached(NuvUINode*) override { return false; }
};

class RankUpPopulator : public NuvUIPopulator {
public:
    static constexpr const char* kName = "rank_up_populator";
    void FillNode(NuvUINode* node, uint32_t userValue) override;
    void Populate(NuvUINode*, uint32_t) override {}
    void Refresh(NuvUINode* node, uint32_t userValue) override;
};

class RankUpInfoPopulator : public ScreenFillPopulator {
public:
    static constexpr const char* kName = "rank_up_info_populator";
    void FillNode(NuvUINode* node, uint32_t userValue) override;
};

// Queues "popup_reward" (and "PopupRankUp" when the rank left paid unlocks)
// for the profile's current rank and shows the next queued window.
void ShowRankUpRewardPopup();

NuvColour GetUnlockColour(const UnlockableDefinition& unlock);
NuvString GetUnlockName(const UnlockableDefinition& unlock);
NuvString GetUnlockDescription(const UnlockableDefinition& unlock);
NuvString GetUnlockImage(const UnlockableDefinition& unlock);
