// The game store: what each product type grants, ownership and the product
// lists, purchases through the sandbox from the request to the saved record,
// the failure reports, restores and the payload queue.
#include "StoreManagerFixture.h"

#include "NuvIAPImpl.h"
#include "GoalDefinition.h"
#include "GoalTypes.h"
#include "NuvIAPSystemiOS.h"
#include "QirGoalFactory.h"
#include "ZovLogCapture.h"

using storetest::StoreManagerTest;

TEST_F(StoreManagerTest, GrantsFollowTheProductTypeAndRestoresPayOnlyAFirstGrant) {
    Open(storetest::FixtureCatalogue(storetest::kLastingCurrency));
    struct Case {
        const char* id;
        bool restoring;
        bool preOwned;  // its first unlock was set before the grant
        int coins;
        int premium;
        int statusBars;
        std::vector<const char*> unlocked;
    } cases[] = {
        {"coins_small", false, false, 2000, 0, 1, {}},
        // A restoring grant pays a coin product's currency only to a record
        // that has not had it; one that unlocks nothing counts as had.
        {"coins_small", true, false, 0, 0, 0, {}},
        {"coins_forever", true, false, 1000, 0, 1, {"purchased_coins_forever"}},
        {"coins_forever", false, false, 1000, 0, 1, {"purchased_coins_forever"}},
        {"coins_forever", true, true, 0, 0, 0, {"purchased_coins_forever"}},
        // Paid once already, the record is not paid again when its unlock is gone.
        {"coins_forever", true, false, 0, 0, 0, {"purchased_coins_forever"}},
        {"gems_forever", true, false, 0, 30, 0, {"purchased_gems_forever"}},
        {"gems_forever", true, true, 0, 0, 0, {"purchased_gems_forever"}},
        {"coins_free", false, false, 0, 0, 0, {"community"}},
        {"gems_small", false, false, 0, 25, 0, {}},
        {"music_sky_01", false, false, 500, 0, 1, {"purchased_music_sky_01", "music_sky_01"}},
        {"music_sky_01", false, true, 0, 0, 0, {"music_sky_01"}},
        {"music_sky_03", true, false, 0, 0, 0, {"purchased_music_sky_03"}},
        {"music_album", false, false, 1500, 0, 1, {"purchased_music_bundle", "purchased_music_sky_01"}},
        {"lavaworld", false, false, 0, 0, 0, {"lavaworld", "purchased_lavaworld"}},
        {"body_metal", false, false, 0, 0, 0, {"purchased_body_metal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.restoring ? " restoring" : "") + (c.preOwned ? " owned" : ""));
        profile->GetUnlockManager()->ResetToDefaults();
        QirStoreProduct* product = P(c.id);
        ASSERT_NE(product, nullptr);
        if (c.preOwned) profile->GetUnlockManager()->SetUnlocked(product->m_payloadUnlock[0], true);
        const int premium = profile->GetPremiumCurrency();
        statusBarUpdates = 0;
        profile->AddCurrency(7);  // not saved yet: the grant's save writes it
        const int coins = profile->GetCurrency();
        manager->GrantProduct(product, c.restoring);
        EXPECT_EQ(profile->GetCurrency() - coins, c.coins);
        EXPECT_EQ(profile->GetPremiumCurrency() - premium, c.premium);
        EXPECT_EQ(statusBarUpdates, c.statusBars);
        for (const char* id : c.unlocked) EXPECT_TRUE(Unlocked(id)) << id;
        EXPECT_EQ(profileStore->GetInt(NuvString("currency")), profile->GetCurrency());
        EXPECT_TRUE(manager->IsProductOwned(product->m_productId));
    }
    // The doubler comes with every grant that carries its unlock, restores too.
    for (bool restoring : {false, true}) {
        profile->SetCoinDoubler(false);
        manager->GrantProduct(P("coin_doubler"), restoring);
        EXPECT_TRUE(profile->HasCoinDoubler());
    }
}

// A lasting coin product without an unlock has no unlock to tell whether a
// record was paid its coins: the record's paid mark tells. Bought, it pays;
// the same record's restores, before and after a restart, pay nothing; a new
// record's first restore pays once. A record saved before the marks were
// kept (bought then, and paid at its purchase) is not paid again.
TEST_F(StoreManagerTest, ALastingCoinProductWithoutAnUnlockIsPaidOnceToEachRecord) {
    const std::string catalogue = storetest::FixtureCatalogue(
        R"(,{"product_id":"coins_plain","type":"CoinPurchase","cost_iap":"1","is_consumable":"false",)"
        R"("itunes_product_id":"coins_plain","payload_currency_value":"700"})");
    std::string prices = storetest::kFixturePrices;
    prices.insert(prices.find("{\"app_store_id\":\"body_metal\"}"),
                  R"({"app_store_id":"coins_plain","price":"4.99","currency_code":"USD"},)");
    WritePrices(prices);
    Open(catalogue);
    int coins = profile->GetCurrency();
    manager->PurchaseProduct(NuvString("coins_plain"));
    ASSERT_TRUE(PumpUntil([this] { return Count("purchased") == 1; }));
    EXPECT_EQ(profile->GetCurrency() - coins, 700);
    EXPECT_TRUE(profile->IsProductPaid(NuvString("coins_plain")));

    const std::string prefs = m_tmp.path() + "/player.prefs";
    struct Case {
        const char* what;
        std::function<void()> before;
        int paid;
    } cases[] = {
        {"the same record", [] {}, 0},
        {"the same record after a restart", [&] { Open(catalogue); }, 0},
        {"a new record",
         [&] {
             Close();
             unlink(prefs.c_str());
             Open(catalogue);
         },
         700},
        {"the new record again", [] {}, 0},
        {"a record saved before the marks were kept",
         [&] {
             profileStore->SetString(NuvString("iap_paid_products"), NuvString());
             profileStore->Save();
             Open(catalogue);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        coins = profile->GetCurrency();
        manager->RestorePurchases();
        ASSERT_TRUE(PumpUntil([] { return !IsActivityIndicatorShown(); }));
        Turns(3);
        EXPECT_EQ(profile->GetCurrency() - coins, c.paid);
    }
    EXPECT_FALSE(profile->KeepsPaidMarks());
}

TEST_F(StoreManagerTest, OwnershipPrerequisitesAndProductLists) {
    Open();
    EXPECT_TRUE(manager->IsProductOwned(NuvString("coins_small")));  // no first unlock: always owned
    EXPECT_FALSE(manager->IsProductOwned(NuvString("lavaworld")));
    EXPECT_TRUE(manager->IsProductOwned(NuvString("horn_metal")));  // unlocked by default
    EXPECT_FALSE(manager->IsPrerequisiteMet(NuvString("body_metal")));
    EXPECT_TRUE(manager->IsPrerequisiteMet(NuvString("horn_metal")));
    manager->SetProductNew(NuvString("body_metal"), true);
    EXPECT_TRUE(manager->IsProductNew(NuvString("body_metal")));
    EXPECT_FALSE(manager->IsProductNew(NuvString("horn_metal")));  // no prerequisite
    EXPECT_EQ(manager->FindProductByUnlockPrerequisite(NuvString("body_metal")), P("body_metal"));

    auto ids = [](const NuvVector<QirStoreProduct*>& products) {
        std::string text;
        for (const QirStoreProduct* p : products) text += std::string(p->m_productId.c_str()) + " ";
        return text;
    };
    NuvVector<QirStoreProduct*> list;
    manager->GetCurrencyProducts(list);
    EXPECT_EQ(ids(list), "coins_small coins_free gems_small ");  // never the doubler
    manager->GetCurrencyProducts(list);
    EXPECT_EQ(list.size(), 6u);  // appended, not replaced
    list.clear();
    manager->GetMusicProducts(list);
    manager->GetAlbumProducts(list);  // a promotion text is not an album type
    manager->GetUnicornProducts(list);
    EXPECT_EQ(ids(list), "music_sky_01 music_sky_03 music_sky_04 body_metal horn_metal ");

    // A category seen is kept seen at once, for the next start to read.
    EXPECT_TRUE(manager->CategoryContainsNewProduct(NuvString("coins")));
    manager->ViewedCategoryProducts(NuvString("coins"));
    EXPECT_FALSE(manager->CategoryContainsNewProduct(NuvString("coins")));
    EXPECT_NE(
        SavedCatalogue().find(R"({"product_id":"coins_small","is_unlocked":"false","has_payload":"false",)"
                              R"("is_downloaded":"false","is_new":"false")"),
        std::string::npos)
        << SavedCatalogue();
}

TEST_F(StoreManagerTest, CoinPackBoughtThroughTheSandboxIsGrantedAndSavedOnce) {
    Open();
    const int coins = profile->GetCurrency();
    s_events.clear();
    manager->PurchaseProduct(NuvString("coins_small"));
    EXPECT_TRUE(IsActivityIndicatorShown());
    ASSERT_TRUE(PumpUntil([this] { return Count("purchased") > 0; }));
    Turns(3);
    EXPECT_EQ(profile->GetCurrency(), coins + 2000);
    EXPECT_EQ(hubEvents, (std::vector<std::string>{"started com.t.coins", "purchased coins_small"}));
    EXPECT_EQ(analytics.Lines(),
              (std::vector<std::string>{"event iap/purchases coins_small 99", "revenue iap/purchases 99"}));
    EXPECT_EQ(SystemEvents("store_product_purchased"), 1);
    EXPECT_GE(SystemEvents("store_updated"), 1);
    EXPECT_FALSE(IsActivityIndicatorShown());

    // The platform delivers the finished transaction again: nothing more.
    const NuvSandboxTransaction bought = NuvSandboxPaymentQueue::Default().GetLedger().back();
    ASSERT_TRUE(bought.finished);
    NuvIAPImpl observer(manager->GetStore()->GetIAPSystem());
    observer.OnTransactionsUpdated({bought});
    Turns(2);
    EXPECT_EQ(Count("purchased"), 1);
    EXPECT_EQ(profile->GetCurrency(), coins + 2000);

    // The coins outlive a restart of the game.
    profile->Save();
    Open();
    EXPECT_EQ(profile->GetCurrency(), coins + 2000);
}

// A server list that cannot be fetched prices nothing: a purchase is refused
// (and says the store cannot be reached) until the list comes with the
// network. Every product that is not download-only is then priced, the
// coin-priced ones too, each known to the price table.
TEST_F(StoreManagerTest, WithoutTheServerListNothingSellsUntilTheListComes) {
    WriteSavedCatalogue(storetest::FixtureCatalogue());
    Open(storetest::FixtureCatalogue(), 404);
    EXPECT_FALSE(manager->GetStore()->HasServerList());
    EXPECT_FALSE(manager->IsCatalogueUpdated());
    const int coins = profile->GetCurrency();
    manager->PurchaseProduct(NuvString("coins_small"));
    Turns(3);
    EXPECT_EQ(hubEvents, (std::vector<std::string>{"started com.t.coins", "failed coins_small"}));
    EXPECT_EQ(profile->GetCurrency(), coins);

    // The network comes back: the list is fetched once more, merged and priced.
    zovtest::LogCapture log;
    server.Serve("/list.json", {200, storetest::FixtureCatalogue(), true});
    hub->NetworkReachabilityChanged.Fire();
    ASSERT_TRUE(PumpUntil([this] { return manager->IsCatalogueUpdated(); }));
    EXPECT_TRUE(log.Contains("NuvIAPProductCatalogue::UpdatedFromServer body_metal"));
    EXPECT_FALSE(log.Contains("is an invalid product ID"));
    manager->PurchaseProduct(NuvString("coins_small"));
    ASSERT_TRUE(PumpUntil([this] { return Count("purchased") > 0; }));
    EXPECT_EQ(profile->GetCurrency(), coins + 2000);
}

TEST_F(StoreManagerTest, RefusedAndFailedPurchasesAreReported) {
    WriteConfig(
        R"({"outcomes":{"lavaworld":{"outcome":"cancel"},"music_sky_03":{"outcome":"fail","message":"x"},)"
        R"("coin_doubler":{"outcome":"defer"}}})");
    Open();
    struct Case {
        const char* id;
        std::vector<std::string> events;
    } cases[] = {
        {"nothing_here", {"started nothing_here", "failed (none)"}},
        {"lavaworld", {"started lavaworld", "cancelled lavaworld"}},
        {"music_sky_03", {"started music_sky_03", "failed music_sky_03"}},
        {"horn_metal", {"started horn_metal", "failed horn_metal"}},  // already owned
        {"coin_doubler", {"started coin_doubler"}},                   // waits for an approval
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        hubEvents.clear();
        manager->PurchaseProduct(NuvString(c.id));
        Turns(3);
        EXPECT_EQ(hubEvents, c.events);
        EXPECT_FALSE(IsActivityIndicatorShown());
    }
    EXPECT_FALSE(Unlocked("lavaworld"));
    EXPECT_FALSE(Unlocked("purchased_music_sky_03"));
}

// A restore on another device gives back what was bought: unlocks, the
// doubler, a coin product's coins (once), but not a track's reward.
// Buying what is owned opens no payment: the store answers "already owned"
// and grants it again as a restore, so a record that lost it gets it back
// (a coin product's coins once, a track's unlocks without its reward), and a
// record that has it gets nothing more.
TEST_F(StoreManagerTest, BuyingWhatIsOwnedIsAnsweredAlreadyOwnedAndGrantedAsARestore) {
    const std::string catalogue = storetest::FixtureCatalogue(storetest::kLastingCurrency);
    Open(catalogue);
    for (const char* id : {"coins_forever", "music_sky_01"}) manager->PurchaseProduct(NuvString(id));
    ASSERT_TRUE(PumpUntil([this] { return Count("purchased") == 2; }));
    const size_t payments = NuvSandboxPaymentQueue::Default().GetLedger().size();
    // The player's record is lost; the store's catalogue is kept.
    Close();
    unlink((m_tmp.path() + "/player.prefs").c_str());
    Open(catalogue);
    struct Case {
        std::string id;
        int coins;
    } cases[] = {{"coins_forever", 1000}, {"coins_forever", 0}, {"music_sky_01", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        hubEvents.clear();
        const int coins = profile->GetCurrency();
        manager->PurchaseProduct(NuvString(c.id.c_str()));
        Turns(3);
        EXPECT_EQ(hubEvents, (std::vector<std::string>{"started " + c.id, "failed " + c.id}));
        EXPECT_EQ(profile->GetCurrency() - coins, c.coins);
        EXPECT_FALSE(IsActivityIndicatorShown());
    }
    EXPECT_TRUE(Unlocked("purchased_music_sky_01"));
    EXPECT_TRUE(Unlocked("purchased_coins_forever"));
    EXPECT_EQ(NuvSandboxPaymentQueue::Default().GetLedger().size(), payments);
    EXPECT_TRUE(NuvSandboxPaymentQueue::Default().GetPendingConfirmations().empty());
}

// The lava world is sold as two products granting the same unlock: bought
// through either, the other is shown owned and opens no payment, also after
// a restart.
class SameUnlockTest : public StoreManagerTest {
protected:
    void BuyThenOfferTheOther(const char* bought, const char* other) {
        OpenShippedStore();
        EXPECT_FALSE(manager->NoteOwnedThroughUnlock(P(other)));
        manager->PurchaseProduct(NuvString(bought));
        ASSERT_TRUE(PumpUntil([this] { return Count("purchased") == 1; }));
        const size_t payments = NuvSandboxPaymentQueue::Default().GetLedger().size();
        for (int restart = 0; restart < 2; ++restart) {
            SCOPED_TRACE(restart ? "after a restart" : "at once");
            if (restart) OpenShippedStore();
            hubEvents.clear();
            manager->PurchaseProduct(NuvString(other));
            Turns(3);
            EXPECT_EQ(Count("purchased"), 0);
            EXPECT_EQ(Count("failed"), 1);
            EXPECT_TRUE(P(other)->m_isUnlocked);
            EXPECT_EQ(NuvSandboxPaymentQueue::Default().GetLedger().size(), payments);
            EXPECT_TRUE(NuvSandboxPaymentQueue::Default().GetPendingConfirmations().empty());
        }
    }
};

TEST_F(SameUnlockTest, TheWorldBoughtOnTheWorldSelectIsNotSoldAgainInTheStore) {
    BuyThenOfferTheOther("feature_lava_world", "lavaworld");
}

TEST_F(SameUnlockTest, TheWorldBoughtInTheStoreIsNotSoldAgainOnTheWorldSelect) {
    BuyThenOfferTheOther("lavaworld", "feature_lava_world");
}

TEST_F(StoreManagerTest, RestoreGrantsUnlocksAndACoinProductsCoinsOnce) {
    const std::string catalogue = storetest::FixtureCatalogue(storetest::kLastingCurrency);
    {
        Open(catalogue);
        for (const char* id : {"music_sky_01", "coin_doubler", "lavaworld", "coins_forever"})
            manager->PurchaseProduct(NuvString(id));
        ASSERT_TRUE(PumpUntil([this] { return Count("purchased") == 4; }));
    }
    // Another device: nothing unlocked, the catalogue as shipped; the
    // sandbox still knows the purchases.
    Close();
    unlink((m_tmp.path() + "/player.prefs").c_str());
    unlink((docs + "/product_catalogue.json").c_str());
    hubEvents.clear();
    Open(catalogue);
    ASSERT_FALSE(Unlocked("purchased_lavaworld"));
    const int coins = profile->GetCurrency();
    SetReachable(false);
    manager->RestorePurchases();  // offline: nothing happens
    EXPECT_FALSE(IsActivityIndicatorShown());
    SetReachable(true);
    manager->RestorePurchases();
    EXPECT_TRUE(IsActivityIndicatorShown());
    ASSERT_TRUE(PumpUntil([this] { return Unlocked("purchased_lavaworld"); }));
    Turns(2);
    EXPECT_TRUE(Unlocked("music_sky_01"));
    EXPECT_TRUE(Unlocked("purchased_coins_forever"));
    EXPECT_TRUE(profile->HasCoinDoubler());
    EXPECT_EQ(profile->GetCurrency(), coins + 1000);  // the track's reward was paid on the first device
    EXPECT_TRUE(hubEvents.empty());
    EXPECT_FALSE(IsActivityIndicatorShown());
    // Restored again: this record has it all already.
    manager->RestorePurchases();
    ASSERT_TRUE(PumpUntil([] { return !IsActivityIndicatorShown(); }));
    Turns(3);
    EXPECT_EQ(profile->GetCurrency(), coins + 1000);

    // A restore that finds nothing still closes the spinner.
    ShowActivityIndicator(true, 0.55f);
    manager->OnRestoreFinished(0);
    EXPECT_FALSE(IsActivityIndicatorShown());
}

// Whatever a restore brings back, its popup and spinner end with it; only a
// bundle's track downloads (queued by the restore) keep them, until their
// own end. The sandbox ledger holds what was bought before.
TEST_F(StoreManagerTest, EveryRestoreEndsItsWaitUnlessDownloadsRemain) {
    const std::string payload =
        R"("has_payload":"true","payload_destination_path":"music/x","payload_server_path":")";
    // The bundle's tracks fetched from the server (404) in the last case.
    std::string fetched;
    for (const char* id : {"music_sky_03", "music_sky_04"})
        fetched += "," + storetest::Product(id, "MusicPurchase",
                                            payload + server.Url(std::string("/") + id) +
                                                R"(","game_resourceset_name":"set_)" + id + "\"");
    struct Case {
        const char* what;
        std::vector<const char*> bought;
        const char* restore;   // the sandbox's restore answer
        std::string extra;     // catalogue records
        const char* unlocked;  // what the restore brings back (null: nothing)
    } cases[] = {
        {"a track", {"music_sky_01"}, "approve", "", "purchased_music_sky_01"},
        {"a track and a world", {"music_sky_01", "lavaworld"}, "approve", "", "purchased_lavaworld"},
        {"nothing", {}, "approve", "", nullptr},
        {"a failure", {"music_sky_01"}, "fail", "", nullptr},
        {"a cancel", {"music_sky_01"}, "cancel", "", nullptr},
        {"a bundle with nothing to fetch", {"music_album"}, "approve", "", "purchased_music_bundle"},
        {"a bundle whose tracks download", {"music_album"}, "approve", fetched, "purchased_music_bundle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Close();
        for (const char* file : {"/sandbox_payment_ledger.json", "/product_catalogue.json"})
            unlink((docs + file).c_str());
        unlink((m_tmp.path() + "/player.prefs").c_str());
        WriteConfig(R"({"restore":{"outcome":"approve"}})");
        NuvSandboxPaymentQueue::Default().Reset();
        Open(storetest::FixtureCatalogue(c.extra));
        hubEvents.clear();
        for (const char* id : c.bought) manager->PurchaseProduct(NuvString(id));
        ASSERT_TRUE(PumpUntil([&] { return Count("purchased") == int(c.bought.size()); }));
        // Another device (nothing unlocked) restores.
        Close();
        unlink((m_tmp.path() + "/player.prefs").c_str());
        unlink((docs + "/product_catalogue.json").c_str());
        WriteConfig(std::string(R"({"restore":{"outcome":")") + c.restore + R"("}})");
        NuvSandboxPaymentQueue::Default().Reset();
        Open(storetest::FixtureCatalogue(c.extra));
        const int before = server.Requests();
        manager->RestorePurchases();
        EXPECT_TRUE(IsActivityIndicatorShown());
        // A wait that still has work shows it; none waits on nothing.
        auto busy = [this] {
            return manager->IsPayloadDownloadBusy() || !manager->GetPayloadQueue().empty();
        };
        bool hiddenEarly = false;
        EXPECT_TRUE(PumpUntil([&] {
            hiddenEarly = hiddenEarly || (busy() && !IsActivityIndicatorShown());
            return !IsActivityIndicatorShown();
        })) << "downloads left: "
            << busy();
        EXPECT_FALSE(hiddenEarly) << "the spinner went before the downloads";
        Turns(3);
        EXPECT_FALSE(IsActivityIndicatorShown());
        EXPECT_FALSE(busy());
        if (c.unlocked) {
            EXPECT_TRUE(Unlocked(c.unlocked));
        }
        if (!c.extra.empty()) {
            EXPECT_EQ(server.Requests() - before, 2) << "the spinner outlived the downloads";
        }
    }
}

// A purchase or a download that has nothing to fetch, or cannot start its
// download, ends its wait; the payload queue is never left busy.
TEST_F(StoreManagerTest, MusicWaitsEndWhenNothingIsToBeFetched) {
    // sky_03 names a set and a payload with no address.
    Open(storetest::FixtureCatalogue(
        "," + storetest::Product("music_sky_03", "MusicPurchase",
                                 R"("has_payload":"true","game_resourceset_name":"s3")")));
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"a track without a payload bought", [this] { manager->PurchaseProduct(NuvString("music_sky_04")); }},
        {"a bundle bought", [this] { manager->PurchaseProduct(NuvString("music_album")); }},
        {"a track with no address bought", [this] { manager->PurchaseProduct(NuvString("music_sky_03")); }},
        {"a track without a payload downloaded",
         [this] { manager->DownloadPayload(NuvString("music_sky_01")); }},
        {"a track with no address downloaded",
         [this] { manager->DownloadPayload(NuvString("music_sky_03")); }},
        {"an unknown product downloaded", [this] { manager->DownloadPayload(NuvString("no_such")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowActivityIndicator(true, 0.55f);  // as the music store's popup comes
        hubEvents.clear();
        c.act();
        PumpUntil([] { return !IsActivityIndicatorShown(); }, 2000);
        EXPECT_FALSE(IsActivityIndicatorShown());
        EXPECT_FALSE(manager->IsPayloadDownloadBusy());
        EXPECT_TRUE(manager->GetPayloadQueue().empty());
    }
}

TEST_F(StoreManagerTest, MusicBundleQueuesOneDownloadPerTrackWithAPayload) {
    // Two bundle tracks carry a payload (one of them without a game set); the
    // server answers every payload with 404.
    const std::string payload =
        R"("has_payload":"true","payload_destination_path":"music/x","payload_server_path":")";
    std::string extra;
    for (const char* id : {"music_sky_03", "music_sky_04"})
        extra += "," + storetest::Product(std::string(id) + "", "MusicPurchase",
                                          payload + server.Url(std::string("/") + id) +
                                              R"(","game_resourceset_name":"set_)" + id + "\"");
    // Later records of the same id add their members to the first.
    extra += "," + storetest::Product("music_sky_01", "MusicPurchase", payload + server.Url("/a") + "\"");
    Open(storetest::FixtureCatalogue(extra));
    const int before = server.Requests();
    manager->PurchaseProduct(NuvString("music_album"));
    ASSERT_TRUE(PumpUntil([this] { return Count("purchased") == 1; }));
    EXPECT_TRUE(manager->IsPayloadDownloadBusy() || !manager->GetPayloadQueue().empty());
    EXPECT_TRUE(IsActivityIndicatorShown());  // held for the downloads
    ASSERT_TRUE(PumpUntil(
        [this] { return !manager->IsPayloadDownloadBusy() && manager->GetPayloadQueue().empty(); }));
    Turns(3);
    EXPECT_EQ(server.Requests() - before, 2);  // sky_03 and sky_04; sky_01 names no game set
    EXPECT_FALSE(IsActivityIndicatorShown());
}

TEST_F(StoreManagerTest, ShippedCatalogueSellsAndRestoresEveryAppStoreProductType) {
    OpenShippedStore();
    ASSERT_GT(manager->GetStore()->GetProductCount(), 40);
    for (int i = 0; i < manager->GetStore()->GetProductCount(); ++i) {
        const NuvStoreProduct* p = manager->GetStore()->GetProductAt(i);
        if (!p->m_isConsumable) {
            EXPECT_FALSE(P(p->m_productId.c_str())->m_payloadUnlock[0].empty()) << p->m_productId.c_str();
        }
    }
    const char* const bought[] = {"coin_pack_1", "premium_coin_pack_1", "coin_doubler", "feature_fourth_wish",
                                  "lavaworld",   "music_sky_01",        "music_album"};
    const int coins = profile->GetCurrency(), premium = profile->GetPremiumCurrency();
    for (const char* id : bought) manager->PurchaseProduct(NuvString(id));
    ASSERT_TRUE(PumpUntil([this] { return Count("purchased") == 7; }));
    EXPECT_EQ(Count("failed"), 0);
    EXPECT_GT(profile->GetCurrency(), coins);
    EXPECT_GT(profile->GetPremiumCurrency(), premium);
    for (const char* id : {"purchased_coin_doubler", "feature_fourth_wish", "lavaworld",
                           "purchased_lavaworld", "purchased_music_sky_01", "purchased_music_bundle"})
        EXPECT_TRUE(Unlocked(id)) << id;

    // Another device restores every non-consumable.
    Close();
    unlink((m_tmp.path() + "/player.prefs").c_str());
    unlink((docs + "/product_catalogue.json").c_str());
    Open(filetest::ReadText(zovtest::SourcePath("data/definitions/product_catalogue.json")));
    manager->RestorePurchases();
    ASSERT_TRUE(PumpUntil([this] { return Unlocked("purchased_music_bundle"); }));
    Turns(2);
    for (const char* id :
         {"purchased_coin_doubler", "feature_fourth_wish", "purchased_lavaworld", "purchased_music_sky_01"})
        EXPECT_TRUE(Unlocked(id)) << id;
    EXPECT_TRUE(profile->HasCoinDoubler());
}

// Nothing sold for money is owned before it is paid for, and a "buy boost"
// goal names its boost by the catalogue's key, wrapped once.
TEST_F(StoreManagerTest, ShippedPaidProductsStartUnownedAndBoostGoalsNameThemOnce) {
    OpenShippedStore();
    for (int i = 0; i < manager->GetStore()->GetProductCount(); ++i) {
        const QirStoreProduct* p = P(manager->GetStore()->GetProductAt(i)->m_productId.c_str());
        if (p->IsSoldThroughAppStore() && !p->m_isConsumable) {
            EXPECT_FALSE(manager->IsProductOwned(p->m_productId)) << p->m_productId.c_str();
        }
    }
    QirGoalFactory factory;
    RegisterGoalInstancers(factory);
    GoalDefinition definition;
    definition.type = "BuyBoost";
    definition.typeModifier = "boost_vacuum";
    std::unique_ptr<QirGoal> goal(factory.CreateGoal(&definition, hub.get(), 1));
    ASSERT_TRUE(goal);
    goal->SetProfile(profile.get());
    for (const NuvString& title : {goal->GetTitle(), goal->GetShortTitle()}) {
        EXPECT_EQ(std::string(title.c_str()).find("[ID_["), std::string::npos) << title.c_str();
    }
}

// A restored product that is not music closes the store popups at once; a
// track or album keeps them for the downloads that may follow (the restore's
// end closes them when none does).
TEST_F(StoreManagerTest, ARestoredProductClosesTheStorePopupsUnlessItIsMusic) {
    Open();
    struct Case {
        const char* id;
        bool spinnerStays;
    };
    for (const Case& c : std::vector<Case>{
             {"lavaworld", false}, {"coin_doubler", false}, {"music_sky_01", true}, {"music_album", true}}) {
        SCOPED_TRACE(c.id);
        ShowActivityIndicator(true, 0.55f);
        manager->OnRestoreCompleted(P(c.id));
        EXPECT_EQ(IsActivityIndicatorShown(), c.spinnerStays);
    }
}

// The store art's queue passes over a store payload with nothing to fetch
// (refused without a report) to the next one, and each store payload
// installed saves the catalogue.
TEST_F(StoreManagerTest, StoreArtQueuePassesOverAnEmptyPayloadAndSavesEachInstall) {
    server.Serve("/art.zip", {200, storetest::MakeZip({{"icon.txt", "art"}}), true});
    const std::string extra =
        "," + storetest::Product("art_empty", "CoinPurchase", R"("has_store_payload":"true")") + "," +
        storetest::Product("art_ok", "CoinPurchase",
                           R"("has_store_payload":"true","store_payload_destination_path":"art/ok",)"
                           R"("store_payload_server_path":")" +
                               server.Url("/art.zip") + "\"");
    zovtest::LogCapture log;
    Open(storetest::FixtureCatalogue(extra));
    ASSERT_TRUE(PumpUntil([this] { return P("art_ok")->m_storePayload.m_isDownloaded; }));
    Turns(3);
    EXPECT_EQ(filetest::ReadText(docs + "/art/ok/icon.txt"), "art");
    EXPECT_FALSE(P("art_empty")->m_storePayload.m_isDownloaded);
    EXPECT_EQ(log.Count("NuvStore::SaveProductCatalogueToDisk() finished."), 2);  // priced, then the art
}
