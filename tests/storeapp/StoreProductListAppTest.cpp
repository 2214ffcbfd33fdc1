// The store's product list in the shipped game, as a new player meets it and
// as he finds it again after a restart: the game's server lists an offer the
// shipped catalogue does not have, so the store's Specials and Coins buttons
// say NEW until the coins are opened; the coin doubler bought through its
// row and the payment sheet is still bought after QUIT and a new start in
// the same home (its row says so, with no Buy), buying it again opens no
// payment, and the NEW marks stay gone.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "NuvAny.h"
#include "NuvSandboxPaymentQueue.h"
#include "NuvStore.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirLinuxReachability.h"
#include "QirStoreManager.h"
#include "QirWindowSystem.h"
#include "StoreAppSupport.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"
#include "ZovUITestSupport.h"

namespace {

using storeapp::CurrentPopupName;
using storeapp::PopupAtRest;
using storeapp::TapPopupButton;
using wholeapp::Step;
using wholeapp::WholeApp;
using Pointer = WholeApp::Pointer;

// Drives the whole game through two runs and judges each by the text summary it returns.
// IntoTheStore and BackToTheMenu supply the shared steps at either end, and the test puts its own
// steps between them. A step pairs a name with an optional condition to wait for, an action, frame
// counts and an optional report, and the checks look for "name: report" in the summary. The row
// and mark helpers read the live window's nodes by name when a step calls them, so they depend on
// the earlier steps having reached the right window. The two runs share only the home folder and
// the process, which is how the second one shows what was kept.
std::string TextOf(NuvUINode* node) {
    auto* text = dynamic_cast<NuvUITextInterface*>(node);
    return text ? text->GetText().c_str() : "(none)";
}

// The current window's product row of that product.
NuvUINode* ProductRow(const char* id) {
    // With no ProductList in the current window the loop ends at once and the result is null, the
    // same answer as for a product that has no row.
    NuvUINode* list = WholeApp::FindNode(WholeApp::Current(), "ProductList");
    for (int i = 0; list && i < list->GetNumChildren(); ++i) {
        NuvUINode* row = list->GetChildByIndex(i);
        // A row without a product_id, or with one that is not a NuvString, is passed over rather
        // than ending the search.
        const NuvAny* property = row->GetProperty("product_id");
        const NuvString* text = property ? property->Get<NuvString>() : nullptr;
        if (text && *text == id) return row;
    }
    return nullptr;
}

// Null when the row or its button is missing. A button that is found may still be hidden, so
// callers also check IsVisible.
NuvUINode* BuyButton(const char* id) {
    NuvUINode* row = ProductRow(id);
    return row ? row->GetChildByContext("ExpandedContent/BuyButton") : nullptr;
}

// Gives for example "row [ID_STORE_ITEM_BUY_NOW] $2.99, buy shown". A missing row reads "row
// (none), buy hidden", so "hidden" alone does not prove that the row exists.
std::string RowState(const char* id) {
    NuvUINode* row = ProductRow(id);
    NuvUINode* buy = BuyButton(id);
    return "row " +
           (row ? TextOf(row->GetChildByContext("MainContent/BoughtStatus")) : std::string("(none)")) +
           ", buy " + (buy && buy->IsVisible() ? "shown" : "hidden");
}

// The store buttons that say NEW.
std::string Marks() {
    std::string marks;
    // The order of this list is the order of names in the result, which the test compares as text.
    // A button that is not in the window counts as unmarked, so the result means something only
    // while StoreMain is current.
    for (const char* tab : {"btn_specials", "btn_currency", "btn_consumables", "btn_music"}) {
        NuvUINode* button = WholeApp::FindNode(WholeApp::Current(), tab);
        NuvUINode* mark = button ? button->GetChildByContext("new") : nullptr;
        if (mark && mark->IsVisible()) marks += std::string(marks.empty() ? "" : " ") + tab;
    }
    return "marks " + (marks.empty() ? std::string("none") : marks);
}

// The store step waits for this so that the marks are not read before the server's list has
// arrived and been merged into the catalogue.
bool ListMerged() {
    QirStoreManager* store = QirStoreManager::Get();
    return store && store->GetStore() && store->GetStore()->HasServerList() && store->IsCatalogueUpdated();
}

int Payments(const char* appStoreId) {
    int n = 0;
    // Takes the app store id ("com.zovrun2.coin_doubler"), not the row's product id
    // ("coin_doubler"). The conditional binds loosest, so an entry adds 1 only when both the id
    // and the purchased state match.
    for (const NuvSandboxTransaction& t : NuvSandboxPaymentQueue::Default().GetLedger())
        n += t.appStoreId == appStoreId && t.state == NuvSandboxPaymentQueue::STATE_PURCHASED ? 1 : 0;
    return n;
}

// Swipes the product list up, a player's drag at a time, until the row's Buy
// stands inside the list's window, at rest.
std::function<bool()> BuyInView(WholeApp& app, const char* id) {
    // The frame counter and last position live in the closure and carry over from poll to poll.
    // The app is held by reference and the id as a bare pointer, so both must outlive the step.
    return [&app, id, frame = 0, last = NuvVector3{-1.0f, -1.0f, 0.0f}]() mutable {
        NuvUINode* mask = WholeApp::FindNode(WholeApp::Current(), "ProductListMask");
        NuvUINode* buy = BuyButton(id);
        // Leaves the frame counter alone, so a drag interrupted here resumes at the same phase
        // once the button is visible again.
        if (!mask || !buy || !buy->IsVisible()) return false;
        const NuvVector3 top = WholeApp::ScreenPoint(mask, 0.5f, 0.15f);
        const NuvVector3 bottom = WholeApp::ScreenPoint(mask, 0.5f, 0.85f);
        const NuvVector3 at = WholeApp::ScreenPoint(buy);
        const bool still = at.x == last.x && at.y == last.y;
        last = at;
        // One drag takes 40 polls: press at phase 0, move during 1 to 8, release at 9, then idle
        // to 39 while the list settles. With bottom 500 and top 100, phase 4 puts the finger at
        // 500 - 400 * 4 / 8 = 300.
        const int phase = frame % 40;
        // Tested only at phase 0, when no finger is down. Returning before the increment holds the
        // phase at 0, so no new drag starts while a button already in view comes to rest.
        if (phase == 0 && at.y > top.y && at.y < bottom.y) return still;
        ++frame;
        if (phase == 0)
            app.Press(Pointer::Finger, bottom.x, bottom.y);
        else if (phase <= 8)
            app.Move(Pointer::Finger, bottom.x, bottom.y + (top.y - bottom.y) * float(phase) / 8.0f);
        else if (phase == 9)
            app.Release(Pointer::Finger, top.x, top.y);
        return false;
    };
}

// The steps keep a reference to the app, which must outlive them. The last one only taps Coins, so
// whatever follows has to wait for StoreCurrency itself.
std::vector<Step> IntoTheStore(WholeApp& app) {
    return {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         nullptr, 10, 1800},
        {"STORE", nullptr, [&app] { app.Tap(WholeApp::Current(), "btn_store"); }, 2},
        {"store",
         [&app, waited = 0]() mutable {
             // The ad page is dealt with first on every poll, since the later conditions are
             // evaluated only once CloseAdPage returns true. The count it works on is kept in the
             // closure between polls.
             return app.CloseAdPage(waited) && WholeApp::IsCurrent("StoreMain") && ListMerged() &&
                    WholeApp::Still("btn_currency");
         },
         nullptr, 4, 1800, Marks},
        {"Coins", nullptr, [&app] { app.Tap(WholeApp::Current(), "btn_currency"); }, 2},
    };
}

// Both store windows name their button btn_back, so each tap first waits for its own window to be
// current and the button to be still.
std::vector<Step> BackToTheMenu(WholeApp& app) {
    return {
        {"back", [] { return WholeApp::IsCurrent("StoreCurrency") && WholeApp::Still("btn_back"); },
         [&app] { app.Tap(WholeApp::Current(), "btn_back"); }, 2},
        {"store again", [] { return WholeApp::IsCurrent("StoreMain") && WholeApp::Still("btn_back"); },
         [&app] { app.Tap(WholeApp::Current(), "btn_back"); }, 2, 900, Marks},
        {"main menu again",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         nullptr, 2, 1800},
    };
}

class StoreProductListApp : public ::testing::Test {
protected:
    // Fixes the reachability answer so that the run does not depend on the network of the machine
    // running the test.
    void SetUp() override { QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable); }
    // The override is static and would otherwise carry over into later tests in the same process.
    void TearDown() override { QirLinuxReachability::ClearMachineOverride(); }
};

}  // namespace

TEST_F(StoreProductListApp, WhatWasBoughtAndSeenStaysSoAfterARestart) {
    zovtest::TempDir home("storeapp_list");
    const char* const doubler = "com.zovrun2.coin_doubler";
    {
        // The enclosing block destroys this app before the second one is created, so the second
        // start has to load its state from the home folder.
        WholeApp app;
        std::vector<Step> steps = IntoTheStore(app);
        std::vector<Step> buy = {
            {"doubler row", BuyInView(app, "coin_doubler"), nullptr, 2, 1800,
             [] { return RowState("coin_doubler"); }},
            {"Buy", nullptr,
             [&app] {
                 // The position is looked up when the step runs, after the scrolling, not when the
                 // list is built. The step before has already waited for the button to exist and
                 // be visible.
                 app.TapAt(WholeApp::ScreenPoint(BuyButton("coin_doubler")).x,
                           WholeApp::ScreenPoint(BuyButton("coin_doubler")).y);
             },
             2},
            {"payment sheet", PopupAtRest("popup_payment_sheet", 1), [&app] { TapPopupButton(app, 1); }, 4,
             600},
            {"thanks", PopupAtRest("popup_platform_notice", 0), [&app] { TapPopupButton(app, 0); }, 10, 600,
             [] { return RowState("coin_doubler"); }},
        };
        std::vector<Step> back = BackToTheMenu(app);
        steps.insert(steps.end(), buy.begin(), buy.end());
        steps.insert(steps.end(), back.begin(), back.end());
        const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
        std::cout << summary;
        // The closing newline makes the match exact: a further marked tab, such as btn_music,
        // would follow on the same line and fail it.
        EXPECT_NE(summary.find("store: marks btn_specials btn_currency\n"), std::string::npos) << summary;
        EXPECT_NE(summary.find("doubler row: row [ID_STORE_ITEM_BUY_NOW] $2.99, buy shown"),
                  std::string::npos)
            << summary;
        EXPECT_NE(summary.find("thanks: row [ID_STORE_ITEM_PURCHASED], buy hidden"), std::string::npos)
            << summary;
        EXPECT_NE(summary.find("store again: marks none"), std::string::npos) << summary;
        EXPECT_NE(summary.find("main menu again: window MainMenu"), std::string::npos) << summary;
        EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
        EXPECT_EQ(Payments(doubler), 1);
    }
    {
        WholeApp app;
        std::vector<Step> steps = IntoTheStore(app);
        std::vector<Step> again = {
            {"doubler row",
             [] {
                 // No scrolling is needed here, because the row's text is read from the node tree
                 // and nothing on it is tapped.
                 return WholeApp::IsCurrent("StoreCurrency") &&
                        RowState("coin_doubler").find("[ID_STORE_ITEM_PURCHASED]") != std::string::npos;
             },
             nullptr, 2, 1800, [] { return RowState("coin_doubler"); }},
            // What the currency popup's doubler button runs: owned, it is
            // answered without a payment.
            {"buy again", nullptr, [] { WholeApp::RunMenuLua("GABuyCoinDoubler()"); }, 30, 900,
             [] {
                 // Expected as "popup -, sheets 0, doubler on": no popup is open, no payment
                 // awaits confirmation, and the profile loaded by this run still owns the doubler.
                 return "popup " + CurrentPopupName() + ", sheets " +
                        std::to_string(NuvSandboxPaymentQueue::Default().GetPendingConfirmations().size()) +
                        ", doubler " + (WholeApp::Profile()->HasCoinDoubler() ? "on" : "off");
             }},
        };
        std::vector<Step> back = BackToTheMenu(app);
        steps.insert(steps.end(), again.begin(), again.end());
        steps.insert(steps.end(), back.begin(), back.end());
        const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
        std::cout << summary;
        // The colon right after "store" keeps this from matching the later "store again" line, so
        // it checks the marks on first entry after the restart.
        EXPECT_NE(summary.find("store: marks none"), std::string::npos) << summary;
        EXPECT_NE(summary.find("doubler row: row [ID_STORE_ITEM_PURCHASED], buy hidden"), std::string::npos)
            << summary;
        EXPECT_NE(summary.find("buy again: popup -, sheets 0, doubler on"), std::string::npos) << summary;
        EXPECT_NE(summary.find("main menu again: window MainMenu"), std::string::npos) << summary;
        EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
        // Still one purchase after both runs; a second payment for the doubler would make it two.
        EXPECT_EQ(Payments(doubler), 1);
    }
}
