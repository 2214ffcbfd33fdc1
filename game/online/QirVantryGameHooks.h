// What the online manager asks of the game's screens and leaderboards. The
// application hands an implementation to the manager once its window system
// and leaderboard manager exist; until then the manager's screen reactions
// are left out (every hook is optional).
#pragma once

#include "NuvString.h"

class QirVantryGameHooks {
public:
    virtual ~QirVantryGameHooks() = default;

    // The root node name of the window system's current window; false when
    // there is no current window.
    virtual bool GetCurrentWindowName(NuvString& out) = 0;
    // The login notice (ui/notices.xml, over every window): the text of "VantryLogin"'s
    // "Rectangle/TextLine" and its "VantryLoginAnimation" (when the node exists).
    virtual void ShowLoginMessage(const NuvString& text) = 0;
    // The best local score of one leaderboard type (0, 1, 2) sent again.
    virtual void SubmitBestScore(int scoreType) = 0;
    virtual void RegisterLeaderboards() = 0;
    virtual void HideActivityIndicator() = 0;
    // Refreshes the leaderboard popup when it is the current window.
    virtual void RefreshLeaderboard() = 0;
    virtual void LaunchPopUp(const char* name) = 0;
    virtual void DismissPopUp(const char* name) = 0;
    virtual void UpdateStatusBar() = 0;
};
