/*
 * Keeps a table of completion values by identifier, filled by local reports and by the answers of
 * the player services. LoadAchievements sends two requests, whose callbacks hold a weak copy of
 * m_alive because they capture a plain this pointer.
 */
#include "QirGameCenterAchievements.h"

#include "QirLocalPlayerServices.h"

void QirGameCenterAchievements::ShowAchievements() {
    QirLocalPlayerServices::Default().ShowView("achievements", NuvString());
}

void QirGameCenterAchievements::ReportAchievement(const NuvString& identifier, double fraction) {
    m_completion[identifier.c_str()] = fraction;
    QirLocalPlayerServices::Default().ReportAchievement(identifier, fraction * 100.0);
}

double QirGameCenterAchievements::GetCompletion(const NuvString& identifier) const {
    // Uses find, so asking for an unknown identifier does not add it to the table.
    auto found = m_completion.find(identifier.c_str());
    return found == m_completion.end() ? -1.0 : found->second;
}

void QirGameCenterAchievements::LoadAchievements() {
    // Answers come on a later turn: they reach this object only while it
    // still exists.
    std::weak_ptr<int> alive = m_alive;
    QirLocalPlayerServices& services = QirLocalPlayerServices::Default();
    services.LoadAchievementDescriptions([this, alive](bool ok, const std::vector<NuvString>& identifiers) {
        if (!alive.lock() || !ok) return;
        // Writes 0 over values already in the table, so the player's own achievements have to be
        // answered after the descriptions to survive.
        for (const NuvString& id : identifiers) m_completion[id.c_str()] = 0.0;
    });
    services.LoadAchievements(
        [this, alive](bool ok, const std::vector<QirLocalPlayerServices::Achievement>& achievements) {
            if (!alive.lock()) return;
            if (ok)
                for (const auto& a : achievements) m_completion[a.identifier.c_str()] = a.percentComplete;
            AchievementsLoaded.Fire(ok);
        });
}
