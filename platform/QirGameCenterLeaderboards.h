#pragma once
// The leaderboards half of the player-services bridge: reports scores, and
// keeps the score list and the aliases of the last answered queries for the
// leaderboard screens. The leaderboard manager subscribes to the three
// events for one answer at a time.

#include <cstdint>
#include <vector>

#include "NuvEvent.h"
#include "NuvString.h"

struct QirGameCenterScore {
    int64_t value = 0;
    NuvString formattedValue;
    NuvString category;
    int64_t reserved = 0;  // left unset by the retrieval
    NuvString playerID;
    int32_t rank = 0;
};

class QirGameCenterLeaderboards {
public:
    QirGameCenterLeaderboards() = default;
    QirGameCenterLeaderboards(const QirGameCenterLeaderboards&) = delete;
    QirGameCenterLeaderboards& operator=(const QirGameCenterLeaderboards&) = delete;

    // The services' own leaderboard view (logged); empty category: none.
    void ShowLeaderboard(const NuvString& category);
    void ReportScore(const NuvString& category, int64_t value);

    // Query answers: when ok, the list is replaced in the order given; the
    // event fires with ok either way.
    void OnHighScoreRetrieved(const std::vector<QirGameCenterScore>& scores, bool ok);
    void OnHighScoresRetrieved(const std::vector<QirGameCenterScore>& scores, bool ok);
    void OnPlayerAliasesRetrieved(const std::vector<NuvString>& aliases, bool ok);

    int GetScoreCount() const { return int(m_scores.size()); }
    // index below GetScoreCount().
    const QirGameCenterScore& GetScore(int index) const { return m_scores[size_t(index)]; }
    // Empty past the end.
    NuvString GetPlayerAlias(int index) const;
    void SetMaxRange(int32_t range) { m_maxRange = range; }
    // The range size of the last range query; -1 after a failed one.
    int32_t GetMaxRange() const { return m_maxRange; }

    NuvEvent<bool> HighScoreRetrieved;
    NuvEvent<bool> HighScoresRetrieved;
    NuvEvent<bool> PlayerAliasesRetrieved;

private:
    std::vector<QirGameCenterScore> m_scores;
    int32_t m_maxRange = 0;
    std::vector<NuvString> m_aliases;
};
