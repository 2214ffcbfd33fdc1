// The advertising registry: the show order by priority with shuffled ties,
// the request-flag test, the placement table, handler fan-out and clearing,
// and the idle banner side's rotation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "NuvAdvertising.h"

namespace {

// Drives the static advertising registry with fake providers and handlers that record what they
// are told, then compares the recordings with the expected order. Interstitial fakes append their
// names to one shared list when asked to show, banner fakes write to a log owned by the test, and
// handlers keep their own list. The registry is reached through static calls, so its state
// outlives a single test: the fixture empties the name list before each test and clears both kinds
// of provider after it.
std::vector<std::string> g_asked;

// Whether it accepts a show and whether it is ready are separate switches, so a test can have it
// refuse, accept or report ready independently. It starts not ready and accepting.
class FakeProvider : public NuvInterstitialProvider {
public:
    FakeProvider(const char* name, int kind, unsigned priority, bool accepts = true)
        : NuvInterstitialProvider(NuvString(name), kind, priority), accepts(accepts) {}
    void Preload(const NuvString&, uint32_t) override { ++preloads; }
    // The name is recorded before the answer is given, so providers that refuse also appear in the
    // list and the whole walk can be checked.
    bool Show(const NuvString&, uint32_t) override {
        g_asked.push_back(GetName().c_str());
        return accepts;
    }
    // Passes 1 as the context, so request flag 1 does not exclude this fake; only the flag of its
    // own kind can, such as 0x100 for kind 2.
    bool IsReady(const NuvString&, uint32_t flags) override {
        return ready && NuvAdvertising::CheckProviderFlags(this, flags, 1);
    }
    bool accepts;
    bool ready = false;
    int preloads = 0;
};

// Records just the ready and finished notifications; the others are overridden with empty bodies
// and leave no trace in the list.
class RecordingHandler : public NuvInterstitialHandler {
public:
    void OnInterstitialReady(const NuvString& n) override {
        seen.push_back("ready " + std::string(n.c_str()));
    }
    void OnInterstitialStarted(const NuvString&) override {}
    void OnInterstitialFinished(const NuvString& n, int code) override {
        seen.push_back("finished " + std::string(n.c_str()) + " " + std::to_string(code));
    }
    void OnInterstitialNotFilled(const NuvString&) override {}
    void OnInterstitialError(const NuvString&, int) override {}
    void OnInterstitialClickThrough(const NuvString&) override {}
    void OnInterstitialRequested(const NuvString&) override {}
    std::vector<std::string> seen;
};

NuvVector<NuvString> Placements(std::initializer_list<const char*> names) {
    NuvVector<NuvString> out;
    for (const char* name : names) out.push_back(NuvString(name));
    return out;
}

class AdvertisingRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { g_asked.clear(); }
    // Without this, providers registered for "slot" by one test would still be asked in the next
    // and upset its counts and orders.
    void TearDown() override {
        NuvAdvertising::ClearInterstitialProviders();
        NuvAdvertising::ClearBannerProviders();
    }
};

TEST_F(AdvertisingRegistryTest, HighestPriorityFirstAndTiesInBothOrders) {
    auto* top = new FakeProvider("top", 2, 10, false);
    auto* a = new FakeProvider("a", 2, 7, false);
    auto* b = new FakeProvider("b", 3, 7, false);
    // Registered lowest priority first, so finding "top" in front shows that priority decides and
    // not the order of registration.
    NuvAdvertising::RegisterInterstitialProvider(a, Placements({"slot"}));
    NuvAdvertising::RegisterInterstitialProvider(b, Placements({"slot"}));
    NuvAdvertising::RegisterInterstitialProvider(top, Placements({"slot"}));
    // A fixed seed makes a shuffle drawn from std::rand repeat from run to run. With 200 shows, a
    // fair shuffle practically cannot miss one of the two tie orders.
    std::srand(68);
    std::set<std::string> orders;
    for (int i = 0; i < 200; ++i) {
        g_asked.clear();
        // Nobody accepts: every provider is asked, in the show order.
        EXPECT_FALSE(NuvAdvertising::ShowInterstitial(NuvString("slot"), 0));
        ASSERT_EQ(g_asked.size(), 3u);
        EXPECT_EQ(g_asked[0], "top");
        orders.insert(g_asked[1] + g_asked[2]);
        // The order stays for the other calls until the next show.
        const NuvVector<NuvInterstitialProvider*> kept =
            NuvAdvertising::GetPlacementProviders(NuvString("slot"));
        EXPECT_EQ(std::string(kept[1]->GetName().c_str()), g_asked[1]);
    }
    // The tied names are joined in the order asked, so "ab" and "ba" are the two possible entries
    // and both must have occurred.
    EXPECT_EQ(orders, (std::set<std::string>{"ab", "ba"}));
}

TEST_F(AdvertisingRegistryTest, FirstAcceptingProviderEndsTheWalk) {
    auto* refuses = new FakeProvider("refuses", 2, 9, false);
    auto* accepts = new FakeProvider("accepts", 2, 5, true);
    auto* never = new FakeProvider("never", 2, 1, true);
    // A placement listed twice holds the provider once.
    NuvAdvertising::RegisterInterstitialProvider(refuses, Placements({"slot", "slot"}));
    NuvAdvertising::RegisterInterstitialProvider(accepts, Placements({"slot"}));
    NuvAdvertising::RegisterInterstitialProvider(never, Placements({"slot", "other"}));
    EXPECT_EQ(NuvAdvertising::GetPlacementProviders(NuvString("slot")).size(), 3u);
    EXPECT_TRUE(NuvAdvertising::ShowInterstitial(NuvString("slot"), 0));
    // The walk goes 9, 5, 1 by priority: the first refuses, the second accepts, and the third is
    // not asked although it would accept.
    EXPECT_EQ(g_asked, (std::vector<std::string>{"refuses", "accepts"}));
    EXPECT_FALSE(NuvAdvertising::ShowInterstitial(NuvString("unknown"), 0));
    EXPECT_FALSE(NuvAdvertising::IsInterstitialReady(NuvString("unknown"), 0));
    NuvAdvertising::PreloadInterstitial(NuvString("slot"), 0);
    // Preloading has no early end: each of the three gets one call. Had the duplicate placement
    // been kept, the sum would be 4.
    EXPECT_EQ(refuses->preloads + accepts->preloads + never->preloads, 3);
    accepts->ready = true;
    EXPECT_TRUE(NuvAdvertising::IsInterstitialReady(NuvString("slot"), 0));
    // The one ready provider is of kind 2, which 0x100 excludes, and the other two are not ready,
    // so nothing is left to answer yes.
    EXPECT_FALSE(NuvAdvertising::IsInterstitialReady(NuvString("slot"), 0x100));
}

// Kind 2 is shut out by 0x100, kind 3 by 0x1000 and kind 5 by 0x10, so 0x1110 shuts out all three.
// Flag 1 depends on the context: it excludes everyone at 0 and no one at 1. 0x10000 excludes none
// of them.
TEST_F(AdvertisingRegistryTest, RequestFlagsExcludeFamiliesOfProviders) {
    const FakeProvider network("n", 2, 1), moments("m", 3, 1), other("o", 5, 1);
    struct Case {
        uint32_t flags;
        int context;
        bool network, moments, other;
    } const cases[] = {
        {0, 1, true, true, true},         {0x100, 1, false, true, true},  {0x1000, 1, true, false, true},
        {0x10, 1, true, true, false},     {1, 1, true, true, true},       {1, 0, false, false, false},
        {0x1110, 1, false, false, false}, {0x10000, 1, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NuvAdvertising::CheckProviderFlags(&network, c.flags, c.context), c.network) << c.flags;
        EXPECT_EQ(NuvAdvertising::CheckProviderFlags(&moments, c.flags, c.context), c.moments) << c.flags;
        EXPECT_EQ(NuvAdvertising::CheckProviderFlags(&other, c.flags, c.context), c.other) << c.flags;
    }
}

TEST_F(AdvertisingRegistryTest, NotificationsReachEveryHandlerUntilProvidersAreCleared) {
    RecordingHandler first, second;
    NuvAdvertising::AddInterstitialHandler(&first);
    NuvAdvertising::AddInterstitialHandler(&second);
    NuvAdvertising::OnInterstitialFinished(NuvString("tarvel"), 3);
    NuvAdvertising::RemoveInterstitialHandler(&second);
    NuvAdvertising::OnInterstitialReady(NuvString("mollo"));
    EXPECT_EQ(first.seen, (std::vector<std::string>{"finished tarvel 3", "ready mollo"}));
    EXPECT_EQ(second.seen, (std::vector<std::string>{"finished tarvel 3"}));
    // Clearing the providers drops the handlers too, so the later ready notification does not
    // reach the first one. These handlers are locals, gone before the fixture's teardown runs.
    NuvAdvertising::ClearInterstitialProviders();
    NuvAdvertising::OnInterstitialReady(NuvString("tarvel"));
    EXPECT_EQ(first.seen.size(), 2u);
}

class FakeBanner : public NuvBannerProvider {
public:
    FakeBanner(const char* name, std::vector<std::string>* log) : m_name(name), m_log(log) {}
    const NuvString& GetName() const override { return m_name; }
    void PreloadAd() override { m_log->push_back(std::string(m_name.c_str()) + " preload"); }
    void Deactivate() override { m_log->push_back(std::string(m_name.c_str()) + " deactivate"); }
    void SetAdVisible(bool visible) override {
        m_visible = visible;
        m_log->push_back(std::string(m_name.c_str()) + (visible ? " show" : " hide"));
    }
    bool IsAdVisible() const override { return m_visible; }
    // Public so that a test can make the banner visible without going through the setter, which
    // would add a log entry.
    bool m_visible = false;

private:
    NuvString m_name;
    std::vector<std::string>* m_log;
};

// A switch reads the old banner's visibility and hands it to the new one. The old banner is
// deactivated first, and with two in the list the next after the second is the first again.
TEST_F(AdvertisingRegistryTest, BannerRotationCarriesTheVisibility) {
    std::vector<std::string> log;
    NuvAdvertising::SwitchToNextBannerProvider();  // no providers: nothing
    EXPECT_EQ(NuvAdvertising::GetCurrentBannerProviderName(), "");
    auto* first = new FakeBanner("first", &log);
    NuvAdvertising::AddBannerProvider(first);
    NuvAdvertising::SwitchToNextBannerProvider();  // a list of one changes nothing
    EXPECT_TRUE(log.empty());
    NuvAdvertising::AddBannerProvider(new FakeBanner("second", &log));
    NuvAdvertising::SwitchToNextBannerProvider();  // hidden: the new one stays hidden, no preload
    EXPECT_EQ(log, (std::vector<std::string>{"first deactivate", "second hide"}));
    EXPECT_EQ(NuvAdvertising::GetCurrentBannerProviderName(), "second");
    // Visible: the old one hides, the new one shows and preloads.
    NuvAdvertising::SwitchToNextBannerProvider();  // back to first (second was hidden)
    log.clear();
    first->m_visible = true;
    NuvAdvertising::SwitchToNextBannerProvider();
    EXPECT_EQ(log,
              (std::vector<std::string>{"first deactivate", "first hide", "second show", "second preload"}));
    EXPECT_TRUE(NuvAdvertising::AreBannersEnabled());
}

}  // namespace
