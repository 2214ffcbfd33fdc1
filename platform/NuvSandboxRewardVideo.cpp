/*
 * Steps a rewarded video through waiting, available and playing, kept as flags. RequestOffers
 * begins a countdown that Tick runs down to OffersReceived; StartOffer uses up the offer and opens
 * a video page, whose closing leads to EndOffer and the final status. Without Tick no offer
 * arrives.
 */
#include "NuvSandboxRewardVideo.h"

NuvSandboxRewardVideo& NuvSandboxRewardVideo::Get() {
    static NuvSandboxRewardVideo video;
    return video;
}

void NuvSandboxRewardVideo::Start(const NuvString& applicationId, const NuvString& token) {
    m_started = true;
    NuvString entry;
    NuvString::Format(entry, "%s:%s", applicationId.c_str(), token.c_str());
    m_starts.push_back(entry);
}

void NuvSandboxRewardVideo::RequestOffers(NuvSandboxRewardVideoDelegate* delegate) {
    // A request during a wait or a video is dropped silently, and the earlier delegate stays.
    if (!CanRequestOffers()) return;
    m_delegate = delegate;
    m_requesting = true;
    m_offerLeft = m_config.offerSeconds;
}

void NuvSandboxRewardVideo::Tick(float seconds) {
    if (!m_requesting) return;
    m_offerLeft -= seconds;
    // With offerSeconds at 2, ticks of 0.5 answer on the fourth; with 0 the answer still waits for
    // the first tick.
    if (m_offerLeft > 0.0f) return;
    // Cleared before the callback, so the delegate may request again from inside it.
    m_requesting = false;
    m_available = m_config.videoOffers;
    if (m_delegate) m_delegate->OffersReceived(m_available);
}

bool NuvSandboxRewardVideo::StartOffer() {
    if (!CanStartOffers()) return false;
    m_playing = true;
    // Each offer plays once; another needs a new request.
    m_available = false;
    if (m_delegate) m_delegate->StatusChanged(STATUS_STARTED);
    if (NuvSandboxAdScreen* screen = NuvSandboxAdScreen::Get()) {
        NuvSandboxAdPage page;
        page.kind = NuvSandboxAdPage::KIND_VIDEO;
        page.placement = "video";
        page.seconds = m_config.playSeconds;
        // A page that cannot be shown would never close: the video ends at
        // once, closed before its end.
        if (!screen->Open(page, &NuvSandboxRewardVideo::OnPageClosed, this)) EndOffer(false);
    }
    return true;
}

void NuvSandboxRewardVideo::OnPageClosed(void* context, bool tapped) {
    // The video page closes itself at the end; a tap closes it early.
    static_cast<NuvSandboxRewardVideo*>(context)->EndOffer(!tapped);
}

void NuvSandboxRewardVideo::EndOffer(bool watched) {
    // Lets only the first end of a video report a status.
    if (!m_playing) return;
    m_playing = false;
    if (m_delegate) m_delegate->StatusChanged(watched ? STATUS_FINISHED : STATUS_ABORTED);
}

void NuvSandboxRewardVideo::ForgetDelegate(NuvSandboxRewardVideoDelegate* delegate) {
    if (m_delegate == delegate) m_delegate = nullptr;
}

void NuvSandboxRewardVideo::Reset() {
    m_delegate = nullptr;
    m_started = m_requesting = m_available = m_playing = false;
    m_starts.clear();
}
