#pragma once
// The currency popup's offers ("popup_currency_populator"): one row per coin
// and premium pack, cloned into the popup's list from its "template_resource"
// once, then the fourth wish, the coin doubler and the sponsor's reward rows
// (the last only while the sponsor promotion runs); every refresh fills the
// rows again (names, values, prices, the promotion sticker, owned state).
//
//     popup->SetProperty("populated_by", NuvAny(NuvString("popup_currency_populator")));

#include <cmath>

#include "NuvString.h"
#include "NuvUIPopulator.h"
#include "NuvVector.h"

class NuvUIListBox;
class QirStoreManager;
class QirStoreProduct;

class PopupCurrencyPopulator : public NuvUIPopulator {
public:
    static constexpr const char* kName = "popup_currency_populator";

    void FillNode(NuvUINode* node, uint32_t userValue) override;  // fills the rows
    void Populate(NuvUINode* node, uint32_t userValue) override;  // builds the list once
    void Refresh(NuvUINode* node, uint32_t userValue) override;

    // The sticker's number of five-per-cent steps of extra coins per money
    // over the base pack: 0 or less means no gain to show.
    static int DiscountSteps(float basePrice, int baseCoins, float price, int coins) {
        return int(std::floor(
            ((basePrice / price) * (float(coins) / float(baseCoins)) - 1.0f) * 100.0f / 5.0f + 0.5f));
    }
    static void FillProductRow(NuvUINode* row, const QirStoreProduct& product, const QirStoreManager* store);
    static void FillSocialAndSponsorItems(NuvUINode* node);

private:
    QirStoreManager* m_store = nullptr;
    NuvVector<QirStoreProduct*> m_products;
    bool m_built = false;
};
