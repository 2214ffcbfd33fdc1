#pragma once
// The game's side of the online manager's hooks: the main menu's login
// message ("VantryLogin"), the leaderboards' best scores and board names, the
// popups it raises ("UpgradeGame") and dismisses ("PopupEnterVantryName"),
// and the status bars. The application installs the one instance before it
// initialises the manager.
//
//     vantryManager->SetGameHooks(&GameVantryHooks::Instance());
//
// Main thread.

#include "QirVantryGameHooks.h"

class GameVantryHooks : public QirVantryGameHooks {
public:
    static GameVantryHooks& Instance();

    bool GetCurrentWindowName(NuvString& out) override;
    void ShowLoginMessage(const NuvString& text) override;
    void SubmitBestScore(int scoreType) override;
    void RegisterLeaderboards() override;
    void HideActivityIndicator() override;
    void RefreshLeaderboard() override;
    void LaunchPopUp(const char* name) override;
    void DismissPopUp(const char* name) override;
    void UpdateStatusBar() override;
};
