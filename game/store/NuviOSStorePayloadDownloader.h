#pragma once
// The platform's payload downloader: an HTTP download into the documents
// folder's "partial_downloads", an MD5 check and the extraction of the
// archive, one chunk per turn of the main loop.

#include "NuvStorePayloadDownloader.h"

class NuviOSStorePayloadDownloaderImpl;

class NuviOSStorePayloadDownloader : public NuvStorePayloadDownloader {
public:
    NuviOSStorePayloadDownloader(NuvStore* store, NuvStoreProduct* product, NuvStoreProductPayload* payload);
    ~NuviOSStorePayloadDownloader() override;

    void Cancel() override;
    bool Start() override;

private:
    NuviOSStorePayloadDownloaderImpl* m_impl;  // owned
};
