#pragma once
// Full-screen interstitials from the interstitial network: one content
// request per placement, preloaded and shown through the registry; an ad may
// sell a product (PurchaseRequestEvent), grant a reward (RewardEvent), and
// every store purchase is tracked for the network. While a purchase is
// pending the provider shows nothing.
//
//     auto* tarvel = new TarvelInterstitialProvider(token, secret, 7);
//     NuvAdvertising::RegisterInterstitialProvider(tarvel, placements);
//
// One instance at a time; main thread only.

#include <memory>

#include "NuvAdvertising.h"
#include "NuvEvent.h"
#include "NuvSandboxAdNetwork.h"

class NuvStoreProduct;
class QirEventsManager;

// The network's callbacks, turned into registry notifications.
class QirTarvelDelegate : public NuvSandboxAdNetworkDelegate {
public:
    void RequestWillGetContent(NuvSandboxContentRequest* request) override;
    void RequestDidGetContent(NuvSandboxContentRequest* request) override;
    void ContentWillDisplay(NuvSandboxContentRequest* request) override;
    void ContentDidDisplay(NuvSandboxContentRequest* request) override;
    void ContentDidDismiss(NuvSandboxContentRequest* request, int dismissType) override;
    void RequestDidFail(NuvSandboxContentRequest* request, int error) override;
    void MakePurchase(const std::shared_ptr<NuvSandboxAdPurchase>& purchase) override;
    void UnlockedReward(const NuvString& name, int quantity) override;

    NuvString closeImageName;
    std::shared_ptr<NuvSandboxAdPurchase> currentPurchase;
    bool showing = false;
    // The request on screen while showing: the dismissal of another (a
    // placement without fill) does not end it.
    const NuvSandboxContentRequest* shown = nullptr;
};

class TarvelInterstitialProvider : public NuvInterstitialProvider {
public:
    static NuvEvent<const NuvString&> PurchaseRequestEvent;
    static NuvEvent<const NuvString&, int> RewardEvent;

    TarvelInterstitialProvider(const NuvString& token, const NuvString& secret, unsigned priority,
                               QirEventsManager* hub = nullptr);
    ~TarvelInterstitialProvider() override;

    void Preload(const NuvString& placement, uint32_t flags) override;
    bool Show(const NuvString& placement, uint32_t flags) override;
    bool IsReady(const NuvString& placement, uint32_t flags) override;
    virtual void Cancel(const NuvString& placement);

    void SendOpenRequest();
    // Store purchase tracking (the advertising manager subscribes these).
    void OnPurchaseStarted(const NuvString& productId);
    void OnProductPurchased(const NuvStoreProduct* product);
    void OnPurchaseFailed(const NuvStoreProduct* product);
    void OnPurchaseCancelled(const NuvStoreProduct* product);

    bool IsPurchasePending() const { return m_purchasePending; }
    void ClearPurchasePending() { m_purchasePending = false; }
    const NuvString& GetPurchaseProductId() const { return m_purchaseProductId; }
    QirTarvelDelegate* GetDelegate() const { return m_delegate.get(); }

    static TarvelInterstitialProvider* GetInstance();

private:
    NuvSandboxContentRequest* FindRequest(const NuvString& placement) const;
    void ResolvePurchase(const NuvStoreProduct* product, int resolution);

    NuvString m_token;
    NuvString m_secret;
    NuvString m_purchaseProductId;
    bool m_purchasePending = false;
    std::unique_ptr<QirTarvelDelegate> m_delegate;
    QirEventsManager* m_hub = nullptr;
    // Whether the last purchase resolution came through an ad's purchase.
    [[maybe_unused]] bool m_resolvedInsideAd = false;

    friend class QirTarvelDelegate;
};
