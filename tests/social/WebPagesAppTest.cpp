// The pages the game shows over itself, met as a player meets them with the
// game's own server: the more-games page from the main menu, each of its
// games' links sent on by the server to the game's store page, which the
// platform is asked to open (a desktop that opens it here); and the promotion
// page the game shows once a game is over, full screen with its close cross
// in the corner, whose link opens outside the game and closes the page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "NuvURLOpener.h"
#include "QirActivityIndicator.h"
#include "QirAdPageWindow.h"
#include "QirCrossPromo.h"
#include "QirMoreGames.h"
#include "QirServiceConfig.h"
#include "QirServiceEndpoints.h"
#include "QirWebView.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace webpages {

using wholeapp::WholeApp;

// Frame finds the page by this path, while the taps go through the notification window, so both
// have to mean the same window for the reported places to be those of the tapped page.
const char* const kPage = "RootNotificationWindow/WebPage";

// The addresses handed to the desktop, which opens each.
bool DesktopOpens(const NuvString&, bool) {
    // Every address is answered as opened without leaving the test; the tests read the address
    // itself back from GetOpenedURLs.
    return true;
}

// "x,y wxh" of the named node of the page, in the page's own units from its
// top-left corner (the whole screen's safe zone), or "missing"/"hidden".
std::string Frame(const char* name) {
    // Looked up afresh on each call, since the page comes and goes while the app runs.
    QirWindow* window = QirWindowSystem::FindWindow(kPage);
    NuvUINode* root = window ? window->GetRootNode() : nullptr;
    NuvUINode* node = WholeApp::FindNode(window, name);
    if (!root || !node) return "missing";
    if (!node->IsVisible()) return "hidden";
    const NuvVector3 rootTopLeft = WholeApp::ScreenPoint(root, 0.0f, 0.0f);
    const NuvVector3 rootBottomRight = WholeApp::ScreenPoint(root, 1.0f, 1.0f);
    // Screen pixels per page unit, taken from the width alone, so it holds for the height only
    // while the page is scaled evenly. With a root 1024 units wide drawn over 2048 pixels the
    // scale is 2, and a node 1884 pixels from the left edge is reported at 942.
    const float scale = (rootBottomRight.x - rootTopLeft.x) / root->GetDimensions().x;
    const NuvVector3 topLeft = WholeApp::ScreenPoint(node, 0.0f, 0.0f);
    const NuvVector3 bottomRight = WholeApp::ScreenPoint(node, 1.0f, 1.0f);
    char text[96];
    // Rounded to whole units so that small float errors in the layout don't break the exact text
    // comparison.
    std::snprintf(text, sizeof text, "%ld,%ld %ldx%ld", std::lround((topLeft.x - rootTopLeft.x) / scale),
                  std::lround((topLeft.y - rootTopLeft.y) / scale),
                  std::lround((bottomRight.x - topLeft.x) / scale),
                  std::lround((bottomRight.y - topLeft.y) / scale));
    return text;
}

std::string Spinner() {
    char text[48];
    std::snprintf(text, sizeof text, "spinner at %.2f of the height", QirActivityIndicator::GetFraction());
    return text;
}

// The newest address only. A link that opened nothing would repeat the address of the link before
// it, which the expected text then shows as a mismatch.
std::string LastOpened() {
    return GetOpenedURLs().empty() ? std::string("nothing opened") : GetOpenedURLs().back().c_str();
}

// The popup in front ("-" for none).
std::string Popup() {
    NuvUINode* popup = QirWindowSystem::Get()->GetCurrentPopUp();
    return popup ? popup->GetNodeName().c_str() : "-";
}

// Taps the front popup's first button.
void TapPopupButton(WholeApp& app) {
    // Without a button nothing is tapped and no error is raised here; the popup left standing
    // shows up in the step's own text instead.
    NuvUINode* button = zovtest::FindNode(QirWindowSystem::Get()->GetCurrentPopUp(), "press");
    if (!button) return;
    // The popup is a node rather than a window, so it is tapped by its point on the screen, not by
    // name through app.Tap.
    const NuvVector3 at = WholeApp::ScreenPoint(button);
    app.TapAt(at.x, at.y);
}

// Null until the more-games page has made its view, so the step that waits for the page tests it
// first. The later steps use it unchecked, which relies on the page staying open while its links
// are followed.
QirWebView* MoreGamesView() {
    return QirMoreGames::Get() ? QirMoreGames::Get()->GetView() : nullptr;
}

class WebPagesApp : public ::testing::Test {
protected:
    void SetUp() override {
        // Addresses left by an earlier test would otherwise be taken by LastOpened for this one's.
        ClearOpenedURLs();
        SetURLHandler(&DesktopOpens);
    }
    void TearDown() override {
        // The handler is shared by the whole program, so it is taken out again before another test
        // runs.
        SetURLHandler(nullptr);
        ClearOpenedURLs();
    }
};

TEST_F(WebPagesApp, MoreGamesOpensEachGamesStorePage) {
    // Declared before the steps, whose lambdas hold references to it and run only inside app.Run.
    WholeApp app;
    auto page = [] { return WholeApp::NameOf(QirWindowSystem::Get()->GetNotificationWindow()); };
    std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] {
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    !WholeApp::Foreground() && WholeApp::Still("btn_more_games");
         },
         [&] { app.Tap(WholeApp::Current(), "btn_more_games"); }, 0},
        {"more games page",
         [] { return MoreGamesView() && MoreGamesView()->IsVisible() && !MoreGamesView()->IsLoading(); },
         nullptr, 2, 900,
         [&] {
             return page() + ": page " + Frame("panel") + ", back " + Frame("btn_back") + ", cross " +
                    Frame("btn_close") + ", " + Spinner();
         }},
    };
    // Each link takes three steps: tap it, wait for its address to be opened, then close the popup
    // that says so, which must be gone before the next link is tapped.
    for (const char* link : {"btn_link0", "btn_link1", "btn_link2"}) {
        steps.push_back({link, nullptr,
                         [&app, link] { app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), link); }, 0,
                         900, [] { return std::string("tapped"); }});
        // IsNavigating is also false before the tap has started anything, so the popup is waited
        // for as well.
        steps.push_back({std::string(link) + " opened",
                         [] { return !MoreGamesView()->IsNavigating() && Popup() == "popup_link_opened"; },
                         nullptr, 2, 900, [page] { return LastOpened() + ", " + page() + ", " + Popup(); }});
        steps.push_back({std::string(link) + " answered", nullptr, [&app] { TapPopupButton(app); }, 10, 900,
                         [page] { return page() + ", popup " + Popup(); }});
    }
    steps.push_back(
        {"back", nullptr, [&] { app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_back"); }, 10,
         900, [page] { return page() + ", " + (QirActivityIndicator::IsShown() ? "spinning" : "still"); }});
    zovtest::TempDir home("webpages-moregames");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    // The first step has no text function of its own, so its line is the harness's account of the
    // game's state.
    std::string expected =
        "main menu: window MainMenu, foreground -, flow MainFlowNode, state 0, frozen 0, wishes ended 0, "
        "continues 0\n"
        "more games page: WebPage: page 0,0 1024x768, back 942,721 72x37, cross hidden, spinner at 0.90 of "
        "the height\n";
    // In the order of the page's links: btn_link0 must lead to zov1, btn_link1 to qlm and
    // btn_link2 to twl.
    const char* const games[] = {"zov1", "qlm", "twl"};
    for (int i = 0; i < 3; ++i) {
        const std::string link = "btn_link" + std::to_string(i);
        expected += link + ": tapped\n" + link + " opened: https://" QIR_STORE_WEB_HOST "/app/" + games[i] +
                    ", WebPage, popup_link_opened\n" + link + " answered: WebPage, popup -\n";
    }
    expected += "back: -, still\nexit 0\n";
    EXPECT_EQ(summary, expected);
}

TEST_F(WebPagesApp, ThePromotionPageAfterAGameIsFullScreenAndItsLinkOpensOutside) {
    WholeApp app;
    int taps = 0;
    int waited = 0;
    auto page = [] { return WholeApp::NameOf(QirWindowSystem::Get()->GetNotificationWindow()); };
    // Asked for anew each time, because the promotion lets go of its view once the page closes.
    auto promotion = [] { return QirCrossPromo::Get() ? QirCrossPromo::Get()->GetWebView() : nullptr; };
    const std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] {
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    !WholeApp::Foreground() && WholeApp::Still("btn_play");
         },
         [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 0, 900, [] { return std::string("PLAY"); }},
        // The game played to its end as a beginner would (no jump, no dash),
        // until the promotion page shows over the goals.
        {"the promotion page",
         [&] {
             // Checked on every call, ahead of the pacing below, so the step ends as soon as the
             // loaded page shows and no further tap lands on it.
             QirWebView* view = promotion();
             if (view && view->IsVisible() && !view->IsLoading() && page() == "WebPage") return true;
             // Acts on calls 1, 31, 61 and so on, leaving each tap time to take effect before the
             // next.
             if (++waited % 30 != 1) return false;
             QirAdPageWindow* ad = QirAdPageWindow::Get();
             // An open ad is dealt with first and holds back the other branches even while it
             // can't be closed yet. It shares the notification window with the promotion page,
             // hence the check on the window's name above.
             if (ad && ad->IsOpen()) {
                 if (ad->CanClose()) app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_close");
             } else if (WholeApp::Foreground()) {
                 app.AnswerPopup(WholeApp::Foreground(), taps);
             } else if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS)) {
                 app.Tap(WholeApp::Current(), "btn_go");
             } else if (WholeApp::IsCurrent("ResultsWish") && WholeApp::Game()->GetCountdown() <= 0.0f) {
                 // NEXT is tapped only once the results' countdown has run out. During play no
                 // branch applies, so the run gets no input and ends by itself.
                 app.Tap(WholeApp::Current(), "btn_next");
             }
             return false;
         },
         nullptr, 2, 1 << 30,
         [&] {
             // It shows once loaded: no spinner.
             return page() + ": page " + Frame("panel") + ", cross " + Frame("btn_close") + ", back " +
                    Frame("btn_back") + ", " + (QirActivityIndicator::IsShown() ? "spinning" : "still");
         }},
        {"its link", nullptr, [&] { app.Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_link0"); },
         0, 900, [] { return std::string("tapped"); }},
        {"opened outside",
         // The promotion lets go of its closed page.
         [&] { return (!promotion() || !promotion()->IsNavigating()) && Popup() == "popup_link_opened"; },
         nullptr, 2, 900,
         [&] {
             // The base address comes from the running app, so only the start is compared. Any
             // other address goes into the text as it is, and a failure then shows what was
             // opened.
             const std::string news = std::string(QirServiceEndpoints::GetBaseAddress().c_str()) + "/news/";
             return std::string(LastOpened().rfind(news, 0) == 0 ? "the server's news article"
                                                                 : LastOpened()) +
                    ", page " + page() + ", " + Popup() + ", " + Spinner() + ", now " +
                    (QirActivityIndicator::IsShown() ? "spinning" : "still");
         }},
    };
    zovtest::TempDir home("webpages-promotion");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
    // The reverse of the more-games page: here the cross shows and back is hidden, and following
    // the link closes the page ("page -") where the other stays open.
    EXPECT_EQ(summary,
              "main menu: PLAY\n"
              "the promotion page: WebPage: page 0,0 1024x768, cross 6,6 64x64, back hidden, still\n"
              "its link: tapped\n"
              "opened outside: the server's news article, page -, popup_link_opened, spinner at 0.50 of the "
              "height, now still\n"
              "exit 0\n");
}

}  // namespace webpages
