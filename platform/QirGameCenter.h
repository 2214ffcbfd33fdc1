#pragma once
// The bridge to the platform's player services (QirLocalPlayerServices on
// this platform): signs the local player in, owns the achievements and
// leaderboards halves, runs the score and alias queries, and shows the
// alert that asks the player to sign in when the services cannot be used.
// Answers arrive on a later main-loop turn.
//
//   QirGameCenter* gameCenter = new QirGameCenter();     // the application's platform part
//   if (!gameCenter->IsAuthenticated()) gameCenter->Authenticate();
//   gameCenter->Authenticated.AddMethod(this, &Me::OnSignedIn);
//
// One per process, created at start-up and deleted at shutdown; main thread
// only.

#include <cstdint>
#include <memory>
#include <vector>

#include "NuvEvent.h"
#include "NuvString.h"

class NuvAlertView;
class QirGameCenterAchievements;
class QirGameCenterLeaderboards;

class QirGameCenter {
public:
    QirGameCenter();
    ~QirGameCenter();
    QirGameCenter(const QirGameCenter&) = delete;
    QirGameCenter& operator=(const QirGameCenter&) = delete;

    // The first call asks for sign-in, whose answer fires Authenticated and
    // loads the achievements (also when sign-in failed); later calls do both
    // at once.
    void Authenticate();
    bool IsAuthenticated() const;
    bool IsAvailable() const { return m_available; }
    NuvString GetPlayerId() const;
    // "[ID_GAME_CENTER_PLEASE_SIGN_IN]" / "[ID_GAME_CENTER_DISABLED]" with one
    // "OK" button.
    void ShowDisabledAlert();

    // Answers reach the leaderboards half. friendsOnly ranks the local
    // player's friends and the player alone; timeScope: 0 today, 1 this
    // week, 2 all time.
    void RetrieveHighScore(const NuvString& category, bool friendsOnly, int timeScope);
    void RetrieveHighScores(const NuvString& category, bool friendsOnly, int start, int count, int timeScope);
    void RetrievePlayerAliases(const std::vector<NuvString>& playerIds);

    QirGameCenterAchievements* GetAchievements() const { return m_achievements; }
    QirGameCenterLeaderboards* GetLeaderboards() const { return m_leaderboards; }
    NuvAlertView* GetAlert() const { return m_alert; }

    NuvEvent<> Authenticated;

private:
    void OnSignInAnswered();

    bool m_available;
    bool m_handlerInstalled = false;
    // Outstanding answers hold this token; the bridge going away clears it.
    std::shared_ptr<QirGameCenter*> m_self;
    QirGameCenterAchievements* m_achievements;
    QirGameCenterLeaderboards* m_leaderboards;
    NuvAlertView* m_alert = nullptr;
};
