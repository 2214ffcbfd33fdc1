/*
 * Copies products of the engine store into ProductTerms records for the game profile. Both lookups
 * cast to the game's product type and return false, with the caller's terms untouched, when the
 * store, the product or the cast gives null.
 */
#include "QirStoreCatalogue.h"

#include "NuvStore.h"
#include "QirStoreProduct.h"

bool QirStoreCatalogue::FindProduct(const NuvString& productId, ProductTerms& terms) const {
    const QirStoreProduct* product =
        m_store ? NuvCast<QirStoreProduct>(m_store->FindProduct(productId)) : nullptr;
    if (!product) return false;
    terms = TermsOf(*product);
    return true;
}

int QirStoreCatalogue::GetProductCount() const {
    return m_store ? m_store->GetProductCount() : 0;
}

bool QirStoreCatalogue::GetProductAt(int index, ProductTerms& terms) const {
    const QirStoreProduct* product =
        m_store ? NuvCast<QirStoreProduct>(m_store->GetProductAt(index)) : nullptr;
    if (!product) return false;
    terms = TermsOf(*product);
    return true;
}

ProductTerms QirStoreCatalogue::TermsOf(const QirStoreProduct& product) {
    // The loop below copies kPayloadUnlocks entries, so a product array of another length must
    // stop the build.
    static_assert(sizeof(product.m_payloadUnlock) / sizeof(product.m_payloadUnlock[0]) ==
                  ProductTerms::kPayloadUnlocks);
    ProductTerms terms;
    terms.productId = product.m_productId;
    terms.type = product.m_type;
    terms.nameString = product.m_nameString;
    terms.unlockPrerequisite = product.m_unlockPrerequisite;
    terms.costCurrency = product.m_costCurrency;
    for (int i = 0; i < ProductTerms::kPayloadUnlocks; ++i)
        terms.payloadUnlock[i] = product.m_payloadUnlock[i];
    return terms;
}
