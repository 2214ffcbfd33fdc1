#pragma once
// What the store asks of the ads folder, which lies above it: the analytics
// of its screens and purchases, and the rewarded videos and sponsor page its
// scripts offer. The ads folder registers its side at start-up
// (QirAnalytics::RegisterStoreAds); until then the store logs nothing and
// offers no video.
//
//     if (StoreAds* ads = StoreAds::Get()) ads->LogEvent(path, name, 1, 0);
//
// Main thread only.

#include "NuvString.h"

class QirStoreManager;

class StoreAds {
public:
    virtual ~StoreAds() = default;

    // The registered side, or null.
    static StoreAds* Get() { return s_ads; }
    // Borrowed; null ends it.
    static void Set(StoreAds* ads) { s_ads = ads; }

    // The analytics' event and revenue (flags: the analytics' own bits).
    virtual void LogEvent(const NuvString& path, const NuvString& eventName, int value, unsigned flags) = 0;
    virtual void LogRevenue(const NuvString& path, const NuvString& eventName, int amountCents,
                            unsigned flags) = 0;
    // The product's price in US cents (0: none known); the store: the given
    // one, else the application's.
    virtual int GetProductPriceCents(const NuvString& productId, const QirStoreManager* store) = 0;

    // The advertising manager's; false (nothing) while there is none.
    virtual bool CanShowRewardVideo() = 0;
    virtual bool IsRewardVideoAvailable() = 0;
    virtual bool ShowRewardVideo() = 0;
    virtual void OpenSponsorPage() = 0;

private:
    static inline StoreAds* s_ads = nullptr;
};
