// The shares and prompts around a game, played through the real start-up and
// the shipped windows with a tweet sheet and Facebook dialogs that go
// through: the HUD counts the wish's coins under the purse; after the game's
// last wish the share buttons show what this game has shared (the tweet's
// coins offered until a tweet went through, "Shared!" under each network that
// has the score) and the overtaken-friend panel brags; the leaderboards open
// the player services' own board and achievements; the goals screen's NEXT
// brings the share prompt of the game's moment, with its picture, first and
// goes on to the main menu as it closes; the store counts the player's coins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameProfile.h"
#include "LeaderboardManager.h"
#include "NuvAny.h"
#include "NuvUIImage.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"
#include "OnlineAccess.h"
#include "QirApplication.h"
#include "QirFacebookProvider.h"
#include "QirLocaliseCurrency.h"
#include "QirPlatformNotice.h"
#include "QirSocialShareScore.h"
#include "QirTweetComposePage.h"
#include "QirViralityManager.h"
#include "QirWindowSystem.h"
#include "VantryUserService.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

QirApplication* App() {
    return QirApplication::Get();
}

QirSocialShareScore* Shares() {
    return App() ? App()->m_socialShareScore : nullptr;
}

// The node named path (a chain of names) below the window's root.
NuvUINode* At(QirWindow* window, const char* path) {
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    return root ? root->GetChildByContext(NuvString(path)) : nullptr;
}

std::string TextAt(QirWindow* window, const char* path) {
    auto* text = dynamic_cast<NuvUITextInterface*>(At(window, path));
    return text ? text->GetText().c_str() : "-";
}

std::string ShownAt(QirWindow* window, const char* path) {
    NuvUINode* node = At(window, path);
    return node ? (node->IsVisible() ? "shown" : "hidden") : "-";
}

// The results' share buttons as the player sees them.
std::string ShareButtons() {
    QirWindow* results = WholeApp::Current();
    return "tweet reward " + ShownAt(results, "twitter/value") + ", tweet shared " +
           ShownAt(results, "twitter/shared") + ", post shared " + ShownAt(results, "facebook/shared") +
           ", brag " +
           (ShownAt(results, "friend_beaten") == "shown" ? ShownAt(results, "friend_beaten/btn_brag")
                                                         : std::string("panel hidden"));
}

// The player services' view over the game: its heading and rows.
std::string ServicesView() {
    QirWindow* view = QirWindowSystem::Get()->GetNotificationWindow();
    if (WholeApp::NameOf(view) != "PlayerServicesView") return "no view";
    NuvUINode* list = At(view, "panel/list");
    std::string out = TextAt(view, "panel/title") + " (" + TextAt(view, "panel/subtitle") + "):";
    for (int i = 0; list && i < list->GetNumChildren() && i < 3; ++i) {
        NuvUINode* row = list->GetChildByIndex(i);
        auto text = [row](const char* tag) {
            auto* node = dynamic_cast<NuvUITextInterface*>(row->GetFirstChildWithTag(NuvString(tag)));
            return std::string(node ? node->GetText().c_str() : "-");
        };
        out += " [" + text("RowPlace") + "|" + text("RowName") + "|" + text("RowValue") + "]";
    }
    return out + " of " + std::to_string(list ? list->GetNumChildren() : 0);
}

// The platform's notice of a share (posted as the share ends, shown a turn
// later) is closed as a player would; true once none is waiting or up.
bool NoPopup(WholeApp& app, int& waited) {
    if (QirPlatformNotice::Get().IsPending()) return false;
    if (!QirWindowSystem::Get()->GetCurrentPopUp()) return true;
    if (++waited % 30 == 1) app.Key(SDLK_ESCAPE);
    return false;
}

// The friends board the results read: a friend just above the player, whom
// any score overtakes.
void FriendJustAbove() {
    OnlineAccess* online = OnlineAccess::Get();
    const std::shared_ptr<VantryUser> user =
        online && online->GetUserService() ? online->GetUserService()->GetCurrentUser() : nullptr;
    int64_t me = -1;
    if (!user || !NuvString::ToInt64(user->m_userId, me)) me = -1;
    VantryLeaderboardEntry dusk, mine;
    dusk.alias = "Dusk";
    dusk.userId = me + 1000;
    dusk.score = 0;
    dusk.rank = 1;
    mine.alias = "Me";
    mine.userId = me;
    mine.score = -1;
    mine.rank = 2;
    WholeApp::Profile()->GetLeaderboardManager()->SetFriendsBoard({dusk, mine});
}

TEST(ShareMoments, SharesBragPlayerServicesViewsAndTheSharePromptAroundAGame) {
    WholeApp app;
    int waited = 0, taps = 0;
    std::string hudCoins, hudWish;
    auto atResults = &WholeApp::AtResults;
    auto playOn = [&app, &waited] { app.DeclineAndGoOn(waited); };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] { return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU); },
         [] {
             GameProfile* p = WholeApp::Profile();
             p->SpendPremiumCurrency(p->GetPremiumCurrency());
             // The store's callout was seen in an earlier game: the overtaken
             // friend takes its place.
             WholeApp::RunMenuLua("GASetProfileBool('store_callout_tooltip_viewed', true)");
             // A prompt may wait from the first game on; tweets and posts go through.
             App()->m_virality->ToggleDebugVirality();
             App()->m_tweetComposePage->SetScriptedResult(QirTweetComposePage::DONE);
             App()->m_facebookProvider->GetScript().feedDialog = QirFacebookProvider::DIALOG_COMPLETED;
         },
         30},
        {"PLAY", nullptr,
         [&] {
             app.Seed(46);
             app.Tap(WholeApp::Current(), "btn_play");
         },
         4},
        // The HUD's count of the wish's coins, under the purse.
        {"first wish plays",
         [&] {
             playOn();
             return WholeApp::Playing();
         },
         nullptr, 20, 5400,
         [&] {
             hudCoins = TextAt(WholeApp::Current(), "Node_Screen/run_coins/Node_Blue/text/TextLine");
             hudWish = QirLocaliseCurrency(WholeApp::Game()->GetWishCoins()).c_str();
             return std::string("run coins ") +
                    (hudCoins == hudWish ? "as counted" : hudCoins + " of " + hudWish);
         }},
        {"first results",
         [&] {
             playOn();
             return atResults(1);
         },
         [&] { app.Tap(WholeApp::Current(), "btn_next"); }, 10, 5400},
        {"second results",
         [&] {
             playOn();
             return atResults(2);
         },
         [&] { app.Tap(WholeApp::Current(), "btn_next"); }, 10, 5400},
        {"third wish plays",
         [&] {
             playOn();
             return WholeApp::Playing() && WholeApp::Game()->GetActiveWish() == 2;
         },
         FriendJustAbove, 2, 5400},
        // The game's results: NEXT and the share buttons once the count-down ended.
        {"game results",
         [&] {
             playOn();
             return atResults(3) && ShownAt(WholeApp::Current(), "twitter") == "shown";
         },
         nullptr, 10, 5400, ShareButtons},
        {"tweeted", nullptr, [&] { app.Tap(WholeApp::Current(), "ButtonTwitter"); }, 0},
        {"tweet went through", [&] { return Shares()->GetTwitterAlreadyShared() && NoPopup(app, waited); },
         nullptr, 10, 900, ShareButtons},
        {"posted", [&] { return NoPopup(app, waited); },
         [&] { app.Tap(WholeApp::Current(), "ButtonFacebook"); }, 0},
        {"post went through", [&] { return Shares()->GetFacebookAlreadyShared() && NoPopup(app, waited); },
         nullptr, 10, 900, ShareButtons},
        {"bragged", [&] { return NoPopup(app, waited); }, [&] { app.Tap(WholeApp::Current(), "btn_brag"); },
         0},
        {"brag went through", [&] { return Shares()->IsBragShared() && NoPopup(app, waited); }, nullptr, 10,
         900,
         [] {
             const NuvString description = [] {
                 for (const auto& [key, value] : App()->m_facebookProvider->GetLastDialogParameters())
                     if (key == "description") return value;
                 return NuvString();
             }();
             const std::string total = QirLocaliseCurrency(WholeApp::Game()->GetTotalScore(3)).c_str();
             return ShareButtons() + ", brag names the total " +
                    (std::string(description.c_str()).find(total) != std::string::npos ? "yes" : "no");
         }},
        // The leaderboards' buttons open the player services' own views.
        {"leaderboards", [&] { return NoPopup(app, waited); },
         [&] { app.Tap(WholeApp::Current(), "btn_leaderboards"); }, 10},
        {"three wishes", [] { return WholeApp::IsCurrent("popup_leaderboards"); },
         [&] { app.Tap(WholeApp::Current(), "type_1"); }, 10},
        {"services board", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_services_board"); }, 10, 900,
         ServicesView},
        {"board done", nullptr, [&] { app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_done"); },
         10, 900, ServicesView},
        {"achievements", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_achievements"); }, 10, 900,
         ServicesView},
        {"achievements closed by Escape", nullptr, [&] { app.Key(SDLK_ESCAPE); }, 10, 900, ServicesView},
        {"leaderboards closed", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_close"); }, 10, 900,
         [] {
             return WholeApp::Stack() + ", prompt waiting " + std::to_string(App()->m_virality->GetPending());
         }},
        // On to the goals; their NEXT brings the prompt first.
        {"NEXT to the goals", [] { return WholeApp::IsCurrent("ResultsWish"); },
         [&] { app.Tap(WholeApp::Current(), "btn_next"); }, 4},
        {"share prompt",
         [&] {
             // The pages over the goals (a game-end ad, a promotion) are
             // closed and the goals left with NEXT, as a player would.
             if (WholeApp::NameOf(WholeApp::Foreground()) == "virality_contextual") return true;
             if (++waited % 30 == 1) app.GoOn(taps);
             return false;
         },
         nullptr, 10, 9000,
         [] {
             QirWindow* prompt = WholeApp::Foreground();
             auto* image = dynamic_cast<NuvUIImage*>(At(prompt, "panel/image"));
             const std::string picture =
                 image && image->IsVisible() ? image->GetTextureResourceName().c_str() : "-";
             const NuvAny* next = prompt->GetRootNode()->GetProperty("next_window");
             const NuvString* nextWindow = next ? next->Get<NuvString>() : nullptr;
             return std::string("picture ") +
                    (picture.rfind("virality_image_", 0) == 0 ? "of the moment" : picture) + ", words " +
                    (TextAt(prompt, "panel/message").empty() ? "none" : "given") + ", next " +
                    (nextWindow ? nextWindow->c_str() : "-");
         }},
        {"prompt closed", nullptr, [&] { app.Tap(WholeApp::Foreground(), "Button"); }, 0},
        {"main menu again",
         [&] {
             if (WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                 !WholeApp::TopPopup())
                 return true;
             if (++waited % 30 == 1) app.GoOn(taps);
             return false;
         },
         nullptr, 30, 5400,
         [] {
             return WholeApp::Stack() + ", prompt waiting " +
                    (App()->m_virality->HasPendingPopup() ? "yes" : "no");
         }},
        // The store's purse: the player's coins (the game's went in at its results).
        {"store", [] { return WholeApp::Still("btn_store"); },
         [&] { app.Tap(WholeApp::Current(), "btn_store"); }, 0},
        {"store's purse",
         [] { return WholeApp::ActiveFlowNode() == "StoreFlowNode" && WholeApp::IsCurrent("StoreMain"); },
         nullptr, 20, 5400,
         [] {
             const std::string shown = TextAt(WholeApp::Current(), "coins_panel/text_rainbow");
             const std::string coins = QirLocaliseCurrency(WholeApp::Profile()->GetCurrency()).c_str();
             return "purse " + (shown == coins ? std::string("the player's coins") : shown + " of " + coins);
         }},
    };
    zovtest::TempDir home("sharemoments");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    size_t at = 0;
    auto line = [&](const char* label) { return WholeApp::SummaryLine(summary, label, at); };
    EXPECT_EQ(line("first wish plays"), "first wish plays: run coins as counted") << summary;
    EXPECT_EQ(line("game results"),
              "game results: tweet reward shown, tweet shared hidden, post shared hidden, brag shown")
        << summary;
    EXPECT_EQ(line("tweet went through"),
              "tweet went through: tweet reward hidden, tweet shared shown, post shared hidden, brag shown")
        << summary;
    EXPECT_EQ(line("post went through"),
              "post went through: tweet reward hidden, tweet shared shown, post shared shown, brag shown")
        << summary;
    EXPECT_EQ(
        line("brag went through"),
        "brag went through: tweet reward hidden, tweet shared shown, post shared shown, brag shown, brag "
        "names the total yes")
        << summary;
    // The board of three wishes holds the player's best, the achievements
    // every one the game has, each with how far it is done.
    EXPECT_EQ(line("services board")
                  .rfind("services board: [ID_PLAYER_SERVICES_LEADERBOARD] "
                         "([ID_LEADERBOARDS_THREE_WISHES]): [1|Player|",
                         0),
              0u)
        << summary;
    EXPECT_EQ(line("board done"), "board done: no view") << summary;
    const std::string achievements = line("achievements: ");
    EXPECT_EQ(achievements.rfind("achievements: [ID_PLAYER_SERVICES_ACHIEVEMENTS] (0 / 12): "
                                 "[|[ID_ACH_WISHES_100]|",
                                 0),
              0u)
        << summary;
    EXPECT_NE(achievements.find("%] of 12"), std::string::npos) << summary;
    EXPECT_EQ(line("achievements closed by Escape"), "achievements closed by Escape: no view") << summary;
    EXPECT_EQ(line("share prompt"), "share prompt: picture of the moment, words given, next MainMenu")
        << summary;
    EXPECT_NE(line("main menu again").find("prompt waiting no"), std::string::npos) << summary;
    EXPECT_EQ(line("store's purse"), "store's purse: purse the player's coins") << summary;
    EXPECT_EQ(summary.find("timed out"), std::string::npos) << summary;
}

}  // namespace
