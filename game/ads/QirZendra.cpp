/*
 * Runs the rewarded-video client and turns its answers into static events, so listeners need no
 * pointer to the instance. RequestVideo hands the delegate to the package; offers come back
 * through OffersReceived and playback through StatusChanged, which also holds or releases the
 * game's update. The destructor leaves the static events' listeners subscribed.
 */
#include "QirZendra.h"

#include "NuvLog.h"
#include "QirApplication.h"
#include "QirEventsManager.h"

NuvEvent<bool> QirZendra::VideoAvailabilityEvent;
NuvEvent<const NuvString&> QirZendra::VideoRewardEvent;
NuvEvent<> QirZendra::VideoClosedEvent;

QirZendraDelegate::QirZendraDelegate(bool logging) {
    if (logging) NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "QirZendra: package logging on");
}

void QirZendraDelegate::OffersReceived(bool available) {
    videoAdAvailable = available;
    QirZendra::VideoAvailabilityEvent.Fire(available);
}

QirZendraDelegate::~QirZendraDelegate() {
    PauseGame(false);
}

void QirZendraDelegate::PauseGame(bool paused) {
    // Only changes reach the application, so a repeated status is harmless and the destructor's
    // release does nothing unless a video holds the game.
    if (paused == m_pausedGame) return;
    m_pausedGame = paused;
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "QirZendra: %s",
           paused ? "the game waits while the video plays" : "the video is over, the game goes on");
    if (QirApplication* application = QirApplication::Get()) application->SetGameUpdatePaused(paused);
}

void QirZendraDelegate::StatusChanged(int status) {
    videoAdAvailable = false;
    // While the video plays the game stands still under its page, which the
    // frames go on drawing; any other status (watched, closed early) lets it
    // go on.
    PauseGame(status == NuvSandboxRewardVideo::STATUS_STARTED);
    // The game already runs again when the events below fire. A video watched to the end fires the
    // reward, then the close; one closed early fires just the close.
    if (status == NuvSandboxRewardVideo::STATUS_STARTED) return;
    if (status == NuvSandboxRewardVideo::STATUS_FINISHED)
        QirZendra::VideoRewardEvent.Fire(NuvString("default"));
    QirZendra::VideoClosedEvent.Fire();
}

QirZendra::QirZendra(const NuvString& applicationId, const NuvString& securityToken, bool logging,
                     QirEventsManager* hub)
    : m_applicationId(applicationId),
      m_securityToken(securityToken),
      m_delegate(std::make_unique<QirZendraDelegate>(logging)),
      m_hub(hub) {
    if (m_hub) m_hub->ApplicationWillEnterForeground.AddMethod(this, &QirZendra::RestartSession);
    NuvSandboxRewardVideo::Get().Start(m_applicationId, m_securityToken);
}

QirZendra::~QirZendra() {
    if (m_hub) m_hub->ApplicationWillEnterForeground.RemoveMethod(this, &QirZendra::RestartSession);
    // The package must drop its raw pointer before m_delegate is freed; freeing the delegate then
    // releases a game still held.
    NuvSandboxRewardVideo::Get().ForgetDelegate(m_delegate.get());
}

void QirZendra::RestartSession() {
    NuvSandboxRewardVideo::Get().Start(m_applicationId, m_securityToken);
}

bool QirZendra::RequestVideo() {
    NuvSandboxRewardVideo& video = NuvSandboxRewardVideo::Get();
    if (video.HasClient() && video.CanStartOffers()) return true;
    // The answer arrives later in OffersReceived. When CanRequestOffers says no, nothing is sent
    // and the caller has to ask again.
    if (video.HasClient() && video.CanRequestOffers()) video.RequestOffers(m_delegate.get());
    return false;
}

bool QirZendra::IsVideoReady() const {
    const NuvSandboxRewardVideo& video = NuvSandboxRewardVideo::Get();
    return video.HasClient() && video.CanStartOffers();
}

bool QirZendra::ShowVideo() {
    if (!IsVideoReady()) return false;
    return NuvSandboxRewardVideo::Get().StartOffer();
}
