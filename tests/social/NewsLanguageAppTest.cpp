// The news and the more-games page in the real game under a German system
// locale: tapped from the main menu as a player would, both show the game's
// own server's texts in German, as the rest of the game is; the news page
// over its backdrop between its bands, its loading picture pulsing until its
// items come, one row for each, as tall as its texts, in a list that
// scrolls; the menu's badge counts the items new on a first start and goes
// once they were read; the more-games page left by its back button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "WholeAppHarness.h"
#include "HuxNewsFeed.h"
#include "NuvUIAnimationManager.h"
#include "NuvUIImage.h"
#include "NuvUIListBox.h"
#include "NuvUITextBlock.h"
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

// "<name> <texture>" for each named picture of the window that shows with a
// loaded texture, else "<name> -".
std::string Pictures(const char* window, std::initializer_list<const char*> names) {
    QirWindow* found = QirWindowSystem::FindWindow(window);
    NuvUINode* root = found ? found->GetRootNode() : nullptr;
    std::string out;
    for (const char* name : names) {
        auto* image = dynamic_cast<NuvUIImage*>(root ? root->GetChildByContext(NuvString(name)) : nullptr);
        const bool drawn = image && image->IsVisible() && image->GetTextureResource();
        out += std::string(out.empty() ? "" : ", ") + name + " " +
               (drawn ? image->GetTextureResourceName().c_str() : "-");
    }
    return out;
}

// Whether the node named name of the window shows.
const char* ShownOrNot(const char* window, const char* name) {
    QirWindow* found = QirWindowSystem::FindWindow(window);
    NuvUINode* node =
        found && found->GetRootNode() ? found->GetRootNode()->GetChildByContext(NuvString(name)) : nullptr;
    return node ? (node->IsVisible() ? "shown" : "hidden") : "missing";
}

// The main menu's news badge: its count, or hidden.
std::string Badge() {
    NuvUINode* badge = WholeApp::FindNode(WholeApp::Current(), "badge");
    if (!badge || !badge->IsVisible()) return "badge hidden";
    auto* text = dynamic_cast<NuvUITextInterface*>(badge->GetFirstChildWithTag(NuvString("NewsBadgeText")));
    return std::string("badge ") + (text ? text->GetText().c_str() : "-");
}

NuvUINode* NewsNode(const char* name) {
    QirWindow* page = QirWindowSystem::FindWindow("RootNotificationWindow/NewsFeed");
    return page ? WholeApp::FindNode(page, name) : nullptr;
}

// The loading picture as the page opens: shown, and pulsing between 0.7 and 1.
std::string LoadingPicture() {
    NuvUINode* picture = NewsNode("loading_picture");
    if (!picture || !picture->IsVisible()) return "loading picture hidden";
    NuvUIAnimationManager* animations = QirWindowSystem::Get()->GetAnimationManager();
    const bool pulsing = animations && animations->IsAnimationPlaying(picture, "news_loading_pulse");
    const float alpha = picture->GetAlpha();
    return std::string("loading picture ") + (pulsing ? "pulsing" : "still") + ", alpha " +
           (alpha >= 0.7f && alpha <= 1.0f ? "in 0.7..1" : std::to_string(alpha));
}

// The rows: how many, whether each is as tall as its title and text, whether
// their heights differ, and whether the list scrolls.
std::string Rows() {
    auto* list = dynamic_cast<NuvUIListBox*>(NewsNode("list"));
    if (!list) return "no list";
    bool sized = true;
    float first = -1.0f;
    bool differ = false;
    for (int i = 0; i < list->GetNumChildren(); ++i) {
        NuvUINode* row = list->GetChildByIndex(i);
        auto* title = dynamic_cast<NuvUITextBlock*>(row->GetFirstChildWithTag(NuvString("NewsItemTitle")));
        auto* text = dynamic_cast<NuvUITextBlock*>(row->GetFirstChildWithTag(NuvString("NewsItemText")));
        if (!title || !text || !title->GetFont()) return "row without texts";
        const float height = HuxNewsFeed::RowHeight(title->MeasureTextHeight(title->GetDimensions().x),
                                                    text->MeasureTextHeight(text->GetDimensions().x));
        sized = sized && row->GetDimensions().y == height && text->AllLinesFit() && title->AllLinesFit();
        if (first < 0.0f) first = height;
        differ = differ || height != first;
    }
    return std::to_string(list->GetNumChildren()) + " rows, " +
           (sized ? "each as tall as its texts" : "not sized") + ", heights " +
           (differ ? "differ" : "alike") + ", " +
           (list->GetSlidingWindowMaxOffset() > 0.0f ? "scrolls" : "does not scroll") + ", " +
           LoadingPicture();
}
}  // namespace

TEST(NewsLanguageApp, NewsAndMoreGamesComeInTheGamesLanguage) {
    zovtest::LocaleVariablesCleared cleared;
    setenv("LANG", "de_DE.UTF-8", 1);
    WholeApp app;
    auto page = [] { return WholeApp::NameOf(QirWindowSystem::Get()->GetNotificationWindow()); };
    const std::vector<wholeapp::Step> steps = {
        // The feed read as the game started: every item is new.
        {"main menu",
         [] {
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    WholeApp::Still("btn_news") && !HuxNewsFeed::SharedNewsFeedManager()->IsLoading();
         },
         [&] { app.Tap(WholeApp::Current(), "btn_news"); }, 0, 900,
         [] { return WholeApp::Stack() + ", " + Badge(); }},
        {"news opens", [] { return HuxNewsFeed::SharedNewsFeedManager()->IsPageShown(); }, nullptr, 0, 900,
         LoadingPicture},
        {"news rows",
         [] {
             HuxNewsFeed* feed = HuxNewsFeed::SharedNewsFeedManager();
             return feed->IsPageShown() && !feed->IsLoading() && feed->GetItems().size() == 4;
         },
         nullptr, 4, 900, Rows},
        {"news",
         [] {
             HuxNewsFeed* feed = HuxNewsFeed::SharedNewsFeedManager();
             return feed->IsPageShown() && !feed->IsLoading() && feed->GetItems().size() == 4;
         },
         nullptr, 2, 900,
         [&] {
             return page() + ": " + TextOf("RootNotificationWindow/NewsFeed", "NewsItem0", "NewsItemTitle") +
                    ", " + TextOf("RootNotificationWindow/NewsFeed", "NewsItem0", "NewsItemDate") + "; " +
                    Pictures("RootNotificationWindow/NewsFeed",
                             {"panel/background", "panel/header", "panel/footer"});
         }},
        {"news closed", nullptr,
         [&] { app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_close"); }, 10, 900,
         [&] { return page() + ", " + Badge(); }},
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
                    text.substr(0, text.find('\n')) + "; back " +
                    ShownOrNot("RootNotificationWindow/WebPage", "panel/btn_back") + ", cross " +
                    ShownOrNot("RootNotificationWindow/WebPage", "panel/btn_close");
         }},
        {"more games closed", nullptr,
         [&] { app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_back"); }, 10, 900, page},
    };
    zovtest::TempDir home("newslanguage");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    EXPECT_EQ(
        summary,
        "main menu: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, wishes ended 0, "
        "continues 0, badge 4\n"
        "news opens: loading picture pulsing, alpha in 0.7..1\n"
        "news rows: 4 rows, each as tall as its texts, heights differ, scrolls, loading picture hidden\n"
        "news: NewsFeed: Freunde in der Bestenliste, 12. März; panel/background hxnf-background-h, "
        "panel/header hxnf-header-h, panel/footer hxnf-footer-h\n"
        "news closed: -, badge hidden\n"
        "more games: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, wishes ended 0, "
        "continues 0\n"
        "more games page: WebPage: Mehr Spiele, Zovrun: Hier begann der Galopp, mit einem Einhorn, einem "
        "endlosen Nachthimmel und allen Sternen zum Sammeln.; back shown, cross hidden\n"
        "more games closed: -\n"
        "exit 0\n");
}
