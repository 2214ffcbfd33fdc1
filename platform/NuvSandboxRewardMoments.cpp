/*
 * Answers reported moments with popups from the configuration, shows one popup at a time and pays
 * its content when it closes. Control runs from SaveMoment to ShowPopup, then through the ad
 * screen's callback OnPageClosed to CloseShowingPopup, which tells the delegate. m_showing holds
 * the popup on screen and m_swarm the running swarm's moment, empty while none runs.
 */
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
    // The configuration's swarm begins with the session, unless a popup
    // offers it.
    if (!m_config.swarmMoment.empty() && m_config.swarmOfferedBy.empty()) StartSwarm(m_config.swarmMoment);
}

std::shared_ptr<NuvSandboxMomentPopup> NuvSandboxRewardMoments::SaveMoment(const NuvString& momentId,
                                                                           double value) {
    // Recorded before the lookup, so moments that get no answer appear in the reports too.
    m_reports.emplace_back(momentId, value);
    auto it = m_config.moments.find(std::string(momentId.c_str()));
    if (it == m_config.moments.end()) return nullptr;
    // The second test covers a swarm started through StartSwarm under a moment that the
    // configuration does not name as its swarm.
    if (m_config.IsSwarmMoment(momentId) || momentId == m_swarm) {
        // A swarm's reward is earned by its score, reported while it runs.
        if (momentId != m_swarm || value <= 0.0) return nullptr;
        // Ends the swarm so that it pays once: a first report of 120.0 gets a popup, while a
        // second for the configured swarm gets null.
        m_swarm = NuvString();
    }
    auto popup = std::make_shared<NuvSandboxMomentPopup>();
    popup->momentId = momentId;
    popup->contentId = it->second.content;
    popup->quantity = it->second.quantity;
    return popup;
}

bool NuvSandboxRewardMoments::ShowPopup(const std::shared_ptr<NuvSandboxMomentPopup>& popup) {
    if (!popup || m_showing) return false;
    // Set before the page opens, because closing the page pays whatever m_showing holds.
    m_showing = popup;
    // The popup of the moment that offers the swarm asks the player to join
    // it while none runs.
    m_showingOffersSwarm = !m_config.swarmMoment.empty() && !m_config.swarmOfferedBy.empty() &&
                           popup->momentId == m_config.swarmOfferedBy && m_swarm.empty();
    // With no ad screen the popup still counts as showing, and CloseShowingPopup has to be called
    // directly to pay it.
    if (NuvSandboxAdScreen* screen = NuvSandboxAdScreen::Get()) {
        NuvSandboxAdPage page;
        page.kind = NuvSandboxAdPage::KIND_REWARD_POPUP;
        page.placement = popup->momentId;
        page.seconds = 1.0f;
        if (m_showingOffersSwarm) {
            page.offer = NuvSandboxAdPage::OFFER_SWARM;
            page.offerItem = m_config.swarmMoment;
            auto swarm = m_config.moments.find(std::string(m_config.swarmMoment.c_str()));
            page.offerQuantity = swarm == m_config.moments.end() ? 0 : swarm->second.quantity;
        }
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
    // The local copy keeps the popup alive while m_showing is emptied ahead of the callbacks. A
    // delegate may therefore show the next popup from inside them, and a repeated close pays
    // nothing.
    const std::shared_ptr<NuvSandboxMomentPopup> popup = m_showing;
    m_showing.reset();
    if (!m_delegate) return;
    NuvString transaction;
    // Counts up before formatting, so the first id is "sandbox-1".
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
    // Replaces any swarm already running, and is set first so that the delegate sees the new one
    // in GetRunningSwarm.
    m_swarm = momentId;
    if (m_delegate) m_delegate->SwarmStarted(momentId);
}

bool NuvSandboxRewardMoments::JoinSwarm() {
    if (!m_showing || !m_showingOffersSwarm) return false;
    m_showingOffersSwarm = false;
    StartSwarm(m_config.swarmMoment);
    return true;
}

// The configuration and the transaction counter stay, so transaction ids go on counting after a
// reset.
void NuvSandboxRewardMoments::Reset() {
    m_showing.reset();
    m_showingOffersSwarm = false;
    m_swarm = NuvString();
    m_reports.clear();
    m_delegate = nullptr;
}
