#pragma once
// The sandbox's answer to a price request: the products the store sells, as
// the bundle's "sandbox/price_table.json" lists them (all values strings):
//
//     { "products": [ { "app_store_id": "coins_small", "title": "Bag of coins",
//                       "description": "1,000 coins", "price": "0.99",
//                       "currency_code": "GBP", "consumable": "true" } ] }
//
// A row without "price" has no price; a row without "currency_code" has no
// price locale. Ids that are not in the table are invalid.

#include "NuvString.h"
#include "NuvVector.h"

class NuvSandboxPriceTable {
public:
    struct Row {
        NuvString appStoreId;
        NuvString title;
        NuvString description;
        NuvString currencyCode;  // empty: no price locale
        float price = 0.0f;
        bool hasPrice = false;
        bool consumable = false;
    };

    static constexpr const char* kPath = "sandbox/price_table.json";

    // Reads kPath through the search paths; an absent file leaves the table
    // empty (logged), so every id is invalid.
    void Load();

    // The row of that App Store id, or null.
    const Row* Find(const NuvString& appStoreId) const;
    const NuvVector<Row>& GetRows() const { return m_rows; }

private:
    NuvVector<Row> m_rows;
};
