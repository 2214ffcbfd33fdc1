/*
 * Holds the constant music table and the album, and turns a row into audio event paths. A caller
 * finds a row by product id or index and passes it to a path function, which puts a bank prefix
 * before an event name. An id that matches no row leads to the default row, while GetMusicTrack
 * relies on its caller for a valid index.
 */
#include "QirMusicTrack.h"

#include "MusicTrackIds.h"

namespace {

constexpr const char* kMaster = "ZOV2Audio/master/music/";

// Each row's index repeats its position and its id comes from the same place in kMusicTrackIds, so
// moving or adding a row means changing these together.
const QirMusicTrack* BuildTable() {
    // Every row's menu music and preview are in the master bank. The world
    // rows play from it in a game too; the other rows play from the project
    // their download brings (one project per track).
    static const QirMusicTrack rows[kMusicTrackCount] = {
        {0, kMaster, "ZOV2Music_sky_01/track/", NuvString(kMusicTrackIds[0]), "menu_sky_01", "game",
         "shop_sky_01"},
        {1, kMaster, kMaster, NuvString(kMusicTrackIds[1]), "menu_music_world2", "world2", "shop_world2"},
        {2, kMaster, kMaster, NuvString(kMusicTrackIds[2]), "menu_music_world1", "world1", "shop_world1"},
        {3, kMaster, "ZOV2Music_sky_03/track/", NuvString(kMusicTrackIds[3]), "menu_sky_03", "game",
         "shop_sky_03"},
        {4, kMaster, "ZOV2Music_sky_04/track/", NuvString(kMusicTrackIds[4]), "menu_sky_04", "game",
         "shop_sky_04"},
        {5, kMaster, "ZOV2Music_ice_02/track/", NuvString(kMusicTrackIds[5]), "menu_ice_02", "game",
         "shop_ice_02"},
        {6, kMaster, "ZOV2Music_ice_03/track/", NuvString(kMusicTrackIds[6]), "menu_ice_03", "game",
         "shop_ice_03"},
        {7, kMaster, "ZOV2Music_lava_01/track/", NuvString(kMusicTrackIds[7]), "menu_lava_01", "game",
         "shop_lava_01"},
        {8, kMaster, "ZOV2Music_lava_02/track/", NuvString(kMusicTrackIds[8]), "menu_lava_02", "game",
         "shop_lava_02"},
        {9, kMaster, kMaster, NuvString(kMusicTrackIds[9]), "menu_music_world3", "world3", "shop_world3"},
    };
    return rows;
}

// Built on first use and kept until the program ends, so references to rows and their ids stay
// valid.
const QirMusicTrack* Table() {
    static const QirMusicTrack* table = BuildTable();
    return table;
}

// Adds no separator: the prefix must end with its own slash.
NuvString Join(const char* prefix, const char* event) {
    NuvString path(prefix);
    path += event;
    return path;
}

}  // namespace

const QirMusicTrack& GetMusicTrack(int index) {
    return Table()[index];
}

int FindMusicTrackIndex(const NuvString& id) {
    for (int i = 0; i < kMusicTrackCount; ++i)
        if (Table()[i].trackId == id) return i;
    return kDefaultMusicRow;
}

const NuvString& GetDefaultMusicId() {
    return Table()[kDefaultMusicRow].trackId;
}

NuvString GetMenuMusicEventPath(const QirMusicTrack& track) {
    return Join(track.menuBankPrefix, track.menuEvent);
}

// Row 0 gives "ZOV2Music_sky_01/track/game", from its downloaded project; row 1 gives
// "ZOV2Audio/master/music/world2".
NuvString GetGameMusicEventPath(const QirMusicTrack& track) {
    return Join(track.gameBankPrefix, track.gameEvent);
}

// Uses the menu prefix because previews are in the master bank, so a track can be heard before its
// project is downloaded.
NuvString GetShopMusicEventPath(const QirMusicTrack& track) {
    return Join(track.menuBankPrefix, track.shopEvent);
}

namespace {
// The album of the catalogue: four tracks of the sky and ice worlds; the
// fifth place is free.
const QirMusicBundle kMusicBundle = {
    0,
    NuvString("music_album"),
    {NuvString(kMusicTrackIds[0]), NuvString(kMusicTrackIds[3]), NuvString(kMusicTrackIds[4]),
     NuvString(kMusicTrackIds[5]), NuvString("")},
};
}  // namespace

const QirMusicBundle& GetMusicBundle() {
    return kMusicBundle;
}

int GetMusicBundleId() {
    return kMusicBundle.index;
}

void GetMusicBundleEntry(int index, std::vector<NuvString>& list) {
    // This is the bundle's index, not a track row: passing 3 leaves the list as it was.
    if (index != kMusicBundle.index) return;
    for (const NuvString& id : kMusicBundle.trackIds)
        if (!id.empty()) list.push_back(id);
}
