#pragma once
// The leaderboard popup's listener and its script functions. The main flow
// node makes one when it is entered and deletes it when it is left; while it
// exists, GARefreshLeaderboard refreshes the popup ("popup_leaderboards",
// when it is the current menu window) and the hub's leaderboard-updated event
// (the player services' rows are in) fills the list and the percentile text.
//
//     -- Lua, in the popup's scripts:
//     GASelectLeaderboardContext(2)   -- the player and friends
//     GARefreshLeaderboard()
//
// Main thread.

#include "NuvString.h"

class LeaderboardManager;
class NuvUINode;
class QirEventsManager;

class LeaderboardUpdater {
public:
    static constexpr const char* kWindow = "popup_leaderboards";

    // hub may be null (then nothing is subscribed); borrowed.
    explicit LeaderboardUpdater(QirEventsManager* hub);
    ~LeaderboardUpdater();
    LeaderboardUpdater(const LeaderboardUpdater&) = delete;
    LeaderboardUpdater& operator=(const LeaderboardUpdater&) = delete;

    // The "GA" leaderboard functions.
    static void RegisterLuaFunctions();

    void RefreshPopup();
    void OnLeaderboardUpdated();
    // The board failed: the spinner stops and the popup's loading line says
    // the board cannot be reached.
    void OnLeaderboardFailed();

    // The percentile line for the player's rank among total players: false
    // when there is none to show (fewer than two players, no rank, no rows);
    // else the string id and the number it formats.
    static bool PercentileText(int total, int rank, int entryCount, const char*& id, int& value);

    // Whether the game that just ended may ask for a rating: the main flow
    // node is active, at least three wishes were made and the game's total
    // beats the best committed score of every type (asked before the game's
    // scores are committed). The game profile's rating qualifier.
    static bool GameQualifiesForRating();

private:
    QirEventsManager* m_hub;
};

// The current menu window's root node, or null.
NuvUINode* CurrentMenuWindowRoot();
// Whether the active flow node is the main flow node and holds an updater.
bool HasLeaderboardUpdater();
void GARefreshLeaderboard();
