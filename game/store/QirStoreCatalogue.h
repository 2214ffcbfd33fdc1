#pragma once
// The game profile's view of an engine store's products (ProductCatalogue):
// each game product's terms as the record reads them. The store is borrowed
// and outlives the catalogue; null: no products.

#include "ProductCatalogue.h"

class NuvStore;
class QirStoreProduct;

class QirStoreCatalogue : public ProductCatalogue {
public:
    explicit QirStoreCatalogue(const NuvStore* store) : m_store(store) {}

    bool FindProduct(const NuvString& productId, ProductTerms& terms) const override;
    int GetProductCount() const override;
    bool GetProductAt(int index, ProductTerms& terms) const override;

    static ProductTerms TermsOf(const QirStoreProduct& product);

private:
    const NuvStore* m_store;
};
