#pragma once
// Downloads one payload of one product and installs it, reporting each step
// to the store's payload handlers. Deleting a downloader cancels it.

class NuvStore;
class NuvStoreProduct;
class NuvStoreProductPayload;

class NuvStorePayloadDownloader {
public:
    NuvStorePayloadDownloader(NuvStore* store, NuvStoreProduct* product, NuvStoreProductPayload* payload)
        : m_store(store), m_product(product), m_payload(payload) {}
    virtual ~NuvStorePayloadDownloader() = default;
    NuvStorePayloadDownloader(const NuvStorePayloadDownloader&) = delete;
    NuvStorePayloadDownloader& operator=(const NuvStorePayloadDownloader&) = delete;

    // Stops the download or installation without any report.
    virtual void Cancel() = 0;
    // False when the download could not be started.
    virtual bool Start() = 0;

    NuvStore* GetStore() const { return m_store; }
    NuvStoreProduct* GetProduct() const { return m_product; }
    NuvStoreProductPayload* GetPayload() const { return m_payload; }

protected:
    NuvStore* m_store;                  // borrowed
    NuvStoreProduct* m_product;         // borrowed
    NuvStoreProductPayload* m_payload;  // borrowed
};
