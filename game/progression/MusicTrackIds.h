#pragma once
// Ids of the ten music tracks, by row of the music table. They name the
// tracks in stored profiles ("bg_music", "unlock_<id>", "unlock_purchased_<id>")
// and so never change.
constexpr const char* kMusicTrackIds[10] = {"music_sky_01",  "music_ice_01", "music_sky_02", "music_sky_03",
                                            "music_sky_04",  "music_ice_02", "music_ice_03", "music_lava_01",
                                            "music_lava_02", "music_lava_03"};
constexpr int kDefaultMusicRow = 2;    // equipped on a first start
constexpr int kIceWorldMusicRow = 1;   // comes with "iceworld"
constexpr int kLavaWorldMusicRow = 9;  // comes with "lavaworld"
