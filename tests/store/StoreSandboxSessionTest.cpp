// A player's session with the shipped catalogue and the sandbox store: the
// store art and the music tracks come from the bundle's content folder
// through the payload downloader, purchases are granted once and kept, a
// bought track plays in games, a wiped profile gets its purchases back by a
// restore, and the game's server's product list keeps what was bought.
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "CustomisationManager.h"
#include "MusicStore.h"
#include "NuvAny.h"
#include "NuvSandboxPaymentQueue.h"
#include "NuvUINode.h"
#include "RecordingMusicPlayer.h"
#include "StoreFlowNode.h"
#include "StoreManagerFixture.h"
#include "QirServiceEndpoints.h"
#include "UnlockManager.h"
#include "ZovLogCapture.h"
#include "ZovServer.h"
#include "ZovTestSupport.h"

using storetest::StoreManagerTest;

namespace {

std::string ReadBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool FileExists(const std::string& path) {
    std::ifstream in(path);
    return bool(in);
}

const std::string kContent = "/sandbox/content";

class StoreSandboxSessionTest : public StoreManagerTest {
protected:
    void SetUp() override {
        // A test before may have left the process in a folder it removed.
        if (char* cwd = getcwd(nullptr, 0))
            free(cwd);
        else
            ASSERT_EQ(chdir(zovtest::BundleDir()), 0);
        StoreManagerTest::SetUp();
        for (const char* table : {"unlockables", "customisations", "ranks"})
            filetest::WriteText(
                bundle + "/progression/" + table + ".xml",
                filetest::ReadText(zovtest::SourcePath(std::string("data/progression/") + table + ".xml")));
        WritePrices(filetest::ReadText(zovtest::SourcePath("data/sandbox/price_table.json")));
        // The content folder as the build assembled it.
        ASSERT_EQ(mkdir((bundle + kContent).c_str(), 0755), 0);
        const std::string built = std::string(zovtest::BundleDir()) + kContent;
        DIR* dir = opendir(built.c_str());
        ASSERT_NE(dir, nullptr) << built;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pak") == 0)
                filetest::WriteText(bundle + kContent + "/" + name, ReadBinary(built + "/" + name));
        }
        closedir(dir);
    }
    void OpenShipped() {
        Open(filetest::ReadText(zovtest::SourcePath("data/definitions/product_catalogue.json")));
    }
    bool Purchased(const char* id) const {
        for (const std::string& line : hubEvents)
            if (line == std::string("purchased ") + id) return true;
        return false;
    }
};

TEST_F(StoreSandboxSessionTest, ShippedPacksMatchTheirCatalogueDigests) {
    OpenShipped();
    int tracks = 0, art = 0;
    for (int i = 0; i < manager->GetStore()->GetProductCount(); ++i) {
        const NuvStoreProduct* p = manager->GetStore()->GetProductAt(i);
        for (const NuvStoreProductPayload* payload : {&p->m_payload, &p->m_storePayload}) {
            if (!payload->m_hasPayload) continue;
            ++(payload == &p->m_payload ? tracks : art);
            const std::string address = payload->m_serverPath.c_str();
            ASSERT_EQ(address.rfind("bundle:sandbox/content/", 0), 0u) << address;
            EXPECT_EQ(storetest::Md5(ReadBinary(bundle + "/" + address.substr(7))), payload->m_md5.c_str())
                << address;
        }
    }
    EXPECT_EQ(tracks, 7);
    EXPECT_EQ(art, 10);
}

// A damaged store pack (emptied or cut in half) fails its catalogue digest:
// an error is logged and the product's row says the download failed.
TEST_F(StoreSandboxSessionTest, ADamagedStorePackFailsItsDigestAndSaysSo) {
    const std::string pack = bundle + kContent + "/store_coin_pack_1.pak";
    const std::string whole = ReadBinary(pack);
    struct Case {
        const char* what;
        std::string bytes;
    };
    for (const Case& c : {Case{"emptied", ""}, Case{"halved", whole.substr(0, whole.size() / 2)}}) {
        SCOPED_TRACE(c.what);
        filetest::WriteText(pack, c.bytes);
        zovtest::LogCapture log;
        OpenShipped();
        ASSERT_TRUE(PumpUntil([this] { return !P("coin_pack_1")->m_storePayload.m_failure.empty(); }));
        EXPECT_STREQ(P("coin_pack_1")->m_storePayload.m_failure.c_str(), "[ID_DOWNLOAD_INSTALL_FAILED]");
        EXPECT_FALSE(P("coin_pack_1")->m_storePayload.m_isDownloaded);
        EXPECT_TRUE(log.Contains("store_coin_pack_1.pak could not be installed"));
        EXPECT_FALSE(FileExists(docs + "/store/coin_pack_1/icon.png"));
        // The other products' art still comes down.
        ASSERT_TRUE(PumpUntil([this] { return P("coin_pack_4")->m_storePayload.m_isDownloaded; }));
    }
}

TEST_F(StoreSandboxSessionTest, BuysRestoresAndGrantsEachTransactionOnce) {
    OpenShipped();
    // The store art of every real-money list comes down first: the rows show.
    const char* const listed[] = {"coin_pack_1",  "coin_pack_4",         "premium_coin_pack_3",
                                  "coin_doubler", "feature_fourth_wish", "lavaworld"};
    ASSERT_TRUE(PumpUntil([&] {
        for (const char* id : listed)
            if (!P(id)->m_storePayload.m_isDownloaded) return false;
        return true;
    }));
    EXPECT_TRUE(FileExists(docs + "/store/coin_pack_1/icon.png"));

    // A coin pack: the coins and the status counters at once.
    const int coins = profile->GetCurrency();
    const int updates = statusBarUpdates;
    manager->PurchaseProduct(NuvString("coin_pack_1"));
    ASSERT_TRUE(PumpUntil([this] { return Purchased("coin_pack_1"); }));
    EXPECT_EQ(profile->GetCurrency(), coins + 2000);
    EXPECT_GT(statusBarUpdates, updates);

    // A consumable feature; a music track picked, previewed and bought in the
    // music store, whose sound bank is downloaded, checked and installed under
    // the documents folder; equipped, it is the music of the next game.
    manager->PurchaseProduct(NuvString("feature_fourth_wish"));
    {
        storetest::RecordingPlayer player;
        MusicStore music(manager.get(), &player, profile.get());
        player.SetGameProfile(profile.get());
        player.SetMusicStore(&music);
        NuvUINode item;
        item.SetProperty("product_id", NuvAny(NuvString("music_sky_03")));
        item.SetProperty("type", NuvAny(NuvString("MusicPurchase")));
        music.OnClickItem(&item);
        music.OnClickItem(&item);
        EXPECT_EQ(player.calls.back(), "start ZOV2Audio/master/music/shop_sky_03");
        music.BuySelectedTrack();
        ASSERT_TRUE(PumpUntil([this] { return P("music_sky_03")->m_payload.m_isDownloaded; }));
        EXPECT_TRUE(manager->HasProductResourceSetFile(NuvString("music_sky_03")));
        EXPECT_TRUE(Unlocked("feature_fourth_wish"));
        EXPECT_TRUE(Unlocked("purchased_music_sky_03"));
        EXPECT_TRUE(FileExists(docs + "/music/sky_03/zov2music_sky_03.fsb"));
        EXPECT_FALSE(FileExists(docs + "/partial_downloads/music_sky_03"));
        music.EquipSelectedTrack();
        player.PlayGameMusic();
        EXPECT_EQ(player.calls.back(), "start ZOV2Music_sky_03/track/game");
    }
    EXPECT_EQ(profile->GetCurrency(), coins + 2000 + 500);  // the track's coin reward

    // A part bought with those coins in the customisation screen.
    {
        StoreFlowNode node("StoreFlowNode");
        node.SetGameProfile(profile.get());
        node.SetStoreManager(manager.get());
        profile->GetUnlockManager()->SetUnlocked(NuvString("body_metal"), true);
        node.ShowPart(NuvString("body_metal"));
        node.BuySelectedPart();
        node.OnExit();  // leaving the store keeps the profile
    }
    const int afterSession = profile->GetCurrency();
    EXPECT_EQ(afterSession, coins + 2000 + 500 - 2500);
    EXPECT_TRUE(Unlocked("purchased_body_metal"));
    EXPECT_TRUE(profile->GetCustomisationManager()->IsPartEquipped(NuvString("body_metal")));

    // A restart keeps everything; the transactions the queue delivers again
    // on a restore on this device grant nothing more.
    Close();
    NuvSandboxPaymentQueue::Default().Reset();
    OpenShipped();
    EXPECT_EQ(profile->GetCurrency(), afterSession);
    EXPECT_TRUE(Unlocked("purchased_music_sky_03"));
    EXPECT_TRUE(profile->GetCustomisationManager()->IsPartEquipped(NuvString("body_metal")));
    manager->RestorePurchases();
    PumpUntil([] { return false; }, 300);  // the restore's answers come and go
    EXPECT_EQ(profile->GetCurrency(), afterSession);

    // Another device (a wiped profile) restores the track, not the coins.
    Close();
    unlink((m_tmp.path() + "/player.prefs").c_str());
    unlink((docs + "/product_catalogue.json").c_str());
    OpenShipped();
    const int fresh = profile->GetCurrency();
    EXPECT_FALSE(Unlocked("purchased_music_sky_03"));
    manager->RestorePurchases();
    ASSERT_TRUE(PumpUntil([this] { return Unlocked("purchased_music_sky_03"); }));
    Turns(5);
    EXPECT_EQ(profile->GetCurrency(), fresh);
}

// A payment the game never finished (it died first) comes again when the game
// restarts: granted then when it was not yet, and never a second time.
TEST_F(StoreSandboxSessionTest, UnfinishedTransactionsAreGrantedOnceAfterARestart) {
    NuvSandboxPaymentQueue& queue = NuvSandboxPaymentQueue::Default();
    OpenShipped();
    const int coins = profile->GetCurrency();
    const std::string ledgerPath = docs + "/sandbox_payment_ledger.json";
    auto restart = [&] {
        Close();
        queue.Reset();
        OpenShipped();
    };

    // Paid, but the game went before it saw the answer.
    const NuvString appStoreId = P("coin_pack_1")->GetAppStoreId();
    Close();
    queue.Reset();
    queue.AddPayment(appStoreId);
    ASSERT_TRUE(
        PumpUntil([&] { return queue.GetLedger().back().state == NuvSandboxPaymentQueue::STATE_PURCHASED; }));
    ASSERT_EQ(queue.GetTransactionCount(), 1);
    restart();
    ASSERT_TRUE(PumpUntil([&] { return queue.GetTransactionCount() == 0; }));
    EXPECT_EQ(profile->GetCurrency(), coins + 2000);
    EXPECT_EQ(Count("purchased coin_pack_1"), 1);

    // Granted and saved, but the game went before the finish reached the ledger.
    std::string ledger = filetest::ReadText(ledgerPath);
    const size_t finished = ledger.rfind(R"("finished":"true")");
    ASSERT_NE(finished, std::string::npos) << ledger;
    ledger.replace(finished, 17, R"("finished":"false")");
    filetest::WriteText(ledgerPath, ledger);
    restart();
    ASSERT_TRUE(PumpUntil([&] { return queue.GetTransactionCount() == 0; }));
    Turns(5);
    EXPECT_EQ(profile->GetCurrency(), coins + 2000);
    restart();
    Turns(20);
    EXPECT_EQ(profile->GetCurrency(), coins + 2000);
}

// The game's own server lists the products at every start, the shipped
// catalogue being read at the first: what was bought stays bought in the
// next run (an owned product is answered "already owned", with no payment),
// a track bought in a later run still finds its payload though the saved
// catalogue keeps no download addresses, and the server's offer is new until
// its category was viewed, also in the next run.
TEST_F(StoreSandboxSessionTest, TheServersListKeepsWhatWasBoughtAndSeenInEveryRun) {
    ASSERT_EQ(mkdir((bundle + "/definitions").c_str(), 0755), 0);
    filetest::WriteText(bundle + "/definitions/product_catalogue.json",
                        filetest::ReadText(zovtest::SourcePath("data/definitions/product_catalogue.json")));
    ZovServerOptions options;
    options.dataFolder = m_tmp.path() + "/server";
    ZovServer gameServer(options);
    ASSERT_TRUE(gameServer.Start());
    QirServiceEndpoints::Set(gameServer.GetBaseAddress(), gameServer.GetCertificateAuthorityFile(), true);
    gameList = true;
    struct ServerGoes {
        ~ServerGoes() { QirServiceEndpoints::Reset(); }
    } serverGoes;
    NuvSandboxPaymentQueue& queue = NuvSandboxPaymentQueue::Default();
    auto payments = [&queue](const char* appStoreId) {
        int n = 0;
        for (const NuvSandboxTransaction& t : queue.GetLedger())
            n += t.appStoreId == appStoreId && t.state == NuvSandboxPaymentQueue::STATE_PURCHASED ? 1 : 0;
        return n;
    };

    Open();
    EXPECT_STREQ(manager->GetStore()->GetCatalogueURL().c_str(),
                 (gameServer.GetBaseAddress() + "/catalogue_6.0/staticProductList.json").c_str());
    ASSERT_NE(P("coin_promo_1"), nullptr);
    EXPECT_TRUE(P("coin_promo_1")->m_isNew);
    EXPECT_FALSE(P("coin_pack_1")->m_isNew);
    EXPECT_TRUE(manager->CategoryContainsNewProduct(NuvString("coins")));
    manager->ViewedCategoryProducts(NuvString("coins"));
    manager->PurchaseProduct(NuvString("coin_doubler"));
    ASSERT_TRUE(PumpUntil([this] { return Purchased("coin_doubler"); }));
    EXPECT_EQ(payments("com.zovrun2.coin_doubler"), 1);

    Close();
    queue.Reset();
    Open();
    EXPECT_TRUE(manager->GetStore()->HasServerList());
    EXPECT_TRUE(P("coin_doubler")->m_isUnlocked);
    EXPECT_FALSE(manager->CategoryContainsNewProduct(NuvString("coins")));
    hubEvents.clear();
    manager->PurchaseProduct(NuvString("coin_doubler"));
    Turns(5);
    EXPECT_EQ(hubEvents, (std::vector<std::string>{"started com.zovrun2.coin_doubler",
                                                   "failed coin_doubler"}));  // owned
    EXPECT_EQ(payments("com.zovrun2.coin_doubler"), 1);
    EXPECT_TRUE(profile->HasCoinDoubler());

    // The server's offer sells, its art installs, and so do a track's payload.
    const int coins = profile->GetCurrency();
    manager->PurchaseProduct(NuvString("coin_promo_1"));
    manager->PurchaseProduct(NuvString("music_sky_03"));
    ASSERT_TRUE(PumpUntil([this] {
        return Purchased("coin_promo_1") && P("music_sky_03")->m_payload.m_isDownloaded &&
               P("coin_promo_1")->m_storePayload.m_isDownloaded;
    }));
    EXPECT_EQ(profile->GetCurrency(), coins + 25000 + 500);
    EXPECT_TRUE(FileExists(docs + "/music/sky_03/zov2music_sky_03.fsb"));
}

}  // namespace
