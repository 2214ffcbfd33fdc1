// The script-facing object of the Google games services. This platform has
// no such services: every operation does nothing, IsConnected is false and
// no event fires. It keeps the menu scripts and the Google friend list
// working unchanged.
#pragma once

#include <vector>

#include "NuvEvent.h"
#include "NuvObject.h"
#include "NuvString.h"

class NuvTypeRegistry;

class QirGooglePlay : public NuvObject {
    NUV_RUNTIME_TYPE(QirGooglePlay, NuvObject)
public:
    QirGooglePlay() = default;
    ~QirGooglePlay() override;

    void Connect(bool) {}
    bool IsConnected() const { return false; }
    void SubmitScore(const NuvString&, int) {}
    void UnlockAchievement(const NuvString&) {}
    void IncrementAchievement(const NuvString&, int) {}
    void DisplayLeaderboard(const NuvString&) {}
    void DisplayAchievements() {}
    void SendAppRequest(const NuvString&, const NuvString&) {}
    void Share(const NuvString&, const NuvString&, const NuvString&) {}
    void RefreshFriendList() {}

    // Class "QirGooglePlay" with its script methods.
    static void RegisterClass(NuvTypeRegistry* registry);

    NuvEvent<bool> ConnectionStateChanged;
    NuvEvent<> SignInStarted;
    NuvEvent<> SignInFailed;
    NuvEvent<> SignedOut;
    NuvEvent<const std::vector<NuvString>&, const std::vector<NuvString>&, const std::vector<NuvString>&>
        FriendListReceived;  // ids, names, picture addresses
};
