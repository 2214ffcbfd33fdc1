#pragma once
// What the player's record reads of the store's products: a product's kind,
// name, coin cost, prerequisite and the unlocks it grants. The store (a folder
// above progression) hands the profile a catalogue over its products
// (GameProfile::SetProductCatalogue).
//
//     ProductTerms terms;
//     if (catalogue->FindProduct("boost_vacuum", terms)) cost = terms.costCurrency;
//
// Main thread only.

#include "NuvString.h"

struct ProductTerms {
    static constexpr int kPayloadUnlocks = 5;
    NuvString productId;
    NuvString type;        // "CoinPurchase", "UnicornPurchase", ...
    NuvString nameString;  // the translation key of its name
    NuvString unlockPrerequisite;
    int costCurrency = 0;  // coins
    NuvString payloadUnlock[kPayloadUnlocks];
};

class ProductCatalogue {
public:
    virtual ~ProductCatalogue() = default;
    // The terms of the product of that id; false (terms untouched) for none.
    virtual bool FindProduct(const NuvString& productId, ProductTerms& terms) const = 0;
    virtual int GetProductCount() const = 0;
    // The terms of the product at that index; false when it is not a game product.
    virtual bool GetProductAt(int index, ProductTerms& terms) const = 0;
};
