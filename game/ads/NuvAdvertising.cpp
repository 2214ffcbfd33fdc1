/*
 * Routes placement requests to advertising providers, and the providers' reports back to handlers,
 * through one process-wide registry. Preload, show and readiness calls look up the placement's
 * provider list, while each report is logged and then passed to the handlers registered at that
 * moment. Banners keep lists of their own and an index to the current provider, which
 * SwitchToNextBannerProvider moves on. Clearing interstitial providers drops the handlers as well,
 * so both have to be registered again afterwards.
 */
#include "NuvAdvertising.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "NuvLog.h"

namespace {

// The providers list carries ownership, while placements repeats the same pointers. A provider
// that serves three placements is in three lists there but is deleted once, through providers.
struct Registry {
    NuvVector<NuvInterstitialHandler*> handlers;
    NuvVector<NuvInterstitialProvider*> providers;
    std::map<std::string, NuvVector<NuvInterstitialProvider*>> placements;
    NuvVector<NuvBannerHandler*> bannerHandlers;
    NuvVector<NuvBannerProvider*> bannerProviders;
    int currentBanner = 0;
    bool bannersEnabled = true;
};

Registry& R() {
    static Registry registry;
    return registry;
}

// Creates an empty list for a name not seen before. The reference stays valid while other
// placements are added, as std::map does not move its elements.
NuvVector<NuvInterstitialProvider*>& Placement(const NuvString& placement) {
    return R().placements[std::string(placement.c_str())];
}

// Takes out one entry at most: a handler added twice stays registered once, and an unknown one is
// ignored.
template <typename T>
void RemoveFirst(NuvVector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

template <typename Call>
void Notify(const char* what, const NuvString& name, Call call) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "%s: %s", name.c_str(), what);
    // A handler may remove itself while it runs: walk a copy.
    const NuvVector<NuvInterstitialHandler*> handlers = R().handlers;
    // The copy holds bare pointers, so a handler that another one removes during the walk is still
    // called if its turn has not come. It must stay alive until the report has gone round.
    for (NuvInterstitialHandler* handler : handlers) call(handler);
}

template <typename Call>
void NotifyBanner(const char* what, const NuvString& name, Call call) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "%s: %s", name.c_str(), what);
    const NuvVector<NuvBannerHandler*> handlers = R().bannerHandlers;
    for (NuvBannerHandler* handler : handlers) call(handler);
}

}  // namespace

namespace NuvAdvertising {

void AddInterstitialHandler(NuvInterstitialHandler* handler) {
    // Duplicates are not filtered: a handler added twice hears each report twice.
    R().handlers.push_back(handler);
}

void RemoveInterstitialHandler(NuvInterstitialHandler* handler) {
    RemoveFirst(R().handlers, handler);
}

void RegisterInterstitialProvider(NuvInterstitialProvider* provider, const NuvVector<NuvString>& placements) {
    if (!provider) return;
    // Ownership is recorded per call, and clearing deletes once per entry, so register a provider
    // in a single call that names all its placements.
    R().providers.push_back(provider);
    for (const NuvString& placement : placements) {
        NuvVector<NuvInterstitialProvider*>& list = Placement(placement);
        if (std::find(list.begin(), list.end(), provider) == list.end()) list.push_back(provider);
    }
}

void ClearInterstitialProviders() {
    for (NuvInterstitialProvider* provider : R().providers) delete provider;
    // The placement lists hold the pointers just deleted, so they have to be emptied along with
    // this one.
    R().providers.clear();
    R().placements.clear();
    R().handlers.clear();
}

void PreloadInterstitial(const NuvString& placement, uint32_t flags) {
    // Walks a copy, so a provider may change the registrations from inside Preload without
    // upsetting the loop.
    const NuvVector<NuvInterstitialProvider*> list = Placement(placement);
    for (NuvInterstitialProvider* provider : list) provider->Preload(placement, flags);
}

bool ShowInterstitial(const NuvString& placement, uint32_t flags) {
    // A reference, not a copy, so the order made below remains in the registry.
    NuvVector<NuvInterstitialProvider*>& list = Placement(placement);
    if (list.empty()) return false;
    std::sort(list.begin(), list.end(), [](NuvInterstitialProvider* a, NuvInterstitialProvider* b) {
        return a->GetPriority() > b->GetPriority();
    });
    // Each pass handles one run of equal priority, from start up to but not including end. With
    // priorities 5, 5, 3 the first pass has start 0 and end 2 and may swap the two fives; the
    // second has start 2 and end 3, so nothing is shuffled.
    for (size_t start = 0; start < list.size();) {
        size_t end = start + 1;
        while (end < list.size() && list[end]->GetPriority() == list[start]->GetPriority()) ++end;
        for (size_t i = 1; i < end - start; ++i) {
            // A Fisher-Yates step: entry i changes places with one of entries 0 to i, itself
            // included. In a run of three, i = 1 draws j from 0 to 1 and i = 2 draws it from 0 to
            // 2.
            const size_t j = size_t(std::rand()) % (i + 1);
            std::swap(list[start + i], list[start + j]);
        }
        start = end;
    }
    // Copied once the order is final, so that registrations changed from inside Show do not
    // disturb the walk.
    const NuvVector<NuvInterstitialProvider*> order = list;
    for (NuvInterstitialProvider* provider : order)
        if (provider->Show(placement, flags)) return true;
    return false;
}

bool IsInterstitialReady(const NuvString& placement, uint32_t flags) {
    const NuvVector<NuvInterstitialProvider*> list = Placement(placement);
    for (NuvInterstitialProvider* provider : list)
        if (provider->IsReady(placement, flags)) return true;
    return false;
}

// Each kind looks at its own exclusion bit only. Flags 0x101 with context 1 pass the first test,
// then refuse kind 2 because 0x100 is set, yet accept kind 3, which tests 0x1000. The provider
// must not be null.
bool CheckProviderFlags(const NuvInterstitialProvider* provider, uint32_t flags, int context) {
    if ((flags & 1u) && context != 1) return false;
    switch (provider->GetKind()) {
        case 2:
            return (flags & 0x100u) == 0;
        case 3:
            return (flags & 0x1000u) == 0;
        default:
            return (flags & 0x10u) == 0;
    }
}

NuvVector<NuvInterstitialProvider*> GetPlacementProviders(const NuvString& placement) {
    // Uses find rather than Placement, so that asking about an unknown name adds no entry.
    auto it = R().placements.find(std::string(placement.c_str()));
    return it == R().placements.end() ? NuvVector<NuvInterstitialProvider*>() : it->second;
}

void OnInterstitialReady(const NuvString& name) {
    // Capturing by reference works because Notify makes its calls before it returns and keeps
    // nothing; the other reports rely on this too.
    Notify("InterstitialReady", name, [&](NuvInterstitialHandler* h) { h->OnInterstitialReady(name); });
}
void OnInterstitialStarted(const NuvString& name) {
    Notify("InterstitialStarted", name, [&](NuvInterstitialHandler* h) { h->OnInterstitialStarted(name); });
}
void OnInterstitialFinished(const NuvString& name, int finishCode) {
    Notify("InterstitialFinished", name,
           [&](NuvInterstitialHandler* h) { h->OnInterstitialFinished(name, finishCode); });
}
void OnInterstitialNotFilled(const NuvString& name) {
    Notify("InterstitialNotFilled", name,
           [&](NuvInterstitialHandler* h) { h->OnInterstitialNotFilled(name); });
}
void OnInterstitialError(const NuvString& name, int errorCode) {
    Notify("InterstitialError", name,
           [&](NuvInterstitialHandler* h) { h->OnInterstitialError(name, errorCode); });
}
void OnInterstitialClickThrough(const NuvString& name) {
    Notify("InterstitialClickThrough", name,
           [&](NuvInterstitialHandler* h) { h->OnInterstitialClickThrough(name); });
}
void OnInterstitialRequested(const NuvString& name) {
    Notify("InterstitialRequested", name,
           [&](NuvInterstitialHandler* h) { h->OnInterstitialRequested(name); });
}

void RemoveBannerHandler(NuvBannerHandler* handler) {
    RemoveFirst(R().bannerHandlers, handler);
}

void AddBannerProvider(NuvBannerProvider* provider) {
    if (provider) R().bannerProviders.push_back(provider);
}

void ClearBannerProviders() {
    for (NuvBannerProvider* provider : R().bannerProviders) delete provider;
    R().bannerProviders.clear();
    R().bannerHandlers.clear();
    // The first provider added after a clear becomes the current one.
    R().currentBanner = 0;
}

void SwitchToNextBannerProvider() {
    NuvVector<NuvBannerProvider*>& list = R().bannerProviders;
    if (list.empty()) return;
    if (R().currentBanner < 0 || R().currentBanner >= int(list.size())) R().currentBanner = 0;
    NuvBannerProvider* old = list[size_t(R().currentBanner)];
    // Wraps round at the end: with three providers, index 2 becomes (2 + 1) % 3 = 0.
    R().currentBanner = (R().currentBanner + 1) % int(list.size());
    NuvBannerProvider* next = list[size_t(R().currentBanner)];
    // With a single provider the step leads back to itself, and it is left active.
    if (old == next) return;
    old->Deactivate();
    const bool visible = old->IsAdVisible();
    if (visible) old->SetAdVisible(false);
    // With banners disabled the old provider is still deactivated and hidden and the index has
    // moved, but the new one is neither shown nor preloaded.
    if (R().bannersEnabled) {
        next->SetAdVisible(visible);
        if (visible) next->PreloadAd();
    }
}

NuvString GetCurrentBannerProviderName() {
    const NuvVector<NuvBannerProvider*>& list = R().bannerProviders;
    // An empty name means that there is no current provider.
    if (list.empty() || R().currentBanner >= int(list.size())) return NuvString();
    return list[size_t(R().currentBanner)]->GetName();
}

bool AreBannersEnabled() {
    return R().bannersEnabled;
}

// Banner reports are logged even when no handler is registered.
void OnBannerReady(const NuvString& name) {
    NotifyBanner("BannerReady", name, [&](NuvBannerHandler* h) { h->OnBannerReady(name); });
}
void OnBannerShown(const NuvString& name) {
    NotifyBanner("BannerShown", name, [&](NuvBannerHandler* h) { h->OnBannerShown(name); });
}
void OnBannerHidden(const NuvString& name) {
    NotifyBanner("BannerHidden", name, [&](NuvBannerHandler* h) { h->OnBannerHidden(name); });
}
void OnBannerNotFilled(const NuvString& name) {
    NotifyBanner("BannerNotFilled", name, [&](NuvBannerHandler* h) { h->OnBannerNotFilled(name); });
}
void OnBannerError(const NuvString& name, int errorCode) {
    NotifyBanner("BannerError", name, [&](NuvBannerHandler* h) { h->OnBannerError(name, errorCode); });
}
void OnBannerClickThrough(const NuvString& name) {
    NotifyBanner("BannerClickThrough", name, [&](NuvBannerHandler* h) { h->OnBannerClickThrough(name); });
}

}  // namespace NuvAdvertising
