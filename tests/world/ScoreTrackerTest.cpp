// The score of a wish: distance points scaled by the multiplier, fixed points
// for the rest, and ScoreChanged only when the whole score changes.
#include <gtest/gtest.h>

#include <vector>

#include "QirEventsManager.h"
#include "ScoreTracker.h"

namespace {
// Fires gameplay events at a real hub and compares the tracker's totals with hand-worked numbers.
// Each test builds its own Rig, which records score and multiplier events in vectors, so a test
// can check both the getters and what listeners were told. Distance goes in through SetDistance as
// an absolute position, while hoops, pickups, dashes and landings arrive through the hub.
struct Rig {
    Rig() {
        hub.ScoreChanged.AddMethod(this, &Rig::OnScore);
        hub.MultiplierChanged.AddMethod(this, &Rig::OnMultiplier);
        tracker.Reset();
    }
    // Runs before the members are destroyed, so the listeners come off while the hub and both
    // vectors still exist.
    ~Rig() {
        hub.ScoreChanged.RemoveMethod(this, &Rig::OnScore);
        hub.MultiplierChanged.RemoveMethod(this, &Rig::OnMultiplier);
    }
    void OnScore(int s, int o, int m, bool p) { changes.push_back({s, o, m, p}); }
    void OnMultiplier(int n, int o, bool f) { multipliers.push_back({n, o, f}); }
    struct Change {
        int score, old, multiplier;
        bool popup;
    };
    struct Multiplier {
        int now, old;
        bool rose;
    };
    QirEventsManager hub{static_cast<NuvLuaInterpreter*>(nullptr)};
    // Declared after hub because it takes the hub's address; members are built in declaration
    // order.
    ScoreTracker tracker{&hub};
    std::vector<Change> changes;
    std::vector<Multiplier> multipliers;
};
}  // namespace

TEST(ScoreTracker, OnlyDistanceIsScaledByTheMultiplier) {
    Rig rig;
    for (int i = 0; i < 2; ++i) rig.hub.HoopJumped.Fire();
    EXPECT_EQ(rig.tracker.GetMultiplier(), 3);
    rig.tracker.SetDistance(10.0f);
    // 10 units x 5 points x multiplier 3 = 150. The fairy then adds a flat 50, and moving back 2
    // units takes off 2 x 5 x 3 = 30.
    EXPECT_EQ(rig.tracker.GetWishScore(0), 150);
    rig.hub.FairyCollected.Fire();
    EXPECT_EQ(rig.tracker.GetWishScore(0), 200);
    ASSERT_FALSE(rig.changes.empty());
    EXPECT_TRUE(rig.changes.back().popup);
    EXPECT_EQ(rig.changes.back().multiplier, 3);
    // Moving back subtracts.
    rig.tracker.SetDistance(8.0f);
    EXPECT_EQ(rig.tracker.GetWishScore(0), 170);

    struct Case {
        void (*fire)(QirEventsManager&);
        int points;
    };
    const Case cases[] = {
        {[](QirEventsManager& h) { h.CurrencyCollected.Fire(2); }, 10},
        {[](QirEventsManager& h) { h.PremiumCurrencyCollected.Fire(3); }, 10},
        {[](QirEventsManager& h) { h.StarDashed.Fire(); }, 100},
        {[](QirEventsManager& h) { h.GiantType3Dashed.Fire(); }, 250},
        {[](QirEventsManager& h) { h.GiantType4Dashed.Fire(); }, 500},
        {[](QirEventsManager& h) { h.GiantType5Dashed.Fire(); }, 1000},
        {[](QirEventsManager& h) { h.PickupKind7Collected.Fire(); }, 100},
    };
    for (const Case& c : cases) {
        // Measuring the difference keeps each case independent of the running total; the
        // multiplier is still 3, so unscaled points show that it is not applied.
        const int before = rig.tracker.GetWishScore(0);
        c.fire(rig.hub);
        EXPECT_EQ(rig.tracker.GetWishScore(0) - before, c.points);
    }
    EXPECT_EQ(rig.tracker.GetTotalDashes(), 4);
    EXPECT_EQ(rig.tracker.GetTotalPremium(), 3);
}

TEST(ScoreTracker, FractionsRaiseNoChangeUntilTheNextInteger) {
    Rig rig;
    rig.tracker.SetDistance(0.1f);  // 0.5 points
    EXPECT_TRUE(rig.changes.empty());
    rig.tracker.SetDistance(0.25f);  // 1.25 points
    // The 0.5 left from the first move carries over: 0.5 + 0.15 x 5 = 1.25, reported as 1. ASSERT
    // stops the test before changes[0] could be read from an empty vector.
    ASSERT_EQ(rig.changes.size(), 1u);
    EXPECT_EQ(rig.changes[0].score, 1);
    EXPECT_EQ(rig.changes[0].old, 0);
    EXPECT_FALSE(rig.changes[0].popup);
}

TEST(ScoreTracker, MultiplierCapsAtNineAndLandingResetsIt) {
    Rig rig;
    for (int i = 0; i < 10; ++i) rig.hub.HoopJumped.Fire();
    // From 1, eight hoops reach 9; the last two still count as hoops.
    EXPECT_EQ(rig.tracker.GetMultiplier(), 9);
    EXPECT_EQ(rig.tracker.GetHoops(0), 10);
    EXPECT_EQ(rig.multipliers.back().now, 9);
    EXPECT_EQ(rig.multipliers.back().old, 9);
    rig.hub.UnicornLanded.Fire();
    EXPECT_EQ(rig.tracker.GetMultiplier(), 1);
    EXPECT_EQ(rig.multipliers.back().now, 1);
    // The old value reported here is 1, not the 9 held before landing.
    EXPECT_EQ(rig.multipliers.back().old, 1);
    EXPECT_FALSE(rig.multipliers.back().rose);
}

TEST(ScoreTracker, WishesKeepTheirOwnCountsUntilClearedOrReset) {
    Rig rig;
    rig.tracker.SetDistance(100.4f);
    rig.hub.WishEnded.Fire(1);  // the play of wish 1 begins
    rig.tracker.ClearWish(1);
    rig.tracker.SetDistance(50.7f);
    rig.hub.FairyCollected.Fire();
    EXPECT_EQ(rig.tracker.GetWishScore(0), 502);
    EXPECT_EQ(rig.tracker.GetFairies(1), 1);
    EXPECT_EQ(rig.tracker.GetTotalScore(2), 502 + 253 + 50);
    // Each wish drops its own fraction first: 100 + 50 = 150, whereas 100.4 + 50.7 would give 151.
    EXPECT_EQ(rig.tracker.GetTotalDistance(), 150);
    rig.hub.RunIntroEnded.Fire();  // a restart
    EXPECT_EQ(rig.tracker.GetTotalScore(4), 0);
    EXPECT_EQ(rig.tracker.GetCurrentWish(), 0);
}
