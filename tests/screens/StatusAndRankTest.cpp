// The status bar, its copy into another window, the rank box and rank-up
// popup over the player's record, the currency popup's rows, and a goal skip.
#include "../store/StoreManagerFixture.h"
#include "../ui/UITestSupport.h"
#include "GameScriptFunctions.h"
#include "NuvAny.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "PopupCurrencyPopulator.h"
#include "ProgressionScriptFunctions.h"
#include "QirAdvertisingManager.h"
#include "RankBoxPopulator.h"
#include "RanksResource.h"
#include "ScreenNodes.h"
#include "QirLocaliseCurrency.h"
#include "StatusBarPopulator.h"
#include "UnlockManager.h"
#include "UnlockableResource.h"

namespace {

// Read twice by the status bar test, once for the bar and once for its copy, so both trees carry
// the same tags. The populator and the copy find their nodes by these tags, and the one- and
// two-letter names play no part.
const char* const kStatusBar =
    "<NuvUINode><name>bar</name><children>"
    "<NuvUINode><name>t</name><tag>TeamContainer</tag><children>"
    "<NuvUINode><name>r</name><tag>TeamNodeRainbow</tag></NuvUINode>"
    "<NuvUINode><name>m</name><tag>TeamNodeMetal</tag></NuvUINode></children></NuvUINode>"
    "<NuvUINode><name>rc</name><tag>RankContainer</tag></NuvUINode>"
    "<NuvUITextLine><name>cr</name><tag>CurrentRank</tag></NuvUITextLine>"
    "<NuvUITextLine><name>c</name><tag>Currency</tag></NuvUITextLine>"
    "<NuvUITextLine><name>p</name><tag>PremiumCurrency</tag></NuvUITextLine>"
    "<NuvUINode><name>b</name><tag>BuyCurrencyButton</tag></NuvUINode>"
    "</children></NuvUINode>";

// Ten stars, each with a full and an empty picture that have names but no tags. The row starts at
// anchor 0.5, 0.25, so a test can tell a moved x from an untouched y, and MaxRank starts hidden,
// so seeing it proves that a refresh showed it.
std::string RankBox() {
    std::string stars;
    for (int i = 0; i < 10; ++i)
        stars += "<NuvUINode><name>s" + std::to_string(i) +
                 "</name><children><NuvUINode><name>star_full</name></NuvUINode>"
                 "<NuvUINode><name>star_empty</name></NuvUINode></children></NuvUINode>";
    return "<NuvUINode><name>box</name><children>"
           "<NuvUITextLine><name>t</name><tag>rank_current</tag></NuvUITextLine>"
           "<NuvUINode><name>sn</name><tag>StarsNode</tag><children>"
           "<NuvUINode><name>st</name><tag>Stars</tag><anchor>0.5,0.25,0</anchor><children>" +
           stars +
           "</children></NuvUINode><NuvUINode><name>sb</name><tag>StarBursts</tag></NuvUINode></children></"
           "NuvUINode>"
           "<NuvUINode><name>mx</name><tag>MaxRank</tag><visible>false</visible></NuvUINode>"
           "</children></NuvUINode>";
}

// Rank 0 has three unlocks, one more than the rank-up popup lists for a rank, and rank 1 has just
// one, which leaves the second "next" slot with nothing to show. Changing either count changes
// what the popup test proves.
const char* const kRanks = R"(<Ranks>
  <Rank id="0" string_id="RANK_00" star_requirement="5" currency="250" unlock_0="boosts" unlock_1="body_metal" unlock_2="community"/>
  <Rank id="1" string_id="RANK_01" star_requirement="3" currency="500" unlock_0="lavaworld"/>
</Ranks>)";

class StatusAndRankTest : public storetest::StoreManagerTest {
protected:
    // The order matters: the base SetUp prepares the bundle, the two tables are written over it,
    // and only then does Open bring up the store and the profile that work from them. The
    // application comes last because it takes plain pointers to both.
    void SetUp() override {
        StoreManagerTest::SetUp();
        filetest::WriteText(bundle + "/progression/ranks.xml", kRanks);
        std::string unlockables = storetest::kFixtureUnlockables;
        // The extra entry goes in just before the closing tag, which keeps the fixture's own
        // entries. If the fixture had no such tag, find would give npos and insert would throw
        // out_of_range.
        unlockables.insert(
            unlockables.find("</Unlockables>"),
            R"(<U unlock_id="boosts" type="FeatureUnlock" unlocked_by_default="0" unlock_string_title="ID_T"/>)");
        filetest::WriteText(bundle + "/progression/unlockables.xml", unlockables);
        Open();
        app = new QirApplication();
        app->m_typeRegistry = ui.registry;
        app->m_storeManager = manager.get();
        app->m_gameProfile = profile.get();
    }
    void TearDown() override {
        // The application goes first, while the store manager and the profile it points to still
        // exist. The base TearDown runs after it.
        storetest::ReleaseTestApplication(app);
        StoreManagerTest::TearDown();
    }
    // The store and the record over the shipped catalogue, prices and tables.
    void OpenShipped() {
        Close();
        unlink((docs + "/product_catalogue.json").c_str());  // the fixture's, saved by SetUp
        OpenShippedStore();
        // SetUp pointed the application at the fixture's manager and profile, and Close has ended
        // that session. Both pointers must be set again before a populator goes through the
        // application.
        app->m_storeManager = manager.get();
        app->m_gameProfile = profile.get();
    }
    // Gives "(none)" when the cast yields no text line. A wrong tag then shows up as a readable
    // mismatch in the comparison and not as a null dereference, and it stays distinct from a line
    // whose text is empty.
    static std::string Text(NuvUINode* node, const char* tag) {
        auto* text = NuvCast<NuvUITextInterface>(node->GetFirstChildWithTag(NuvString(tag)));
        return text ? text->GetText().c_str() : "(none)";
    }
    // Looks for a tag first and falls back to the lookup by context, which is how the stars'
    // star_full and star_empty are found, as they have only names. A node that is not found reads
    // as false, the same as a hidden one.
    static bool Shown(NuvUINode* node, const char* path) {
        NuvUINode* child = node->GetFirstChildWithTag(NuvString(path));
        if (!child) child = node->GetChildByContext(NuvString(path));
        return child && child->IsVisible();
    }
    // The entry is dereferenced without a check, so the id must be in the unlockables table that
    // is open at the time, either the fixture's or the shipped one.
    const UnlockableDefinition& U(const char* id) {
        return *profile->GetUnlockManager()->GetResource()->FindEntry(NuvString(id));
    }

    uitest::UIRegistry ui;
    QirApplication* app = nullptr;
};

}  // namespace

TEST_F(StatusAndRankTest, StatusBarShowsTeamRankAndCurrencies) {
    std::unique_ptr<NuvUINode> bar(ui.ReadNode(kStatusBar));
    profile->AddCurrency(12345);
    struct Case {
        int team;
        bool container, rainbow, metal;
    };
    // One bar serves all three teams, so each refresh must undo the one before: team 2 hides the
    // container, team 0 must bring it back with the rainbow node alone, and team 1 must swap
    // rainbow for metal.
    for (const Case& c :
         std::vector<Case>{{2, false, false, false}, {0, true, true, false}, {1, true, false, true}}) {
        profile->SetTeam(c.team);
        StatusBarPopulator().Refresh(bar.get(), 0);
        EXPECT_EQ(Shown(bar.get(), "TeamContainer"), c.container) << c.team;
        // With the container hidden the state of the two team nodes inside it does not matter, so
        // it is left unchecked.
        if (c.container) {
            EXPECT_EQ(Shown(bar.get(), "TeamNodeRainbow"), c.rainbow) << c.team;
            EXPECT_EQ(Shown(bar.get(), "TeamNodeMetal"), c.metal) << c.team;
        }
    }
    EXPECT_EQ(Text(bar.get(), "Currency"), QirLocaliseCurrency(12345).c_str());  // grouped by the locale
    EXPECT_EQ(Text(bar.get(), "PremiumCurrency"), std::to_string(profile->GetPremiumCurrency()));
    // rfind with position 0 can match only at the start, so this is a prefix test. The shown
    // number counts from one: the profile's first rank, 0, reads "1. " followed by its name.
    EXPECT_EQ(Text(bar.get(), "CurrentRank").rfind("1. ", 0), 0u);
    EXPECT_TRUE(Shown(bar.get(), "BuyCurrencyButton"));
    // The property sits on the bar's root and not on the button. It takes effect at the next
    // Refresh, hence the second call before the check.
    bar->SetProperty("hide_currency_button", NuvAny(NuvString("1")));
    StatusBarPopulator().Refresh(bar.get(), 0);
    EXPECT_FALSE(Shown(bar.get(), "BuyCurrencyButton"));

    // The copy carries what is shown and the button's state as "1" or "0".
    std::unique_ptr<NuvUINode> copy(ui.ReadNode(kStatusBar));
    CopyStatusBar(bar.get(), copy.get());
    EXPECT_EQ(Text(copy.get(), "Currency"), Text(bar.get(), "Currency"));
    EXPECT_EQ(Shown(copy.get(), "TeamNodeMetal"), Shown(bar.get(), "TeamNodeMetal"));
    EXPECT_FALSE(Shown(copy.get(), "BuyCurrencyButton"));
    EXPECT_EQ(*copy->GetProperty("hide_currency_button")->Get<NuvString>(), "1");
    // Only "1" hides the button, so "yes" counts as not set and reaches the copy as "0". The bar
    // is not refreshed here and its own button is still hidden, which shows that the copy goes by
    // the property and not by the visibility of the bar's button.
    bar->SetProperty("hide_currency_button", NuvAny(NuvString("yes")));
    CopyStatusBar(bar.get(), copy.get());
    EXPECT_TRUE(Shown(copy.get(), "BuyCurrencyButton"));
    EXPECT_EQ(*copy->GetProperty("hide_currency_button")->Get<NuvString>(), "0");
}

TEST_F(StatusAndRankTest, RankBoxFillsStarsAndAnchorsTheRow) {
    std::unique_ptr<NuvUINode> box(ui.ReadNode(RankBox()));
    ASSERT_TRUE(box);
    profile->AddStars(3);  // requirement 5
    RankBoxPopulator().Refresh(box.get(), 0);
    NuvUINode* stars = box->GetFirstChildWithTag(NuvString("Stars"));
    // The x anchor depends on how many stars are in use: five stars have 4 gaps out of the row's
    // 9, so x is 1 - 4 * 0.5 / 9, about 0.778. By the same sum a row using all ten would stay at
    // 0.5.
    EXPECT_NEAR(stars->GetAnchor().x, 1.0f - 4 * 0.5f / 9, 1e-5);
    EXPECT_FLOAT_EQ(stars->GetAnchor().y, 0.25f);
    std::string seen;
    // One letter for each star: '-' for a hidden star, 'F' for one showing only its full picture,
    // 'e' for any other visible one. Three stars of the five required give FFFee, and the five
    // beyond the requirement are hidden.
    for (int i = 0; i < 10; ++i) {
        NuvUINode* star = stars->GetChildByIndex(i);
        seen += !star->IsVisible() ? '-' : Shown(star, "star_full") && !Shown(star, "star_empty") ? 'F' : 'e';
    }
    EXPECT_EQ(seen, "FFFee-----");
    EXPECT_TRUE(Shown(box.get(), "StarsNode"));
    EXPECT_FALSE(Shown(box.get(), "MaxRank"));
}

TEST_F(StatusAndRankTest, RankBoxAboveRank9998ShowsMaxRank) {
    std::unique_ptr<NuvUINode> box(ui.ReadNode(RankBox()));
    // The rank is written straight into the store, past the profile, so OnProfileLoaded has to run
    // for the profile to take it up. The assertion after it makes sure the box is really tested at
    // the top rank.
    profileStore->SetInt(NuvString("rank"), 9999);
    profile->OnProfileLoaded();
    ASSERT_TRUE(profile->IsMaxRank());
    RankBoxPopulator().Refresh(box.get(), 0);
    EXPECT_FALSE(Shown(box.get(), "StarsNode"));
    EXPECT_TRUE(Shown(box.get(), "MaxRank"));
}

TEST_F(StatusAndRankTest, UnlockTextsByType) {
    EXPECT_EQ(GetUnlockDescription(U("boosts")), NuvString("[ID_RANKUP_BOOSTS_BLURB]"));
    EXPECT_EQ(GetUnlockDescription(U("community")), NuvString("[ID_RANKUP_COMMUNITY_BLURB]"));
    EXPECT_EQ(GetUnlockDescription(U("feature_fourth_wish")), NuvString(""));  // not in the blurb table
    // A body part and a feature get different colours. The red channel alone tells them apart
    // here, 0.89 against 0.93.
    const NuvColour part = GetUnlockColour(U("body_metal"));
    const NuvColour other = GetUnlockColour(U("boosts"));
    EXPECT_FLOAT_EQ(part.r, 0.89f);
    EXPECT_FLOAT_EQ(other.r, 0.93f);
    EXPECT_FLOAT_EQ(other.b, 0.27f);
}

TEST_F(StatusAndRankTest, RankUpPopupListsTheFirstTwoUnlocksOfTheRankLeft) {
    // Template for one unlock slot, where each '%' stands for the slot's name and tag. The inner
    // tags are the same in all four slots, so the checks look them up from the slot's own node and
    // not from the popup.
    const std::string item =
        "<NuvUINode><name>%</name><tag>%</tag><children>"
        "<NuvUITextLine><name>a</name><tag>item_type_text</tag></NuvUITextLine>"
        "<NuvUITextLine><name>b</name><tag>item_name_text</tag></NuvUITextLine>"
        "<NuvUIImage><name>c</name><tag>item_icon</tag></NuvUIImage>"
        "<NuvUINode><name>d</name><tag>item_background</tag></NuvUINode>"
        "<NuvUINode><name>e</name><tag>Buttons</tag><children>"
        "<NuvUINode><name>b1</name><tag>BuyButton</tag><children><NuvUITextLine><name>p</"
        "name><tag>ItemPriceText</tag></NuvUITextLine></children></NuvUINode>"
        "<NuvUINode><name>b2</name><tag>EquipButton</tag></NuvUINode>"
        "<NuvUINode><name>b3</name><tag>EquippedButton</tag></NuvUINode>"
        "</children></NuvUINode></children></NuvUINode>";
    auto named = [&](const char* tag) {
        std::string s = item;
        // Each pass searches again from the start of the string and ends when no '%' is left. The
        // tag itself must therefore contain no '%', or the loop would never finish.
        for (size_t at; (at = s.find('%')) != std::string::npos;) s.replace(at, 1, tag);
        return s;
    };
    std::unique_ptr<NuvUINode> popup(ui.ReadNode("<NuvUINode><name>p</name><children>" + named("unlock_1") +
                                                 named("unlock_2") + named("next_unlock_1") +
                                                 named("next_unlock_2") + "</children></NuvUINode>"));
    ASSERT_TRUE(popup);
    profile->AddStars(5);  // rank 0 left: boosts, body_metal (community is paid but not listed)
    ASSERT_EQ(profile->GetRank(), 1);
    // The refresh must come after the stars are added: the five stars exactly meet rank 0's
    // requirement and move the profile to rank 1, and the popup then lists what rank 0 gave and
    // what rank 1 will give.
    RankUpPopulator().Refresh(popup.get(), 0);
    NuvUINode* first = popup->GetFirstChildWithTag(NuvString("unlock_1"));
    NuvUINode* second = popup->GetFirstChildWithTag(NuvString("unlock_2"));
    EXPECT_TRUE(first->IsVisible());
    EXPECT_FALSE(Shown(first, "Buttons"));  // not a customisation
    // The table's "ID_T" is looked up as the key "[ID_T]".
    EXPECT_EQ(Text(first, "item_type_text").rfind("[ID_T]", 0), 0u) << Text(first, "item_type_text");
    EXPECT_EQ(Text(first, "item_name_text"), "[ID_RANKUP_BOOSTS_BLURB]");
    EXPECT_TRUE(second->IsVisible());
    EXPECT_TRUE(Shown(second, "Buttons"));  // a part not owned: bought for coins
    EXPECT_TRUE(Shown(second, "BuyButton"));
    EXPECT_FALSE(Shown(second, "EquipButton"));
    // The coin price alone, beside the button's coin icon.
    const QirStoreProduct* part = manager->FindProductByUnlockPrerequisite(NuvString("body_metal"));
    ASSERT_TRUE(part);
    EXPECT_EQ(Text(second, "ItemPriceText"), std::string(QirLocaliseCurrency(part->m_costCurrency).c_str()));
    EXPECT_TRUE(Shown(popup.get(), "next_unlock_1"));   // rank 1's lava world
    EXPECT_FALSE(Shown(popup.get(), "next_unlock_2"));  // rank 1 has one unlock
}

TEST_F(StatusAndRankTest, GoalSkipWhoseSlotCannotBeReadChargesNothing) {
    profile->AddCurrency(500);
    std::unique_ptr<NuvUINode> card(uitest::MakeNode("card"));
    NuvUINode* node = card.get();
    // Builds a chain in which each new node hangs under the one before: card, skip_node, holder,
    // button. At the end node is the innermost one, three levels below the card that carries the
    // slot index.
    for (const char* name : {"skip_node", "holder", "button"}) {
        NuvUINode* child = uitest::MakeNode(name);
        node->AddChild(child);
        node = child;
    }
    struct Case {
        const char* what;
        NuvUINode* button;
        const char* index;  // null: no property
    };
    std::unique_ptr<NuvUINode> orphan(uitest::MakeNode("orphan"));
    // The order of the cases counts, because the index stays on the card once set: "no index" must
    // run before "7" is written, and "1" then replaces it.
    for (const Case& c : std::vector<Case>{{"no ancestors", orphan.get(), nullptr},
                                           {"no index", node, nullptr},
                                           {"slot out of range", node, "7"},
                                           {"slot without goal", node, "1"}}) {
        if (c.index) card->SetProperty("index", NuvAny(NuvString(c.index)));
        EXPECT_FALSE(GACanAffordToSkipGoal(c.button)) << c.what;
        // The skip is called even though the check has just said no, so it has to refuse by
        // itself. The balance must still be the 500 coins added at the start.
        GASkipGoal(c.button);
        EXPECT_EQ(profile->GetCurrency(), 500) << c.what;
    }
    // The last case left "1" on the card. The index is read correctly although that slot has no
    // goal, so the refusal above came from the empty slot and not from a failed lookup.
    EXPECT_EQ(GetSkipGoalSlotIndex(node), 1);
}

// Coins spent by a script never go below 0; a spend of nothing or less
// changes nothing.
TEST_F(StatusAndRankTest, CoinsDecreasedByAScriptStopAtZero) {
    struct Case {
        int coins, amount, left;
    };
    for (const Case& c :
         std::vector<Case>{{100, 30, 70}, {100, 100, 0}, {100, 250, 0}, {0, 5, 0}, {40, 0, 40}}) {
        // The profile is shared by all the cases, so what is left of the previous one is spent
        // first. Each case then starts with exactly its own number of coins.
        profile->SpendCurrency(profile->GetCurrency());
        profile->AddCurrency(c.coins);
        GADecreaseCurrency(c.amount);
        EXPECT_EQ(profile->GetCurrency(), c.left) << c.coins << " - " << c.amount;
    }
}

TEST(PopupCurrency, StickerStepsOfFivePerCentOverTheBasePack) {
    struct Case {
        const char* what;
        float price;
        int coins;
        int steps;
    };
    // Base pack: 1.0 for 1000 coins.
    const std::vector<Case> cases = {
        {"twice the price, 2.5 times the coins", 2.0f, 2500, 5},
        {"exactly proportional", 3.0f, 3000, 0},
        {"23 per cent more rounds to 25", 1.0f, 1230, 5},
        {"22 per cent more rounds to 20", 1.0f, 1220, 4},
        {"worse than the base", 2.0f, 1500, -5},
    };
    // The base pack's price and coins come first, then the pack's. Coins per unit of price are
    // compared: 2500 for 2.0 is 1250 against 1000, 25 per cent more, or 5 steps. 1230 gives 4.6
    // steps and rounds to 5, 1220 gives 4.4 and rounds to 4. A worse pack gives a negative count:
    // 1500 for 2.0 is 750, or -5.
    for (const Case& c : cases)
        EXPECT_EQ(PopupCurrencyPopulator::DiscountSteps(1.0f, 1000, c.price, c.coins), c.steps) << c.what;
}

TEST_F(StatusAndRankTest, CurrencyRowsShowValuePriceAndStickerAndAConsumableIsNeverOwned) {
    const std::string row =
        "<NuvUINode><name>row</name><children>"
        "<NuvUITextLine><name>n</name><tag>ItemName</tag></NuvUITextLine>"
        "<NuvUITextLine><name>v</name><tag>ItemValue</tag></NuvUITextLine>"
        "<NuvUITextLine><name>c</name><tag>ItemCost</tag></NuvUITextLine>"
        "<NuvUINode><name>p</name><tag>promo_sticker</tag><children>"
        "<NuvUITextLine><name>d</name><tag>discount_amount</tag></NuvUITextLine></children></NuvUINode>"
        "<NuvUINode><name>b</name><tag>Button</tag></NuvUINode>"
        "<NuvUINode><name>u</name><tag>UnpurchasedContent</tag></NuvUINode>"
        "<NuvUINode><name>o</name><tag>PurchasedContent</tag></NuvUINode>"
        "</children></NuvUINode>";
    std::unique_ptr<NuvUINode> node(ui.ReadNode(row));
    QirStoreProduct* coins = P("coins_small");
    ASSERT_TRUE(coins);
    PopupCurrencyPopulator::FillProductRow(node.get(), *coins, manager.get());
    EXPECT_TRUE(Shown(node.get(), "UnpurchasedContent"));  // bought again and again
    EXPECT_FALSE(Shown(node.get(), "PurchasedContent"));
    EXPECT_FALSE(Shown(node.get(), "promo_sticker"));  // no base pack to compare with
    // The row's button carries the id of the product it was filled from, so a press can be traced
    // back to the right pack.
    EXPECT_EQ(*node->GetFirstChildWithTag(NuvString("Button"))->GetProperty("product_id")->Get<NuvString>(),
              "coins_small");
    EXPECT_FALSE(Text(node.get(), "ItemCost").empty());
}

// The shipped coin and gem packs against their base packs at the sandbox
// prices: the base packs carry no sticker, a pack no better per money than
// its base reads the hot deal, the others the extra coins in steps of five.
TEST_F(StatusAndRankTest, ShippedPacksShowTheirGainOverTheBasePack) {
    OpenShipped();
    NuvVector<QirStoreProduct*> packs;
    manager->GetCurrencyProducts(packs);
    // The ids are joined in the order the manager returns them, so the comparison checks the order
    // as well as the set: coin packs first, then gem packs. Each id is followed by a space,
    // including the last, which is why the expected string ends in one.
    std::string ids;
    for (QirStoreProduct* pack : packs) ids += std::string(pack->m_productId.c_str()) + " ";
    EXPECT_EQ(ids,
              "coin_pack_1 coin_pack_2 coin_pack_3 coin_pack_4 premium_coin_pack_1 premium_coin_pack_2 "
              "premium_coin_pack_3 ");
    const std::string more = screens::Translate("[ID_IAP_COIN_PERCENTMORE]").c_str();
    const std::string hot = screens::Translate("[ID_IAP_COIN_POPUP_HOT_DEAL]").c_str();
    struct Case {
        const char* id;
        const char* sticker;  // null: hidden
    };
    const Case cases[] = {
        {"coin_pack_1", nullptr},       {"coin_pack_2", "hot"},           {"coin_pack_3", "50%"},
        {"coin_pack_4", "100%"},        {"premium_coin_pack_1", nullptr}, {"premium_coin_pack_2", "15%"},
        {"premium_coin_pack_3", "30%"},
    };
    const std::string row =
        "<NuvUINode><name>row</name><children>"
        "<NuvUINode><name>p</name><tag>promo_sticker</tag><children>"
        "<NuvUITextLine><name>d</name><tag>discount_amount</tag></NuvUITextLine></children></NuvUINode>"
        "</children></NuvUINode>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QirStoreProduct* pack = P(c.id);
        ASSERT_TRUE(pack);
        ASSERT_GT(pack->m_currencyValue, 0.0f);
        std::unique_ptr<NuvUINode> node(ui.ReadNode(row));
        PopupCurrencyPopulator::FillProductRow(node.get(), *pack, manager.get());
        NuvUINode* sticker = node->GetFirstChildWithTag(NuvString("promo_sticker"));
        EXPECT_EQ(sticker->IsVisible(), c.sticker != nullptr);
        // A hidden sticker's text is never seen, so only the visible ones are read.
        if (!c.sticker) continue;
        const std::string text = Text(sticker, "discount_amount");
        // "hot" in the table is a marker for the translated hot deal text. Any other entry is the
        // percentage itself, put before the translated words, so coin_pack_3 must read "50%", a
        // space and the translation.
        EXPECT_EQ(text, std::string(c.sticker) == "hot" ? hot : std::string(c.sticker) + " " + more);
    }
}

// The sponsor's reward row: gone from the list without the promotion; shown
// with its two gems while unclaimed and empty once claimed; never selectable.
TEST_F(StatusAndRankTest, SponsorRowFollowsThePromotionAndTheClaim) {
    app->m_storeManager = nullptr;  // no packs: the fixed rows alone
    QirAdvertisingManager::Services services;
    services.hub = hub.get();
    services.store = profileStore.get();
    services.profile = profile.get();
    QirAdvertisingManager ads(services);
    profileStore->RegisterBool(NuvString("dd_store_reward"), false, 2);
    const std::string popup =
        "<NuvUINode><name>popup</name><children>"
        "<NuvUIListBox><name>l</name><tag>ListBox</tag><children>"
        "<NuvUINode><name>w</name><tag>FourthWish</tag></NuvUINode>"
        "<NuvUINode><name>dd</name><tag>DDReward</tag><children>"
        "<NuvUITextLine><name>c</name><tag>DDRewardCost</tag></NuvUITextLine></children></NuvUINode>"
        "</children></NuvUIListBox></children></NuvUINode>";
    struct Case {
        bool promotion, claimed;
        bool row;          // still in the list
        bool rewardShown;  // the cost text holds the gems
    };
    // The claim alone does not remove the row: with the promotion on and the reward claimed the
    // row stays in the list and only its cost text becomes empty.
    const Case cases[] = {
        {false, false, false, false},
        {true, false, true, true},
        {true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("promotion ") + (c.promotion ? "on" : "off") + ", claimed " +
                     (c.claimed ? "yes" : "no"));
        ads.SetSponsorPromotionEnabled(c.promotion);
        profileStore->SetBool(NuvString("dd_store_reward"), c.claimed);
        // A new tree is read for each case, because the first one takes the row out of its list
        // and the later cases need it back.
        std::unique_ptr<NuvUINode> node(ui.ReadNode(popup));
        PopupCurrencyPopulator populator;
        populator.Refresh(node.get(), 0);
        NuvUINode* row = node->GetFirstChildWithTag(NuvString("DDReward"));
        // Checks both directions, a row that should be gone and one that should remain. The case
        // without a row then has nothing more to look at.
        ASSERT_EQ(row != nullptr, c.row);
        if (!row) continue;
        EXPECT_TRUE(row->IsVisible());
        EXPECT_FALSE(row->IsSelectable());
        EXPECT_EQ(Text(row, "DDRewardCost").empty(), !c.rewardShown);
    }
}

// The fourth wish and the coin doubler are real-money rows of the shipped
// popup: each shows its App Store price until it is owned.
TEST_F(StatusAndRankTest, ShippedCurrencyPopupPricesTheFourthWishAndTheCoinDoubler) {
    OpenShipped();
    const std::string popup = filetest::ReadText(zovtest::SourcePath("data/ui/popup_currency.xml"));
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "owned" : "not owned");
        // The flags are set explicitly in both passes, so neither depends on what the shipped
        // tables unlock by default.
        for (const char* unlock : {"feature_fourth_wish", "purchased_coin_doubler"})
            profile->GetUnlockManager()->SetUnlocked(NuvString(unlock), owned);
        std::unique_ptr<NuvUINode> node(ui.ReadNode(popup));
        ASSERT_TRUE(node);
        PopupCurrencyPopulator populator;
        populator.Refresh(node.get(), 0);
        for (auto [marker, price] :
             {std::pair{"FourthWish", "$1.99"}, std::pair{"ItemCoinDoubler", "$2.99"}}) {
            NuvUINode* tagged = node->GetFirstChildWithTag(NuvString(marker));
            ASSERT_TRUE(tagged && tagged->GetParent()) << marker;
            // In the shipped layout the marker tag sits two levels below the row's root, while the
            // price and the content nodes are looked up from the root. Moving the marker in the
            // popup's XML would make this climb end at the wrong node.
            NuvUINode* row = tagged->GetParent()->GetParent();
            // The price is only promised while the item can still be bought, so the owned pass
            // checks just that the unpurchased content is gone.
            if (!owned) {
                EXPECT_EQ(Text(row, "ItemCost"), price) << marker;
            }
            EXPECT_EQ(Shown(row, "UnpurchasedContent"), !owned) << marker;
        }
    }
}

// Each rank's first two unlocks show their icon on the shipped rank-up popup
// exactly when the unlock names a picture, through every rank of the table.
TEST_F(StatusAndRankTest, ShippedRankUpPopupShowsEveryUnlocksIcon) {
    OpenShipped();
    // The same popup is refreshed for every rank, so an icon left visible by one rank would be
    // caught at a later unlock that has no picture.
    std::unique_ptr<NuvUINode> popup(
        ui.ReadNode(filetest::ReadText(zovtest::SourcePath("data/ui/popup_rank_up.xml"))));
    ASSERT_TRUE(popup);
    const RanksResource* ranks = profile->GetRanks();
    ASSERT_TRUE(ranks);
    int icons = 0;
    // Up through every rank the table has (the last one leads nowhere).
    for (int rank = profile->GetRank(); profile->RankUp(); rank = profile->GetRank()) {
        RankUpPopulator().Refresh(popup.get(), 0);
        const RankDefinition* left = ranks->GetRank(rank - 1);
        for (int k = 0; k < 2; ++k) {
            const NuvString id = left ? left->unlocks[k] : NuvString();
            // A rank may have fewer than two unlocks. An empty id means there is nothing to
            // compare in that slot.
            if (id.empty()) continue;
            SCOPED_TRACE(id.c_str());
            NuvUINode* item = popup->GetFirstChildWithTag(NuvString(k == 0 ? "unlock_1" : "unlock_2"));
            NuvUINode* icon = item ? item->GetFirstChildWithTag(NuvString("item_icon")) : nullptr;
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->IsVisible(), !GetUnlockImage(U(id.c_str())).empty());
            icons += icon->IsVisible();
        }
    }
    // The loop would also pass if no unlock had a picture and no icon was ever shown. This lower
    // bound makes sure that a fair number of icons really appeared.
    EXPECT_GE(icons, 20);
}

// Every boost the store sells is a boost unlock in the shipped tables, so the
// rank-up popup names it by its store name in the boost colour.
TEST_F(StatusAndRankTest, ShippedBoostUnlocksShowAsBoosts) {
    OpenShipped();
    NuvVector<QirStoreProduct*> boosts;
    manager->GetConsumableProducts(boosts);
    int seen = 0;
    for (QirStoreProduct* boost : boosts) {
        // The consumables may include products that are not boosts, so only those whose
        // prerequisite starts with "boost_" are checked and counted.
        if (std::string(boost->m_unlockPrerequisite.c_str()).rfind("boost_", 0) != 0) continue;
        SCOPED_TRACE(boost->m_productId.c_str());
        ++seen;
        const UnlockableDefinition* u =
            profile->GetUnlockManager()->GetResource()->FindEntry(boost->m_unlockPrerequisite);
        ASSERT_TRUE(u);
        EXPECT_EQ(std::string(GetUnlockName(*u).c_str()), boost->m_nameString.c_str());
        EXPECT_FLOAT_EQ(GetUnlockColour(*u).g, 0.93f);  // the boost green
    }
    // The exact count keeps the loop from passing on an empty or shortened list. It has to change
    // along with the shipped catalogue whenever a boost is added or removed.
    EXPECT_EQ(seen, 13);
}
