#pragma once
// Fills the main store list ("store_main_item_populator"): one row per
// product whose category the list's "category_list" names, in catalogue
// order, each showing its title, icon, price or bought / downloading state.
// A row is cloned from the list's "template_resource" template.

#include "NuvUIPopulator.h"
#include "NuvVector.h"

class NuvString;
class QirStoreProduct;

class QirUIStoreMainPopulator : public NuvUIPopulator {
public:
    // The products of the comma-separated categories (not trimmed), once for
    // every name that equals a product's category; false without a store.
    static bool CollectProducts(const NuvString& categories, NuvVector<QirStoreProduct*>& out);
    // One row's texts, icon, status and buy button.
    static void FillRow(QirStoreProduct* product, NuvUINode* row);

    void FillNode(NuvUINode* node, uint32_t userValue) override;
    void Populate(NuvUINode* node, uint32_t userValue) override;
    void Refresh(NuvUINode* node, uint32_t userValue) override;
};
