// The store's marks, played through the real start-up and the shipped
// windows: the main menu's store button says NEW while customisations wait
// unseen in the store and "!" whenever the coins buy a part; the store's music
// button says NEW while a track a world brought waits unseen; each mark goes
// once the player has seen what it points to. A boost bought from the store's
// boosts list is paid by the game it is played in; its row still shows Buy,
// and buying it again is refused with a notice that says it is equipped.
#include <SDL.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "NuvAny.h"
#include "NuvUINode.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"
#include "UnlockManager.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

// "<button>: <mark> shown|hidden" for each mark under the current window's
// button.
std::string Marks(const char* button, std::initializer_list<const char*> marks) {
    NuvUINode* node = WholeApp::FindNode(WholeApp::Current(), button);
    std::string out = std::string(button) + ":";
    for (const char* mark : marks) {
        NuvUINode* child = node ? node->GetChildByContext(NuvString(mark)) : nullptr;
        out += std::string(" ") + mark + (child ? (child->IsVisible() ? " shown" : " hidden") : " missing");
    }
    return out;
}

TEST(StoreMarks, NewAndAffordableMarksUntilSeen) {
    WholeApp app;
    int waited = 0;
    // The store's way in may bring an interstitial: closed as a player would.
    auto closeAds = [&app, &waited] { app.CloseAdPage(waited); };
    auto menuMarks = [] {
        return WholeApp::Stack() + ", " + Marks("btn_store", {"new", "main_icon_notification"});
    };
    auto musicMark = [] { return WholeApp::Stack() + ", " + Marks("btn_music", {"new"}); };
    const std::vector<wholeapp::Step> steps = {
        // A new player: the starting parts are new, and 0 coins buy nothing.
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         // The ice world (unlocked by a rank in play) brings its tracks.
         [] { Profile()->GetUnlockManager()->SetUnlocked(NuvString("iceworld"), true); }, 10, 900, menuMarks},
        {"STORE", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_store"); }, 2},
        {"store",
         [&] {
             closeAds();
             return WholeApp::IsCurrent("StoreMain") && !QirWindowSystem::Get()->GetNotificationWindow();
         },
         // Coins, and a part a rank opened (new until the store is left).
         [] {
             Profile()->AddCurrency(100000);
             Profile()->GetUnlockManager()->SetUnlocked(NuvString("body_crystal"), true);
         },
         10, 1800, musicMark},
        {"music store", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_music"); }, 20},
        // The music store's first visit explains it; the popup is closed.
        {"music store explained", [] { return WholeApp::IsCurrent("MusicStore") && WholeApp::Foreground(); },
         [&] { app.Tap(WholeApp::Foreground(), "btn_close"); }, 20},
        {"back from the music", [] { return WholeApp::IsCurrent("MusicStore") && !WholeApp::Foreground(); },
         [&] { app.Tap(WholeApp::Current(), "btn_back"); }, 20, 900, musicMark},
        {"back to the menu", [] { return WholeApp::IsCurrent("StoreMain"); },
         [&] { app.Tap(WholeApp::Current(), "btn_back"); }, 2},
        {"main menu again",
         [&] {
             closeAds();
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    !QirWindowSystem::Get()->GetNotificationWindow();
         },
         nullptr, 10, 1800,
         [&] {
             UnlockManager* unlocks = Profile()->GetUnlockManager();
             return menuMarks() + ", part new " + (unlocks->IsNew(NuvString("body_crystal")) ? "yes" : "no") +
                    ", track new " + (unlocks->IsNew(NuvString("music_ice_01")) ? "yes" : "no");
         }},
        // A part a rank opens while the coins buy parts: both marks, as the
        // menu opens again.
        {"a part opens", nullptr,
         [] {
             Profile()->GetUnlockManager()->SetUnlocked(NuvString("horn_crystal"), true);
             WholeApp::Game()->RequestExit();
         },
         2},
        {"menu with a new part",
         [&] {
             closeAds();
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    !QirWindowSystem::Get()->GetNotificationWindow();
         },
         nullptr, 10, 1800, menuMarks},
    };
    zovtest::TempDir home("storemarks");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    EXPECT_NE(summary.find("main menu: window MainMenu"), std::string::npos) << summary;
    EXPECT_NE(summary.find("btn_store: new shown main_icon_notification hidden\n"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("store: window StoreMain, foreground -, flow StoreFlowNode, btn_music: new shown"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("back from the music: window StoreMain, foreground -, flow StoreFlowNode, "
                           "btn_music: new hidden"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("main menu again: window MainMenu"), std::string::npos) << summary;
    EXPECT_NE(summary.find("btn_store: new hidden main_icon_notification shown, part new no, track new no"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("menu with a new part: window MainMenu"), std::string::npos) << summary;
    EXPECT_NE(summary.find("btn_store: new shown main_icon_notification shown\n"), std::string::npos)
        << summary;
}

// Below the rank that opens the boosts screen, PLAY goes straight into the
// run: a boost bought in the store's boosts list is paid when bought (a
// second buy is refused with the notice, paying nothing), paid
// back on the way to the menu, paid again when the game starts; with too few
// coins at a game start it is dropped, the buy-coins popup offers coins (and
// goes with Escape) and the game does not start.
TEST(StoreMarks, AStoreBoostIsPaidByTheGameThatPlaysIt) {
    WholeApp app;
    const char* const kStar = "boost_auto_dash_star";  // 500 coins
    int waited = 0;
    auto closeAds = [&app, &waited] { return app.CloseAdPage(waited); };
    auto starRow = [kStar]() -> NuvUINode* {
        NuvUINode* list = WholeApp::FindNode(WholeApp::Current(), "ConsumablesList");
        for (int i = 0; list && i < list->GetNumChildren(); ++i) {
            NuvUINode* row = list->GetChildByIndex(i);
            const NuvAny* id = row->GetProperty("product_id");
            const NuvString* text = id ? id->Get<NuvString>() : nullptr;
            if (text && *text == NuvString(kStar)) return row;
        }
        return nullptr;
    };
    auto buyStar = [&app, &starRow] {
        const NuvVector3 at =
            WholeApp::ScreenPoint(starRow()->GetChildByContext(NuvString("item_on/button_buy")));
        app.TapAt(at.x, at.y);
    };
    auto boost = [] {
        GameProfile* profile = Profile();
        return "coins " + std::to_string(profile->GetCurrency()) + ", star " +
               (profile->IsBoostEquipped(GameProfile::BOOST_AUTO_DASH_STAR) ? "equipped" : "off");
    };
    auto state = [boost] { return WholeApp::Stack() + ", " + boost(); };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [] { Profile()->AddCurrency(600); }, 10, 900, boost},
        {"STORE", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_store"); }, 2},
        {"boosts list",
         [&] { return closeAds() && WholeApp::IsCurrent("StoreMain") && WholeApp::Still("btn_consumables"); },
         [&] { app.Tap(WholeApp::Current(), "btn_consumables"); }, 2},
        {"bought", [&] { return WholeApp::IsCurrent("StoreConsumables") && starRow(); }, buyStar, 20, 900,
         [&] {
             NuvUINode* mark = starRow()->GetChildByContext(NuvString("item_on/button_buy/Equip"));
             return boost() + ", mark " + (mark && mark->IsVisible() ? "shown" : "hidden");
         }},
        {"bought again", nullptr, buyStar, 20, 900,
         [&] {
             NuvUINode* popup = QirWindowSystem::Get()->GetCurrentPopUp();
             return std::string("popup ") + (popup ? popup->GetNodeName().c_str() : "-") + ", " + boost();
         }},
        {"notice closed", nullptr, [&] { app.Key(SDLK_ESCAPE); }, 10, 900,
         [] {
             NuvUINode* popup = QirWindowSystem::Get()->GetCurrentPopUp();
             return std::string("popup ") + (popup ? popup->GetNodeName().c_str() : "-");
         }},
        {"back", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_back"); }, 2},
        {"store back", [] { return WholeApp::IsCurrent("StoreMain"); },
         [&] { app.Tap(WholeApp::Current(), "btn_back"); }, 2},
        {"menu again",
         [&] {
             return closeAds() && WholeApp::IsCurrent("MainMenu") &&
                    WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU);
         },
         nullptr, 10, 1800, boost},
        {"PLAY", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 2},
        {"playing", [] { return WholeApp::Playing(); }, nullptr, 2, 1800, state},
        // The coins go (spent elsewhere) and the game is left for the menu.
        {"quit", nullptr,
         [] {
             Profile()->SpendCurrency(Profile()->GetCurrency());
             WholeApp::Game()->RequestExit();
         },
         2},
        {"menu with no coins",
         [&] {
             return closeAds() && WholeApp::IsCurrent("MainMenu") &&
                    WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU);
         },
         nullptr, 10, 1800, boost},
        {"PLAY unpaid", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 30, 900, state},
        {"Escape", nullptr, [&] { app.Key(SDLK_ESCAPE); }, 30, 900, state},
    };
    zovtest::TempDir home("storeboost");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    // Each step's line: what it must say.
    const std::vector<std::pair<const char*, std::vector<const char*>>> expected = {
        {"main menu:", {"coins 600, star off"}},
        {"bought:", {"coins 100, star equipped, mark hidden"}},
        {"bought again:", {"popup popup_platform_notice, coins 100, star equipped"}},
        {"notice closed:", {"popup -"}},
        {"menu again:", {"coins 600, star equipped"}},
        {"playing:", {"window GameWindow", "coins 100, star equipped"}},
        {"menu with no coins:", {"coins 0, star equipped"}},
        {"PLAY unpaid:", {"window MainMenu, foreground PopupBuyCoinsBoosts", "state 0", "coins 0, star off"}},
        {"Escape:", {"window MainMenu, foreground -", "state 0"}},
    };
    size_t at = 0;
    for (const auto& [label, parts] : expected) {
        const std::string line = WholeApp::SummaryLine(summary, label, at);
        ASSERT_FALSE(line.empty()) << label << "\n" << summary;
        for (const char* part : parts) EXPECT_NE(line.find(part), std::string::npos) << line;
    }
}

}  // namespace
