#pragma once
// Fills the music store's list ("store_music_list_populator"): the album
// while it is on offer, then the tracks by their sort order, each showing its
// name, artist, price, coin reward and buy / download / equip state; the
// expanded item shows its selected view.
//
// An album is on offer while it is not owned and fewer than three owned
// tracks carry a payload.

#include "NuvUIPopulator.h"
#include "NuvVector.h"

class QirStoreManager;
class QirStoreProduct;

class StoreMusicListPopulator : public NuvUIPopulator {
public:
    // Manager borrowed; null: the application's.
    explicit StoreMusicListPopulator(QirStoreManager* manager = nullptr) : m_storeManager(manager) {}
    static constexpr const char* kName = "store_music_list_populator";

    // The instance registered with the window system's populator manager,
    // which owns it; a process without one gets an instance of its own.
    static StoreMusicListPopulator& Get();

    void FillNode(NuvUINode* node, uint32_t userValue) override;
    // Builds the rows only when the list is empty.
    void Populate(NuvUINode* node, uint32_t userValue) override;
    void Refresh(NuvUINode* node, uint32_t /*userValue*/) override { Refresh(node, nullptr); }
    // item: the row to show expanded (null: the music store's selection, else
    // the equipped track's row).
    void Refresh(NuvUINode* node, NuvUINode* item);
    bool IsAttached(NuvUINode* node) override;

    void UpdateScrollArrows(float position);
    void SelectEquippedTrackItem(NuvUINode* node);

    const NuvVector<QirStoreProduct*>& GetTracks() const { return m_tracks; }
    const NuvVector<QirStoreProduct*>& GetAlbums() const { return m_albums; }
    const NuvVector<QirStoreProduct*>& GetHiddenAlbums() const { return m_hiddenAlbums; }
    NuvUINode* GetExpandedItem() const { return m_expandedItem; }

private:
    QirStoreManager* Store();
    void FillTrack(NuvUINode* row, QirStoreProduct* track);
    void FillAlbum(NuvUINode* row, QirStoreProduct* album);
    void FillReward(NuvUINode* row, QirStoreProduct* product);

    QirStoreManager* m_storeManager;
    NuvVector<QirStoreProduct*> m_tracks;
    NuvVector<QirStoreProduct*> m_albums;
    NuvVector<QirStoreProduct*> m_hiddenAlbums;
    NuvUINode* m_expandedItem = nullptr;
    bool m_populating = false;
};
