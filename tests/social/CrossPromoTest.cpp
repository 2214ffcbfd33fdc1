// Cross-promotion against loopback servers: the request's query, a page shown
// once loaded and not paused, its id and time stored after it closes, the
// foreground while a page loads or waits, and only https pages.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LoopbackHttpsServer.h"
#include "LoopbackPageServer.h"
#include "NuvNamedValueList.h"
#include "QirCrossPromo.h"
#include "QirEventsManager.h"
#include "QirLinuxReachability.h"
#include "QirLinuxRemoteNamedValueStorage.h"
#include "QirProfileStore.h"
#include "QirReachabilityObserver.h"
#include "QirWebView.h"
#include "ZovTestSupport.h"

namespace {

using socialtest::PumpUntil;

class CrossPromoTest : public ::testing::Test {
protected:
    void SetUp() override {
        QirLinuxReachability::OverrideMachineFlags(QirLinuxReachability::kReachable);
        QirCreateReachabilityObserver(&m_hub);
        NuvVector<NuvString> trusted;
        trusted.push_back(NuvString("127.0.0.1"));
        QirWebView::SetTrustedHosts(trusted);
        m_store = std::make_unique<QirProfileStore>(
            new QirLinuxRemoteNamedValueStorage((m_tmp.path() + "/zovrun2.prefs").c_str(), nullptr, "dev"));
        m_store->SetEventsManager(&m_hub);
        m_promo = std::make_unique<QirCrossPromo>(&m_hub, m_store.get(), NuvString(m_server.Base().c_str()));
        m_store->Load();
    }
    void TearDown() override {
        m_promo.reset();
        m_store.reset();
        QirWebView::SetTrustedHosts(NuvVector<NuvString>());
        QirReleaseReachabilityObserver();
        QirLinuxReachability::ClearMachineOverride();
    }

    // The promotion server names a page of the https server.
    void Answer(int id, const std::string& url) {
        m_server.SetDefault(vtest::Reply{
            200, "{\"ResponseObject\":{\"id\":\"" + std::to_string(id) + "\",\"url\":\"" + url + "\"}}"});
    }
    std::string Page(const char* path) const { return m_pages.Base() + path; }
    // Frames until the page is on screen.
    bool RunUntilShown() {
        return PumpUntil([&] {
            m_promo->LateUpdate();
            return m_promo->GetWebView() && m_promo->GetWebView()->IsVisible();
        });
    }

    zovtest::TempDir m_tmp{"xpromo"};
    vtest::TestPki m_pki{m_tmp.path()};
    vtest::LoopbackHttpsServer m_pages{m_pki};
    vtest::LoopbackHttpsServer m_server{m_pki};  // the promotion server
    QirEventsManager m_hub{nullptr};
    std::unique_ptr<QirProfileStore> m_store;
    std::unique_ptr<QirCrossPromo> m_promo;
};

TEST_F(CrossPromoTest, FirstRequestAndTheDeviceInItsQuery) {
    m_promo->OnSessionStart();
    ASSERT_TRUE(PumpUntil([&] { return !m_server.Requests().empty(); }));
    EXPECT_EQ(m_server.Requests()[0].path,
              "/xpromo/?games[]=zov2&sessions=1&last_id=0&platform=unknown&hardware=unknown&version=unknown"
              "&resolution=0x0&seconds_since_last=0.000000&os_version=unknown&xpromo_version=2");
    EXPECT_EQ(m_store->GetInt("sessions_count"), 1);

    NuvNamedValueList device;
    device.SetValue("device_type", NuvString("iphone"));
    device.SetValue("device", NuvString("x86_64 (desk)"));
    device.SetValue("app_version", NuvString("2.1"));
    device.SetValue("osversion", NuvString("6.1.4"));
    m_promo->SetDevice(&device, 1280, 720);
    m_store->SetInt("xp_last_id", 12);
    m_store->SetInt64("xp_last_date", 1500000000250000LL);
    EXPECT_STREQ(m_promo->BuildRequestURL().c_str(),
                 (m_server.Base() +
                  "/xpromo/?games[]=zov2&sessions=1&last_id=12&platform=iphone&hardware=x86%5F64%20%28desk%29"
                  "&version=2.1&resolution=1280x720&seconds_since_last=1500000000.000000&os_version=6%2E1%2E4"
                  "&xpromo_version=2")
                     .c_str());
}

TEST_F(CrossPromoTest, PageShowsWhenLoadedAndResumedAndIsRememberedAfterClosing) {
    m_pages.Script("/promo/7", vtest::Reply{200, "<title>Sky Race</title><p>Race the sky.</p>"});
    Answer(7, Page("/promo/7"));
    m_promo->OnSessionStart();
    m_promo->Pause();
    ASSERT_TRUE(PumpUntil([&] { return m_promo->GetWebView() && !m_promo->GetWebView()->IsLoading(); }));
    m_promo->LateUpdate();
    EXPECT_FALSE(m_promo->GetWebView()->IsVisible());  // paused: waits
    m_promo->Resume();
    ASSERT_TRUE(RunUntilShown());
    EXPECT_EQ(m_promo->GetLastId(), 7);
    EXPECT_STREQ(m_promo->GetWebView()->GetTitle().c_str(), "Sky Race");

    // Paused while on screen: the player can still close it; the id is stored
    // once the promotion runs again.
    m_promo->Pause();
    m_promo->GetWebView()->Hide();
    m_promo->LateUpdate();
    EXPECT_EQ(m_store->GetInt("xp_last_id"), 0);
    m_promo->Resume();
    m_promo->LateUpdate();
    EXPECT_EQ(m_store->GetInt("xp_last_id"), 7);
    EXPECT_GT(m_store->GetInt64("xp_last_date"), 1700000000000000LL);
    EXPECT_EQ(m_promo->GetWebView(), nullptr);
}

TEST_F(CrossPromoTest, ForegroundRenewsALoadingPageButKeepsAWaitingOne) {
    vtest::Reply slow{200, "<p>slow</p>"};
    slow.delayMilliseconds = 3000;
    m_pages.Script("/promo/slow", slow);
    Answer(3, Page("/promo/slow"));
    m_promo->OnSessionStart();
    m_promo->Pause();
    ASSERT_TRUE(PumpUntil([&] { return m_promo->GetWebView() != nullptr; }));
    QirWebView* loading = m_promo->GetWebView();
    EXPECT_TRUE(loading->IsLoading());

    m_pages.Script("/promo/fast", vtest::Reply{200, "<p>fast</p>"});
    Answer(4, Page("/promo/fast"));
    m_hub.ApplicationWillEnterForeground.Fire();  // preloading: a new request
    EXPECT_EQ(m_promo->GetWebView(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_promo->GetWebView() && !m_promo->GetWebView()->IsLoading(); }));
    EXPECT_EQ(m_promo->GetLastId(), 4);
    EXPECT_EQ(m_server.Requests().size(), 2u);

    QirWebView* waiting = m_promo->GetWebView();
    m_hub.ApplicationWillEnterForeground.Fire();  // loaded and waiting: kept
    EXPECT_EQ(m_promo->GetWebView(), waiting);
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST_F(CrossPromoTest, OnlyHttpsPagesAndWellFormedAnswersShow) {
    const std::string answers[] = {
        "{\"ResponseObject\":{\"id\":\"5\",\"url\":\"http://127.0.0.1:1/plain\"}}",
        "{\"ResponseObject\":{\"id\":\"5\",\"url\":\"file:///etc/passwd\"}}",
        "{\"ResponseObject\":{\"id\":\"5\"}}",
        "{\"Other\":{\"id\":\"5\",\"url\":\"https://127.0.0.1:1/x\"}}",
        "not json",
        "",
    };
    for (const std::string& answer : answers) {
        m_server.SetDefault(vtest::Reply{200, answer});
        const size_t before = m_server.Requests().size();
        m_hub.ApplicationWillEnterForeground.Fire();
        ASSERT_TRUE(
            PumpUntil([&] { return !m_promo->IsRequesting() || m_server.Requests().size() > before; }));
        for (int i = 0; i < 20; ++i) NuvMainRunLoop::RunOnce();
        EXPECT_EQ(m_promo->GetWebView(), nullptr) << answer;
    }
    // Without a network nothing is asked.
    QirReleaseReachabilityObserver();
    QirLinuxReachability::OverrideMachineFlags(0);
    QirCreateReachabilityObserver(&m_hub);
    ASSERT_FALSE(QirIsNetworkReachable());
    const size_t before = m_server.Requests().size();
    m_hub.ApplicationWillEnterForeground.Fire();
    EXPECT_FALSE(m_promo->IsRequesting());
    for (int i = 0; i < 20; ++i) NuvMainRunLoop::RunOnce();
    EXPECT_EQ(m_server.Requests().size(), before);
}

TEST_F(CrossPromoTest, APlainHttpServerIsNotAsked) {
    // The request names the device: it never goes out in the clear.
    socialtest::LoopbackPageServer plain;
    m_promo->SetServer(NuvString(plain.Base().c_str()));
    m_promo->OnSessionStart();
    EXPECT_FALSE(m_promo->IsRequesting());
    for (int i = 0; i < 20; ++i) NuvMainRunLoop::RunOnce();
    EXPECT_TRUE(plain.Requests().empty());
}

}  // namespace
