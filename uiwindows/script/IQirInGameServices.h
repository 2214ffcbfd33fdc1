#pragma once
// What the menu scripts' animation and in-game functions need of the game
// world, the player services and the network: the game (or a test) installs
// one; until then the functions that need it do nothing or answer false.
//
//     class GameServices : public IQirInGameServices { ... };
//     IQirInGameServices::Set(&services);   // borrowed; Set(nullptr) before it goes
//
// Main thread only.

class NuvUINode;

class IQirInGameServices {
public:
    virtual ~IQirInGameServices() = default;

    virtual bool IsNetworkReachable() = 0;
    // False when the application has no player-services bridge.
    virtual bool HasGameCenter() = 0;
    virtual bool IsGameCenterAvailable() = 0;
    virtual bool IsLocalPlayerAuthenticated() = 0;
    virtual void ShowLeaderboard(const char* category) = 0;
    virtual void ShowAchievements() = 0;
    // The alert that asks the player to sign in.
    virtual void ShowGameCenterAlert() = 0;
    // The coin trail between two nodes; nothing unless a game is running.
    virtual void StartCoinTrail(NuvUINode* from, NuvUINode* to) = 0;

    static IQirInGameServices* Get() { return s_services; }
    static void Set(IQirInGameServices* services) { s_services = services; }

private:
    static inline IQirInGameServices* s_services = nullptr;
};
