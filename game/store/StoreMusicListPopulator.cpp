/*
 * Builds and fills the store's music list, with album rows above the track rows. Refresh drives
 * it: it reads the products from the store, sorts the tracks, has Populate create the rows if the
 * list is empty, settles which row is expanded, and has FillNode write every row's texts and
 * buttons. Rows and products are paired by position, so the product lists and the rows must keep
 * the same order. Clicking a row goes through MusicStore, which can call back into Refresh;
 * m_populating keeps such a nested call from building the list again.
 */
#include "StoreMusicListPopulator.h"

#include <algorithm>
#include <cstdio>

#include "AppGameProfile.h"
#include "GameProfile.h"
#include "MusicStore.h"
#include "NuvAny.h"
#include "NuvTranslationManager.h"
#include "NuvUIListBox.h"
#include "NuvUINode.h"
#include "QirApplication.h"
#include "QirMusicTrack.h"
#include "QirStoreManager.h"
#include "QirStoreProduct.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "StoreListSupport.h"
#include "TranslatedFormat.h"
#include "UnlockManager.h"
#include "MusicTrackIds.h"

namespace {

GameProfile* Profile() {
    return AppGameProfile();
}

// Without a profile the default track counts as equipped, so the list still has a row to expand.
NuvString EquippedId() {
    const GameProfile* profile = Profile();
    return profile ? profile->GetMusic() : GetDefaultMusicId();
}

NuvString Translated(const NuvString& id) {
    NuvString out;
    NuvTranslationManager::Translate(out, nullptr, id);
    return out;
}

// A world track (ice or lava) whose world is still locked shows why instead
// of its buttons; null for any other track.
const char* LockedWorldText(const QirStoreProduct* track) {
    const GameProfile* profile = Profile();
    const UnlockManager* unlocks = profile ? profile->GetUnlockManager() : nullptr;
    // With no profile or unlock manager the world counts as locked. The flag matters only for the
    // two world tracks compared below; any other track gets null whatever its unlock state.
    const bool locked = !unlocks || !unlocks->IsUnlocked(track->m_productId);
    if (track->m_productId == GetMusicTrack(kIceWorldMusicRow).trackId && locked)
        return "[ID_ICE_WORLD_SONG_LOCKED_STRING]";
    if (track->m_productId == GetMusicTrack(kLavaWorldMusicRow).trackId && locked)
        return "[ID_LAVA_WORLD_SONG_LOCKED_STRING]";
    return nullptr;
}

// The price beside a product for sale; empty while it is not known yet.
NuvString KnownPrice(const QirStoreProduct& product) {
    const NuvString price = ProductPriceText(product);
    // Turns the placeholder into an empty string, which SetBuyLabel takes as "no price". A coin
    // cost counts as known here, whereas ListedPrice looks only at the App Store text.
    return price == "[ID_STORE_BUTTON_BUY]" ? NuvString() : price;
}

// A track with neither an App Store price nor a coin cost is the player's
// (once its world is open).
bool IsFree(const QirStoreProduct& product) {
    return !product.IsSoldThroughAppStore() && product.m_costCurrency <= 0;
}

// A row's price text: the App Store's localised price, or "Buy" where there
// is none.
NuvString ListedPrice(const QirStoreProduct& product) {
    return product.m_localisedPriceString.empty() ? NuvString("[ID_STORE_BUTTON_BUY]")
                                                  : product.m_localisedPriceString;
}

// The buy button names the price it pays ("Buy $0.99"), or just "Buy" while
// the price has not arrived.
void SetBuyLabel(NuvUINode* row, const NuvString& price) {
    NuvVector<NuvUINode*> buttons;
    row->GetChildrenWithTag(NuvString("BuyButton"), buttons);
    // For example, an empty price gives the plain buy text, while "$0.99" is inserted into the
    // translated price pattern. The same label goes on each buy button of the row.
    const NuvString label =
        price.empty() ? Translated(NuvString("[ID_STORE_BUY]"))
                      : FormatTranslatedText(Translated(NuvString("[ID_STORE_BUY_PRICE]")), {price});
    for (NuvUINode* button : buttons) SetNodeText(button->GetChildByContext(NuvString("bg/label")), label);
}

// Every descendant tagged "Buttons": children hidden, itself shown.
void ResetButtons(NuvUINode* row) {
    NuvVector<NuvUINode*> groups;
    row->GetChildrenWithTag(NuvString("Buttons"), groups);
    for (NuvUINode* group : groups) {
        // Starting from everything hidden lets the fill methods show just the buttons that fit the
        // current state; without it, a buy button from an earlier fill would stay visible after
        // the purchase.
        HideChildren(group);
        group->SetVisible(true);
    }
}

}  // namespace

// Prefers the instance owned by the window system's manager, since that one holds the live list's
// products and expanded row. The fallback is created on first use and shares no state with it.
StoreMusicListPopulator& StoreMusicListPopulator::Get() {
    if (auto* registered = dynamic_cast<StoreMusicListPopulator*>(FindRegisteredPopulator(kName)))
        return *registered;
    static StoreMusicListPopulator unregistered;  // a process without a window system
    return unregistered;
}

QirStoreManager* StoreMusicListPopulator::Store() {
    // A store manager set on this populator takes precedence over the global one. The result may
    // still be null, so callers check it.
    return m_storeManager ? m_storeManager : QirStoreManager::Get();
}

bool StoreMusicListPopulator::IsAttached(NuvUINode* node) {
    // While Refresh is building the list, the node is reported as not attached, whatever the base
    // class would answer.
    return m_populating ? false : NuvUIPopulator::IsAttached(node);
}

void StoreMusicListPopulator::Refresh(NuvUINode* node, NuvUINode* item) {
    QirStoreManager* store = Store();
    // The product lists are rebuilt on every refresh, including a nested one, so purchases and new
    // prices reach the next fill. Without a store they stay empty.
    m_tracks.clear();
    m_albums.clear();
    m_hiddenAlbums.clear();
    if (store) {
        store->GetMusicProducts(m_tracks);
        int ownedWithPayload = 0;
        for (QirStoreProduct* track : m_tracks)
            if (store->IsProductOwned(track->m_productId) && track->m_payload.m_hasPayload)
                ++ownedWithPayload;
        NuvVector<QirStoreProduct*> albums;
        store->GetAlbumProducts(albums);
        for (QirStoreProduct* album : albums) {
            // An album is withdrawn once it is owned, or once the player owns three tracks that
            // have a payload. With two such tracks it is still offered; the third moves it to
            // m_hiddenAlbums. Free tracks count only if the store itself reports them as owned.
            if (store->IsProductOwned(album->m_productId) || ownedWithPayload >= 3)
                m_hiddenAlbums.push_back(album);
            else
                m_albums.push_back(album);
        }
        // Sorting has to come before Populate and FillNode, because both take the i-th track for
        // the i-th track row.
        std::sort(m_tracks.begin(), m_tracks.end(), [](const QirStoreProduct* a, const QirStoreProduct* b) {
            return a->m_categorySortOrder < b->m_categorySortOrder;
        });
    }
    // A selection made while the list is being built refreshes it again: that
    // refresh only brings the products up to date.
    if (node && !m_populating) {
        m_expandedItem = item;
        m_populating = true;
        Populate(node, 0);
        MusicStore* musicStore = MusicStore::Get();
        // The expanded row is chosen in order: the item passed in, then MusicStore's current
        // selection, then the row of the equipped track. A freshly built list has had its
        // selection cleared by Populate, so without an item it opens on the equipped track.
        if (!m_expandedItem && musicStore) m_expandedItem = musicStore->GetSelectedItem();
        if (!m_expandedItem) {
            const NuvString equipped = EquippedId();
            for (NuvUINode* child : node->GetChildren()) {
                if (GetTextProperty(child, "product_id") != equipped) continue;
                m_expandedItem = child;
                if (musicStore) musicStore->OnClickItem(child);
                break;
            }
        }
        // Filling comes last because FillTrack and FillAlbum compare each row with m_expandedItem,
        // which is settled only now.
        FillNode(node, 0);
        m_populating = false;
    }
    if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->OnWindowContentChanged();
}

void StoreMusicListPopulator::Populate(NuvUINode* node, uint32_t) {
    // Rows are created once per list. On later refreshes the existing children stay and only
    // FillNode changes them.
    if (!node || node->GetNumChildren() > 0) return;
    // A fresh list: the first pick expands without a preview.
    if (MusicStore* musicStore = MusicStore::Get()) musicStore->SelectItem(nullptr, nullptr);
    auto add = [node](const NuvVector<QirStoreProduct*>& products) {
        // The callback refers to the member list rather than copying it, which holds because
        // CloneTemplateRows runs it before returning. The index stays in range, as the requested
        // row count is the list's size.
        return [node, &products](NuvUINode* row, int i) {
            row->SetProperty("product_id", NuvAny(products[size_t(i)]->m_productId));
            // FillNode reads this property to tell track rows from album rows, and "product_id" is
            // how a row is matched to the equipped track or a hidden album.
            row->SetProperty("type", NuvAny(products[size_t(i)]->m_type));
            node->AddChild(row);
            if (QirWindowSystem* windows = QirWindowSystem::Get()) windows->AutosizeTextNodeRecursive(row);
        };
    };
    CloneTemplateRows(NuvString("music_album_template"), int(m_albums.size()), add(m_albums));
    CloneTemplateRows(GetTextProperty(node, "template_resource"), int(m_tracks.size()), add(m_tracks));
    // Runs after all rows are attached, so that they take the list's own render layer.
    if (QirWindowSystem* windows = QirWindowSystem::Get())
        windows->SetRenderLayerRecursive(node, node->GetRenderLayer());
    // Once per list; an earlier list is not touched (it may have gone with
    // its window, and its subscription with it).
    if (NuvUIListBox* list = NuvCast<NuvUIListBox>(node)) {
        list->OnSlidingOffsetChanged.RemoveMethod(this, &StoreMusicListPopulator::UpdateScrollArrows);
        list->OnSlidingOffsetChanged.AddMethod(this, &StoreMusicListPopulator::UpdateScrollArrows);
    }
}

void StoreMusicListPopulator::UpdateScrollArrows(float position) {
    QirWindowSystem* windows = QirWindowSystem::Get();
    QirWindow* window = windows ? windows->GetCurrentWindow() : nullptr;
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    NuvUINode* up = root ? root->GetFirstChildWithTag(NuvString("arrow_up")) : nullptr;
    NuvUINode* down = root ? root->GetFirstChildWithTag(NuvString("arrow_down")) : nullptr;
    if (!up || !down) return;
    // The position runs from 0 at the top to 1 at the bottom: 0 shows only the down arrow, 0.5
    // both, 1 only the up arrow. If the window lacks either arrow, neither is changed.
    up->SetVisible(position > 0.0f);
    down->SetVisible(position < 1.0f);
}

void StoreMusicListPopulator::SelectEquippedTrackItem(NuvUINode* node) {
    const NuvString equipped = EquippedId();
    for (NuvUINode* child : node->GetChildren()) {
        if (GetTextProperty(child, "product_id") != equipped) continue;
        m_expandedItem = child;
        if (MusicStore* musicStore = MusicStore::Get()) musicStore->OnClickItem(child);
    }
}

void StoreMusicListPopulator::FillNode(NuvUINode* node, uint32_t) {
    if (!node) return;
    // The counts differ when an album was withdrawn after its row was made. With one album and
    // five tracks there are six rows; once the album is bought, the lists hold 0 + 5, so its row
    // is disabled and hidden but remains a child of the list.
    if (node->GetNumChildren() != int(m_albums.size() + m_tracks.size())) {
        for (QirStoreProduct* album : m_hiddenAlbums)
            for (NuvUINode* child : node->GetChildren())
                if (GetTextProperty(child, "product_id") == album->m_productId && child->IsEnabled() &&
                    child->IsVisible()) {
                    child->SetEnabled(false);
                    child->SetVisible(false);
                }
        SelectEquippedTrackItem(node);
    }
    size_t track = 0, album = 0;
    for (NuvUINode* child : node->GetChildren()) {
        // Two separate counters walk the lists: a row that is not a "MusicPurchase" takes the next
        // album, the others take the next track. The bounds checks leave a row unfilled when its
        // list has run out, as happens to the row of the only album once it is hidden.
        if (GetTextProperty(child, "type") != "MusicPurchase") {
            if (album < m_albums.size()) FillAlbum(child, m_albums[album++]);
        } else if (track < m_tracks.size()) {
            FillTrack(child, m_tracks[track++]);
        }
    }
}

void StoreMusicListPopulator::FillReward(NuvUINode* row, QirStoreProduct* product) {
    QirStoreManager* store = Store();
    const bool owned = store && store->IsProductOwned(product->m_productId);
    NuvVector<NuvUINode*> rewards;
    row->GetChildrenWithTag(NuvString("ItemReward"), rewards);
    for (NuvUINode* reward : rewards) {
        NuvUINode* parent = reward->GetParent();
        NuvUINode* label = parent ? parent->GetChildByContext(NuvString("Label")) : nullptr;
        // The bonus currency is advertised only before the purchase: a product with 500 shows the
        // amount and the "Label" node beside it until it is owned, and one with 0 shows neither.
        const bool show = product->m_payloadCurrencyValue >= 1 && !owned;
        reward->SetVisible(show);
        if (label) label->SetVisible(show);
        if (show)
            SetNodeText(reward,
                        FormatTranslatedText(Translated(NuvString("[ID_IAP_CURRENCY_PLACEHOLDER_REAL]")),
                                             {QirLocaliseCurrency(product->m_payloadCurrencyValue)}));
    }
}

void StoreMusicListPopulator::FillTrack(NuvUINode* row, QirStoreProduct* track) {
    SetTaggedText(row, "ItemName", track->m_nameString);
    SetTaggedText(row, "ItemArtist", track->m_additionalDescriptionString);
    const char* lockedText = LockedWorldText(track);
    SetTaggedText(row, "ItemDescription",
                  lockedText ? Translated(NuvString(lockedText)) : track->m_descriptionString);
    QirStoreManager* store = Store();
    // A free track counts as owned here although the store may not list it, so it goes straight to
    // the download or equip state. Without a store nothing is owned, and unlocked rows offer the
    // buy button.
    const bool owned = store && (store->IsProductOwned(track->m_productId) || IsFree(*track));
    const NuvString price = owned ? NuvString() : KnownPrice(*track);
    SetTaggedText(row, "ItemPrice", ListedPrice(*track));
    // A price (or "Buy") says the track is for sale: a track the player has
    // shows none, whether it plays or not.
    SetTaggedVisible(row, "ItemPrice", !owned);
    SetBuyLabel(row, price);
    char amount[16];
    std::snprintf(amount, sizeof amount, "%d", track->m_payloadCurrencyValue);
    SetTaggedText(row, "Amount", NuvString(amount));
    FillReward(row, track);

    const bool equipped = track->m_productId == EquippedId();
    const bool expanded = row == m_expandedItem;
    SetTaggedVisible(row, "Selected", expanded);
    SetTaggedVisible(row, "UnselectedExtras", false);
    SetTaggedVisible(row, "Unselected", false);
    // A collapsed row has two layouts: the one with extras when buying would still bring currency,
    // the plain one otherwise. An unowned track with 500 currency uses "UnselectedExtras"; once
    // bought, it switches to "Unselected".
    if (!expanded) {
        if (track->m_payloadCurrencyValue <= 0 || owned)
            SetTaggedVisible(row, "Unselected", true);
        else
            SetTaggedVisible(row, "UnselectedExtras", true);
    }
    ResetButtons(row);
    SetTaggedVisible(row, "PurchaseStateYes", false);
    SetTaggedVisible(row, "PurchaseStateEquipped", false);
    // Returning after the reset leaves a locked world's track with all its buttons and purchase
    // marks hidden, so only its texts, including the reason, remain.
    if (lockedText) return;
    // The order of the checks decides the button: not owned gives buy; owned but with its resource
    // file missing gives download, even if the track is equipped; owned and ready gives equip, or
    // just the equipped mark when it is the current track. A track with no resource set name needs
    // no file and skips the download state.
    const bool present = !store || store->HasProductResourceSetFile(track->m_productId);
    if (!owned)
        SetTaggedVisible(row, "BuyButton", true);
    else if (!present && !track->m_gameResourcesetName.empty())
        SetTaggedVisible(row, "DownloadButton", true);
    else if (!equipped) {
        SetTaggedVisible(row, "EquipButton", true);
        SetTaggedVisible(row, "PurchaseStateYes", true);
    } else {
        SetTaggedVisible(row, "PurchaseStateEquipped", true);
    }
}

void StoreMusicListPopulator::FillAlbum(NuvUINode* row, QirStoreProduct* album) {
    QirStoreManager* store = Store();
    NuvString names;
    std::vector<NuvString> ids;
    GetMusicBundleEntry(GetMusicBundleId(), ids);
    for (const NuvString& id : ids) {
        const QirStoreProduct* track = store ? store->GetProduct(id) : nullptr;
        // Only bundle tracks that the store knows and that name a resource set are listed, one
        // "name - artist" line each. A line is cut to fit the 512-byte buffer, terminator
        // included.
        if (!track || track->m_gameResourcesetName.empty()) continue;
        char line[512];
        std::snprintf(line, sizeof line, "%s - %s\n", Translated(track->m_nameString).c_str(),
                      Translated(track->m_additionalDescriptionString).c_str());
        names += line;
    }
    SetTaggedText(row, "ItemName", names);
    const bool albumOwned = store && store->IsProductOwned(album->m_productId);
    const NuvString price = albumOwned ? NuvString() : KnownPrice(*album);
    SetTaggedText(row, "ItemPrice", ListedPrice(*album));
    SetBuyLabel(row, price);
    FillReward(row, album);

    const bool expanded = row == m_expandedItem;
    SetTaggedVisible(row, "Selected", expanded);
    // Unlike a track, a collapsed album uses the extras layout whether or not it brings currency.
    SetTaggedVisible(row, "UnselectedExtras", !expanded);
    ResetButtons(row);
    SetTaggedVisible(row, "PurchaseStateYes", false);
    // An album has no equip or download step of its own: it is either marked as purchased or
    // offers the buy button.
    if (albumOwned)
        SetTaggedVisible(row, "PurchaseStateYes", true);
    else
        SetTaggedVisible(row, "BuyButton", true);
}
