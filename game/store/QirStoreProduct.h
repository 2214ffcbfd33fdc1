#pragma once
// The game's store product: what the store screens show, the coin and App
// Store prices, and what a purchase grants (currency and up to five unlock
// ids). Read from and written to the catalogue after the engine's members.

#include "NuvStoreProduct.h"

class QirStoreProduct : public NuvStoreProduct {
    NUV_RUNTIME_TYPE(QirStoreProduct, NuvStoreProduct)
public:
    QirStoreProduct(NuvStore* store, const NuvString& productId);

    // itunes_product_id when the product is sold through the App Store
    // (cost_iap above 0), else product_id.
    NuvString GetAppStoreId() const override;
    // Only products with an App Store cost (cost_iap above 0): the others are
    // bought with coins or given, and the App Store would call their ids invalid.
    bool IsSoldThroughAppStore() const override { return m_costIap > 0; }
    void ReadExtraFields(const NuvParseTreeNode& record) override;
    void WriteExtraFields(NuvString& out) const override;

    bool HasCoinDoublerUnlock() const { return HasUnlock("purchased_coin_doubler"); }
    bool HasLavaWorldUnlock() const { return HasUnlock("purchased_lavaworld"); }
    bool HasMusicBundleUnlock() const { return HasUnlock("purchased_music_bundle"); }
    // One of the five payload unlocks equals id (exact, case-sensitive).
    bool HasUnlock(const char* id) const;

    static void RegisterFields(NuvTypeRegistry* registry);

    NuvString m_type;  // "CoinPurchase", "ConsumablePurchase", ... or a promotion name
    NuvString m_category;
    int m_categorySortOrder = 0;
    NuvString m_nameString;
    NuvString m_descriptionString;
    NuvString m_additionalDescriptionString;
    NuvString m_unlockPrerequisite;
    int m_costCurrency = 0;  // coins
    int m_costIap = 0;       // above 0: sold through the App Store
    NuvString m_itunesProductId;
    int m_payloadCurrencyValue = 0;
    NuvString m_payloadUnlock[5];
    NuvString m_imageResourceName;
    NuvString m_resourcesetName;
    NuvString m_resourcesetPath;
    NuvString m_gameResourcesetName;
    NuvString m_gameResourcesetPath;
};

// The game's product factory: a QirStoreProduct.
NuvStoreProduct* CreateQirStoreProduct(void* context, NuvStore* store, const NuvString& productId);
