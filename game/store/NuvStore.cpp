/*
 * Builds one set of products from the catalogue on disk, the server's list and the App Store's
 * prices, and runs purchases, restores and payload downloads on it. The constructor connects the
 * events and reads the disk; a merged server list then leads to a price request, and the arrival
 * of prices to a save. A purchase unlocks the product and may request its payload. One download
 * runs at a time while others wait, and its end, reported through the Handle methods, starts the
 * next.
 */
#include "NuvStore.h"

#include "NuvApplicationParameters.h"
#include "NuvFileBuffer.h"
#include "NuvFileSystem.h"
#include "NuvIAPProductCatalogue.h"
#include "NuvIAPSystemiOS.h"
#include "NuvIAPTransaction.h"
#include "NuvJSONCheck.h"
#include "NuvJSONFlexParser.h"
#include "NuvLog.h"
#include "NuvParseTree.h"
#include "NuvPlatformFolders.h"
#include "NuvStoreDelegate.h"
#include "NuvStoreProduct.h"
#include "NuvStoreServerInterface.h"
#include "NuvStreamMemory.h"
#include "NuviOSStorePayloadDownloader.h"

namespace {

// Cuts slashes off the end but keeps a lone one: "/a/b//" becomes "/a/b", while "/" stays as it
// is.
NuvString WithoutTrailingSlash(NuvString path) {
    while (path.length() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Holds a transaction in a product while a delegate call about it runs.
class HeldTransaction {
public:
    // Keeps only the address of the event's transaction, so m_currentTransaction is valid just
    // while the handler runs; the destructor sets it back to null on every way out of the scope.
    HeldTransaction(NuvStoreProduct* product, const NuvIAPTransaction& transaction) : m_product(product) {
        m_product->m_currentTransaction = &transaction;
    }
    ~HeldTransaction() { m_product->m_currentTransaction = nullptr; }

private:
    NuvStoreProduct* m_product;
};

}  // namespace

// Takes the platform path of the "storage:" driver, or a folder under the library folder when
// there is no driver or its path is empty. A folder that can't be created is only logged, and the
// path is returned all the same.
NuvString NuvStoreGetDocumentsPath() {
    NuvString path;
    const char* rest = nullptr;
    if (NuvFileSystemDriver* storage = NuvFileSystem::GetDriver("storage:", &rest))
        storage->GetPlatformPath(path, "");
    if (path.empty()) path = (NuvPlatformFolders::GetLibraryFolder() + "/Private Documents").c_str();
    path = WithoutTrailingSlash(path);
    if (!NuvPlatformFolders::CreateFolderPath(path.c_str(), 0755))
        NuvLogPrintf("Could not create directory: %s", path.c_str());
    return path;
}

// A bundle path set in the application parameters wins over the platform's own bundle folder.
NuvString NuvStoreGetBundlePath() {
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    if (parameters && !parameters->GetBundlePath().empty())
        return WithoutTrailingSlash(parameters->GetBundlePath());
    return NuvString(NuvPlatformFolders::GetBundleFolder().c_str());
}

// The flag alone is not enough: without both paths there is nowhere to load from or to write to,
// and RequestDownload refuses.
bool NuvStore::HasPayloadToFetch(const NuvStoreProductPayload& payload) {
    return payload.m_hasPayload && !payload.m_serverPath.empty() && !payload.m_destinationPath.empty();
}

// Accepts a single name without a separator of either kind: "a.bin" passes, while "dir/a.bin",
// "dir\a.bin", ".." and an empty name do not.
bool NuvStore::IsPlainFileName(const NuvString& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == NuvString::npos && name.find('\\') == NuvString::npos;
}

// Refuses an empty path, a leading separator and any ".." part. Backslashes are turned into
// slashes before the split, so "a\..\b" is caught as well as "a/../b", while "a/b..c" passes
// because only a whole part counts.
bool NuvStore::IsSafeRelativePath(const NuvString& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    NuvVector<NuvString> parts;
    NuvString normalised;
    NuvString::Replace(normalised, path, "\\", "/");
    NuvString::Split(parts, normalised.c_str(), '/');
    for (const NuvString& part : parts)
        if (part == "..") return false;
    return true;
}

// A null factory falls back to CreateStoreProduct, so ReadProducts can call m_factory without a
// check.
NuvStore::NuvStore(void* factoryContext, int heap, const NuvString& catalogueURL, NuvStoreDelegate* delegate,
                   NuvStoreProductFactory factory)
    : m_storeDelegate(delegate),
      m_factoryContext(factoryContext),
      m_heap(heap),
      m_factory(factory ? factory : &CreateStoreProduct),
      m_catalogueURL(catalogueURL) {
    // Creating the payment system joins the payment queue, but unfinished transactions arrive only
    // on the next turn of the main loop. By then the handlers below are connected and the products
    // from disk are loaded, so those payments can find their product.
    m_iapSystem = new NuvIAPSystemiOS();
    m_priceCatalogue = new NuvIAPProductCatalogue();
    m_iapSystem->PurchasedEvent.AddMethod(this, &NuvStore::OnIAPPurchased);
    m_iapSystem->PurchaseFailedEvent.AddMethod(this, &NuvStore::OnIAPPurchaseFailed);
    m_iapSystem->RestoredEvent.AddMethod(this, &NuvStore::OnIAPRestored);
    m_iapSystem->PurchaseCancelledEvent.AddMethod(this, &NuvStore::OnIAPPurchaseCancelled);
    m_iapSystem->PurchaseDeferredEvent.AddMethod(this, &NuvStore::OnIAPPurchaseDeferred);
    m_iapSystem->RestoreFinishedEvent.AddMethod(this, &NuvStore::OnIAPRestoreFinished);
    m_iapSystem->RestoreCancelledEvent.AddMethod(this, &NuvStore::OnIAPRestoreCancelled);
    m_priceCatalogue->ProductInfoLoadedEvent.AddMethod(this, &NuvStore::OnProductInfoLoaded);
    m_priceCatalogue->ProductInfoErrorEvent.AddMethod(this, &NuvStore::OnPriceUpdateFailed);
    m_serverInterface = new NuvStoreServerInterface(this);
    // Must be set before the catalogue is read, since the path of the saved copy is built from it.
    m_documentsPath = NuvStoreGetDocumentsPath();
    UpdateProductCatalogueFromDisk();
}

NuvStore::~NuvStore() {
    // The handlers are removed while both senders still exist. Each AddMethod in the constructor
    // has its counterpart here, so a newly connected event needs a line in both places.
    m_iapSystem->PurchasedEvent.RemoveMethod(this, &NuvStore::OnIAPPurchased);
    m_iapSystem->PurchaseFailedEvent.RemoveMethod(this, &NuvStore::OnIAPPurchaseFailed);
    m_iapSystem->RestoredEvent.RemoveMethod(this, &NuvStore::OnIAPRestored);
    m_iapSystem->PurchaseCancelledEvent.RemoveMethod(this, &NuvStore::OnIAPPurchaseCancelled);
    m_iapSystem->PurchaseDeferredEvent.RemoveMethod(this, &NuvStore::OnIAPPurchaseDeferred);
    m_iapSystem->RestoreFinishedEvent.RemoveMethod(this, &NuvStore::OnIAPRestoreFinished);
    m_iapSystem->RestoreCancelledEvent.RemoveMethod(this, &NuvStore::OnIAPRestoreCancelled);
    m_priceCatalogue->ProductInfoLoadedEvent.RemoveMethod(this, &NuvStore::OnProductInfoLoaded);
    m_priceCatalogue->ProductInfoErrorEvent.RemoveMethod(this, &NuvStore::OnPriceUpdateFailed);
    // Downloaders were given pointers to this store, to products and to payloads, so they go first
    // and the products last.
    delete m_activeDownloader;
    m_activeDownloader = nullptr;
    // Also removes the main-loop source, which captures this.
    DeleteRetired();
    delete m_serverInterface;
    delete m_iapSystem;
    delete m_priceCatalogue;
    for (NuvStoreProduct* product : m_products) delete product;
    m_products.clear();
}

// ---------------------------------------------------------------------------
// Catalogue

void NuvStore::UpdateFromServer() {
    m_serverInterface->FetchProductList();
}

// Merges the list into m_products. A known product is read over in place, so pointers to it stay
// valid, and a product that the list leaves out is kept. Records without an id are skipped; false
// means only that the tree has no "products" node.
bool NuvStore::ReadProducts(const NuvParseTree& tree, bool serverList, const char* logFormat) {
    const NuvParseTreeNode* root = tree.GetRoot();
    const NuvParseTreeNode* products = root ? root->FindChild("products") : nullptr;
    if (!products) return false;
    for (int i = 0; i < products->GetChildCount(); ++i) {
        const NuvParseTreeNode* record = products->GetChild(i);
        const NuvParseTreeNode* idNode = record ? record->FindChild("product_id") : nullptr;
        if (!idNode || idNode->GetTextLength() == 0) continue;
        if (NuvStoreProduct::HasNul(*idNode)) {
            // Not cut short at the NUL either: that would name another product.
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN,
                   "NuvStore: product id %s... holds a NUL byte, record ignored", idNode->GetText());
            continue;
        }
        const NuvString id(idNode->GetText());
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, logFormat, id.c_str());
        NuvStoreProduct* product = FindProductById(id);
        if (!product) {
            product = m_factory(m_factoryContext, this, id);
            // A factory may decline an id by returning null; the record is then passed over.
            if (!product) continue;
            // Only a product first seen in a server list is new. Those read from disk were known
            // before, or shipped with the game.
            if (serverList) product->m_isNew = true;
            m_products.push_back(product);
        }
        // Must be read before ReadFields, which can change m_isUnlocked. An owned product that the
        // server list locks is unlocked again below, unless it is consumable after the read; for
        // the disk list the value in the file stands.
        const bool owned = product->m_isUnlocked;
        product->ReadFields(*record);
        // What the player bought stays bought, whatever a list says: an owned
        // product is sold again only when it has become consumable.
        if (serverList && owned && !product->m_isUnlocked && !product->m_isConsumable) {
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvStore: %s stays owned, whatever the server list says",
                   id.c_str());
            product->m_isUnlocked = true;
        }
    }
    return true;
}

void NuvStore::UpdateProductCatalogueFromDisk() {
    // The copy this store saved comes first, then the shipped ones. A damaged
    // saved copy is passed over for the shipped catalogue; a damaged shipped
    // one gives what can still be read from it.
    const NuvString saved(1024, "fs:%s/%s", m_documentsPath.c_str(), kCatalogueName);
    const NuvString inDefinitions(256, "definitions/%s", kCatalogueName);
    const NuvString inBundle(1024, "fs:%s/%s", NuvStoreGetBundlePath().c_str(), kCatalogueName);
    const NuvString candidates[] = {saved, NuvString(kCatalogueName), inDefinitions, inBundle};
    NuvParseTree tree(m_heap);
    bool found = false;
    for (const NuvString& candidate : candidates) {
        const char* resolved = NuvFileSystem::FindFile(candidate.c_str());
        if (!resolved) continue;
        const NuvString path(resolved);
        NuvFileBuffer file;
        if (!file.Load(path.c_str())) continue;
        NuvLogPrintf("### NuvStore::UpdateProductCatalogueFromDisk() reading from %s", path.c_str());
        const NuvJSONCheck check(file.GetData(), file.GetSize());
        // The tree is shared by all candidates; without this, products from a passed-over saved
        // copy would mix with those of the shipped one.
        tree.ClearTree();
        NuvStreamMemory stream(file.GetData(), file.GetSize(), file.GetSize(), m_heap);
        NuvJSONFlexParser::Parse(&stream, &tree, m_heap);
        const bool hasList = tree.GetRoot() && tree.GetRoot()->FindChild("products");
        // Compares addresses, not text, which works because candidate is a reference into the
        // array.
        const bool isSaved = &candidate == &candidates[0];
        // An intact file without a "products" list is treated as damaged too, so a saved copy like
        // that also gives way to the shipped one.
        if (!check.IsIntact() || !hasList) {
            const NuvString where =
                check.IsIntact() ? NuvString("no \"products\" list")
                                 : NuvString(64, "line %d, column %d", check.GetLine(), check.GetColumn());
            NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "NuvStore: product catalogue %s is damaged (%s)%s",
                   path.c_str(), where.c_str(),
                   isSaved ? ", reading the shipped one" : ", reading what is intact");
            if (isSaved) continue;
        }
        found = true;
        break;
    }
    if (!found) {
        NuvLogPrintf("NuvStore::UpdateProductCatalogueFromDisk() Could not find any product data");
        // m_state keeps its earlier value, so it doesn't claim that a catalogue was read.
        return;
    }
    ReadProducts(tree, false, "NuvStore::UpdateProductCatalogueFromDisk Found Product Id - %s");
    m_state = NUVSTORE_STATE_CATALOGUE_READ;
}

void NuvStore::OnReceivedProductListFromServer(const NuvParseTree& tree) {
    if (!ReadProducts(tree, true, "NuvStore::OnReceivedProductListFromServer Found Product Id - %s")) return;
    m_state = NUVSTORE_STATE_SERVER_LIST_MERGED;
    m_hasServerList = true;
    // The answers come on a later turn of the main loop, so the merged state holds until
    // OnProductInfoLoaded or OnPriceUpdateFailed replaces it.
    RequestPrices();
}

void NuvStore::RequestPrices() {
    NuvVector<NuvString> ids;
    // Download-only products are left out because Purchase never sells them. Two products may
    // share an App Store id, as the price catalogue drops repeats.
    for (const NuvStoreProduct* product : m_products)
        if (!product->m_isDownloadOnly) ids.push_back(product->GetAppStoreId());
    m_priceCatalogue->UpdateFromServer(ids);
}

void NuvStore::OnServerListFailed() {
    // The products read from the file stay as they are; prices come with the
    // next list merged (the owner asks again when the network comes).
    if (m_storeDelegate) m_storeDelegate->OnCatalogueUpdateFailed();
}

// Writes all products as one object, {"products":[A,B]} for two of them, under the key that
// ReadProducts looks for. The path is the first one that UpdateProductCatalogueFromDisk tries at
// the next start.
void NuvStore::SaveProductCatalogueToDisk() {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Executing NuvStore::SaveProductCatalogueToDisk() ...");
    NuvString text;
    text += "{\"products\":[";
    for (size_t i = 0; i < m_products.size(); ++i) {
        if (i > 0) text += ',';
        m_products[i]->WriteFields(text);
    }
    text += "]}";
    const NuvString path(1024, "fs:%s/%s", m_documentsPath.c_str(), kCatalogueName);
    // A failed write is only logged; the products in memory are unaffected, and the next save
    // writes the full list again.
    if (!NuvFileSystem::WriteFileAtomic(path.c_str(), text.data(), text.size())) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvStore::SaveProductCatalogueToDisk() could not write %s",
               path.c_str());
        return;
    }
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvStore::SaveProductCatalogueToDisk() finished.");
}

void NuvStore::OnProductInfoLoaded() {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "Executing NuvStore::OnProductInfoLoaded() ...");
    for (NuvStoreProduct* product : m_products) {
        const NuvIAPProductInfo info = m_priceCatalogue->GetProductInfo(product->GetAppStoreId());
        // No usable answer leaves the product as it was, including a price from an earlier
        // request.
        if (!info.available) continue;
        product->m_localisedPriceString = info.priceText;
        product->m_currencyValue = info.priceValue;
        product->m_currencyCode = info.currencyCode;
        product->m_priceReceived = true;
        // An id unknown to the App Store comes with available and invalid both true, so it passes
        // the check above and gets an empty price text, the value 0 and m_priceReceived true.
        // Purchase then reports it as discontinued instead of as lacking a price. A later valid
        // answer clears the mark.
        product->m_isDiscontinued = info.invalid;
    }
    m_state = NUVSTORE_STATE_PRICES_APPLIED;
    if (m_storeDelegate) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO,
               "NuvStore::OnProductInfoLoaded() calling store_delegate->OnCatalogueUpdated().");
        // Called before the save, so whatever the delegate changes in the products is written too.
        m_storeDelegate->OnCatalogueUpdated();
    }
    SaveProductCatalogueToDisk();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvStore::OnProductInfoLoaded() finished.");
}

void NuvStore::OnPriceUpdateFailed(const NuvString& error) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "NuvStore: Error updating product price information - %s",
           error.c_str());
    // Only the state changes: prices received earlier stay in the products, and Purchase still
    // accepts them.
    m_state = NUVSTORE_STATE_PRICES_FAILED;
}

// ---------------------------------------------------------------------------
// Products

NuvStoreProduct* NuvStore::FindProductById(const NuvString& id) const {
    for (NuvStoreProduct* product : m_products)
        if (product->m_productId == id) return product;
    return nullptr;
}

// When several products share an App Store id, the first in m_products wins, so a payment for that
// id goes to that one.
NuvStoreProduct* NuvStore::FindProductByAppStoreId(const NuvString& id) const {
    for (NuvStoreProduct* product : m_products)
        if (product->GetAppStoreId() == id) return product;
    return nullptr;
}

// Tests both ids of one product before moving to the next, so list order decides. If the first
// product has the App Store id "x" and the second the product id "x", this finds the first, while
// Purchase("x") takes the second because it tries all product ids beforehand.
NuvStoreProduct* NuvStore::FindProduct(const NuvString& id) const {
    for (NuvStoreProduct* product : m_products)
        if (product->m_productId == id || product->GetAppStoreId() == id) return product;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Purchases and restores

void NuvStore::Purchase(const NuvString& id) {
    NuvStoreProduct* product = FindProductById(id);
    if (!product) product = FindProductByAppStoreId(id);
    // Unknown and download-only ids end here without a delegate call, so the caller gets no answer
    // for them.
    if (!product || product->m_isDownloadOnly) return;
    // The order of the cases matters: ownership is tested first so that an owned product needs no
    // price, and the price before m_isDiscontinued because only a price answer sets that flag.
    if (product->m_isUnlocked) {
        if (m_storeDelegate) m_storeDelegate->OnProductAlreadyOwned(product);
    } else if (!product->m_priceReceived) {
        if (m_storeDelegate) m_storeDelegate->OnProductPriceNotFound(product);
    } else if (product->m_isDiscontinued) {
        if (m_storeDelegate) m_storeDelegate->OnProductDiscontinued(product);
    } else {
        const NuvString appStoreId = product->GetAppStoreId();
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvStore: Purchasing %s for %s", appStoreId.c_str(),
               product->m_localisedPriceString.c_str());
        // The outcome comes through the payment events. When payments are not allowed,
        // OnPurchaseFailed reaches the delegate before this call returns.
        m_iapSystem->PurchaseUnlock(appStoreId);
    }
}

void NuvStore::RestorePurchases() {
    m_iapSystem->RestorePurchases();
}

bool NuvStore::CanMakePayments() {
    return m_iapSystem->CanMakePayments();
}

// Gives a paid product to the player. A payment without a product is left unmarked, which keeps
// its transaction unfinished until a later run that may know the product.
void NuvStore::OnIAPPurchased(const NuvIAPTransaction& transaction) {
    NuvStoreProduct* product = FindProductByAppStoreId(transaction.GetProductId());
    if (!product) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "NuvStore: no product for the payment of %s",
               transaction.GetProductId().c_str());
        return;
    }
    transaction.MarkDelivered();
    HeldTransaction held(product, transaction);
    // The delegate hears of the purchase twice: here m_isUnlocked still has its value from before
    // the payment, and at OnPurchaseCompleted the new one.
    if (m_storeDelegate) m_storeDelegate->OnPurchaseSucceeded(product);
    // A consumable stays locked, so the already-owned test in Purchase lets it be bought again.
    product->m_isUnlocked = !product->m_isConsumable;
    if (m_storeDelegate) m_storeDelegate->OnPurchaseCompleted(product);
    // Starts the download, or queues it if another one is running.
    if (product->m_payload.m_hasPayload) DownloadPayload(product->m_productId);
    // The transaction is finished once this handler returns, so ownership has to be written before
    // that; a stop in between could otherwise lose the purchase.
    SaveProductCatalogueToDisk();
}

// Unlocks like a purchase, but neither saves nor downloads. OnIAPRestoreFinished does the saving,
// so ten restored products followed by one finish event cost one write.
void NuvStore::OnIAPRestored(const NuvIAPTransaction& transaction) {
    NuvStoreProduct* product = FindProductByAppStoreId(transaction.GetProductId());
    if (!product) return;
    HeldTransaction held(product, transaction);
    if (m_storeDelegate) m_storeDelegate->OnRestoreSucceeded(product);
    product->m_isUnlocked = !product->m_isConsumable;
    if (m_storeDelegate) m_storeDelegate->OnRestoreCompleted(product);
}

// Ownership is untouched. The transaction may be a NuvIAPTransactionNull, with an empty
// transaction id and state -1, when the payment never reached the queue.
void NuvStore::OnIAPPurchaseFailed(const NuvIAPTransaction& transaction, const NuvString& message) {
    NuvStoreProduct* product = FindProductByAppStoreId(transaction.GetProductId());
    if (!product) return;
    HeldTransaction held(product, transaction);
    if (m_storeDelegate) m_storeDelegate->OnPurchaseFailed(product, message);
}

// Nothing is unlocked yet; that is left to the purchased event, should the payment be approved.
void NuvStore::OnIAPPurchaseDeferred(const NuvIAPTransaction& transaction) {
    NuvStoreProduct* product = FindProductByAppStoreId(transaction.GetProductId());
    if (!product) return;
    HeldTransaction held(product, transaction);
    if (m_storeDelegate) m_storeDelegate->OnPurchaseDeferred(product);
}

void NuvStore::OnIAPPurchaseCancelled(const NuvIAPTransaction& transaction) {
    NuvStoreProduct* product = FindProductByAppStoreId(transaction.GetProductId());
    if (!product) return;
    HeldTransaction held(product, transaction);
    if (m_storeDelegate) m_storeDelegate->OnPurchaseCancelled(product);
}

// Saves what the restored events unlocked, even without a delegate. The delegate is told of the
// changed catalogue before the count, which is -1 for a failed restore.
void NuvStore::OnIAPRestoreFinished(int count) {
    SaveProductCatalogueToDisk();
    if (!m_storeDelegate) return;
    m_storeDelegate->OnCatalogueUpdated();
    m_storeDelegate->OnRestoreFinished(count);
}

void NuvStore::OnIAPRestoreCancelled() {
    if (m_storeDelegate) m_storeDelegate->OnRestoreCancelled();
}

// ---------------------------------------------------------------------------
// Payloads

bool NuvStore::DownloadPayload(const NuvString& productId) {
    return RequestDownload(productId, false);
}

bool NuvStore::DownloadStorePayload(const NuvString& productId) {
    return RequestDownload(productId, true);
}

// Store payloads don't count, whether running or waiting. The kind of the running one is told by
// comparing its payload's address with the product's m_storePayload.
bool NuvStore::IsPayloadDownloadPending() const {
    if (m_activeDownloader) {
        const NuvStoreProduct* product = m_activeDownloader->GetProduct();
        if (m_activeDownloader->GetPayload() != &product->m_storePayload) return true;
    }
    for (const PendingDownload& pending : m_waitingDownloads)
        if (!pending.storePayload) return true;
    return false;
}

// True means that the download is running or waiting; false means an unknown product, nothing to
// fetch, or a download that is no longer running when StartDownload returns.
bool NuvStore::RequestDownload(const NuvString& productId, bool storePayload) {
    NuvStoreProduct* product = FindProductById(productId);
    if (!product) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "NuvStore: no product %s to download", productId.c_str());
        return false;
    }
    NuvStoreProductPayload& payload = storePayload ? product->m_storePayload : product->m_payload;
    if (!HasPayloadToFetch(payload)) {
        // Nothing to fetch: refused, raising nothing (the caller ends its
        // wait on the answer). A store row shows the failure instead of
        // loading for good.
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "NuvStore: %s has no %spayload to download",
               productId.c_str(), storePayload ? "store " : "");
        payload.m_failure = "[ID_DOWNLOAD_FAILURE]";
        return false;
    }
    if (m_activeDownloader) {
        // Waits for the running download; asked twice, it still runs once.
        const bool running =
            m_activeDownloader->GetProduct() == product && m_activeDownloader->GetPayload() == &payload;
        bool waiting = false;
        for (const PendingDownload& pending : m_waitingDownloads)
            waiting = waiting || (pending.productId == productId && pending.storePayload == storePayload);
        // While A's payload runs, requests for B, B and A leave just one B waiting, and all three
        // return true. The two payloads of one product count as different downloads, so A's store
        // payload could wait as well.
        if (!running && !waiting) m_waitingDownloads.push_back(PendingDownload{productId, storePayload});
        return true;
    }
    return StartDownload(product, storePayload);
}

bool NuvStore::StartDownload(NuvStoreProduct* product, bool storePayload) {
    NuvStoreProductPayload* payload = storePayload ? &product->m_storePayload : &product->m_payload;
    // Progress is kept per product, not per payload. Both kinds can share it because only one
    // download runs at a time.
    product->m_progress = 0.0f;
    payload->m_failure.clear();
    NuvStorePayloadDownloader* downloader = new NuviOSStorePayloadDownloader(this, product, payload);
    if (downloader->Start()) {
        m_activeDownloader = downloader;
    } else {
        delete downloader;
    }
    // Kept in a variable because the delegate calls below may cancel the download. The return
    // compares again, so a download cancelled from its own start report gives false.
    const bool started = m_activeDownloader == downloader;
    const NuvString failure("[ID_DOWNLOAD_FAILURE]");
    if (!started) payload->m_failure = failure;
    if (!m_storeDelegate) return started;
    if (started) {
        if (storePayload)
            m_storeDelegate->OnStorePayloadDownloadStarted(product);
        else
            m_storeDelegate->OnPayloadDownloadStarted(product);
    } else if (storePayload) {
        m_storeDelegate->OnStorePayloadFailed(product, failure);
    } else {
        m_storeDelegate->OnPayloadDownloadFailed(product, failure);
    }
    // A download that ended within its start (its own report) no longer runs.
    return started && m_activeDownloader == downloader;
}

// Tries waiting entries until one runs or none is left. With A and B waiting, an A that can't
// start leaves m_activeDownloader null, and B is tried in the same call.
void NuvStore::StartNextWaitingDownload() {
    while (!m_activeDownloader && !m_waitingDownloads.empty()) {
        const PendingDownload next = m_waitingDownloads.front();
        // The entry is copied and erased before the request, because the delegate calls made from
        // there may add or remove waiting entries.
        m_waitingDownloads.erase(m_waitingDownloads.begin());
        RequestDownload(next.productId, next.storePayload);
    }
}

// Frees the active slot at once but leaves deletion to the main loop, so a downloader whose own
// code is still on the call stack isn't destroyed under it. The list's address identifies the
// source, and DeleteRetired removes it by the same address.
void NuvStore::RetireDownloader() {
    if (!m_activeDownloader) return;
    m_retiredDownloaders.push_back(m_activeDownloader);
    m_activeDownloader = nullptr;
    NuvMainRunLoop::AddSource(&m_retiredDownloaders, [this] { DeleteRetired(); });
}

void NuvStore::DeleteRetired() {
    NuvMainRunLoop::RemoveSource(&m_retiredDownloaders);
    NuvVector<NuvStorePayloadDownloader*> retired;
    // Empties the member before the deletes, so nothing that runs during them sees a pointer
    // already freed.
    std::swap(retired, m_retiredDownloaders);
    for (NuvStorePayloadDownloader* downloader : retired) delete downloader;
}

// Ends the product's running download and starts the next one. The waiting list is searched only
// when this product has none running.
void NuvStore::CancelPayloadDownload(const NuvString& productId) {
    if (m_activeDownloader && m_activeDownloader->GetProduct()->m_productId == productId) {
        NuvStoreProduct* product = m_activeDownloader->GetProduct();
        // Read now, since m_activeDownloader is null after RetireDownloader.
        const bool storePayload = m_activeDownloader->GetPayload() == &product->m_storePayload;
        m_activeDownloader->Cancel();
        RetireDownloader();
        if (m_storeDelegate) {
            if (storePayload)
                m_storeDelegate->OnStorePayloadCancelled(product);
            else
                m_storeDelegate->OnPayloadDownloadCancelled(product);
        }
        // Comes after the cancel report, so the delegate hears of the end before the next start.
        StartNextWaitingDownload();
        return;
    }
    for (size_t i = 0; i < m_waitingDownloads.size();) {
        if (m_waitingDownloads[i].productId != productId) {
            ++i;
            continue;
        }
        const bool storePayload = m_waitingDownloads[i].storePayload;
        // The index stays put, because the following entry moves into this place: erasing index 0
        // of A, B leaves B at 0. The kind was copied above, as the entry is gone after this.
        m_waitingDownloads.erase(m_waitingDownloads.begin() + long(i));
        NuvStoreProduct* product = FindProductById(productId);
        if (!m_storeDelegate || !product) continue;
        if (storePayload)
            m_storeDelegate->OnStorePayloadCancelled(product);
        else
            m_storeDelegate->OnPayloadDownloadCancelled(product);
    }
}

// Cancels product payloads and leaves store payloads alone. With C's payload running and A's
// payload and B's store payload waiting, A is dropped, then C is cancelled, and its end starts B.
void NuvStore::CancelPayloadDownloads() {
    // The waiting ones first: the running one's end would start the next.
    for (size_t i = 0; i < m_waitingDownloads.size();) {
        if (m_waitingDownloads[i].storePayload) {
            ++i;
            continue;
        }
        // A copy, since the erase destroys the entry but the id is still needed for the lookup.
        const NuvString productId = m_waitingDownloads[i].productId;
        m_waitingDownloads.erase(m_waitingDownloads.begin() + long(i));
        NuvStoreProduct* product = FindProductById(productId);
        if (m_storeDelegate && product) m_storeDelegate->OnPayloadDownloadCancelled(product);
    }
    if (!m_activeDownloader) return;
    const NuvStoreProduct* running = m_activeDownloader->GetProduct();
    if (m_activeDownloader->GetPayload() != &running->m_storePayload)
        CancelPayloadDownload(running->m_productId);
}

// The increment is the gain since the last report, not the total: two reports of 0.25 bring
// m_progress to 0.5.
void NuvStore::HandleDownloadProgress(NuvStoreProduct* product, NuvStoreProductPayload* payload,
                                      float increment) {
    product->m_progress += increment;
    if (!m_storeDelegate) return;
    if (payload == &product->m_storePayload)
        m_storeDelegate->OnStorePayloadProgress(product, increment);
    else
        m_storeDelegate->OnPayloadDownloadProgress(product, increment);
}

// The downloader stays active, since the install follows. HandleInstallFinished or
// HandleInstallFailed retires it, so no waiting download starts in between.
void NuvStore::HandleDownloadFinished(NuvStoreProduct* product, NuvStoreProductPayload* payload) {
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_INFO, "NuvStore - Download Successfully Finished");
    payload->m_localTimestamp = payload->m_serverTimestamp;
    if (!m_storeDelegate) return;
    if (payload == &product->m_storePayload)
        m_storeDelegate->OnStorePayloadProgress(product, 1.0f);
    else
        m_storeDelegate->OnPayloadDownloaded(product);
}

void NuvStore::HandleDownloadFailed(NuvStoreProduct* product, NuvStoreProductPayload* payload,
                                    const NuvString& message) {
    // Must precede the delegate call: with the downloader still active, a retry made from the
    // failure report would count as already running, and nothing new would start.
    RetireDownloader();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvStore: the download of %s failed: %s",
           payload->m_serverPath.c_str(), message.c_str());
    // Set before the delegate is told, because a retry from there clears it in StartDownload and a
    // later write would mark the new attempt as failed. The product keeps this fixed text, while
    // the delegate gets the message itself.
    payload->m_failure = "[ID_DOWNLOAD_FAILURE]";
    if (m_storeDelegate) {
        if (payload == &product->m_storePayload)
            m_storeDelegate->OnStorePayloadFailed(product, message);
        else
            m_storeDelegate->OnPayloadDownloadFailed(product, message);
    }
    // Does nothing if the delegate's retry already occupies the active slot; the waiting entries
    // then stay queued behind it.
    StartNextWaitingDownload();
}

void NuvStore::HandleInstallStarted(NuvStoreProduct* product, NuvStoreProductPayload* payload) {
    // The install counts from zero again, so m_progress runs up twice for one payload.
    product->m_progress = 0.0f;
    if (!m_storeDelegate) return;
    if (payload == &product->m_storePayload)
        m_storeDelegate->OnStorePayloadInstallProgress(product, 0.0f);
    else
        m_storeDelegate->OnPayloadInstallStarted(product);
}

void NuvStore::HandleInstallProgress(NuvStoreProduct* product, NuvStoreProductPayload* payload,
                                     float increment) {
    product->m_progress += increment;
    if (!m_storeDelegate) return;
    if (payload == &product->m_storePayload)
        m_storeDelegate->OnStorePayloadInstallProgress(product, increment);
    else
        m_storeDelegate->OnPayloadInstallProgress(product, increment);
}

void NuvStore::HandleInstallFinished(NuvStoreProduct* product, NuvStoreProductPayload* payload) {
    RetireDownloader();
    // Set outright, so the end is exactly 1 even if the increments summed to slightly less or
    // more.
    product->m_progress = 1.0f;
    // This is where the payload counts as downloaded; the end of the transfer alone doesn't set
    // it. Both fields are updated before the delegate looks at the product.
    payload->m_isDownloaded = true;
    payload->m_failure.clear();
    if (m_storeDelegate) {
        if (payload == &product->m_storePayload)
            m_storeDelegate->OnStorePayloadInstalled(product);
        else
            m_storeDelegate->OnPayloadInstalled(product);
    }
    StartNextWaitingDownload();
}

// Follows the same order as HandleDownloadFailed, for the same reasons, but stores another text so
// that a failed install can be told from a failed transfer.
void NuvStore::HandleInstallFailed(NuvStoreProduct* product, NuvStoreProductPayload* payload,
                                   const NuvString& message) {
    RetireDownloader();
    NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvStore: the download of %s could not be installed: %s",
           payload->m_serverPath.c_str(), message.c_str());
    payload->m_failure = "[ID_DOWNLOAD_INSTALL_FAILED]";
    if (m_storeDelegate) {
        if (payload == &product->m_storePayload)
            m_storeDelegate->OnStorePayloadFailed(product, message);
        else
            m_storeDelegate->OnPayloadInstallFailed(product, message);
    }
    StartNextWaitingDownload();
}
