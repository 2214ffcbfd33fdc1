/*
 * Builds the achievements from the data rows, keeps their progress in the profile store and
 * reports it to the player services when a game ends. Creation comes first: the store keys and the
 * report both run over the list it fills, so with an empty list they do nothing. The manager owns
 * the achievements, while their definitions stay with the resource, which must keep its rows for
 * as long as the achievements live.
 */
#include "QirAchievementManager.h"

#include "QirAchievement.h"
#include "QirAchievementsResource.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirGameCenter.h"
#include "QirGameCenterAchievements.h"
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

// The services set on the manager win; otherwise the application's are looked up at each game end,
// so they may appear after this manager was made.
void QirAchievementManager::OnGameEnded(int, int) {
    QirGameCenter* gameCenter = m_gameCenter;
    if (!gameCenter) {
        QirApplication* application = QirApplication::Get();
        gameCenter = application ? application->m_platform.m_gameCenter : nullptr;
    }
    ReportToGameCenter(gameCenter);
}

void QirAchievementManager::ReportToGameCenter(QirGameCenter* gameCenter) const {
    if (!gameCenter || !gameCenter->IsAvailable() || !gameCenter->IsAuthenticated()) return;
    QirGameCenterAchievements* services = gameCenter->GetAchievements();
    if (!services) return;
    ReportProgress(
        [services](const NuvString& id, double fraction) { services->ReportAchievement(id, fraction); });
}

void QirAchievementManager::ReportProgress(const Reporter& report) const {
    for (const QirAchievement* achievement : m_achievements) {
        // A target of 0 reports 0 instead of dividing by it. 25 of 100 reports 0.25; the fraction
        // is not clamped, so a count that overshot to 120 reports about 1.2.
        const int target = achievement->GetTargetValue();
        const float fraction = target != 0 ? float(achievement->GetProgress()) / float(target) : 0.0f;
        report(achievement->GetGameCenterId(), double(fraction));
    }
}

void QirAchievementManager::DeleteAchievements() {
    if (m_reporting && m_hub) m_hub->GameEnded.RemoveMethod(this, &QirAchievementManager::OnGameEnded);
    m_reporting = false;
    for (QirAchievement* achievement : m_achievements) {
        // Deactivating first removes the goal's listeners from the hub, which the base destructor
        // can no longer do.
        achievement->SetActive(false);
        delete achievement;
    }
    m_achievements.clear();
}

void QirAchievementManager::CreateAchievements() {
    // Starting from an empty list lets this run again without doubling the achievements or the
    // game-end listener.
    DeleteAchievements();
    if (!m_resource || !m_goals || !m_factory) return;
    for (int i = 0; i < m_resource->GetCount(); ++i) {
        const AchievementDefinition* definition = m_resource->GetDefinition(i);
        QirGoal* goal =
            m_factory->CreateGoal(m_goals->FindDefinition(definition->goalId), m_hub, definition->id);
        // Null when the row's goal id has no definition or its type is not registered; the row is
        // then left out.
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
    // After the achievements, so a game's end is counted before it is reported.
    if (m_hub) {
        m_hub->GameEnded.AddMethod(this, &QirAchievementManager::OnGameEnded);
        m_reporting = true;
    }
}

void QirAchievementManager::RegisterProfileKeys() {
    if (!m_store) return;
    // The keys count created achievements, not data rows: if the second of three rows is skipped,
    // the third is stored as achievement_1.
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
        // The flag goes first because setting the count never clears it: a stored 40 of 100 with
        // the flag set stays completed and no longer listens. The stored id is not consulted;
        // position alone picks the achievement.
        if (m_store->GetBool(NuvString(32, "achievement_%d_complete", d))) achievement->Complete();
        achievement->SetProgress(m_store->GetInt(NuvString(32, "achievement_%d_value", d)), false);
    }
}
