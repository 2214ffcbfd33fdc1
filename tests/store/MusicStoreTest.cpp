// The music table, the music player's one event, and equipping tracks with
// the reference on the equipped track's sound bank.
#include <cmath>
#include <fstream>
#include <iterator>

#include "MusicPlayer.h"
#include "RecordingMusicPlayer.h"
#include "MusicStore.h"
#include "MusicTrackIds.h"
#include "NuvAny.h"
#include "NuvResourceSet.h"
#include "NuvUINode.h"
#include "QirLinuxSoundBank.h"
#include "QirMusicTrack.h"
#include "QirStorePlatform.h"
#include "StoreManagerFixture.h"
#include "ZovTestSupport.h"

using storetest::StoreManagerTest;

using storetest::RecordingPlayer;

namespace {

// A sound bank that needs no file: loaded while referenced.
class FakeSet : public NuvResourceBase {
public:
    explicit FakeSet(const char* name) : NuvResourceBase(0, name, false) {}
    bool Allocate(int, int) override { return true; }
    void Deallocate() override {}
};

}  // namespace

TEST(MusicTableTest, UnknownTracksPlayTheDefaultRow) {
    EXPECT_EQ(FindMusicTrackIndex(NuvString("no_such_track")), 2);
    EXPECT_EQ(FindMusicTrackIndex(NuvString(kMusicTrackIds[7])), 7);
    EXPECT_EQ(GetDefaultMusicId(), NuvString(kMusicTrackIds[2]));
    EXPECT_STREQ(GetMenuMusicEventPath(GetMusicTrack(2)).c_str(), "ZOV2Audio/master/music/menu_music_world1");
    EXPECT_STREQ(GetGameMusicEventPath(GetMusicTrack(9)).c_str(), "ZOV2Audio/master/music/world3");
}

TEST(MusicPlayerTest, KeepsOneEventAndDoesNotRestartTheSamePath) {
    RecordingPlayer player;
    player.SetFilter(true);  // nothing playing: nothing to filter
    EXPECT_TRUE(player.calls.empty());
    player.Play(NuvString("a"));
    player.Play(NuvString("a"));
    player.Play(NuvString("b"));
    player.SetFilter(true);
    player.SetFilter(false);
    EXPECT_EQ(player.calls,
              (std::vector<std::string>{"start a", "stop 1", "start b", "set filter 1", "set filter 0"}));

    // A missing event: silent, remembered, not retried.
    player.calls.clear();
    player.Play(NuvString("missing"));
    player.Play(NuvString("missing"));
    EXPECT_EQ(player.calls, (std::vector<std::string>{"stop 2", "start missing"}));
    EXPECT_FALSE(player.HasEvent());
    EXPECT_STREQ(player.GetPlayingPath().c_str(), "missing");
    player.Stop();  // nothing held: the path stays
    EXPECT_STREQ(player.GetPlayingPath().c_str(), "missing");
}

TEST_F(StoreManagerTest, EquippingMovesTheSoundBankReferenceBetweenTracks) {
    const std::string bank = R"("has_payload":"true","game_resourceset_name":"set_)";
    Open(storetest::FixtureCatalogue("," + storetest::Product("music_sky_01", "MusicPurchase", bank + "a\"") +
                                     "," +
                                     storetest::Product("music_sky_03", "MusicPurchase", bank + "b\"")));
    NuvResourceSet::CreateGlobal(0, 8);
    FakeSet* a = new FakeSet("set_a");
    FakeSet* b = new FakeSet("set_b");  // both join the global set as they are built
    {
        RecordingPlayer player;
        MusicStore store(manager.get(), &player, profile.get());
        store.EquipMusic(NuvString("music_sky_01"), true);
        EXPECT_EQ(a->GetReferenceCount(), 1);
        EXPECT_EQ(store.GetCurrentTrack(), P("music_sky_01"));

        // The equipped id without force changes nothing, not even the record.
        profile->AddCurrency(5);
        store.EquipMusic(NuvString("music_sky_01"), false);
        EXPECT_EQ(a->GetReferenceCount(), 1);
        EXPECT_NE(profileStore->GetInt(NuvString("currency")), profile->GetCurrency());
        // Forced: saved, and the set is released and taken again.
        store.EquipMusic(NuvString("music_sky_01"), true);
        EXPECT_EQ(a->GetReferenceCount(), 1);
        EXPECT_EQ(profileStore->GetInt(NuvString("currency")), profile->GetCurrency());

        // The player picks another track in the list and equips it.
        NuvUINode item;
        item.SetProperty("product_id", NuvAny(NuvString("music_sky_03")));
        item.SetProperty("type", NuvAny(NuvString("MusicPurchase")));
        store.OnClickItem(&item);
        EXPECT_TRUE(player.calls.empty());  // the first pick after the list was built: no preview
        store.OnClickItem(&item);
        ASSERT_EQ(player.calls.size(), 1u);  // the second one previews
        EXPECT_EQ(player.calls[0], "start " + std::string(GetShopMusicEventPath(GetMusicTrack(3)).c_str()));
        EXPECT_EQ(analytics.Lines().back(), "event customize/music/previewed_prepurchase music_sky_03 1");
        store.EquipSelectedTrack();
        EXPECT_STREQ(profile->GetMusic().c_str(), "music_sky_03");
        EXPECT_EQ(a->GetReferenceCount(), 0);
        EXPECT_EQ(b->GetReferenceCount(), 1);
        EXPECT_EQ(analytics.Lines().back(), "event customize/music/equipped music_sky_03 1");
    }
    EXPECT_EQ(b->GetReferenceCount(), 0);  // released with the music store
    NuvResourceSet::DestroyGlobal();
}

// The music store's popup and spinner end when its request has nothing to
// fetch: a download of a track without a payload, a purchase of one.
TEST_F(StoreManagerTest, MusicStoreRequestsWithNothingToFetchEndTheirWait) {
    Open();
    RecordingPlayer player;
    MusicStore store(manager.get(), &player, profile.get());
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"download", [&] { store.DownloadTrack(NuvString("music_sky_01")); }},
        {"purchase", [&] { store.PurchaseTrack(NuvString("music_sky_04")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_TRUE(PumpUntil([] { return !IsActivityIndicatorShown(); }, 3000));
        EXPECT_FALSE(manager->IsPayloadDownloadBusy());
    }
    EXPECT_TRUE(Unlocked("purchased_music_sky_04"));
}

// The music the build synthesised: every world's menu and game tracks sound,
// join themselves (a whole number of bars at their tempo) and differ from one
// another; the menu track is not the game track.
TEST(MusicContentTest, WorldTracksAreDistinctLoopsThatSound) {
    std::ifstream in(std::string(zovtest::BundleDir()) + "/audio/zov2music.fsb", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QirSoundBank bank;
    ASSERT_TRUE(bank.ParseTable(bytes.data(), bytes.size(), bytes.size()));
    bank.TakeSamples(bytes.data());
    auto rms = [](const QirSoundBankEntry* e) {
        double sum = 0.0;
        for (int16_t v : e->samples) sum += double(v) * double(v);
        return std::sqrt(sum / double(e->samples.size()));
    };
    std::vector<const QirSoundBankEntry*> games;
    for (const char* world : {"world1", "world2", "world3"}) {
        SCOPED_TRACE(world);
        const QirSoundBankEntry* menu = bank.Find(std::string(world) + "_menu");
        const QirSoundBankEntry* game = bank.Find(std::string(world) + "_game");
        ASSERT_TRUE(menu && game && bank.Find(std::string(world) + "_shop"));
        EXPECT_GT(rms(menu), 1000.0);
        EXPECT_GT(rms(game), 1000.0);
        EXPECT_GE(game->frames, game->sampleRate * 8u);  // some seconds of music, not a tone
        EXPECT_NE(menu->samples, game->samples);
        // A loop ends where it began: no jump between the last and first frame.
        EXPECT_LT(std::abs(int(game->samples.back()) - int(game->samples.front())), 6000);
        games.push_back(game);
    }
    EXPECT_NE(games[0]->samples, games[1]->samples);
    EXPECT_NE(games[1]->samples, games[2]->samples);
}
