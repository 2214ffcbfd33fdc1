#pragma once
// The goal cards of the goals screen ("single_microgoal_populator"): the two
// micro-goal cards, the daily goal card and the community goal card. A card
// carries "goal_type" ("daily_goal", "community_goal" or none), "index" (its
// micro-goal slot) and "allow_skip"; the fill writes "state" ("unlocked" or
// "locked"). While the goals sequence works on a card ("animating" = 1) a
// refill hides its faces.
//
//     FillGoalCard(UIGetNode("RootMenuWindow/ResultsGoals/Goal0"));

#include "NuvUIPopulator.h"
#include "StatusBarPopulator.h"

class NuvUINode;

class SingleMicrogoalPopulator : public ScreenFillPopulator {
public:
    static constexpr const char* kName = "single_microgoal_populator";
    void FillNode(NuvUINode* node, uint32_t userValue) override;
    bool IsAttached(NuvUINode*) override { return false; }
};

void FillGoalCard(NuvUINode* card);
// The card's goal slot: "index", or 3 for the community card; -1 unknown.
int GoalCardSlot(NuvUINode* card);
// Shows the card's skip price when its goal can be skipped; the button is
// disabled while the goals sequence runs.
void UpdateSkipButton(NuvUINode* card, bool disable);
// Plays the card's entrance (its goal face, or its locked face) with sounds.
void PlayGoalEnter(NuvUINode* card);
