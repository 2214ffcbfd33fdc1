#pragma once
// The App Store's localised title, description and price of the products the
// store sells. UpdateFromServer asks for a list of App Store ids; the answers
// arrive later (ProductInfoLoadedEvent) and replace all earlier ones.

#include "NuvEvent.h"
#include "NuvMap.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvIAPProductCatalogueImpl;

// One App Store answer.
struct NuvIAPProductInfo {
    NuvString productId;  // the App Store id
    NuvString title;
    NuvString description;
    NuvString priceText;  // formatted as currency in the price's locale
    float priceValue = 0.0f;
    NuvString currencyCode;
    bool available = false;  // a price in a known locale, or an invalid id
    bool invalid = false;    // the App Store does not know the id
};

class NuvIAPProductCatalogue {
public:
    NuvIAPProductCatalogue();
    ~NuvIAPProductCatalogue();
    NuvIAPProductCatalogue(const NuvIAPProductCatalogue&) = delete;
    NuvIAPProductCatalogue& operator=(const NuvIAPProductCatalogue&) = delete;

    // Forgets every answer and asks for these ids.
    void UpdateFromServer(const NuvVector<NuvString>& ids);
    // A copy of the answer for the id; without one, a record holding only the
    // id (not available, not invalid).
    NuvIAPProductInfo GetProductInfo(const NuvString& appStoreId) const;
    // Stores or replaces an answer (called by the request's delegate).
    void UpdatedFromServer(const NuvIAPProductInfo& info);

    NuvEvent<> ProductInfoLoadedEvent;
    NuvEvent<const NuvString&> ProductInfoErrorEvent;

private:
    NuvMap<NuvString, NuvIAPProductInfo> m_products;
    NuvIAPProductCatalogueImpl* m_impl;  // owned
};
