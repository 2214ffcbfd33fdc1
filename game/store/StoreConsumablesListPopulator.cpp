#include "StoreConsumablesListPopulator.h"

#include "NuvAny.h"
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

}  // namespace

void StoreConsumablesListPopulator::FillNode(NuvUINode* node, uint32_t) {
    m_rows.clear();
    if (m_storeManager) {
        NuvVector<QirStoreProduct*> products;
        m_storeManager->GetConsumableProducts(products);
        for (size_t i = 0; i < products.size(); ++i) {
            const QirStoreProduct* p = products[i];
            m_rows.push_back(
                {p->m_productId, p->m_nameString, p->m_descriptionString, int(i), ProductPriceText(*p)});
        }
    }
    m_listNode = node;
}

void StoreConsumablesListPopulator::Populate(NuvUINode* node, uint32_t) {
    if (!node) return;
    while (node->GetNumChildren() > 0) {
        NuvUINode* child = node->GetChildByIndex(node->GetNumChildren() - 1);
        node->RemoveChild(child);
        delete child;
    }
    if (m_rows.empty()) return;
    CloneTemplateRows(
        GetTextProperty(node, "template_resource"), int(m_rows.size()), [&](NuvUINode* row, int i) {
            const Row& data = m_rows[size_t(i)];
            row->SetProperty("product_id", NuvAny(data.productId));
            row->SetProperty("index", NuvAny(data.index));
            if (NuvUINode* buy = row->GetChildByContext(NuvString("item_on/button_buy"))) {
                buy->SetProperty("product_id", NuvAny(data.productId));  // what the button buys
                if (NuvUINode* b = buy->GetChildByContext(NuvString("Buy"))) b->SetVisible(true);
                if (NuvUINode* e = buy->GetChildByContext(NuvString("Equip"))) e->SetVisible(false);
            }
            SetPair(row, "item_off/ItemName", "item_on/ItemName", TranslatedId(data.nameId));
            SetPair(row, "item_off/Description", "item_on/Description", TranslatedId(data.descriptionId));
            if (NuvUINode* team = row->GetChildByContext(NuvString("item_on/button_buy/team_rainbow")))
                SetNodeText(team->GetChildByContext(NuvString("Amount")), data.price);
            node->AddChild(row);
            if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->AutosizeTextNodeRecursive(row);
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
