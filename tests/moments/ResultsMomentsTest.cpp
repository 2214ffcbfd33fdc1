// The moments around a wish's end, played through the real start-up and the
// shipped windows: the continue offer waits while the player is in the gem
// shop it opened, the results' summary (praise, total, best wish, the boosts
// of the game named on a tap), the next wish started behind its transition,
// and the store callout after the game's last wish, shown once.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "GameContinuePopup.h"
#include "GameProfile.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirProfileStore.h"
#include "QirWindowSystem.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

std::string TextOf(const char* name) {
    auto* text = dynamic_cast<NuvUITextInterface*>(WholeApp::FindNode(WholeApp::Current(), name));
    return text ? text->GetText().c_str() : "-";
}

std::string Shown(const char* name) {
    NuvUINode* node = WholeApp::FindNode(WholeApp::Current(), name);
    return node ? (node->IsVisible() ? "shown" : "hidden") : "-";
}

std::string Countdown() {
    GameContinuePopup* popup = WholeApp::Game() ? WholeApp::Game()->GetContinuePopup() : nullptr;
    if (!popup) return "no count-down";
    QirWindow* shop = QirWindowSystem::Get()->GetNotificationWindow();
    return WholeApp::Stack() + ", shop " + WholeApp::NameOf(shop) + ", paused " +
           (popup->IsPaused() ? "yes" : "no") + ", remaining " + std::to_string(popup->GetRemaining());
}

std::string Summary() {
    return WholeApp::Stack() + ", spiel '" + TextOf("spiel") + "', total '" + TextOf("total_score") +
           "', best '" + TextOf("best_wish") + "' '" + TextOf("best_score") + "', tooltip " +
           Shown("consumable_tooltip_0") + " '" + TextOf("boost_0") + "' no boosts " + Shown("no_boosts") +
           ", store callout " + Shown("popup_store");
}

TEST(ResultsMoments, ContinueShopSummaryNextWishAndStoreCallout) {
    WholeApp app;
    int waited = 0;
    float remainingInShop = 0.0f;
    auto atResults = [](int wish) {
        return WholeApp::IsCurrent("ResultsWish") && WholeApp::Game()->GetActiveWish() == wish &&
               !WholeApp::Foreground();
    };
    auto playOn = [&app, &waited] {
        if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() && ++waited % 30 == 1)
            app.Tap(WholeApp::Foreground(), "btn_no");
        if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
            ++waited % 30 == 1)
            app.Tap(WholeApp::Current(), "btn_go");
    };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [] {
             // No gems for a continue; coins for the extra jump kept from
             // an earlier game.
             GameProfile* p = Profile();
             p->SpendPremiumCurrency(p->GetPremiumCurrency());
             p->AddCurrency(5000);
             p->SetBoostSlot(0, 2);
             p->SetTutorialViewed(true);
         },
         30},
        {"PLAY", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4},
        {"continue offer",
         [&] {
             if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) &&
                 ++waited % 30 == 1)
                 app.Tap(WholeApp::Current(), "btn_go");
             return WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground();
         },
         nullptr, 20, 5400, Countdown},
        {"yes without gems", nullptr, [&] { app.Tap(WholeApp::Foreground(), "Button"); }, 10, 900,
         [&] {
             GameContinuePopup* popup = WholeApp::Game()->GetContinuePopup();
             remainingInShop = popup ? popup->GetRemaining() : 0.0f;
             return Countdown();
         }},
        {"in the shop a while", nullptr, nullptr, 400, 900,
         [&] {
             GameContinuePopup* popup = WholeApp::Game()->GetContinuePopup();
             return Countdown() + ", held " +
                    (popup && popup->GetRemaining() == remainingInShop ? "yes" : "no");
         }},
        {"shop closed", nullptr, [&] { app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_ok"); },
         10, 900, Countdown},
        {"offer runs out", [] { return !WholeApp::GameIn(MainFlowNode::STATE_CONTINUE); }, nullptr, 2, 900},
        {"first results", [&] { return atResults(1); }, nullptr, 10, 5400, Summary},
        {"boosts named", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_consumables"); }, 20, 900, Summary},
        {"boosts hidden", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_consumables"); }, 20, 900,
         Summary},
        {"NEXT", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_next"); }, 3},
        {"second wish plays",
         [&] {
             playOn();
             return WholeApp::Playing();
         },
         nullptr, 2},
        {"second results",
         [&] {
             playOn();
             return atResults(2);
         },
         [&] { app.Tap(WholeApp::Current(), "btn_next"); }, 10, 5400},
        {"third results",
         [&] {
             playOn();
             return atResults(3);
         },
         nullptr, 10, 5400, Summary},
        {"callout closed", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_close"); }, 10, 900,
         [] {
             return Summary() + ", viewed " +
                    (QirApplication::Get()->m_profileStore->GetBool("store_callout_tooltip_viewed") ? "yes"
                                                                                                    : "no");
         }},
    };
    zovtest::TempDir home("resultsmoments");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    auto expect = [&summary](const std::string& text) {
        EXPECT_NE(summary.find(text), std::string::npos) << "missing: " << text << "\n" << summary;
    };
    // The shop holds the offer's count-down to the frame; closing it lets
    // the count-down run on to its end.
    expect("yes without gems: window GameWindow, foreground GameContinue, flow MainFlowNode, state 13");
    expect("shop PopupCurrency, paused yes");
    expect("held yes");
    expect("shop -, paused no");
    expect("offer runs out: window GameWindow, foreground -, flow MainFlowNode, state 9");
    // The first wish is the game so far: its total is its best wish.
    const size_t first = summary.find("first results:");
    ASSERT_NE(first, std::string::npos) << summary;
    const std::string firstLine = summary.substr(first, summary.find('\n', first) - first);
    const size_t total = firstLine.find("total '"), best = firstLine.find("'[ID_RESULTS_WISH_1]' '");
    ASSERT_NE(total, std::string::npos) << firstLine;
    ASSERT_NE(best, std::string::npos) << firstLine;
    const std::string totalText = firstLine.substr(total + 7, firstLine.find('\'', total + 7) - total - 7);
    EXPECT_NE(totalText, "0") << firstLine;
    EXPECT_EQ(firstLine.find("'[ID_RESULTS_WISH_1]' '" + totalText + "'") != std::string::npos, true)
        << firstLine;
    EXPECT_EQ(firstLine.find("spiel ''"), std::string::npos) << firstLine;
    expect("tooltip hidden '' no boosts hidden, store callout hidden");
    expect("boosts named: window ResultsWish, foreground -, flow MainFlowNode, state 10");
    expect("tooltip shown '[ID_BOOST_EXTRA_JUMP_NAME]' no boosts hidden");
    expect("boosts hidden: window ResultsWish");
    expect("tooltip hidden '[ID_BOOST_EXTRA_JUMP_NAME]'");
    // NEXT holds the results while the wish-start transition closes.
    expect("NEXT: window ResultsWish, foreground -, flow MainFlowNode, state 10");
    expect("second wish plays: window GameWindow");
    expect("store callout shown");
    expect("store callout hidden, viewed yes");
}

}  // namespace
