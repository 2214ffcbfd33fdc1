#pragma once
// The platform's player services on this platform: a local player, the
// achievements reported for it and the scores of each leaderboard category,
// kept in "storage:player_services.json" (written through a temporary file
// and a rename at every report). Sign-in and every query are answered on the
// next turn of the main run loop, as the platform's services answer later on
// the main thread. Everything it does is logged.
//
// A player's score of a category is kept with the wall-clock second it was
// reached, beside the best of the day and of the week it was reported in, so
// that a board answers for today, this week or all time (days and weeks in
// UTC, weeks from Monday, as the game's server counts them). A score stored
// without its time (written before scores had one) counts for all time only.
//
// Its configuration, "sandbox/player_services_config.json" in the bundle
// (all values strings; anything missing takes the default shown):
//
//     { "available": "true",            // false: the services do not exist here
//       "authenticated": "true",        // false: sign-in fails
//       "player_id": "local_player", "alias": "Player",
//       "queries_fail": "false",        // true: score and alias queries fail
//       "achievements": ["zovrun2.stars_500"],    // described besides those reported
//       "friends": [{"player_id": "p2", "alias": "Dusk"}] }   // the local player's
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
    // Time scopes of a score query.
    enum TimeScope { kToday = 0, kWeek = 1, kAllTime = 2 };
    // Seconds since 1970.
    using WallClock = int64_t (*)();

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
    // (both are read again at the next use), and goes back to the system's
    // clock.
    void Reset();
    // The calendar clock scores are kept and read by; tests set their own,
    // null restores the system's.
    void SetWallClock(WallClock clock) { m_clock = clock; }

    bool IsAvailable();
    // True once a sign-in was answered with success.
    bool IsAuthenticated();
    NuvString GetPlayerId();

    void Authenticate(Done done);
    void LoadAchievementDescriptions(DescriptionsDone done);
    void LoadAchievements(AchievementsDone done);
    // Kept (and saved) at once; the completion is not reported back.
    void ReportAchievement(const NuvString& identifier, double percentComplete);
    // Keeps the player's best value per category, and the best of today and
    // of this week.
    void ReportScore(const NuvString& category, int64_t value);
    // The category's scores of the time scope (kToday, kWeek, anything else
    // all time) ordered best first and ranked among the players asked for
    // (everyone, or friendsOnly: the local player and the friends); from
    // position start (1-based) up to count of them (count <= 0: all);
    // localPlayerOnly keeps only the local player's row. maxRange counts the
    // ranked scores.
    void LoadScores(const NuvString& category, bool localPlayerOnly, bool friendsOnly, int timeScope,
                    int start, int count, ScoresDone done);
    // One alias for each id, in order: the local player's and the friends'
    // configured aliases; a player the services do not know by name is called
    // by the id.
    void LoadPlayers(const std::vector<NuvString>& playerIds, AliasesDone done);
    // The platform's own views, "leaderboard" (a category's board; an empty
    // category: the first the services keep scores of) or "achievements":
    // the view's content is taken as it stands and handed to the view
    // presenter, which shows it over the game until the player closes it
    // (DismissView); a view shown replaces the one on show. Without a
    // presenter the view is only logged.
    struct View {
        NuvString kind;  // "leaderboard", "achievements"; empty: none on show
        NuvString category;
        // The category's scores of all time, best first, with one alias
        // each (as LoadPlayers names the players).
        std::vector<Score> scores;
        std::vector<NuvString> aliases;
        // Every achievement the services describe, in their order, then any
        // other reported; how far each is done (0 when not reported).
        std::vector<Achievement> achievements;
    };
    // Told of a view put on show, and of its end (null).
    using ViewPresenter = std::function<void(const View* view)>;
    void SetViewPresenter(ViewPresenter presenter) { m_presenter = std::move(presenter); }
    void ShowView(const char* view, const NuvString& category);
    // The view's own close: it leaves the screen.
    void DismissView();
    // The view on show (kind empty when none).
    const View& GetView() const { return m_view; }

    // Answers still waiting for the next turn.
    int GetPendingCount() const { return int(m_pending.size()); }

private:
    // A best score and when it was reached (seconds since 1970; 0: unknown).
    struct Best {
        int64_t value = 0;
        int64_t time = 0;
    };
    struct Entry {
        NuvString category;
        NuvString playerId;
        Best allTime;
        // The best of the day and of the week of their times (none while the
        // time is 0).
        Best day;
        Best week;
    };
    struct Friend {
        NuvString playerId;
        NuvString alias;
    };
    void EnsureLoaded();
    void LoadStore();
    void SaveStore();
    void Schedule(std::function<void()> answer);
    void Pump();
    int64_t Now() const;
    bool IsFriend(const NuvString& playerId) const;
    // The player's alias as the services know it: the local player's and
    // the friends' configured names, else the id.
    NuvString AliasOf(const NuvString& playerId) const;
    // The entry's best of the time scope at now; false when it has none.
    static bool BestOf(const Entry& entry, int timeScope, int64_t now, int64_t& value);
    std::vector<Score> SortedScores(const NuvString& category, bool friendsOnly, int timeScope) const;

    bool m_loaded = false;
    bool m_available = true;
    bool m_signInAllowed = true;
    bool m_authenticated = false;
    bool m_queriesFail = false;
    NuvString m_playerId;
    NuvString m_alias;
    std::vector<NuvString> m_described;
    std::vector<Friend> m_friends;
    std::vector<Achievement> m_achievements;
    std::vector<Entry> m_scores;
    std::vector<std::function<void()>> m_pending;
    WallClock m_clock = nullptr;
    View m_view;
    ViewPresenter m_presenter;
};
