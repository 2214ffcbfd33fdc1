/*
 * Runs the store screen as a flow node: the category tabs, the list of unicorn parts, the 3D
 * preview beside it, and buying, equipping and downloading a part. Menu scripts call the free
 * functions at the top, which forward to the active node, the music store, the store manager or
 * the adverts. A click on an item goes through ShowPart, which displays the part or first
 * downloads its payload and is called again once that is installed. Buy and equip then act on
 * m_selectedPart, while m_selectedItem is the list node redrawn for it. OnEnter must open the
 * window before anything is looked up, because nodes are searched in the current window only, and
 * OnExit frees the preview world.
 */
#include "StoreFlowNode.h"

#include <cstdio>
#include <cstring>

#include "AppGameProfile.h"
#include "CustomisationListPopulator.h"
#include "CustomisationManager.h"
#include "CustomisationResource.h"
#include "GameProfile.h"
#include "MusicPlayer.h"
#include "MusicStore.h"
#include "NuvAny.h"
#include "NuvFlowControlManager.h"
#include "NuvLog.h"
#include "NuvLuaMethodPtr.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceSet.h"
#include "NuvStore.h"
#include "NuvUIListBox.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirEventsManager.h"
#include "QirGameWorld.h"
#include "QirProfileStore.h"
#include "QirStoreManager.h"
#include "QirStorePlatform.h"
#include "QirStoreProduct.h"
#include "QirUIUnlockableListBox.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "StoreAds.h"
#include "StoreGameLinks.h"
#include "StoreListSupport.h"
#include "UnlockManager.h"

namespace {

constexpr const char* kExpandItemAnimation = "customisation_list_template_expand_item";

constexpr int kPreviewHeap = 3;
// Must stay the index of "Trail" in kSlotNames, since part types are compared with it. Trails are
// handled apart from the other parts because the preview keeps them as an object of their own.
constexpr int kTrailSlot = 2;
constexpr float kSpinnerFraction = 0.55f;
constexpr int kRowHeight = 120;

// Shared by all store nodes and not owned here. It may be null, in which case the store still
// lists, sells and equips parts but draws no unicorn, trail or background.
IStorePreview* g_preview = nullptr;

// The position is the slot number used for part types and chosen parts, and the text is what a
// category button carries in "category_name". Reordering the names would therefore attach tabs and
// badges to the wrong parts.
const char* const kSlotNames[] = {"Body", "Horn", "Trail", "Mane", "Wings", "Music"};

void PlaySound(const char* path) {
    if (QirAudio* audio = QirAudio::Get()) audio->PlayEvent(path);
}

void LogEvent(const char* event, const NuvString& subject, int value, int flags) {
    if (StoreAds* ads = StoreAds::Get()) ads->LogEvent(NuvString(event), subject, value, unsigned(flags));
}

// Passes null through, as the helpers below do, so lookups can be chained without a check at each
// step: a missing node anywhere simply makes the final change do nothing.
NuvUINode* Child(NuvUINode* node, const char* path) {
    return node ? node->GetChildByContext(NuvString(path)) : nullptr;
}

NuvUINode* Tagged(NuvUINode* node, const char* tag) {
    return node ? node->GetFirstChildWithTag(NuvString(tag)) : nullptr;
}

void SetVisible(NuvUINode* node, bool visible) {
    if (node) node->SetVisible(visible);
}

void SetIntProperty(NuvUINode* node, const char* name, int value) {
    if (node) node->SetProperty(name, NuvAny(value));
}

// A missing node, a missing property and a property of another type all read as 0, so an item that
// was never animated counts as not expanded.
int GetIntProperty(const NuvUINode* node, const char* name) {
    const NuvAny* value = node ? node->GetProperty(name) : nullptr;
    const int* number = value ? value->Get<int>() : nullptr;
    return number ? *number : 0;
}

// Searches depth first and tests a node before its children, so when a name occurs twice the first
// one in tree order is returned.
NuvUINode* FindByName(NuvUINode* node, const char* name) {
    if (!node) return nullptr;
    if (node->GetNodeName() == name) return node;
    for (NuvUINode* child : node->GetChildren())
        if (NuvUINode* found = FindByName(child, name)) return found;
    return nullptr;
}

QirApplication* App() {
    return QirApplication::Get();
}

// Script functions: the ones that act on the store only while it is active.
void ScriptOnClickIAPButton(NuvObject*) {}
void ScriptBuyButtonOnClick() {
    if (StoreFlowNode* node = GetActiveStoreFlowNode()) node->BuySelectedPart();
}
void ScriptEquipButtonOnClick() {
    if (StoreFlowNode* node = GetActiveStoreFlowNode()) node->EquipSelectedPart();
}
// Looks the store node up by name first, so a popup can still be closed while another flow node is
// active; the active node is only the fallback.
void ScriptDismissPopup(NuvObject* object) {
    QirApplication* app = App();
    NuvFlowControlManager* flow = app ? app->m_flowControlManager : nullptr;
    StoreFlowNode* node = flow ? NuvCast<StoreFlowNode>(flow->FindNode("StoreFlowNode")) : nullptr;
    if (!node) node = GetActiveStoreFlowNode();
    if (node) node->DismissPopupOf(NuvCast<NuvUINode>(object));
}
void ScriptConfirmBuy(NuvObject* object) {
    if (StoreFlowNode* node = GetActiveStoreFlowNode()) node->ConfirmBuy(NuvCast<NuvUINode>(object));
}
void ScriptCancelDownload() {
    if (StoreFlowNode* node = GetActiveStoreFlowNode()) node->CancelDownload();
}
void ScriptRestorePurchases() {
    if (QirStoreManager* store = QirStoreManager::Get()) store->RestorePurchases();
}
void ScriptClickCategoryButton(NuvObject* object) {
    if (StoreFlowNode* node = GetActiveStoreFlowNode())
        node->OnClickCategoryButton(NuvCast<NuvUINode>(object));
}
// The unlock state of the part whose row (or item) is given.
NuvString ScriptGetPartUnlockState(NuvObject* object) {
    // A node that carries "product_id" is the item itself. Otherwise it is taken for the row
    // around it, and the item is its "MainContent" child.
    NuvUINode* node = NuvCast<NuvUINode>(object);
    NuvUINode* item = node && !node->GetProperty("product_id")
                          ? node->GetFirstChildWithTag(NuvString("MainContent"))
                          : node;
    StoreFlowNode* store = GetActiveStoreFlowNode();
    return store && item ? store->GetCustomisationItemState(GetTextProperty(item, "product_id"))
                         : NuvString();
}
// The unlock state of the product a product list's row shows: "loading"
// until its store art is in, then "owned" or "for_sale".
NuvString ScriptGetProductUnlockState(NuvObject* object) {
    NuvUINode* row = NuvCast<NuvUINode>(object);
    QirStoreManager* store = QirStoreManager::Get();
    QirStoreProduct* product = row && store ? store->GetProduct(GetTextProperty(row, "product_id")) : nullptr;
    if (!product) return NuvString();
    const NuvStoreProductPayload& art = product->m_storePayload;
    // Art that has no payload at all also reports "loading", not just art still on its way.
    if (!art.m_hasPayload || !art.m_isDownloaded) return NuvString("loading");
    // A consumable stays "for_sale" however often it was bought; only a product that is not
    // consumable can become "owned".
    return NuvString(store->NoteOwnedThroughUnlock(product) && !product->m_isConsumable ? "owned"
                                                                                        : "for_sale");
}
void ScriptClickCustomisationButton(NuvObject* object) {
    if (StoreFlowNode* node = GetActiveStoreFlowNode())
        node->OnClickCustomisationButton(NuvCast<NuvUINode>(object));
}
void ScriptSetUnicornEnabled(bool on) {
    if (StoreFlowNode* node = GetActiveStoreFlowNode()) node->SetUnicornEnabled(on);
}
void ScriptClickMusicItemButton(NuvObject* object) {
    if (MusicStore* store = MusicStore::Get()) store->OnClickItem(NuvCast<NuvUINode>(object));
}
void ScriptBuyMusicButton() {
    if (MusicStore* store = MusicStore::Get()) store->BuySelectedTrack();
}
void ScriptDownloadMusicButton() {
    if (MusicStore* store = MusicStore::Get()) store->DownloadSelectedTrack();
}
void ScriptEquipMusicButton() {
    if (MusicStore* store = MusicStore::Get()) store->EquipSelectedTrack();
}
void ScriptEndPreviewMusic() {
    if (MusicStore* store = MusicStore::Get()) store->EndPreview();
}
void ScriptOnWindowEnter() {
    if (StoreFlowNode* node = GetActiveStoreFlowNode()) node->ClearSelectedItem();
}
bool ScriptIsMusicStoreViewed() {
    QirApplication* app = App();
    return app && app->m_gameProfile && app->m_gameProfile->IsMusicStoreViewed();
}
// Rewarded videos and the sponsor page belong to the advertising manager.
bool ScriptIsApplifierAvailable() {
    StoreAds* ads = StoreAds::Get();
    return ads && ads->CanShowRewardVideo();
}
bool ScriptIsVideoReady() {
    StoreAds* ads = StoreAds::Get();
    return ads && ads->IsRewardVideoAvailable();
}
bool ScriptShowApplifierImpact() {
    StoreAds* ads = StoreAds::Get();
    return ads && ads->ShowRewardVideo();
}
void ScriptShowDDPerk() {
    if (StoreAds* ads = StoreAds::Get()) ads->OpenSponsorPage();
}

}  // namespace

StoreFlowNode::StoreFlowNode(const char* name) : NuvFlowNode(name), m_windowName("StoreMain") {
    // Default for the popup shown when the player cannot pay. ChargeAndEquipSelectedPart tests the
    // hook before calling it, so it may also be empty.
    m_hooks.raiseNotEnoughCurrency = &StoreGameLinks::RaiseNotEnoughCurrencyPopup;
}

StoreFlowNode::~StoreFlowNode() {
    // Covers a node destroyed while the store is still open: OnExit frees the preview world and
    // saves the profile. After a normal exit m_entered is false and this is skipped.
    if (m_entered) OnExit();
}

void StoreFlowNode::SetPreview(IStorePreview* preview) {
    g_preview = preview;
}

IStorePreview* StoreFlowNode::GetPreview() {
    return g_preview;
}

// Publishes the functions above to the menu scripts. The names are what scripts call, and the two
// type strings have to agree with the signature of the function in the same entry, "void" standing
// for no argument or no result.
void StoreFlowNode::RegisterStoreScriptFunctions() {
    struct Entry {
        const char* name;
        const char* returns;
        const char* takes;
        NuvLuaMethodPtr* invoker;
    };
    const Entry entries[] = {
        {"OnClickIAPButton", "void", "NuvObject", NuvLuaMakeInvoker(&ScriptOnClickIAPButton)},
        {"BuyButtonOnClick", "void", "void", NuvLuaMakeInvoker(&ScriptBuyButtonOnClick)},
        {"EquipButtonOnClick", "void", "void", NuvLuaMakeInvoker(&ScriptEquipButtonOnClick)},
        {"DismissPopup", "void", "NuvObject", NuvLuaMakeInvoker(&ScriptDismissPopup)},
        {"ConfirmBuy", "void", "NuvObject", NuvLuaMakeInvoker(&ScriptConfirmBuy)},
        {"CancelDownload", "void", "void", NuvLuaMakeInvoker(&ScriptCancelDownload)},
        {"STRestorePurchases", "void", "void", NuvLuaMakeInvoker(&ScriptRestorePurchases)},
        {"STClickCategoryButton", "void", "NuvObject", NuvLuaMakeInvoker(&ScriptClickCategoryButton)},
        {"STGetPartUnlockState", "string", "NuvObject", NuvLuaMakeInvoker(&ScriptGetPartUnlockState)},
        {"STGetProductUnlockState", "string", "NuvObject", NuvLuaMakeInvoker(&ScriptGetProductUnlockState)},
        {"OnClickCustomisationButton", "void", "NuvObject",
         NuvLuaMakeInvoker(&ScriptClickCustomisationButton)},
        {"STSetUnicornEnabled", "void", "bool", NuvLuaMakeInvoker(&ScriptSetUnicornEnabled)},
        {"STClickMusicItemButton", "void", "NuvObject", NuvLuaMakeInvoker(&ScriptClickMusicItemButton)},
        {"STBuyMusicButton", "void", "void", NuvLuaMakeInvoker(&ScriptBuyMusicButton)},
        {"STDownloadMusicButton", "void", "void", NuvLuaMakeInvoker(&ScriptDownloadMusicButton)},
        {"STEquipMusicButton", "void", "void", NuvLuaMakeInvoker(&ScriptEquipMusicButton)},
        {"STEndPreviewMusic", "void", "void", NuvLuaMakeInvoker(&ScriptEndPreviewMusic)},
        {"STOnWindowEnter", "void", "void", NuvLuaMakeInvoker(&ScriptOnWindowEnter)},
        {"STIsMusicStoreViewed", "bool", "void", NuvLuaMakeInvoker(&ScriptIsMusicStoreViewed)},
        {"STIsApplifierAvailable", "bool", "void", NuvLuaMakeInvoker(&ScriptIsApplifierAvailable)},
        {"STIsVideoReady", "bool", "void", NuvLuaMakeInvoker(&ScriptIsVideoReady)},
        {"STShowApplifierImpact", "bool", "void", NuvLuaMakeInvoker(&ScriptShowApplifierImpact)},
        {"STShowDDPerk", "void", "void", NuvLuaMakeInvoker(&ScriptShowDDPerk)},
    };
    for (const Entry& entry : entries)
        NuvLuaTypeDatabase::RegisterFunction(entry.name, entry.returns, entry.takes, entry.invoker, "");
}

// Turns a category name into its slot, for example "Mane" into 3. The comparison is exact, and an
// unknown or empty name gives -1, which callers must not use as an array index.
int StoreFlowNode::GetCustomisationSlotIndex(const NuvString& name) {
    for (int i = 0; i < 6; ++i)
        if (name == kSlotNames[i]) return i;
    return -1;
}

GameProfile* StoreFlowNode::Profile() const {
    return AppGameProfile(m_profile);
}

// A manager set on the node takes precedence over the application's. The result can be null, so
// callers check it.
QirStoreManager* StoreFlowNode::Store() const {
    return m_store ? m_store : QirStoreManager::Get();
}

CustomisationManager* StoreFlowNode::Parts() const {
    GameProfile* profile = Profile();
    return profile ? profile->GetCustomisationManager() : nullptr;
}

// Searches the window that is current at the moment of the call, so the same name can give null
// after another window is opened. Results should not be kept across a window change.
NuvUINode* StoreFlowNode::FindWindowNode(const char* name) const {
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = windows ? windows->GetCurrentWindow() : nullptr;
    return FindByName(window ? window->GetRootNode() : nullptr, name);
}

// Drops the pointers without freeing anything. The preview world must already have been deleted by
// OnExit, or it would leak here.
void StoreFlowNode::ClearState() {
    m_previewWorld = nullptr;
    m_previewUnicorn = m_previewTrail = m_backgroundObject = nullptr;
    m_selectedItem = m_selectedCategoryButton = m_scrolledList = nullptr;
    m_selectedPart = nullptr;
    m_pendingDownload = nullptr;
    m_listScrolling = false;
    m_scrollRemaining = 0.0f;
}

// ---------------------------------------------------------------------------
// Flow

void StoreFlowNode::OnEnter() {
    ClearState();
    QirApplication* app = App();
    m_previewWorld = new QirGameWorld(kPreviewHeap, app ? app->m_evds : nullptr);
    m_entered = true;
    if (CustomisationManager* parts = Parts()) parts->SetListMode(0);
    if (MusicPlayer* player = MusicPlayer::Get()) player->PlayMenuMusic();
    // The window comes before the list, badge and category work below, because FindWindowNode
    // searches the current window. An example path is "RootMenuWindow/StoreMain".
    if (QirWindowSystem* windows = QirWindowSystem::Get()) {
        char path[256];
        std::snprintf(path, sizeof path, "%s/%s", "RootMenuWindow", m_windowName.c_str());
        windows->SetCurrentWindowByName(path, 1);
        windows->LateUpdate();
    }
    if (g_preview) {
        m_backgroundObject = g_preview->CreateBackground(m_previewWorld);
        // The unicorn is built from the profile's parts, so without a customisation manager there
        // is only a background, and later calls that need m_previewUnicorn do nothing.
        if (CustomisationManager* parts = Parts()) {
            m_previewUnicorn = g_preview->CreateUnicorn(m_previewWorld, *parts);
            const CustomisationPart* trail = parts->GetChosenPart(kTrailSlot);
            CreatePreviewTrail(trail ? trail->resourceName : NuvString());
        }
    }
    // The music store shows no unicorn, also when the store's window went
    // straight on to it as it entered (its script hid a unicorn not made yet).
    QirWindow* shown = QirWindowSystem::Get() ? QirWindowSystem::Get()->GetCurrentWindow() : nullptr;
    NuvUINode* shownRoot = shown ? shown->GetRootNode() : nullptr;
    if (m_windowName == "MusicStore" || (shownRoot && shownRoot->GetNodeName() == "MusicStore"))
        SetUnicornEnabled(false);
    if (g_preview)
        g_preview->LoadCameras(m_previewWorld, "ui/cameras/customisation_camera.bin",
                               "ui/cameras/ui_camera.bin");
    UpdateCustomisationItems();
    UpdateCategoryBadges();
    NuvUINode* categories = FindWindowNode("CategoriesList");
    // Selects the first tab as a click would. ClearState left no previous button, so this
    // automatic choice is not logged as a category change.
    SelectCategory(Tagged(categories, "DefaultCategoryButton"), NuvString("Body"));
    NuvFlowNode::OnEnter();
}

// The preview uses a separate model of the trail, named by a suffix: a resource "star" is created
// as "star_customisation". IsPartResourceLoaded adds the same suffix, and the two must agree. Any
// earlier trail has to be destroyed by the caller, because m_previewTrail is overwritten.
void StoreFlowNode::CreatePreviewTrail(const NuvString& trailResource) {
    if (!g_preview || !m_previewWorld) return;
    NuvString model = trailResource;
    model += "_customisation";
    m_previewTrail = g_preview->CreateTrail(m_previewWorld, model);
}

void StoreFlowNode::OnExit() {
    delete m_previewWorld;  // its objects with it
    m_previewWorld = nullptr;
    // These objects lived in the world just deleted, so the pointers must go with it.
    m_previewUnicorn = m_previewTrail = m_backgroundObject = nullptr;
    m_entered = false;
    if (QirAudio* audio = QirAudio::Get()) audio->StopCategoryEvents("sfx");
    if (GameProfile* profile = Profile()) profile->Save();
    // The music store's rows are this node's windows' nodes.
    if (MusicStore* music = MusicStore::Get()) music->ForgetSelectedItem();
    // A caller may have chosen another window for one visit; the next entry opens the main one
    // unless it is chosen again.
    m_windowName = "StoreMain";
}

int StoreFlowNode::Update(const NuvTimeStep& step) {
    QirApplication* app = App();
    QirProfileStore* profileStore = app ? app->m_profileStore : nullptr;
    if (profileStore && profileStore->TakeRemoteChangeFlag()) {
        // The record changed in the cloud: reload it and enter the store again.
        profileStore->Load();
        // The frame ends here, without moving the preview or the list, since the store is about to
        // be loaded again.
        if (app->m_flowControlManager) app->m_flowControlManager->SetActiveNode("StoreLoadingFlowNode");
        return NuvFlowNode::Update(step);
    }
    if (m_previewWorld) m_previewWorld->Update(step.delta.ToSeconds());
    if (m_listScrolling) {
        // Each frame takes a fifth of what is left; the flag stays set.
        const float slide = kScrollEasing * m_scrollRemaining;
        // Example: with 0.3 left the list moves 0.06 and keeps 0.24, and the next frame moves
        // 0.048. The step shrinks with the distance, so the list slows down as it arrives. A
        // negative remainder slides it the other way by the same rule.
        m_scrollRemaining -= slide;
        if (NuvUIListBox* list = NuvCast<NuvUIListBox>(m_scrolledList))
            list->SetSlidingOffset(list->GetSlidingOffset() + slide);
    }
    return NuvFlowNode::Update(step);
}

void StoreFlowNode::Render() {
    if (m_previewWorld) m_previewWorld->Render();
    NuvFlowNode::Render();
}

// ---------------------------------------------------------------------------
// Categories and items

void StoreFlowNode::SelectCategory(NuvUINode* button, const NuvString& category) {
    CustomisationManager* parts = Parts();
    if (parts) parts->SetSelectedCategory(GetCustomisationSlotIndex(category));
    NuvUINode* list = FindWindowNode("CustomizationList");
    if (list) {
        CustomisationListPopulator::Get().Refresh(list, 0);
        if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->AutosizeTextNodeRecursive(list);
    }
    // The rows belong to the new category now, so the old item must not be touched again. It has
    // to be cleared before RestoreChosenParts, because ShowPart redraws m_selectedItem when one is
    // set.
    m_selectedItem = nullptr;
    // Entered only when a tab was selected before, which also keeps the first selection after
    // entering out of the log.
    if (m_selectedCategoryButton) {
        SetVisible(Child(m_selectedCategoryButton, "selected"), false);
        SetVisible(Child(m_selectedCategoryButton, "deselected"), true);
        LogEvent("customize/unicorn/category", category, 1, 1);
    }
    m_selectedCategoryButton = button;
    SetVisible(Child(button, "selected"), true);
    SetVisible(Child(button, "deselected"), false);
    RestoreChosenParts();
    if (list)
        for (NuvUINode* row : list->GetChildren()) {
            NuvVector3 size = row->GetDimensions();
            size.y = float(kRowHeight);
            row->SetDimensions(size);
        }
    // Runs after the chosen parts are restored. When the category holds no equipped part the id is
    // empty and the banner is left as it is.
    const NuvString equipped = UpdateCustomisationItems();
    if (!equipped.empty()) UpdatePreviewBanner(equipped, false);
    UpdateCategoryBadges();
}

// Compares the chosen part with the displayed one in each slot and shows the chosen one again
// where they differ. Music, slot 5, has no model on the unicorn and is left out. ShowPart also
// makes the restored part the selected one, and may start a download if its resource is not
// loaded.
void StoreFlowNode::RestoreChosenParts() {
    CustomisationManager* parts = Parts();
    if (!parts || !m_previewUnicorn) return;
    for (int slot = 0; slot < 5; ++slot) {
        const CustomisationPart* chosen = parts->GetChosenPart(slot);
        if (chosen && chosen != parts->GetDisplayedPart(slot)) ShowPart(chosen->productId);
    }
}

void StoreFlowNode::OnClickCategoryButton(NuvUINode* button) {
    if (!button || !button->GetProperty("category_name")) return;
    SelectCategory(button, GetTextProperty(button, "category_name"));
}

// Redraws the items in the list and returns the product id of the equipped one, or an empty string
// if there is no list or nothing in it is equipped. Rows without a "MainContent" child are
// skipped.
NuvString StoreFlowNode::UpdateCustomisationItems() {
    NuvString equipped;
    NuvUINode* list = FindWindowNode("CustomizationList");
    CustomisationManager* parts = Parts();
    if (!list) return equipped;
    for (NuvUINode* row : list->GetChildren()) {
        NuvUINode* item = Child(row, "MainContent");
        if (!item) continue;
        UpdateCustomisationItem(item);
        const NuvString id = GetTextProperty(item, "product_id");
        if (parts && parts->IsPartEquipped(id)) equipped = id;
    }
    return equipped;
}

NuvString StoreFlowNode::GetCustomisationItemState(const NuvString& id) const {
    QirStoreManager* store = Store();
    GameProfile* profile = Profile();
    CustomisationManager* parts = Parts();
    if (id.empty() || !store || !profile || !parts) return NuvString();
    // The first match wins, so the order is the rule: an equipped part whose prerequisite is not
    // met is still "Locked", and an owned part that is also flagged new is "Purchased". The words
    // double as tags of the nodes under "PurchaseStates", so renaming one here hides its marker.
    // An empty result means a part that is available but too expensive.
    const char* state = !store->IsPrerequisiteMet(id)   ? "Locked"
                        : parts->IsPartEquipped(id)     ? "Equipped"
                        : store->IsProductOwned(id)     ? "Purchased"
                        : store->IsProductNew(id)       ? "New"
                        : profile->CanAffordProduct(id) ? "Affordable"
                                                        : "";
    return NuvString(state);
}

// Rebuilds the look of one item from scratch: everything is hidden, then the views for its state
// are shown. It compares the item with m_selectedItem, so that field must be set before the call.
void StoreFlowNode::UpdateCustomisationItem(NuvUINode* item) {
    const NuvString id = GetTextProperty(item, "product_id");
    QirStoreManager* store = Store();
    GameProfile* profile = Profile();
    CustomisationManager* parts = Parts();
    if (id.empty() || !store || !profile || !parts) return;
    const bool prerequisite = store->IsPrerequisiteMet(id);
    const bool owned = store->IsProductOwned(id);
    const bool equipped = parts->IsPartEquipped(id);
    const bool selected = item == m_selectedItem;

    // Cleared before the state is read below, so an item the player has just selected does not
    // come back as "New".
    if (equipped || selected) store->SetProductNew(id, false);  // seen
    if (equipped && !(prerequisite && owned)) profile->GetUnlockManager()->OnItemViewed();

    // The part list's rows carry their state, brought up to date through the
    // menu script's handlers; a row elsewhere (in the storage) asks directly.
    NuvUINode* row = item->GetParent();
    NuvString state;
    if (auto* list = NuvCast<QirUIUnlockableListBox>(row ? row->GetParent() : nullptr)) {
        list->UpdateUnlockablesState();
        state = QirUIUnlockableListBox::GetMemberUnlockState(row);
    } else {
        state = GetCustomisationItemState(id);
    }

    // Starting from everything hidden means no view of the previous state can remain, whichever
    // branch is taken next.
    HideChildren(item);
    SetVisible(Child(item, "Button"), true);
    if (selected) {
        if (prerequisite) {
            NuvUINode* view = Tagged(item, "Selected");
            SetVisible(view, true);
            NuvUINode* buttons = Tagged(view, "Buttons");
            HideChildren(buttons);
            // Exactly one button is wanted: not owned gives "BuyButton", owned and equipped
            // "EquippedButton", owned but not equipped "EquipButton". A locked item gets none of
            // them and shows "LockedSelected" instead.
            NuvUINode* button =
                Tagged(buttons, !owned ? "BuyButton" : (equipped ? "EquippedButton" : "EquipButton"));
            if (button) {
                button->SetVisible(true);
                button->SetEnabled(true);
            }
        } else {
            SetVisible(Tagged(item, "LockedSelected"), true);
        }
        // Tells AnimateItemExpansion that the item may open. It is set for a selected item that is
        // locked too, and cleared for an unselected one.
        SetIntProperty(item, "animatable", 1);
    } else {
        if (prerequisite) {
            NuvUINode* view = Tagged(item, "Unselected");
            SetVisible(view, true);
            SetVisible(Tagged(view, "ItemPriceText"), !owned);
        } else {
            SetVisible(Tagged(item, "LockedUnselected"), true);
        }
        SetIntProperty(item, "animatable", 0);
    }
    NuvUINode* states = Tagged(item, "PurchaseStates");
    SetVisible(states, true);
    HideChildren(states);
    // The state text is used directly as a tag; with an empty state the whole group stays hidden.
    if (!state.empty()) SetVisible(Tagged(states, state.c_str()), true);
}

// Goes through the unicorn products until it finds a new one whose part belongs to the slot.
// Products without a matching part are ignored, and a missing store or profile counts as nothing
// new.
bool StoreFlowNode::CategoryHasNewPart(int slot) const {
    QirStoreManager* store = Store();
    CustomisationManager* parts = Parts();
    if (!store || !parts) return false;
    NuvVector<QirStoreProduct*> products;
    store->GetUnicornProducts(products);
    for (const QirStoreProduct* product : products) {
        const CustomisationPart* part = parts->FindPart(product->m_productId);
        if (part && part->type == slot && store->IsProductNew(product->m_productId)) return true;
    }
    return false;
}

void StoreFlowNode::UpdateCategoryBadges() {
    NuvUINode* categories = FindWindowNode("CategoriesList");
    GameProfile* profile = Profile();
    if (!categories) return;
    // Filled by the first loop and read by the second, so the "new" badges have to be handled
    // first. A category then shows one badge at most: with something new in it, the "affordable"
    // badge stays hidden even if a part could be bought.
    bool hasNew[6] = {};
    NuvVector<NuvUINode*> badges;
    categories->GetChildrenWithTag(NuvString("new_node"), badges);
    for (NuvUINode* badge : badges) {
        // The category is read from the badge's parent, the tab button. A name that matches no
        // slot gives -1 and hides the badge.
        const int slot = GetCustomisationSlotIndex(GetTextProperty(badge->GetParent(), "category_name"));
        const bool isNew = slot >= 0 && CategoryHasNewPart(slot);
        if (slot >= 0) hasNew[slot] = isNew;
        badge->SetVisible(isNew);
    }
    badges.clear();
    categories->GetChildrenWithTag(NuvString("affordable_node"), badges);
    for (NuvUINode* badge : badges) {
        const int slot = GetCustomisationSlotIndex(GetTextProperty(badge->GetParent(), "category_name"));
        const bool show = slot >= 0 && !hasNew[slot] && profile && profile->CanBuyAnyUnicornPartOfType(slot);
        badge->SetVisible(show);
    }
}

void StoreFlowNode::OnClickCustomisationButton(NuvUINode* node) {
    if (!node) return;
    NuvUINode* previous = m_selectedItem;
    // The clicked node is the button inside the item, and the item in turn sits inside its row;
    // the animation and the scroll position belong to the row.
    NuvUINode* item = node->GetParent();
    m_selectedItem = item;
    // The old item is redrawn after m_selectedItem has changed, so it is drawn as unselected. Both
    // redraws must come before the animation, which reads the "animatable" value they set.
    if (previous) UpdateCustomisationItem(previous);
    UpdateCustomisationItem(item);
    AnimateItemExpansion(previous, item);

    NuvUINode* row = item ? item->GetParent() : nullptr;
    const float anchor = row ? row->GetAnchor().y : 0.0f;
    // Scrolls only when the row lies outside the range 0 to 0.5. A row at 0.8 leaves 0.3 to slide
    // and one at -0.2 leaves -0.2; a row at 0.4 starts no scroll.
    if (anchor < 0.0f || anchor > 0.5f) {
        m_scrolledList = FindWindowNode("CustomizationList");
        m_scrollRemaining = anchor < 0.0f ? anchor : anchor - 0.5f;
        m_listScrolling = true;
    }
    const NuvString id = GetTextProperty(item, "product_id");
    ShowPart(id);
    UpdatePreviewBanner(id, false);
    UpdateCategoryBadges();
    QirStoreManager* store = Store();
    GameProfile* profile = Profile();
    if (store && !store->IsProductOwned(id))
        LogEvent("customize/unicorn/previewed_prepurchase", id, profile ? profile->GetCurrency() : 0, 1);
    PlaySound("ZOV2Audio/master/sfx/store/select_item");
}

// Closes the previous item if it was open, then opens the new one if it may. "animated" remembers
// what is open, so an item that never expanded is not closed. Clicking the same item twice closes
// it and opens it again, since the first step has reset its mark.
void StoreFlowNode::AnimateItemExpansion(NuvUINode* previous, NuvUINode* item) {
    if (previous && GetIntProperty(previous, "animated") == 1) {
        TurnMenuAnimation(previous->GetParent(), kExpandItemAnimation, false);
        SetIntProperty(previous, "animated", 0);
    }
    if (!item) return;
    if (GetIntProperty(item, "animatable") == 1) {
        SetIntProperty(item, "animated", 1);
        TurnMenuAnimation(item->GetParent(), kExpandItemAnimation, true);
    } else {
        SetIntProperty(item, "animated", 0);
    }
}

// The part must not be null. For a trail the preview model is looked up, not the resource itself,
// because that is what the preview creates.
bool StoreFlowNode::IsPartResourceLoaded(const CustomisationPart* part) const {
    NuvString name = part->resourceName;
    if (part->type == kTrailSlot) name += "_customisation";
    return NuvResourceSet::FindGlobal(name.c_str()) != nullptr;
}

// Starts fetching a part's payload behind a waiting popup. Only one part can be pending: a request
// made during another download is dropped, leaving that part selected but not displayed.
void StoreFlowNode::DownloadPartPayload(const NuvString& productId) {
    QirStoreManager* store = Store();
    NuvStore* engine = store ? store->GetStore() : nullptr;
    QirStoreProduct* product = engine ? NuvCast<QirStoreProduct>(engine->FindProduct(productId)) : nullptr;
    if (!product || m_pendingDownload) return;
    // The popup and the pending part come first: the download may end (fail)
    // before the request returns, and its end closes them.
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->LaunchPopUp("popup_downloading_content");
    m_pendingDownload = product;
    // A changed m_pendingDownload means the download already ended inside the call, and its end
    // has done the clean-up.
    if (engine->DownloadPayload(productId) || m_pendingDownload != product) return;
    // Not started and nothing reported (nothing ended the wait): end it here.
    OnPayloadEnded(product);
    store->CloseStorePopups();
}

void StoreFlowNode::ShowPart(const NuvString& productId) {
    CustomisationManager* parts = Parts();
    const CustomisationPart* part = parts ? parts->FindPart(productId) : nullptr;
    // Set even when the part is unknown or still has to be downloaded, so buying and equipping
    // never act on the part selected before.
    m_selectedPart = part;
    if (!part) return;
    // A part with an empty asset has nothing to fetch and is displayed at once. For the others
    // this returns early, and OnPayloadInstalled calls ShowPart again when the payload is there.
    if (!part->asset.empty() && !IsPartResourceLoaded(part)) {
        DownloadPartPayload(productId);
        return;
    }
    parts->DisplayPart(part);
    if (g_preview && m_previewUnicorn) {
        if (part->type == kTrailSlot) {
            // The old trail is removed and its pointer cleared first, because creating the new one
            // overwrites m_previewTrail and the old model would otherwise stay in the world until
            // the store closes.
            if (m_previewTrail) g_preview->DestroyObject(m_previewWorld, m_previewTrail);
            m_previewTrail = nullptr;
            CreatePreviewTrail(part->resourceName);
        }
        g_preview->ShowPart(m_previewUnicorn, part->type, part->asset);
    }
    if (m_selectedItem) UpdateCustomisationItem(m_selectedItem);
}

// ---------------------------------------------------------------------------
// Buying and equipping

void StoreFlowNode::EquipSelectedPart() {
    CustomisationManager* parts = Parts();
    GameProfile* profile = Profile();
    if (!m_selectedPart || !parts) return;
    LogEvent("customize/unicorn/equipped", m_selectedPart->productId, profile ? profile->GetCurrency() : 0,
             1);
    parts->ChoosePart(m_selectedPart);
    // Comes after ChoosePart so that the old part's item loses its equipped look and the new one
    // gains it.
    UpdateCustomisationItems();
    NuvUINode* selected = m_selectedItem ? m_selectedItem->GetFirstChildWithTag("Selected") : nullptr;
    if (NuvUINode* burst = selected ? selected->GetChildByContext(NuvString("item_box_burst")) : nullptr)
        RunMenuAnimation(burst, "consumable_box_burst", true);
    UpdatePreviewBanner(m_selectedPart->productId, true);
    PlaySound("ZOV2Audio/master/sfx/store/equip_item");
}

// Pays for the selected part and grants its unlocks; putting it on is left to the caller, which
// calls EquipSelectedPart when this returns true. False means nothing was charged: no part,
// profile or store, or too little currency, in which case the player is told through the hook.
bool StoreFlowNode::ChargeAndEquipSelectedPart() {
    GameProfile* profile = Profile();
    QirStoreManager* store = Store();
    if (!m_selectedPart || !profile || !store) return false;
    const NuvString id = m_selectedPart->productId;
    if (!profile->CanAffordProduct(id)) {
        if (m_hooks.raiseNotEnoughCurrency) m_hooks.raiseNotEnoughCurrency();
        return false;
    }
    store->GrantProductUnlocks(id);
    profile->SpendProductCost(id);
    return true;
}

void StoreFlowNode::BuySelectedPart() {
    if (!m_selectedPart) return;
    const NuvString id = m_selectedPart->productId;
    QirStoreManager* store = Store();
    const QirStoreProduct* product = store ? store->GetProduct(id) : nullptr;
    GameProfile* profile = Profile();
    // Asked before the charge, while the currency is still there, so an attempt the player cannot
    // pay for is not logged as a purchase.
    if (profile && profile->CanAffordProduct(id))
        LogEvent("customize/unicorn/purchased", id, product ? product->m_costCurrency : 0, 17);
    if (!ChargeAndEquipSelectedPart()) return;
    PlaySound("ZOV2Audio/master/sfx/store/spend_cash");
    EquipSelectedPart();
    if (m_selectedItem) UpdateCustomisationItem(m_selectedItem);
    RefreshScreen();
    // Fired last, so listeners find the part paid for, equipped and drawn.
    if (store && store->GetEventsManager()) store->GetEventsManager()->PartBought.Fire();
}

void StoreFlowNode::ConfirmBuy(NuvUINode* node) {
    // Closed before the charge, so the confirmation goes away whether or not the player can pay,
    // and a popup about missing currency is raised only afterwards.
    DismissPopupOf(node);
    // Charged only when the coins cover it, as a buy from the list is.
    if (!ChargeAndEquipSelectedPart()) return;
    EquipSelectedPart();
    if (m_selectedItem) UpdateCustomisationItem(m_selectedItem);
}

// The status bar hook is optional; the items and badges are redrawn either way, since spending
// currency can change what is affordable in any category.
void StoreFlowNode::RefreshScreen() {
    if (QirStoreManager* store = Store())
        if (store->GetHooks().updateStatusBar) store->GetHooks().updateStatusBar();
    UpdateCustomisationItems();
    UpdateCategoryBadges();
}

// Shows the preview banner while the given part is not equipped and takes it away once it is.
// Nothing happens when the banner is already in the right state, so repeated calls do not restart
// the animation. afterEquip picks the animation for a part just put on; otherwise the banner
// leaves in the plain way.
void StoreFlowNode::UpdatePreviewBanner(const NuvString& productId, bool afterEquip) {
    NuvUINode* banner = FindWindowNode("PreviewContainer");
    NuvUINode* text = banner ? banner->GetChildByContext(NuvString("text_preview")) : nullptr;
    CustomisationManager* parts = Parts();
    if (!text || !parts) return;
    // The animations show and hide "text_preview"; its visibility says which
    // state the banner is in.
    if (parts->IsPartEquipped(productId)) {
        if (!text->IsVisible()) return;
        StopMenuAnimations(banner);
        if (afterEquip)
            RunMenuAnimation(banner, "customise_equipped", true);
        else
            RunMenuAnimation(banner, "customise_preview", false);
        return;
    }
    if (text->IsVisible()) return;
    StopMenuAnimations(banner);
    RunMenuAnimation(banner, "customise_preview", true);
    RunMenuAnimation(banner, "customise_preview_idle", true);
}

// Stops the pending part download, if there is one, and closes the popup and spinner in any case,
// so it is also correct when the wait belonged to something else.
void StoreFlowNode::CancelDownload() {
    QirStoreManager* store = Store();
    if (m_pendingDownload) {
        if (store && store->GetStore())
            store->GetStore()->CancelPayloadDownload(m_pendingDownload->m_productId);
        m_pendingDownload = nullptr;
    }
    // The same wait stands for a track's download in the music store: the
    // cancel stops whatever it waits for.
    if (store) store->CancelPayloadDownloads();
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->DismissPopUp("popup_downloading_content");
    ShowActivityIndicator(false, kSpinnerFraction);
}

void StoreFlowNode::OnPayloadEnded(QirStoreProduct* product) {
    // A null product ends whatever is pending. A named one ends only its own wait, so the end of
    // another download does not release this part.
    if (m_pendingDownload && (!product || product == m_pendingDownload)) m_pendingDownload = nullptr;
}

void StoreFlowNode::OnPayloadInstalled() {
    // The popup the download was waited behind goes; a notice that came in
    // over it (the purchase's thanks) stays for the player to read.
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        if (NuvUINode* popup = windows->GetCurrentPopUp(); QirStoreManager::IsStoreWaitPopup(popup)) {
            const NuvString name(popup->GetNodeName());
            windows->DismissPopUp(name.c_str());
        }
    ShowActivityIndicator(false, kSpinnerFraction);
    // Copied and cleared before ShowPart, because DownloadPartPayload refuses to start while
    // something is still pending. A null here means the wait was cancelled or belonged to another
    // product, and nothing is shown.
    QirStoreProduct* pending = m_pendingDownload;
    m_pendingDownload = nullptr;
    if (pending && pending->m_type == "UnicornPurchase") ShowPart(pending->m_productId);
}

// Finds the popup two levels above the given button. If that is already "RootPopupWindow", the
// button was one level higher than usual and the popup is taken as the root's first child. With
// too few parents nothing is closed.
void StoreFlowNode::DismissPopupOf(NuvUINode* node) {
    NuvUINode* parent = node ? node->GetParent() : nullptr;
    NuvUINode* popup = parent ? parent->GetParent() : nullptr;
    if (popup && popup->GetNodeName() == "RootPopupWindow") popup = popup->GetChildByIndex(0);
    QirWindowSystem* windows = QirWindowSystem::Get();
    if (popup && windows) windows->DismissPopUp(popup->GetNodeName().c_str());
}

// Hides or shows the objects that exist now and remembers nothing, so it has no effect on a
// unicorn or trail created later. That is why OnEnter calls it after making them.
void StoreFlowNode::SetUnicornEnabled(bool on) {
    if (!g_preview) return;
    if (m_previewUnicorn) g_preview->SetRenderableVisible(m_previewUnicorn, on);
    if (m_previewTrail) g_preview->SetRenderableVisible(m_previewTrail, on);
}

// Returns null when there is no preview or the store has not been entered. The unicorn is handed
// on as it is and may be null.
QirGameObject* StoreFlowNode::SpawnEffect(int effectId, const float position[3], float followArgument) {
    if (!g_preview || !m_previewWorld) return nullptr;
    return g_preview->SpawnEffect(m_previewWorld, effectId, position, m_previewUnicorn, followArgument);
}

// Null whenever some other flow node is active, which turns the script functions that rely on it
// into no-ops outside the store.
StoreFlowNode* GetActiveStoreFlowNode() {
    QirApplication* application = QirApplication::Get();
    if (!application || !application->m_flowControlManager) return nullptr;
    return NuvCast<StoreFlowNode>(application->m_flowControlManager->GetActiveNode());
}
