#pragma once
// The logic of the music store screen: selecting and previewing an item of
// the music list, buying or downloading a track, equipping it (the profile's
// "bg_music") and keeping the equipped track's sound bank (its payload's game
// resource set) loaded: this object holds one reference to that set and moves
// it from track to track.
//
//     musicStore->OnClickItem(item);        // expand, preview from the second pick on
//     musicStore->EquipSelectedTrack();     // saves the profile, moves the bank reference
//
// One instance, made by the application after the store manager and deleted
// at shutdown; main thread only.

#include "NuvString.h"

class GameProfile;
class MusicPlayer;
class NuvUINode;
class QirStoreManager;
class QirStoreProduct;

class MusicStore {
public:
    // All borrowed; null: the application's.
    explicit MusicStore(QirStoreManager* storeManager = nullptr, MusicPlayer* player = nullptr,
                        GameProfile* profile = nullptr);
    virtual ~MusicStore();
    MusicStore(const MusicStore&) = delete;
    MusicStore& operator=(const MusicStore&) = delete;

    // The application's music store, or null.
    static MusicStore* Get();

    void OnClickItem(NuvUINode* item);
    void SelectItem(NuvUINode* previous, NuvUINode* item);
    void BuySelectedTrack();
    void PurchaseTrack(const NuvString& id);
    void DownloadSelectedTrack();
    void DownloadTrack(const NuvString& id);
    void EquipSelectedTrack();
    void EquipMusic(const NuvString& id, bool force);
    void SetCurrentTrack(const NuvString& oldId, const NuvString& newId);
    void SetTrackResourceSetLoaded(QirStoreProduct* product, bool load);
    void EndPreview();
    void OnTrackInstalled(QirStoreProduct* product);
    // The store's windows go when the store is left, the selected item with
    // them: nothing is selected from then on (a track installed later is
    // granted, not equipped).
    void ForgetSelectedItem() { m_selectedItem = nullptr; }

    NuvUINode* GetSelectedItem() const { return m_selectedItem; }
    QirStoreProduct* GetCurrentTrack() const { return m_currentTrack; }

private:
    QirStoreManager* Store() const;
    MusicPlayer* Player() const;
    GameProfile* Profile() const;
    // The item's "product_id"; empty without one.
    static NuvString ProductIdOf(const NuvUINode* item);
    // The selected item's product id; empty (after "popup_store_offline")
    // when the network is not reachable.
    NuvString SelectedIdWhenOnline();
    // The store when the product can be bought or downloaded now, after the
    // popup and the spinner went up; null (after the connection alert when
    // the store is unavailable) otherwise.
    QirStoreManager* BeginStoreRequest(const NuvString& id, const char* popup);
    // The current menu window's "MusicList" refreshed with the selected item.
    void RefreshMusicList();

    NuvUINode* m_selectedItem = nullptr;
    QirStoreProduct* m_currentTrack = nullptr;
    QirStoreManager* m_storeManager;
    MusicPlayer* m_player;
    GameProfile* m_profile;
};
