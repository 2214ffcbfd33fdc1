#pragma once
// The music table: the ten background tracks, each with the product id that
// sells it and the audio events that play it in the menus, in a game and as a
// shop preview. Rows 1, 2 and 9 are the ice, sky and lava world tracks; row 2
// is the default track. Built once, never changes.
//
//     const QirMusicTrack& row = GetMusicTrack(FindMusicTrackIndex(profile->GetMusic()));
//     NuvString path = GetMenuMusicEventPath(row);   // "ZOV2Audio/master/music/menu_music_world1"

#include <vector>

#include "NuvString.h"

struct QirMusicTrack {
    int index;
    const char* menuBankPrefix;
    const char* gameBankPrefix;
    NuvString trackId;
    const char* menuEvent;
    const char* gameEvent;
    const char* shopEvent;
};

constexpr int kMusicTrackCount = 10;
// Tracks sold together by the music bundle (the album).
constexpr int kMusicBundleSize = 5;

// index 0..9.
const QirMusicTrack& GetMusicTrack(int index);
// The first row whose track id equals id; 2 (the default row) when none does.
int FindMusicTrackIndex(const NuvString& id);
const NuvString& GetDefaultMusicId();

NuvString GetMenuMusicEventPath(const QirMusicTrack& track);
NuvString GetGameMusicEventPath(const QirMusicTrack& track);
NuvString GetShopMusicEventPath(const QirMusicTrack& track);

// The music bundle: the one store product that grants several tracks at once.
struct QirMusicBundle {
    int index;
    NuvString productId;
    NuvString trackIds[kMusicBundleSize];  // empty: a free place
};
// The bundle's index, 0.
int GetMusicBundleId();
// Appends the bundle's non-empty track ids to list, in order; any index but
// the bundle's appends nothing.
void GetMusicBundleEntry(int index, std::vector<NuvString>& list);
const QirMusicBundle& GetMusicBundle();
