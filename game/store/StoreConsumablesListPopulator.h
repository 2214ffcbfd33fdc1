#pragma once
// Fills the consumables list ("store_consumables_list_populator"): one row
// per consumable product, cloned from the list's "template_resource"
// template, with its icon, name, description, price and Buy; a one-time
// product already bought says it is owned instead, with no price or way to
// buy. Every boost shows Buy and its price, locked or equipped ones too (the
// buy itself refuses what cannot be had now and says why).

#include "NuvString.h"
#include "NuvUIPopulator.h"
#include "NuvVector.h"

class QirStoreManager;

class StoreConsumablesListPopulator : public NuvUIPopulator {
public:
    struct Row {
        NuvString productId;
        NuvString nameId;
        NuvString descriptionId;
        int index;
        NuvString price;
        NuvString icon;  // texture resource; empty: the template's
        // What the buy button shows instead of the price (a text id); empty:
        // the product is for sale.
        NuvString state;
    };

    // Manager borrowed; null: the application's, taken on the first refresh.
    explicit StoreConsumablesListPopulator(QirStoreManager* manager = nullptr) : m_storeManager(manager) {}

    // Rebuilds the row table from the catalogue.
    void FillNode(NuvUINode* node, uint32_t userValue) override;
    // Replaces the list's children with one row per table entry.
    void Populate(NuvUINode* node, uint32_t userValue) override;
    void Refresh(NuvUINode* node, uint32_t userValue) override;
    bool IsAttached(NuvUINode*) override { return false; }

    const NuvVector<Row>& GetRows() const { return m_rows; }

private:
    NuvUINode* m_listNode = nullptr;
    QirStoreManager* m_storeManager;
    NuvVector<Row> m_rows;
};
