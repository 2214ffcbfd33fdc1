// The news and the more-games page in the real game under a German system
// locale: tapped from the main menu as a player would, both show the game's
// own server's texts in German, as the rest of the game is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "WholeAppHarness.h"
#include "HuxNewsFeed.h"
#include "NuvUITextInterface.h"
#include "QirMoreGames.h"
#include "QirWebView.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

// The text of the node tagged tag under the node tagged parent ("" for the
// window's root) in window.
std::string TextOf(const char* window, const char* parent, const char* tag) {
    QirWindow* found = QirWindowSystem::FindWindow(window);
    NuvUINode* node = found ? found->GetRootNode() : nullptr;
    if (node && *parent) node = node->GetFirstChildWithTag(NuvString(parent));
    if (node) node = node->GetFirstChildWithTag(NuvString(tag));
    auto* text = dynamic_cast<NuvUITextInterface*>(node);
    return text ? text->GetDisplayText().c_str() : std::string("(no ") + tag + ")";
}

}  // namespace

TEST(NewsLanguageApp, NewsAndMoreGamesComeInTheGamesLanguage) {
    zovtest::LocaleVariablesCleared cleared;
    setenv("LANG", "de_DE.UTF-8", 1);
    WholeApp app;
    auto page = [] { return WholeApp::NameOf(QirWindowSystem::Get()->GetNotificationWindow()); };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] {
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    WholeApp::Still("btn_news");
         },
         [&] { app.Tap(WholeApp::Current(), "btn_news"); }, 10},
        {"news",
         [] {
             HuxNewsFeed* feed = HuxNewsFeed::SharedNewsFeedManager();
             return feed->IsPageShown() && !feed->IsLoading() && feed->GetItems().size() == 4;
         },
         nullptr, 2, 900,
         [&] {
             return page() + ": " + TextOf("RootNotificationWindow/NewsFeed", "NewsItem0", "NewsItemTitle") +
                    ", " + TextOf("RootNotificationWindow/NewsFeed", "NewsItem0", "NewsItemDate");
         }},
        {"news closed", nullptr,
         [&] { app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_close"); }, 10, 900, page},
        {"more games", [] { return WholeApp::Still("btn_more_games"); },
         [&] { app.Tap(WholeApp::Current(), "btn_more_games"); }, 0},
        {"more games page",
         [] {
             QirWebView* view = QirMoreGames::Get() ? QirMoreGames::Get()->GetView() : nullptr;
             return view && view->IsVisible() && !view->IsLoading();
         },
         nullptr, 2, 900,
         [&] {
             const std::string text = TextOf("RootNotificationWindow/WebPage", "", "WebPageText");
             return page() + ": " + TextOf("RootNotificationWindow/WebPage", "", "WebPageTitle") + ", " +
                    text.substr(0, text.find('\n'));
         }},
        {"more games closed", nullptr,
         [&] { app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_close"); }, 10, 900, page},
    };
    zovtest::TempDir home("newslanguage");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    EXPECT_EQ(
        summary,
        "main menu: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, wishes ended 0, "
        "continues 0\n"
        "news: NewsFeed: Freunde in der Bestenliste, 12. März\n"
        "news closed: -\n"
        "more games: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, wishes ended 0, "
        "continues 0\n"
        "more games page: WebPage: Mehr Spiele, Zovrun: Hier begann der Galopp, mit einem Einhorn, einem "
        "endlosen Nachthimmel und allen Sternen zum Sammeln.\n"
        "more games closed: -\n"
        "exit 0\n");
}
