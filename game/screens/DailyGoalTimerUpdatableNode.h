#pragma once
// Count-downs of the daily goal bound to text nodes by the menu scripts
// (GABindDailyGoalTimerNode, GABindDailyGoalExpiredNode): each frame the
// node reads the time left through its format text, or the expired text.

#include "NuvString.h"
#include "QirUIUpdatableNode.h"

class DailyGoalService;

class DailyGoalTimerUpdatableNode : public QirUIUpdatableNode {
public:
    DailyGoalTimerUpdatableNode(NuvUINode* node, DailyGoalService* service,
                                const char* formatId = "[ID_COMMUNITY_REWARD_TIME_REMAINING_PLACEHOLDER]");
    void Update(const NuvTimeStep& step) override;
    // The text for the service's time: the format with the time, or the expired text.
    NuvString GetText() const;

private:
    DailyGoalService* m_service;  // borrowed
    NuvString m_format;
};

class DailyGoalExpiredUpdatableNode : public DailyGoalTimerUpdatableNode {
public:
    DailyGoalExpiredUpdatableNode(NuvUINode* node, DailyGoalService* service)
        : DailyGoalTimerUpdatableNode(node, service, "[ID_COMMUNITY_MENU_NEXT_GOAL]") {}
};
