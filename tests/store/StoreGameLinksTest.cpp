// Where the store meets the running game: the menu functions that open and
// leave the store, the world change after a purchase, the status bar and the
// not-enough-coins window.
#include <sys/stat.h>

#include "../ui/UITestSupport.h"
#include "CustomisationManager.h"
#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceSet.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirProfileStore.h"
#include "QirWindow.h"
#include "QirWindowResource.h"
#include "QirWindowSystem.h"
#include "StoreFlowNode.h"
#include "GameScriptFunctions.h"
#include "QirMenuLua.h"
#include "StoreGameLinks.h"
#include "StoreManagerFixture.h"

namespace {

// Runs the store's links against a QirApplication whose members point at the fixture's store
// manager, profile, type registry and flow control manager. A call under test leaves a request in
// flow, and Requested() reads its name for the comparison. The window tests also build a
// QirWindowSystem, connect it with StoreGameLinks::Install() and then act through the manager or a
// StoreFlowNode. Their window lives on the stack, so they detach it from the window system before
// they end.
class StoreLinksTest : public storetest::StoreManagerTest {
protected:
    // Open() comes before the application is filled, because get() gives the plain pointers that
    // exist at that moment; the fixture keeps the ownership of both objects.
    void SetUp() override {
        StoreManagerTest::SetUp();
        NuvResourceSet::CreateGlobal(0, 16);
        Open();
        app = new QirApplication();
        app->m_typeRegistry = ui.registry;
        app->m_gameProfile = profile.get();
        app->m_storeManager = manager.get();
        app->m_flowControlManager = &flow;
        for (const char* name : {"MainLoadingFlowNode", "StoreLoadingFlowNode"})
            flow.AddNode(new NuvFlowNode(name));
    }
    // The application goes first, while the manager and the profile it points at still exist.
    void TearDown() override {
        storetest::ReleaseTestApplication(app);
        NuvResourceSet::DestroyGlobal();
        StoreManagerTest::TearDown();
    }
    // A missing request becomes "(none)", so a comparison fails with a readable text and no null
    // node is followed.
    std::string Requested() const {
        return flow.GetRequestedNode() ? flow.GetRequestedNode()->GetName().c_str() : "(none)";
    }

    uitest::UIRegistry ui;
    NuvFlowControlManager flow;
    QirApplication* app = nullptr;
};

}  // namespace

TEST_F(StoreLinksTest, MenuFunctionsAndAWorldChangeRequestTheirLoadingNodes) {
    struct Case {
        const char* what;
        void (*call)();
        const char* node;
    } cases[] = {{"open", [] { GASetFlowNode("StoreLoadingFlowNode"); }, "StoreLoadingFlowNode"},
                 {"leave", [] { GASetFlowNode("MainLoadingFlowNode"); }, "MainLoadingFlowNode"},
                 {"world", [] { StoreGameLinks::ChangeLevel(2); }, "MainLoadingFlowNode"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another node first, so that the call's request shows.
        flow.SetActiveNode(std::string(c.node) == "StoreLoadingFlowNode" ? "MainLoadingFlowNode"
                                                                         : "StoreLoadingFlowNode");
        c.call();
        EXPECT_EQ(Requested(), c.node);
    }
    // The last case, ChangeLevel(2), accounts for this value. The next check reads the store
    // behind the profile, so a change kept in memory alone would fail.
    EXPECT_EQ(profile->GetWorld(), 2);
    EXPECT_EQ(profileStore->GetInt(NuvString("world")), 2) << "saved with the new world";
}

TEST_F(StoreLinksTest, TheStatusBarShowsTheCoinsAndAPartTooDearRaisesTheNotEnoughCoinsWindow) {
    ASSERT_EQ(mkdir((bundle + "/ui").c_str(), 0755), 0);
    filetest::WriteText(bundle + "/ui/popup.xml", "<NuvUINode><name>PopupNotEnoughCoins</name></NuvUINode>");
    NuvLuaRegisterObjectConverter(ui.registry);  // the window system's script functions take nodes
    QirWindowSystem windows(nullptr, ui.registry);
    auto* popup = new QirWindowResource(0, "RootNotificationWindow/PopupNotEnoughCoins", "fs:ui/popup.xml",
                                        "RootNotificationWindow", false, windows.GetUIManager(), ui.registry);
    NuvResourceSet::AddToGlobal(popup);
    popup->AddReference();
    ASSERT_NE(QirWindowSystem::FindWindow("RootNotificationWindow/PopupNotEnoughCoins"), nullptr);

    StoreGameLinks::Install(manager.get());
    NuvUINode* root = ui.ReadNode(
        "<NuvUINode><name>StoreMain</name><children>"
        "<NuvUITextLine><name>coins</name><tag>status_coins</tag></NuvUITextLine>"
        "<NuvUITextLine><name>gems</name><tag>status_premium</tag></NuvUITextLine></children></NuvUINode>");
    QirWindow window(root);
    windows.SetCurrentWindow(&window, 0);
    // Adding the difference makes the balance exactly 12345 whatever it was: from 500, for
    // example, 11845 are added.
    profile->AddCurrency(12345 - profile->GetCurrency());
    ASSERT_TRUE(manager->GetHooks().updateStatusBar);
    QirMenuLua::SetLanguage("uk");  // numbers are grouped by the current locale
    manager->GetHooks().updateStatusBar();
    QirMenuLua::SetLanguage("");
    auto text = [&](const char* path) {
        return std::string(
            NuvCast<NuvUITextInterface>(root->GetChildByContext(NuvString(path)))->GetText().c_str());
    };
    EXPECT_EQ(text("coins"), "12,345");
    EXPECT_EQ(text("gems"), std::to_string(profile->GetPremiumCurrency()));

    // A metal body costs more than an empty purse: only the window opens.
    profile->SpendCurrency(profile->GetCurrency());
    // The node is built by hand, so it gets its profile and manager here, before ShowPart()
    // selects what BuySelectedPart() will try to buy.
    StoreFlowNode node("StoreFlowNode");
    node.SetGameProfile(profile.get());
    node.SetStoreManager(manager.get());
    node.ShowPart(NuvString("body_metal"));
    node.BuySelectedPart();
    // This has to end the test on failure, as the next check follows the returned pointer.
    ASSERT_NE(windows.GetNotificationWindow(), nullptr);
    EXPECT_EQ(windows.GetNotificationWindow()->GetRootNode()->GetNodeName(),
              NuvString("PopupNotEnoughCoins"));
    EXPECT_FALSE(profile->GetCustomisationManager()->IsPartEquipped(NuvString("body_metal")));

    // Locals are destroyed in reverse order, so window goes before windows, and the window system
    // must let go of its pointer first.
    windows.SetCurrentWindow(nullptr, 0);
    windows.SetNotificationWindow(nullptr, 0);
    StoreFlowNode::SetPreview(nullptr);
}

TEST_F(StoreLinksTest, TheLavaWorldBoughtFromTheWorldSelectionLoadsThatWorld) {
    NuvLuaRegisterObjectConverter(ui.registry);
    QirWindowSystem windows(nullptr, ui.registry);
    QirWindow window(ui.ReadNode("<NuvUINode><name>WorldSelect</name></NuvUINode>"));
    windows.SetCurrentWindow(&window, 0);
    StoreGameLinks::Install(manager.get());
    // Starting from the store's node makes the later request for MainLoadingFlowNode a visible
    // change.
    flow.SetActiveNode("StoreLoadingFlowNode");

    manager->PurchaseProduct(NuvString("lavaworld"));
    // The purchase does not finish within the call, so the test pumps until the event arrives and
    // then gives the follow-up work three more turns.
    ASSERT_TRUE(PumpUntil([this] { return Count("purchased") > 0; }));
    Turns(3);
    EXPECT_TRUE(Unlocked("lavaworld"));
    EXPECT_EQ(profile->GetWorld(), 2);
    EXPECT_EQ(Requested(), "MainLoadingFlowNode");

    windows.SetCurrentWindow(nullptr, 0);
    StoreFlowNode::SetPreview(nullptr);
}
