/*
 * Forwards a payload download to a platform object it owns: Start hands over the payload, product
 * and store kept by the base class, and both Cancel and the destructor stop the work.
 */
#include "NuviOSStorePayloadDownloader.h"

#include "NuviOSStorePayloadDownloaderImpl.h"

NuviOSStorePayloadDownloader::NuviOSStorePayloadDownloader(NuvStore* store, NuvStoreProduct* product,
                                                           NuvStoreProductPayload* payload)
    : NuvStorePayloadDownloader(store, product, payload), m_impl(new NuviOSStorePayloadDownloaderImpl()) {}

NuviOSStorePayloadDownloader::~NuviOSStorePayloadDownloader() {
    m_impl->Cancel();
    delete m_impl;
}

void NuviOSStorePayloadDownloader::Cancel() {
    m_impl->Cancel();
}

bool NuviOSStorePayloadDownloader::Start() {
    return m_impl->DownloadPayload(m_payload, m_product, m_store);
}
