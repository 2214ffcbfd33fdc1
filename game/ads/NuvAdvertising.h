#pragma once
// The process-wide advertising registry: interstitial providers registered
// for named placements, asked by placement to preload, show or report
// readiness, and the handlers that hear what the providers report. Banners
// have a twin registry that nothing in the game fills.
//
//     NuvAdvertising::RegisterInterstitialProvider(provider, {"game_end_interstitial"});
//     NuvAdvertising::AddInterstitialHandler(&manager);
//     if (NuvAdvertising::IsInterstitialReady("game_end_interstitial", 0))
//         NuvAdvertising::ShowInterstitial("game_end_interstitial", 0);
//
// Main thread only. The registry owns its providers (ClearInterstitialProviders
// deletes them); handlers are borrowed.

#include <cstdint>

#include "NuvString.h"
#include "NuvVector.h"

struct NuvAdRequestMetadata {
    float x = 0.0f, y = 0.0f;
    NuvString text;
};

class NuvInterstitialProvider {
public:
    NuvInterstitialProvider(const NuvString& name, int kind, unsigned priority)
        : m_name(name), m_kind(kind), m_priority(priority) {}
    virtual ~NuvInterstitialProvider() = default;
    NuvInterstitialProvider(const NuvInterstitialProvider&) = delete;
    NuvInterstitialProvider& operator=(const NuvInterstitialProvider&) = delete;

    virtual const NuvString& GetName() const { return m_name; }
    // 2 interstitial network, 3 reward moments, anything else another kind.
    virtual int GetKind() const { return m_kind; }
    virtual unsigned GetPriority() const { return m_priority; }
    virtual void SetPriority(unsigned priority) { m_priority = priority; }
    virtual void Preload(const NuvString& placement, uint32_t flags) = 0;
    // True when an ad was put on screen.
    virtual bool Show(const NuvString& placement, uint32_t flags) = 0;
    virtual bool IsReady(const NuvString& placement, uint32_t flags) = 0;
    virtual const NuvAdRequestMetadata& GetRequestMetadata() const { return m_metadata; }
    virtual void SetRequestMetadata(const NuvAdRequestMetadata& metadata) { m_metadata = metadata; }

private:
    NuvString m_name;
    int m_kind;
    unsigned m_priority;
    NuvAdRequestMetadata m_metadata;
};

class NuvInterstitialHandler {
public:
    virtual void OnInterstitialReady(const NuvString& provider) = 0;
    virtual void OnInterstitialStarted(const NuvString& provider) = 0;
    virtual void OnInterstitialFinished(const NuvString& provider, int finishCode) = 0;
    virtual void OnInterstitialNotFilled(const NuvString& provider) = 0;
    virtual void OnInterstitialError(const NuvString& provider, int errorCode) = 0;
    virtual void OnInterstitialClickThrough(const NuvString& provider) = 0;
    virtual void OnInterstitialRequested(const NuvString& provider) = 0;
    virtual ~NuvInterstitialHandler() = default;
};

class NuvBannerHandler {
public:
    virtual void OnBannerReady(const NuvString& provider) = 0;
    virtual void OnBannerShown(const NuvString& provider) = 0;
    virtual void OnBannerHidden(const NuvString& provider) = 0;
    virtual void OnBannerNotFilled(const NuvString& provider) = 0;
    virtual void OnBannerError(const NuvString& provider, int errorCode) = 0;
    virtual void OnBannerClickThrough(const NuvString& provider) = 0;

protected:
    ~NuvBannerHandler() = default;
};

class NuvBannerProvider {
public:
    virtual ~NuvBannerProvider() = default;
    virtual const NuvString& GetName() const = 0;
    virtual void PreloadAd() = 0;
    virtual void Deactivate() = 0;
    virtual void SetAdVisible(bool visible) = 0;
    virtual bool IsAdVisible() const = 0;
};

namespace NuvAdvertising {

// ---- interstitials ----------------------------------------------------------
void AddInterstitialHandler(NuvInterstitialHandler* handler);
void RemoveInterstitialHandler(NuvInterstitialHandler* handler);
// Takes ownership; a placement listed twice gets the provider once.
void RegisterInterstitialProvider(NuvInterstitialProvider* provider, const NuvVector<NuvString>& placements);
// Deletes every provider and forgets the placements and the handlers.
void ClearInterstitialProviders();
void PreloadInterstitial(const NuvString& placement, uint32_t flags);
// Sorts the placement's providers by priority (equal priorities shuffled; the
// order stays for later calls) and shows through the first that accepts.
bool ShowInterstitial(const NuvString& placement, uint32_t flags);
bool IsInterstitialReady(const NuvString& placement, uint32_t flags);
// The flag test providers make in IsReady: bit 0 refuses unless context is 1;
// bit 0x100 excludes kind 2, 0x1000 kind 3, 0x10 every other kind.
bool CheckProviderFlags(const NuvInterstitialProvider* provider, uint32_t flags, int context);
// The placement's providers in their current order (empty when unknown).
NuvVector<NuvInterstitialProvider*> GetPlacementProviders(const NuvString& placement);

void OnInterstitialReady(const NuvString& name);
void OnInterstitialStarted(const NuvString& name);
void OnInterstitialFinished(const NuvString& name, int finishCode);
void OnInterstitialNotFilled(const NuvString& name);
void OnInterstitialError(const NuvString& name, int errorCode);
void OnInterstitialClickThrough(const NuvString& name);
void OnInterstitialRequested(const NuvString& name);

// ---- banners ----------------------------------------------------------------
// Nothing adds a banner handler: the list only empties (the advertising
// manager takes itself off it as it goes).
void RemoveBannerHandler(NuvBannerHandler* handler);
// Takes ownership.
void AddBannerProvider(NuvBannerProvider* provider);
void ClearBannerProviders();
void SwitchToNextBannerProvider();
NuvString GetCurrentBannerProviderName();
bool AreBannersEnabled();
void OnBannerReady(const NuvString& name);
void OnBannerShown(const NuvString& name);
void OnBannerHidden(const NuvString& name);
void OnBannerNotFilled(const NuvString& name);
void OnBannerError(const NuvString& name, int errorCode);
void OnBannerClickThrough(const NuvString& name);

}  // namespace NuvAdvertising
