/*
 * Holds the one shared pointer through which the store reaches the ads side.
 */
#include "StoreAds.h"

namespace {
StoreAds* s_ads = nullptr;
}

StoreAds* StoreAds::Get() {
    return s_ads;
}

void StoreAds::Set(StoreAds* ads) {
    s_ads = ads;
}
