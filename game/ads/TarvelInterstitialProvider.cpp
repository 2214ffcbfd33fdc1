/*
 * Shows interstitials from the ad network and reports their progress to the registry. Preload
 * creates a request bound to the delegate, IsReady looks for its loaded state and Show sends it;
 * the delegate's callbacks then mark what is on screen and notify NuvAdvertising. A pending
 * purchase in the provider or a showing ad in the delegate blocks the next display. A purchase
 * sold by an ad stays in currentPurchase from MakePurchase until ResolvePurchase, which then
 * reports the ad finished.
 */
#include "TarvelInterstitialProvider.h"

#include "NuvIAPTransaction.h"
#include "NuvStoreProduct.h"
#include "QirEventsManager.h"

namespace {
// The delegate has no pointer to its provider and reaches it through this one, which the newest
// constructor sets.
TarvelInterstitialProvider* g_provider = nullptr;
QirTarvelDelegate* g_delegate = nullptr;

const NuvString& ProviderName() {
    // With no provider alive, the fallback equals the name the constructor passes to its base, so
    // the registry still gets the same name.
    static const NuvString name("tarvel");
    return g_provider ? g_provider->GetName() : name;
}
}  // namespace

NuvEvent<const NuvString&> TarvelInterstitialProvider::PurchaseRequestEvent;
NuvEvent<const NuvString&, int> TarvelInterstitialProvider::RewardEvent;

// ---- delegate ---------------------------------------------------------------

void QirTarvelDelegate::RequestWillGetContent(NuvSandboxContentRequest*) {
    NuvAdvertising::OnInterstitialRequested(ProviderName());
}

void QirTarvelDelegate::RequestDidGetContent(NuvSandboxContentRequest*) {
    NuvAdvertising::OnInterstitialReady(ProviderName());
}

void QirTarvelDelegate::ContentWillDisplay(NuvSandboxContentRequest* request) {
    // Set before the content is on screen, so Show already refuses a second placement; the pointer
    // lets a later dismissal be matched to this request.
    showing = true;
    shown = request;
}

void QirTarvelDelegate::ContentDidDisplay(NuvSandboxContentRequest*) {
    NuvAdvertising::OnInterstitialStarted(ProviderName());
}

void QirTarvelDelegate::ContentDidDismiss(NuvSandboxContentRequest* request, int dismissType) {
    // With request A on screen, the dismissal of B is reported as not filled and returns here, so
    // showing stays true and A can still end normally.
    if (!showing || request != shown) {
        NuvAdvertising::OnInterstitialNotFilled(ProviderName());
        return;
    }
    const NuvString name = ProviderName();
    // While an ad's purchase is open, the finish is left to ResolvePurchase, after the store's
    // outcome is known.
    if (!currentPurchase) NuvAdvertising::OnInterstitialFinished(name, 0);
    if (dismissType == DISMISS_CONTENT_UNIT_TRIGGERED) NuvAdvertising::OnInterstitialClickThrough(name);
    showing = false;
    shown = nullptr;
    // Lets Show work again: ResolvePurchase leaves the flag set when an ad is showing or has sold
    // the product.
    if (g_provider) g_provider->ClearPurchasePending();
}

void QirTarvelDelegate::RequestDidFail(NuvSandboxContentRequest* request, int) {
    const NuvString name = ProviderName();
    NuvAdvertising::OnInterstitialError(name, 0);
    // A failure while loading is just an error; one on screen also ends the ad, so whoever waits
    // for its finish hears of it.
    if (request && request->GetState() == NuvSandboxContentRequest::STATE_DISPLAYING)
        NuvAdvertising::OnInterstitialFinished(name, 0);
    // A null request counts as the one on screen. The failure of another request, such as a
    // preload, leaves the showing state alone.
    if (request == shown || !request) {
        showing = false;
        shown = nullptr;
    }
}

void QirTarvelDelegate::MakePurchase(const std::shared_ptr<NuvSandboxAdPurchase>& purchase) {
    // Stored before the event fires, since a listener may settle the purchase at once and
    // ResolvePurchase looks for it here. A null purchase empties the slot and fires nothing.
    currentPurchase = purchase;
    if (purchase) TarvelInterstitialProvider::PurchaseRequestEvent.Fire(purchase->GetProductIdentifier());
}

void QirTarvelDelegate::UnlockedReward(const NuvString& name, int quantity) {
    TarvelInterstitialProvider::RewardEvent.Fire(name, quantity);
}

// ---- provider ---------------------------------------------------------------

TarvelInterstitialProvider::TarvelInterstitialProvider(const NuvString& token, const NuvString& secret,
                                                       unsigned priority, QirEventsManager* hub)
    : NuvInterstitialProvider(NuvString("tarvel"), 2, priority),
      m_token(token),
      m_secret(secret),
      m_delegate(std::make_unique<QirTarvelDelegate>()),
      m_hub(hub) {
    g_provider = this;
    g_delegate = m_delegate.get();
    if (m_hub)
        m_hub->ApplicationWillEnterForeground.AddMethod(this, &TarvelInterstitialProvider::SendOpenRequest);
    SendOpenRequest();
}

TarvelInterstitialProvider::~TarvelInterstitialProvider() {
    if (m_hub)
        m_hub->ApplicationWillEnterForeground.RemoveMethod(this,
                                                           &TarvelInterstitialProvider::SendOpenRequest);
    // Cancelled while the delegate and g_provider are still valid, in case the network calls back;
    // then the network, which outlives this object, must forget the raw pointer.
    NuvSandboxAdNetwork::Get().CancelAllRequests(m_delegate.get());
    NuvSandboxAdNetwork::Get().ForgetDelegate(m_delegate.get());
    m_delegate->closeImageName.clear();
    // If provider B was built before A is destroyed, g_provider already points to B and has to
    // stay.
    if (g_provider == this) g_provider = nullptr;
    if (g_delegate == m_delegate.get()) g_delegate = nullptr;
}

TarvelInterstitialProvider* TarvelInterstitialProvider::GetInstance() {
    return g_provider;
}

void TarvelInterstitialProvider::SendOpenRequest() {
    NuvSandboxAdNetwork::Get().SendOpenRequest(m_token, m_secret);
}

NuvSandboxContentRequest* TarvelInterstitialProvider::FindRequest(const NuvString& placement) const {
    return NuvSandboxAdNetwork::Get().FindRequest(m_token, m_secret, placement);
}

void TarvelInterstitialProvider::Preload(const NuvString& placement, uint32_t flags) {
    if (IsReady(placement, flags)) return;
    // The network outlives a provider: a request an earlier one made is taken
    // over with this provider's delegate, or its display would go unreported.
    NuvSandboxContentRequest* request =
        NuvSandboxAdNetwork::Get().CreateRequest(m_token, m_secret, placement, m_delegate.get());
    // Nothing is to appear during a preload; Show switches the overlay on before it sends the
    // request.
    request->SetShowsOverlayImmediately(false);
    request->Preload();
}

bool TarvelInterstitialProvider::Show(const NuvString& placement, uint32_t flags) {
    if (m_purchasePending || !IsReady(placement, flags)) return false;
    // The network puts one content on screen at a time: a second would never
    // be displayed, and its caller would wait for an end that never comes.
    if (m_delegate->showing) return false;
    NuvSandboxContentRequest* request = FindRequest(placement);
    if (!request) return false;
    request->SetShowsOverlayImmediately(true);
    request->Send();
    // Shown only when it went on screen (not while another page holds it).
    return request->GetState() == NuvSandboxContentRequest::STATE_DISPLAYING;
}

bool TarvelInterstitialProvider::IsReady(const NuvString& placement, uint32_t flags) {
    if (!NuvAdvertising::CheckProviderFlags(this, flags, 1)) return false;
    NuvSandboxContentRequest* request = FindRequest(placement);
    // Only the loaded state counts, so a request still loading or already on screen is not ready.
    return request && request->GetState() == NuvSandboxContentRequest::STATE_LOADED;
}

void TarvelInterstitialProvider::Cancel(const NuvString& placement) {
    if (NuvSandboxContentRequest* request = FindRequest(placement)) request->Cancel();
}

void TarvelInterstitialProvider::OnPurchaseStarted(const NuvString& productId) {
    // Kept because the outcome handlers may get a null product; the tracking record takes its
    // product id from here. The flag blocks Show for purchases made outside an ad too.
    m_purchaseProductId = productId;
    m_purchasePending = true;
}

void TarvelInterstitialProvider::OnProductPurchased(const NuvStoreProduct* product) {
    ResolvePurchase(product, 0);
}

void TarvelInterstitialProvider::OnPurchaseFailed(const NuvStoreProduct* product) {
    ResolvePurchase(product, 2);
}

void TarvelInterstitialProvider::OnPurchaseCancelled(const NuvStoreProduct* product) {
    ResolvePurchase(product, 1);
}

// The resolution is 0 for bought, 1 for cancelled and 2 for failed, and goes unchanged to the ad's
// purchase and to the tracking record. A cancelled purchase from an ad reports 1, empties
// currentPurchase and finishes the interstitial; one from the shop skips that, but is tracked all
// the same.
void TarvelInterstitialProvider::ResolvePurchase(const NuvStoreProduct* product, int resolution) {
    QirTarvelDelegate* delegate = m_delegate.get();
    if (delegate->currentPurchase) {
        delegate->currentPurchase->ReportResolution(resolution);
        delegate->currentPurchase.reset();
        NuvAdvertising::OnInterstitialFinished(GetName(), 0);
    } else if (!delegate->showing) {
        // A purchase made outside any ad: only an ad's dismissal would clear
        // the flag, and none is on screen, so ads would stay blocked.
        m_purchasePending = false;
    }
    // Only a completed purchase cancels the delegate's requests; after 1 or 2 they are left as
    // they are.
    if (resolution == 0) NuvSandboxAdNetwork::Get().CancelAllRequests(delegate);
    NuvSandboxAdNetwork::Tracking tracking;
    tracking.token = m_token;
    tracking.secret = m_secret;
    tracking.productId = m_purchaseProductId;
    tracking.quantity = 1;
    tracking.resolution = resolution;
    // Without a product or a current transaction the record is still sent, with its receipt left
    // at the default.
    if (product && product->m_currentTransaction)
        tracking.receipt = product->m_currentTransaction->GetTransactionId();
    NuvSandboxAdNetwork::Get().SendPurchaseTracking(tracking);
}
