/*
 * Forwards score reports and view requests to the player services and stores the query answers
 * that the bridge hands in. Each answer is stored before its event fires, so listeners read the
 * new list.
 */
#include "QirGameCenterLeaderboards.h"

#include "QirLocalPlayerServices.h"

void QirGameCenterLeaderboards::ShowLeaderboard(const NuvString& category) {
    QirLocalPlayerServices::Default().ShowView("leaderboard", category);
}

void QirGameCenterLeaderboards::ReportScore(const NuvString& category, int64_t value) {
    QirLocalPlayerServices::Default().ReportScore(category, value);
}

void QirGameCenterLeaderboards::OnHighScoreRetrieved(const std::vector<QirGameCenterScore>& scores, bool ok) {
    if (ok) m_scores = scores;
    HighScoreRetrieved.Fire(ok);
}

void QirGameCenterLeaderboards::OnHighScoresRetrieved(const std::vector<QirGameCenterScore>& scores,
                                                      bool ok) {
    // The same list that OnHighScoreRetrieved fills: the later answer replaces the earlier one,
    // and a failed one leaves it alone.
    if (ok) m_scores = scores;
    HighScoresRetrieved.Fire(ok);
}

void QirGameCenterLeaderboards::OnPlayerAliasesRetrieved(const std::vector<NuvString>& aliases, bool ok) {
    if (ok) m_aliases = aliases;
    PlayerAliasesRetrieved.Fire(ok);
}

NuvString QirGameCenterLeaderboards::GetPlayerAlias(int index) const {
    if (index < 0 || index >= int(m_aliases.size())) return NuvString();
    return m_aliases[size_t(index)];
}
