#pragma once
// The game's answers to the in-game script functions: the network's
// reachability, the player-services bridge of the application (sign-in,
// leaderboard and achievement views, the sign-in alert) and the coin trail of
// the running game. The main flow node installs it for its own life.
//
//     InGameServices services(&mainFlowNode);   // installs itself
//     // IGShowLeaderboard("best") now reaches the application's bridge

#include "IQirInGameServices.h"

class MainFlowNode;

class InGameServices : public IQirInGameServices {
public:
    // game is borrowed; installs this unless another is installed.
    explicit InGameServices(MainFlowNode* game);
    ~InGameServices() override;
    InGameServices(const InGameServices&) = delete;
    InGameServices& operator=(const InGameServices&) = delete;

    bool IsNetworkReachable() override;
    bool HasGameCenter() override;
    bool IsGameCenterAvailable() override;
    bool IsLocalPlayerAuthenticated() override;
    void ShowLeaderboard(const char* category) override;
    void ShowAchievements() override;
    void ShowGameCenterAlert() override;
    void StartCoinTrail(NuvUINode* from, NuvUINode* to) override;

private:
    MainFlowNode* m_game;
};
