#include <gtest/gtest.h>

#include "NuvVariant.h"
#include "PlatformUtilities.h"
#include "ProgressionFixture.h"

using progtest::ProfileTest;

TEST_F(ProfileTest, FirstStartTakesTheResetValuesAndEquipsTheCampParts) {
    Start();
    GameProfile& p = Profile();
    EXPECT_EQ(p.GetCurrency(), 0);
    EXPECT_EQ(p.GetPremiumCurrency(), 5);
    EXPECT_EQ(p.GetTeam(), GameProfile::TEAM_NONE);
    EXPECT_EQ(p.GetRatePopupCounter(), 10);
    EXPECT_EQ(p.GetWorld(), GameProfile::WORLD_SKY);
    EXPECT_TRUE(p.IsPremiumInitiallyAwarded());
    EXPECT_EQ(p.GetMusic(), "music_sky_02");
    for (const char* id : {"body_camp", "horn_camp", "trail_camp", "mane_camp", "wings_a_none"})
        EXPECT_TRUE(Parts().IsPartEquipped(id)) << id;
    EXPECT_EQ(p.GetBoostSlot(0), -1);

    // The reset's save came before the store was loaded: the store holds
    // its defaults, so the next start runs the first-run premium grant
    // again and must not add to the balance.
    Start();
    EXPECT_EQ(Profile().GetPremiumCurrency(), 5);
    EXPECT_TRUE(Profile().IsPremiumInitiallyAwarded());
}

TEST_F(ProfileTest, EveryKeptFieldSurvivesARestart) {
    Start();
    GameProfile& p = Profile();
    p.AddCurrency(1234);
    p.AddPremiumCurrency(37);
    p.SetMusic("music_ice_01");
    p.AddStars(13);  // one rank up, 3 stars left
    p.SetWorld(GameProfile::WORLD_LAVA);
    p.SetTeam(GameProfile::TEAM_METAL);
    p.SetCoinDoubler(true);
    for (int i = 0; i < 5; ++i) p.SetPreviousScore(i, 100 * (i + 1));
    p.SetBoostSlot(0, 4);
    p.SetBoostSlot(2, 7);
    p.SetFacebookCacheTime(INT64_C(5000000000));
    p.SetDailyStandingsTooltipViewed(true);
    p.SetStoreCalloutTooltipViewed(true);
    p.SetStoreViewed(true);
    p.SetMusicStoreViewed(true);
    p.SetMusicStorePopupViewed(true);
    p.SetFacebookRewardCashed(true);
    p.SetHasPurchasedProduct(true);
    p.SetFacebookLiked(true);
    p.SetFacebookInvited(true);
    p.SetTwitterLiked(true);
    p.SetMakerFacebookLiked(true);
    p.SetMakerTwitterLiked(true);
    p.SetOnlineFacebookAuthed(true);
    p.SetGamesSinceUpsell(2);
    p.SetUpsellGameDelay(5);
    p.PostponeRatePopup();
    m_hub->DistanceMiddle.Fire(25);
    m_hub->RunStarted.Fire();
    ASSERT_TRUE(Parts().EquipPart("mane_metal"));
    p.SetTutorialViewed(true);
    Unlocks().SetUnlocked("lavaworld", true);

    Restart();
    GameProfile& q = Profile();
    EXPECT_EQ(q.GetCurrency(), 1234 + 100);
    EXPECT_EQ(q.GetPremiumCurrency(), 42);
    EXPECT_EQ(q.GetMusic(), "music_ice_01");
    EXPECT_EQ(q.GetRank(), 1);
    EXPECT_EQ(q.GetStars(), 3);
    EXPECT_EQ(q.GetWorld(), GameProfile::WORLD_LAVA);
    EXPECT_EQ(q.GetTeam(), GameProfile::TEAM_METAL);
    EXPECT_TRUE(q.HasCoinDoubler());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(q.GetPreviousScore(i), 100 * (i + 1));
    EXPECT_EQ(q.GetBoostSlot(0), 4);
    EXPECT_EQ(q.GetBoostSlot(1), -1);
    EXPECT_EQ(q.GetBoostSlot(2), 7);
    EXPECT_EQ(q.GetFacebookCacheTime(), INT64_C(5000000000));
    EXPECT_TRUE(q.IsDailyStandingsTooltipViewed() && q.IsStoreCalloutTooltipViewed() && q.IsStoreViewed());
    EXPECT_TRUE(q.IsMusicStoreViewed() && q.IsMusicStorePopupViewed() && q.IsFacebookRewardCashed());
    EXPECT_TRUE(q.HasPurchasedProduct() && q.IsFacebookLiked() && q.IsFacebookInvited() &&
                q.IsTwitterLiked());
    EXPECT_TRUE(q.IsMakerFacebookLiked() && q.IsMakerTwitterLiked() && q.IsOnlineFacebookAuthed());
    EXPECT_EQ(q.GetGamesSinceUpsell(), 2);
    EXPECT_EQ(q.GetUpsellGameDelay(), 5);
    EXPECT_EQ(q.GetRatePopupCounter(), 20);
    EXPECT_EQ(q.GetCareerDistance(), 25);
    EXPECT_EQ(q.GetGamesPlayed(), 1);
    EXPECT_TRUE(q.IsTutorialViewed());
    EXPECT_TRUE(Parts().IsPartEquipped("mane_metal"));
    EXPECT_TRUE(Parts().IsChosenRibbon());
    EXPECT_TRUE(Unlocks().IsUnlocked("lavaworld"));
    EXPECT_TRUE(Unlocks().IsUnlocked("boost_vacuum"));
}

// An update of the game changes the profile version; the player's values of
// keys that still exist with the same type survive it.
TEST_F(ProfileTest, AProfileOfAnotherVersionKeepsThePlayersValues) {
    Start();
    Profile().AddCurrency(500);
    Profile().Save();
    m_store->SetInt(QirProfileStore::kProfileVersionKey, 20);
    m_store->Save();
    Start();
    EXPECT_EQ(Profile().GetCurrency(), 500);
    EXPECT_EQ(Profile().GetPremiumCurrency(), 5);
}

// What a stored profile holds, written through the store as an older game
// (or another device) left it, and what the next load makes of it.
TEST_F(ProfileTest, LoadRules) {
    struct Case {
        const char* what;
        bool awarded;
        int premium, rank;
        bool environment2;
        int expectPremium, expectRank, expectWorld;
    };
    const Case cases[] = {
        {"grant not made yet, balance kept", false, 40, 0, false, 40, 0, 2},
        {"grant not made yet, raised to 5", false, 2, 0, false, 5, 0, 2},
        {"grant made", true, 3, 0, false, 3, 0, 2},
        {"rank above the highest", true, 5, 12000, false, 5, 9999, 2},
        {"environment_2 picks the ice world", true, 5, 0, true, 5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        m_store->SetBool("premium_currency_initially_awarded", c.awarded);
        m_store->SetInt("premium_currency", c.premium);
        m_store->SetInt("rank", c.rank);
        m_store->SetInt("world", 2);
        m_store->Save();
        QirCommandLine::Destroy();
        if (c.environment2) {
            const char* args[] = {"zovrun2", "--environment_2"};
            QirCommandLine::Create(0, 8)->Parse(nullptr, 2, const_cast<char**>(args));
        }
        Start();
        EXPECT_EQ(Profile().GetPremiumCurrency(), c.expectPremium);
        EXPECT_TRUE(Profile().IsPremiumInitiallyAwarded());
        EXPECT_EQ(Profile().GetRank(), c.expectRank);
        EXPECT_EQ(Profile().GetWorld(), c.expectWorld);
    }
}

// Paid marks: a new record keeps them from its start, across a restart; a
// record saved before they were kept holds none and says it cannot tell.
// Two copies merge to the marks of both, kept from the start only when
// both were.
TEST_F(ProfileTest, PaidMarksAreKeptFromANewRecordsStartAndMergeByUnion) {
    Start();
    EXPECT_TRUE(Profile().KeepsPaidMarks());
    Start();
    EXPECT_TRUE(Profile().KeepsPaidMarks()) << "saved with the reset";
    Profile().MarkProductPaid(NuvString("coins_plain"));
    Profile().Save();
    Start();
    EXPECT_TRUE(Profile().IsProductPaid(NuvString("coins_plain")));
    EXPECT_FALSE(Profile().IsProductPaid(NuvString("coins")));
    m_store->SetString("iap_paid_products", NuvString());
    m_store->Save();
    Start();
    EXPECT_FALSE(Profile().KeepsPaidMarks());
    Profile().MarkProductPaid(NuvString("gems_plain"));
    EXPECT_TRUE(Profile().IsProductPaid(NuvString("gems_plain")));
    EXPECT_FALSE(Profile().KeepsPaidMarks());

    struct Case {
        const char *local, *remote, *merged;
    } cases[] = {
        {"paid\na\n", "paid\nb\na\n", "paid\na\nb\n"},
        {"paid\na\n", "", "\na\n"},
        {"\na\n", "paid\nb\n", "\na\nb\n"},
    };
    for (const Case& c : cases) {
        NuvVariant result;
        GameProfile::MergePaidProducts("iap_paid_products", result, NuvVariant(c.local),
                                       NuvVariant(c.remote));
        EXPECT_STREQ(result.GetAsString().c_str(), c.merged) << c.local << " vs " << c.remote;
    }
}

TEST(GameProfileMerge, TeamKeepsAChosenLocalTeamAgainstARemoteNone) {
    struct Case {
        int local, remote, merged;
    };
    for (const Case& c : {Case{1, 2, 1}, Case{1, 0, 0}, Case{2, 1, 1}, Case{0, 1, 1}, Case{1, 1, 2}}) {
        NuvVariant result;
        GameProfile::MergeTeam("team", result, NuvVariant(c.local), NuvVariant(c.remote));
        EXPECT_EQ(result.GetInt(), c.merged) << c.local << " vs " << c.remote;
    }
}

TEST_F(ProfileTest, StarAwards) {
    struct Case {
        int rank, stars, add;
        int expectRankUps, expectRank, expectStars;
    };
    const Case cases[] = {
        {3, 4, 25, 2, 5, 9},        // 29 -> 19 -> 9, rows past the table use the last row
        {0, 0, 9, 0, 0, 9},         // not enough
        {0, 9, 5, 1, 1, 4},         // 14 -> 4
        {0, 0, 45, 4, 4, 5},        // the rest above 9 would be cut; here 5 remain
        {9998, 0, 35, 1, 9999, 9},  // one rank to go, the rest capped
        {9999, 3, 50, 0, 9999, 3},  // nothing added at the highest rank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rank " << c.rank << " +" << c.add);
        Start();
        m_store->SetInt("rank", c.rank);
        m_store->SetInt("stars", c.stars);
        m_store->Save();
        Start();
        int fired = 0;
        struct Counter {
            int* n;
            void On() { ++*n; }
        } counter{&fired};
        m_hub->RankUp.AddMethod(&counter, &Counter::On);
        EXPECT_EQ(Profile().AddStars(c.add), c.expectRankUps);
        m_hub->RankUp.RemoveMethod(&counter, &Counter::On);
        EXPECT_EQ(fired, c.expectRankUps);
        EXPECT_EQ(Profile().GetRank(), c.expectRank);
        EXPECT_EQ(Profile().GetStars(), c.expectStars);
    }
}

TEST_F(ProfileTest, RankUpPaysTheLeftRowAndReloadsReapplyPassedUnlocks) {
    Start();
    EXPECT_TRUE(Profile().RankUp());  // leaves row 0: 100 coins
    EXPECT_TRUE(Profile().RankUp());  // leaves row 1: "community"
    EXPECT_EQ(Profile().GetCurrency(), 300);
    EXPECT_TRUE(Unlocks().IsUnlocked("community"));
    EXPECT_EQ(Unlocks().GetLastUnlock(), "community");
    EXPECT_EQ(Profile().GetGoalSkipCost(1), 0);  // rank 2 reads row 2, which has none
    EXPECT_EQ(Profile().GetGoalSkipCost(4), -1);

    // An unlock lost from the store is granted again from the rows passed
    // (row 1 on; row 0 is not re-applied).
    Profile().Save();
    m_store->SetBool("unlock_community", false);
    m_store->SetBool("unlock_boost_vacuum", false);
    m_store->Save();
    Start();
    EXPECT_TRUE(Unlocks().IsUnlocked("community"));
    EXPECT_TRUE(Unlocks().IsUnlocked("boost_vacuum"));  // unlocked by default, whatever was stored
    EXPECT_EQ(Unlocks().GetLastUnlock(), "community");  // granted anew
}

TEST_F(ProfileTest, RankTitleWrapsWhileRequirementsClamp) {
    Start();
    m_store->SetInt("rank", 4);
    m_store->Save();
    Start();
    EXPECT_EQ(Profile().GetRankTitle(), "5. [ID_RANK_B]");  // 4 % 3 = row 1
    EXPECT_EQ(Profile().GetStarRequirementForRank(40), 10);
    EXPECT_EQ(Profile().GetStarRequirementForRank(0), 10);
}

TEST_F(ProfileTest, ZeroStarRequirementCountsAsOneStar) {
    progtest::WriteText(m_tmp.path() + "/bundle/progression/ranks.xml",
                        "<Ranks><R star_requirement=\"0\"/><R star_requirement=\"-3\"/></Ranks>");
    Start();
    EXPECT_EQ(Profile().AddStars(3), 3);
    EXPECT_EQ(Profile().GetRank(), 3);
    EXPECT_EQ(Profile().GetStars(), 0);
}

TEST_F(ProfileTest, Currencies) {
    Start();
    Profile().AddCurrency(30);
    Profile().SpendCurrency(50);
    EXPECT_EQ(Profile().GetCurrency(), 0);
    Profile().SpendPremiumCurrency(9);
    EXPECT_EQ(Profile().GetPremiumCurrency(), 0);
    EXPECT_TRUE(Profile().CanAfford(0));
    EXPECT_FALSE(Profile().CanAfford(1));
    // Without a store every product is unknown: nothing is charged, but the
    // record is marked for saving.
    EXPECT_FALSE(Profile().CanAffordProduct("boost_vacuum"));
    EXPECT_FALSE(Profile().SpendProductCost("boost_vacuum"));
    EXPECT_TRUE(Profile().IsDirty());
    Profile().SaveIfDirty();
    EXPECT_FALSE(Profile().IsDirty());
}

TEST_F(ProfileTest, BoostRules) {
    Start();
    GameProfile& p = Profile();
    using B = GameProfile;
    // Exclusive pairs.
    p.SetBoostSlot(0, B::BOOST_VACUUM);
    p.SetBoostSlot(1, B::BOOST_SLOW_LANE);
    EXPECT_FALSE(p.IsBoostCompatible(B::BOOST_SUPER_VACUUM));
    EXPECT_FALSE(p.IsBoostCompatible(B::BOOST_FAST_LANE));
    EXPECT_TRUE(p.IsBoostCompatible(B::BOOST_VACUUM));
    EXPECT_TRUE(p.IsBoostCompatible(B::BOOST_HEAD_START));
    EXPECT_EQ(p.GetEquippedBoostCount(), 2);
    EXPECT_EQ(p.FindFreeBoostSlot(), 2);
    EXPECT_EQ(p.FindBoostSlot(B::BOOST_SLOW_LANE), 1);
    EXPECT_FALSE(p.IsBoostAvailable(B::BOOST_RAINBOW_SAVIOUR));

    // Flight needs wings with an asset; the first start's wings have none.
    EXPECT_FALSE(p.IsBoostCompatible(B::BOOST_FLIGHT_ALWAYS));
    EXPECT_FALSE(p.IsBoostAvailable(B::BOOST_FLIGHT_ALWAYS));
    EXPECT_EQ(p.GetBoostDescription(B::BOOST_FLIGHT_ALWAYS), "[ID_BOOST_EQUIPPABLE_01]");
    ASSERT_TRUE(Parts().EquipPart("wings_feather"));
    EXPECT_TRUE(p.IsBoostCompatible(B::BOOST_FLIGHT_ALWAYS));
    EXPECT_TRUE(p.IsBoostAvailable(B::BOOST_FLIGHT_ALWAYS));

    // Mega dash: team, wings and yesterday's winner of the daily level.
    struct Case {
        int team;
        bool hasData;
        int winner;
        bool compatible, available;
    };
    const Case cases[] = {
        {B::TEAM_RAINBOW, true, 2, true, false},  // a tie: compatible, not available
        {B::TEAM_RAINBOW, true, 1, true, true},  {B::TEAM_RAINBOW, true, 0, false, false},
        {B::TEAM_NONE, true, 1, false, false},   {B::TEAM_METAL, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.team << "/" << c.hasData << "/" << c.winner);
        p.SetTeam(c.team);
        p.SetDailyLevelStatus([c](int& winner) {
            winner = c.winner;
            return c.hasData;
        });
        EXPECT_EQ(p.IsBoostCompatible(B::BOOST_MEGA_DASH), c.compatible);
        EXPECT_EQ(p.IsBoostAvailable(B::BOOST_MEGA_DASH), c.available);
    }
}

TEST_F(ProfileTest, BoostCostIsSavedAndRefundedAfterARestart) {
    struct Case {
        int cost, expectCoins;
    };
    for (const Case& c : {Case{300, 300}, Case{-40, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.cost);
        Start();
        m_store->SetInt("boost_cost", c.cost);
        m_store->SetInt("currency", 0);
        m_store->Save();
        Start();  // as after a crash during a charge
        EXPECT_EQ(Profile().GetBoostCost(), c.cost);
        Profile().RefundBoostCost();
        EXPECT_EQ(Profile().GetCurrency(), c.expectCoins);
        EXPECT_EQ(Profile().GetBoostCost(), 0);
        EXPECT_EQ(m_store->GetInt("boost_cost"), 0);  // saved at once
    }
}

namespace {
std::vector<std::string> g_opened;
bool RecordURL(const NuvString& url, bool open) {
    if (open) g_opened.push_back(url.c_str());
    return true;
}
}  // namespace

TEST_F(ProfileTest, RatePopupOnEveryFourthQualifyingHighScoreUntilAnswered) {
    Start();
    bool qualifies = false;
    Profile().SetRatePopupQualifier([&qualifies] { return qualifies; });
    std::vector<int> shown;
    for (int game = 1; game <= 14; ++game) {
        qualifies = game % 2 == 0 || game > 10;  // games 2,4,6,8,10,11,12,13,14
        if (Profile().ShouldShowRatePopup()) shown.push_back(game);
    }
    EXPECT_EQ(shown, (std::vector<int>{8, 13}));  // the 4th and 8th qualifying games
    g_opened.clear();
    // The answer says whether the page really opened (the thanks depend on it).
    SetURLHandler(+[](const NuvString&, bool) { return false; });
    EXPECT_FALSE(Profile().AnswerRatePopup(true));
    SetURLHandler(RecordURL);
    EXPECT_FALSE(Profile().AnswerRatePopup(false));
    EXPECT_TRUE(g_opened.empty());
    EXPECT_TRUE(Profile().AnswerRatePopup(true));
    SetURLHandler(nullptr);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].rfind("https://", 0), 0u);
    for (int game = 0; game < 8; ++game) EXPECT_FALSE(Profile().ShouldShowRatePopup());
}
