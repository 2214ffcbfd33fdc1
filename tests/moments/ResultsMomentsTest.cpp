// The moments around a wish's end, played through the real start-up and the
// shipped windows: the continue offer waits while the player is in the gem
// shop it opened, the results' summary (praise, total, best wish, the boosts
// of the game named on a tap), the next wish started behind its transition,
// and the store callout after the game's last wish, shown once; a share of
// the game's score holds NEXT until its answer, and offline opens the offline
// popup with its sound. After the
// third wish, its RETRY and 4TH WISH take a player's taps while the results
// count down, and a fourth wish the player owns starts no purchase.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "GameContinuePopup.h"
#include "GameProfile.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "QirApplication.h"
#include "QirAudio.h"
#include "QirEventsManager.h"
#include "QirLinuxReachability.h"
#include "QirProfileStore.h"
#include "QirReachabilityObserver.h"
#include "QirStoreManager.h"
#include "QirWindowSystem.h"
#include "ResultsWishScreen.h"
#include "UnicornComponent.h"
#include "WholeAppHarness.h"
#include "ZovLogCapture.h"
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

NuvUINode* CurrentPopup() {
    return QirWindowSystem::Get() ? QirWindowSystem::Get()->GetCurrentPopUp() : nullptr;
}

// NEXT on the results: its button under the node tagged "ContinueButton".
std::string NextState() {
    QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/ResultsWish");
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    NuvUINode* holder = root ? root->GetFirstChildWithTag(NuvString("ContinueButton")) : nullptr;
    NuvUINode* button = holder ? holder->GetChildByContext(NuvString("Button")) : nullptr;
    if (!button) return "no NEXT";
    return std::string("NEXT ") + (button->IsEnabled() ? "enabled" : "disabled");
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
    std::string nextWhileSharing;
    std::vector<std::string> plays;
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
        // A share of the game's score holds NEXT until its answer (here: no
        // account to tweet from), whatever the answer.
        {"score shared",
         [] {
             NuvUINode* facebook = WholeApp::FindNode(WholeApp::Current(), "facebook");
             return facebook && facebook->IsVisible();
         },
         [&] {
             WholeApp::RunMenuLua("ZovResultsTweet(nil, nil)");
             nextWhileSharing = NextState();
         },
         10, 900, [&] { return "while sharing " + nextWhileSharing + ", answered " + NextState(); }},
        // The platform's word on the tweet is answered.
        {"notice read", [] { return CurrentPopup() && zovtest::FindNode(CurrentPopup(), "press"); },
         [&] {
             const NuvVector3 at = WholeApp::ScreenPoint(zovtest::FindNode(CurrentPopup(), "press"));
             app.TapAt(at.x, at.y);
         },
         2, 900, [] { return std::string("popup ") + (CurrentPopup() ? "up" : "gone"); }},
        // Offline, a share opens the offline popup with the popup's sound, once.
        {"offline share", [] { return !CurrentPopup(); },
         [&] {
             QirLinuxReachability::OverrideMachineFlags(0);
             QirPollReachabilityObserver();
             QirAudio::Get()->SetListener([&plays](const char* action, const char* name) {
                 if (std::string(action) == "play") plays.push_back(name ? name : "");
             });
             app.Tap(WholeApp::Current(), "ButtonFacebook");
         },
         20, 900,
         [&] {
             QirAudio::Get()->SetListener(nullptr);
             QirLinuxReachability::ClearMachineOverride();
             QirPollReachabilityObserver();
             NuvUINode* popup = QirWindowSystem::Get()->GetCurrentPopUp();
             const std::string sound = QirAudio::GetSoundEventPath(15).c_str();
             int opened = 0;
             for (const std::string& play : plays) opened += play == sound;
             return std::string("popup ") + (popup ? popup->GetNodeName().c_str() : "-") +
                    ", its sound played " + std::to_string(opened) + " time(s), " + NextState();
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
    expect("score shared: while sharing NEXT disabled, answered NEXT enabled");
    expect("offline share: popup popup_feature_offline, its sound played 1 time(s), NEXT enabled");
}

int g_purchasesStarted = 0;
void CountPurchaseStarted(const NuvString&) {
    ++g_purchasesStarted;
}

// The offer a row of the results' wish list presses through after the
// third wish: its "enabled" part's "Button" (row 2 the third wish's RETRY,
// row 3 4TH WISH).
NuvUINode* WishOfferButton(int row) {
    QirWindow* window = QirWindowSystem::FindWindow("RootMenuWindow/ResultsWish");
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    NuvUINode* wish =
        root ? root->GetFirstChildWithTag(NuvString(("Wish_" + std::to_string(row)).c_str())) : nullptr;
    NuvUINode* enabled = wish ? wish->GetFirstChildWithTag(NuvString("EnabledNode")) : nullptr;
    return enabled ? enabled->GetChildByContext(NuvString("Button")) : nullptr;
}

// Shown and enabled up to its window's root, and touchable: a tap on it
// reaches it.
bool Pressable(NuvUINode* node) {
    if (!node || !node->IsTouchable()) return false;
    for (NuvUINode* n = node; n; n = n->GetParent()) {
        if (!n->IsVisible() || !n->IsEnabled()) return false;
        if (n->GetNodeName() == "ResultsWish") return true;
    }
    return false;
}

// What a tap on a wish offer changed, read before and after it.
struct Purse {
    int coins = 0, gems = 0, purchases = 0, wishStarts = 0;
};

// Two games with the fourth wish owned: after the first game's third wish
// RETRY plays it again for its coins, then 4TH WISH plays the fourth; in the
// second game 4TH WISH again. The boosts tooltip opens and closes on the way,
// and every animation played is one the game ships.
TEST(ResultsMoments, ThirdWishOffersTakeTheirTapsAndAnOwnedFourthWishIsFree) {
    zovtest::LogCapture log;
    WholeApp app;
    g_purchasesStarted = 0;
    int waited = 0, taps = 0;
    auto take = [&log] {
        Purse purse;
        GameProfile* p = Profile();
        purse.coins = p ? p->GetCurrency() : 0;
        purse.gems = p ? p->GetPremiumCurrency() : 0;
        purse.purchases = g_purchasesStarted;
        for (const std::string& text : log.texts)
            purse.wishStarts += text.find("Main flow: state 3 after 10") == 0;
        return purse;
    };
    Purse before;
    auto change = [&] {
        const Purse after = take();
        auto d = [](int n) { return (n >= 0 ? "+" : "") + std::to_string(n); };
        return "wishes ended " + std::to_string(WholeApp::Game()->GetActiveWish()) + ", wish starts " +
               d(after.wishStarts - before.wishStarts) + ", coins " + d(after.coins - before.coins) +
               ", gems " + d(after.gems - before.gems) + ", purchases " +
               d(after.purchases - before.purchases);
    };
    // Popups are answered, the boosts screen gone through, a continue declined.
    auto playOn = [&] {
        if (++waited % 30 != 1) return;
        if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground())
            app.Tap(WholeApp::Foreground(), "btn_no");
        else if (QirWindow* top = WholeApp::TopPopup())
            app.AnswerPopup(top, taps);
        else if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS))
            app.Tap(WholeApp::Current(), "btn_go");
    };
    auto playing = [&](int wish) {
        return [&, wish] {
            playOn();
            return WholeApp::Playing() && !WholeApp::TopPopup() && WholeApp::Game()->GetActiveWish() == wish;
        };
    };
    auto die = [] {
        QirGameObject* object = WholeApp::Game()->GetUnicornObject();
        if (UnicornComponent* unicorn = object ? object->GetComponent<UnicornComponent>() : nullptr)
            unicorn->Die(UnicornComponent::DEATH_FALL, true);
    };
    auto counting = [&](int wish) {
        return [&, wish] {
            playOn();
            ResultsWishScreen* screen = WholeApp::Game()->GetResultsWishScreen();
            return WholeApp::IsCurrent("ResultsWish") && WholeApp::GameIn(MainFlowNode::STATE_WISH_RESULTS) &&
                   WholeApp::Game()->GetActiveWish() == wish && !WholeApp::TopPopup() && screen &&
                   screen->IsRunning();
        };
    };
    // The offer is up and stands still (the window has come to rest).
    NuvVector3 last{-1.0f, -1.0f, 0.0f};
    auto offered = [&, counting](int row) {
        return [&, row, counting] {
            NuvUINode* button = WishOfferButton(row);
            if (!counting(3)() || !Pressable(button)) return false;
            const NuvVector3 at = WholeApp::ScreenPoint(button);
            const bool still = at.x == last.x && at.y == last.y;
            last = at;
            return still;
        };
    };
    auto tapOffer = [&](int row) {
        return [&, row] {
            before = take();
            const NuvVector3 at = WholeApp::ScreenPoint(WishOfferButton(row));
            app.TapAt(at.x, at.y);
        };
    };
    auto toMenu = [&] {
        if (WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
            !WholeApp::TopPopup())
            return true;
        if (++waited % 30 == 1) app.GoOn(taps);
        return false;
    };
    std::vector<wholeapp::Step> steps = {
        {"main menu", toMenu,
         [] {
             // The fourth wish bought before; no gems, so no continue is taken.
             GameProfile* p = Profile();
             p->SpendPremiumCurrency(p->GetPremiumCurrency());
             p->AddCurrency(5000);
             QirStoreManager::Get()->GrantProductUnlocks(NuvString("feature_fourth_wish"));
             QirApplication::Get()->m_eventsManager->PurchaseStarted.AddFunction(&CountPurchaseStarted);
         },
         10, 5400},
    };
    auto add = [&steps](std::string label, std::function<bool()> ready, std::function<void()> act,
                        int settle = 10, std::function<std::string()> record = {}) {
        steps.emplace_back(std::move(label), std::move(ready), std::move(act), settle, 5400,
                           std::move(record));
    };
    for (int game = 1; game <= 2; ++game) {
        const std::string g = " (game " + std::to_string(game) + ")";
        add("PLAY" + g, toMenu, [&app, game] {
            app.Seed(unsigned(300 + game));
            app.Tap(WholeApp::Current(), "btn_play");
        });
        for (int wish = 1; wish <= 2; ++wish) {
            add("wish " + std::to_string(wish) + g, playing(wish - 1), die);
            if (game == 1 && wish == 1) {
                // Tapped once the window's entrance has brought the icons to rest.
                add(
                    "tooltip shown",
                    [counting] { return counting(1)() && WholeApp::Still("btn_consumables"); },
                    [&app] { app.Tap(WholeApp::Current(), "btn_consumables"); }, 20,
                    [] { return Shown("consumable_tooltip_0"); });
                add(
                    "tooltip hidden", nullptr, [&app] { app.Tap(WholeApp::Current(), "btn_consumables"); },
                    20, [] { return Shown("consumable_tooltip_0"); });
            }
            add("NEXT " + std::to_string(wish) + g, counting(wish),
                [&app] { app.Tap(WholeApp::Current(), "btn_next"); });
        }
        add("wish 3" + g, playing(2), die);
        if (game == 1) {
            add("RETRY after the third wish", offered(2), tapOffer(2), 10, change);
            add("wish 3 again", playing(2), die);
        }
        add("4TH WISH" + g, offered(3), tapOffer(3), 10, change);
        add("fourth wish plays" + g, playing(3), game == 1 ? std::function<void()>(die) : nullptr);
        if (game == 1) add("back to the menu", toMenu, nullptr);
    }
    zovtest::TempDir home("resultsoffers");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    std::cout << summary;
    auto expect = [&summary](const std::string& text) {
        EXPECT_NE(summary.find(text), std::string::npos) << "missing: " << text << "\n" << summary;
    };
    expect("tooltip shown: shown");
    expect("tooltip hidden: hidden");
    // The retry charges the third wish's 300 coins and plays it again.
    expect("RETRY after the third wish: wishes ended 2, wish starts +1, coins -300, gems +0, purchases +0");
    // The owned fourth wish plays, free, in each game.
    expect("4TH WISH (game 1): wishes ended 3, wish starts +1, coins +0, gems +0, purchases +0");
    expect("4TH WISH (game 2): wishes ended 3, wish starts +1, coins +0, gems +0, purchases +0");
    expect("fourth wish plays (game 2): window GameWindow");
    EXPECT_EQ(g_purchasesStarted, 0) << summary;
    // Every animation the game played is one it ships.
    for (const std::string& text : log.texts)
        EXPECT_EQ(text.find("no animation named"), std::string::npos) << text;
}

}  // namespace
