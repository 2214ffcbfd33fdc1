#include "QirAchievementManager.h"

#include "QirAchievement.h"
#include "QirAchievementsResource.h"
#include "QirGoalFactory.h"
#include "QirGoalsResource.h"
#include "QirProfileStore.h"

QirAchievementManager::QirAchievementManager(int heap, QirEventsManager* hub, QirGoalFactory* factory,
                                             QirAchievementsResource* achievements, QirGoalsResource* goals,
                                             QirProfileStore* store)
    : AchievementProgress(heap),
      m_heap(heap),
      m_hub(hub),
      m_factory(factory),
      m_resource(achievements),
      m_goals(goals),
      m_store(store) {}

QirAchievementManager::~QirAchievementManager() {
    DeleteAchievements();
}

void QirAchievementManager::DeleteAchievements() {
    for (QirAchievement* achievement : m_achievements) {
        achievement->SetActive(false);
        delete achievement;
    }
    m_achievements.clear();
}

void QirAchievementManager::CreateAchievements() {
    DeleteAchievements();
    if (!m_resource || !m_goals || !m_factory) return;
    for (int i = 0; i < m_resource->GetCount(); ++i) {
        const AchievementDefinition* definition = m_resource->GetDefinition(i);
        QirGoal* goal =
            m_factory->CreateGoal(m_goals->FindDefinition(definition->goalId), m_hub, definition->id);
        if (!goal) continue;
        QirAchievement* achievement = NuvCast<QirAchievement>(goal);
        if (!achievement) {
            delete goal;  // a micro-goal type
            continue;
        }
        achievement->SetDefinition(definition);
        achievement->SetProgressEvent(&AchievementProgress);
        achievement->SetActive(true);
        m_achievements.push_back(achievement);
    }
}

void QirAchievementManager::RegisterProfileKeys() {
    if (!m_store) return;
    for (int d = 0; d < GetAchievementCount(); ++d) {
        m_store->RegisterInt(NuvString(32, "achievement_%d_id", d), 0, 4);
        m_store->RegisterInt(NuvString(32, "achievement_%d_value", d), 0, 4);
        m_store->RegisterBool(NuvString(32, "achievement_%d_complete", d), false, 2);
    }
}

void QirAchievementManager::Save() {
    if (!m_store) return;
    for (int d = 0; d < GetAchievementCount(); ++d) {
        const QirAchievement* achievement = m_achievements[size_t(d)];
        m_store->SetInt(NuvString(32, "achievement_%d_id", d), achievement->GetOwnerId());
        m_store->SetInt(NuvString(32, "achievement_%d_value", d), achievement->GetProgress());
        m_store->SetBool(NuvString(32, "achievement_%d_complete", d), achievement->GetCompleted());
    }
}

void QirAchievementManager::Load() {
    if (!m_store) return;
    for (int d = 0; d < GetAchievementCount(); ++d) {
        QirAchievement* achievement = m_achievements[size_t(d)];
        if (m_store->GetBool(NuvString(32, "achievement_%d_complete", d))) achievement->Complete();
        achievement->SetProgress(m_store->GetInt(NuvString(32, "achievement_%d_value", d)), false);
    }
}
