#pragma once
// The engine's store: the products that can be sold, kept in
// "product_catalogue.json" in the private documents folder, merged with the
// server product list, priced by the App Store, bought and restored through
// the device's payment queue, and their payloads downloaded and installed.
// It decides nothing about what a purchase grants: every outcome goes to the
// one NuvStoreDelegate (may be null: outcomes are dropped).
//
//     NuvStore* store = new NuvStore(nullptr, 2, catalogueURL, delegate, CreateQirStoreProduct);
//     store->UpdateFromServer();          // merge, then ask for prices
//     ... OnCatalogueUpdated ...
//     store->Purchase("coins_small");
//
// Created once by its owner, which deletes it; main thread only. Callbacks of
// the payment queue and of downloads arrive from the main run loop.

#include "NuvMainRunLoop.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvIAPProductCatalogue;
class NuvIAPSystemiOS;
class NuvIAPTransaction;
class NuvParseTree;
class NuvStore;
class NuvStoreDelegate;
class NuvStorePayloadDownloader;
class NuvStoreProduct;
class NuvStoreProductPayload;
class NuvStoreServerInterface;

// Makes a new product with that product_id for the store; the store owns it.
typedef NuvStoreProduct* (*NuvStoreProductFactory)(void* context, NuvStore* store,
                                                   const NuvString& productId);

// The last step the catalogue reached.
enum NuvStoreState {
    NUVSTORE_STATE_CREATED = 0,
    NUVSTORE_STATE_CATALOGUE_READ = 1,
    NUVSTORE_STATE_SERVER_LIST_MERGED = 2,
    NUVSTORE_STATE_PRICES_APPLIED = 3,
    NUVSTORE_STATE_PRICES_FAILED = 4,
};

// The private documents folder (created when missing) and the bundle folder,
// without a trailing '/'.
NuvString NuvStoreGetDocumentsPath();
NuvString NuvStoreGetBundlePath();

class NuvStore {
public:
    static constexpr const char* kCatalogueName = "product_catalogue.json";

    // A null factory selects CreateStoreProduct. Reads the catalogue file.
    NuvStore(void* factoryContext, int heap, const NuvString& catalogueURL, NuvStoreDelegate* delegate,
             NuvStoreProductFactory factory);
    // Cancels any download; deletes every product.
    ~NuvStore();
    NuvStore(const NuvStore&) = delete;
    NuvStore& operator=(const NuvStore&) = delete;

    // Fetches the server product list (any earlier fetch is dropped).
    void UpdateFromServer();
    void UpdateProductCatalogueFromDisk();
    // Writes every product through a temporary file and a rename.
    void SaveProductCatalogueToDisk();
    void OnReceivedProductListFromServer(const NuvParseTree& tree);
    // Reports the failure (OnCatalogueUpdateFailed); nothing else changes.
    void OnServerListFailed();

    // By product_id first, then App Store id: download-only products do
    // nothing; owned, unpriced (this run) and discontinued products are
    // reported; anything else is paid through the payment queue.
    void Purchase(const NuvString& id);
    void RestorePurchases();
    bool CanMakePayments();
    void ConsumeProduct(const NuvString&) {}

    NuvStoreProduct* FindProductById(const NuvString& id) const;
    NuvStoreProduct* FindProductByAppStoreId(const NuvString& id) const;
    // One pass: product_id, then App Store id, of each product in order.
    NuvStoreProduct* FindProduct(const NuvString& id) const;
    NuvStoreProduct* GetProductAt(int index) const { return m_products[size_t(index)]; }
    int GetProductCount() const { return int(m_products.size()); }

    // Starts the download of the product's payload (or store payload). While
    // another download runs, the request waits and starts when that one ends.
    // True while the download runs or waits; false when none could start: a
    // start that failed was reported to the delegate (perhaps before this
    // returns); an unknown product or a payload with nothing to fetch
    // (HasPayloadToFetch) is refused raising nothing, only logged.
    bool DownloadPayload(const NuvString& productId);
    bool DownloadStorePayload(const NuvString& productId);
    // Cancels the product's running or waiting download.
    void CancelPayloadDownload(const NuvString& productId);
    // Cancels every product payload download, waiting or running (store
    // payloads go on); each is reported cancelled.
    void CancelPayloadDownloads();
    bool IsDownloadActive() const { return m_activeDownloader != nullptr; }
    // Whether a product payload (not a store payload) downloads or waits to.
    bool IsPayloadDownloadPending() const;

    // Reports of the payload downloader.
    void HandleDownloadProgress(NuvStoreProduct* product, NuvStoreProductPayload* payload, float increment);
    void HandleDownloadFinished(NuvStoreProduct* product, NuvStoreProductPayload* payload);
    void HandleDownloadFailed(NuvStoreProduct* product, NuvStoreProductPayload* payload,
                              const NuvString& message);
    void HandleInstallStarted(NuvStoreProduct* product, NuvStoreProductPayload* payload);
    void HandleInstallProgress(NuvStoreProduct* product, NuvStoreProductPayload* payload, float increment);
    void HandleInstallFinished(NuvStoreProduct* product, NuvStoreProductPayload* payload);
    void HandleInstallFailed(NuvStoreProduct* product, NuvStoreProductPayload* payload,
                             const NuvString& message);

    int GetState() const { return m_state; }
    // Whether a server product list was merged in this run.
    bool HasServerList() const { return m_hasServerList; }
    int GetHeap() const { return m_heap; }
    const NuvString& GetCatalogueURL() const { return m_catalogueURL; }
    const NuvString& GetDocumentsPath() const { return m_documentsPath; }
    NuvStoreDelegate* GetDelegate() const { return m_storeDelegate; }
    NuvIAPSystemiOS* GetIAPSystem() const { return m_iapSystem; }
    NuvIAPProductCatalogue* GetPriceCatalogue() const { return m_priceCatalogue; }

    // A payload to download: has_payload set, a server path and a
    // destination path.
    static bool HasPayloadToFetch(const NuvStoreProductPayload& payload);
    // A product id usable as a file name: not empty, not "." or "..", no '/'
    // or '\\'.
    static bool IsPlainFileName(const NuvString& name);
    // A relative path that stays below its folder: not empty, not absolute,
    // no ".." part.
    static bool IsSafeRelativePath(const NuvString& path);

private:
    // Asks the App Store for the prices of every product that is not download-only.
    void RequestPrices();
    struct PendingDownload {
        NuvString productId;
        bool storePayload;
    };

    void OnProductInfoLoaded();
    void OnPriceUpdateFailed(const NuvString& error);
    void OnIAPPurchased(const NuvIAPTransaction& transaction);
    void OnIAPPurchaseFailed(const NuvIAPTransaction& transaction, const NuvString& message);
    void OnIAPRestored(const NuvIAPTransaction& transaction);
    void OnIAPPurchaseCancelled(const NuvIAPTransaction& transaction);
    void OnIAPPurchaseDeferred(const NuvIAPTransaction& transaction);
    void OnIAPRestoreFinished(int count);
    void OnIAPRestoreCancelled();

    // Applies the records of a catalogue document. From a server list, new
    // products are marked new and an owned product that is not consumable
    // stays owned. False when the document has no "products" array.
    bool ReadProducts(const NuvParseTree& tree, bool serverList, const char* logFormat);
    bool RequestDownload(const NuvString& productId, bool storePayload);
    bool StartDownload(NuvStoreProduct* product, bool storePayload);
    void StartNextWaitingDownload();
    // The active downloader stops being active; it is deleted on the next
    // turn of the main loop (it may be the caller).
    void RetireDownloader();
    void DeleteRetired();

    NuvStoreDelegate* m_storeDelegate;
    void* m_factoryContext;
    int m_heap;
    NuvStoreProductFactory m_factory;
    NuvString m_catalogueURL;
    NuvVector<NuvStoreProduct*> m_products;
    int m_state = NUVSTORE_STATE_CREATED;
    bool m_hasServerList = false;
    NuvIAPSystemiOS* m_iapSystem = nullptr;
    NuvIAPProductCatalogue* m_priceCatalogue = nullptr;
    NuvStoreServerInterface* m_serverInterface = nullptr;
    NuvStorePayloadDownloader* m_activeDownloader = nullptr;
    NuvString m_documentsPath;
    NuvVector<PendingDownload> m_waitingDownloads;
    NuvVector<NuvStorePayloadDownloader*> m_retiredDownloaders;
};
