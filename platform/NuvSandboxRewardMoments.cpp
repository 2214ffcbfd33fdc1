#include "NuvSandboxRewardMoments.h"

NuvSandboxRewardMoments& NuvSandboxRewardMoments::Get() {
    static NuvSandboxRewardMoments moments;
    return moments;
}

void NuvSandboxRewardMoments::Start(const NuvString&, const NuvString&,
                                    NuvSandboxRewardMomentsDelegate* delegate) {
    m_delegate = delegate;
    if (!delegate) return;
    delegate->SessionStarted(nullptr);
    // The configuration's swarm begins with the session.
    if (!m_config.swarmMoment.empty()) delegate->SwarmStarted(m_config.swarmMoment);
}

std::shared_ptr<NuvSandboxMomentPopup> NuvSandboxRewardMoments::SaveMoment(const NuvString& momentId,
                                                                           double value) {
    m_reports.emplace_back(momentId, value);
    auto it = m_config.moments.find(std::string(momentId.c_str()));
    if (it == m_config.moments.end()) return nullptr;
    auto popup = std::make_shared<NuvSandboxMomentPopup>();
    popup->momentId = momentId;
    popup->contentId = it->second.content;
    popup->quantity = it->second.quantity;
    return popup;
}

bool NuvSandboxRewardMoments::ShowPopup(const std::shared_ptr<NuvSandboxMomentPopup>& popup) {
    if (!popup || m_showing) return false;
    m_showing = popup;
    if (NuvSandboxAdScreen* screen = NuvSandboxAdScreen::Get()) {
        NuvSandboxAdPage page;
        page.kind = NuvSandboxAdPage::KIND_REWARD_POPUP;
        page.placement = popup->momentId;
        page.seconds = 1.0f;
        // Another page holds the screen: this one would never close, and its
        // reward never be paid.
        if (!screen->Open(page, &NuvSandboxRewardMoments::OnPageClosed, this)) {
            m_showing.reset();
            return false;
        }
    }
    if (m_delegate) m_delegate->PopupWillPresent();
    return true;
}

void NuvSandboxRewardMoments::OnPageClosed(void* context, bool) {
    static_cast<NuvSandboxRewardMoments*>(context)->CloseShowingPopup();
}

void NuvSandboxRewardMoments::CloseShowingPopup() {
    if (!m_showing) return;
    const std::shared_ptr<NuvSandboxMomentPopup> popup = m_showing;
    m_showing.reset();
    if (!m_delegate) return;
    NuvString transaction;
    NuvString::Format(transaction, "sandbox-%d", ++m_transactions);
    m_delegate->ContentReceived(popup->contentId, popup->quantity, transaction, NuvString("sandbox"));
    m_delegate->PopupDismissed();
    // The delegate may have detached the game meanwhile.
    if (!m_delegate) return;
    NuvString reward;
    NuvString::Format(reward, "%d %s", popup->quantity, popup->contentId.c_str());
    m_delegate->RewardClosed(reward);
}

void NuvSandboxRewardMoments::StartSwarm(const NuvString& momentId) {
    if (m_delegate) m_delegate->SwarmStarted(momentId);
}

void NuvSandboxRewardMoments::Reset() {
    m_showing.reset();
    m_reports.clear();
    m_delegate = nullptr;
}
