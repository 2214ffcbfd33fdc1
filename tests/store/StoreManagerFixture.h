// A game store over the sandbox: a catalogue of a dozen products served as
// the server list, a player's record in a temporary profile store, and
// recorders for the hub events, system events and revenue that the store
// manager reports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GameProfileParts.h"
#include "GameProfile.h"
#include "NuvAnalytics.h"
#include "NuvAnalyticsSink.h"
#include "QirAnalytics.h"
#include "QirLinuxReachability.h"
#include "QirReachabilityObserver.h"
#include "QirApplication.h"
#include "QirEventsManager.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "QirProfileStore.h"
#include "QirStoreManager.h"
#include "QirStorePlatform.h"
#include "QirStoreProduct.h"
#include "QirSystemEvents.h"
#include "StoreTestSupport.h"
#include "UnlockManager.h"
#include "ZovTestSupport.h"

namespace storetest {

// One catalogue record: id, type, then any further members as JSON text.
// A product sold through the App Store is known there by its own id unless
// the record names another.
inline std::string Product(const std::string& id, const std::string& type, std::string extra = "") {
    // Both tests are plain substring searches in the JSON text, so a product without cost_iap,
    // such as body_metal, gets no App Store id here. gems_small has a cost_iap and names no id, so
    // it gains "itunes_product_id":"gems_small", while coins_small keeps its own com.t.coins.
    if (extra.find("cost_iap") != std::string::npos && extra.find("itunes_product_id") == std::string::npos)
        extra += R"(,"itunes_product_id":")" + id + "\"";
    // The separating comma is written only when there are further members, since a trailing one
    // would break the JSON. Nothing is escaped, so id, type and extra must already be fit to stand
    // in JSON text.
    return R"({"product_id":")" + id + R"(","type":")" + type + "\"" + (extra.empty() ? "" : "," + extra) +
           "}";
}

// Coins, premium, the coin doubler, the fourth wish, the lava world, three
// tracks and an album (with coin rewards), a coin product with no reward and
// parts of two slots.
inline std::string FixtureCatalogue(const std::string& extraProducts = "") {
    // Shared by the products bought once for good. It carries no itunes_product_id, so Product
    // adds the product's own id for each of them.
    const std::string iap = R"("cost_iap":"1","is_consumable":"false")";
    // The odd values are deliberate cases. The tracks are listed 01, 03, 04 but carry sort orders
    // 3, 1, 2, so sorting gives 03, 04, 01 and differs from catalogue order. music_sky_04 has a
    // reward of "0" where the other tracks give 500, and the album shares purchased_music_sky_01
    // with the first track. Of the two coin-priced parts, only body_metal has an
    // unlock_prerequisite.
    const std::vector<std::string> products = {
        Product(
            "coins_small", "CoinPurchase",
            R"("cost_iap":"1","itunes_product_id":"com.t.coins","is_consumable":"true","payload_currency_value":"2000","category":"coins","is_new":"true")"),
        Product("coins_free", "CoinPurchase",
                R"("cost_iap":"1","is_consumable":"true","payload_unlock_1":"community")"),
        Product("gems_small", "PremiumCoinPurchase",
                R"("cost_iap":"1","is_consumable":"true","payload_currency_value":"25","category":"coins")"),
        Product("coin_doubler", "CoinPurchase", iap + R"(,"payload_unlock_1":"purchased_coin_doubler")"),
        Product("feature_fourth_wish", "ConsumablePurchase",
                iap + R"(,"payload_unlock_1":"feature_fourth_wish")"),
        Product("lavaworld", "WorldPurchase",
                iap + R"(,"payload_unlock_1":"lavaworld","payload_unlock_2":"purchased_lavaworld")"),
        Product(
            "music_sky_01", "MusicPurchase",
            iap +
                R"(,"payload_currency_value":"500","payload_unlock_1":"purchased_music_sky_01","payload_unlock_2":"music_sky_01","category_sort_order":"3")"),
        Product(
            "music_sky_03", "MusicPurchase",
            iap +
                R"(,"payload_currency_value":"500","payload_unlock_1":"purchased_music_sky_03","category_sort_order":"1")"),
        Product(
            "music_sky_04", "MusicPurchase",
            iap +
                R"(,"payload_currency_value":"0","payload_unlock_1":"purchased_music_sky_04","category_sort_order":"2")"),
        Product(
            "music_album", "AlbumPromo",
            iap +
                R"(,"payload_currency_value":"1500","payload_unlock_1":"purchased_music_bundle","payload_unlock_2":"purchased_music_sky_01")"),
        Product(
            "body_metal", "UnicornPurchase",
            R"("cost_currency":"300","payload_unlock_1":"purchased_body_metal","unlock_prerequisite":"body_metal","category":"Body")"),
        Product("horn_metal", "UnicornPurchase",
                R"("cost_currency":"200","payload_unlock_1":"purchased_horn_metal","category":"Horn")"),
    };
    std::string json = R"({"products":[)";
    // The comma goes before every product but the first, so the list ends without one.
    for (size_t i = 0; i < products.size(); ++i) json += (i ? "," : "") + products[i];
    // extraProducts is appended as it stands and so must begin with its own comma, as
    // kLastingCurrency does. An empty string leaves the twelve products alone.
    return json + extraProducts + "]}";
}

// Coin and gem products bought once for good (FixtureCatalogue's extra
// products).
inline const char* kLastingCurrency =
    R"(,{"product_id":"coins_forever","type":"CoinPurchase","cost_iap":"1","is_consumable":"false",)"
    R"("itunes_product_id":"coins_forever","payload_currency_value":"1000",)"
    R"("payload_unlock_1":"purchased_coins_forever"},)"
    R"({"product_id":"gems_forever","type":"PremiumCoinPurchase","cost_iap":"1","is_consumable":"false",)"
    R"("itunes_product_id":"gems_forever","payload_currency_value":"30","payload_unlock_1":"purchased_gems_forever"})";

// Every App Store id of the fixture (a product without cost_iap is known by
// its own id).
inline const char* kFixturePrices =
    R"({"products":[{"app_store_id":"com.t.coins","price":"0.99","currency_code":"USD","consumable":"true"},)"
    R"({"app_store_id":"coins_free","price":"0.99","currency_code":"USD","consumable":"true"},)"
    R"({"app_store_id":"gems_small","price":"1.99","currency_code":"USD","consumable":"true"},)"
    R"({"app_store_id":"coin_doubler","price":"2.99","currency_code":"USD"},)"
    R"({"app_store_id":"feature_fourth_wish","price":"0.99","currency_code":"USD"},)"
    R"({"app_store_id":"lavaworld","price":"1.99","currency_code":"USD"},)"
    R"({"app_store_id":"music_sky_01","price":"0.99","currency_code":"USD"},)"
    R"({"app_store_id":"music_sky_03","price":"0.99","currency_code":"USD"},)"
    R"({"app_store_id":"music_sky_04","price":"0.99","currency_code":"USD"},)"
    R"({"app_store_id":"music_album","price":"3.99","currency_code":"USD"},)"
    R"({"app_store_id":"coins_forever","price":"4.99","currency_code":"USD"},)"
    R"({"app_store_id":"gems_forever","price":"4.99","currency_code":"USD"},)"
    // Coin-priced: known, with no App Store price.
    R"({"app_store_id":"body_metal"},{"app_store_id":"horn_metal"}]})";

// Each payload_unlock and unlock_prerequisite id used by FixtureCatalogue and kLastingCurrency has
// a row here, so a product added there with a new unlock id needs one too. purchased_horn_metal
// alone starts unlocked, which sets horn_metal apart from body_metal as a part held from the
// start.
inline const char* kFixtureUnlockables = R"(<Unlockables>
  <U unlock_id="community" type="FeatureUnlock" unlocked_by_default="0"/>
  <U unlock_id="feature_fourth_wish" type="FeatureUnlock" unlocked_by_default="0"/>
  <U unlock_id="lavaworld" type="WorldUnlock" unlocked_by_default="0"/>
  <U unlock_id="body_metal" type="CustomisationUnlock" unlocked_by_default="0"/>
  <U unlock_id="music_sky_01" type="MusicUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_lavaworld" type="PurchaseUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_coin_doubler" type="PurchaseUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_music_bundle" type="PurchaseUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_music_sky_01" type="PurchaseUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_music_sky_03" type="PurchaseUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_music_sky_04" type="PurchaseUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_body_metal" type="PurchaseUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_horn_metal" type="PurchaseUnlock" unlocked_by_default="1"/>
  <U unlock_id="purchased_coins_forever" type="PurchaseUnlock" unlocked_by_default="0"/>
  <U unlock_id="purchased_gems_forever" type="PurchaseUnlock" unlocked_by_default="0"/>
</Unlockables>)";

// body_metal and horn_metal match the product ids of the two coin-priced parts in the catalogue,
// and the camp parts have no product there. wings_none has an empty asset_name.
inline const char* kFixtureParts = R"(<Parts>
  <P product_id="body_camp" type="Body" team="camp" theme_pack="camp"/>
  <P product_id="body_metal" type="Body" team="metal" theme_pack="metal"/>
  <P product_id="horn_camp" type="Horn" team="camp" theme_pack="camp"/>
  <P product_id="horn_metal" type="Horn" team="metal" theme_pack="metal"/>
  <P product_id="trail_camp" type="Trail" theme_pack="camp"/>
  <P product_id="mane_camp" type="Mane" theme_pack="camp"/>
  <P product_id="wings_none" type="Wings" theme_pack="camp" asset_name=""/>
</Parts>)";

// Deletes an application object through which the store code found the
// test's registry, profile, store manager and flow manager, none of which it
// deletes.
inline void ReleaseTestApplication(QirApplication*& app) {
    // The four pointers are cleared before the delete, so the destructor finds null instead of
    // objects that the test still owns and will delete itself. app must not be null on entry. It
    // is taken by reference so that the caller's pointer is null afterwards.
    app->m_flowControlManager = nullptr;
    app->m_storeManager = nullptr;
    app->m_gameProfile = nullptr;
    app->m_typeRegistry = nullptr;
    delete app;
    app = nullptr;
}

// The analytics records of a test, as "event <path> <name> <v>" and
// "revenue <path> <cents>" lines.
class RecordingAnalytics {
public:
    RecordingAnalytics() {
        QirAnalytics::RegisterStoreAds();  // as the application's start-up does
        NuvAnalytics::SetConfiguration("", false, "RevenueEvent");
        // The switch belongs to the whole process, not to this object. Two recorders alive at once
        // would share it, and the first one destroyed would end recording for both.
        NuvAnalyticsSink::SetRecording(true);
    }
    ~RecordingAnalytics() { NuvAnalyticsSink::SetRecording(false); }
    // Builds the lines afresh from the sink at each call, in the sink's order. Records of a kind
    // other than event or revenue are left out.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const NuvAnalyticsRecord& record : NuvAnalyticsSink::GetRecords()) {
            std::string path = record.Get("st1");
            // Levels that a record lacks are skipped without a gap: st1 "a" with st2 "b" gives
            // "a/b", and st1 "a" with only st3 "c" gives "a/c".
            for (const char* level : {"st2", "st3"})
                if (record.Has(level)) path += "/" + record.Get(level);
            if (record.kind == "event")
                lines.push_back("event " + path + " " + record.name + " " + record.Get("v"));
            else if (record.kind == "revenue")
                lines.push_back("revenue " + path + " " + std::to_string(record.amount));
        }
        return lines;
    }
};

// SetUp prepares files, prices and reachability but builds no store. Each test calls Open or
// OpenShippedStore itself, after any change to the prices or to gameList. Until then hub, profile
// and manager are null, so P and Unlocked can't be used.
class StoreManagerTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // mkdir makes a single level, so bundle must exist by now, which is why the base set-up
        // runs first. A failure here ends SetUp, and the test body is then not run.
        ASSERT_EQ(mkdir((bundle + "/progression").c_str(), 0755), 0);
        filetest::WriteText(bundle + "/progression/unlockables.xml", kFixtureUnlockables);
        filetest::WriteText(bundle + "/progression/customisations.xml", kFixtureParts);
        // These tables have a root element and no rows. OpenShippedStore later replaces ranks, but
        // goals, microgoals and achievements stay empty even there.
        for (const char* table : {"ranks", "goals", "microgoals", "achievements"})
            filetest::WriteText(bundle + "/progression/" + table + ".xml", "<Rows/>");
        WritePrices(kFixturePrices);
        // The list is static and outlives each test, so what the last test left is dropped before
        // the receiver is set. hubEvents needs no such step, being a new member for each test.
        s_events.clear();
        QirSystemEvents::SetReceiver(&RecordSystemEvent);
        SetReachable(true);
    }
    // The store goes first, while the reachability observer and the event receiver are still in
    // place. The remaining steps undo state outside the fixture object, which would otherwise
    // carry over into the next test.
    void TearDown() override {
        Close();
        QirReleaseReachabilityObserver();
        QirLinuxReachability::ClearMachineOverride();
        QirSystemEvents::SetReceiver(nullptr);
        ShowActivityIndicator(false, 0.55f);
        StoreTest::TearDown();
    }

    // The store over the shipped catalogue, sandbox prices and progression
    // tables.
    void OpenShippedStore() {
        // Files and prices are replaced before Open is called, so the objects it builds never
        // start from the fixture's own tables.
        for (const char* table : {"unlockables", "customisations", "ranks"})
            filetest::WriteText(
                bundle + "/progression/" + table + ".xml",
                filetest::ReadText(zovtest::SourcePath(std::string("data/progression/") + table + ".xml")));
        WritePrices(filetest::ReadText(zovtest::SourcePath("data/sandbox/price_table.json")));
        Open(filetest::ReadText(zovtest::SourcePath("data/definitions/product_catalogue.json")));
    }

    // Starts the record and the store; the catalogue comes as the server list
    // and the prices arrive before this returns (with a list that fails, this
    // returns once the failure is reported).
    void Open(const std::string& catalogue = FixtureCatalogue(), int listStatus = 200) {
        // Closing first lets a test call Open again to play a restart: the new objects use the
        // same player.prefs path. hubEvents, s_events and statusBarUpdates are not cleared, so
        // counts run on across the two openings.
        Close();
        // The reply is set up before the manager exists, so it is ready whenever the manager asks
        // for the list.
        server.Serve("/list.json", {listStatus, catalogue, true});
        // The objects are built in order of need, since each takes raw pointers to earlier ones:
        // hub, profile store, profile, manager. Close takes them down in reverse.
        hub.reset(new QirEventsManager(nullptr));
        profileStore.reset(new QirProfileStore(
            new QirLinuxRemoteNamedValueStorage((m_tmp.path() + "/player.prefs").c_str(), nullptr, "dev")));
        profileStore->SetEventsManager(hub.get());
        zovtest::RegisterGameProfileParts();
        profile.reset(new GameProfile(hub.get(), profileStore.get()));
        // Loading waits until the profile store has its hub and the profile has been built over
        // it.
        profileStore->Load();
        manager.reset(new QirStoreManager(
            nullptr, hub.get(), gameList ? NuvString() : NuvString(server.Url("/list.json").c_str())));
        // The manager and the profile are tied to each other, and the recorders attached, before
        // the first pump below, so nothing that arrives while pumping is missed.
        manager->SetGameProfile(profile.get());
        manager->GetHooks().updateStatusBar = [this] { ++statusBarUpdates; };
        profile->SetProductCatalogue(manager->GetCatalogue());
        // The hub keeps a pointer to this fixture. No handler is removed, because Close destroys
        // the hub while the fixture is still alive.
        hub->ProductPurchased.AddMethod(this, &StoreManagerTest::OnPurchased);
        hub->PurchaseFailed.AddMethod(this, &StoreManagerTest::OnFailed);
        hub->PurchaseCancelled.AddMethod(this, &StoreManagerTest::OnCancelled);
        hub->PurchaseStarted.AddMethod(this, &StoreManagerTest::OnStarted);
        // A request seen by the server does not mean that its reply has been handled, so ten more
        // turns are run to let the failure come through. IsCatalogueUpdated is not waited for on
        // this path.
        if (listStatus != 200) {
            ASSERT_TRUE(PumpUntil([this] { return server.Requests() > 0; }));
            Turns(10);
            return;
        }
        // A failed assertion returns from Open only. The calling test goes on unless it checks for
        // a fatal failure itself.
        ASSERT_TRUE(PumpUntil([this] { return manager->IsCatalogueUpdated(); }));
    }

    // The game goes: store first, the hub last.
    void Close() {
        // Resetting an empty pointer does nothing, so Close may run before the first Open and
        // again in TearDown after a test has closed the store itself.
        manager.reset();
        profile.reset();
        profileStore.reset();
        hub.reset();
    }

    QirStoreProduct* P(const char* id) { return manager->GetProduct(NuvString(id)); }
    bool Unlocked(const char* id) { return profile->GetUnlockManager()->IsUnlocked(NuvString(id)); }
    // rfind with position 0 matches only at the start of a line. After "purchased coins_small" and
    // "purchased coins_free", Count("purchased") is 2 and Count("purchased coins_small") is 1. An
    // id that begins another id would count both.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : hubEvents) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // Unlike Count, this compares the whole name.
    static int SystemEvents(const std::string& name) {
        int n = 0;
        for (const std::string& event : s_events) n += event == name ? 1 : 0;
        return n;
    }

    void OnPurchased(const NuvStoreProduct* p) { hubEvents.push_back("purchased " + Id(p)); }
    void OnFailed(const NuvStoreProduct* p) { hubEvents.push_back("failed " + Id(p)); }
    void OnCancelled(const NuvStoreProduct* p) { hubEvents.push_back("cancelled " + Id(p)); }
    void OnStarted(const NuvString& id) { hubEvents.push_back(std::string("started ") + id.c_str()); }
    // A null product is recorded as "(none)". The id is copied into the line, which therefore
    // stays valid after the store is closed.
    static std::string Id(const NuvStoreProduct* p) { return p ? p->m_productId.c_str() : "(none)"; }
    // Static, so that it can be passed as a receiver without an object, which is why it writes to
    // the static s_events.
    static void RecordSystemEvent(const NuvNamedValueList& event) {
        const NuvNamedValue* value = event.GetNamedValue("system_event");
        // An event without a system_event value, or with null text, is still recorded as an empty
        // string, so the number of events stays right.
        s_events.push_back(value && value->GetText() ? value->GetText() : "");
    }

    LoopbackServer server;
    // Read only while Open builds the manager, so it must be set beforehand.
    bool gameList = false;  // the game's own list address instead of the test server's
    // The shared observer over a machine state that the test sets.
    static void SetReachable(bool reachable) {
        // The flags are set before the observer is created and polled, so both steps find the new
        // state. A test may call this again midway to lose or regain the network.
        QirLinuxReachability::OverrideMachineFlags(reachable ? QirLinuxReachability::kReachable : 0);
        QirCreateReachabilityObserver();
        QirPollReachabilityObserver();
    }

    // Made with the fixture and so before SetUp, and destroyed after TearDown, so reports made
    // during Open and Close are recorded too.
    RecordingAnalytics analytics;
    int statusBarUpdates = 0;
    std::vector<std::string> hubEvents;
    static inline std::vector<std::string> s_events;
    // Declared in the order Open builds them. Members are destroyed in reverse, so the order
    // matches Close even if Close was not called.
    std::unique_ptr<QirEventsManager> hub;
    std::unique_ptr<QirProfileStore> profileStore;
    std::unique_ptr<GameProfile> profile;
    std::unique_ptr<QirStoreManager> manager;
};

}  // namespace storetest
