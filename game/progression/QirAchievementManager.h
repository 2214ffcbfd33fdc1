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

#include <functional>
#include <vector>

#include "NuvEvent.h"
#include "NuvString.h"

class QirAchievement;
class QirAchievementsResource;
class QirEventsManager;
class QirGameCenter;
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

    // Every achievement in list order, with its progress as a fraction of
    // its target (worked out in single precision): what the end of a game
    // reports to the player services.
    using Reporter = std::function<void(const NuvString& identifier, double fraction)>;
    void ReportProgress(const Reporter& report) const;
    // Reports to the player services when they are available and signed in;
    // runs at the end of every game (after the achievements counted it).
    void ReportToGameCenter(QirGameCenter* gameCenter) const;
    // The services the end of a game reports to; null: the application's.
    void SetGameCenter(QirGameCenter* gameCenter) { m_gameCenter = gameCenter; }

private:
    void DeleteAchievements();
    void OnGameEnded(int score, int distance);

    std::vector<QirAchievement*> m_achievements;  // owned
    int m_heap;
    QirEventsManager* m_hub;
    QirGoalFactory* m_factory;
    QirAchievementsResource* m_resource;
    QirGoalsResource* m_goals;
    QirGameCenter* m_gameCenter = nullptr;
    bool m_reporting = false;  // subscribed to the end of games
    QirProfileStore* m_store;
};
