/*
 * Announces achievement progress and completion; the base class stores the count first, so a
 * completing SetProgress fires AchievementCompleted before the progress event.
 */
#include "QirAchievement.h"

#include "QirAchievementsResource.h"
#include "QirEventsManager.h"

void QirAchievement::SetProgress(int value, bool restoring) {
    QirGoal::SetProgress(value, restoring);
    if (m_progressEvent) m_progressEvent->Fire(this);
}

void QirAchievement::OnCompleted() {
    if (m_hub) m_hub->AchievementCompleted.Fire(this);
}

NuvString QirAchievement::GetGameCenterId() const {
    return m_achievementDefinition ? m_achievementDefinition->gameCenterId : NuvString();
}
