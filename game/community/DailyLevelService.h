#pragma once
// The daily community level: the day's seed and level from the community
// backend, the two teams' running scores (0 rainbow, 1 metal), the player's
// posted scores, the last day the player took part in and yesterday's
// result, the winners and the coin reward of the winning team. Everything
// but the two day records is kept in the profile store.
//
//     service->RequestUpdate();                 // GET "<base>/get/day?<signed query>"
//     ... a game ends: the hub's RunCommunityScore posts the score for the player's team
//     if (service->IsRewardPending()) service->CollectParticipationReward();

#include <cstdint>

#include "CommunityService.h"
#include "NuvVector.h"

struct QirWorldDefinition;

// One day as the backend reports it.
struct DailyDayRecord {
    int id = -1;  // -1: no record
    NuvString date;
    int64_t teamScores[3] = {0, 0, 0};
    int reward = 0;
};

class DailyLevelService : public CommunityService {
public:
    static constexpr int kMaxScores = 20;
    struct Score {
        int score;
        bool submitted;
    };

    DailyLevelService(CommunityServiceManager* manager, int enabled, float updatePeriod);
    ~DailyLevelService() override;

    void RequestUpdate() override;
    void DeclareProfileValues() override;
    void LoadFromProfile() override;
    void SaveToProfile() override;
    bool HandleResponse(const NuvParseTree& tree) override;

    // Hub: the community score of a game that ended.
    void OnRunScore(int score);
    void PostScore(int team, int score);
    // The query texts of a refresh and of a post (before signing).
    NuvString GetRefreshQuery() const;
    NuvString GetPostQuery(int team, int score) const;

    int64_t GetTeamScore(int team) const;
    NuvString GetTeamScoreText(int team) const;
    float GetRainbowFraction() const;
    // The level name of the day in the world: its name key with (n mod 100) + 1,
    // and " %d" of (n / 100) + 1 beyond two digits.
    NuvString FormatLevelName(const QirWorldDefinition* world) const;
    // The world's level-name key (a format taking one number), e.g. "[ID_SKY_LEVEL_NAME_%d]".
    static const char* GetLevelNameKey(const QirWorldDefinition* world);
    NuvString GetRemainingTimeText() const;
    NuvString GetRewardText() const;
    int GetLastParticipationWinner() const;
    int GetLeadingTeam() const;
    int GetYesterdaysWinner() const;
    void CollectParticipationReward();

    // The last request was answered (the panel and the reward need a day record).
    bool HasData() const { return IsUpdated(); }
    bool IsRewardPending() const { return m_rewardPending; }
    bool IsViewed() const { return m_viewed; }
    void SetViewed(bool viewed) { m_viewed = viewed; }
    bool IsNewLevel() const { return m_newLevel; }
    const NuvString& GetId() const { return m_id; }
    const NuvString& GetDate() const { return m_date; }
    int GetSeed() const { return m_seed; }
    // The day's course seed as an answer sets it (0: no shared course); tests
    // that replay a course of their own take the day's out.
    void SetSeed(int seed) { m_seed = seed; }
    int GetReward() const { return m_reward; }
    int GetRemainingSeconds() const { return m_remainingTime; }
    int GetLastParticipationId() const { return m_lastParticipationId; }
    int GetLastParticipationTeam() const { return m_lastParticipationTeam; }
    int GetLastRewardClaimedId() const { return m_lastRewardClaimedId; }
    const DailyDayRecord& GetLastParticipation() const { return m_lastParticipation; }
    const DailyDayRecord& GetYesterday() const { return m_yesterday; }
    const NuvVector<Score>& GetScores() const { return m_scores; }
    int GetTeamTotal(int team) const { return (team >= 0 && team < 3) ? m_teamTotals[team] : 0; }

private:
    static bool ReadDayRecord(const NuvParseTreeNode* object, DailyDayRecord& record);

    NuvVector<Score> m_scores;
    int64_t m_teamScores[3] = {0, 0, 0};
    int m_teamTotals[3] = {0, 0, 0};
    bool m_newLevel = false;
    bool m_viewed = false;
    NuvString m_id;
    NuvString m_date;
    int m_seed = 0;
    int m_remainingTime = 0;
    int m_reward = 0;
    int m_lastParticipationId = -1;
    int m_lastParticipationTeam = 2;
    DailyDayRecord m_lastParticipation;
    DailyDayRecord m_yesterday;
    int m_lastRewardClaimedId = -1;
    bool m_rewardPending = false;
};
