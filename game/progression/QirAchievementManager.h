#pragma once
// The achievements: one per row of the achievements resource whose goal
// definition has an achievement type, each listening from the start until it
// completes. Progress is kept in the profile store by list position
// ("achievement_%d_id", "achievement_%d_value", "achievement_%d_complete";
// the flag merges true-wins), which is why achievement rows are only ever
// appended to the data file.
//
//   QirAchievementManager achievements(4, hub, &factory, achievementsResource, goalsResource, store);
//   achievements.CreateAchievements();
//   ... store loads: RegisterProfileKeys, then Load (fires AchievementProgress for each)
//
// Owned by the game profile; main thread only.

#include <vector>

#include "NuvEvent.h"

class QirAchievement;
class QirAchievementsResource;
class QirEventsManager;
class QirGoalFactory;
class QirGoalsResource;
class QirProfileStore;

class QirAchievementManager {
public:
    // All borrowed; either resource may be null (no achievements then).
    QirAchievementManager(int heap, QirEventsManager* hub, QirGoalFactory* factory,
                          QirAchievementsResource* achievements, QirGoalsResource* goals,
                          QirProfileStore* store);
    virtual ~QirAchievementManager();
    QirAchievementManager(const QirAchievementManager&) = delete;
    QirAchievementManager& operator=(const QirAchievementManager&) = delete;

    virtual void Save();
    // One active achievement per definition whose goal is an achievement
    // type; other rows are skipped (and shift the positions after them).
    virtual void CreateAchievements();
    void RegisterProfileKeys();
    // A stored complete flag completes the achievement silently; then the
    // stored value is set as progress, which fires the progress event and,
    // at or above the target, AchievementCompleted.
    void Load();

    int GetAchievementCount() const { return int(m_achievements.size()); }
    QirAchievement* GetAchievement(int index) const { return m_achievements[size_t(index)]; }

    // Fired by every achievement's SetProgress, with the achievement.
    NuvEvent<QirAchievement*> AchievementProgress;

private:
    void DeleteAchievements();

    std::vector<QirAchievement*> m_achievements;  // owned
    int m_heap;
    QirEventsManager* m_hub;
    QirGoalFactory* m_factory;
    QirAchievementsResource* m_resource;
    QirGoalsResource* m_goals;
    QirProfileStore* m_store;
};
