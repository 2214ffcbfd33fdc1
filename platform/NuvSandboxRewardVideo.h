#pragma once
// The local rewarded-video package: an offer client started per application
// id and token, offers fetched after a short wait (available as the sandbox
// configuration says), and an offer that plays a video page of a few seconds.
// Statuses reported to the delegate: 0 the offer started, 1 watched to the
// end, 2 closed before the end.
//
//     NuvSandboxRewardVideo& video = NuvSandboxRewardVideo::Get();
//     video.Start(appId, token);
//     video.RequestOffers(&delegate);   // OffersReceived(true) after offer_seconds
//     if (video.CanStartOffers()) video.StartOffer();   // status 0 ... status 1
//
// Main thread only.

#include <vector>

#include "NuvSandboxAdConfig.h"
#include "NuvString.h"

class NuvSandboxRewardVideoDelegate {
public:
    virtual ~NuvSandboxRewardVideoDelegate() = default;
    virtual void OffersReceived(bool available) = 0;
    virtual void StatusChanged(int status) = 0;
};

class NuvSandboxRewardVideo {
public:
    enum { STATUS_STARTED = 0, STATUS_FINISHED = 1, STATUS_ABORTED = 2 };

    static NuvSandboxRewardVideo& Get();

    NuvSandboxAdConfig& GetConfig() { return m_config; }
    void Start(const NuvString& applicationId, const NuvString& token);
    bool HasClient() const { return m_started; }
    bool CanRequestOffers() const { return m_started && !m_requesting && !m_playing; }
    void RequestOffers(NuvSandboxRewardVideoDelegate* delegate);
    bool CanStartOffers() const { return m_started && m_available && !m_playing; }
    bool StartOffer();
    bool IsPlaying() const { return m_playing; }
    // The video on screen ends: watched (status 1) or closed early (status 2).
    void EndOffer(bool watched);
    void Tick(float seconds);
    // Detaches the delegate (offers still answer into nothing).
    void ForgetDelegate(NuvSandboxRewardVideoDelegate* delegate);

    // Every Start since the last Reset, as "<id>:<token>".
    const std::vector<NuvString>& GetStarts() const { return m_starts; }
    void Reset();

private:
    static void OnPageClosed(void* context, bool tapped);

    NuvSandboxAdConfig m_config;
    NuvSandboxRewardVideoDelegate* m_delegate = nullptr;
    bool m_started = false;
    bool m_requesting = false;
    bool m_available = false;
    bool m_playing = false;
    float m_offerLeft = 0.0f;
    std::vector<NuvString> m_starts;
};
