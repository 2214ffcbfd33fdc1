#pragma once
// The day's online goal from the community backend: a goal definition
// (type, scope, target value) with its reward and the seconds it runs. The
// micro-goal manager turns it into the online micro-goal of the goals screen.
//
//     service->RequestUpdate();                  // GET "<base>/get/goal"
//     NuvString left;
//     if (!service->GetRemainingTimeText(left)) ... // "[ID_COMMUNITY_MENU_EXPIRED]"

#include "CommunityService.h"

struct DailyGoalInfo;

class DailyGoalService : public CommunityService {
public:
    DailyGoalService(CommunityServiceManager* manager, int enabled, float updatePeriod);

    void RequestUpdate() override;
    void DeclareProfileValues() override;
    void LoadFromProfile() override;
    void SaveToProfile() override;
    bool HandleResponse(const NuvParseTree& tree) override;

    bool GetRemainingTimeText(NuvString& out) const;
    bool IsExpired() const;
    // The goal as the micro-goal manager reads it (false: nothing to read).
    bool Describe(DailyGoalInfo& info) const;

    bool IsNewGoal() const { return m_newGoal; }
    void ClearNewGoal() { m_newGoal = false; }
    int GetId() const { return m_id; }
    const NuvString& GetDate() const { return m_date; }
    int GetReward() const { return m_reward; }
    const NuvString& GetGoalType() const { return m_goalType; }
    const NuvString& GetGoalScope() const { return m_goalScope; }
    int GetGoalTargetValue() const { return m_goalTargetValue; }
    int GetExpirySeconds() const { return m_expirySeconds; }

private:
    bool m_newGoal = false;
    int m_id = 0;
    NuvString m_title;
    NuvString m_metalDescription;
    NuvString m_rainbowDescription;
    NuvString m_date;
    int m_reward = 0;
    int m_secondValue = 0;
    NuvString m_goalId;
    NuvString m_goalType;
    NuvString m_goalStringId;
    NuvString m_goalScope;
    NuvString m_goalIconName;
    int m_goalTargetValue = 0;
    int m_expirySeconds = 0;
};
