#pragma once
// Turns game events into analytics without their sources knowing: play
// starts and ends, deaths by cause, goals, achievements, ranks, team choices,
// boosts, the parts the unicorn plays with and the start-up load time. Owns
// the measurement packages' set-up.
//
//     ZOV2AnalyticsEventTracker tracker;   // load timer starts, packages set up
//     tracker.Start(hub);                  // "game_load_start", then listens
//
// The player's record is the application's unless one is given; the team
// scores are today's of the player's daily level, unless a source is given
// (none known: no clear leader).
// Main thread only.

#include <cstdint>
#include <functional>

#include "QirAnalyticsProviderVesk.h"

class DailyLevelService;
class GameProfile;
class NuvUINode;
class QirAchievement;
class QirEventsManager;
class QirMicroGoal;

class ZOV2AnalyticsEventTracker {
public:
    // Today's scores of team 0 (rainbow) and team 1; false: not known.
    using TeamScoreSource = std::function<bool(int& team0, int& team1)>;

    ZOV2AnalyticsEventTracker();
    ~ZOV2AnalyticsEventTracker();
    ZOV2AnalyticsEventTracker(const ZOV2AnalyticsEventTracker&) = delete;
    ZOV2AnalyticsEventTracker& operator=(const ZOV2AnalyticsEventTracker&) = delete;

    // Logs the load start and subscribes to the hub (none: listens to nothing).
    void Start(QirEventsManager* hub);
    void Stop();

    void SetProfile(GameProfile* profile) { m_profile = profile; }
    static void SetTeamScoreSource(TeamScoreSource source);
    // 0 when team 0 holds more than 60 % of both scores, 1 below 40 %, else
    // 2 (no clear leader, also with no scores at all).
    static int LeadingTeam(int64_t team0Score, int64_t team1Score);

    float GetLoadStartTime() const { return m_loadStart; }
    const QirAnalyticsProviderVesk& GetMeasurement() const { return m_measurement; }

private:
    GameProfile* Profile() const;
    const DailyLevelService* DailyLevel() const;
    void OnTeamChanged(int oldTeam, int newTeam);
    void OnAchievementCompleted(QirAchievement* achievement);
    void OnGoalCompleted(const QirMicroGoal* goal);
    void OnGoalSkipped(const QirMicroGoal* goal);
    void OnRankUp();
    void LogDeath(const char* cause);
    void OnDeathPlatform() { LogDeath("game_end_platform"); }
    void OnDeathFall() { LogDeath("game_end_fall"); }
    void OnDeathStar() { LogDeath("game_end_star"); }
    void OnDeathGiant() { LogDeath("game_end_giant"); }
    void OnDeathGiantLaser() { LogDeath("game_end_giants_laser"); }
    void OnGameStarted();
    void OnGameEnded(int score);
    void OnBoostBought(int boost);
    void OnCurrentWindowChanged(const NuvUINode* root);
    void Subscribe(bool add);

    float m_loadStart;
    QirAnalyticsProviderVesk m_measurement;
    QirEventsManager* m_hub = nullptr;
    GameProfile* m_profile = nullptr;
};
