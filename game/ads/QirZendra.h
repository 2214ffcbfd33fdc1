#pragma once
// Rewarded video: the rewarded-video package's offer client, started for the
// application id and token (again on every return to the foreground), asked
// for offers and to play one. Answers arrive as class-wide events:
// availability, the reward of a video watched to the end ("default") and the
// video's close. While a video plays the game's update is held
// (QirApplication::SetGameUpdatePaused).
//
//     QirZendra video(appId, token, false, hub);
//     video.RequestVideo();                // VideoAvailabilityEvent(true) later
//     if (video.IsVideoReady()) video.ShowVideo();
//
// One instance; main thread only.

#include <memory>

#include "NuvEvent.h"
#include "NuvSandboxRewardVideo.h"
#include "NuvString.h"

class QirEventsManager;

class QirZendraDelegate : public NuvSandboxRewardVideoDelegate {
public:
    explicit QirZendraDelegate(bool logging);
    // A game still held by a video is let go.
    ~QirZendraDelegate() override;
    void OffersReceived(bool available) override;
    // Status 0 (the video started) holds the application's game update;
    // every other status lets it go, and 1 (watched to the end) pays first.
    void StatusChanged(int status) override;

    bool videoAdAvailable = false;

private:
    void PauseGame(bool paused);

    bool m_pausedGame = false;
};

class QirZendra {
public:
    static NuvEvent<bool> VideoAvailabilityEvent;
    static NuvEvent<const NuvString&> VideoRewardEvent;
    static NuvEvent<> VideoClosedEvent;

    QirZendra(const NuvString& applicationId, const NuvString& securityToken, bool logging,
              QirEventsManager* hub = nullptr);
    ~QirZendra();
    QirZendra(const QirZendra&) = delete;
    QirZendra& operator=(const QirZendra&) = delete;

    // True when an offer can start now; otherwise asks for offers (false).
    bool RequestVideo();
    bool IsVideoReady() const;
    bool ShowVideo();
    void RestartSession();

private:
    NuvString m_applicationId;
    NuvString m_securityToken;
    std::unique_ptr<QirZendraDelegate> m_delegate;
    QirEventsManager* m_hub;
};
