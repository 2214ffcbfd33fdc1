/*
 * Keeps the rows of a store list in step with the catalogue. Refresh first lets Populate bring the
 * number of child rows to the number of matching products, then lets FillNode write product i into
 * row i. Both collect the products afresh from the node's "category_list", so nothing is
 * remembered between calls and the pairing rests on position alone. FillNode creates no rows,
 * which is why Populate has to come first.
 */
#include "QirUIStoreMainPopulator.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "NuvAny.h"
#include "NuvColour.h"
#include "NuvStore.h"
#include "NuvUIImage.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirSystemEvents.h"
#include "QirUIUnlockableListBox.h"
#include "StoreListSupport.h"

namespace {

const char* const kBackgrounds[] = {"Background_top", "Background_middle", "Background_bottom"};

NuvUINode* At(NuvUINode* row, const char* path) {
    return row->GetChildByContext(NuvString(path));
}

void Colour(NuvUINode* row, const NuvColour& colour) {
    // A row template may lack some of these pieces; those that are not found are skipped.
    for (const char* path : kBackgrounds)
        if (NuvUINode* background = At(row, path)) background->SetColour(colour);
}

void ShowBuyButton(NuvUINode* row, bool show) {
    if (NuvUINode* button = At(row, "ExpandedContent/BuyButton")) {
        // Showing the button also enables it, so one disabled earlier can be used again. Hiding
        // leaves the enabled state alone.
        if (show) button->SetEnabled(true);
        button->SetVisible(show);
    }
}

}  // namespace

// Matches are appended to out, which is not cleared here. A false result means there was no store
// to ask, which callers keep apart from a true result with no products.
bool QirUIStoreMainPopulator::CollectProducts(const NuvString& categories, NuvVector<QirStoreProduct*>& out) {
    QirStoreManager* manager = QirStoreManager::Get();
    NuvStore* store = manager ? manager->GetStore() : nullptr;
    if (!store) return false;
    NuvVector<NuvString> names;
    const char* text = categories.c_str();
    // Each pass takes the text before the next comma and the push after the loop takes the tail:
    // "a,b" gives "a" and "b", while "a, b" gives "a" and " b". Text without a comma gives one
    // name.
    for (const char* comma; (comma = std::strchr(text, ',')); text = comma + 1)
        names.push_back(NuvString(text, size_t(comma - text)));
    names.push_back(NuvString(text));
    // Products are the outer loop, so the result follows catalogue order whatever the order of the
    // names.
    for (int i = 0; i < store->GetProductCount(); ++i) {
        QirStoreProduct* product = NuvCast<QirStoreProduct>(store->GetProductAt(i));
        if (!product) continue;
        for (const NuvString& name : names)
            if (name == product->m_category) out.push_back(product);
    }
    return true;
}

void QirUIStoreMainPopulator::FillRow(QirStoreProduct* product, NuvUINode* row) {
    NuvUINode* title = At(row, "MainContent/TitleText");
    NuvUINode* description = At(row, "ExpandedContent/Description");
    // m_storePayload is the art for the store screen; m_payload, looked at further down, is the
    // content that was bought. This early return leaves the row's icon and status untouched.
    if (!product->m_storePayload.m_hasPayload || !product->m_storePayload.m_isDownloaded) {
        // Until its store art is in, a row says it is loading, or that the
        // download failed.
        const NuvString& failure = product->m_storePayload.m_failure;
        SetNodeText(title, failure.empty() ? NuvString("[ID_LOADING]") : failure);
        SetNodeText(description, NuvString());
        ShowBuyButton(row, false);
        return;
    }
    SetNodeText(title, product->m_nameString);
    SetNodeText(description, product->m_descriptionString);
    if (NuvUIImage* icon = NuvCast<NuvUIImage>(At(row, "MainContent/Icon")))
        icon->SetTextureResourceByName(product->m_imageResourceName);
    NuvUINode* status = At(row, "MainContent/BoughtStatus");
    QirStoreManager* store = QirStoreManager::Get();
    // The manager's answer decides when there is one; without it the product's own m_isUnlocked
    // flag does.
    if (!(store ? store->NoteOwnedThroughUnlock(product) : product->m_isUnlocked)) {
        char text[256];
        std::snprintf(text, sizeof text, "[ID_STORE_ITEM_BUY_NOW] %s",
                      product->m_localisedPriceString.c_str());
        SetNodeText(status, NuvString(text));
        ShowBuyButton(row, true);
        return;
    }
    if (product->m_isConsumable) return;
    const NuvStoreProductPayload& payload = product->m_payload;
    // A product with nothing to download counts as complete as soon as it is owned.
    if (!payload.m_hasPayload || payload.m_isDownloaded) {
        SetNodeText(status, NuvString("[ID_STORE_ITEM_PURCHASED]"));
        Colour(row, NuvColour{0.0f, 1.0f, 0.0f, 1.0f});
    } else {
        char text[64];
        // Adding 0.5 before floor rounds to the nearest percent: a progress of 0.456 becomes 45.6,
        // then 46.1, and shows 46%.
        std::snprintf(text, sizeof text, "[ID_STORE_ITEM_DOWNLOAD] %d%%",
                      int(std::floor(product->m_progress * 100.0f + 0.5f)));
        SetNodeText(status, NuvString(text));
        Colour(row, NuvColour{1.0f, 1.0f, 0.0f, 1.0f});
    }
    ShowBuyButton(row, false);
}

void QirUIStoreMainPopulator::Populate(NuvUINode* node, uint32_t) {
    if (!node) return;
    NuvVector<QirStoreProduct*> products;
    // Without a store the existing rows stay as they are, whereas a store with no matching product
    // sets wanted to 0 and empties the list.
    if (!CollectProducts(GetTextProperty(node, "category_list"), products)) return;
    const int wanted = int(products.size());
    // Surplus rows go from the end, so the remaining ones keep their index. The row is detached
    // before it is destroyed, and the count is read again on each pass.
    while (node->GetNumChildren() > wanted) {
        NuvUINode* last = node->GetChildByIndex(node->GetNumChildren() - 1);
        node->RemoveChild(last);
        if (NuvUIManager* manager = node->GetManager())
            manager->DestroyNodeDeferred(last);
        else
            delete last;
    }
    // Only the shortfall is cloned: 3 rows with 5 wanted adds 2. The new rows are left unfilled
    // here, as FillNode writes their content.
    if (node->GetNumChildren() < wanted)
        CloneTemplateRows(GetTextProperty(node, "template_resource"), wanted - node->GetNumChildren(),
                          [node](NuvUINode* row, int) { node->AddChild(row); });
}

void QirUIStoreMainPopulator::FillNode(NuvUINode* node, uint32_t) {
    if (!node) return;
    NuvVector<QirStoreProduct*> products;
    if (!CollectProducts(GetTextProperty(node, "category_list"), products)) return;
    // The smaller count guards both lookups when rows and products differ in number, for example
    // if fewer rows were cloned than asked for.
    const int rows = std::min(node->GetNumChildren(), int(products.size()));
    for (int i = 0; i < rows; ++i) {
        NuvUINode* row = node->GetChildByIndex(i);
        // Rows are reused by position and may now stand for another product, so the id is written
        // again on every pass.
        row->SetProperty("product_id", NuvAny(products[size_t(i)]->m_productId));
        if (NuvUINode* button = At(row, "ExpandedContent/BuyButton"))
            button->SetProperty("product_id", NuvAny(products[size_t(i)]->m_productId));  // what it buys
        FillRow(products[size_t(i)], row);
    }
    // The rows' unlock states follow what they now show.
    if (auto* list = NuvCast<QirUIUnlockableListBox>(node)) list->UpdateUnlockablesState();
    // Offered only after all rows are filled, and not at all when the function returned early.
    QirSystemEvents::Offer("qir_store_list_updated");
}

void QirUIStoreMainPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    if (!node) return;
    Populate(node, userValue);
    FillNode(node, userValue);
}
