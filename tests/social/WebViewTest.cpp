// The web view over the game and the more-games page against a loopback page
// server: the page's text, the loading counter, links resolved through their
// redirects up to the store host, and the more-games page's reused view and
// store referrals (a failed one says the store is offline).

#include <gtest/gtest.h>

#include "LoopbackPageServer.h"
#include "NuvAlertView.h"
#include "NuvMainRunLoop.h"
#include "NuvURLOpener.h"
#include "QirMoreGames.h"
#include "QirStorePlatform.h"
#include "QirWebView.h"

namespace {

using socialtest::LoopbackPageServer;
using socialtest::PumpUntil;

const char* kPage =
    "<html><head><title>Zovrun &amp; friends</title><style>p{color:red}</style>"
    "<script>var hidden = 1;</script></head><body><h1>Fly   high</h1><p>Stars&nbsp;and\n giants.</p>"
    "<a href=\"/go\">go</a> <a href='https://other.example/x'>x</a> <a href=\"#top\">top</a></body></html>";

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearOpenedURLs();
        QirWebView::SetStoreHost(NuvString("localhost"));
    }
    void TearDown() override {
        QirWebView::SetStoreHost(NuvString("apps.zovrun-services.example"));
        ClearOpenedURLs();
    }
    LoopbackPageServer m_server;
};

TEST(WebViewHtml, PageIsReducedToItsTextTitleAndLinks) {
    EXPECT_STREQ(QirWebView::ExtractTitle(kPage).c_str(), "Zovrun & friends");
    EXPECT_STREQ(QirWebView::ReduceHtml(kPage, 1000).c_str(), "Fly high\nStars and giants.\ngo x top");
    std::vector<NuvString> texts;
    const std::vector<NuvString> links =
        QirWebView::ExtractLinks(kPage, NuvString("http://h:1/dir/page"), 5, &texts);
    ASSERT_EQ(links.size(), 2u);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[0].c_str(), "go");
    EXPECT_EQ(links[0], "http://h:1/go");
    EXPECT_EQ(links[1], "https://other.example/x");
    // The cap never splits a character: "é" is two bytes.
    EXPECT_STREQ(QirWebView::ReduceHtml("<p>ab\xC3\xA9</p>", 3).c_str(), "ab");
    EXPECT_STREQ(QirWebView::ReduceHtml("<p>unclosed <b", 100).c_str(), "unclosed");
}

TEST_F(WebViewTest, PageLoadsAndTheCounterReturnsToZero) {
    m_server.Serve("/page", kPage);
    QirWebView view(NuvString((m_server.Base() + "/page").c_str()));
    view.Preload();
    EXPECT_EQ(view.GetLoadingCount(), 2);  // the outer request and the page's load
    EXPECT_TRUE(view.IsLoading());
    ASSERT_TRUE(PumpUntil([&] { return !view.IsLoading(); }));
    EXPECT_EQ(view.GetLoadingCount(), 0);
    EXPECT_FALSE(view.HasError());
    EXPECT_EQ(view.GetTitle(), "Zovrun & friends");
    ASSERT_EQ(view.GetLinks().size(), 2u);

    // Showing twice shows once; closing leaves it shown-and-closed.
    view.Show();
    view.Show();
    EXPECT_TRUE(view.IsVisible());
    EXPECT_EQ(QirWebView::GetVisible(), &view);
    EXPECT_FALSE(view.IsShown());
    view.Hide();
    EXPECT_TRUE(view.IsShown());
    EXPECT_EQ(QirWebView::GetVisible(), nullptr);

    // A heading that repeats the title is left to the window's header.
    m_server.Serve("/titled", "<title>Today</title><h1>Today</h1><p>A new level.</p><p>More</p>");
    QirWebView titled(NuvString((m_server.Base() + "/titled").c_str()));
    titled.Preload();
    ASSERT_TRUE(PumpUntil([&] { return !titled.IsLoading(); }));
    EXPECT_EQ(titled.GetText(), "A new level.\nMore");

    // A line that only repeats a link's words is left to the link's button.
    m_server.Serve("/linked", "<h1>Today</h1><p>A new level.</p><p><a href=\"/read\">Read more</a></p>");
    QirWebView linked(NuvString((m_server.Base() + "/linked").c_str()));
    linked.Preload();
    ASSERT_TRUE(PumpUntil([&] { return !linked.IsLoading(); }));
    EXPECT_EQ(linked.GetText(), "Today\nA new level.");
    ASSERT_EQ(linked.GetLinks().size(), 1u);
}

TEST_F(WebViewTest, AFailedPageKeepsLoadingSetsTheErrorAndStopsTheLoadingLine) {
    QirWebView view(NuvString((m_server.Base() + "/absent").c_str()));
    view.Preload();
    EXPECT_TRUE(view.IsSpinning());
    ASSERT_TRUE(PumpUntil([&] { return view.HasError(); }));
    for (int i = 0; i < 20; ++i) NuvMainRunLoop::RunOnce();  // nothing more comes
    EXPECT_TRUE(view.IsLoading());
    EXPECT_FALSE(view.IsSpinning()) << "the page says it failed instead of loading for ever";
    // Loading again retries.
    m_server.Serve("/absent", kPage);
    view.Preload();
    ASSERT_TRUE(PumpUntil([&] { return !view.IsLoading(); }));
    EXPECT_FALSE(view.HasError());
    EXPECT_EQ(view.GetTitle(), "Zovrun & friends");
    ASSERT_FALSE(view.GetLinks().empty());
    // A reload that fails keeps nothing of the page before it: no title, no
    // links still to click.
    view.SetURL(NuvString((m_server.Base() + "/gone").c_str()));
    view.Preload();
    ASSERT_TRUE(PumpUntil([&] { return view.HasError(); }));
    EXPECT_TRUE(view.GetTitle().empty());
    EXPECT_TRUE(view.GetText().empty());
    EXPECT_TRUE(view.GetLinks().empty());
}

TEST_F(WebViewTest, ALinkRedirectedToTheStoreHostOpensOutsideAndCloses) {
    const std::string store = "http://localhost:" + std::to_string(m_server.Port()) + "/app/zovrun";
    m_server.Serve("/page", kPage);
    m_server.Redirect("/go", m_server.Base() + "/hop");
    m_server.Redirect("/hop", store);
    QirWebView view(NuvString((m_server.Base() + "/page").c_str()));
    view.Preload();
    ASSERT_TRUE(PumpUntil([&] { return !view.IsLoading(); }));
    view.Show();
    view.OnLinkClicked(view.GetLinks()[0]);
    EXPECT_TRUE(view.IsNavigating());
    // A link clicked while the first resolves loads in the page; the first
    // still opens outside once resolved.
    view.OnLinkClicked(NuvString((m_server.Base() + "/page").c_str()));
    EXPECT_EQ(view.GetLoadingCount(), 2);
    EXPECT_TRUE(view.IsNavigating());
    ASSERT_TRUE(PumpUntil([&] { return !view.IsNavigating(); }));
    ASSERT_EQ(GetOpenedURLs().size(), 1u);
    EXPECT_EQ(GetOpenedURLs()[0], store.c_str());
    EXPECT_EQ(view.GetURL(), store.c_str());
    EXPECT_TRUE(view.IsShown());
    // The store's address itself was never asked for.
    for (const std::string& target : m_server.Requests()) EXPECT_NE(target, "/app/zovrun");
}

// The game's spinner turns over a shown page while it loads and while a link
// resolves: in the middle of a page, at 0.9 of the more-games page's height.
// It stops once nothing loads and when the page closes; a page loading
// unseen turns none.
TEST_F(WebViewTest, TheSpinnerTurnsWhileAShownPageLoadsOrALinkResolves) {
    const std::string store = "http://localhost:" + std::to_string(m_server.Port()) + "/app/zovrun";
    m_server.Serve("/page", kPage);
    m_server.Redirect("/go", store);
    QirWebView view(NuvString((m_server.Base() + "/page").c_str()));
    view.Preload();
    EXPECT_FALSE(IsActivityIndicatorShown());
    view.Show();
    EXPECT_TRUE(IsActivityIndicatorShown());
    EXPECT_EQ(GetActivityIndicatorFraction(), 0.5f);
    ASSERT_TRUE(PumpUntil([&] { return !view.IsLoading(); }));
    EXPECT_FALSE(IsActivityIndicatorShown());
    view.OnLinkClicked(view.GetLinks()[0]);
    EXPECT_TRUE(IsActivityIndicatorShown());
    ASSERT_TRUE(PumpUntil([&] { return !view.IsNavigating(); }));
    EXPECT_TRUE(view.IsShown());
    EXPECT_FALSE(IsActivityIndicatorShown());

    m_server.Serve("/moregames/ios", "<a href=\"/itunes/one\">one</a>");
    QirMoreGames moreGames;
    moreGames.SetPageData(QirMoreGames::MakeParameters(NuvString(m_server.Base().c_str()), "zov2"));
    moreGames.Show();
    EXPECT_TRUE(IsActivityIndicatorShown());
    EXPECT_EQ(GetActivityIndicatorFraction(), 0.9f);
    moreGames.GetView()->Hide();
    EXPECT_FALSE(IsActivityIndicatorShown());
}

TEST_F(WebViewTest, LinkOutcomes) {
    m_server.Serve("/plain", "<p>plain</p>");
    m_server.Redirect("/elsewhere", m_server.Base() + "/plain");
    struct Case {
        const char* link;
        bool closes;
        const char* opened;  // nullptr: nothing opened
    };
    const std::string base = m_server.Base();
    const Case cases[] = {
        {"/plain", true, "/plain"},      // no redirect: its own address
        {"/elsewhere", true, "/plain"},  // redirects that never reach the store: the last one
        {"/absent", true, "/absent"},    // an error status is an answer too
    };
    for (const Case& c : cases) {
        ClearOpenedURLs();
        QirWebView view(NuvString((base + "/page").c_str()));
        view.Show();
        view.OnLinkClicked(NuvString((base + c.link).c_str()));
        ASSERT_TRUE(PumpUntil([&] { return !view.IsNavigating(); })) << c.link;
        EXPECT_EQ(view.IsShown(), c.closes) << c.link;
        if (c.opened) {
            ASSERT_EQ(GetOpenedURLs().size(), 1u) << c.link;
            EXPECT_EQ(GetOpenedURLs()[0], (base + c.opened).c_str()) << c.link;
        }
    }
    // A link that cannot connect only stops: the view stays.
    ClearOpenedURLs();
    QirWebView view(NuvString((base + "/page").c_str()));
    view.Show();
    view.OnLinkClicked(NuvString("http://127.0.0.1:1/nothing"));
    ASSERT_TRUE(PumpUntil([&] { return !view.IsNavigating(); }));
    EXPECT_TRUE(view.IsVisible());
    EXPECT_TRUE(GetOpenedURLs().empty());
}

TEST_F(WebViewTest, MoreGamesReusesItsViewAndResolvesStoreReferrals) {
    m_server.Serve("/moregames/ios", "<a href=\"/itunes/one\">one</a> <a href=\"/about\">about</a>");
    m_server.Redirect("/itunes/one", "http://localhost:" + std::to_string(m_server.Port()) + "/app/one");
    m_server.Serve("/itunes/flat", "no redirect");
    m_server.Serve("/about", "<title>About</title>");
    QirMoreGames moreGames;
    moreGames.Show();  // no page data yet: nothing
    EXPECT_EQ(moreGames.GetView(), nullptr);
    moreGames.SetPageData(QirMoreGames::MakeParameters(NuvString(m_server.Base().c_str()), "zov2"));
    EXPECT_EQ(moreGames.GetParameters().pageURL, (m_server.Base() + "/moregames/ios?games[]=zov2").c_str());
    moreGames.Show();
    QirWebView* view = moreGames.GetView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !view->IsLoading(); }));
    moreGames.Show();
    EXPECT_EQ(moreGames.GetView(), view);
    ASSERT_TRUE(PumpUntil([&] { return !view->IsLoading(); }));
    EXPECT_EQ(m_server.Requests().size(), 2u);

    // A store link opens the store address of its redirect; the page stays.
    view->OnLinkClicked(view->GetLinks()[0]);
    ASSERT_TRUE(PumpUntil([&] { return !view->IsNavigating(); }));
    ASSERT_EQ(GetOpenedURLs().size(), 1u);
    EXPECT_NE(std::string(GetOpenedURLs()[0].c_str()).find("/app/one"), std::string::npos);
    // A store link without a redirect opens nothing.
    view->OnLinkClicked(NuvString((m_server.Base() + "/itunes/flat").c_str()));
    ASSERT_TRUE(PumpUntil([&] { return !view->IsNavigating(); }));
    EXPECT_EQ(GetOpenedURLs().size(), 1u);
    // A store link that cannot connect opens nothing and says the store is
    // offline: an alert with no title and one button.
    ASSERT_EQ(NuvAlertPresenter::GetFront(), nullptr);
    view->OnLinkClicked(NuvString("http://127.0.0.1:1/itunes/gone"));
    ASSERT_TRUE(PumpUntil([&] { return !view->IsNavigating(); }));
    EXPECT_EQ(GetOpenedURLs().size(), 1u);
    NuvCustomAlertViewPlatform* alert = NuvAlertPresenter::GetFront();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->GetTitle(), "");
    EXPECT_EQ(alert->GetMessage(), "[ID_POPUP_STORE_OFFLINE_IPHONE]");
    EXPECT_EQ(alert->GetButtonTitle(), "[ID_POPUP_OK]");
    EXPECT_EQ(alert->GetCallback(), nullptr);  // its button only closes it
    EXPECT_TRUE(view->IsVisible());
    EXPECT_FALSE(IsActivityIndicatorShown());
    NuvAlertPresenter::Withdraw(alert);
    // Any other link loads in the page.
    view->OnLinkClicked(view->GetLinks()[1]);
    ASSERT_TRUE(PumpUntil([&] { return !view->IsLoading(); }));
    EXPECT_EQ(view->GetTitle(), "About");
}

}  // namespace
