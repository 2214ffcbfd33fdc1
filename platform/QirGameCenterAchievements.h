#pragma once
// The achievements half of the player-services bridge: reports each
// achievement's completion and keeps the table of what the services last
// reported (identifier -> percent complete).
//
//   gameCenter->GetAchievements()->ReportAchievement("zovrun2.stars_500", 0.5);   // 50 %

#include <map>
#include <memory>
#include <string>

#include "NuvEvent.h"
#include "NuvString.h"

class QirGameCenterAchievements {
public:
    QirGameCenterAchievements() = default;
    QirGameCenterAchievements(const QirGameCenterAchievements&) = delete;
    QirGameCenterAchievements& operator=(const QirGameCenterAchievements&) = delete;

    // The services' own achievements view (logged on this platform).
    void ShowAchievements();
    // fraction 0..1: recorded and reported as fraction x 100 percent.
    void ReportAchievement(const NuvString& identifier, double fraction);
    // Every described identifier at 0, then the player's reported ones; the
    // loaded event says whether the second step worked. Answered later.
    void LoadAchievements();

    // The recorded value of an identifier, -1 when it is not in the table.
    double GetCompletion(const NuvString& identifier) const;

    NuvEvent<bool> AchievementsLoaded;

private:
    std::map<std::string, double> m_completion;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
