#pragma once
// The game's side of the store: owns the engine store and is its only
// delegate. Every purchase, restore and download outcome is turned into
// grants to the player's record (currency, premium, unlocks, coin doubler),
// store popups and the spinner, revenue analytics, hub events and the
// "system_event" messages the menu scripts listen to. It keeps two download
// queues (store payloads, product payloads), keeps the resource sets of
// installed payloads mounted, and answers the product queries of the store
// screens.
//
//     QirStoreManager* store = new QirStoreManager(nullptr, hub);  // the application's one
//     store->PurchaseProduct("coins_small");
//     ... OnPurchaseCompleted: coins added, "ProductPurchased", profile saved ...
//
// Created once by the application (which deletes it); main thread only.
// Services that the game's screens and script API bring (the status bar, level
// changes) are reached through hooks that may be empty.

#include <deque>
#include <functional>

#include "NuvObject.h"
#include "NuvStoreDelegate.h"
#include "NuvString.h"
#include "NuvVector.h"
#include "QirStoreCatalogue.h"

class GameProfile;
class NuvResourceBase;
class NuvStore;
class NuvStoreProduct;
class NuvTypeRegistry;
class NuvUINode;
class QirEventsManager;
class QirStoreProduct;
class QirWindowSystem;

class QirStoreManager : public NuvObject, public NuvStoreDelegate {
    NUV_RUNTIME_TYPE(QirStoreManager, NuvObject)
public:
    // The seven product types by index.
    static const char* const kProductTypes[7];

    // Seams to the game screens; an empty hook does nothing.
    struct Hooks {
        std::function<void()> updateStatusBar;  // refresh the coin display
        std::function<void(int)> changeLevel;   // switch the menu to a world (its index)
        std::function<void(NuvStoreProduct*)>
            trackInstalled;  // a track's payload installed outside the store
    };

    // Creates the engine store (heap 2) with the server product list at
    // catalogueURL and asks for it at once. The hub is borrowed (null: the
    // application's); catalogueURL empty: the list on the game's server
    // (QirServiceEndpoints), none while the game has no server.
    QirStoreManager(void* factoryContext, QirEventsManager* hub, const NuvString& catalogueURL = NuvString());
    ~QirStoreManager() override;
    QirStoreManager(const QirStoreManager&) = delete;
    QirStoreManager& operator=(const QirStoreManager&) = delete;

    // The application's store manager, or null.
    static QirStoreManager* Get();
    // One of the store's wait popups ("popup_generic", "popup_downloading_content").
    static bool IsStoreWaitPopup(const NuvUINode* popup);
    // "QirStoreManager" with RestorePurchases, CategoryContainsNewProduct and
    // ViewedCategoryProducts.
    static void RegisterScriptFunctions(NuvTypeRegistry* registry);

    // The record that grants go to (null: the application's).
    void SetGameProfile(GameProfile* profile) { m_profile = profile; }
    GameProfile* GetGameProfile() const;
    Hooks& GetHooks() { return m_hooks; }
    QirEventsManager* GetEventsManager() const { return m_hub; }

    NuvStore* GetStore() const { return m_store; }
    // The store's products as the game profile reads them (SetProductCatalogue).
    const ProductCatalogue* GetCatalogue() const { return &m_catalogue; }
    QirStoreProduct* GetProduct(const NuvString& id) const;
    bool IsProductOwned(const NuvString& id) const;
    // A lasting product whose first unlock the player holds, however it came
    // (another product may grant the same), is marked bought: it is shown
    // owned and answered "already owned", never paid for again. True when
    // the product is marked bought.
    bool NoteOwnedThroughUnlock(NuvStoreProduct* product) const;
    void GrantProductUnlocks(const NuvString& id);
    // restoring: a restore or an "already owned" answer. It pays a coin or
    // gem product's currency only as the product's first grant to this
    // record (WasProductPaid false, asked before the unlocks), so a restore
    // on a new record gives back what was bought and a second one gives
    // nothing; a track's or album's currency only a purchase pays, once. A
    // lasting product paid is marked paid in the record.
    // A payment's transaction id is recorded in the player's record before
    // anything is granted, so that the save that keeps the grant keeps the
    // record too.
    void GrantProduct(QirStoreProduct* product, bool restoring, const NuvString& transactionId = NuvString());
    // Whether the record was paid the product's currency before: its paid
    // mark; else, as ownership says (IsProductOwned), for a product with an
    // unlock (every grant sets it, also before the marks were kept) and for
    // a consumable; for a lasting product without an unlock only a record
    // kept before the marks counts it paid, as it cannot tell.
    bool WasProductPaid(const QirStoreProduct& product, const GameProfile& profile) const;
    bool IsPrerequisiteMet(const NuvString& id) const;
    bool IsProductNew(const NuvString& id) const;
    void SetProductNew(const NuvString& id, bool isNew);
    bool HasProductResourceSetFile(const NuvString& id) const;
    QirStoreProduct* FindProductByUnlockPrerequisite(const NuvString& unlockId) const;

    // Append to the vector in catalogue order (it is not cleared).
    void GetCurrencyProducts(NuvVector<QirStoreProduct*>& out) const;
    void GetConsumableProducts(NuvVector<QirStoreProduct*>& out) const;
    void GetUnicornProducts(NuvVector<QirStoreProduct*>& out) const;
    void GetMusicProducts(NuvVector<QirStoreProduct*>& out) const;
    void GetAlbumProducts(NuvVector<QirStoreProduct*>& out) const;

    bool IsStoreAvailable() const;
    void PurchaseProduct(const NuvString& id);
    void DownloadPayload(const NuvString& id);
    // The player called a download wait off: the queued product downloads
    // are dropped and the running one is cancelled.
    void CancelPayloadDownloads();
    void RestorePurchases();
    // Whether a product of the category is new (first seen in a server list
    // and not viewed since).
    bool CategoryContainsNewProduct(const NuvString& category) const;
    // The category's products are viewed: none is new any more, and the
    // catalogue is saved at once when one was, so that it stays seen.
    void ViewedCategoryProducts(const NuvString& category);

    void ShowContactingPopup(bool downloading);
    void CloseStorePopups();
    void SendStoreUpdatedMessage();
    void StartNextStorePayloadDownload();
    void StartNextPayloadDownload();
    void MountProductResourceSet(QirStoreProduct* product);

    bool IsCatalogueUpdated() const { return m_catalogueUpdated; }
    // Whether a product payload downloads or waits to in the engine store.
    bool IsPayloadDownloadBusy() const;
    const std::deque<NuvString>& GetPayloadQueue() const { return m_payloadQueue; }
    const std::deque<NuvString>& GetStorePayloadQueue() const { return m_storePayloadQueue; }
    const NuvVector<NuvString>& GetMountedResourceSets() const { return m_mountedResourceSets; }

    // NuvStoreDelegate
    void OnCatalogueUpdated() override;
    void OnProductAlreadyOwned(NuvStoreProduct* product) override;
    void OnProductDiscontinued(NuvStoreProduct* product) override;
    void OnProductPriceNotFound(NuvStoreProduct* product) override;
    void OnPurchaseFailed(NuvStoreProduct* product, const NuvString& message) override;
    void OnPurchaseCancelled(NuvStoreProduct* product) override;
    void OnPurchaseDeferred(NuvStoreProduct* product) override;
    void OnRestoreSucceeded(NuvStoreProduct*) override {}
    void OnRestoreFinished(int count) override;
    void OnRestoreCancelled() override;
    void OnPurchaseCompleted(NuvStoreProduct* product) override;
    void OnRestoreCompleted(NuvStoreProduct* product) override;
    void OnStorePayloadInstalled(NuvStoreProduct* product) override;
    void OnStorePayloadFailed(NuvStoreProduct* product, const NuvString& message) override;
    void OnStorePayloadCancelled(NuvStoreProduct* product) override;
    void OnPayloadDownloadStarted(NuvStoreProduct* product) override;
    void OnPayloadDownloadProgress(NuvStoreProduct*, float) override {}
    void OnPayloadDownloadFailed(NuvStoreProduct* product, const NuvString& message) override;
    void OnPayloadDownloadCancelled(NuvStoreProduct* product) override;
    void OnPayloadInstallProgress(NuvStoreProduct*, float) override {}
    void OnPayloadInstalled(NuvStoreProduct* product) override;
    void OnPayloadInstallFailed(NuvStoreProduct* product, const NuvString& message) override;

private:
    void OnAppEvent();
    void SendSystemEvent(const char* value);
    void AppendProductsOfType(const char* type, NuvVector<QirStoreProduct*>& out) const;
    // Queues the downloads of the bundle's tracks; with nothing queued the
    // store popups close when closeWhenIdle.
    void QueueMusicBundleDownloads(bool closeWhenIdle);
    void UpdateStatusBar();
    void LogRevenue(QirStoreProduct* product);
    // Whether the engine store downloads the product's payload after its
    // purchase is reported (a music track with a payload).
    bool PayloadDownloadFollows(const QirStoreProduct* product) const;
    QirWindowSystem* Windows() const;

    NuvStore* m_store = nullptr;
    QirStoreCatalogue m_catalogue{nullptr};
    bool m_catalogueUpdated = false;
    NuvVector<NuvString> m_mountedResourceSets;
    std::deque<NuvString> m_storePayloadQueue;
    std::deque<NuvString> m_payloadQueue;
    QirEventsManager* m_hub;
    GameProfile* m_profile = nullptr;
    Hooks m_hooks;
};

// A resource of the product's game resource set (its payload's sound bank or
// part assets), named game_resourceset_name over game_resourceset_path and
// added to the global set; not loaded until referenced.
NuvResourceBase* CreateProductResourceSet(const QirStoreProduct* product, bool autoDelete);

// Whether a product type text is one of "MusicPurchase", "MusicPromo",
// "AlbumPurchase" and "AlbumPromo".
bool IsMusicProductType(const NuvString& type);
