/*
 * Keeps the price answers by App Store id and passes each list of wanted ids to m_impl, which
 * later writes records back through UpdatedFromServer before it fires the loaded event.
 */
#include "NuvIAPProductCatalogue.h"

#include <algorithm>

#include "NuvIAPProductCatalogueImpl.h"
#include "NuvLog.h"

NuvIAPProductCatalogue::NuvIAPProductCatalogue() : m_impl(new NuvIAPProductCatalogueImpl(this)) {}

NuvIAPProductCatalogue::~NuvIAPProductCatalogue() {
    delete m_impl;
    m_products.clear();
    ProductInfoLoadedEvent.Clear();
    ProductInfoErrorEvent.Clear();
}

void NuvIAPProductCatalogue::UpdateFromServer(const NuvVector<NuvString>& ids) {
    NuvVector<NuvString> set;
    set.reserve(ids.size());
    for (const NuvString& id : ids) {
        NuvLogPrintf("NuvIAPProductCatalogue::UpdateFromServer %s", id.c_str());
        // Repeated ids are asked for once, in the order first seen: a, b, a becomes a, b.
        if (std::find(set.begin(), set.end(), id) == set.end()) set.push_back(id);
    }
    // From here until the answer comes, GetProductInfo gives records that are not available.
    m_products.clear();
    m_impl->UpdateFromServer(set);
}

NuvIAPProductInfo NuvIAPProductCatalogue::GetProductInfo(const NuvString& appStoreId) const {
    auto found = m_products.find(appStoreId);
    if (found != m_products.end()) return found->second;
    NuvIAPProductInfo info;
    info.productId = appStoreId;
    return info;
}

void NuvIAPProductCatalogue::UpdatedFromServer(const NuvIAPProductInfo& info) {
    m_products[info.productId] = info;
}
