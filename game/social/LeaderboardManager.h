#pragma once
// The player's leaderboards: local lists of the best scores of each kind (one
// wish, three wishes, four wishes), kept in the profile, each finished wish
// posted to the backend boards of its world and of all worlds, the best
// scores reported to the platform's player services, and the boards that the
// leaderboard popup and the results screens read.
//
//     LeaderboardManager* boards = profile->GetLeaderboardManager();
//     boards->SubmitScore(LeaderboardManager::SCORE_SINGLE_WISH, 1200);  // results shown
//     boards->CommitScores(LeaderboardManager::SCORE_SINGLE_WISH);       // count-down over
//
// A list is sorted best first. A submitted score stays uncommitted until the
// results count-down commits it or a retry of the wish drops it. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "NuvString.h"
#include "ProfilePart.h"
#include "VantryLeaderboardService.h"

class GameProfile;
class QirEventsManager;
class QirGameCenter;
class QirProfileStore;

class LeaderboardManager : public ProfilePart {
public:
    enum ScoreType {
        SCORE_SINGLE_WISH = 0,
        SCORE_THREE_WISHES = 1,
        SCORE_FOUR_WISHES = 2,
        SCORE_TYPE_COUNT = 3
    };
    enum World { WORLD_SKY = 0, WORLD_ICE = 1, WORLD_LAVA = 2, WORLD_ALL = 3, WORLD_COUNT = 4 };
    enum Period { PERIOD_DAILY = 0, PERIOD_WEEKLY = 1, PERIOD_ALL_TIME = 2 };
    enum Context { CONTEXT_GLOBAL = 0, CONTEXT_GAME_CENTER = 1, CONTEXT_FRIENDS = 2 };
    enum Form { FORM_BACKEND = 0, FORM_GAME_CENTER = 1 };
    static constexpr int kSlots = 20;
    static constexpr int kFriendsBoardSize = 20;

    struct Entry {
        int32_t score = 0;
        bool committed = false;
        bool newThisRun = false;
    };
    // Where the backend's leaderboards and the player services are found;
    // either may answer null (then that side is skipped).
    using ServiceSource = std::function<std::shared_ptr<VantryLeaderboardService>()>;
    using GameCenterSource = std::function<QirGameCenter*()>;

    LeaderboardManager(GameProfile* profile, QirEventsManager* hub, QirProfileStore* store);
    // The application's (its game profile's), or null.
    static LeaderboardManager* Get();
    // Lets every game profile made from now on own its leaderboards (start-up).
    static void RegisterWithProfile();
    ~LeaderboardManager() override;
    LeaderboardManager(const LeaderboardManager&) = delete;
    LeaderboardManager& operator=(const LeaderboardManager&) = delete;

    void SetServiceSource(ServiceSource source) { m_serviceSource = std::move(source); }
    void SetGameCenterSource(GameCenterSource source) { m_gameCenterSource = std::move(source); }
    // The backend's leaderboards, or null.
    std::shared_ptr<VantryLeaderboardService> GetService() const { return Service(); }

    void ResetToDefaults() {}
    void DeclareProfileValues() override;
    void LoadFromProfile() override;
    void SaveToProfile() override;

    void SubmitScore(int type, int score);
    void RemoveUncommittedScores(int type);
    void CommitScores(int type);
    int GetBestScore(int type) const;
    int GetBestCommittedScore(int type) const;
    void SubmitBestScore(int type);
    void RegisterLeaderboards();
    void RequestTopScores();
    void ClearScores();

    static NuvString BuildLeaderboardId(int type, int form, int world, int period, bool allTime);
    NuvString BuildSelectedWorldLeaderboardId(int type, int form, int period, bool allTime) const {
        return BuildLeaderboardId(type, form, m_selectedWorld, period, allTime);
    }
    // The popup's query of the player services: the player's own rank, the
    // twenty rows around it and their aliases.
    void RequestGameCenterLeaderboard();

    // Rows of the selected context.
    int GetEntryCount(int type) const;
    int GetSelectedEntryCount() const { return GetEntryCount(m_selectedType); }
    int GetEntryScoreAt(int type, int row) const;
    int GetEntryScore(int row) const { return GetEntryScoreAt(m_selectedType, row); }
    NuvString GetEntryName(int row) const;
    int GetEntryRank(int row) const;
    bool IsPlayerEntry(int row) const;
    int GetGameCenterTotal(int type) const;
    int GetGameCenterPlayerRank(int type) const;

    void SetSelectedType(int type) { m_selectedType = type; }
    int GetSelectedType() const { return m_selectedType; }
    void SetSelectedContext(int context) { m_selectedContext = context; }
    int GetSelectedContext() const { return m_selectedContext; }
    void SetSelectedWorld(int world) { m_selectedWorld = world; }
    int GetSelectedWorld() const { return m_selectedWorld; }
    void SetSelectedPeriod(int period) { m_selectedPeriod = period; }
    int GetSelectedPeriod() const { return m_selectedPeriod; }

    const std::vector<Entry>& GetEntries(int type) const { return m_lists[Clamp(type)].entries; }
    const std::vector<VantryLeaderboardEntry>& GetFriendsBoard() const { return m_friends; }
    void SetFriendsBoard(std::vector<VantryLeaderboardEntry> rows) { m_friends = std::move(rows); }
    int GetPendingGameCenterSteps() const { return m_pending; }
    // The row of the best friend that total overtakes, walking up the board
    // from the player's own row (found from the last row up by user id);
    // -1 when the board has fewer than two rows, holds no row of the player,
    // or total beats neither the player's stored score nor a row above it.
    // Equal scores are not overtaken.
    static int FindOvertakenFriend(const std::vector<VantryLeaderboardEntry>& board, int64_t userId,
                                   int64_t total, int* playerRow = nullptr);

private:
    struct ScoreList {
        std::vector<Entry> entries;
        int gameCenterTotal = -1;
        int gameCenterRank = 0;
    };
    static int Clamp(int type) { return type < 0 ? 0 : type > 2 ? 2 : type; }
    static bool ValidType(int type) { return type >= 0 && type < SCORE_TYPE_COUNT; }
    std::shared_ptr<VantryLeaderboardService> Service() const;
    QirGameCenter* GameCenter() const;
    bool GameCenterReady() const;
    void Post(int64_t score, const NuvString& name);
    void ReportBestToGameCenter(int type);
    void OnTopScoresResult(const VantryLeaderboardResults& results);
    void OnGameCenterPlayerEntry(bool ok);
    void OnGameCenterScores(bool ok);
    void OnGameCenterAliases(bool ok);
    void Unsubscribe();

    GameProfile* m_profile;
    QirEventsManager* m_hub;
    QirProfileStore* m_store;
    ServiceSource m_serviceSource;
    GameCenterSource m_gameCenterSource;
    ScoreList m_lists[SCORE_TYPE_COUNT];
    int m_selectedType = SCORE_THREE_WISHES;
    int m_selectedContext = CONTEXT_GLOBAL;
    int m_selectedWorld = WORLD_ALL;
    int m_selectedPeriod = PERIOD_ALL_TIME;
    int m_pending = 0;
    std::vector<VantryLeaderboardEntry> m_friends;
    // Answers of the friends query hold this token; the manager going away
    // clears it.
    std::shared_ptr<LeaderboardManager*> m_self;
    QirGameCenter* m_subscribed = nullptr;
};
