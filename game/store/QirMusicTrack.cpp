#include "QirMusicTrack.h"

#include "MusicTrackIds.h"

namespace {

constexpr const char* kMaster = "ZOV2Audio/master/music/";

const QirMusicTrack* BuildTable() {
    // Licensed rows play from their own sound bank in a game; the world rows
    // share the master bank.
    static const QirMusicTrack rows[kMusicTrackCount] = {
        {0, kMaster, "ZOV2Music/sky_01/", NuvString(kMusicTrackIds[0]), "menu", "game", "shop"},
        {1, kMaster, kMaster, NuvString(kMusicTrackIds[1]), "menu_music_world2", "world2", "shop_world2"},
        {2, kMaster, kMaster, NuvString(kMusicTrackIds[2]), "menu_music_world1", "world1", "shop_world1"},
        {3, kMaster, "ZOV2Music/sky_03/", NuvString(kMusicTrackIds[3]), "menu", "game", "shop"},
        {4, kMaster, "ZOV2Music/sky_04/", NuvString(kMusicTrackIds[4]), "menu", "game", "shop"},
        {5, kMaster, "ZOV2Music/ice_02/", NuvString(kMusicTrackIds[5]), "menu", "game", "shop"},
        {6, kMaster, "ZOV2Music/ice_03/", NuvString(kMusicTrackIds[6]), "menu", "game", "shop"},
        {7, kMaster, "ZOV2Music/lava_01/", NuvString(kMusicTrackIds[7]), "menu", "game", "shop"},
        {8, kMaster, "ZOV2Music/lava_02/", NuvString(kMusicTrackIds[8]), "menu", "game", "shop"},
        {9, kMaster, kMaster, NuvString(kMusicTrackIds[9]), "menu_music_world3", "world3", "shop_world3"},
    };
    return rows;
}

const QirMusicTrack* Table() {
    static const QirMusicTrack* table = BuildTable();
    return table;
}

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

NuvString GetGameMusicEventPath(const QirMusicTrack& track) {
    return Join(track.gameBankPrefix, track.gameEvent);
}

NuvString GetShopMusicEventPath(const QirMusicTrack& track) {
    return Join(track.menuBankPrefix, track.shopEvent);
}

const char* GetMusicBundleId() {
    return "music_album";
}

const char* GetMusicBundleEntry(int entry) {
    // Four licensed tracks of the sky and ice worlds; the fifth place is free.
    static const char* const entries[kMusicBundleSize] = {kMusicTrackIds[0], kMusicTrackIds[3],
                                                          kMusicTrackIds[4], kMusicTrackIds[5], ""};
    return entry >= 0 && entry < kMusicBundleSize ? entries[entry] : "";
}
