// The boosts screen over a small catalogue of boosts: the table, the grid's
// order and item states, equipping, unequipping and the re-charge at the
// start of a game, and the equipped-slots panel.
#include <sstream>

#include "../store/StoreManagerFixture.h"
#include "../ui/UITestSupport.h"
#include "BoostTable.h"
#include "BoostsPopulator.h"
#include "BoostsScriptFunctions.h"
#include "CommunityServiceManager.h"
#include "DailyLevelService.h"
#include "NuvAny.h"
#include "NuvJSONFlexParser.h"
#include "NuvParseTree.h"
#include "NuvStreamMemory.h"
#include "NuvMainRunLoop.h"
#include "NuvTranslationManager.h"
#include "NuvTranslatorBasic.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirPlatformNotice.h"
#include "UnlockManager.h"

namespace {

// Builds one coin-priced product entry for the catalogue. The unlock prerequisite is the boost's
// own id, so whether the boost is locked depends on the unlockable of the same name in
// Unlockables(). The fields are raw JSON text that ends with the closing quote of
// image_resource_name and no trailing comma.
std::string Boost(const char* id, int sort, int cost) {
    return storetest::Product(
        id, "ConsumablePurchase",
        std::string(R"("category":"boosts","unlock_prerequisite":")") + id + R"(","category_sort_order":")" +
            std::to_string(sort) + R"(","cost_currency":")" + std::to_string(cost) +
            R"(","name_string":"[ID_)" + id + R"(]","image_resource_name":"icon_)" + id + "\"");
}

// Row ids count from 0, and the grid test below expects these row numbers. The player sees another
// number: boost_vacuum is opened by row 1, and the store notice calls that rank 3. Row 2 opens
// both lanes, so their order in the grid has to come from the category order.
const char* const kRanks = R"(<Ranks>
  <Rank id="0" string_id="RANK_00" star_requirement="3" currency="250" unlock_0="boost_head_start"/>
  <Rank id="1" string_id="RANK_01" star_requirement="3" currency="500" unlock_0="boost_vacuum"/>
  <Rank id="2" string_id="RANK_02" star_requirement="3" currency="750" unlock_0="boost_slow_lane" unlock_1="boost_fast_lane"/>
</Ranks>)";

// The first group starts unlocked, the second locked. boost_super_vacuum is locked here and no row
// of kRanks names it, which gives the case of a locked boost with no rank to show.
// boost_rainbow_saviour is unlocked, so its absence from the grid is not due to a lock.
std::string Unlockables() {
    std::string xml = "<Unlockables>";
    for (const char* id :
         {"boost_auto_dash_star", "boost_extra_jump", "boost_rainbow_saviour", "boost_mega_dash"})
        xml += std::string(R"(<U unlock_id=")") + id + R"(" type="Boost" unlocked_by_default="1"/>)";
    for (const char* id :
         {"boost_head_start", "boost_vacuum", "boost_super_vacuum", "boost_slow_lane", "boost_fast_lane"})
        xml += std::string(R"(<U unlock_id=")") + id + R"(" type="Boost" unlocked_by_default="0"/>)";
    return xml + "</Unlockables>";
}

// One grid item: the tagged nodes a boost item holds.
const char* const kItem =
    "<NuvUINode><name>item</name><children>"
    "<NuvUINode><name>b</name><tag>BoostItemButton</tag></NuvUINode>"
    "<NuvUINode><name>n</name><tag>BoostItemStateNormal</tag></NuvUINode>"
    "<NuvUINode><name>s</name><tag>BoostItemStateSelected</tag></NuvUINode>"
    "<NuvUINode><name>l</name><tag>BoostItemStateLocked</tag></NuvUINode>"
    "<NuvUINode><name>e</name><tag>BoostItemStateEquipped</tag></NuvUINode>"
    "<NuvUINode><name>w</name><tag>BoostItemStateNew</tag></NuvUINode>"
    "<NuvUITextLine><name>r</name><tag>BoostItemRank</tag></NuvUITextLine>"
    "<NuvUIImage><name>i</name><tag>BoostItemIcon</tag></NuvUIImage>"
    "<NuvUITextLine><name>c</name><tag>BoostItemCost</tag></NuvUITextLine>"
    "</children></NuvUINode>";

// Joins a store manager and a player profile over the small catalogue to a bare application
// object, which is how the free GABoosts functions, called without a profile or store, can reach
// them. Tests change the state through SetCoins, Unlock and SetBoostSlot, act as the script would
// by passing a Button, and read the result back through Slots and the profile.
class BoostsScreenTest : public storetest::StoreManagerTest {
protected:
    void SetUp() override {
        StoreManagerTest::SetUp();
        // Both progression files are in place before Open below, so that the profile and store are
        // not set up against other ranks or locks.
        filetest::WriteText(bundle + "/progression/ranks.xml", kRanks);
        filetest::WriteText(bundle + "/progression/unlockables.xml", Unlockables());
        std::string boosts;
        // Id, category order, cost in coins. The category order differs from both the order of
        // these rows and the boost ids (boost_auto_dash_star has id 0 but order 5), so a grid that
        // followed either would fail the order test.
        const std::vector<std::tuple<const char*, int, int>> rows = {
            {"boost_auto_dash_star", 5, 100}, {"boost_extra_jump", 2, 200},
            {"boost_head_start", 1, 300},     {"boost_vacuum", 4, 400},
            {"boost_super_vacuum", 6, 450},   {"boost_slow_lane", 7, 500},
            {"boost_fast_lane", 8, 600},      {"boost_rainbow_saviour", 11, 50},
            {"boost_mega_dash", 12, 700}};
        // A comma goes before each entry, and substr(1) drops the first one, leaving a valid JSON
        // list body. The list must not be empty, since substr(1) on an empty string throws.
        for (const auto& [id, sort, cost] : rows) boosts += "," + Boost(id, sort, cost);
        Open(storetest::FixtureCatalogue(boosts.substr(1)));
        // The application is filled in after Open because it takes plain pointers to the manager
        // and profile, which stay in the fixture's hands.
        app = new QirApplication();
        app->m_typeRegistry = ui.registry;
        app->m_storeManager = manager.get();
        app->m_gameProfile = profile.get();
        SetCoins(0);
    }
    void TearDown() override {
        // The application goes first, while the manager and profile it points to still exist; the
        // base class clears up its own state afterwards.
        storetest::ReleaseTestApplication(app);
        StoreManagerTest::TearDown();
    }
    void SetCoins(int coins) {
        // Spending the whole balance first makes the result exactly the given amount, whatever
        // earlier steps left: from 500, SetCoins(250) spends 500 and adds 250. Adding alone would
        // give 750.
        profile->SpendCurrency(profile->GetCurrency());
        profile->AddCurrency(coins);
    }
    // The unlock id is the same as the product id, which is what Boost() writes as the
    // prerequisite.
    void Unlock(const char* id) { profile->GetUnlockManager()->SetUnlocked(NuvString(id), true); }
    // A misspelt name gives -1, the same value that marks an empty slot, so names passed here must
    // be in the boost table.
    int Id(const char* name) { return GetBoostIdByName(NuvString(name)); }
    // A grid item's button as the script hands it over.
    NuvUINode* Button(int boost) {
        // The fixture keeps the nodes, so a returned pointer stays valid until the test ends.
        // Growth of the vector moves only the owning pointers, not the nodes themselves.
        buttons.emplace_back(uitest::MakeNode("button"));
        buttons.back()->SetProperty("boost_id", NuvAny(boost));
        return buttons.back().get();
    }
    // The boost ids of slots 0, 1 and 2 in that order, with -1 for an empty slot.
    std::vector<int> Slots() {
        return {profile->GetBoostSlot(0), profile->GetBoostSlot(1), profile->GetBoostSlot(2)};
    }
    // Gives "(none)" when no child has the tag or the child is not a text node, so a broken layout
    // shows up as a failed comparison and not as a crash. The node itself must not be null.
    static std::string Text(NuvUINode* node, const char* tag) {
        auto* text = NuvCast<NuvUITextInterface>(node->GetFirstChildWithTag(NuvString(tag)));
        return text ? text->GetText().c_str() : "(none)";
    }
    // A child that does not exist counts as not shown.
    static bool Shown(NuvUINode* node, const char* tag) {
        NuvUINode* child = node->GetFirstChildWithTag(NuvString(tag));
        return child && child->IsVisible();
    }

    // Members are destroyed in reverse order, so the button nodes go before the registry declared
    // here.
    uitest::UIRegistry ui;
    QirApplication* app = nullptr;
    std::vector<std::unique_ptr<NuvUINode>> buttons;
};

}  // namespace

TEST_F(BoostsScreenTest, TableFindsBoostsByName) {
    EXPECT_EQ(GetBoostCount(), 13);
    // The first id, one in the middle and the last of the 13 (0 to 12), then an unknown and an
    // empty name, which both give -1.
    const std::vector<std::pair<const char*, int>> cases = {{"boost_auto_dash_star", 0},
                                                            {"boost_fast_lane", 8},
                                                            {"boost_mega_dash", 12},
                                                            {"boost_nothing", -1},
                                                            {"", -1}};
    for (const auto& [name, id] : cases) EXPECT_EQ(GetBoostIdByName(NuvString(name)), id) << name;
    // The exclusion is stored on both sides: 7 and 8 are the slow and the fast lane, and each
    // names the other. A change to one entry needs the matching change to the other.
    EXPECT_EQ(GetBoostDefinition(7).excluded, 8);
    EXPECT_EQ(GetBoostDefinition(8).excluded, 7);
}

// Sorting is by rank row first, with -1 for boosts no rank opens, then by category order.
// boost_head_start has the lowest category order, 1, yet comes fifth because row 0 follows the
// four entries at -1. Those four follow their orders 2, 5, 6 and 12. Being locked does not remove
// a boost from the list, as boost_super_vacuum shows.
TEST_F(BoostsScreenTest, GridOffersBoostsByUnlockingRankThenCategoryOrder) {
    std::vector<std::string> order;
    for (const BoostsPopulator::Entry& e : BoostsPopulator::OfferedBoosts())
        order.push_back(std::string(GetBoostDefinition(e.boost).name) + "@" + std::to_string(e.rank));
    // Never the rainbow saviour; boosts no rank unlocks first, in category order.
    EXPECT_EQ(order,
              (std::vector<std::string>{"boost_extra_jump@-1", "boost_auto_dash_star@-1",
                                        "boost_super_vacuum@-1", "boost_mega_dash@-1", "boost_head_start@0",
                                        "boost_vacuum@1", "boost_slow_lane@2", "boost_fast_lane@2"}));
}

TEST_F(BoostsScreenTest, GridItemsShowEachBoostsState) {
    std::unique_ptr<NuvUINode> grid(uitest::MakeNode("grid"));
    // Ten items for eight offered boosts, so the refresh has to deal with a surplus.
    for (int i = 0; i < 10; ++i) grid->AddChild(ui.ReadNode(kItem));
    SetCoins(1000);
    // The unlock and the coins must come before the click: a locked or too costly boost would be
    // selected but not equipped, and the head start row below would fail.
    Unlock("boost_head_start");
    GABoostsOnClickBoost(Button(Id("boost_head_start")));  // equipped and selected
    BoostsPopulator populator;
    populator.Refresh(grid.get(), 0);
    // An assertion that stops the test, because the cases below fetch children by index and use
    // them without a null check.
    ASSERT_EQ(grid->GetNumChildren(), 8);  // two items too many were removed

    // The item number is the position in the offered order, not a boost id. The rank text is
    // compared only for locked items, and "(hidden)" there means the rank label is not shown at
    // all.
    struct Case {
        int item;
        bool normal, selected, locked, equipped;
        std::string rank, cost;
    };
    // The states are separate layers and not a single choice: head start shows normal, selected
    // and equipped together. Item numbers follow the order test above: 0 extra jump, 2 super
    // vacuum, 4 head start, 5 vacuum.
    const std::vector<Case> cases = {
        {0, true, false, false, false, "", "200"},  // extra jump: unlocked by default
        {4, true, true, false, true, "", "300"},    // head start: equipped and selected
        {5, false, false, true, false, "[ID_BOOSTS_LOCKED_RANK_PLACEHOLDER]", "400"},  // vacuum, rank row 1
        {2, false, false, true, false, "(hidden)", "450"},  // super vacuum: locked, no rank unlocks it
    };
    for (const Case& c : cases) {
        NuvUINode* item = grid->GetChildByIndex(c.item);
        SCOPED_TRACE(c.item);
        EXPECT_TRUE(item->IsVisible());
        EXPECT_EQ(Shown(item, "BoostItemStateNormal"), c.normal);
        EXPECT_EQ(Shown(item, "BoostItemStateSelected"), c.selected);
        EXPECT_EQ(Shown(item, "BoostItemStateLocked"), c.locked);
        EXPECT_EQ(Shown(item, "BoostItemStateEquipped"), c.equipped);
        // The icon is replaced by the lock, while the cost stays readable on locked items as well.
        EXPECT_EQ(Shown(item, "BoostItemIcon"), !c.locked);
        EXPECT_EQ(Text(item, "BoostItemCost"), c.cost);
        if (c.locked) {
            EXPECT_EQ(Shown(item, "BoostItemRank") ? Text(item, "BoostItemRank") : "(hidden)", c.rank);
        }
    }
    // The refresh must leave the boost's id on the item's button, as an int, because that property
    // is what the click handler is given to work from, as in Button() above.
    const NuvAny* id =
        grid->GetChildByIndex(4)->GetFirstChildWithTag(NuvString("BoostItemButton"))->GetProperty("boost_id");
    ASSERT_TRUE(id && id->Get<int>());
    EXPECT_EQ(*id->Get<int>(), Id("boost_head_start"));
}

// Yesterday's winner as the daily level service tells it: a tie hides the
// mega dash, and so does a service without the day's answer (offline on a
// fresh profile, a refresh under way or failed), whose record reads a tie.
TEST_F(BoostsScreenTest, MegaDashItemDisappearsUnlessTheDailyLevelNamesYesterdaysWinner) {
    // One grid serves all the cases, so the refresh has to bring the mega dash back as well as
    // hide it: the first three cases go hidden, shown, shown.
    std::unique_ptr<NuvUINode> grid(uitest::MakeNode("grid"));
    for (int i = 0; i < 8; ++i) grid->AddChild(ui.ReadNode(kItem));
    CommunityServiceManager* community = profile->GetCommunityServices();
    DailyLevelService* daily = community ? community->GetDailyLevelService() : nullptr;
    ASSERT_NE(daily, nullptr);
    // Sends the service a day's answer and returns whether it was taken. The argument is the tail
    // of yesterdays_data including its closing brace, so the "}}" added at the end closes only
    // ResponseObject and the outer object. An empty argument leaves yesterdays_data out
    // altogether.
    const auto answer = [daily](const std::string& yesterday) {
        std::string text =
            R"({"ResponseObject":{"seed":77,"id":"301","date":"2026-12-13","rainbow_score":1,)"
            R"("metal_score":2,"rainbow_total":3,"metal_total":4,"reward":500,"remaining_time":3600)";
        if (!yesterday.empty()) text += R"(,"yesterdays_data":{"id":300,"date":"2026-12-12",)" + yesterday;
        text += "}}";
        NuvStreamMemory stream(text.data(), text.size(), text.size(), -1);
        NuvParseTree tree(-1);
        NuvJSONFlexParser::Parse(&stream, &tree, -1);
        return daily->HandleResponse(tree);
    };
    // A null yesterday and an empty one differ: null sends nothing, so answered is not looked at,
    // while "" sends an answer that says nothing of yesterday.
    struct Case {
        const char* name;
        const char* yesterday;  // null: no answer taken
        bool answered;
        bool shown;
    };
    // The order matters, because the service keeps what it was told from one case to the next: "no
    // answer yet" holds only while it comes first. The last row lacks metal_score; the answer is
    // still taken, but no winner is read from it.
    const Case cases[] = {
        {"no answer yet", nullptr, false, false},
        {"metal won", R"("rainbow_score":1,"metal_score":9,"reward":250})", true, true},
        {"rainbow won", R"("rainbow_score":9,"metal_score":1,"reward":250})", true, true},
        {"a tie", R"("rainbow_score":4,"metal_score":4,"reward":250})", true, false},
        {"an answer without yesterday", "", true, false},
        {"a damaged answer", R"("rainbow_score":9})", true, false},
    };
    BoostsPopulator populator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.yesterday) {
            EXPECT_EQ(answer(c.yesterday), c.answered);
        }
        populator.Refresh(grid.get(), 0);
        // Position 3 follows extra jump, auto dash star and super vacuum. The item is hidden in
        // place and not removed, so the index holds in all the cases.
        NuvUINode* mega = grid->GetChildByIndex(3);
        EXPECT_EQ(mega->IsVisible(), c.shown);
        // Hiding alone is not enough: the item must also stop being selectable and enabled, or an
        // unseen boost could still be reached.
        EXPECT_EQ(mega->IsSelectable(), c.shown);
        EXPECT_EQ(mega->IsEnabled(), c.shown);
    }
}

// Follows the balance: 300 less 100 for the auto dash star is 200, and the running boost cost is
// 100. The extra jump was put in its slot directly, without payment, yet unequipping it gives 200
// and makes 400, so a refund goes by the product's price and not by what was paid.
TEST_F(BoostsScreenTest, EquipPaysAtOnceAndTouchingAgainRefunds) {
    SetCoins(300);
    profile->SetBoostSlot(1, Id("boost_extra_jump"));  // slot 0 is free, slot 1 taken
    GABoostsOnClickBoost(Button(Id("boost_auto_dash_star")));
    EXPECT_EQ(Slots(), (std::vector<int>{Id("boost_auto_dash_star"), Id("boost_extra_jump"), -1}));
    EXPECT_EQ(profile->GetCurrency(), 200);
    EXPECT_EQ(profile->GetBoostCost(), 100);
    GABoostsOnClickBoost(Button(Id("boost_extra_jump")));  // equipped: unequip and refund
    EXPECT_EQ(profile->GetCurrency(), 400);
    EXPECT_EQ(Slots(), (std::vector<int>{Id("boost_auto_dash_star"), -1, -1}));
    // Exactly the cost in coins leaves none.
    Unlock("boost_head_start");
    // Head start costs exactly 300, so the check must accept a price equal to the balance. It
    // lands in slot 1, the first free one, as slot 0 still holds the auto dash star.
    SetCoins(300);
    GABoostsOnClickBoost(Button(Id("boost_head_start")));
    EXPECT_EQ(profile->GetCurrency(), 0);
    EXPECT_EQ(profile->GetBoostSlot(1), Id("boost_head_start"));
    // A slot touched refunds its boost.
    GABoostsOnClickActiveBoostSlot(0);
    // The balance was 0, so the 100 is the auto dash star's refund alone. The other slots do not
    // move up to fill the gap.
    EXPECT_EQ(profile->GetCurrency(), 100);
    EXPECT_EQ(Slots(), (std::vector<int>{-1, Id("boost_head_start"), -1}));
}

// Each refusal is set up so that one cause explains it, with the coins, locks and slots otherwise
// in order. A refused boost may still become the selected one; only coins and slots must stay as
// they were.
TEST_F(BoostsScreenTest, RefusedEquipsChangeNeitherCoinsNorSlots) {
    Unlock("boost_slow_lane");
    Unlock("boost_fast_lane");
    Unlock("boost_vacuum");
    SetCoins(5000);
    GABoostsOnClickBoost(Button(Id("boost_slow_lane")));
    // 5000 less 500 leaves 4500, still far above the fast lane's 600, and two slots are free, so
    // only the exclusion can refuse it.
    const int afterSlow = profile->GetCurrency();
    GABoostsOnClickBoost(Button(Id("boost_fast_lane")));  // the lanes exclude each other
    EXPECT_EQ(profile->GetCurrency(), afterSlow);
    EXPECT_EQ(Slots(), (std::vector<int>{Id("boost_slow_lane"), -1, -1}));
    GABoostsOnClickBoost(Button(Id("boost_head_start")));  // locked: selected only
    EXPECT_EQ(profile->GetSelectedBoost(), Id("boost_head_start"));
    EXPECT_EQ(profile->GetCurrency(), afterSlow);
    GABoostsOnClickBoost(Button(Id("boost_extra_jump")));
    GABoostsOnClickBoost(Button(Id("boost_auto_dash_star")));
    // Extra jump and auto dash star bring the balance to 4200 and fill the last two slots. The
    // vacuum is unlocked and costs 400, so the lack of a slot is what stops it.
    const int full = profile->GetCurrency();
    GABoostsOnClickBoost(Button(Id("boost_vacuum")));  // a fourth boost: slots are full
    EXPECT_EQ(profile->GetCurrency(), full);
    EXPECT_FALSE(profile->IsBoostEquipped(Id("boost_vacuum")));
    // Emptying slot 2 refunds the auto dash star, so the balance is 100 when the vacuum at 400 is
    // tried. With a slot now free, the price is the one obstacle left.
    SetCoins(0);
    GABoostsOnClickActiveBoostSlot(2);
    GABoostsOnClickBoost(Button(Id("boost_vacuum")));  // too dear
    EXPECT_EQ(profile->GetBoostSlot(2), -1);
    // The id lies beyond the 13 table entries, so the click must be turned away before the table
    // is read with it. The selection stays on the vacuum, which was selected although it was
    // refused.
    GABoostsOnClickBoost(Button(Id("boost_rainbow_saviour") + 100));  // no such boost: nothing
    EXPECT_EQ(profile->GetSelectedBoost(), Id("boost_vacuum"));
}

// A boost the store sells no product for is left alone by the screen: its
// slot is neither emptied nor charged, and touching it changes nothing.
TEST_F(BoostsScreenTest, ABoostWithoutAStoreProductIsIgnored) {
    // The boost table and the store catalogue are separate, so an id can exist without a price.
    const int giant = Id("boost_auto_dash_giant");  // not in this catalogue
    ASSERT_EQ(manager->GetProduct(NuvString("boost_auto_dash_giant")), nullptr);
    profile->SetBoostSlot(1, giant);
    SetCoins(500);
    GABoostsOnClickActiveBoostSlot(1);
    GABoostsOnClickBoost(Button(giant));
    GABoostsChargeForActiveBoosts();
    EXPECT_EQ(Slots(), (std::vector<int>{-1, giant, -1}));
    EXPECT_EQ(profile->GetCurrency(), 500);
    EXPECT_EQ(profile->GetBoostCost(), 0);
    // -1 means no boost is selected: unlike a locked or too costly boost, one without a product is
    // not even selected by a touch.
    EXPECT_EQ(profile->GetSelectedBoost(), -1);
}

// A boost bought from the store's list (whose rows all show Buy) is refused
// while it cannot be had: nothing is paid or equipped, and the notice says
// why. One that can be had is paid and equipped, with no notice.
TEST_F(BoostsScreenTest, AStoreListBuyRefusesWhatCannotBeHadAndSaysWhy) {
    NuvTranslationManager translations;
    auto* table = new NuvTranslatorBasic();
    // The expected notices come from these entries, and the first is a template whose %d the code
    // under test fills in. All entries are added before Finalise, and the table is finalised
    // before the manager gets it.
    table->AddEntry("CUSTOMISE_ITEM_NAME_LOCKED_TEMPLATE",
                    [](const NuvVector<NuvString>&, NuvString& out) { out = "Unlocks at rank %d"; });
    table->AddEntry("STORE_BOOST_EQUIPPED_ALREADY",
                    [](const NuvVector<NuvString>&, NuvString& out) { out = "Equipped already"; });
    table->AddEntry("STORE_BOOST_SLOTS_FULL",
                    [](const NuvVector<NuvString>&, NuvString& out) { out = "Slots full"; });
    table->Finalise();
    translations.AddTranslator("ID", table);
    Unlock("boost_slow_lane");
    Unlock("boost_fast_lane");
    SetCoins(5000);
    struct Case {
        const char* boost;
        std::string notice;  // "" when bought
    };
    // The rows run on one profile and build on each other. The slow lane is bought, then refused
    // as equipped, and then blocks the fast lane; the next two purchases fill the slots, so the
    // last boost, unlocked and only 50 coins, has nowhere to go. The purchases total 800 of the
    // 5000 coins, so price plays no part.
    const std::vector<Case> cases = {
        {"boost_vacuum", "Unlocks at rank 3"},  // opened by rank row 1
        {"boost_slow_lane", ""},
        {"boost_slow_lane", "Equipped already"},
        {"boost_fast_lane",
         profile->GetBoostDescription(Id("boost_fast_lane")).c_str()},  // the lanes exclude
        {"boost_extra_jump", ""},
        {"boost_auto_dash_star", ""},
        {"boost_rainbow_saviour", "Slots full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boost);
        const int coins = profile->GetCurrency();
        const bool equipped = profile->IsBoostEquipped(Id(c.boost));
        // The notice object is shared and its count carries over from earlier rows, so the checks
        // compare with the count before the purchase.
        const int notices = QirPlatformNotice::Get().GetShownCount();
        // The answer is true for a refusal as well as for a purchase, so it cannot tell them
        // apart; the coins, slots and notices do.
        EXPECT_TRUE(BuyBoostForCoins(NuvString(c.boost)));
        // One turn of the main loop comes before the count is read, so that a notice queued there
        // has had its chance to appear.
        NuvMainRunLoop::RunOnce();
        if (c.notice.empty()) {
            EXPECT_EQ(QirPlatformNotice::Get().GetShownCount(), notices);
            EXPECT_EQ(profile->GetCurrency(),
                      coins - manager->GetProduct(NuvString(c.boost))->m_costCurrency);
            EXPECT_TRUE(profile->IsBoostEquipped(Id(c.boost)));
            continue;
        }
        ASSERT_EQ(QirPlatformNotice::Get().GetShownCount(), notices + 1);
        EXPECT_EQ(std::string(QirPlatformNotice::Get().GetShownText().c_str()), c.notice);
        EXPECT_EQ(profile->GetCurrency(), coins);
        // Compared with the state before and not with false, because the slow lane refused as
        // "Equipped already" must stay equipped.
        EXPECT_EQ(profile->IsBoostEquipped(Id(c.boost)), equipped);
    }
}

// Slots are charged from 0 upwards: 500 less 200 leaves 300, which does not cover the vacuum's
// 400. Charged first, the vacuum would have been affordable. The rainbow saviour costs only 50, so
// it is not dropped for lack of coins.
TEST_F(BoostsScreenTest, GameStartChargesAgainOrDropsBoosts) {
    Unlock("boost_vacuum");
    profile->SetBoostSlot(0, Id("boost_extra_jump"));       // 200, paid
    profile->SetBoostSlot(1, Id("boost_rainbow_saviour"));  // never available: dropped free
    profile->SetBoostSlot(2, Id("boost_vacuum"));           // 400, not covered: dropped
    SetCoins(500);
    GABoostsChargeForActiveBoosts();
    EXPECT_EQ(Slots(), (std::vector<int>{Id("boost_extra_jump"), -1, -1}));
    EXPECT_EQ(profile->GetCurrency(), 300);
    EXPECT_EQ(profile->GetBoostCost(), 200);
}

// A game's boosts are paid once, whichever way leads to its play: the boosts
// screen (however often entered), or a game start without it; a return to the
// menu before play gives the coins back and the next game pays again; a run
// reached with its charge refunded or never made pays before play; a boost
// the coins do not cover is dropped, and a start without the boosts screen
// then does not happen and gives back what it charged.
TEST_F(BoostsScreenTest, AGamesBoostsArePaidOnceWhicheverWayLeadsToPlay) {
    struct Case {
        const char* name;
        int coins;
        // new: a game starts; screen: the boosts screen opens; menu; play;
        // coins=N: the coins change between them
        const char* steps;
        // Passed to ChargeBoostsForNewGame. When true, the start leaves the charge to the boosts
        // screen and answers yes even if the coins are short, as the row with 400 coins shows.
        bool screenFollows;
        std::string starts;  // each start's answer
        int coinsAfter;
        std::vector<const char*> equippedAfter;
    };
    // Both boosts cost 500 together. With 400 coins and no screen, the jump takes 200, the head
    // start's 300 is not covered and is dropped, the start answers "n" and the 200 come back.
    // Started again, the jump alone is paid and 200 remain. With 100 coins both are dropped, and
    // the second start, with nothing to pay for, succeeds. In the last row the refused restart
    // returns the balance to 250, and the play after it takes nothing.
    const std::vector<Case> cases = {
        {"boosts screen entered twice", 1000, "new screen screen play", true, "y", 500, {"jump", "head"}},
        {"no boosts screen", 1000, "new play play", false, "y", 500, {"jump", "head"}},
        {"menu before play", 1000, "new menu", false, "y", 1000, {"jump", "head"}},
        {"menu, then a new game", 1000, "new menu new play", false, "yy", 500, {"jump", "head"}},
        {"screen, menu, play without a charge",
         1000,
         "new screen menu play",
         true,
         "y",
         500,
         {"jump", "head"}},
        {"exactly the cost", 500, "new play", false, "y", 0, {"jump", "head"}},
        {"too few coins, no boosts screen", 400, "new", false, "n", 400, {"jump"}},
        {"too few coins, started again", 400, "new new play", false, "ny", 200, {"jump"}},
        {"too few coins on the boosts screen", 400, "new screen play", true, "y", 200, {"jump"}},
        {"none affordable", 100, "new new play", false, "ny", 100, {}},
        // A restart from the pause menu refused: the next wish of the game
        // in hand is not charged again.
        {"restart refused mid-game", 1000, "new play coins=250 new play", false, "yn", 250, {"jump"}},
    };
    Unlock("boost_head_start");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one profile, so the charge recorded by the last row is forgotten here;
        // left in place, it could pass for this row's payment. The coins are set after this, so
        // the reset cannot affect the starting balance.
        profile->ClearBoostCost();
        for (int slot = 0; slot < GameProfile::kBoostSlots; ++slot) profile->ClearBoostSlot(slot);
        profile->SetBoostSlot(0, Id("boost_extra_jump"));  // 200
        profile->SetBoostSlot(1, Id("boost_head_start"));  // 300
        SetCoins(c.coins);
        std::string starts;
        std::istringstream steps(c.steps);
        // Steps are split at spaces and run in order. The "coins=" test is for a prefix, and
        // substr(6) skips its six characters, so "coins=250" sets 250. A word that matches no
        // branch is passed over silently, so a typing error in a row would go unreported.
        for (std::string step; steps >> step;) {
            if (step == "new")
                starts += ChargeBoostsForNewGame(profile.get(), c.screenFollows) ? "y" : "n";
            else if (step == "screen")
                GABoostsChargeForActiveBoosts();
            else if (step == "menu")
                profile->RefundBoostCost();
            else if (step == "play")
                ChargeBoostsBeforePlay(profile.get());
            else if (step.rfind("coins=", 0) == 0)
                SetCoins(std::stoi(step.substr(6)));
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(profile->GetCurrency(), c.coinsAfter);
        std::vector<int> equipped;
        for (const char* name : c.equippedAfter)
            equipped.push_back(Id(std::string(name) == "jump" ? "boost_extra_jump" : "boost_head_start"));
        // Empty slots are left out, so the comparison covers which boosts remain and their order,
        // not the slot numbers they hold.
        std::vector<int> slots;
        for (int boost : Slots())
            if (boost != -1) slots.push_back(boost);
        EXPECT_EQ(slots, equipped);
    }
}

TEST_F(BoostsScreenTest, ActiveSlotsNameTheirBoosts) {
    // The panel has nodes for slots 0 and 1 only, so the refresh must also cope with a third slot
    // that has no node.
    std::unique_ptr<NuvUINode> panel(
        ui.ReadNode("<NuvUINode><name>p</name><children>"
                    "<NuvUINode><name>a0</name><tag>ActiveBoost0</tag><children><NuvUIImage><name>i</"
                    "name><tag>ActiveBoostIcon</tag></NuvUIImage>"
                    "<NuvUINode><name>x</name><tag>ActiveBoostActive</tag></NuvUINode></children></NuvUINode>"
                    "<NuvUINode><name>a1</name><tag>ActiveBoost1</tag><children><NuvUIImage><name>i</"
                    "name><tag>ActiveBoostIcon</tag></NuvUIImage>"
                    "<NuvUINode><name>x</name><tag>ActiveBoostActive</tag></NuvUINode></children></NuvUINode>"
                    "</children></NuvUINode>"));
    ASSERT_TRUE(panel);
    // Written straight into the slot: the vacuum is still locked in this test, and the panel shows
    // what a slot holds without regard to locks.
    profile->SetBoostSlot(0, Id("boost_vacuum"));
    ActiveBoostsPopulator().Refresh(panel.get(), 0);
    NuvUINode* slot0 = panel->GetFirstChildWithTag(NuvString("ActiveBoost0"));
    NuvUINode* slot1 = panel->GetFirstChildWithTag(NuvString("ActiveBoost1"));
    // Here the id is stored as text under "boost", unlike the int under "boost_id" on the grid's
    // buttons. The property is read without a null check, so the refresh must set it on empty
    // slots too.
    auto property = [](NuvUINode* n) {
        return std::string(n->GetProperty("boost")->Get<NuvString>()->c_str());
    };
    EXPECT_EQ(property(slot0), std::to_string(Id("boost_vacuum")));
    EXPECT_TRUE(Shown(slot0, "ActiveBoostIcon"));
    EXPECT_TRUE(Shown(slot0, "ActiveBoostActive"));
    // An empty slot gets an explicit "-1" and keeps its node, with only the icon and the active
    // mark hidden.
    EXPECT_EQ(property(slot1), "-1");
    EXPECT_FALSE(Shown(slot1, "ActiveBoostIcon"));
    EXPECT_FALSE(Shown(slot1, "ActiveBoostActive"));
}
