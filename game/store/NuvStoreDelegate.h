#pragma once
// Receiver of every outcome of the engine store. Each operation has an empty
// body, so a delegate overrides only what it needs. Progress fractions are
// increments; the running total is the product's m_progress.

#include "NuvString.h"

class NuvStoreProduct;

class NuvStoreDelegate {
public:
    // Prices were applied to the products; also after a restore, just before
    // OnRestoreFinished.
    virtual void OnCatalogueUpdated() {}
    virtual void OnCatalogueUpdateFailed() {}
    virtual void OnProductAlreadyOwned(NuvStoreProduct*) {}
    virtual void OnProductDiscontinued(NuvStoreProduct*) {}
    virtual void OnProductPriceNotFound(NuvStoreProduct*) {}
    virtual void OnPurchaseSucceeded(NuvStoreProduct*) {}
    virtual void OnPurchaseFailed(NuvStoreProduct*, const NuvString&) {}
    virtual void OnPurchaseCancelled(NuvStoreProduct*) {}
    // The payment waits for an approval; a later report completes it.
    virtual void OnPurchaseDeferred(NuvStoreProduct*) {}
    virtual void OnRestoreSucceeded(NuvStoreProduct*) {}
    // count: transactions the restore returned; -1 when it failed.
    virtual void OnRestoreFinished(int) {}
    virtual void OnRestoreCancelled() {}
    virtual void OnPurchaseCompleted(NuvStoreProduct*) {}
    virtual void OnRestoreCompleted(NuvStoreProduct*) {}
    virtual void OnStorePayloadDownloadStarted(NuvStoreProduct*) {}
    virtual void OnStorePayloadProgress(NuvStoreProduct*, float) {}
    virtual void OnStorePayloadInstallProgress(NuvStoreProduct*, float) {}
    virtual void OnStorePayloadInstalled(NuvStoreProduct*) {}
    virtual void OnStorePayloadFailed(NuvStoreProduct*, const NuvString&) {}
    virtual void OnStorePayloadCancelled(NuvStoreProduct*) {}
    virtual void OnPayloadDownloadStarted(NuvStoreProduct*) {}
    virtual void OnPayloadDownloadProgress(NuvStoreProduct*, float) {}
    virtual void OnPayloadDownloaded(NuvStoreProduct*) {}
    virtual void OnPayloadDownloadFailed(NuvStoreProduct*, const NuvString&) {}
    virtual void OnPayloadDownloadCancelled(NuvStoreProduct*) {}
    virtual void OnPayloadInstallStarted(NuvStoreProduct*) {}
    virtual void OnPayloadInstallProgress(NuvStoreProduct*, float) {}
    virtual void OnPayloadInstalled(NuvStoreProduct*) {}
    virtual void OnPayloadInstallFailed(NuvStoreProduct*, const NuvString&) {}

protected:
    ~NuvStoreDelegate() = default;
};
