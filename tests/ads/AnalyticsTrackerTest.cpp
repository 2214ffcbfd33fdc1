// The game's analytics trackers: team choices with the leader rule, the
// start-up load time, the upsell windows before a purchase, the first purchase
// and deaths outside a game.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameProfileParts.h"
#include "GameProfile.h"
#include "NuvAnalyticsSink.h"
#include "NuvPlatformFolders.h"
#include "QirAnalytics.h"
#include "NuvUINode.h"
#include "QirEventsManager.h"
#include "QirStoreProduct.h"
#include "ZOV2AnalyticsEventTracker.h"
#include "ZOV2AnalyticsIAPTriggers.h"

namespace {

// These tests mostly fire events on a QirEventsManager and read what the trackers logged from the
// sink's recording. ZOV2AnalyticsEventTracker gets the hub through Start, while
// ZOV2AnalyticsIAPTriggers takes it in its constructor and the profile through SetProfile. Clear
// empties the recording between steps, so that Events returns just what the next fire caused.
// Logged is a record flattened for comparison: the path levels joined by slashes, the event's
// name, and v as text.
struct Logged {
    std::string path;
    std::string name;
    std::string value;
};

class AnalyticsTrackerTest : public ::testing::Test {
protected:
    void SetUp() override { NuvAnalyticsSink::SetRecording(true); }
    void TearDown() override {
        // The score source is static, so a lambda set by a test would otherwise still answer in
        // later ones.
        ZOV2AnalyticsEventTracker::SetTeamScoreSource(nullptr);
        NuvAnalyticsSink::SetRecording(false);
    }

    static std::vector<Logged> Events() {
        std::vector<Logged> out;
        for (const NuvAnalyticsRecord& r : NuvAnalyticsSink::GetRecords()) {
            // Records of other kinds are left out, so the counts in the tests speak of custom
            // events alone.
            if (r.kind != "event") continue;
            // Puts the path back together from its levels: "iap", "pre_purchase_actions" and
            // "coins_button" become "iap/pre_purchase_actions/coins_button".
            std::string path = r.Get("st1");
            for (const char* level : {"st2", "st3"})
                if (r.Has(level)) path += "/" + r.Get(level);
            out.push_back({path, r.name, r.Get("v")});
        }
        return out;
    }
    static void Clear() {
        // Switching the recording off and on again is how the list is emptied; the tests rely on
        // it starting from nothing.
        NuvAnalyticsSink::SetRecording(false);
        NuvAnalyticsSink::SetRecording(true);
    }
    static std::unique_ptr<NuvUINode> Window(const char* name) {
        auto node = std::make_unique<NuvUINode>();
        node->SetNodeName(NuvString(name));
        return node;
    }
    static std::unique_ptr<NuvStoreProduct> Product(const char* id, const char* type) {
        std::unique_ptr<NuvStoreProduct> product(CreateQirStoreProduct(nullptr, nullptr, NuvString(id)));
        // The type is set by hand on the concrete class, because the upsell rows depend on it. The
        // cast holds only as long as CreateQirStoreProduct makes a QirStoreProduct.
        static_cast<QirStoreProduct*>(product.get())->m_type = type;
        return product;
    }

    // A fixture member, so it outlives the trackers that the test bodies create and attach to it.
    QirEventsManager m_hub{nullptr};
};

TEST_F(AnalyticsTrackerTest, TeamChangesFollowTheLeaderRule) {
    struct Case {
        int from, to, score0, score1;
        const char* event;  // nullptr: nothing logged
        const char* value;
    };
    // Team 0 is rainbow, 1 is inferno and 2 is no team, so coming from 2 is a join and is logged
    // with 1. A change is logged with 1 when the new team clearly leads: at 300 to 700 team 1
    // holds 70 %, so a change to inferno gives 1, and at 700 to 300 it gives 0. Staying in a team
    // or leaving for none logs nothing.
    const Case cases[] = {
        {2, 1, 0, 0, "join_inferno", "1"},
        {2, 0, 0, 0, "join_rainbow", "1"},
        {0, 1, 700, 300, "change_to_inferno", "0"},
        {0, 1, 300, 700, "change_to_inferno", "1"},
        {0, 1, 500, 500, "change_to_inferno", "0"},
        {1, 0, 700, 300, "change_to_rainbow", "1"},
        {1, 0, 0, 0, "change_to_rainbow", "0"},
        {1, 1, 300, 700, nullptr, ""},
        {0, 2, 700, 300, nullptr, ""},
    };
    ZOV2AnalyticsEventTracker tracker;
    tracker.Start(&m_hub);
    for (const Case& c : cases) {
        // The row is captured by value, since the source stays set after the loop has ended, until
        // TearDown removes it.
        ZOV2AnalyticsEventTracker::SetTeamScoreSource([c](int& a, int& b) {
            a = c.score0;
            b = c.score1;
            return true;
        });
        Clear();
        m_hub.TeamChanged.Fire(c.from, c.to);
        const std::vector<Logged> events = Events();
        const std::string what = std::to_string(c.from) + "->" + std::to_string(c.to);
        if (!c.event) {
            EXPECT_TRUE(events.empty()) << what;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << what;
        EXPECT_EQ(events[0].path, "teams") << what;
        EXPECT_EQ(events[0].name, c.event) << what;
        EXPECT_EQ(events[0].value, c.value) << what;
    }
    // The share is strictly above 60 % or below 40 %: exactly 60 % or 40 % is no clear leader.
    struct Share {
        int64_t team0, team1;
        int leader;
    };
    // 2 to 3 is exactly 40 % for team 0 and so gives 2, which checks the bounds on a small total
    // too. 0 to 0 has no total to take a share of and must also give 2.
    const Share shares[] = {{600, 400, 2}, {601, 399, 0}, {400, 600, 2}, {399, 601, 1},
                            {2, 3, 2},     {0, 1, 1},     {0, 0, 2}};
    for (const Share& c : shares)
        EXPECT_EQ(ZOV2AnalyticsEventTracker::LeadingTeam(c.team0, c.team1), c.leader)
            << c.team0 << " to " << c.team1;
}

TEST_F(AnalyticsTrackerTest, LoadIsLoggedOnceAtTheFirstMainMenu) {
    ZOV2AnalyticsEventTracker tracker;
    tracker.Start(&m_hub);
    // Start itself logs the beginning of the load, before any window has been shown.
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].name, "game_load_start");
    Clear();
    const auto loading = Window("LoadingScreen");
    const auto menu = Window("MainMenu");
    m_hub.CurrentWindowChanged.Fire(loading.get());
    // The hub can report that no window is current, so the tracker must cope with null before it
    // looks at a name.
    m_hub.CurrentWindowChanged.Fire(nullptr);
    EXPECT_TRUE(Events().empty());
    m_hub.CurrentWindowChanged.Fire(menu.get());
    m_hub.CurrentWindowChanged.Fire(menu.get());
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].path, "game_load");
    EXPECT_EQ(Events()[0].name, "game_load_complete");
    // The start time is expected below zero once the load has been logged.
    EXPECT_LT(tracker.GetLoadStartTime(), 0.0f);
    // A tracker that stopped listens to nothing.
    tracker.Stop();
    Clear();
    // A running tracker would log "join_inferno" for this change, so the empty list shows that
    // Stop took effect.
    m_hub.TeamChanged.Fire(2, 1);
    EXPECT_TRUE(Events().empty());
}

TEST_F(AnalyticsTrackerTest, DeathOutsideAGameLogsNothing) {
    ZOV2AnalyticsEventTracker tracker;
    tracker.Start(&m_hub);
    // Drops the load event that Start has just logged, which would fail the check for an empty
    // list.
    Clear();
    m_hub.WishEndedByFall.Fire();
    m_hub.WishEndedByGiantLaser.Fire();
    EXPECT_TRUE(Events().empty());
}

TEST_F(AnalyticsTrackerTest, MeasurementPackagesAreSetUp) {
    ZOV2AnalyticsEventTracker tracker;
    // Start is not called: the packages must be set up once the tracker is constructed.
    const QirAnalyticsProviderVesk& vesk = tracker.GetMeasurement();
    EXPECT_EQ(vesk.GetAudience().publisherSecret, "f2664fad2ec1c477f23a777d3dea2f23");
    EXPECT_EQ(vesk.GetAudience().appName, "ZOV2 IOS");
    EXPECT_EQ(vesk.GetAudience().customerId.length(), 7);
    EXPECT_TRUE(vesk.GetMarketing().offlineTracking);
    EXPECT_EQ(vesk.GetMarketing().contextData.at("appName"), "ZOV2");
}

TEST_F(AnalyticsTrackerTest, UpsellWindowsBeforeAPurchase) {
    struct Case {
        std::vector<const char*> windows;  // "" fires a null window
        const char* product;
        const char* type;
        const char* path;  // nullptr: no trigger event
    };
    // PopupNotEnoughCoins wins over PopupCurrency whichever came first. A null window after the
    // popup forgets it, so that row expects no event. Coin and feature purchases can carry a
    // trigger, a consumable can't, and other popups such as the settings don't count.
    const Case cases[] = {
        {{"PopupNotEnoughCoins"},
         "coin_pack_2",
         "CoinPurchase",
         "iap/pre_purchase_actions/upsell_popup_trigger"},
        {{"PopupCurrency"}, "coin_pack_2", "CoinPurchase", "iap/pre_purchase_actions/coins_button"},
        {{"PopupCurrency", "PopupNotEnoughCoins"},
         "coin_pack_1",
         "CoinPurchase",
         "iap/pre_purchase_actions/upsell_popup_trigger"},
        {{"PopupNotEnoughCoins", "PopupCurrency"},
         "coin_pack_1",
         "CoinPurchase",
         "iap/pre_purchase_actions/upsell_popup_trigger"},
        {{"PopupCurrency"},
         "feature_fourth_wish",
         "FeaturePurchase",
         "iap/pre_purchase_actions/coins_button"},
        {{"PopupCurrency", ""}, "coin_pack_2", "CoinPurchase", nullptr},
        {{"PopupCurrency"}, "boost_vacuum", "ConsumablePurchase", nullptr},
        {{"PopupSettings"}, "coin_pack_2", "CoinPurchase", nullptr},
    };
    zovtest::RegisterGameProfileParts();
    GameProfile profile(nullptr, nullptr);
    // Marks the profile as having bought before; otherwise the first row would also log the first
    // purchase and have two events instead of one.
    profile.SetHasPurchasedProduct(true);
    ZOV2AnalyticsIAPTriggers triggers(&m_hub);
    triggers.SetProfile(&profile);
    for (const Case& c : cases) {
        const std::string what = std::string(c.product) + " after " + c.windows.front();
        Clear();
        // Keeps the windows alive until the purchase has been fired, so no pointer handed to the
        // hub goes stale in between.
        std::vector<std::unique_ptr<NuvUINode>> nodes;
        for (const char* name : c.windows) {
            nodes.push_back(*name ? Window(name) : nullptr);
            m_hub.NotificationWindowChanged.Fire(nodes.back().get());
        }
        const auto product = Product(c.product, c.type);
        m_hub.ProductPurchased.Fire(product.get());
        const std::vector<Logged> events = Events();
        if (!c.path) {
            EXPECT_TRUE(events.empty()) << what;
        } else {
            ASSERT_EQ(events.size(), 1u) << what;
            EXPECT_EQ(events[0].path, c.path) << what;
            EXPECT_EQ(events[0].name, "--") << what;  // no window system: both names empty
        }
        // Every purchase clears both flags.
        EXPECT_FALSE(triggers.IsUpsellPopupSeen()) << what;
        EXPECT_FALSE(triggers.IsCoinsPopupSeen()) << what;
    }
}

TEST_F(AnalyticsTrackerTest, FirstPurchaseIsLoggedOncePerProfile) {
    // The price table comes with the analytics set-up.
    NuvPlatformFolders::SetHomeRoot(std::string(::testing::TempDir()) + "/tracker_home");
    QirAnalytics::Initialise();
    NuvAnalyticsSink::SetFile("");
    NuvPlatformFolders::Reset();
    // The prices are still expected after Shutdown: the purchase below is logged with 699 cents.
    QirAnalytics::Shutdown();
    zovtest::RegisterGameProfileParts();
    GameProfile profile(nullptr, nullptr);
    ZOV2AnalyticsIAPTriggers triggers(&m_hub);
    triggers.SetProfile(&profile);
    const auto wish = Product("feature_fourth_wish", "FeaturePurchase");
    const auto pack = Product("coin_pack_1", "CoinPurchase");
    // No popup came before, so neither purchase has a trigger event. The first one marks the
    // profile, and that mark keeps the second from being logged.
    m_hub.ProductPurchased.Fire(wish.get());
    m_hub.ProductPurchased.Fire(pack.get());
    const std::vector<Logged> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].path, "first_monetize");
    EXPECT_EQ(events[0].name, "feature_fourth_wish");
    EXPECT_EQ(events[0].value, "699");
    EXPECT_TRUE(profile.HasPurchasedProduct());
}

}  // namespace
