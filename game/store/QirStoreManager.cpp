/*
 * Starts purchases, restores and downloads on the engine store and acts on its reports. A purchase
 * leaves through PurchaseProduct and comes back as one of the On... calls, where GrantProduct pays
 * and saves before the hub and the scripts are told. Two queues of product ids, one for store
 * payloads and one for product payloads, are worked off by their StartNext... methods, which the
 * end of a download calls again. A wait popup stays open while a report is still to come, and
 * CloseStorePopups takes it down on the path that ends the wait.
 */
#include "QirStoreManager.h"

#include <cstring>

#include "AppGameProfile.h"
#include "GameProfile.h"
#include "NuvAny.h"
#include "NuvFileSystem.h"
#include "NuvIAPTransaction.h"
#include "NuvLog.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceSet.h"
#include "NuvResourceSetResource.h"
#include "NuvStore.h"
#include "NuvTypeRegistry.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirMusicTrack.h"
#include "QirServiceConfig.h"
#include "QirServiceEndpoints.h"
#include "QirStorePlatform.h"
#include "QirStoreProduct.h"
#include "QirSystemEvents.h"
#include "QirUIPopupWindow.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "QirWorldDefinition.h"
#include "StoreAds.h"
#include "StoreFlowNode.h"
#include "StoreListSupport.h"
#include "UnlockManager.h"

// The promo types ("CoinPromo", "MusicPromo" and the like) have no index here; the code that pays
// them compares the type text itself.
const char* const QirStoreManager::kProductTypes[7] = {
    "CoinPurchase",  "ConsumablePurchase",  "UnicornPurchase", "MusicPurchase",
    "AlbumPurchase", "PremiumCoinPurchase", "WorldPurchase"};

namespace {

constexpr float kSpinnerFraction = 0.55f;

// Gives null for a product that is not of the game's type, so test the result before reading game
// fields.
QirStoreProduct* AsGameProduct(NuvStoreProduct* product) {
    return NuvCast<QirStoreProduct>(product);
}

}  // namespace

// Puts the set in the global list but takes no reference, which is left to the caller.
// MountProductResourceSet, in contrast, holds a reference of its own.
NuvResourceBase* CreateProductResourceSet(const QirStoreProduct* product, bool autoDelete) {
    NuvResourceBase* set = new NuvResourceSetResource(-1, -1, product->m_gameResourcesetName.c_str(),
                                                      product->m_gameResourcesetPath.c_str(), -1, autoDelete);
    NuvResourceSet::AddToGlobal(set);
    return set;
}

// Promo types count as music too, so a promo track follows the same pay rule in GrantProduct and
// the same popup handling as a bought one.
bool IsMusicProductType(const NuvString& type) {
    return type == "MusicPurchase" || type == "MusicPromo" || type == "AlbumPurchase" || type == "AlbumPromo";
}

QirStoreManager::QirStoreManager(void* factoryContext, QirEventsManager* hub, const NuvString& catalogueURL)
    : m_hub(hub) {
    // Without an application the hub stays null, which is why each later use of m_hub tests it.
    if (!m_hub) {
        if (QirApplication* application = QirApplication::Get()) m_hub = application->m_eventsManager;
    }
    // The product list is the game's server's: what it sells and where the
    // payloads are, never what the player owns. Without a server there is no
    // list to ask for, and the store keeps the catalogue it read.
    NuvString url = catalogueURL;
    const NuvString server = QirServiceEndpoints::GetBaseAddress();
    // A URL handed in wins; the server's address only fills an empty one.
    if (url.empty() && !server.empty()) url = server + QIR_PRODUCT_LIST_PATH;
    m_store = new NuvStore(factoryContext, 2, url, this, &CreateQirStoreProduct);
    // The catalogue object is assigned in place, so a pointer taken from GetCatalogue stays valid
    // and sees the new store.
    m_catalogue = QirStoreCatalogue(m_store);
    // Asked only once m_store and m_catalogue are set, so that a report raised inside the call
    // would find both.
    m_store->UpdateFromServer();
    if (m_hub) m_hub->NetworkReachabilityChanged.AddMethod(this, &QirStoreManager::OnAppEvent);
}

QirStoreManager::~QirStoreManager() {
    // Each name stands for one reference taken in MountProductResourceSet. It is given back only
    // when the set is still global and still referenced, so a set dropped elsewhere is left alone.
    for (const NuvString& name : m_mountedResourceSets) {
        NuvResourceBase* set = NuvResourceSet::FindGlobal(name.c_str());
        if (set && set->GetReferenceCount() > 0) set->RemoveReference();
    }
    // The catalogue lets go of its borrowed pointer before the store is deleted, so a query
    // through it finds no products rather than a deleted store.
    m_catalogue = QirStoreCatalogue(nullptr);
    delete m_store;
    m_store = nullptr;
    // The hub outlives this object, and a handler left connected would be called on freed memory.
    if (m_hub) m_hub->NetworkReachabilityChanged.RemoveMethod(this, &QirStoreManager::OnAppEvent);
    m_storePayloadQueue.clear();
    m_payloadQueue.clear();
    m_mountedResourceSets.clear();
}

// Null counts as no wait popup, so callers can pass the result of a popup lookup without a test of
// their own.
bool QirStoreManager::IsStoreWaitPopup(const NuvUINode* popup) {
    if (!popup) return false;
    const NuvString& name = popup->GetNodeName();
    return name == "popup_generic" || name == "popup_downloading_content";
}

QirStoreManager* QirStoreManager::Get() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_storeManager : nullptr;
}

void QirStoreManager::RegisterScriptFunctions(NuvTypeRegistry* registry) {
    typedef QirStoreManager M;
    // The invokers are static because the binder is given their addresses, which stay valid after
    // this call returns.
    static NuvLuaObjectInvoker<M, void> s_restore(&M::RestorePurchases);
    static NuvLuaConstObjectInvoker<M, bool, const NuvString&> s_containsNew(&M::CategoryContainsNewProduct);
    static NuvLuaObjectInvoker<M, void, const NuvString&> s_viewed(&M::ViewedCategoryProducts);
    NuvLuaTypeDatabase::RegisterAlias("QirStoreManager", "NuvObject");
    NuvLuaClassBinder::Begin<QirStoreManager>(registry, "NuvObject")
        .AddMethod("RestorePurchases", "void", "void", &s_restore, "")
        .AddMethod("CategoryContainsNewProduct", "bool", "string&", &s_containsNew, "")
        .AddMethod("ViewedCategoryProducts", "void", "string&", &s_viewed, "");
    // "UnlockableResource" is registered with the progression types at start-up.
}

GameProfile* QirStoreManager::GetGameProfile() const {
    return AppGameProfile(m_profile);
}

QirWindowSystem* QirStoreManager::Windows() const {
    return QirWindowSystem::Get();
}

void QirStoreManager::OnAppEvent() {
    // Until a server list was merged and priced (a restore also reports the
    // catalogue updated), the list is asked for again when the network comes.
    if (QirIsNetworkReachable() && m_store && (!m_catalogueUpdated || !m_store->HasServerList()))
        m_store->UpdateFromServer();
}

// ---------------------------------------------------------------------------
// Queries

QirStoreProduct* QirStoreManager::GetProduct(const NuvString& id) const {
    return m_store ? AsGameProduct(m_store->FindProduct(id)) : nullptr;
}

// Looks at the first unlock only: a product that grants "a" and "b" is owned as soon as "a" is
// unlocked. A product with no first unlock counts as owned, an unknown id does not, and without a
// profile nothing that has an unlock is owned.
bool QirStoreManager::IsProductOwned(const NuvString& id) const {
    const QirStoreProduct* product = GetProduct(id);
    if (!product) return false;
    if (product->m_payloadUnlock[0].empty()) return true;
    const GameProfile* profile = GetGameProfile();
    const UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    return unlocks && unlocks->IsUnlocked(product->m_payloadUnlock[0]);
}

bool QirStoreManager::WasProductPaid(const QirStoreProduct& product, const GameProfile& profile) const {
    if (profile.IsProductPaid(product.m_productId)) return true;
    // A consumable without an unlock reads as owned and therefore as paid, so restoring a coin
    // pack of that kind adds nothing. Buying it again still pays, because the coin branch of
    // GrantProduct asks for a first grant only when restoring.
    if (!product.m_payloadUnlock[0].empty() || product.m_isConsumable)
        return IsProductOwned(product.m_productId);
    return !profile.KeepsPaidMarks();
}

bool QirStoreManager::NoteOwnedThroughUnlock(NuvStoreProduct* product) const {
    const QirStoreProduct* game = AsGameProduct(product);
    // A product of another type has no unlock to look up, so its own mark is the answer, and null
    // gives false.
    if (!game) return product && product->m_isUnlocked;
    // The test for an empty unlock is needed because IsProductOwned answers true for one, which
    // would mark a product nobody bought. Consumables are left out so that they can be bought
    // again.
    if (!game->m_isUnlocked && !game->m_isConsumable && !game->m_payloadUnlock[0].empty() &&
        IsProductOwned(game->m_productId))
        product->m_isUnlocked = true;
    return product->m_isUnlocked;
}

void QirStoreManager::GrantProductUnlocks(const NuvString& id) {
    const QirStoreProduct* product = GetProduct(id);
    GameProfile* profile = GetGameProfile();
    if (product && profile) profile->GrantProductUnlocks(QirStoreCatalogue::TermsOf(*product));
}

// Currency depends on the type and on the first grant, while unlocks and the coin doubler are
// applied every time. Take a lasting coin product worth 500 on a new record: the first restore
// finds no paid mark, adds 500 and sets the mark; the second finds the mark and adds 0. A null
// product or a missing profile is logged and changes nothing.
void QirStoreManager::GrantProduct(QirStoreProduct* product, bool restoring, const NuvString& transactionId) {
    GameProfile* profile = GetGameProfile();
    if (!product || !profile) {
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_ERROR, "QirStoreManager::GrantProduct() %s: no %s",
               product ? product->m_productId.c_str() : "(none)", product ? "game profile" : "product");
        return;
    }
    // Only a completed purchase brings an id; restores and "already owned" answers come with an
    // empty one and leave no record here.
    if (!transactionId.empty()) profile->AddGrantedTransaction(transactionId);
    const int value = product->m_payloadCurrencyValue;
    const NuvString& type = product->m_type;
    // Asked before the unlocks below: whether this record has had the
    // product's grant already.
    const bool firstGrant = !WasProductPaid(*product, *profile);
    bool paid = false;
    if (type == "CoinPurchase" || type == "CoinPromo") {
        // A purchase pays each time it gets here, since OnPurchaseCompleted has already turned
        // away a repeated transaction; a restore needs firstGrant as well.
        if (value > 0 && (!restoring || firstGrant)) {
            profile->AddCurrency(value);
            UpdateStatusBar();
            paid = true;
        }
    } else if (type == "PremiumCoinPurchase" || type == "PremiumCoinPromo") {
        if (value > 0 && (!restoring || firstGrant)) {
            profile->AddPremiumCurrency(value);
            paid = true;
        }
    } else if (IsMusicProductType(type)) {
        // Only the first grant pays.
        if (value > 0 && !restoring && firstGrant) {
            profile->AddCurrency(value);
            UpdateStatusBar();
            paid = true;
        }
    }
    // The mark follows real payment, so a product worth 0 gets none, and neither does a music
    // product whose currency was withheld on a restore.
    if (paid && !product->m_isConsumable) profile->MarkProductPaid(product->m_productId);
    if (product->HasCoinDoublerUnlock()) profile->SetCoinDoubler(true);
    GrantProductUnlocks(product->m_productId);
    // Saved after the transaction id, the currency, the mark and the unlocks are all in the
    // record. OnPurchaseCompleted relies on this to recognise a payment that is reported again
    // after a restart.
    profile->Save();
}

// An unknown product or one without a prerequisite counts as met. When there is a prerequisite but
// no profile to ask, the answer is false.
bool QirStoreManager::IsPrerequisiteMet(const NuvString& id) const {
    const QirStoreProduct* product = GetProduct(id);
    if (!product || product->m_unlockPrerequisite.empty()) return true;
    const GameProfile* profile = GetGameProfile();
    const UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    return unlocks && unlocks->IsUnlocked(product->m_unlockPrerequisite);
}

// This flag belongs to the prerequisite's unlock in the player's record, not to the product's
// m_isNew that CategoryContainsNewProduct reads. Products that share a prerequisite are new
// together.
bool QirStoreManager::IsProductNew(const NuvString& id) const {
    const QirStoreProduct* product = GetProduct(id);
    if (!product || product->m_unlockPrerequisite.empty()) return false;
    const GameProfile* profile = GetGameProfile();
    const UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    return unlocks && unlocks->IsNew(product->m_unlockPrerequisite);
}

// Writes the flag that IsProductNew reads, so it changes for each product with the same
// prerequisite. Nothing happens for a product without one.
void QirStoreManager::SetProductNew(const NuvString& id, bool isNew) {
    const QirStoreProduct* product = GetProduct(id);
    GameProfile* profile = GetGameProfile();
    UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    if (product && unlocks && !product->m_unlockPrerequisite.empty())
        unlocks->SetNew(product->m_unlockPrerequisite, isNew);
}

// Tells only that the file can be found, not that the set is mounted.
bool QirStoreManager::HasProductResourceSetFile(const NuvString& id) const {
    const QirStoreProduct* product = GetProduct(id);
    if (!product || product->m_gameResourcesetPath.empty()) return false;
    return NuvFileSystem::FindFile(product->m_gameResourcesetPath.c_str()) != nullptr;
}

// The first match in catalogue order wins. An empty unlockId matches the first product that has no
// prerequisite, so callers should pass a real id.
QirStoreProduct* QirStoreManager::FindProductByUnlockPrerequisite(const NuvString& unlockId) const {
    if (!m_store) return nullptr;
    for (int i = 0; i < m_store->GetProductCount(); ++i) {
        QirStoreProduct* product = AsGameProduct(m_store->GetProductAt(i));
        if (product && product->m_unlockPrerequisite == unlockId) return product;
    }
    return nullptr;
}

void QirStoreManager::AppendProductsOfType(const char* type, NuvVector<QirStoreProduct*>& out) const {
    if (!m_store) return;
    for (int i = 0; i < m_store->GetProductCount(); ++i) {
        QirStoreProduct* product = AsGameProduct(m_store->GetProductAt(i));
        if (product && product->m_type == type) out.push_back(product);
    }
}

void QirStoreManager::GetCurrencyProducts(NuvVector<QirStoreProduct*>& out) const {
    if (!m_store) return;
    for (int i = 0; i < m_store->GetProductCount(); ++i) {
        QirStoreProduct* product = AsGameProduct(m_store->GetProductAt(i));
        if (!product) continue;
        // "coin_doubler" is left out by its id even when its type is "CoinPurchase". Promo types
        // match neither test and are left out too.
        if ((product->m_type == "CoinPurchase" && product->m_productId != "coin_doubler") ||
            product->m_type == "PremiumCoinPurchase")
            out.push_back(product);
    }
}

void QirStoreManager::GetConsumableProducts(NuvVector<QirStoreProduct*>& out) const {
    AppendProductsOfType("ConsumablePurchase", out);
}

void QirStoreManager::GetUnicornProducts(NuvVector<QirStoreProduct*>& out) const {
    AppendProductsOfType("UnicornPurchase", out);
}

void QirStoreManager::GetMusicProducts(NuvVector<QirStoreProduct*>& out) const {
    AppendProductsOfType("MusicPurchase", out);
}

void QirStoreManager::GetAlbumProducts(NuvVector<QirStoreProduct*>& out) const {
    AppendProductsOfType("AlbumPurchase", out);
}

bool QirStoreManager::IsStoreAvailable() const {
    return QirIsNetworkReachable() && m_store && m_store->CanMakePayments();
}

bool QirStoreManager::CategoryContainsNewProduct(const NuvString& category) const {
    if (!m_store) return false;
    for (int i = 0; i < m_store->GetProductCount(); ++i) {
        const QirStoreProduct* product = AsGameProduct(m_store->GetProductAt(i));
        if (product && product->m_category == category && product->m_isNew) return true;
    }
    return false;
}

void QirStoreManager::ViewedCategoryProducts(const NuvString& category) {
    if (!m_store) return;
    bool seen = false;
    for (int i = 0; i < m_store->GetProductCount(); ++i) {
        QirStoreProduct* product = AsGameProduct(m_store->GetProductAt(i));
        if (!product || product->m_category != category || !product->m_isNew) continue;
        product->m_isNew = false;
        seen = true;
    }
    // Kept at once: the next save may come only in a later run, which would
    // read the product as new again.
    if (seen) m_store->SaveProductCatalogueToDisk();
}

// ---------------------------------------------------------------------------
// Actions

void QirStoreManager::PurchaseProduct(const NuvString& id) {
    // Shown before the store is asked, so that a report raised inside Purchase finds the popup and
    // can close it.
    ShowContactingPopup(false);
    if (m_store) {
        // A download-only product is never sold: the engine store would
        // answer nothing and the popup would wait for good.
        NuvStoreProduct* product = m_store->FindProduct(id);
        if (product && !product->m_isDownloadOnly) {
            // Has to come before Purchase, because the mark it may set is part of what the engine
            // store sees when it is asked.
            NoteOwnedThroughUnlock(product);
            if (m_hub) m_hub->PurchaseStarted.Fire(product->GetAppStoreId());
            m_store->Purchase(id);
            return;
        }
    }
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "QirStoreManager::PurchaseProduct() unknown product %s",
           id.c_str());
    // Listeners get a start and a failure as a pair, so one that began to wait is released. The
    // start carries the id that was asked for, and the failure carries null in place of a product.
    if (m_hub) {
        m_hub->PurchaseStarted.Fire(id);
        m_hub->PurchaseFailed.Fire(nullptr);
    }
    CloseStorePopups();
}

void QirStoreManager::DownloadPayload(const NuvString& id) {
    // A download that could not start ends the wait for it. A refused one (an
    // unknown product, or nothing to fetch) reports nothing; one that failed
    // as it started has reported its failure already.
    if (!m_store || !m_store->DownloadPayload(id)) StartNextPayloadDownload();
}

void QirStoreManager::CancelPayloadDownloads() {
    // Emptied before the running download is cancelled, because OnPayloadDownloadCancelled starts
    // the next queued id and would carry on with the rest.
    m_payloadQueue.clear();
    if (m_store) m_store->CancelPayloadDownloads();
}

bool QirStoreManager::IsPayloadDownloadBusy() const {
    return m_store && m_store->IsPayloadDownloadPending();
}

void QirStoreManager::RestorePurchases() {
    QirWindowSystem* windows = Windows();
    if (!QirIsNetworkReachable()) {
        if (windows) windows->LaunchPopUp("popup_store_offline");
        return;
    }
    // A restore cannot be called off once asked: its wait offers no cancel.
    if (NuvUINode* popup = windows ? windows->LaunchPopUp("popup_downloading_content") : nullptr) {
        popup->SetProperty("onback", NuvAny(NuvString()));
        // The popup names its button group in its "button_context" property; when that is empty
        // there is no group to hide.
        const NuvString context = GetTextProperty(popup, "button_context");
        if (NuvUINode* buttons = context.empty() ? nullptr : popup->GetChildByContext(context))
            buttons->SetVisible(false);
    }
    // Drops ids left from earlier downloads. OnRestoreFinished keeps the popup while this queue
    // holds anything, so it should hold only what this restore adds.
    m_payloadQueue.clear();
    ShowActivityIndicator(true, kSpinnerFraction);
    // Without a store no report would ever come, so the popup and the spinner are taken down here.
    if (m_store)
        m_store->RestorePurchases();
    else
        CloseStorePopups();
}

// Reuses a wait popup that is already up, whether current or last launched, so that repeated
// calls, such as one for each track of a bundle, do not stack popups. With any other popup in
// front it launches "popup_generic".
void QirStoreManager::ShowContactingPopup(bool downloading) {
    QirWindowSystem* windows = Windows();
    NuvUINode* popup = nullptr;
    if (windows) {
        popup = windows->GetCurrentPopUp();
        if (!popup) popup = windows->GetLastLaunchedPopUp();
        if (!IsStoreWaitPopup(popup)) popup = windows->LaunchPopUp("popup_generic");
    }
    // Comes before the popup test, so the spinner shows even when no popup could be launched.
    ShowActivityIndicator(true, kSpinnerFraction);
    if (!popup) return;
    NuvUITextInterface* text = NuvCast<NuvUITextInterface>(popup->GetFirstChildWithTag("Text"));
    if (!text) return;
    // The contacting popup shows the spinner only.
    text->SetText(downloading ? "[ID_STORE_DOWNLOADING_MESSAGE]" : "[ID_STORE_CONTACTING_MESSAGE]");
    text->SetVisible(downloading);
}

void QirStoreManager::CloseStorePopups() {
    QirWindowSystem* windows = Windows();
    QirUIPopupWindow* popups = windows ? windows->GetPopupWindow() : nullptr;
    if (!popups) {
        ShowActivityIndicator(false, kSpinnerFraction);
        return;
    }
    // Every store popup goes, also one kept beneath a popup of higher
    // priority (a platform notice that came in while a download ran): it
    // would show again, with nothing to close it, once that one is answered.
    bool closed = false;
    for (NuvUINode* child : popups->GetChildren()) {
        if (!IsStoreWaitPopup(child)) continue;
        popups->DismissPopUpNode(child);
        closed = true;
    }
    // The last launched popup is asked for separately, in case it was not among the children just
    // walked.
    NuvUINode* last = popups->GetLastLaunchedPopUp();
    if (IsStoreWaitPopup(last)) {
        // The name is copied because the node that holds it may go away while DismissPopUp still
        // reads the text.
        const NuvString name(last->GetNodeName());
        popups->DismissPopUp(name.c_str());
        closed = true;
    }
    // When there is a popup window, the spinner stops only if a store popup was really closed. A
    // call that finds none leaves alone a spinner that something else may be showing.
    if (closed) ShowActivityIndicator(false, kSpinnerFraction);
}

void QirStoreManager::SendSystemEvent(const char* value) {
    QirSystemEvents::Offer(value);
}

void QirStoreManager::SendStoreUpdatedMessage() {
    SendSystemEvent("store_updated");
    UpdateStatusBar();
}

void QirStoreManager::UpdateStatusBar() {
    if (m_hooks.updateStatusBar) m_hooks.updateStatusBar();
}

// ---------------------------------------------------------------------------
// Download queues

void QirStoreManager::StartNextStorePayloadDownload() {
    // A store payload refused (nothing to fetch) raises nothing: the next id
    // is asked for at once, so one empty payload never stops the queue.
    // (A start that fails is reported, and its report moves the queue on.)
    while (!m_storePayloadQueue.empty() && m_store) {
        const NuvString id = m_storePayloadQueue.front();
        // Taken off before the request, because a start that fails is reported through
        // OnStorePayloadFailed, which enters this method again and must not meet the same id.
        m_storePayloadQueue.pop_front();
        const NuvStoreProduct* product = m_store->FindProductById(id);
        // Read before the request, whose outcome may change the payload's state.
        const bool fetchable = product && NuvStore::HasPayloadToFetch(product->m_storePayload);
        m_store->DownloadStorePayload(id);
        // With a queue of a, b and c where a has nothing to fetch, one call drops a, asks for b
        // and returns here; c waits for the report on b.
        if (fetchable) return;
    }
}

// Starts the next product download, or closes the popups when nothing is left. With a and b
// queued, the first call starts a and stops because the store is busy; the report on a leads to b,
// and the report on b finds an empty queue and ends the wait.
void QirStoreManager::StartNextPayloadDownload() {
    // Busy only while the engine store runs or holds a product download: one
    // that never started leaves nothing to wait for.
    while (!m_payloadQueue.empty() && m_store && !IsPayloadDownloadBusy()) {
        const NuvString id = m_payloadQueue.front();
        // Removed before the request: a failure reported inside it calls this method again, and
        // the id would otherwise be asked for twice.
        m_payloadQueue.pop_front();
        m_store->DownloadPayload(id);  // may report a failure before it returns
    }
    // Ids still queued while there is a store mean that a download is busy, and its report will
    // come back here.
    if (!m_payloadQueue.empty() && m_store) return;
    m_payloadQueue.clear();
    // The last id has left the queue but its download still runs, so the popup must stay for it.
    if (IsPayloadDownloadBusy()) return;
    CloseStorePopups();
}

void QirStoreManager::MountProductResourceSet(QirStoreProduct* product) {
    if (!product || product->m_gameResourcesetName.empty()) return;
    const NuvString& name = product->m_gameResourcesetName;
    // A set already in the global list is not mounted again, which keeps one reference for each
    // name recorded.
    if (NuvResourceSet::FindGlobal(name.c_str())) return;
    NuvResourceSetResource* set =
        new NuvResourceSetResource(-1, -1, name.c_str(), product->m_gameResourcesetPath.c_str(), -1, false);
    // This reference keeps the set alive, and the name stored next is how the destructor finds it
    // to give the reference back.
    set->AddReference();
    m_mountedResourceSets.push_back(name);
    if (GameProfile* profile = GetGameProfile()) profile->Save();
}

void QirStoreManager::QueueMusicBundleDownloads(bool closeWhenIdle) {
    std::vector<NuvString> ids;
    GetMusicBundleEntry(GetMusicBundleId(), ids);
    for (const NuvString& id : ids) {
        const QirStoreProduct* track = GetProduct(id);
        // Skips ids that the catalogue does not know, tracks without a resource set and tracks
        // without a payload. A payload that turns out to need no fetching is passed over later,
        // when StartNextPayloadDownload asks for it.
        if (!track || track->m_gameResourcesetName.empty() || !track->m_payload.m_hasPayload) continue;
        ShowContactingPopup(true);
        m_payloadQueue.push_back(track->m_productId);
    }
    // Nothing to fetch closes the popup at once (a restore's closes at its end).
    if (closeWhenIdle || !m_payloadQueue.empty()) StartNextPayloadDownload();
}

// ---------------------------------------------------------------------------
// Engine store reports

void QirStoreManager::OnCatalogueUpdated() {
    m_catalogueUpdated = true;
    // The catalogue can be reported more than once, so the queue is rebuilt from the products'
    // present state; adding to the old one would queue ids twice.
    m_storePayloadQueue.clear();
    for (int i = 0; m_store && i < m_store->GetProductCount(); ++i) {
        const NuvStoreProduct* product = m_store->GetProductAt(i);
        if (product->m_storePayload.m_hasPayload && !product->m_storePayload.m_isDownloaded)
            m_storePayloadQueue.push_back(product->m_productId);
    }
    StartNextStorePayloadDownload();
    SendStoreUpdatedMessage();
}

void QirStoreManager::OnStorePayloadInstalled(NuvStoreProduct* product) {
    NuvLog(LOGCHANNEL_GAME, LOGTYPE_INFO, "QirStoreManager: store payload of %s installed",
           product ? product->m_productId.c_str() : "(none)");
    StartNextStorePayloadDownload();
    SendStoreUpdatedMessage();
    if (m_store) m_store->SaveProductCatalogueToDisk();
}

// The failed payload is not asked for again here; it returns to the queue at the next
// OnCatalogueUpdated if it is still not downloaded.
void QirStoreManager::OnStorePayloadFailed(NuvStoreProduct*, const NuvString&) {
    StartNextStorePayloadDownload();
}

void QirStoreManager::OnStorePayloadCancelled(NuvStoreProduct*) {
    StartNextStorePayloadDownload();
}

void QirStoreManager::OnPayloadDownloadStarted(NuvStoreProduct*) {
    ShowContactingPopup(true);
}

void QirStoreManager::OnPayloadDownloadFailed(NuvStoreProduct* product, const NuvString&) {
    // The flow node hears of the end first, because the next call may start another download or
    // close the popups.
    if (StoreFlowNode* node = GetActiveStoreFlowNode()) node->OnPayloadEnded(AsGameProduct(product));
    StartNextPayloadDownload();
}

void QirStoreManager::OnPayloadInstallFailed(NuvStoreProduct* product, const NuvString&) {
    if (StoreFlowNode* node = GetActiveStoreFlowNode()) node->OnPayloadEnded(AsGameProduct(product));
    StartNextPayloadDownload();
}

// The popups close even when more ids are queued; the next download that starts opens one again
// through OnPayloadDownloadStarted. After CancelPayloadDownloads the queue is empty and nothing
// follows.
void QirStoreManager::OnPayloadDownloadCancelled(NuvStoreProduct* product) {
    if (StoreFlowNode* node = GetActiveStoreFlowNode()) node->OnPayloadEnded(AsGameProduct(product));
    CloseStorePopups();
    StartNextPayloadDownload();
}

void QirStoreManager::OnPayloadInstalled(NuvStoreProduct* engineProduct) {
    StartNextPayloadDownload();
    QirStoreProduct* product = AsGameProduct(engineProduct);
    // While a flow node is active it takes the installed payload, and the trackInstalled hook is
    // not called. The resource set is mounted before the node is told, so that the node can use it
    // at once.
    if (StoreFlowNode* node = GetActiveStoreFlowNode()) {
        MountProductResourceSet(product);
        node->OnPayloadInstalled();
        SendStoreUpdatedMessage();
        return;
    }
    // Only "MusicPurchase" reaches the hook; albums and promo tracks get just the update message.
    if (product && product->m_type == "MusicPurchase" && m_hooks.trackInstalled)
        m_hooks.trackInstalled(product);
    SendStoreUpdatedMessage();
}

bool QirStoreManager::PayloadDownloadFollows(const QirStoreProduct* product) const {
    // The engine store refuses, raising nothing, a payload with nothing to
    // fetch: no download follows that would close the popup.
    return IsMusicProductType(product->m_type) && NuvStore::HasPayloadToFetch(product->m_payload);
}

void QirStoreManager::LogRevenue(QirStoreProduct* product) {
    StoreAds* ads = StoreAds::Get();
    const int cents = ads ? ads->GetProductPriceCents(product->m_productId, this) : 0;
    // A price of zero or less, which is also what a missing StoreAds gives, is not logged.
    if (cents <= 0) return;
    // The order of the tests decides the category. "CoinPromo" equals none of the first types and
    // falls to the "Promo" test, "feature_fourth_wish" is caught by its id before that test
    // whatever its type, and "ConsumablePurchase" or "UnicornPurchase" end under "other".
    const NuvString& type = product->m_type;
    if (type == "CoinPurchase" || type == "PremiumCoinPurchase" || type == "MusicPurchase" ||
        type == "AlbumPurchase")
        ads->LogRevenue(NuvString("iap/purchases"), product->m_productId, cents, 1);
    else if (type == "WorldPurchase")
        ads->LogRevenue(NuvString("iap/purchases/world"), product->m_productId, cents, 1);
    else if (product->m_productId == "feature_fourth_wish")
        ads->LogRevenue(NuvString("iap/purchases"), NuvString("permanent_4th_wish"), cents, 1);
    else if (std::strstr(type.c_str(), "Promo"))
        ads->LogRevenue(NuvString("iap/purchases/promos"), product->m_productId, cents, 1);
    else
        ads->LogRevenue(NuvString("iap/purchases/other"), product->m_productId, cents, 1);
}

void QirStoreManager::OnPurchaseCompleted(NuvStoreProduct* engineProduct) {
    QirStoreProduct* product = AsGameProduct(engineProduct);
    if (!product) return;
    const NuvIAPTransaction* transaction = product->m_currentTransaction;
    const NuvString transactionId = transaction ? transaction->GetTransactionId() : NuvString();
    GameProfile* profile = GetGameProfile();
    // Checked before anything is paid or logged, so a repeated report adds no currency, no revenue
    // entry and no purchase event. It still settles the popup and refreshes the screens.
    if (profile && profile->IsTransactionGranted(transactionId)) {
        // Reported again after a stop between the grant's save and the
        // payment's finish: it was paid out then.
        NuvLog(LOGCHANNEL_GAME, LOGTYPE_WARN, "QirStoreManager: transaction %s (%s) was granted already",
               transactionId.c_str(), product->m_productId.c_str());
        if (!PayloadDownloadFollows(product)) CloseStorePopups();
        SendStoreUpdatedMessage();
        return;
    }
    // Grants come before the events below, so a listener that reads the record sees the purchase
    // in it.
    GrantProduct(product, false, transactionId);
    LogRevenue(product);
    if (m_hub) m_hub->ProductPurchased.Fire(product);
    SendSystemEvent("store_product_purchased");
    // A music purchase keeps its popup for the payload download that follows
    // (the engine store starts it after this report), a bundle for the
    // downloads of its tracks; with none to come it closes.
    if (!PayloadDownloadFollows(product) && !product->HasMusicBundleUnlock()) CloseStorePopups();
    if (product->HasMusicBundleUnlock()) {
        // Passes true because no later report would close the popup when no track needs fetching.
        QueueMusicBundleDownloads(true);
    } else if (product->HasLavaWorldUnlock()) {
        QirWindowSystem* windows = Windows();
        QirWindow* window = windows ? windows->GetCurrentWindow() : nullptr;
        NuvUINode* root = window ? window->GetRootNode() : nullptr;
        const bool worldSelect = root && root->GetNodeName() == "WorldSelect";
        const QirWorldDefinition* lava = GetWorldDefinitionByName("lava_world");
        // The menu moves to the new world only while the "WorldSelect" screen is open; elsewhere
        // the purchase just unlocks it.
        if (worldSelect && lava && m_hooks.changeLevel) m_hooks.changeLevel(lava->index);
    }
    SendStoreUpdatedMessage();
}

void QirStoreManager::OnRestoreCompleted(NuvStoreProduct* engineProduct) {
    QirStoreProduct* product = AsGameProduct(engineProduct);
    if (!product) return;
    GrantProduct(product, true);
    // A restored track or album keeps the popup for the downloads that may
    // follow; a restore of music only, with nothing to fetch, closes it at
    // its end (OnRestoreFinished).
    if (!IsMusicProductType(product->m_type)) CloseStorePopups();
    // Passes false because other restored products may follow; a bundle with no downloads leaves
    // the popup to OnRestoreFinished.
    if (product->HasMusicBundleUnlock()) QueueMusicBundleDownloads(false);
}

// Grants as a restore does, which fills in missing unlocks without paying currency twice.
// PurchaseFailed then releases whoever waits for the purchase, while the scripts are told of a
// purchased product because the player holds it.
void QirStoreManager::OnProductAlreadyOwned(NuvStoreProduct* engineProduct) {
    GrantProduct(AsGameProduct(engineProduct), true);
    if (m_hub) m_hub->PurchaseFailed.Fire(engineProduct);
    SendSystemEvent("store_product_purchased");
    // Serves as the close here: with nothing queued or running it takes the popups down, and
    // otherwise it keeps them for the download.
    StartNextPayloadDownload();
    SendStoreUpdatedMessage();
}

// Shows no notice of its own, unlike a missing price or a failed purchase, which both launch
// "popup_store_offline".
void QirStoreManager::OnProductDiscontinued(NuvStoreProduct* product) {
    if (m_hub) m_hub->PurchaseFailed.Fire(product);
    CloseStorePopups();
}

void QirStoreManager::OnProductPriceNotFound(NuvStoreProduct* product) {
    if (m_hub) m_hub->PurchaseFailed.Fire(product);
    // The wait popup goes first, so that the offline notice does not have to share the screen with
    // it.
    CloseStorePopups();
    if (QirWindowSystem* windows = Windows()) windows->LaunchPopUp("popup_store_offline");
}

// The message text is not used; the player sees the same offline popup whatever the cause.
void QirStoreManager::OnPurchaseFailed(NuvStoreProduct* product, const NuvString&) {
    if (m_hub) m_hub->PurchaseFailed.Fire(product);
    CloseStorePopups();
    if (QirWindowSystem* windows = Windows()) windows->LaunchPopUp("popup_store_offline");
}

// Has an event of its own, so listeners can tell the player's choice from a failure, and no notice
// follows.
void QirStoreManager::OnPurchaseCancelled(NuvStoreProduct* product) {
    if (m_hub) m_hub->PurchaseCancelled.Fire(product);
    CloseStorePopups();
}

void QirStoreManager::OnPurchaseDeferred(NuvStoreProduct*) {
    // Nothing more comes now: the purchase is granted when it is approved.
    CloseStorePopups();
}

void QirStoreManager::OnRestoreFinished(int) {
    // A restore starts no download; its popup stays only for a bundle's
    // track downloads, whose end closes it.
    if (m_payloadQueue.empty() && !IsPayloadDownloadBusy()) CloseStorePopups();
}

void QirStoreManager::OnRestoreCancelled() {
    CloseStorePopups();
}
