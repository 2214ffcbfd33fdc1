/*
 * Plays an ad network locally: requests load on a countdown, show a page and report to their
 * delegate. Preload or Send starts a load, Tick counts it down and settles it by the configured
 * fill, Display opens the page, and DismissShowing ends it and returns the request to idle. The
 * state kept in the request steers these calls, and Display refuses a second page while one is
 * showing. AcceptOffer works on the showing request and passes its reward or purchase to the
 * delegate.
 */
#include "NuvSandboxAdNetwork.h"

#include "NuvLog.h"

void NuvSandboxContentRequest::Preload() {
    // A load under way or finished is not started over; an idle or failed request loads again.
    if (m_state == STATE_LOADING || m_state == STATE_LOADED || m_state == STATE_DISPLAYING) return;
    NuvSandboxAdNetwork::Get().StartLoad(this);
}

void NuvSandboxContentRequest::Send() {
    if (m_state == STATE_LOADED)
        NuvSandboxAdNetwork::Get().Display(this);
    else
        Preload();
}

// Drops a load or loaded content without telling the delegate, and Tick then skips the request. A
// page on screen stays until it is dismissed.
void NuvSandboxContentRequest::Cancel() {
    if (m_state == STATE_DISPLAYING) return;
    m_state = STATE_IDLE;
}

NuvSandboxAdNetwork& NuvSandboxAdNetwork::Get() {
    static NuvSandboxAdNetwork network;
    return network;
}

NuvSandboxContentRequest* NuvSandboxAdNetwork::FindRequest(const NuvString& token, const NuvString& secret,
                                                           const NuvString& placement) const {
    for (const auto& request : m_requests)
        if (request->m_token == token && request->m_secret == secret && request->m_placement == placement)
            return request.get();
    return nullptr;
}

NuvSandboxContentRequest* NuvSandboxAdNetwork::CreateRequest(const NuvString& token, const NuvString& secret,
                                                             const NuvString& placement,
                                                             NuvSandboxAdNetworkDelegate* delegate) {
    if (NuvSandboxContentRequest* existing = FindRequest(token, secret, placement)) {
        // The request keeps its state, so loaded content stays ready; its events now go to the new
        // delegate.
        existing->m_delegate = delegate;
        return existing;
    }
    auto request = std::make_unique<NuvSandboxContentRequest>();
    request->m_token = token;
    request->m_secret = secret;
    request->m_placement = placement;
    request->m_delegate = delegate;
    m_requests.push_back(std::move(request));
    // The network keeps ownership. Since the vector holds pointers, the request's address stays
    // good when the vector grows, until Reset.
    return m_requests.back().get();
}

void NuvSandboxAdNetwork::CancelAllRequests(NuvSandboxAdNetworkDelegate* delegate) {
    for (auto& request : m_requests)
        if (request->m_delegate == delegate) request->Cancel();
}

void NuvSandboxAdNetwork::ForgetDelegate(NuvSandboxAdNetworkDelegate* delegate) {
    for (auto& request : m_requests)
        if (request->m_delegate == delegate) {
            // Close does not call back, so no dismissal is reported and the state is set by hand
            // below.
            if (request->m_state == NuvSandboxContentRequest::STATE_DISPLAYING)
                if (NuvSandboxAdScreen* screen = NuvSandboxAdScreen::Get()) screen->Close();
            request->m_state = NuvSandboxContentRequest::STATE_IDLE;
            request->m_delegate = nullptr;
        }
}

void NuvSandboxAdNetwork::SendOpenRequest(const NuvString& token, const NuvString&) {
    m_openRequests.push_back(token);
}

void NuvSandboxAdNetwork::SendPurchaseTracking(const Tracking& tracking) {
    m_tracking.push_back(tracking);
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxAdNetwork: purchase of %s tracked (resolution %d)",
           tracking.productId.c_str(), tracking.resolution);
}

// State and countdown are set before the delegate hears of it, so a Send or Preload from that
// callback finds the load running and does not restart it.
void NuvSandboxAdNetwork::StartLoad(NuvSandboxContentRequest* request) {
    request->m_state = NuvSandboxContentRequest::STATE_LOADING;
    request->m_loadLeft = m_config.loadSeconds;
    if (request->m_delegate) request->m_delegate->RequestWillGetContent(request);
}

void NuvSandboxAdNetwork::Tick(float seconds) {
    // Goes by index because a delegate called below may create a request, which can move the
    // vector's storage and would break an iterator.
    for (size_t i = 0; i < m_requests.size(); ++i) {
        NuvSandboxContentRequest* request = m_requests[i].get();
        if (request->m_state != NuvSandboxContentRequest::STATE_LOADING) continue;
        request->m_loadLeft -= seconds;
        // With 0.5 seconds to load and ticks of 0.2, first 0.3 and then 0.1 are left, and the
        // third tick finishes the load.
        if (request->m_loadLeft > 0.0f) continue;
        NuvSandboxAdNetworkDelegate* delegate = request->m_delegate;
        switch (m_config.GetFill(request->m_placement)) {
            case NuvSandboxAdConfig::FILL:
                // Set before the callback, so a delegate may call Send from it and show the
                // content at once; the Display below then finds a page showing and returns.
                request->m_state = NuvSandboxContentRequest::STATE_LOADED;
                if (delegate) delegate->RequestDidGetContent(request);
                // Content sent before it had loaded goes on screen now.
                if (request->m_overlayImmediately) Display(request);
                break;
            case NuvSandboxAdConfig::NO_FILL:
                // The network dismisses what it never displayed.
                request->m_state = NuvSandboxContentRequest::STATE_IDLE;
                if (delegate)
                    delegate->ContentDidDismiss(request, NuvSandboxAdNetworkDelegate::DISMISS_CLOSED);
                break;
            case NuvSandboxAdConfig::FILL_ERROR:
                request->m_state = NuvSandboxContentRequest::STATE_FAILED;
                if (delegate) delegate->RequestDidFail(request, 0);
                break;
        }
    }
}

void NuvSandboxAdNetwork::Display(NuvSandboxContentRequest* request) {
    // A request sent while another page is up stays loaded and can be sent again later.
    if (GetShowingRequest()) return;
    // Content the screen cannot take (another page is up) is not displayed:
    // it stays loaded, and nobody waits for the end of a page never shown.
    if (NuvSandboxAdScreen* screen = NuvSandboxAdScreen::Get()) {
        NuvSandboxAdPage page;
        page.kind = NuvSandboxAdPage::KIND_INTERSTITIAL;
        page.placement = request->m_placement;
        page.seconds = m_config.closeAfterSeconds;
        switch (m_config.GetOffer(request->m_placement)) {
            case NuvSandboxAdConfig::OFFER_REWARD:
                page.offer = NuvSandboxAdPage::OFFER_REWARD;
                page.offerItem = m_config.rewardName;
                page.offerQuantity = m_config.rewardQuantity;
                break;
            case NuvSandboxAdConfig::OFFER_PURCHASE:
                page.offer = NuvSandboxAdPage::OFFER_PURCHASE;
                page.offerItem = m_config.purchaseProduct;
                break;
            default:
                break;
        }
        if (!screen->Open(page, &NuvSandboxAdNetwork::OnPageClosed, this)) return;
    }
    // Without a registered screen the request still gets here and counts as showing until
    // DismissShowing is called.
    request->m_state = NuvSandboxContentRequest::STATE_DISPLAYING;
    request->m_offerTaken = false;
    NuvSandboxAdNetworkDelegate* delegate = request->m_delegate;
    if (delegate) delegate->ContentWillDisplay(request);
    if (delegate) delegate->ContentDidDisplay(request);
}

void NuvSandboxAdNetwork::OnPageClosed(void* context, bool tapped) {
    static_cast<NuvSandboxAdNetwork*>(context)->DismissShowing(tapped);
}

// Display refuses a second page, so the first match is the one showing; null when no page is up.
NuvSandboxContentRequest* NuvSandboxAdNetwork::GetShowingRequest() const {
    for (const auto& request : m_requests)
        if (request->m_state == NuvSandboxContentRequest::STATE_DISPLAYING) return request.get();
    return nullptr;
}

void NuvSandboxAdNetwork::DismissShowing(bool tappedAd) {
    NuvSandboxContentRequest* request = GetShowingRequest();
    // A close that comes twice ends here, so the delegate gets one dismissal for a display.
    if (!request) return;
    // Shown content is used up: the next show needs a new load.
    request->m_state = NuvSandboxContentRequest::STATE_IDLE;
    // The request is idle by now, so the delegate may start the next load from this call.
    if (NuvSandboxAdNetworkDelegate* delegate = request->m_delegate)
        delegate->ContentDidDismiss(request, tappedAd
                                                 ? NuvSandboxAdNetworkDelegate::DISMISS_CONTENT_UNIT_TRIGGERED
                                                 : NuvSandboxAdNetworkDelegate::DISMISS_CLOSED);
}

// The sale itself is left to the delegate; with no page showing or no delegate the call does
// nothing.
void NuvSandboxAdNetwork::RequestPurchase(const NuvString& productId) {
    NuvSandboxContentRequest* request = GetShowingRequest();
    if (request && request->m_delegate)
        request->m_delegate->MakePurchase(std::make_shared<NuvSandboxAdPurchase>(productId));
}

// The rule of one grant per display is kept by AcceptOffer, not here: a direct call grants again.
void NuvSandboxAdNetwork::GrantReward(const NuvString& name, int quantity) {
    NuvSandboxContentRequest* request = GetShowingRequest();
    if (request && request->m_delegate) request->m_delegate->UnlockedReward(name, quantity);
}

// Takes the showing ad's offer once per display. False means nothing was passed on: no page is up,
// the offer was already taken, the placement has none, or its reward or product is not configured.
bool NuvSandboxAdNetwork::AcceptOffer() {
    NuvSandboxContentRequest* request = GetShowingRequest();
    if (!request || request->m_offerTaken) return false;
    switch (m_config.GetOffer(request->m_placement)) {
        case NuvSandboxAdConfig::OFFER_REWARD:
            if (m_config.rewardName.empty() || m_config.rewardQuantity <= 0) return false;
            // Marked before the delegate is called, so accepting again from inside that call
            // returns false. Unlike a purchase, a reward does not close the page here.
            request->m_offerTaken = true;
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxAdNetwork: %s grants %d %s",
                   request->m_placement.c_str(), m_config.rewardQuantity, m_config.rewardName.c_str());
            GrantReward(m_config.rewardName, m_config.rewardQuantity);
            return true;
        case NuvSandboxAdConfig::OFFER_PURCHASE:
            if (m_config.purchaseProduct.empty()) return false;
            request->m_offerTaken = true;
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvSandboxAdNetwork: %s sells %s",
                   request->m_placement.c_str(), m_config.purchaseProduct.c_str());
            RequestPurchase(m_config.purchaseProduct);
            // The product is bought outside the ad: it goes, as tapped.
            if (GetShowingRequest() == request) {
                // The delegate may have closed the page during MakePurchase, hence the test above.
                // Close does not call back, so DismissShowing must follow to report the end.
                if (NuvSandboxAdScreen* screen = NuvSandboxAdScreen::Get()) screen->Close();
                DismissShowing(true);
            }
            return true;
        default:
            return false;
    }
}

// Destroys the requests without telling their delegates, so pointers from CreateRequest must not
// be used afterwards. The configuration stays.
void NuvSandboxAdNetwork::Reset() {
    m_requests.clear();
    m_openRequests.clear();
    m_tracking.clear();
}
