/*
 * Turns the reward-moment package's callbacks into registry notifications and events, and holds
 * the popups it answers with until one is shown. The delegate has one place for ordinary moments
 * and one for a swarm; the request bit in the flags picks which of them IsReady and Show use. A
 * swarm runs from OnSwarmStart, which remembers the moment id, to SaveScoreMoment, which reports a
 * score under it.
 */
#include "QirMolloInterstitialProvider.h"

#include "NuvLog.h"

void QirMolloDelegate::SessionStarted(const std::shared_ptr<NuvSandboxMomentPopup>& popup) {
    if (popup) swarmPoptart = popup;
}

void QirMolloDelegate::SwarmStarted(const NuvString& momentId) {
    if (platform_provider) platform_provider->OnSwarmStart(momentId);
}

void QirMolloDelegate::ContentReceived(const NuvString& contentId, int quantity, const NuvString&,
                                       const NuvString&) {
    if (platform_provider) platform_provider->OnReward(contentId, quantity);
}

void QirMolloDelegate::PopupWillPresent() {
    if (platform_provider) NuvAdvertising::OnInterstitialStarted(platform_provider->GetName());
}

void QirMolloDelegate::PopupDismissed() {
    if (platform_provider) NuvAdvertising::OnInterstitialFinished(platform_provider->GetName(), 0);
}

void QirMolloDelegate::RewardClosed(const NuvString& rewardText) {
    if (platform_provider) platform_provider->RewardClosedEvent.Fire(rewardText);
}

QirMolloInterstitialProvider::QirMolloInterstitialProvider(const NuvString& key, const NuvString& secret)
    : NuvInterstitialProvider(NuvString("mollo"), 3, 10), m_key(key), m_secret(secret) {
    m_delegate = std::make_unique<QirMolloDelegate>(this);
    NuvSandboxRewardMoments::Get().Start(m_key, m_secret, m_delegate.get());
    m_swarmRequestBit = 0x10000;
}

QirMolloInterstitialProvider::~QirMolloInterstitialProvider() {
    // Cleared first, so a callback arriving during the Start below finds no provider; the null
    // delegate passed there takes the place of the one about to be freed.
    m_delegate->platform_provider = nullptr;
    NuvSandboxRewardMoments::Get().Start(m_key, m_secret, nullptr);
    RewardEvent.Clear();
    SwarmStartedEvent.Clear();
    RewardClosedEvent.Clear();
}

void QirMolloInterstitialProvider::Preload(const NuvString&, uint32_t) {}

bool QirMolloInterstitialProvider::IsReady(const NuvString&, uint32_t flags) {
    // A swarm request skips the provider flag check: flags 0x10000 are ready with poptartList
    // empty, as long as swarmPoptart is set.
    if (flags & m_swarmRequestBit) return m_delegate->swarmPoptart != nullptr;
    return NuvAdvertising::CheckProviderFlags(this, flags, 1) && !m_delegate->poptartList.empty();
}

bool QirMolloInterstitialProvider::Show(const NuvString& placement, uint32_t flags) {
    if (!IsReady(placement, flags)) return false;
    const bool swarm = (flags & m_swarmRequestBit) != 0;
    // Its own reference keeps the popup alive through ShowPopup even if a callback replaces the
    // stored one.
    const std::shared_ptr<NuvSandboxMomentPopup> popup =
        swarm ? m_delegate->swarmPoptart : m_delegate->poptartList.front();
    // A popup the package could not put on screen stays for the next ask.
    if (!NuvSandboxRewardMoments::Get().ShowPopup(popup)) return false;
    if (swarm) {
        m_delegate->swarmPoptart.reset();
        m_delegate->poptartList.clear();
    } else {
        m_delegate->poptartList.erase(m_delegate->poptartList.begin());
    }
    return true;
}

void QirMolloInterstitialProvider::SaveMoment(const NuvString& momentId, int value) {
    std::shared_ptr<NuvSandboxMomentPopup> popup =
        NuvSandboxRewardMoments::Get().SaveMoment(momentId, double(value));
    // Without an answer the earlier popup stays. A new one replaces it: with A queued, B arriving
    // leaves just B.
    if (!popup) return;
    auto& queue = m_delegate->poptartList;
    if (!queue.empty()) queue.erase(queue.begin());
    queue.push_back(popup);
}

void QirMolloInterstitialProvider::SaveScoreMoment(int value) {
    if (!m_swarmPending) return;
    // Cleared before the package is asked, so one swarm start takes one score even when no popup
    // comes back.
    m_swarmPending = false;
    std::shared_ptr<NuvSandboxMomentPopup> popup =
        NuvSandboxRewardMoments::Get().SaveMoment(m_swarmMomentId, double(value));
    if (popup) m_delegate->swarmPoptart = popup;
}

void QirMolloInterstitialProvider::OnSwarmStart(const NuvString& momentId) {
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "QirMolloInterstitialProvider: swarm \"%s\" started",
           momentId.c_str());
    // Set before the event fires, so a listener may call SaveScoreMoment at once.
    m_swarmPending = true;
    m_swarmMomentId = momentId;
    SwarmStartedEvent.Fire(momentId);
}

void QirMolloInterstitialProvider::OnReward(const NuvString& contentId, int quantity) {
    RewardEvent.Fire(contentId, quantity);
}
