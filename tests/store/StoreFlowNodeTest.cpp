// The store's flow node without its window: buying and equipping parts, the
// state an item shows, the eased scroll, category selection and the preview
// world's life.
#include "CustomisationManager.h"
#include "DaxonResources.h"
#include "DestroyOnAnimationEndComponent.h"
#include "GameStorePreview.h"
#include "MusicStore.h"
#include "RecordingMusicPlayer.h"
#include "GryCamera.h"
#include "NuvAny.h"
#include "NuvFlowControlManager.h"
#include "QirApplication.h"
#include "QirStorePlatform.h"
#include "NuvResourceSet.h"
#include "NuvUINode.h"
#include "ObjectFollowComponent.h"
#include "ProgressionScriptFunctions.h"
#include "QirDaxonRenderableComponent.h"
#include "QirGameWorld.h"
#include "StoreFlowNode.h"
#include "StoreManagerFixture.h"
#include "UnicornAnimationComponent.h"
#include "UnicornRenderableComponent.h"
#include "../renderer/HeadlessRenderer.h"
#include "GryModel.h"
#include "GryContext.h"
#include "GryRenderKey.h"
#include "GryRenderQueue.h"
#include "GryRenderable.h"
#include "TrailComponent.h"
#include "UnicornFixture.h"

namespace {

// Drives StoreFlowNode through its public calls and reads the result from product and unlock
// state, visible UI children, counters and the preview world. OpenNode gives the fixture a node of
// its own with counting callbacks; EnterStoreFlow instead puts one inside a flow with an
// application, for code that looks up the active store. UI rows are built by hand, so the tests
// need no window. The preview builder is a static pointer on StoreFlowNode: a test that wants a
// built preview sets it before the node is entered and clears it before the local builder goes
// away.
class StoreNodeTest : public storetest::StoreManagerTest {
protected:
    // Open comes first because the node then borrows raw pointers to the fixture's profile and
    // manager. The two callbacks let a test count a refused purchase and a completed one
    // separately.
    void OpenNode() {
        Open();
        node.reset(new StoreFlowNode("StoreFlowNode"));
        node->SetGameProfile(profile.get());
        node->SetStoreManager(manager.get());
        node->GetHooks().raiseNotEnoughCurrency = [this] { ++notEnough; };
        hub->PartBought.AddMethod(this, &StoreNodeTest::OnPartBought);
    }
    void TearDown() override {
        // The node holds raw pointers into the profile and manager, so it has to go before the
        // base class takes the fixture apart.
        node.reset();
        StoreManagerTest::TearDown();
    }
    void OnPartBought() { ++partsBought; }
    // An application whose flow runs the store's node, entered as the game
    // enters it; the flow owns the node, the caller releases the application.
    StoreFlowNode* EnterStoreFlow(NuvFlowControlManager& flow, QirApplication*& app) {
        // The application gets borrowed pointers to the fixture's manager and profile and to the
        // caller's flow. All of them must outlive it, which is why callers release the application
        // before their local flow leaves scope.
        app = new QirApplication();
        app->m_storeManager = manager.get();
        app->m_gameProfile = profile.get();
        app->m_flowControlManager = &flow;
        StoreFlowNode* store = new StoreFlowNode("StoreFlowNode");
        store->SetGameProfile(profile.get());
        store->SetStoreManager(manager.get());
        // The node is registered before it is activated by name. ProcessNodeChange runs here, so
        // the store has already been entered on return; the script effect test finds a preview
        // world straight afterwards without calling OnEnter.
        flow.AddNode(store);
        flow.SetActiveNode("StoreFlowNode");
        flow.ProcessNodeChange(NuvTimeStep{});
        return store;
    }
    // Without a tag the name serves as both. The new child is returned, so calls can be nested to
    // build a chain of nodes.
    static NuvUINode* Add(NuvUINode* parent, const char* name, const char* tag = nullptr) {
        NuvUINode* child = new NuvUINode();
        child->SetNodeName(name);
        child->SetTag(tag ? tag : name);
        parent->AddChild(child);
        return child;
    }
    // An item as the part list's template lays it out.
    static NuvUINode* MakeItem(NuvUINode* row, const char* productId) {
        NuvUINode* item = Add(row, "MainContent");
        // This property ties the row to a product; the node gets no other hint of which part the
        // item stands for.
        item->SetProperty("product_id", NuvAny(NuvString(productId)));
        Add(item, "Button");
        // The inner Add makes Selected and the outer one puts Buttons inside it, so the three
        // buttons end up two levels below the item. Shown prints that nesting as brackets.
        NuvUINode* buttons = Add(Add(item, "Selected"), "Buttons");
        for (const char* b : {"BuyButton", "EquipButton", "EquippedButton"}) Add(buttons, b);
        Add(Add(item, "Unselected"), "ItemPriceText");
        Add(item, "LockedSelected");
        Add(item, "LockedUnselected");
        NuvUINode* states = Add(item, "PurchaseStates");
        for (const char* s : {"Locked", "Equipped", "Purchased", "New", "Affordable"}) Add(states, s);
        return item;
    }
    // Writes the names of the visible children in the order they were added, each followed by a
    // space, and descends into those that have children. With BuyButton alone visible, Buttons
    // gives "Buttons [BuyButton ] " and its parent "Selected [Buttons [BuyButton ] ] ". A visible
    // container with nothing visible inside gives "[] ", so the expected strings depend on the
    // spaces and on the order in MakeItem.
    static std::string Shown(NuvUINode* node) {
        std::string names;
        for (NuvUINode* child : node->GetChildren())
            if (child->IsVisible()) {
                names += std::string(child->GetNodeName().c_str()) + " ";
                // Unselected holds just the price text, so it is printed by name alone to keep the
                // expected strings short.
                if (child->GetNumChildren() && child->GetNodeName() != "Unselected")
                    names += "[" + Shown(child) + "] ";
            }
        return names;
    }

    std::unique_ptr<StoreFlowNode> node;
    int notEnough = 0;
    int partsBought = 0;
};

}  // namespace

TEST_F(StoreNodeTest, BuyingAPartChargesEquipsAndCountsOnlyWhenAffordable) {
    OpenNode();
    struct Case {
        const char* how;
        int coins;
        // The part costs 300, so 299 and 300 sit on either side of the limit, and 300 must be
        // enough to buy with nothing left over. Each way of buying gets a refused and an accepted
        // case.
        bool bought;
    } cases[] = {{"buy", 299, false}, {"buy", 300, true}, {"confirm", 299, false}, {"confirm", 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " with " + std::to_string(c.coins));
        // The cases share one profile. Ownership and equipment from an accepted case would
        // otherwise carry over into the next one and spoil its checks.
        profile->GetUnlockManager()->ResetToDefaults();
        profile->GetCustomisationManager()->ResetToDefaults();
        // AddCurrency takes a difference, so this sets the balance to exactly c.coins whatever the
        // case before left. The second case adds 1 to 299; its purchase leaves 0, so the third
        // adds 299, and the fourth adds 701 to reach 1000.
        profile->AddCurrency(c.coins - profile->GetCurrency());
        notEnough = partsBought = 0;
        // Both ways of buying act on the part shown last, so it must be shown before either is
        // called.
        node->ShowPart(NuvString("body_metal"));
        if (std::string(c.how) == "buy")
            node->BuySelectedPart();
        else
            node->ConfirmBuy(nullptr);
        EXPECT_EQ(profile->GetCurrency(), c.bought ? c.coins - 300 : c.coins);
        EXPECT_EQ(Unlocked("purchased_body_metal"), c.bought);
        EXPECT_EQ(profile->GetCustomisationManager()->IsPartEquipped(NuvString("body_metal")), c.bought);
        EXPECT_EQ(notEnough, c.bought ? 0 : 1);
        // Both routes charge and equip, but the PartBought event is expected from BuySelectedPart
        // alone. ConfirmBuy with 1000 coins leaves 700 and a count of 0.
        EXPECT_EQ(partsBought, c.bought && std::string(c.how) == "buy" ? 1 : 0);
    }
}

// A part's download ends its wait on every outcome: cancelled from its wait,
// a failure reported before the request returns, a failure later on, an
// install; each frees the next part's download in the same visit.
TEST_F(StoreNodeTest, APartDownloadEndsOnEveryOutcomeAndTheNextOneIsTaken) {
    const std::string zip = storetest::MakeZip({{"part.txt", "p"}});
    server.Serve("/trail.zip", {200, zip, true});
    // Builds the payload fields of a catalogue entry; the last quote closes the server path. Both
    // products unpack to parts/x, and the server is given a file for /trail.zip but none for
    // /gone, which makes the second download fail.
    auto payload = [this](const char* path) {
        return R"("has_payload":"true","payload_destination_path":"parts/x","payload_server_path":")" +
               server.Url(path) + "\"";
    };
    Open(storetest::FixtureCatalogue(
        "," + storetest::Product("horn_metal", "UnicornPurchase", payload("/gone")) + "," +
        storetest::Product("trail_camp", "UnicornPurchase", payload("/trail.zip"))));
    NuvFlowControlManager flow;
    QirApplication* app = nullptr;
    StoreFlowNode* store = EnterStoreFlow(flow, app);
    ASSERT_EQ(GetActiveStoreFlowNode(), store);

    // Cancelled: it stops, and nothing of it is installed.
    store->DownloadPartPayload(NuvString("trail_camp"));
    ASSERT_EQ(store->GetPendingDownload(), P("trail_camp"));
    store->CancelDownload();
    EXPECT_EQ(store->GetPendingDownload(), nullptr);
    EXPECT_FALSE(manager->IsPayloadDownloadBusy());
    EXPECT_FALSE(IsActivityIndicatorShown());
    // The cancelled transfer gets many turns in which a late result could still be unpacked.
    // Checking for the file at once would prove little, since an install needs some turns anyway.
    Turns(200);
    EXPECT_FALSE(filetest::PathExists(docs + "/parts/x/part.txt"));
    // body_metal has no payload: its failure comes before the request returns.
    store->DownloadPartPayload(NuvString("body_metal"));
    EXPECT_EQ(store->GetPendingDownload(), nullptr);
    // horn_metal's payload is not found: the failure comes later.
    store->DownloadPartPayload(NuvString("horn_metal"));
    EXPECT_EQ(store->GetPendingDownload(), P("horn_metal")) << "refused after a failed download";
    // The wait is on the manager, and the node is checked after it: once the manager is free, the
    // node must already have let go of the failed part.
    EXPECT_TRUE(PumpUntil([&] { return !manager->IsPayloadDownloadBusy(); }));
    EXPECT_EQ(store->GetPendingDownload(), nullptr);
    // The next one installs.
    store->DownloadPartPayload(NuvString("trail_camp"));
    EXPECT_EQ(store->GetPendingDownload(), P("trail_camp")) << "refused after a failed download";
    // Here the wait is on the node instead, so the unpacked file has to be in place by the time
    // the node gives up its pending part.
    EXPECT_TRUE(PumpUntil([&] { return store->GetPendingDownload() == nullptr; }));
    EXPECT_EQ(filetest::ReadText(docs + "/parts/x/part.txt"), "p");
    EXPECT_FALSE(IsActivityIndicatorShown());
    storetest::ReleaseTestApplication(app);
}

// A music store left with a track's download in flight: its rows go with
// the store's windows, and the download ending after that grants the track
// and touches no row (nothing is selected any more, nothing is equipped).
TEST_F(StoreNodeTest, ATrackDownloadEndingAfterTheStoreIsLeftGrantsItAndReadsNoRow) {
    server.Serve("/track.zip", {200, storetest::MakeZip({{"track.txt", "t"}}), true});
    Open(storetest::FixtureCatalogue(
        "," + storetest::Product("t_track", "MusicPurchase",
                                 R"("payload_unlock_1":"purchased_music_sky_03","has_payload":"true",)"
                                 R"("payload_destination_path":"music/t","payload_server_path":")" +
                                     server.Url("/track.zip") + "\"")));
    NuvFlowControlManager flow;
    QirApplication* app = nullptr;
    EnterStoreFlow(flow, app);
    // The player records calls into a list, so the music store can run without an audio layer.
    storetest::RecordingPlayer player;
    MusicStore music(manager.get(), &player, profile.get());
    app->m_musicStore = &music;
    // The test routes a finished install to its local music store by hand. This is the call that
    // arrives after the rows are gone, and so the one that could touch a deleted row.
    manager->GetHooks().trackInstalled = [&music](NuvStoreProduct* p) {
        music.OnTrackInstalled(NuvCast<QirStoreProduct>(p));
    };
    // Remembered so that the end of the test can show that the late install left the player's
    // chosen music alone.
    const NuvString equipped = profile->GetMusic();

    // The row is on the heap so that the test can delete it while the download is still running.
    // Its two properties tell the music store which product was clicked and of what type.
    auto* row = new NuvUINode();
    row->SetProperty("product_id", NuvAny(NuvString("t_track")));
    row->SetProperty("type", NuvAny(NuvString("MusicPurchase")));
    // The click makes the row the selected item, and the download call works on that selection, so
    // the order matters.
    music.OnClickItem(row);
    music.DownloadSelectedTrack();
    ASSERT_TRUE(manager->IsPayloadDownloadBusy());
    // Back to the main menu: the store's windows, its rows with them, go.
    flow.AddNode(new NuvFlowNode("MainFlowNode"));
    flow.SetActiveNode("MainFlowNode");
    flow.ProcessNodeChange(NuvTimeStep{});
    // Deleted after the change of node and before the download ends. From here on a pointer to the
    // row would dangle, so the selection must already be empty when the install arrives.
    delete row;
    EXPECT_EQ(music.GetSelectedItem(), nullptr);

    EXPECT_TRUE(PumpUntil([&] { return !manager->IsPayloadDownloadBusy(); }));
    // The unlock granted is the one named by payload_unlock_1 in the catalogue entry, not the
    // product's own id.
    EXPECT_TRUE(Unlocked("purchased_music_sky_03"));
    EXPECT_EQ(profile->GetMusic(), equipped);
    // The music store is a local object that the application merely points to, so the pointer is
    // taken back before the application is released.
    app->m_musicStore = nullptr;
    storetest::ReleaseTestApplication(app);
}

TEST_F(StoreNodeTest, ItemStatesFollowPrerequisiteOwnershipAndSelection) {
    OpenNode();
    NuvUINode list;
    NuvUINode* metal = MakeItem(Add(&list, "row0"), "body_metal");
    // The variable is called camp, but the item stands for horn_metal, a part that is owned from
    // the start.
    NuvUINode* camp = MakeItem(Add(&list, "row1"), "horn_metal");

    node->UpdateCustomisationItem(metal);  // its rank has not unlocked it
    EXPECT_EQ(Shown(metal), "Button LockedUnselected PurchaseStates [Locked ] ");
    // This meets the prerequisite and is not a purchase: the buying test finds ownership under
    // purchased_body_metal. The item therefore leaves Locked without turning into Purchased.
    profile->GetUnlockManager()->SetUnlocked(NuvString("body_metal"), true);
    manager->SetProductNew(NuvString("body_metal"), true);
    node->UpdateCustomisationItem(metal);
    EXPECT_EQ(Shown(metal), "Button Unselected PurchaseStates [New ] ");
    // Selected: the buy button; it counts as seen, and 0 coins buy nothing.
    node->OnClickCustomisationButton(metal->GetChildByContext(NuvString("Button")));
    // The click is passed the Button child, yet the selection is the item around it, the node that
    // carries product_id.
    EXPECT_EQ(node->GetSelectedItem(), metal);
    EXPECT_EQ(Shown(metal), "Button Selected [Buttons [BuyButton ] ] PurchaseStates [] ");
    // Exactly the price of the part, so Affordable appears. The item is updated by hand afterwards
    // to show the new balance.
    profile->AddCurrency(300);
    node->UpdateCustomisationItem(metal);
    EXPECT_EQ(Shown(metal), "Button Selected [Buttons [BuyButton ] ] PurchaseStates [Affordable ] ");
    EXPECT_FALSE(manager->IsProductNew(NuvString("body_metal")));

    // Owned by default, then equipped.
    node->UpdateCustomisationItem(camp);
    EXPECT_EQ(Shown(camp), "Button Unselected PurchaseStates [Purchased ] ");
    node->ShowPart(NuvString("horn_metal"));
    node->EquipSelectedPart();
    node->OnClickCustomisationButton(camp->GetChildByContext(NuvString("Button")));
    EXPECT_EQ(Shown(camp), "Button Selected [Buttons [EquippedButton ] ] PurchaseStates [Equipped ] ");
    // Nothing here updates metal directly. Selecting the other item has to redraw the one that
    // loses the selection, or two rows would look selected.
    EXPECT_EQ(Shown(metal), "Button Unselected PurchaseStates [Affordable ] ");
}

TEST_F(StoreNodeTest, ThePartListEasesTowardsAnItemOutsideTheVisibleBand) {
    OpenNode();
    NuvUINode list;
    struct Case {
        float anchor;
        bool scrolls;
        // The expected distance is what lies beyond the nearer edge of the band. The numbers fit
        // edges at 0.0 and 0.5: an anchor of 0.8 leaves 0.3, -0.4 leaves -0.4, and 0.3 lies inside
        // and does not scroll.
        float remaining;
    } cases[] = {{0.3f, false, 0.0f}, {0.8f, true, 0.3f}, {-0.4f, true, -0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        // Each case gets its own node, so a scroll or selection left by the previous case cannot
        // affect it.
        StoreFlowNode fresh("StoreFlowNode");
        NuvUINode* row = Add(&list, "row");
        row->SetAnchor({0.0f, c.anchor, 0.0f});
        NuvUINode* item = MakeItem(row, "horn_metal");
        fresh.SetGameProfile(profile.get());
        fresh.SetStoreManager(manager.get());
        fresh.OnClickCustomisationButton(item->GetChildByContext(NuvString("Button")));
        EXPECT_EQ(fresh.IsListScrolling(), c.scrolls);
        EXPECT_FLOAT_EQ(fresh.GetScrollRemaining(), c.remaining);
        if (!c.scrolls) continue;
        // The ease is counted in calls to Update. Two calls take 0.3 to 0.24 and then 0.192, and
        // -0.4 to -0.32 and then -0.256; the sign is kept, and the list is still moving.
        NuvTimeStep step{};
        fresh.Update(step);
        fresh.Update(step);
        EXPECT_FLOAT_EQ(fresh.GetScrollRemaining(), c.remaining * 0.8f * 0.8f);  // a fifth less each frame
        EXPECT_TRUE(fresh.IsListScrolling());
    }
}

TEST_F(StoreNodeTest, EnteringSelectsTheBodyWithoutLoggingAndLaterClicksLog) {
    OpenNode();
    // Set away from 0 before entering, so that the 0 expected afterwards must come from OnEnter.
    profile->GetCustomisationManager()->SetListMode(1);
    node->OnEnter();
    ASSERT_NE(node->GetPreviewWorld(), nullptr);  // runs without the game world's builders
    EXPECT_EQ(profile->GetCustomisationManager()->GetSelectedCategory(), 0);
    EXPECT_EQ(profile->GetCustomisationManager()->GetListMode(), 0) << "the part list again";
    for (const std::string& line : analytics.Lines())
        EXPECT_EQ(line.find("customize/unicorn/category"), std::string::npos);
    NuvUINode button;
    NuvUINode* selected = Add(&button, "selected");
    // The category travels as text on the button and is turned into an index, 4 for Wings.
    // Entering chose 0, so the click has a visible effect.
    button.SetProperty("category_name", NuvAny(NuvString("Wings")));
    node->OnClickCategoryButton(&button);
    node->OnClickCategoryButton(&button);
    EXPECT_EQ(profile->GetCustomisationManager()->GetSelectedCategory(), 4);
    EXPECT_TRUE(selected->IsVisible());
    EXPECT_EQ(analytics.Lines().back(), "event customize/unicorn/category Wings 1");
    node->OnExit();
    EXPECT_EQ(node->GetPreviewWorld(), nullptr);
    EXPECT_STREQ(node->GetWindowName().c_str(), "StoreMain");
}

TEST_F(StoreNodeTest, EachEntryBuildsThePreviewAndEachExitDeletesIt) {
    OpenNode();
    GameStorePreview preview;
    // The pointer is static and so shared by every StoreFlowNode. It refers to a local object here
    // and has to be cleared before this test returns.
    StoreFlowNode::SetPreview(&preview);
    // StoreMain comes round again after MusicStore to show that the hidden unicorn and trail do
    // not stay hidden on a later entry. The name is set before OnEnter because the preview is
    // built to suit the window.
    for (const char* window : {"StoreMain", "MusicStore", "StoreMain"}) {
        SCOPED_TRACE(window);
        const bool shown = std::string(window) != "MusicStore";
        node->SetWindowName(NuvString(window));
        node->OnEnter();
        QirGameWorld* world = node->GetPreviewWorld();
        QirGameObject* unicorn = node->GetPreviewUnicorn();
        QirGameObject* trail = node->GetPreviewTrail();
        ASSERT_TRUE(world && unicorn && trail && node->GetBackgroundObject());
        EXPECT_FLOAT_EQ(unicorn->GetPosition().x, GameStorePreview::kUnicornX);
        EXPECT_FLOAT_EQ(unicorn->GetPosition().y, GameStorePreview::kUnicornY);
        auto* body = unicorn->GetComponent<UnicornRenderableComponent>();
        ASSERT_TRUE(body && unicorn->GetComponent<UnicornAnimationComponent>());
        EXPECT_EQ(body->m_visible, shown) << "the music store hides the unicorn and its trail";
        EXPECT_EQ(trail->GetComponent<QirDaxonRenderableComponent>()->m_visible, shown);
        auto* background = node->GetBackgroundObject()->GetComponent<QirDaxonRenderableComponent>();
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->GetCamera(), world->GetUICamera());
        // Without the camera files both cameras keep the pose that frames the unicorn.
        EXPECT_FLOAT_EQ(world->GetMainCamera()->GetEyePosition().z, 13.0f);
        EXPECT_FLOAT_EQ(world->GetUICamera()->GetEyePosition().z, 13.0f);

        // A trail part replaces the trail object; other parts go onto the unicorn.
        node->ShowPart(NuvString("trail_camp"));
        EXPECT_NE(node->GetPreviewTrail(), trail);
        EXPECT_NE(node->GetPreviewTrail(), nullptr);
        CustomisationManager& parts = *profile->GetCustomisationManager();
        // Trying a part on changes the displayed part and leaves the chosen one alone. The click
        // on another category below relies on that difference: it must bring the displayed part at
        // index 1 back to the chosen one.
        node->ShowPart(NuvString("horn_metal"));
        EXPECT_EQ(node->GetPreviewUnicorn(), unicorn);
        EXPECT_EQ(parts.GetDisplayedPart(1)->productId, NuvString("horn_metal"));
        world->Update(1.0f / 60.0f);
        // Another category puts the chosen parts back on the preview.
        NuvUINode button;
        button.SetProperty("category_name", NuvAny(NuvString("Mane")));
        node->OnClickCategoryButton(&button);
        EXPECT_EQ(parts.GetDisplayedPart(1), parts.GetChosenPart(1));

        node->OnExit();
        // All four getters must return null after the exit, since the objects belong to a world
        // that no longer exists and a kept pointer would dangle.
        EXPECT_EQ(node->GetPreviewWorld(), nullptr);
        EXPECT_EQ(node->GetPreviewUnicorn(), nullptr);
        EXPECT_EQ(node->GetPreviewTrail(), nullptr);
        EXPECT_EQ(node->GetBackgroundObject(), nullptr);
    }
    // Effects in the preview: one that ends with its clip and follows the
    // unicorn, one drawn with the UI camera; an unknown id makes none.
    node->OnEnter();
    const float at[3] = {1.0f, 2.0f, 0.0f};
    QirGameObject* wings = node->SpawnEffect(12, at, 0.0f);
    ASSERT_NE(wings, nullptr);
    EXPECT_FLOAT_EQ(wings->GetPosition().y, 2.0f);
    EXPECT_NE(wings->GetComponent<DestroyOnAnimationEndComponent>(), nullptr);
    EXPECT_NE(wings->GetComponent<ObjectFollowComponent>(), nullptr);
    QirGameObject* sparkles = node->SpawnEffect(40, at, 0.0f);
    ASSERT_NE(sparkles, nullptr);
    EXPECT_EQ(sparkles->GetComponent<DestroyOnAnimationEndComponent>(), nullptr);
    EXPECT_EQ(sparkles->GetComponent<QirDaxonRenderableComponent>()->GetCamera(),
              node->GetPreviewWorld()->GetUICamera());
    // Ids are checked at both ends: 40 above makes an effect, while 41 and -1 are refused with
    // null.
    EXPECT_EQ(node->SpawnEffect(41, at, 0.0f), nullptr);
    EXPECT_EQ(node->SpawnEffect(-1, at, 0.0f), nullptr);
    // Destroying the node while it is shown exits first.
    node.reset();
    StoreFlowNode::SetPreview(nullptr);
}

TEST(StorePreviewModels, AModelNamedByAModelResourceLoadsFromItsFile) {
    // This test has no fixture, so it creates the global resource set itself and destroys it at
    // the end, leaving none behind for later tests.
    NuvResourceSet::CreateGlobal(0, 4);
    NuvResourceSet::AddToGlobal(
        new DaxonModelResource(0, "trail_metal_customisation", "characters/unicorn/trail_metal", false));
    EXPECT_EQ(GameStorePreview::ResolveModelPath(NuvString("trail_metal_customisation")),
              NuvString("characters/unicorn/trail_metal"));
    // No resource has this name, so it comes back unchanged and is taken as the path itself.
    EXPECT_EQ(GameStorePreview::ResolveModelPath(NuvString("tron_background")), NuvString("tron_background"));
    NuvResourceSet::DestroyGlobal();
}

// The store's preview over the shipped models: a trail tried on swaps the
// trail model beside the unicorn and starts the unicorn's layers again on its
// parts, wings unfolded (the trail puts no model on the unicorn); the unicorn
// drags its ribbon; an effect for the UI camera draws over the preview.
TEST(StorePreview, ATriedTrailStartsTheLayersAgainAndUIEffectsDrawOnTop) {
    // Declared first and so destroyed last: the course and the preview, which come after it, are
    // gone before the renderer is.
    zovtest::HeadlessRenderer renderer{320, 240};
    unicorntest::Course course;
    NuvResourceSet::AddToGlobal(
        new DaxonModelResource(0, "trail_metal_customisation", "characters/unicorn/trail_metal", false));
    GameStorePreview preview;
    StoreFlowNode::SetPreview(&preview);
    {
        // The inner block ends the node's life while the preview is still registered and the
        // course, whose profile the node borrows, still exists.
        StoreFlowNode node("StoreFlowNode");
        node.SetGameProfile(&course.profile);
        node.OnEnter();
        QirGameObject* unicorn = node.GetPreviewUnicorn();
        ASSERT_NE(unicorn, nullptr);
        EXPECT_NE(unicorn->GetComponent<TrailComponent>(), nullptr);
        auto* layers = unicorn->GetComponent<UnicornAnimationComponent>();
        ASSERT_TRUE(layers->IsPlaying(kUnicornAnimationFile, "unfolded_wings", 3));
        // Layer 0 is moved to another clip on purpose. When gallop01 is found there after the
        // trail is tried on, the layers must have been started again and not merely left running.
        layers->SetAnimation(kUnicornAnimationFile, "idle01", 0, 0.0f, true);
        auto* body = unicorn->GetComponent<UnicornRenderableComponent>();
        const int partCount = body->GetPartCount();
        {
            // The preview unicorn's parts are queued at order 26; the models,
            // shared with the run's unicorn, keep their own.
            node.GetPreviewWorld()->Update(1.0f / 60.0f);
            GryRenderQueue queue(GryContext::GetInstance()->GetRenderInterface(), 512);
            // The entries are read back with DecodeSortKey below, so the queue has to build its
            // keys with the matching encoder.
            queue.SetKeyCallbacks(&EncodeSortKey, &DecodeSortKey);
            UnicornRenderableComponent::Submit(body, &queue, GryContext::GetInstance()->GetRenderInterface());
            // An empty queue would let the loop below pass without checking anything.
            ASSERT_FALSE(queue.GetEntries().empty());
            for (const GryRenderQueue::Entry& entry : queue.GetEntries()) {
                EXPECT_EQ(DecodeSortKey(entry.key).layer, 26);
                EXPECT_EQ(entry.renderable->GetLayer(), 0);
            }
            queue.Clear();
        }
        QirGameObject* trail = node.GetPreviewTrail();
        node.ShowPart(NuvString("trail_metal"));
        EXPECT_NE(node.GetPreviewTrail(), trail);
        EXPECT_TRUE(layers->IsPlaying(kUnicornAnimationFile, "gallop01", 0)) << "the standing clips again";
        EXPECT_TRUE(layers->IsPlaying(kUnicornAnimationFile, "unfolded_wings", 3));
        EXPECT_EQ(body->GetPartCount(), partCount);
        EXPECT_EQ(body->GetPartPath(UnicornRenderableComponent::SLOT_TAIL), NuvString());

        const float at[3] = {0.0f, 0.0f, 0.0f};
        for (const int effect : {40, 12}) {
            SCOPED_TRACE(effect);
            QirGameObject* object = node.SpawnEffect(effect, at, 0.0f);
            ASSERT_NE(object, nullptr);
            const std::shared_ptr<GryModel>& model =
                object->GetComponent<QirDaxonRenderableComponent>()->GetModel();
            ASSERT_TRUE(model && !model->GetParts().empty());
            // Compares two truths: for effect 40 every part must be at layer 26, and for effect 12
            // no part may be. The check above for a non-empty list keeps this loop from passing on
            // a model without parts.
            for (const auto& part : model->GetParts()) EXPECT_EQ(part->GetLayer() == 26, effect == 40);
        }
        node.OnExit();
    }
    StoreFlowNode::SetPreview(nullptr);
}

// A script's effect at a node while the store shows is made in the store's
// preview world; an unknown effect makes none.
TEST_F(StoreNodeTest, AScriptsEffectAtANodeAppearsInTheStorePreview) {
    // Open is used and not OpenNode, because the script function needs a store that is active in a
    // flow, and EnterStoreFlow makes that node itself.
    Open();
    GameStorePreview preview;
    StoreFlowNode::SetPreview(&preview);
    NuvFlowControlManager flow;
    QirApplication* app = nullptr;
    StoreFlowNode* store = EnterStoreFlow(flow, app);
    ASSERT_NE(store->GetPreviewWorld(), nullptr);
    NuvUINode at;
    auto* effect = NuvCast<QirGameObject>(GAAddEffectAtNode(&at, NuvString("score_sparkles")));
    ASSERT_NE(effect, nullptr);
    // Sharing the preview world's context is the proof that the effect was made there and not in
    // some other world.
    EXPECT_EQ(effect->GetContext(), store->GetPreviewWorld()->GetContext());
    EXPECT_EQ(GAAddEffectAtNode(&at, NuvString("no_such_effect")), nullptr);
    EXPECT_EQ(GAAddEffectAtNode(nullptr, NuvString("score_sparkles")), nullptr);
    // The flow still owns the node and is destroyed at the end of the test, after the preview has
    // been cleared. Leaving by hand takes the preview world down while its builder is still
    // registered.
    store->OnExit();
    StoreFlowNode::SetPreview(nullptr);
    storetest::ReleaseTestApplication(app);
}
