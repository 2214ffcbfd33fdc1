#pragma once
// The local interstitial network: content requests per (token, secret,
// placement) that load, show and dismiss as the sandbox configuration says,
// ads that may sell a product or grant a reward, and recorders of the session
// (open) requests and the purchase tracking requests the game sends.
//
//     NuvSandboxContentRequest* request = network.FindRequest(token, secret, placement);
//     if (!request) request = network.CreateRequest(token, secret, placement, &delegate);
//     request->Preload();           // state 1, then 2 (loaded) after the load time
//     network.Tick(seconds);        // every frame
//     request->Send();              // state 3: the "AD" page is on screen
//     network.AcceptOffer();        // the player took what the ad offers
//     network.DismissShowing(false);  // the player closed it: state 0
//
// An ad of a placement the configuration gives an offer grants its reward
// (once per ad) or asks to sell its product when the player takes the offer;
// taking a product is a tap on the ad, which then goes.
//
// Main thread only.

#include <memory>
#include <vector>

#include "NuvSandboxAdConfig.h"
#include "NuvString.h"

class NuvSandboxContentRequest;

// An ad's offer to sell a product; the game reports how the purchase ended
// (0 bought, 1 cancelled, 2 failed).
class NuvSandboxAdPurchase {
public:
    explicit NuvSandboxAdPurchase(const NuvString& productId) : m_productId(productId) {}
    const NuvString& GetProductIdentifier() const { return m_productId; }
    void ReportResolution(int resolution) { m_resolution = resolution; }
    // -1 until reported.
    int GetResolution() const { return m_resolution; }

private:
    NuvString m_productId;
    int m_resolution = -1;
};

class NuvSandboxAdNetworkDelegate {
public:
    enum { DISMISS_CLOSED = 1, DISMISS_CONTENT_UNIT_TRIGGERED = 2 };
    virtual ~NuvSandboxAdNetworkDelegate() = default;
    virtual void RequestWillGetContent(NuvSandboxContentRequest* request) = 0;
    virtual void RequestDidGetContent(NuvSandboxContentRequest* request) = 0;
    virtual void ContentWillDisplay(NuvSandboxContentRequest* request) = 0;
    virtual void ContentDidDisplay(NuvSandboxContentRequest* request) = 0;
    virtual void ContentDidDismiss(NuvSandboxContentRequest* request, int dismissType) = 0;
    virtual void RequestDidFail(NuvSandboxContentRequest* request, int error) = 0;
    virtual void MakePurchase(const std::shared_ptr<NuvSandboxAdPurchase>& purchase) = 0;
    virtual void UnlockedReward(const NuvString& name, int quantity) = 0;
};

class NuvSandboxContentRequest {
public:
    enum State {
        STATE_IDLE = 0,
        STATE_LOADING = 1,
        STATE_LOADED = 2,
        STATE_DISPLAYING = 3,
        STATE_FAILED = 4
    };

    const NuvString& GetPlacement() const { return m_placement; }
    int GetState() const { return m_state; }
    void SetShowsOverlayImmediately(bool on) { m_overlayImmediately = on; }
    bool ShowsOverlayImmediately() const { return m_overlayImmediately; }
    // Starts loading (nothing while loading, loaded or displaying).
    void Preload();
    // Shows the loaded content; a request that is not loaded starts loading.
    void Send();
    void Cancel();

private:
    friend class NuvSandboxAdNetwork;
    NuvString m_token, m_secret, m_placement;
    NuvSandboxAdNetworkDelegate* m_delegate = nullptr;
    int m_state = STATE_IDLE;
    float m_loadLeft = 0.0f;
    bool m_overlayImmediately = false;
    bool m_offerTaken = false;  // the content on screen gave what it offers
};

class NuvSandboxAdNetwork {
public:
    struct Tracking {
        NuvString token, secret, productId;
        int quantity = 0;
        int resolution = 0;
        NuvString receipt;
    };

    static NuvSandboxAdNetwork& Get();

    NuvSandboxAdConfig& GetConfig() { return m_config; }
    NuvSandboxContentRequest* FindRequest(const NuvString& token, const NuvString& secret,
                                          const NuvString& placement) const;
    NuvSandboxContentRequest* CreateRequest(const NuvString& token, const NuvString& secret,
                                            const NuvString& placement,
                                            NuvSandboxAdNetworkDelegate* delegate);
    // Cancels the delegate's requests that are not on screen.
    void CancelAllRequests(NuvSandboxAdNetworkDelegate* delegate);
    // Detaches the delegate from its requests; content on screen goes away.
    void ForgetDelegate(NuvSandboxAdNetworkDelegate* delegate);
    void SendOpenRequest(const NuvString& token, const NuvString& secret);
    void SendPurchaseTracking(const Tracking& tracking);
    // Loads finish as the load time runs out.
    void Tick(float seconds);

    // What the player does with the content on screen (the page or a test).
    NuvSandboxContentRequest* GetShowingRequest() const;
    void DismissShowing(bool tappedAd);
    // The ad on screen offers to sell the product.
    void RequestPurchase(const NuvString& productId);
    void GrantReward(const NuvString& name, int quantity);
    // The player took the offer of the ad on screen: its reward is granted,
    // or its product asked for and the ad closed as tapped. False when no ad
    // is on screen, it offers nothing, or its offer was taken already.
    bool AcceptOffer();

    const std::vector<NuvString>& GetOpenRequests() const { return m_openRequests; }
    const std::vector<Tracking>& GetPurchaseTracking() const { return m_tracking; }
    // Forgets every request and record (configuration kept).
    void Reset();

private:
    friend class NuvSandboxContentRequest;
    void StartLoad(NuvSandboxContentRequest* request);
    void Display(NuvSandboxContentRequest* request);
    void Finish(NuvSandboxContentRequest* request);
    static void OnPageClosed(void* context, bool tapped);

    NuvSandboxAdConfig m_config;
    std::vector<std::unique_ptr<NuvSandboxContentRequest>> m_requests;
    std::vector<NuvString> m_openRequests;
    std::vector<Tracking> m_tracking;
};
