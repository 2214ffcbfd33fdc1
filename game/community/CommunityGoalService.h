#pragma once
// The community goal: a total of one gameplay statistic that all players
// build together. The service counts the player's share during each game,
// sends it at the end of the game and keeps two records: the active goal
// the player sees and the goal the server currently runs (they differ while
// a finished goal the player contributed to waits for its reward).
//
//     service->RequestUpdate();               // GET "<base>/get/challenge"
//     float progress = service->GetProgressFraction();

#include "CommunityService.h"

class QirGameObject;

struct CommunityGoalRecord {
    NuvString id;
    NuvString text;  // rebuilt from stat and target, not stored
    int stat = -1;   // index into the statistic table; -1: none
    int target = 0;
    int currentValue = 0;
    int reward = 0;
    bool playerContributed = false;
    bool completed = false;
};

class CommunityGoalService : public CommunityService {
public:
    enum { STAT_COUNT = 9 };
    // The server's "stat_id" and the goal key of each statistic, by index.
    static const char* GetStatId(int stat);
    static const char* GetStatKey(int stat);
    static int FindStat(const NuvString& statId);

    CommunityGoalService(CommunityServiceManager* manager, int enabled, float updatePeriod);
    ~CommunityGoalService() override;

    void RequestUpdate() override;
    void DeclareProfileValues() override;
    void LoadFromProfile() override;
    void SaveToProfile() override;
    bool HandleResponse(const NuvParseTree& tree) override;

    // Hub handlers.
    void OnRunStarted();
    void PostContribution(int score);
    void ActivateServerGoal(bool save);

    NuvString GetShortDescription(const CommunityGoalRecord& record) const;
    float GetProgressFraction() const;
    int GetCurrentValue() const;
    int GetTargetValue() const { return m_active.target; }
    bool IsCompleted() const { return m_active.completed; }
    NuvString GetStatName() const { return m_active.text; }
    // The query text of a contribution (before signing).
    NuvString GetContributionQuery() const;

    bool IsNewGoal() const { return m_newGoal; }
    void ClearNewGoal() { m_newGoal = false; }
    const CommunityGoalRecord& GetActive() const { return m_active; }
    const CommunityGoalRecord& GetServer() const { return m_server; }
    int GetRunStatistic(int stat) const { return (stat >= 0 && stat < STAT_COUNT) ? m_runStats[stat] : 0; }

private:
    void Count(int stat, int amount) { m_runStats[stat] += amount; }
    void OnStarDashed() { Count(0, 1); }
    void OnGiantDashed() { Count(1, 1); }
    void OnAirTime(int value) { Count(2, value); }
    void OnStayTop(int value) { Count(3, value); }
    void OnStayMiddle(int value) { Count(4, value); }
    void OnStayBottom(int value) { Count(5, value); }
    void OnHoopJumped() { Count(6, 1); }
    void OnCurrencyCollected(int) { Count(7, 1); }
    void OnObjectCollected(QirGameObject* object);
    void Subscribe(bool add);
    void DeclareRecord(const char* which);
    void LoadRecord(const char* which, CommunityGoalRecord& record);
    void SaveRecord(const char* which, const CommunityGoalRecord& record);

    int m_runStats[STAT_COUNT] = {};
    bool m_featureUnlocked = false;
    bool m_newGoal = false;
    CommunityGoalRecord m_active;
    CommunityGoalRecord m_server;
};
