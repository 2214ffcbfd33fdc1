#include "StoreConsumablesListPopulator.h"

#include "NuvAny.h"
#include "NuvUIImage.h"
#include "NuvTranslationManager.h"
#include "NuvUINode.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirWindowSystem.h"
#include "StoreListSupport.h"

namespace {

// A text id is written bare ("BOOST_VACUUM_NAME") or, as in the catalogue's
// name and description strings, already as a key ("[ID_BOOST_VACUUM_NAME]").
NuvString TranslatedId(const NuvString& id) {
    NuvString out;
    NuvTranslationManager::Translate(out, nullptr, NuvTranslationManager::MakeKey(id));
    return out;
}

void SetPair(NuvUINode* row, const char* off, const char* on, const NuvString& text) {
    NuvUINode* a = row->GetChildByContext(NuvString(off));
    NuvUINode* b = row->GetChildByContext(NuvString(on));
    if (!a || !b) return;
    SetNodeText(a, text);
    SetNodeText(b, text);
}

// "[ID_STORE_OWNED]" for a one-time product bought (a second purchase is
// refused), else empty: on sale. A boost still locked or equipped shows its
// Buy and price too; buying it is what says why it cannot be had now.
NuvString SaleState(const QirStoreManager& store, const QirStoreProduct& product) {
    if (!product.m_isConsumable && !product.m_payloadUnlock[0].empty() &&
        store.IsProductOwned(product.m_productId))
        return NuvString("[ID_STORE_OWNED]");
    return NuvString();
}

}  // namespace

void StoreConsumablesListPopulator::FillNode(NuvUINode* node, uint32_t) {
    m_rows.clear();
    if (m_storeManager) {
        NuvVector<QirStoreProduct*> products;
        m_storeManager->GetConsumableProducts(products);
        for (size_t i = 0; i < products.size(); ++i) {
            const QirStoreProduct* p = products[i];
            m_rows.push_back({p->m_productId, p->m_nameString, p->m_descriptionString, int(i),
                              ProductPriceText(*p), p->m_imageResourceName, SaleState(*m_storeManager, *p)});
        }
    }
    m_listNode = node;
}

namespace {

// A row's buy button: the price while the product is on sale, else its state
// (and no touch).
void FillSaleState(NuvUINode* row, const StoreConsumablesListPopulator::Row& data) {
    NuvUINode* buy = row->GetChildByContext(NuvString("item_on/button_buy"));
    if (!buy) return;
    const bool onSale = data.state.empty();
    buy->SetTouchable(onSale);
    if (NuvUINode* b = buy->GetChildByContext(NuvString("Buy"))) b->SetVisible(onSale);
    if (NuvUINode* e = buy->GetChildByContext(NuvString("Equip"))) {
        e->SetVisible(!onSale);
        if (!onSale) SetNodeText(e, data.state);
    }
    if (NuvUINode* team = buy->GetChildByContext(NuvString("team_rainbow"))) {
        team->SetVisible(onSale);
        SetNodeText(team->GetChildByContext(NuvString("Amount")), data.price);
    }
}

void FillRow(NuvUINode* row, const StoreConsumablesListPopulator::Row& data) {
    SetPair(row, "item_off/ItemName", "item_on/ItemName", TranslatedId(data.nameId));
    SetPair(row, "item_off/Description", "item_on/Description", TranslatedId(data.descriptionId));
    FillSaleState(row, data);
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->AutosizeTextNodeRecursive(row);
}

}  // namespace

void StoreConsumablesListPopulator::Populate(NuvUINode* node, uint32_t) {
    if (!node) return;
    // The same products in the same order (a purchase made from the list):
    // the rows are brought up to date where they are, so the button that
    // bought stays alive through its own handler.
    bool same = node->GetNumChildren() == int(m_rows.size());
    for (int i = 0; same && i < node->GetNumChildren(); ++i)
        same = GetTextProperty(node->GetChildByIndex(i), "product_id") == m_rows[size_t(i)].productId;
    if (same) {
        for (int i = 0; i < node->GetNumChildren(); ++i) FillRow(node->GetChildByIndex(i), m_rows[size_t(i)]);
        return;
    }
    while (node->GetNumChildren() > 0) {
        NuvUINode* child = node->GetChildByIndex(node->GetNumChildren() - 1);
        node->RemoveChild(child);
        delete child;
    }
    if (m_rows.empty()) return;
    CloneTemplateRows(GetTextProperty(node, "template_resource"), int(m_rows.size()),
                      [&](NuvUINode* row, int i) {
                          const Row& data = m_rows[size_t(i)];
                          row->SetProperty("product_id", NuvAny(data.productId));
                          row->SetProperty("index", NuvAny(data.index));
                          if (NuvUINode* buy = row->GetChildByContext(NuvString("item_on/button_buy")))
                              buy->SetProperty("product_id", NuvAny(data.productId));  // what the button buys
                          auto* icon = NuvCast<NuvUIImage>(row->GetChildByContext(NuvString("item_on/Icon")));
                          if (icon && !data.icon.empty()) icon->SetTextureResourceByName(data.icon);
                          node->AddChild(row);
                          FillRow(row, data);
                      });
}

void StoreConsumablesListPopulator::Refresh(NuvUINode* node, uint32_t userValue) {
    if (!m_storeManager) m_storeManager = QirStoreManager::Get();
    if (node) {
        FillNode(node, userValue);
        Populate(node, userValue);
    }
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnWindowContentChanged();
}
