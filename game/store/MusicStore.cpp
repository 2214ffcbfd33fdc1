/*
 * Drives the music screen from the selected list item: its "product_id" is what gets previewed,
 * bought, downloaded or equipped. Selecting animates the rows, refreshes the list and may start a
 * preview, while buying and downloading share one gate that checks the store and puts up the
 * waiting popup. Equipping writes the id to the profile, then moves the sound bank reference from
 * the old track's resource set to the new one's. The selected item and the current track are
 * borrowed pointers kept between calls, so both must stay alive while they are set.
 */
#include "MusicStore.h"

#include "AppGameProfile.h"
#include "GameProfile.h"
#include "MusicPlayer.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvResourceSet.h"
#include "NuvStore.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirMusicTrack.h"
#include "QirStoreManager.h"
#include "QirStorePlatform.h"
#include "QirStoreProduct.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "StoreAds.h"
#include "StoreListSupport.h"
#include "StoreMusicListPopulator.h"

namespace {

constexpr float kSpinnerFraction = 0.55f;

void PlaySound(const char* path) {
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(path);
}

void LogMusicEvent(const char* event, const NuvString& id, int value) {
    if (StoreAds* ads = StoreAds::Get()) ads->LogEvent(NuvString(event), id, value, 17);
}

// A track's row unfolds its extras; an album's row has its own animation.
const char* ItemAnimation(const NuvUINode* item) {
    return GetTextProperty(item, "type") == "MusicPurchase" ? "music_item_expand_extras"
                                                            : "music_album_template_anim";
}

// Null when there is no window system or no current window; RefreshMusicList then does nothing.
NuvUINode* CurrentMenuRoot() {
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = windows ? windows->GetCurrentWindow() : nullptr;
    return window ? window->GetRootNode() : nullptr;
}

}  // namespace

MusicStore::MusicStore(QirStoreManager* storeManager, MusicPlayer* player, GameProfile* profile)
    : m_storeManager(storeManager), m_player(player), m_profile(profile) {}

MusicStore::~MusicStore() {
    // Gives back the reference held for the current track. The product is read here, so it must
    // still exist when the music store is deleted.
    SetTrackResourceSetLoaded(m_currentTrack, false);
}

MusicStore* MusicStore::Get() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_musicStore : nullptr;
}

// The fallback is looked up on each call, not stored, so a music store made with null follows
// whatever the application has at that moment. Player and Profile work the same way.
QirStoreManager* MusicStore::Store() const {
    return m_storeManager ? m_storeManager : QirStoreManager::Get();
}

MusicPlayer* MusicStore::Player() const {
    return m_player ? m_player : MusicPlayer::Get();
}

GameProfile* MusicStore::Profile() const {
    return AppGameProfile(m_profile);
}

NuvString MusicStore::ProductIdOf(const NuvUINode* item) {
    return GetTextProperty(item, "product_id");
}

void MusicStore::RefreshMusicList() {
    NuvUINode* root = CurrentMenuRoot();
    NuvUINode* list = root ? root->GetFirstChildWithTag("MusicList") : nullptr;
    if (list) StoreMusicListPopulator::Get().Refresh(list, m_selectedItem);
}

void MusicStore::OnClickItem(NuvUINode* item) {
    SelectItem(m_selectedItem, item);
}

// Collapses the previous row, expands the new one, and previews only when there was a previous
// row. From an empty selection, picking A only unfolds it; picking B next folds A, unfolds B and
// plays B's shop event. Picking B again passes it as both previous and item, so it folds, unfolds
// and asks for the same preview path, which the player keeps playing.
void MusicStore::SelectItem(NuvUINode* previous, NuvUINode* item) {
    if (previous) TurnMenuAnimation(previous, ItemAnimation(previous), false);
    // Set before the refresh, which hands the selected item to the list populator.
    m_selectedItem = item;
    if (item) TurnMenuAnimation(item, ItemAnimation(item), true);
    RefreshMusicList();
    // Albums and a cleared selection stop here: they change the rows but leave the music alone.
    if (!previous || !item || GetTextProperty(item, "type") != "MusicPurchase") return;
    const NuvString id = ProductIdOf(item);
    if (id.empty()) return;
    if (MusicPlayer* player = Player())
        player->Play(GetShopMusicEventPath(GetMusicTrack(FindMusicTrackIndex(id))));
    LogMusicEvent("customize/music/previewed_prepurchase", id, 1);
}

// An empty result has two causes, no network or no product id on the selection. Callers treat both
// as a reason to stop; only the first shows a popup.
NuvString MusicStore::SelectedIdWhenOnline() {
    if (!QirIsNetworkReachable()) {
        if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->LaunchPopUp("popup_store_offline");
        return NuvString();
    }
    return ProductIdOf(m_selectedItem);
}

void MusicStore::BuySelectedTrack() {
    const NuvString id = SelectedIdWhenOnline();
    if (id.empty()) return;
    PurchaseTrack(id);
    if (StoreAds* ads = StoreAds::Get())
        ads->LogEvent(NuvString("customize/music/purchased"), id, ads->GetProductPriceCents(id, nullptr), 17);
}

// The checks come before the popup and the spinner, so a null return leaves neither on screen. An
// unknown product ends without any message, an unavailable store with the connection alert. After
// a non-null return both are up and the caller is expected to send its request at once.
QirStoreManager* MusicStore::BeginStoreRequest(const NuvString& id, const char* popup) {
    QirStoreManager* store = Store();
    QirStoreProduct* product = store ? store->GetProduct(id) : nullptr;
    if (!product || product->m_isDownloadOnly) return nullptr;
    if (!store->IsStoreAvailable()) {
        ShowStoreConnectionErrorAlert();
        return nullptr;
    }
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (windows) windows->LaunchPopUp(popup);
    ShowActivityIndicator(true, kSpinnerFraction);
    if (windows) windows->LateUpdate();  // the popup shows before the request blocks the frame
    return store;
}

void MusicStore::PurchaseTrack(const NuvString& id) {
    QirStoreManager* store = BeginStoreRequest(id, "popup_generic");
    if (!store) return;
    store->PurchaseProduct(id);
    PlaySound("ZOV2Audio/master/sfx/store/spend_cash");
}

void MusicStore::DownloadSelectedTrack() {
    const NuvString id = SelectedIdWhenOnline();
    if (!id.empty()) DownloadTrack(id);
}

void MusicStore::DownloadTrack(const NuvString& id) {
    if (QirStoreManager* store = BeginStoreRequest(id, "popup_downloading_content"))
        store->DownloadPayload(id);
}

void MusicStore::EquipSelectedTrack() {
    const NuvString id = ProductIdOf(m_selectedItem);
    GameProfile* profile = Profile();
    if (id.empty() || !profile) return;
    // Read before SetMusic overwrites it: SetCurrentTrack needs the old id to find the set whose
    // reference is to be released.
    const NuvString old = profile->GetMusic();
    profile->SetMusic(id);
    profile->Save();
    SetCurrentTrack(old, id);
    RefreshMusicList();
    if (m_selectedItem)
        RunMenuAnimation(m_selectedItem->GetFirstChildWithTag("BoxBurst"), "consumable_box_burst", true);
    PlaySound("ZOV2Audio/master/sfx/store/select_music");
    LogMusicEvent("customize/music/equipped", id, 1);
}

// Without force, an id that the profile already holds changes nothing, not even the resource set.
// With force the same id is saved again and its set goes through a release and a load.
void MusicStore::EquipMusic(const NuvString& id, bool force) {
    GameProfile* profile = Profile();
    if (!profile || (id == profile->GetMusic() && !force)) return;
    profile->SetMusic(id);
    profile->Save();
    // The set loses its reference and gains one: it ends up loaded.
    SetCurrentTrack(id, id);
}

// Releases the old track's set first, then takes the new one's, so this object does not hold both
// banks at once. With equal ids a set at count 1 goes to 0 and back to 1. Without a store engine
// both products are null: neither call touches a set, and the current track becomes null.
void MusicStore::SetCurrentTrack(const NuvString& oldId, const NuvString& newId) {
    QirStoreManager* store = Store();
    NuvStore* engine = store ? store->GetStore() : nullptr;
    QirStoreProduct* oldTrack = engine ? NuvCast<QirStoreProduct>(engine->FindProduct(oldId)) : nullptr;
    QirStoreProduct* newTrack = engine ? NuvCast<QirStoreProduct>(engine->FindProduct(newId)) : nullptr;
    SetTrackResourceSetLoaded(oldTrack, false);
    SetTrackResourceSetLoaded(newTrack, true);
    m_currentTrack = newTrack;
}

// Products without a payload or without a set name are ignored. The set is searched by name on
// each call and no pointer to it is kept, because an auto-delete set may be gone after the
// release; a later load then creates it again if its file can be found.
void MusicStore::SetTrackResourceSetLoaded(QirStoreProduct* product, bool load) {
    if (!product || !product->m_payload.m_hasPayload) return;
    const NuvString& name = product->m_gameResourcesetName;
    NuvResourceBase* set = name.empty() ? nullptr : NuvResourceSet::FindGlobal(name.c_str());
    if (!set && !name.empty() && NuvFileSystem::FindFile(product->m_gameResourcesetPath.c_str()))
        set = CreateProductResourceSet(product, true);
    if (!set) return;
    if (load)
        set->AddReference();
    else if (set->GetReferenceCount() > 0)
        set->RemoveReference();  // an auto-delete set goes with its last reference
}

// Returns to the equipped track's menu event; if no preview replaced it, the player sees the same
// path and the music goes on without a break. Passing a null item then folds the open row and
// clears the selection, so the next pick counts as a first one and plays no preview.
void MusicStore::EndPreview() {
    if (MusicPlayer* player = Player()) player->PlayMenuMusic();
    SelectItem(m_selectedItem, nullptr);
}

void MusicStore::OnTrackInstalled(QirStoreProduct* product) {
    if (!product) return;
    // The grant comes from the installed product and needs no selection, while the equip step
    // below works from the selected item and ends early when there is none.
    if (QirStoreManager* store = Store()) store->GrantProductUnlocks(product->m_productId);
    EquipSelectedTrack();
}
