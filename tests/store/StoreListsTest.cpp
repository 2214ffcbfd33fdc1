// The store's list populators over the fixture catalogue: which products each
// list shows and what a row says about its product.
#include "../ui/UITestSupport.h"
#include "NuvAny.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceSet.h"
#include "NuvStore.h"
#include "NuvStreamMemoryResource.h"
#include "NuvEVDSContainer.h"
#include "NuvSubObjectSerialiserProperties.h"
#include "NuvUIAnimationLibrary.h"
#include "NuvUIAnimationManager.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirUIAnimationResource.h"
#include "QirUIPopulatorManager.h"
#include "QirWindowSystem.h"
#include "CustomisationListPopulator.h"
#include "CustomisationManager.h"
#include "QirUIStoreMainPopulator.h"
#include "StoreGameLinks.h"
#include "StoreConsumablesListPopulator.h"
#include "StoreManagerFixture.h"
#include "StoreListSupport.h"
#include "StoreMusicListPopulator.h"
#include "MusicStore.h"
#include "RecordingMusicPlayer.h"
#include "ZovTestSupport.h"

namespace {

// Feeds small row templates and catalogue entries to the store's list populators and reads back
// the node trees they build. SetUp() writes the templates and makes them named resources; a test
// then opens the store with its extra products, names a template in the list's template_resource
// property and calls Refresh(). Helpers turn a row into a short string or a list of tags, so that
// one comparison covers several nodes. Between refreshes the tests change the profile or a product
// directly, without a purchase. Later tests turn to node reuse, populators owned by the window
// system, row animations and the shipped track row.
const char* const kMainRow =
    "<NuvUINode><name>row</name><children>"
    "<NuvUINode><name>MainContent</name><children>"
    "<NuvUITextLine><name>TitleText</name></NuvUITextLine>"
    "<NuvUITextLine><name>BoughtStatus</name></NuvUITextLine></children></NuvUINode>"
    "<NuvUINode><name>ExpandedContent</name><children>"
    "<NuvUITextLine><name>Description</name></NuvUITextLine>"
    "<NuvUINode><name>BuyButton</name></NuvUINode></children></NuvUINode>"
    "<NuvUINode><name>Background_top</name></NuvUINode>"
    "</children></NuvUINode>";

// ItemReward sits inside UnselectedExtras, so a reward can be on screen only while the extras view
// is. The same file also backs the album template, which is why an album row has the same tags as
// a track.
const char* const kMusicRow =
    "<NuvUINode><name>track</name><children>"
    "<NuvUITextLine><name>n</name><tag>ItemName</tag></NuvUITextLine>"
    "<NuvUINode><name>Selected</name><tag>Selected</tag></NuvUINode>"
    "<NuvUINode><name>Unselected</name><tag>Unselected</tag></NuvUINode>"
    "<NuvUINode><name>Extras</name><tag>UnselectedExtras</tag><children>"
    "<NuvUITextLine><name>r</name><tag>ItemReward</tag></NuvUITextLine>"
    "<NuvUINode><name>Label</name></NuvUINode></children></NuvUINode>"
    "<NuvUINode><name>b</name><tag>Buttons</tag><children>"
    "<NuvUINode><name>buy</name><tag>BuyButton</tag></NuvUINode>"
    "<NuvUINode><name>equip</name><tag>EquipButton</tag></NuvUINode></children></NuvUINode>"
    "</children></NuvUINode>";

// A consumable row: its icon and its buy button's price and state.
const char* const kConsumableRow =
    "<NuvUINode><name>row</name><children><NuvUINode><name>item_on</name><children>"
    "<NuvUIImage><name>Icon</name></NuvUIImage>"
    "<NuvUINode><name>button_buy</name><touchable>true</touchable><children>"
    "<NuvUITextLine><name>Buy</name></NuvUITextLine>"
    "<NuvUITextLine><name>Equip</name></NuvUITextLine>"
    "<NuvUINode><name>team_rainbow</name><children><NuvUITextLine><name>Amount</name></NuvUITextLine>"
    "</children></NuvUINode></children></NuvUINode></children></NuvUINode></children></NuvUINode>";

// A track with its price and its states.
const char* const kPricedMusicRow =
    "<NuvUINode><name>track</name><children>"
    "<NuvUITextLine><name>p</name><tag>ItemPrice</tag></NuvUITextLine>"
    "<NuvUINode><name>b</name><tag>Buttons</tag><children>"
    "<NuvUINode><name>buy</name><tag>BuyButton</tag><children><NuvUINode><name>bg</name><children>"
    "<NuvUITextLine><name>label</name></NuvUITextLine></children></NuvUINode></children></NuvUINode>"
    "<NuvUINode><name>equip</name><tag>EquipButton</tag></NuvUINode>"
    "<NuvUITextLine><name>owned</name><tag>PurchaseStateYes</tag></NuvUITextLine>"
    "<NuvUITextLine><name>equipped</name><tag>PurchaseStateEquipped</tag></NuvUITextLine>"
    "</children></NuvUINode></children></NuvUINode>";

const char* const kPartItem =
    "<NuvUINode><name>item</name><children>"
    "<NuvUINode><name>MainContent</name><tag>MainContent</tag></NuvUINode>"
    "<NuvUITextLine><name>n</name><tag>ItemName</tag></NuvUITextLine>"
    "<NuvUITextLine><name>c</name><tag>ItemUnlockCriteria</tag></NuvUITextLine>"
    "</children></NuvUINode>";

// Holds the templates and the application for the list tests. SetUp() leaves the store closed, so
// that a test can first write files such as the rank table and then choose its catalogue in
// OpenStore().
class StoreListsTest : public storetest::StoreManagerTest {
protected:
    void SetUp() override {
        StoreManagerTest::SetUp();
        ASSERT_EQ(mkdir((bundle + "/ui").c_str(), 0755), 0);
        filetest::WriteText(bundle + "/ui/main_row.xml", kMainRow);
        filetest::WriteText(bundle + "/ui/music_row.xml", kMusicRow);
        filetest::WriteText(bundle + "/ui/part_item.xml", kPartItem);
        filetest::WriteText(bundle + "/ui/consumable_row.xml", kConsumableRow);
        filetest::WriteText(bundle + "/ui/priced_music_row.xml", kPricedMusicRow);
        NuvResourceSet::CreateGlobal(0, 16);
        for (const char* name : {"main_row", "music_row", "music_album_template", "part_item",
                                 "consumable_row", "priced_music_row"}) {
            // The album template has a resource name of its own but shares the track row's file:
            // main_row gives fs:ui/main_row.xml, while music_album_template gives
            // fs:ui/music_row.xml.
            const std::string file = std::string("fs:ui/") +
                                     (std::strcmp(name, "music_album_template") ? name : "music_row") +
                                     ".xml";
            NuvStreamMemoryResource* resource = new NuvStreamMemoryResource(0, name, file.c_str(), false);
            resource->AddReference();
        }
        app = new QirApplication();
        app->m_typeRegistry = ui.registry;
    }
    // The application is released while the manager and the profile it points at still exist; the
    // base fixture's turn comes last.
    void TearDown() override {
        storetest::ReleaseTestApplication(app);
        NuvResourceSet::DestroyGlobal();
        StoreManagerTest::TearDown();
    }
    // The extra products are JSON text that joins the fixture's own, so a non-empty value has to
    // begin with a comma, as every caller's does. The application gets the manager and profile
    // only now, because Open() must have run first.
    void OpenStore(const std::string& extra = "") {
        Open(storetest::FixtureCatalogue(extra));
        app->m_storeManager = manager.get();
        app->m_gameProfile = profile.get();
    }
    // A node without a text interface yields "(none)", which cannot be mistaken for an empty text.
    static std::string Text(NuvUINode* row, const char* path) {
        NuvUITextInterface* text = NuvCast<NuvUITextInterface>(row->GetChildByContext(NuvString(path)));
        return text ? text->GetText().c_str() : "(none)";
    }
    // The shipped track row as the lists' template "store_music_item_template".
    void LoadShippedMusicRow() {
        filetest::WriteText(bundle + "/ui/store_music_item.xml",
                            filetest::ReadText(zovtest::SourcePath("data/ui/store_music_item.xml")));
        (new NuvStreamMemoryResource(0, "store_music_item_template", "fs:ui/store_music_item.xml", false))
            ->AddReference();
    }
    // The list's row of the product, or null.
    static NuvUINode* RowOf(NuvUINode& list, const char* id) {
        for (int i = 0; i < list.GetNumChildren(); ++i)
            if (GetTextProperty(list.GetChildByIndex(i), "product_id") == NuvString(id))
                return list.GetChildByIndex(i);
        return nullptr;
    }
    // The row's nodes with the tag that a player sees: each shown with every
    // parent up to the row.
    static std::vector<NuvUINode*> ShownWithTag(NuvUINode* row, const char* tag) {
        std::vector<NuvUINode*> shown;
        NuvVector<NuvUINode*> nodes;
        row->GetChildrenWithTag(NuvString(tag), nodes);
        for (NuvUINode* node : nodes) {
            bool visible = true;
            // The walk starts at the node itself and stops below the row, so one hidden parent is
            // enough to drop the node, while the row's own visibility is left out of account.
            for (NuvUINode* up = node; up && up != row; up = up->GetParent()) visible &= up->IsVisible();
            if (visible) shown.push_back(node);
        }
        return shown;
    }
    // Looks at each node's own flag alone, unlike ShownWithTag(): a visible button under a hidden
    // parent is still named. The result follows the order of the tag list below and not that of
    // the tree, and two visible nodes with one tag give the tag twice.
    static std::vector<std::string> Visible(NuvUINode* row) {
        std::vector<std::string> names;
        NuvVector<NuvUINode*> all;
        for (const char* tag :
             {"Selected", "Unselected", "UnselectedExtras", "ItemReward", "BuyButton", "EquipButton"}) {
            all.clear();
            row->GetChildrenWithTag(NuvString(tag), all);
            for (NuvUINode* node : all)
                if (node->IsVisible()) names.push_back(tag);
        }
        return names;
    }

    uitest::UIRegistry ui;
    QirApplication* app = nullptr;
};

}  // namespace

TEST_F(StoreListsTest, MainListRowsFollowTheCategoriesAndTheProductState) {
    OpenStore();
    NuvVector<QirStoreProduct*> products;
    // Four results from two products show the order of the search: the catalogue is walked once,
    // and a product is added for each list entry that matches it. Going category by category would
    // give coins_small, gems_small, coins_small, gems_small.
    ASSERT_TRUE(QirUIStoreMainPopulator::CollectProducts(NuvString("coins,coins"), products));
    ASSERT_EQ(products.size(), 4u);  // each coins product twice, in catalogue order
    EXPECT_EQ(products[0], P("coins_small"));
    EXPECT_EQ(products[1], P("coins_small"));
    EXPECT_EQ(products[2], P("gems_small"));

    NuvUINode list;
    list.SetProperty("category_list", NuvAny(NuvString("Body,Horn")));
    list.SetProperty("template_resource", NuvAny(NuvString("main_row")));
    QirUIStoreMainPopulator populator;
    // Anything recorded while the store opened is dropped, so the count of one below belongs to
    // this Refresh() alone.
    s_events.clear();
    populator.Refresh(&list, 0);
    ASSERT_EQ(list.GetNumChildren(), 2);
    EXPECT_EQ(list.GetChildByIndex(1)->GetNodeName(), NuvString("row1"));
    EXPECT_EQ(GetTextProperty(list.GetChildByIndex(0), "product_id"), NuvString("body_metal"));
    EXPECT_EQ(Text(list.GetChildByIndex(0), "MainContent/TitleText"),
              "[ID_LOADING]");  // no store payload yet
    EXPECT_EQ(SystemEvents("qir_store_list_updated"), 1);

    NuvUINode* row = list.GetChildByIndex(0);
    QirStoreProduct* part = P("body_metal");
    // Both flags are set at once. Until then the title is the loading text checked above; from
    // here on FillRow() can show the product's own name.
    part->m_storePayload.m_hasPayload = part->m_storePayload.m_isDownloaded = true;
    part->m_nameString = "[ID_BODY]";
    struct Case {
        bool unlocked, consumable, payload;
        float progress;
        const char* status;
        bool buyVisible;
    } cases[] = {
        {false, false, false, 0.0f, "[ID_STORE_ITEM_BUY_NOW] ", true},
        {true, false, false, 0.0f, "[ID_STORE_ITEM_PURCHASED]", false},
        {true, false, true, 0.994f, "[ID_STORE_ITEM_DOWNLOAD] 99%", false},
        {true, false, true, 0.995f, "[ID_STORE_ITEM_DOWNLOAD] 100%", false},
        // An owned consumable keeps what the last state showed.
        {true, true, true, 0.5f, "[ID_STORE_ITEM_DOWNLOAD] 100%", false},
    };
    // All cases fill the same row in turn, and the last depends on the one before it. The
    // percentage is rounded to the nearest whole number: 0.994 gives 99.4 and shows 99%, 0.995
    // gives 99.5 and shows 100%. At a progress of 0.5 the owned consumable still reads 100%,
    // because FillRow() leaves its status untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        part->m_isUnlocked = c.unlocked;
        part->m_isConsumable = c.consumable;
        part->m_payload.m_hasPayload = c.payload;
        part->m_progress = c.progress;
        QirUIStoreMainPopulator::FillRow(part, row);
        EXPECT_EQ(Text(row, "MainContent/TitleText"), "[ID_BODY]");
        EXPECT_EQ(Text(row, "MainContent/BoughtStatus"), c.status);
        EXPECT_EQ(row->GetChildByContext(NuvString("ExpandedContent/BuyButton"))->IsVisible(), c.buyVisible);
    }

    // Fewer products: surplus rows go.
    list.SetProperty("category_list", NuvAny(NuvString("Horn")));
    populator.Refresh(&list, 0);
    EXPECT_EQ(list.GetNumChildren(), 1);
}

TEST_F(StoreListsTest, ConsumablesListHasOneRowPerConsumable) {
    OpenStore();
    NuvUINode list;
    list.SetProperty("template_resource", NuvAny(NuvString("main_row")));
    StoreConsumablesListPopulator populator(manager.get());
    for (int pass = 0; pass < 2; ++pass) populator.Refresh(&list, 0);
    ASSERT_EQ(list.GetNumChildren(), 1);  // the fourth wish; rebuilt, not added to
    EXPECT_EQ(GetTextProperty(list.GetChildByIndex(0), "product_id"), NuvString("feature_fourth_wish"));
    EXPECT_EQ(*list.GetChildByIndex(0)->GetProperty("index")->Get<int>(), 0);
}

// A consumable's buy button shows its price and Buy; only a one-time product
// bought says it is owned, with neither a price nor a touch. A boost still
// locked, or equipped for the next game, shows Buy and its price like any
// other (its buy says why it cannot be had). A refresh after a purchase keeps
// the rows (the button that bought lives on).
TEST_F(StoreListsTest, ConsumableRowsSellEveryBoostAndSayWhatIsOwned) {
    // The product boost_vacuum names a prerequisite and boost_extra_jump has none, so one refresh
    // covers a locked and an open boost.
    OpenStore("," +
              storetest::Product("boost_extra_jump", "ConsumablePurchase",
                                 R"("cost_currency":"200","is_consumable":"true","category":"boosts",)"
                                 R"("image_resource_name":"store_icon_boost_extra_jump")") +
              "," +
              storetest::Product("boost_vacuum", "ConsumablePurchase",
                                 R"("cost_currency":"400","is_consumable":"true","category":"boosts",)"
                                 R"("unlock_prerequisite":"boost_vacuum")"));
    NuvUINode list;
    list.SetProperty("template_resource", NuvAny(NuvString("consumable_row")));
    StoreConsumablesListPopulator populator(manager.get());
    // Gives one line per row: the product id, the marks that are visible, the price and owned
    // texts in brackets, and the touch state. The texts are read even from hidden nodes, which is
    // why a bought product still prints $0.99 although team_rainbow is no longer listed.
    auto states = [&] {
        std::string out;
        for (int i = 0; i < list.GetNumChildren(); ++i) {
            NuvUINode* buy = list.GetChildByIndex(i)->GetChildByContext(NuvString("item_on/button_buy"));
            out += GetTextProperty(list.GetChildByIndex(i), "product_id").c_str();
            for (const char* mark : {"Buy", "Equip", "team_rainbow"})
                if (buy->GetChildByContext(NuvString(mark))->IsVisible()) out += std::string(" ") + mark;
            out += " [" + Text(buy, "team_rainbow/Amount") + "|" + Text(buy, "Equip") + "]";
            out += buy->IsTouchable() ? " touch\n" : " -\n";
        }
        return out;
    };
    ASSERT_FALSE(manager->IsPrerequisiteMet(NuvString("boost_vacuum")));  // locked at the player's rank
    populator.Refresh(&list, 0);
    ASSERT_EQ(list.GetNumChildren(), 3);
    // Kept as a pointer so that the check after the second Refresh() can tell a reused row from
    // one built anew with equal contents.
    NuvUINode* first = list.GetChildByIndex(0);
    // Used in both expectations: neither the locked boost nor the one put into slot 0 later may
    // change its line.
    const std::string onSale =
        "boost_extra_jump Buy team_rainbow [200|] touch\n"
        "boost_vacuum Buy team_rainbow [400|] touch\n";
    EXPECT_EQ(states(), "feature_fourth_wish Buy team_rainbow [$0.99|] touch\n" + onSale);

    profile->GetUnlockManager()->SetUnlocked(NuvString("feature_fourth_wish"), true);
    profile->SetBoostSlot(0, GameProfile::BOOST_EXTRA_JUMP);
    populator.Refresh(&list, 0);
    EXPECT_EQ(list.GetChildByIndex(0), first);
    EXPECT_EQ(states(), "feature_fourth_wish Equip [$0.99|[ID_STORE_OWNED]] -\n" + onSale);
}

// A track's price is on its buy button and beside it; a track that costs
// nothing, or is owned, shows no price and no buy button, only its state.
// A row's price text is the App Store's price, or "Buy" without one (owned
// or not); only what is for sale shows its buy button.
TEST_F(StoreListsTest, MusicRowsShowTheirPriceAndSellWhatIsForSale) {
    std::string extra;
    extra +=
        "," + storetest::Product("music_free", "MusicPurchase",
                                 R"("payload_unlock_1":"purchased_music_free","category_sort_order":"0")");
    OpenStore(extra);
    // The track is equipped without any unlock, because a product with no price counts as the
    // player's.
    profile->SetMusic(NuvString("music_free"));
    NuvUINode list;
    list.SetProperty("template_resource", NuvAny(NuvString("priced_music_row")));
    StoreMusicListPopulator populator(manager.get());
    populator.Refresh(&list, nullptr);
    auto row = [&](const char* id) { return RowOf(list, id); };
    // Starts with the price text, or a dash if the price node is hidden, and adds the path of each
    // visible state node. A track for sale at $0.99 gives "$0.99 b/buy".
    auto shown = [](NuvUINode* track) {
        std::string out = track->GetChildByContext(NuvString("p"))->IsVisible() ? Text(track, "p") : "-";
        for (const char* name : {"b/buy", "b/equip", "b/owned", "b/equipped"})
            if (track->GetChildByContext(NuvString(name))->IsVisible()) out += std::string(" ") + name;
        return out;
    };
    ASSERT_NE(row("music_free"), nullptr);
    ASSERT_NE(row("music_sky_03"), nullptr);
    EXPECT_EQ(shown(row("music_free")), "- b/equipped");  // playing, free: nothing to buy
    EXPECT_EQ(shown(row("music_sky_03")), "$0.99 b/buy");
    // Ownership hangs on the unlock name purchased_music_sky_03 and not on the product id
    // music_sky_03.
    profile->GetUnlockManager()->SetUnlocked(NuvString("purchased_music_sky_03"), true);
    populator.Refresh(&list, nullptr);
    EXPECT_EQ(shown(row("music_sky_03")), "- b/equip b/owned");  // bought: no price
}

TEST_F(StoreListsTest, MusicListOffersTheAlbumUntilThreeTracksWithPayloadsAreOwned) {
    std::string extra;
    // The has_payload flag is what makes a track count towards hiding the album, so the threshold
    // of three can be reached by unlocking these.
    for (const char* id : {"music_sky_01", "music_sky_03", "music_sky_04"})
        extra += "," + storetest::Product(id, "MusicPurchase", R"("has_payload":"true")");
    extra += "," + storetest::Product("music_album2", "AlbumPurchase",
                                      R"("payload_unlock_1":"purchased_music_bundle")");
    OpenStore(extra);
    NuvUINode list;
    list.SetProperty("template_resource", NuvAny(NuvString("music_row")));
    StoreMusicListPopulator populator(manager.get());
    populator.Refresh(&list, nullptr);
    ASSERT_EQ(populator.GetAlbums().size(), 1u);
    ASSERT_EQ(list.GetNumChildren(), 4);  // the album, then the tracks by sort order
    EXPECT_EQ(GetTextProperty(list.GetChildByIndex(0), "type"), NuvString("AlbumPurchase"));
    EXPECT_EQ(GetTextProperty(list.GetChildByIndex(1), "product_id"), NuvString("music_sky_03"));
    EXPECT_EQ(GetTextProperty(list.GetChildByIndex(3), "product_id"), NuvString("music_sky_01"));

    // sky_04 pays no coins: no reward, the plain unselected view.
    EXPECT_EQ(Visible(list.GetChildByIndex(2)), (std::vector<std::string>{"Unselected", "BuyButton"}));
    // This track does pay coins, so UnselectedExtras replaces Unselected and the ItemReward inside
    // it shows.
    EXPECT_EQ(Visible(list.GetChildByIndex(1)),
              (std::vector<std::string>{"UnselectedExtras", "ItemReward", "BuyButton"}));

    // Two unlocks stop one short of the limit; the third is set only after the album has been seen
    // to stay.
    for (const char* id : {"purchased_music_sky_01", "purchased_music_sky_03"})
        profile->GetUnlockManager()->SetUnlocked(NuvString(id), true);
    populator.Refresh(&list, nullptr);
    EXPECT_EQ(populator.GetAlbums().size(), 1u);  // two owned: still offered
    profile->GetUnlockManager()->SetUnlocked(NuvString("purchased_music_sky_04"), true);
    populator.Refresh(&list, nullptr);
    EXPECT_TRUE(populator.GetAlbums().empty());
    EXPECT_EQ(populator.GetHiddenAlbums().size(), 1u);  // not owned, no longer offered
    // The album's row stays in place and is only hidden, so the first track is still at index 1.
    EXPECT_FALSE(list.GetChildByIndex(0)->IsVisible());
    // Once owned, music_sky_03 has no reward left to offer: it falls back to Unselected, and
    // EquipButton takes the place of BuyButton.
    EXPECT_EQ(Visible(list.GetChildByIndex(1)), (std::vector<std::string>{"Unselected", "EquipButton"}));
}

TEST_F(StoreListsTest, PartListKeepsItsNodesAndMovesThemThroughTheStorage) {
    // Rank 4 unlocks the metal body.
    filetest::WriteText(
        bundle + "/progression/ranks.xml",
        R"(<Ranks><Rank id="3" star_requirement="1"/><Rank id="4" star_requirement="1" unlock_0="body_metal"/></Ranks>)");
    std::string extra;
    // The name is put together from pieces: body_camp becomes "[ID_body_camp]", the text checked
    // at the end. The sort order of -1 places body_camp ahead of body_metal.
    for (const char* id : {"body_camp", "horn_camp", "trail_camp"})
        extra += "," + storetest::Product(
                           id, "UnicornPurchase",
                           R"("category_sort_order":"-1","name_string":"[ID_)" + std::string(id) + "]\"");
    OpenStore(extra);
    NuvUINode screen;
    // The storage is a sibling of the list and carries the NodeStorage tag, by which the populator
    // finds the place for nodes it does not show.
    NuvUINode* storage = new NuvUINode();
    storage->SetTag(NuvString("NodeStorage"));
    screen.AddChild(storage);  // hidden beside the list
    // Made on the heap because the screen takes its children over and deletes them with itself; a
    // list on the stack would be destroyed twice.
    NuvUINode& list = *new NuvUINode();
    screen.AddChild(&list);
    list.SetProperty("template_resource", NuvAny(NuvString("part_item")));
    CustomisationManager& parts = *profile->GetCustomisationManager();
    CustomisationListPopulator populator(&parts, manager.get());

    parts.SetSelectedCategory(0);  // Body: two parts sold
    populator.Refresh(&list, 0);
    ASSERT_EQ(populator.GetCreatedNodes().size(), 2u);  // the largest slot's count, made once
    // A copy and not a reference: it keeps the pointers as they were, so that later refreshes can
    // be held against it.
    const std::vector<NuvUINode*> created = populator.GetCreatedNodes();
    struct Case {
        int category;
        int shown;
    } cases[] = {{2, 1}, {5, 0}, {1, 2}, {0, 2}};
    // Each category divides the two nodes between list and storage: category 2 has one part, so
    // one node is shown and one stored; category 5 has none, so both are stored. The last case
    // returns to the first category and needs both back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        parts.SetSelectedCategory(c.category);
        populator.Refresh(&list, 0);
        EXPECT_EQ(populator.GetItems().size(), size_t(c.shown));
        EXPECT_EQ(list.GetNumChildren(), c.shown);
        EXPECT_EQ(storage->GetNumChildren(), 2 - c.shown);
        EXPECT_EQ(populator.GetCreatedNodes(), created);
    }
    // Sorted by the product's order; the locked part names its rank (id + 2).
    NuvUINode* first = list.GetChildByIndex(0);
    NuvUINode* second = list.GetChildByIndex(1);
    EXPECT_EQ(first, created[0]);
    EXPECT_EQ(GetTextProperty(first->GetChildByContext(NuvString("MainContent")), "product_id"),
              NuvString("body_camp"));
    EXPECT_EQ(Text(first, "n"), "[ID_body_camp]");
    // Nothing holds body_camp back, so its criteria text is empty; body_metal waits for rank 4,
    // which the player has not reached, and gets a text.
    EXPECT_EQ(Text(first, "c"), "");
    EXPECT_NE(Text(second, "c"), "");
}

TEST_F(StoreListsTest, TheWindowSystemOwnsTheStorePopulatorsAndFillsAListThroughThem) {
    std::string extra;
    for (const char* id : {"body_camp", "body_metal"})
        extra += "," + storetest::Product(id, "UnicornPurchase", R"("category_sort_order":"0")");
    OpenStore(extra);
    // Lives outside the block so that its address can be compared after the window system is gone;
    // by then it must not be followed.
    NuvUIPopulator* registered = nullptr;
    {
        NuvLuaRegisterObjectConverter(ui.registry);  // the window system's script functions take nodes
        // The registrar is added before the window system is built, whose populator manager has to
        // know all four names when it is asked below.
        QirWindowSystem::AddPopulatorRegistrar(&StoreGameLinks::RegisterPopulators);  // as at start-up
        QirWindowSystem windows(nullptr, ui.registry);
        QirUIPopulatorManager* populators = windows.GetPopulatorManager();
        for (const char* name : {"store_main_item_populator", "customisation_list_populator",
                                 "store_consumables_list_populator", "store_music_list_populator"})
            EXPECT_NE(populators->FindPopulator(NuvString(name)), nullptr) << name;
        registered = populators->FindPopulator(NuvString("customisation_list_populator"));
        // While the window system exists, Get() returns the instance it owns, so code using the
        // accessor and lists filled by name share one set of nodes.
        EXPECT_EQ(&CustomisationListPopulator::Get(), registered);
        EXPECT_EQ(&StoreMusicListPopulator::Get(),
                  populators->FindPopulator(NuvString("store_music_list_populator")));

        // A list that names its populator is filled by the window system.
        NuvUINode screen;
        NuvUINode* storage = new NuvUINode();
        storage->SetTag(NuvString("NodeStorage"));
        screen.AddChild(storage);
        NuvUINode& list = *new NuvUINode();
        screen.AddChild(&list);
        // PopulateNode() gets no populator from the test: the name in this property is the only
        // thing that selects it.
        list.SetProperty("populated_by", NuvAny(NuvString("customisation_list_populator")));
        list.SetProperty("template_resource", NuvAny(NuvString("part_item")));
        profile->GetCustomisationManager()->SetSelectedCategory(0);
        EXPECT_EQ(populators->PopulateNode(&list, 0), &list);
        EXPECT_EQ(list.GetNumChildren(), 2);
        profile->GetCustomisationManager()->SetSelectedCategory(5);  // music: every item goes into storage
        populators->PopulateNode(&list, 0);
        EXPECT_EQ(list.GetNumChildren(), 0);
        EXPECT_EQ(storage->GetNumChildren(), 2);
    }
    // The window system deleted its populators; a process without one has its own.
    EXPECT_NE(&CustomisationListPopulator::Get(), registered);
    // The new instance starts without created nodes; pointers carried over from the old one would
    // lead to nodes deleted with the screen above.
    EXPECT_EQ(CustomisationListPopulator::Get().GetCreatedNodes().size(), 0u);
}

TEST_F(StoreListsTest, AClearedListAndTheListOfAWindowLoadedAgainGetNodesOfTheirOwn) {
    std::string extra;
    for (const char* id : {"body_camp", "body_metal", "horn_camp"})
        extra += "," + storetest::Product(id, "UnicornPurchase", R"("category_sort_order":"0")");
    OpenStore(extra);
    CustomisationManager& parts = *profile->GetCustomisationManager();
    // One populator serves both loads, so whatever it still remembered of the first screen's nodes
    // would be stale in the second.
    CustomisationListPopulator populator(&parts, manager.get());
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        NuvUINode* screen = new NuvUINode();
        NuvUINode* storage = new NuvUINode();
        storage->SetTag(NuvString("NodeStorage"));
        screen->AddChild(storage);
        NuvUINode* list = new NuvUINode();
        screen->AddChild(list);
        list->SetProperty("template_resource", NuvAny(NuvString("part_item")));
        // Body shows both nodes, Horn one (the other waits in the storage);
        // clearing the list deletes the shown node.
        for (int category : {0, 1}) {
            parts.SetSelectedCategory(category);
            populator.Refresh(list, 0);
        }
        populator.ClearNode(list);
        // Fills, empties and refills the list. List and storage together must hold two nodes each
        // time: a populator that added a full set to what was left in the storage would give more.
        for (int category : {0, 5, 0}) {
            parts.SetSelectedCategory(category);
            populator.Refresh(list, 0);
            EXPECT_EQ(list->GetNumChildren() + storage->GetNumChildren(), 2) << "one set, no leftovers";
            EXPECT_EQ(list->GetNumChildren(), category == 0 ? 2 : 0);
        }
        // The shown node has to be one the populator lists as its own, which ties its records to
        // this load's screen and not to the deleted one.
        EXPECT_EQ(list->GetChildByIndex(0), populator.GetCreatedNodes()[0]);
        delete screen;  // the window goes, and its nodes with it
    }
}

// A selected music row unfolds with the store's own animation (its extras
// fade in, its icon grows) and folds back, to an end, when another row is
// chosen; rows chosen in quick turns keep one animation each.
TEST_F(StoreListsTest, MusicRowsUnfoldWithTheBundledStoreAnimations) {
    OpenStore();
    NuvLuaRegisterObjectConverter(ui.registry);
    // The animation file's classes, as the game's object factory has them.
    ui.factory.RegisterInstancer("NuvEVDSContainer", new NuvDefaultInstancer<NuvObject, NuvEVDSContainer>());
    ui.factory.RegisterInstancer("NuvEVDSGraph", new NuvDefaultInstancer<NuvObject, NuvEVDSGraph>());
    ui.factory.RegisterInstancer("NuvEVDSEvent", new NuvDefaultInstancer<NuvObject, NuvEVDSEvent>());
    ui.factory.RegisterInstancer("property", new NuvDefaultInstancer<NuvObject, NuvObjectPropertyRecord>());
    // The classes and their properties are registered before the library reads its file, because
    // its elements are turned into objects through them.
    NuvRegisterEVDSTypes(ui.registry);
    NuvUIAnimationLibrary::RegisterType(ui.registry, &ui.factory);
    QirWindowSystem windows(nullptr, ui.registry);
    NuvUIAnimationManager* animations = windows.GetAnimationManager();
    filetest::WriteText(bundle + "/ui/store_animations.xml",
                        filetest::ReadText(zovtest::SourcePath("data/ui/store_animations.xml")));
    // Declared after windows, so it is destroyed before the animation manager that it was given.
    QirUIAnimationResource library(0, "store_animations", "fs:ui/store_animations.xml", false, animations,
                                   ui.registry);
    ASSERT_TRUE(library.Allocate(0, 0));

    // Two rows on a screen of the window system's UI.
    NuvUINode* screen = new NuvUINode();
    // Builds the least these clicks need: a type, a product id and the children Selected and Icon,
    // which the animations change. The row belongs to the screen, so the references taken below
    // stay valid as long as the screen does.
    auto row = [screen](const char* type) {
        NuvUINode* node = new NuvUINode();
        node->SetProperty("type", NuvAny(NuvString(type)));
        node->SetProperty("product_id", NuvAny(NuvString("music_sky_03")));
        for (const char* name : {"Selected", "Icon"}) {
            NuvUINode* child = new NuvUINode();
            child->SetNodeName(name);
            node->AddChild(child);
        }
        screen->AddChild(node);
        return node;
    };
    NuvUINode& track = *row("MusicPurchase");
    NuvUINode& album = *row("AlbumPurchase");
    NuvUINode* trackExtras = track.GetChildByContext(NuvString("Selected"));
    // The screen becomes a root of the window system's UI once both rows are in it, and the test
    // does not delete it.
    windows.GetUIManager()->AddRoot(screen);
    storetest::RecordingPlayer player;
    MusicStore music(manager.get(), &player, profile.get());

    NuvUINode* trackIcon = track.GetChildByContext(NuvString("Icon"));
    // The row's type selects the animation: MusicPurchase plays music_item_expand_extras,
    // AlbumPurchase plays music_album_template_anim.
    music.OnClickItem(&track);
    EXPECT_TRUE(animations->IsAnimationPlaying(&track, "music_item_expand_extras"));
    // Ten steps of 0.05 make 0.5 in all, which is enough for the animation to reach its end
    // values, alpha 1 and scale 1.15.
    for (int i = 0; i < 10; ++i) animations->Update(0.05f);
    EXPECT_FLOAT_EQ(trackExtras->GetAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(trackIcon->GetScale().x, 1.15f);
    EXPECT_FLOAT_EQ(trackIcon->GetScale().y, 1.15f);

    // Choosing the album starts its own animation and plays the track's backwards; ten steps later
    // the track is back at alpha 0 and scale 1.
    music.OnClickItem(&album);
    EXPECT_TRUE(animations->IsAnimationPlaying(&album, "music_album_template_anim"));
    EXPECT_TRUE(animations->IsAnimationReversed(&track, "music_item_expand_extras"));
    for (int i = 0; i < 10; ++i) animations->Update(0.05f);
    EXPECT_FLOAT_EQ(trackExtras->GetAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(trackIcon->GetScale().x, 1.0f);
    EXPECT_FLOAT_EQ(album.GetChildByContext(NuvString("Icon"))->GetScale().x, 1.15f);
    EXPECT_EQ(animations->GetInstanceCount(), 0) << "the folded track's animation ended";

    // The track again, and the album again before the track has unfolded:
    // its animation turns back where it is, and every one ends.
    music.OnClickItem(&track);
    // A single step of 0.05 leaves the track partly unfolded, so the next click meets a running
    // animation.
    animations->Update(0.05f);
    music.OnClickItem(&album);
    // One instance for each row: the second click turns the running animations round and does not
    // start a third.
    EXPECT_EQ(animations->GetInstanceCount(), 2);
    EXPECT_TRUE(animations->IsAnimationReversed(&track, "music_item_expand_extras"));
    for (int i = 0; i < 10; ++i) animations->Update(0.05f);
    EXPECT_FLOAT_EQ(trackExtras->GetAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(album.GetChildByContext(NuvString("Icon"))->GetScale().x, 1.15f);
    EXPECT_EQ(animations->GetInstanceCount(), 0);
}

// The shipped track row, opened on one track after another: every row keeps
// its own artist and description on screen, and the playing track says so,
// whichever row is open (from the list's first filling on).
TEST_F(StoreListsTest, ShippedMusicRowsKeepTheirOwnTextsWhicheverRowIsOpen) {
    LoadShippedMusicRow();
    std::string extra;
    const char* const kTracks[][3] = {
        {"t_road", "Rainbow Road", "Cloud Band"},
        {"t_waltz", "Frost Waltz", "Ice Quartet"},
        {"t_ember", "Ember Run", "Lava Trio"},
    };
    // Builds each product's JSON from its table line. For i = 1 the name is Frost Waltz, the
    // additional description Ice Quartet, the description About Frost Waltz and the sort order 11.
    for (int i = 0; i < 3; ++i)
        extra += "," + storetest::Product(kTracks[i][0], "MusicPurchase",
                                          std::string(R"("name_string":")") + kTracks[i][1] +
                                              R"(","additional_description_string":")" + kTracks[i][2] +
                                              R"(","description_string":"About )" + kTracks[i][1] +
                                              R"(","category_sort_order":")" + std::to_string(10 + i) + "\"");
    OpenStore(extra);
    profile->SetMusic(NuvString("t_road"));  // free tracks: every one is the player's
    NuvUINode list;
    list.SetProperty("template_resource", NuvAny(NuvString("store_music_item_template")));
    StoreMusicListPopulator populator(manager.get());

    auto row = [&](const char* id) { return RowOf(list, id); };
    // The texts of the row a player sees: a text node shown with every
    // parent up to the row, and not empty.
    auto seen = [](NuvUINode* track) {
        // The texts are joined by a bar in the order of the tags, so a missing text, an extra one
        // or another track's each changes the string.
        std::string out;
        for (const char* tag : {"ItemName", "ItemArtist", "ItemDescription", "PurchaseStateEquipped"})
            for (NuvUINode* node : ShownWithTag(track, tag)) {
                auto* text = NuvCast<NuvUITextInterface>(node);
                if (text && !text->GetText().empty())
                    out += std::string(out.empty() ? "" : "|") + text->GetText().c_str();
            }
        return out;
    };
    // Only the equipped track ends in the playing mark; the others must not show it even while
    // they are the open row.
    const std::string road = "Rainbow Road|Cloud Band|About Rainbow Road|[ID_STORE_EQUIPPED]";
    const std::string waltz = "Frost Waltz|Ice Quartet|About Frost Waltz";
    const std::string ember = "Ember Run|Lava Trio|About Ember Run";
    populator.Refresh(&list, nullptr);
    ASSERT_NE(row("t_road"), nullptr);
    ASSERT_NE(row("t_waltz"), nullptr);
    ASSERT_NE(row("t_ember"), nullptr);
    // "(none)" matches no product, so the first turn checks the list as first filled, with no row
    // open. t_waltz comes twice: the second time it is opened after the other rows have been open.
    for (const char* open : {"(none)", "t_waltz", "t_ember", "t_road", "t_waltz"}) {
        if (row(open)) populator.Refresh(&list, row(open));
        EXPECT_EQ(seen(row("t_road")), road) << "open: " << open;
        EXPECT_EQ(seen(row("t_waltz")), waltz) << "open: " << open;
        EXPECT_EQ(seen(row("t_ember")), ember) << "open: " << open;
    }
}

// A shipped music row shows exactly the states true of its track: for sale,
// its price and Buy; the player's, Equip (or Download while its sound bank is
// missing); playing, "Playing" alone. A free track has no price to show.
TEST_F(StoreListsTest, ShippedMusicRowShowsOnlyTheStatesTrueOfItsTrack) {
    LoadShippedMusicRow();
    std::string extra;
    // Neither t_road nor t_free has a price or an unlock, so both belong to the player from the
    // start.
    extra += "," + storetest::Product("t_road", "MusicPurchase", R"("category_sort_order":"10")");
    extra += "," + storetest::Product("t_free", "MusicPurchase", R"("category_sort_order":"11")");
    // The test does not write the pack named here, so the track is the player's but its sounds are
    // not there, which calls for DownloadButton.
    extra += "," +
             storetest::Product("t_fetch", "MusicPurchase",
                                R"("game_resourceset_name":"ZOV2Music_fetch",)"
                                R"("game_resourceset_path":"fs:music/fetch.pak","category_sort_order":"12")");
    OpenStore(extra);
    NuvUINode list;
    list.SetProperty("template_resource", NuvAny(NuvString("store_music_item_template")));
    StoreMusicListPopulator populator(manager.get());
    auto row = [&](const char* id) { return RowOf(list, id); };
    // The state nodes a player sees on the open row: each shown with every
    // parent up to the row; the price with its text.
    auto seen = [](NuvUINode* track) {
        // The tags are joined by spaces, and ItemPrice brings its text as well: a track on sale
        // gives "ItemPrice=$0.99 BuyButton".
        std::string out;
        for (const char* tag : {"ItemPrice", "BuyButton", "DownloadButton", "EquipButton", "PurchaseStateYes",
                                "PurchaseStateEquipped"})
            for (NuvUINode* node : ShownWithTag(track, tag)) {
                out += std::string(out.empty() ? "" : " ") + tag;
                if (auto* text = NuvCast<NuvUITextInterface>(node);
                    text && std::strcmp(tag, "ItemPrice") == 0)
                    out += std::string("=") + text->GetText().c_str();
            }
        return out;
    };
    struct Case {
        const char* what;
        const char* equipped;
        bool sky03Owned;
        const char* track;
        const char* expected;
    };
    // Each case states the equipped track and the ownership of music_sky_03 in full, so none
    // relies on the one before it. The first four leave music_sky_03 unowned and the last two
    // unlock it.
    const Case cases[] = {
        {"for sale", "t_road", false, "music_sky_03", "ItemPrice=$0.99 BuyButton"},
        {"free, playing", "t_road", false, "t_road", "PurchaseStateEquipped"},
        {"free, not playing", "t_road", false, "t_free", "EquipButton PurchaseStateYes"},
        {"free, sound bank missing", "t_road", false, "t_fetch", "DownloadButton"},
        {"bought, not playing", "t_road", true, "music_sky_03", "EquipButton PurchaseStateYes"},
        {"bought, playing", "music_sky_03", true, "music_sky_03", "PurchaseStateEquipped"},
    };
    for (const Case& c : cases) {
        profile->SetMusic(NuvString(c.equipped));
        profile->GetUnlockManager()->SetUnlocked(NuvString("purchased_music_sky_03"), c.sky03Owned);
        // The first Refresh() brings the rows up to the new state with none open; the second opens
        // the row under test, which can be looked up only once it exists.
        populator.Refresh(&list, nullptr);
        ASSERT_NE(row(c.track), nullptr) << c.what;
        populator.Refresh(&list, row(c.track));
        EXPECT_EQ(seen(row(c.track)), c.expected) << c.what;
    }
}
