/*
 * Turns the price document into rows and looks them up by App Store id. Load rebuilds m_rows from
 * the tree that NuvSandboxStoreConfig::ReadDocument fills, and Find walks them in document order,
 * so the first of two equal ids wins. A pointer from Find points into m_rows and is dead after the
 * next Load.
 */
#include "NuvSandboxPriceTable.h"

#include "NuvDataTree.h"
#include "NuvLog.h"
#include "NuvSandboxStoreConfig.h"

void NuvSandboxPriceTable::Load() {
    m_rows.clear();
    NuvDataTreeListener tree;
    if (!NuvSandboxStoreConfig::ReadDocument(kPath, tree)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "NuvSandboxPriceTable: no %s, every product id is invalid",
               kPath);
        return;
    }
    const NuvDataTree& products = tree.FindChild(NuvString("products"));
    for (size_t i = 0; i < products.GetChildCount(); ++i) {
        const NuvDataTree& record = products.GetChild(i);
        Row row;
        row.appStoreId = record.FindChild(NuvString("app_store_id")).GetValue();
        // Without an id no lookup could name the row, so it is left out.
        if (row.appStoreId.empty()) continue;
        row.title = record.FindChild(NuvString("title")).GetValue();
        row.description = record.FindChild(NuvString("description")).GetValue();
        row.currencyCode = record.FindChild(NuvString("currency_code")).GetValue();
        const NuvDataTree& price = record.FindChild(NuvString("price"));
        // Text that does not parse as a number counts as no price, just like a missing node.
        row.hasPrice = price.IsValid() && NuvString::ToFloat(price.GetValue(), row.price);
        bool consumable = false;
        row.consumable = record.FindChild(NuvString("consumable")).GetBool(consumable) && consumable;
        m_rows.push_back(row);
    }
}

const NuvSandboxPriceTable::Row* NuvSandboxPriceTable::Find(const NuvString& appStoreId) const {
    for (const Row& row : m_rows)
        if (row.appStoreId == appStoreId) return &row;
    return nullptr;
}
