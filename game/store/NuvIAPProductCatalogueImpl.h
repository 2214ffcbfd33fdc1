#pragma once
// The products request of NuvIAPProductCatalogue: asks the device's store
// (the sandbox price table on this platform) for the ids and hands each
// answer to the catalogue on the next turn of the main loop.

#include "NuvString.h"
#include "NuvVector.h"

class NuvIAPProductCatalogue;

class NuvIAPProductCatalogueImpl {
public:
    explicit NuvIAPProductCatalogueImpl(NuvIAPProductCatalogue* wrapper) : m_wrapper(wrapper) {}
    ~NuvIAPProductCatalogueImpl();
    NuvIAPProductCatalogueImpl(const NuvIAPProductCatalogueImpl&) = delete;
    NuvIAPProductCatalogueImpl& operator=(const NuvIAPProductCatalogueImpl&) = delete;

    // Starts a request; each request is answered once, in request order.
    void UpdateFromServer(const NuvVector<NuvString>& identifiers);

private:
    void Answer(const NuvVector<NuvString>& identifiers);
    void Pump();

    NuvIAPProductCatalogue* m_wrapper;
    NuvVector<NuvVector<NuvString>> m_requests;
};
