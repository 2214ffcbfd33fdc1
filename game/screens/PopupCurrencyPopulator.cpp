/*
 * Builds and fills the list of coin packs, unlocks and rewards in the currency popup. The first
 * Refresh that finds a store loads and sorts the products; Populate then clones one row per
 * product and arranges the fixed rows, and FillNode writes names, prices and ownership into them.
 * The two steps meet through row tags: Populate numbers the clones by list position and FillNode
 * looks them up by sort order. Populate leaves an already built list alone, while FillNode runs on
 * each Refresh with a node, so prices and owned states are renewed without new rows.
 */
#include "PopupCurrencyPopulator.h"

#include <algorithm>

#include "NuvAny.h"
#include "NuvUIListBox.h"
#include "NuvUINode.h"
#include "QirAdvertisingManager.h"
#include "QirLocaliseCurrency.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "ScreenNodes.h"
#include "StoreListSupport.h"

using namespace screens;

namespace {

constexpr int kBuiltRows = 5;  // a list holding more rows was built before

// The two contents are alternatives, so a row that lacks either one is left untouched.
void ShowOwned(NuvUINode* row, bool owned) {
    NuvUINode* unpurchased = Tagged(row, "UnpurchasedContent");
    NuvUINode* purchased = Tagged(row, "PurchasedContent");
    if (!unpurchased || !purchased) return;
    unpurchased->SetVisible(!owned);
    purchased->SetVisible(owned);
}

// The list's scroll arrows in the notification window follow the scroll.
void OnListScrolled(float fraction) {
    // The list passes just the scroll fraction, so the arrows are looked up again through the
    // window system on each call.
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = windows ? windows->GetNotificationWindow() : nullptr;
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    NuvUINode* up = Tagged(root, "arrow_up");
    NuvUINode* down = Tagged(root, "arrow_down");
    if (!up || !down) return;
    // At 0 only the down arrow shows, at 1 only the up arrow, and in between, such as 0.5, both.
    up->SetVisible(fraction > 0.0f);
    down->SetVisible(fraction < 1.0f);
}

// A fixed row is marked by an empty node, tagged, inside its "holder": the
// row is the marker's grandparent.
NuvUINode* MarkedRow(NuvUINode* node, const char* tag) {
    NuvUINode* tagged = Tagged(node, tag);
    return tagged && tagged->GetParent() ? tagged->GetParent()->GetParent() : nullptr;
}

// The row holding the tagged node goes to the list's end.
void MoveRowToEnd(NuvUIListBox* list, NuvUINode* node, const char* tag) {
    NuvUINode* row = MarkedRow(node, tag);
    // Only a direct child of the list is moved; a marker that sits at another depth leads to some
    // other node, which must stay where it is.
    if (!row || row->GetParent() != list) return;
    list->RemoveChild(row);
    list->AddChild(row);
}

bool SponsorPromotionOn() {
    QirAdvertisingManager* ads = QirAdvertisingManager::Get();
    return ads && ads->IsSponsorPromotionEnabled();
}

}  // namespace

void PopupCurrencyPopulator::FillProductRow(NuvUINode* row, const QirStoreProduct& product,
                                            const QirStoreManager* store) {
    const bool premium = product.m_type == "PremiumCoinPurchase";
    SetNodeText(Tagged(row, "ItemName"), product.m_nameString);
    SetNodeText(Tagged(row, "ItemValue"),
                FormatText(premium ? "[ID_IAP_PREMIUM_CURRENCY]" : "[ID_IAP_CURRENCY_PLACEHOLDER_REAL]",
                           QirLocaliseCurrency(product.m_payloadCurrencyValue)));
    SetNodeText(Tagged(row, "ItemCost"), ProductPriceText(product));
    if (NuvUINode* sticker = Tagged(row, "promo_sticker")) {
        sticker->SetVisible(false);
        // Each pack is measured against the first pack of its own kind, premium or ordinary, so
        // the two currencies are never compared with each other.
        const char* baseId = premium ? "premium_coin_pack_1" : "coin_pack_1";
        const QirStoreProduct* base = store ? store->GetProduct(NuvString(baseId)) : nullptr;
        // Without its base pack a product has nothing to be compared with.
        if (product.m_productId != "coin_pack_1" && product.m_productId != "premium_coin_pack_1" && base) {
            sticker->SetVisible(true);
            NuvString text = Translate("[ID_IAP_COIN_POPUP_HOT_DEAL]");
            // The comparison needs a price for this product and an amount in the base pack.
            // Without them the sticker keeps the general hot deal text.
            if (product.m_currencyValue != 0.0f && base->m_payloadCurrencyValue != 0) {
                const int steps = DiscountSteps(base->m_currencyValue, base->m_payloadCurrencyValue,
                                                product.m_currencyValue, product.m_payloadCurrencyValue);
                // One step stands for five percent: 4 steps give "20%" followed by the translated
                // words. Zero steps or fewer keep the hot deal text.
                if (steps > 0)
                    NuvString::Format(text, "%d%% %s", steps * 5,
                                      Translate("[ID_IAP_COIN_PERCENTMORE]").c_str());
            }
            SetNodeText(Tagged(sticker, "discount_amount"), text);
        }
    }
    SetImage(Tagged(row, "Icon"), product.m_imageResourceName);
    if (NuvUINode* button = Tagged(row, "Button"))
        button->SetProperty("product_id", NuvAny(product.m_productId));
    // A consumable pack is bought again and again: it is never shown as owned
    // (the store counts a product without a payload unlock as owned).
    ShowOwned(row, !product.m_isConsumable && store && store->IsProductOwned(product.m_productId));
}

void PopupCurrencyPopulator::Populate(NuvUINode* node, uint32_t) {
    NuvUIListBox* list = NuvCast<NuvUIListBox>(Tagged(node, "ListBox"));
    // The row count is the sign of a finished build. Going past this check again would append a
    // second set of clones.
    if (!list || list->GetNumChildren() > kBuiltRows) return;
    if (!m_products.empty()) {
        CloneTemplateRows(GetTextProperty(node, "template_resource"), int(m_products.size()),
                          [&](NuvUINode* row, int index) {
                              NuvString tag;
                              // The index is added to the template's own tag, so a template tagged
                              // "coin_template" gives "coin_template0", "coin_template1" and so
                              // on, the names FillNode searches for. Another template tag would
                              // leave those rows unfilled.
                              NuvString::Format(tag, "%s%d", row->GetTag().c_str(), index);
                              row->SetTag(tag);
                              if (size_t(index) < m_products.size())
                                  row->SetProperty("product_id",
                                                   NuvAny(m_products[size_t(index)]->m_productId));
                              list->AddChild(row);
                          });
    }
    // This comes after the cloning so that the new rows get the popup's layer too.
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        windows->SetRenderLayerRecursive(node, node->GetRenderLayer());
    list->OnSlidingOffsetChanged.AddFunction(&OnListScrolled);
    // The clones were appended behind the fixed rows, so these three are taken out and added again
    // to follow them, in the order written here.
    for (const char* tag : {"FacebookLikeReward", "FacebookInviteReward", "TwitterFollowReward"})
        MoveRowToEnd(list, node, tag);
    // Without the sponsor promotion its reward row goes from the list.
    if (!SponsorPromotionOn()) {
        NuvUINode* sponsor = Tagged(node, "DDReward");
        if (sponsor && sponsor->GetParent() == list) {
            list->RemoveChild(sponsor);
            // Once removed from the list the row has no parent to free it, so it is deleted here.
            // Later lookups of its tag must allow for its absence.
            delete sponsor;
        }
    }
    list->SetSlidingOffset(0.0f);
}

void PopupCurrencyPopulator::FillNode(NuvUINode* node, uint32_t) {
    for (QirStoreProduct* product : m_products) {
        NuvString tag;
        if (product->m_productId == "coin_doubler")
            tag = "ItemCoinDoubler";
        else
            NuvString::Format(tag, "coin_template%d", product->m_categorySortOrder - 1);
        // Sort orders count from 1 and row tags from 0: a product with order 3 fills
        // "coin_template2". A product whose row isn't found is skipped.
        if (NuvUINode* row = Tagged(node, tag.c_str())) FillProductRow(row, *product, m_store);
    }
    if (m_store) {
        if (NuvUINode* row = MarkedRow(node, "FourthWish")) {
            const bool owned = m_store->IsProductOwned(NuvString("feature_fourth_wish"));
            ShowOwned(row, owned);
            const QirStoreProduct* wish = m_store->GetProduct(NuvString("feature_fourth_wish"));
            // The price is written just for an unlock that can still be bought; an owned row shows
            // its purchased content instead.
            if (!owned && wish) SetNodeText(Tagged(row, "ItemCost"), ProductPriceText(*wish));
        }
        if (NuvUINode* row = MarkedRow(node, "ItemCoinDoubler")) {
            const bool owned = m_store->IsProductOwned(NuvString("coin_doubler"));
            // This row has labels of its own beside the unpurchased content, so ShowOwned, which
            // needs a "PurchasedContent" node, isn't used.
            SetVisible(Tagged(row, "UnpurchasedContent"), !owned);
            SetVisible(Tagged(row, "PurchasedLabel"), owned);
            SetVisible(Tagged(row, "UnpurchasedLabel"), !owned);
            const QirStoreProduct* doubler = m_store->GetProduct(NuvString("coin_doubler"));
            if (!owned && doubler) SetNodeText(Tagged(row, "ItemCost"), ProductPriceText(*doubler));
        }
    }
    FillSocialAndSponsorItems(node);
}

// The sponsor's reward row shows while the promotion runs, with its gems
// until they are claimed; the social reward rows stay hidden.
void PopupCurrencyPopulator::FillSocialAndSponsorItems(NuvUINode* node) {
    if (NuvUINode* sponsor = Tagged(node, "DDReward")) {
        QirAdvertisingManager* ads = QirAdvertisingManager::Get();
        // Without an advertising manager the reward counts as claimed, so no gem amount is
        // promised.
        const bool claimed = !ads || ads->IsSponsorRewardClaimed();
        SetNodeText(Tagged(sponsor, "DDRewardCost"),
                    claimed ? NuvString() : FormatText("[ID_IAP_PREMIUM_CURRENCY]", QirLocaliseCurrency(2)));
        // Populate deletes the row only while building the list. If the promotion ends after that,
        // hiding the row here is what takes it out of view.
        sponsor->SetVisible(SponsorPromotionOn());
        sponsor->SetSelectable(false);
    }
    for (const char* tag : {"FacebookLikeReward", "FacebookInviteReward", "TwitterFollowReward"})
        SetVisible(Tagged(node, tag), false);
}

void PopupCurrencyPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    // The store is asked for until it exists, then never again: m_built is tested first, and
    // m_store keeps the pointer for FillNode. A Refresh without a store still fills what it can.
    if (!m_built && (m_store = Store()) != nullptr) {
        m_built = true;
        m_store->GetCurrencyProducts(m_products);
        // Clones are numbered in this order, so products with orders 1, 2, 3 take rows 0, 1, 2, as
        // FillNode expects. Products of equal order stay as the store listed them.
        std::stable_sort(m_products.begin(), m_products.end(),
                         [](const QirStoreProduct* a, const QirStoreProduct* b) {
                             return a->m_categorySortOrder < b->m_categorySortOrder;
                         });
    }
    if (node) {
        Populate(node, userValue);
        FillNode(node, userValue);
        // Text nodes are sized last, once FillNode has given them their final text.
        if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->AutosizeTextNodeRecursive(node);
    }
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnWindowContentChanged();
}
