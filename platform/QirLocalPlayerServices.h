#pragma once
// The platform's player services on this platform: a local player, the
// achievements reported for it and the scores of each leaderboard category,
// kept in "storage:player_services.json" (written through a temporary file
// and a rename at every report). Sign-in and every query are answered on the
// next turn of the main run loop, as the platform's services answer later on
// the main thread. Everything it does is logged.
//
// Its configuration, "sandbox/player_services_config.json" in the bundle
// (all values strings; anything missing takes the default shown):
//
//     { "available": "true",            // false: the services do not exist here
//       "authenticated": "true",        // false: sign-in fails
//       "player_id": "local_player", "alias": "Player",
//       "queries_fail": "false",        // true: score and alias queries fail
//       "achievements": ["zovrun2.stars_500"] }   // described besides those reported
//
//     QirLocalPlayerServices& services = QirLocalPlayerServices::Default();
//     services.Authenticate([](bool ok) { ... });   // next turn
//     services.ReportAchievement("zovrun2.stars_500", 50.0);
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "NuvString.h"

class QirLocalPlayerServices {
public:
    static constexpr const char* kConfigPath = "sandbox/player_services_config.json";
    static constexpr const char* kStorePath = "storage:player_services.json";

    struct Score {
        int64_t value = 0;
        NuvString formattedValue;
        NuvString category;
        NuvString playerId;
        int rank = 0;  // 1 for the best
    };
    struct Achievement {
        NuvString identifier;
        double percentComplete = 0.0;
    };
    using Done = std::function<void(bool ok)>;
    using AchievementsDone = std::function<void(bool ok, const std::vector<Achievement>& achievements)>;
    using DescriptionsDone = std::function<void(bool ok, const std::vector<NuvString>& identifiers)>;
    // maxRange: the number of scores in the category.
    using ScoresDone = std::function<void(bool ok, const std::vector<Score>& scores, int maxRange)>;
    using AliasesDone = std::function<void(bool ok, const std::vector<NuvString>& aliases)>;

    static QirLocalPlayerServices& Default();
    QirLocalPlayerServices() = default;
    ~QirLocalPlayerServices();
    QirLocalPlayerServices(const QirLocalPlayerServices&) = delete;
    QirLocalPlayerServices& operator=(const QirLocalPlayerServices&) = delete;

    // Forgets the loaded configuration, the store and the pending answers
    // (both are read again at the next use).
    void Reset();

    bool IsAvailable();
    // True once a sign-in was answered with success.
    bool IsAuthenticated();
    NuvString GetPlayerId();

    void Authenticate(Done done);
    void LoadAchievementDescriptions(DescriptionsDone done);
    void LoadAchievements(AchievementsDone done);
    // Kept (and saved) at once; the completion is not reported back.
    void ReportAchievement(const NuvString& identifier, double percentComplete);
    // Keeps the player's best value per category.
    void ReportScore(const NuvString& category, int64_t value);
    // The category's scores ordered best first, from position start (1-based)
    // up to count of them; localPlayerOnly keeps only the local player's.
    void LoadScores(const NuvString& category, bool localPlayerOnly, int start, int count, ScoresDone done);
    // The alias of each id the services know (the local player only).
    void LoadPlayers(const std::vector<NuvString>& playerIds, AliasesDone done);
    // The platform's own views: logged (nothing to draw them with here).
    void ShowView(const char* view, const NuvString& category);

    // Answers still waiting for the next turn.
    int GetPendingCount() const { return int(m_pending.size()); }

private:
    struct Entry {
        NuvString category;
        NuvString playerId;
        int64_t value;
    };
    void EnsureLoaded();
    void LoadStore();
    void SaveStore();
    void Schedule(std::function<void()> answer);
    void Pump();
    std::vector<Score> SortedScores(const NuvString& category) const;

    bool m_loaded = false;
    bool m_available = true;
    bool m_signInAllowed = true;
    bool m_authenticated = false;
    bool m_queriesFail = false;
    NuvString m_playerId;
    NuvString m_alias;
    std::vector<NuvString> m_described;
    std::vector<Achievement> m_achievements;
    std::vector<Entry> m_scores;
    std::vector<std::function<void()>> m_pending;
};
