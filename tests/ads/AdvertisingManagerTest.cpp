// The advertising manager over the local ad packages and a real store: the
// gating of preloads and shows, the profile keys it stamps, the rewarded
// video's daily cap and payment, the sponsor page, reward moments, purchases
// made inside an ad, and the analytics records of ad events.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../store/StoreManagerFixture.h"
#include "AdsScriptFunctions.h"
#include "NuvAnalyticsSink.h"
#include "NuvDataTree.h"
#include "NuvSandboxAdNetwork.h"
#include "NuvSandboxRewardMoments.h"
#include "NuvSandboxRewardVideo.h"
#include "NuvURLOpener.h"
#include "NuvPlatformServices.h"
#include "QirAudio.h"
#include "QirLinuxSoundEngine.h"
#include "QirAdvertisingManager.h"
#include "QirMolloInterstitialProvider.h"
#include "TarvelInterstitialProvider.h"
#include "VantryMessage.h"

namespace {

constexpr int64_t kDay = 86400;
const NuvString kGameEnd("game_end_interstitial");

class AdvertisingManagerTest : public storetest::StoreManagerTest {
protected:
    void SetUp() override {
        storetest::StoreManagerTest::SetUp();
        for (NuvSandboxAdConfig* config :
             {&NuvSandboxAdNetwork::Get().GetConfig(), &NuvSandboxRewardMoments::Get().GetConfig(),
              &NuvSandboxRewardVideo::Get().GetConfig()}) {
            *config = NuvSandboxAdConfig();
            config->loadSeconds = 1.0f;
            config->offerSeconds = 0.0f;
            config->moments["rank_up"] = {NuvString("coins"), 25};
        }
        NuvSandboxAdNetwork::Get().Reset();
        NuvSandboxRewardMoments::Get().Reset();
        NuvSandboxRewardVideo::Get().Reset();
        NuvAnalyticsSink::SetRecording(true);
        Open(storetest::FixtureCatalogue(
            "," + storetest::Product("cash_offer_fixed", "VideoOffer", R"("payload_currency_value":"250")")));
        profileStore->RegisterBool(NuvString("unlock_lavaworld"), false, 4);
        profileStore->RegisterInt64(NuvString("day_video_watched"), 0, 4);
        MakeAds(nullptr);
    }
    // (Re)creates the manager over the fixture's store, with the given audio.
    void MakeAds(QirAudio* audio) {
        ads.reset();
        QirAdvertisingManager::Services services;
        services.hub = hub.get();
        services.store = profileStore.get();
        services.profile = profile.get();
        services.storeManager = manager.get();
        services.audio = audio;
        services.nowMicros = [this] { return m_now * 1000000; };
        services.reachable = [this] { return m_reachable; };
        ads = std::make_unique<QirAdvertisingManager>(services);
        QirAdCredentials credentials;
        credentials.networkToken = "3a7f0c19e5b2d84f6a0e97c3b51d2f80";
        credentials.networkSecret = "c62e9a05f1b7d38e40a9c5f27e1b6d93";
        credentials.videoApplicationId = "40517";
        credentials.videoSecurityToken = "7bc0e45a1f8d39e2c6b04a7f15e9d38c";
        credentials.sponsorPageUrl = "https://sponsor.zovrun2.example/promotion";
        ads->SetupProviders(credentials);
        ads->RegisterProfileKeys();
        ads->InterstitialFinishedEvent.AddMethod(this, &AdvertisingManagerTest::OnFinished);
        ClearOpenedURLs();
    }
    void TearDown() override {
        ads.reset();
        NuvAnalyticsSink::SetRecording(false);
        storetest::StoreManagerTest::TearDown();
    }

    void Tick(float seconds = 1.0f) { ads->Update(seconds); }
    void OnFinished() { ++finished; }
    NuvSandboxAdNetwork& Network() { return NuvSandboxAdNetwork::Get(); }
    int RequestState(const char* placement) {
        NuvSandboxContentRequest* request =
            Network().FindRequest(NuvString("3a7f0c19e5b2d84f6a0e97c3b51d2f80"),
                                  NuvString("c62e9a05f1b7d38e40a9c5f27e1b6d93"), NuvString(placement));
        return request ? request->GetState() : -1;
    }
    // The "ads" events in order, each as "<event> <provider>".
    static std::vector<std::string> AdEvents() {
        std::vector<std::string> out;
        for (const NuvAnalyticsRecord& record : NuvAnalyticsSink::GetRecords()) {
            if (record.kind != "event" || record.Get("st1") != "ads") continue;
            const std::string data = record.Get("data");
            const bool mollo = data.find("\"provider\":\"mollo\"") != std::string::npos;
            out.push_back(record.name + (mollo ? " mollo" : " tarvel"));
        }
        return out;
    }

    std::unique_ptr<QirAdvertisingManager> ads;
    int64_t m_now = 20000 * kDay + 3600;
    bool m_reachable = true;
    int finished = 0;
};

TEST_F(AdvertisingManagerTest, ShowsWhenReadyStampsTheDateAndLogsTheAd) {
    // Loading: a show refuses and leaves the preload running.
    EXPECT_EQ(RequestState("game_end_interstitial"), NuvSandboxContentRequest::STATE_LOADING);
    EXPECT_FALSE(ads->ShowInterstitial(kGameEnd, 0));
    Tick();
    EXPECT_TRUE(ads->IsInterstitialReady(kGameEnd, 0));
    // Without a network nothing is touched.
    m_reachable = false;
    EXPECT_FALSE(ads->ShowInterstitial(kGameEnd, 0));
    EXPECT_EQ(profileStore->GetInt64(NuvString("interstitial_last_date")), 0);
    m_reachable = true;
    EXPECT_TRUE(ads->ShowInterstitial(kGameEnd, 0));
    EXPECT_EQ(profileStore->GetInt64(NuvString("interstitial_last_date")), m_now * 1000000);
    EXPECT_EQ(finished, 0);
    // One ad at a time: another placement's loaded ad waits its turn.
    EXPECT_TRUE(ads->IsInterstitialReady(NuvString("goto_store_interstitial"), 0));
    EXPECT_FALSE(ads->ShowInterstitial(NuvString("goto_store_interstitial"), 0));
    Network().DismissShowing(true);
    EXPECT_EQ(finished, 1);
    // Shown content is used up: the next show preloads again.
    EXPECT_FALSE(ads->ShowInterstitial(kGameEnd, 0));
    EXPECT_EQ(RequestState("game_end_interstitial"), NuvSandboxContentRequest::STATE_LOADING);
    const std::vector<std::string> events = AdEvents();
    const std::vector<std::string> expected = {"ad_supplied tarvel", "ad_display_started tarvel",
                                               "ad_display_finished tarvel", "ad_click tarvel",
                                               "ad_requested tarvel"};
    ASSERT_GE(events.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(events.end() - long(expected.size()), events.end()), expected);
}

TEST_F(AdvertisingManagerTest, AdsDisabledAndTheUnlockedLavaWorldPreloadNothing) {
    const NuvString lava("rank_4_lavaworld");
    profileStore->SetBool(NuvString("unlock_lavaworld"), true);
    ads->PreloadInterstitial(lava, 0);
    EXPECT_EQ(RequestState("rank_4_lavaworld"), -1);
    profileStore->SetBool(NuvString("unlock_lavaworld"), false);
    ads->PreloadInterstitial(lava, 0);
    EXPECT_EQ(RequestState("rank_4_lavaworld"), NuvSandboxContentRequest::STATE_LOADING);

    Tick();
    profileStore->SetBool(NuvString("advertising_disabled"), true);
    EXPECT_FALSE(ads->IsInterstitialReady(kGameEnd, 0));
    EXPECT_FALSE(ads->ShowInterstitial(kGameEnd, 0));
    EXPECT_EQ(Network().GetShowingRequest(), nullptr);
    ads->PreloadInterstitial(NuvString("goto_store_interstitial"), 0);
    Tick();
    // The "zov2_noads" purchase is what sets the flag.
    profileStore->SetBool(NuvString("advertising_disabled"), false);
    NuvStoreProduct noAds(nullptr, NuvString("zov2_noads"));
    hub->ProductPurchased.Fire(&noAds);
    EXPECT_TRUE(profileStore->GetBool(NuvString("advertising_disabled")));
}

TEST_F(AdvertisingManagerTest, TenVideosADayThenTheNextUtcDay) {
    EXPECT_FALSE(ads->CanShowRewardVideo());  // no offer asked for yet
    ads->RequestRewardVideo();
    Tick();  // offers arrive
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(ads->CanShowRewardVideo()) << i;
        const int coins = profile->GetCurrency();
        ASSERT_TRUE(ads->ShowRewardVideo());
        EXPECT_EQ(profileStore->GetInt(NuvString("vids_watched_today")), i + 1);  // counted at the start
        NuvSandboxRewardVideo::Get().EndOffer(true);
        EXPECT_EQ(profile->GetCurrency(), coins + 250);
        Tick();  // the closed video asked for the next offer
    }
    EXPECT_FALSE(ads->CanShowRewardVideo());
    // A clock set back does not reset the count; the next UTC day does.
    m_now -= kDay;
    EXPECT_FALSE(ads->CanShowRewardVideo());
    m_now += kDay + kDay - 3600 - 1;  // the last second of the day
    EXPECT_FALSE(ads->CanShowRewardVideo());
    m_now += 1;
    EXPECT_TRUE(ads->CanShowRewardVideo());
    EXPECT_EQ(profileStore->GetInt(NuvString("vids_watched_today")), 0);
    EXPECT_EQ(profileStore->GetInt64(NuvString("day_video_watched")), m_now);
    // A video closed early pays nothing.
    const int coins = profile->GetCurrency();
    ASSERT_TRUE(ads->ShowRewardVideo());
    NuvSandboxRewardVideo::Get().EndOffer(false);
    EXPECT_EQ(profile->GetCurrency(), coins);
}

TEST_F(AdvertisingManagerTest, ConfigurationMessage110SetsTheLimit) {
    auto message = [](int type, const char* limit) {
        NuvDataTree element;
        element.AddChild(NuvString("guid")).SetValue("g");
        element.AddChild(NuvString("type")).SetInt(type);
        element.AddChild(NuvString("read")).SetValue("false");
        NuvDataTree& data = element.AddChild(NuvString("data"));
        if (limit) data.AddChild(NuvString("video_limit")).SetValue(limit);
        auto parsed = std::make_shared<VantryMessage>();
        EXPECT_TRUE(parsed->Parse({}, element, nullptr, nullptr));
        return parsed;
    };
    ads->OnConfigurationLoaded(message(100, "3"));
    EXPECT_EQ(ads->GetVideoLimit(), 10);
    ads->OnConfigurationLoaded(message(110, nullptr));
    ads->OnConfigurationLoaded(message(110, "many"));
    EXPECT_EQ(ads->GetVideoLimit(), 10);
    ads->OnConfigurationLoaded(message(110, "3"));
    EXPECT_EQ(ads->GetVideoLimit(), 3);
    ads->RequestRewardVideo();
    Tick();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ads->CanShowRewardVideo());
        ads->ShowRewardVideo();
        NuvSandboxRewardVideo::Get().EndOffer(true);
        Tick();
    }
    EXPECT_FALSE(ads->CanShowRewardVideo());
}

TEST_F(AdvertisingManagerTest, SponsorPagePaysTwoPremiumOnce) {
    const int premium = profile->GetPremiumCurrency();
    ads->OpenSponsorPage();  // promotion off: nothing
    EXPECT_FALSE(ads->IsSponsorRewardClaimed());
    bool announced = false;
    struct Listener {
        bool* seen;
        void On(bool on) { *seen = on; }
    } listener{&announced};
    ads->SponsorPromotionChangedEvent.AddMethod(&listener, &Listener::On);
    ads->SetSponsorPromotionEnabled(true);
    EXPECT_TRUE(announced);
    EXPECT_TRUE(QirSponsorPromotion::IsEnabled());
    ads->OpenSponsorPage();
    ads->OpenSponsorPage();
    EXPECT_EQ(profile->GetPremiumCurrency(), premium + 2);
    EXPECT_TRUE(ads->IsSponsorRewardClaimed());
    EXPECT_EQ(GetOpenedURLs().size(), 2u);
    ads->SponsorPromotionChangedEvent.RemoveMethod(&listener, &Listener::On);
}

// The sponsor visit and back: sound goes off only while a browser really
// shows the page and comes back as the player left it (here: music on,
// effects off) once the game is active again, or when the browser never took
// the focus; where the address is only recorded the sound stays as it was.
bool g_browserOpens = false;
bool SponsorBrowser(const NuvString&, bool open) {
    return !open || g_browserOpens;
}

TEST_F(AdvertisingManagerTest, SponsorVisitMutesOnlyWhileThePageIsOpen) {
    filetest::WriteText(
        bundle + "/game.fev",
        R"(<soundproject name="Game"><category name="music"/><category name="sfx"/></soundproject>)");
    NuvSetOtherAudioIdle(true);
    QirAudio audio;
    ASSERT_TRUE(audio.Initialise(0, kQirAudioInitParams));
    QirSoundProject* project = nullptr;
    ASSERT_EQ(audio.GetEngine()->LoadProject("game.fev", &project), QIR_SOUND_OK);
    MakeAds(&audio);
    for (const char* key : {"mute_music", "mute_sfx"}) profileStore->RegisterBool(NuvString(key), false, 4);
    profileStore->SetBool(NuvString("mute_sfx"), true);
    audio.SetCategoryMute("sfx", true);
    ads->SetSponsorPromotionEnabled(true);
    SetURLHandler(&SponsorBrowser);
    auto sound = [&] {
        return std::string(audio.IsCategoryMuted("music") ? "music off" : "music on") +
               (audio.IsCategoryMuted("sfx") ? ", sfx off" : ", sfx on");
    };

    g_browserOpens = false;  // only recorded: nothing leaves the game
    ads->OpenSponsorPage();
    EXPECT_EQ(GetOpenedURLs().size(), 1u);
    EXPECT_FALSE(ads->IsSponsorPageOpen());
    EXPECT_EQ(sound(), "music on, sfx off");

    g_browserOpens = true;
    ads->OpenSponsorPage();
    EXPECT_EQ(sound(), "music off, sfx off");
    hub->ApplicationWillResignActive.Fire();  // the browser takes the focus
    Tick(60.0f);
    EXPECT_EQ(sound(), "music off, sfx off") << "silent while the page is in front";
    hub->ApplicationDidBecomeActive.Fire();
    EXPECT_EQ(sound(), "music on, sfx off");
    EXPECT_FALSE(ads->IsSponsorPageOpen());

    // A browser that opens behind the game: the sound comes back by itself.
    ads->OpenSponsorPage();
    Tick(QirAdvertisingManager::kSponsorFocusWait / 2);
    EXPECT_EQ(sound(), "music off, sfx off");
    Tick(QirAdvertisingManager::kSponsorFocusWait / 2);
    EXPECT_EQ(sound(), "music on, sfx off");

    SetURLHandler(nullptr);
    ads.reset();
    audio.GetEngine()->ReleaseProject(project);
}

TEST_F(AdvertisingManagerTest, RewardMomentsQueueTheNewestPopupAndDoNotEndTheWait) {
    QirMolloInterstitialProvider* mollo = ads->GetMomentProvider();
    const NuvString slot("reward_slot");
    mollo->SaveMoment(NuvString("unknown_moment"), 1);
    EXPECT_FALSE(ads->ShowInterstitial(slot, 0));
    mollo->SaveMoment(NuvString("rank_up"), 3);
    mollo->SaveMoment(NuvString("rank_up"), 4);
    EXPECT_EQ(mollo->GetDelegate()->poptartList.size(), 1u);
    EXPECT_FALSE(ads->ShowInterstitial(slot, mollo->GetSwarmRequestBit()));  // no swarm popup
    const int coins = profile->GetCurrency();
    ASSERT_TRUE(ads->ShowInterstitial(slot, 0));
    NuvSandboxRewardMoments::Get().CloseShowingPopup();
    EXPECT_EQ(profile->GetCurrency(), coins + 25);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(AdEvents().back(), "ad_display_finished mollo");
    // A swarm keeps a popup of its own for its score moment.
    NuvSandboxRewardMoments::Get().StartSwarm(NuvString("rank_up"));
    EXPECT_TRUE(mollo->IsSwarmPending());
    mollo->SaveScoreMoment(1200);
    EXPECT_FALSE(mollo->IsSwarmPending());
    EXPECT_TRUE(ads->IsInterstitialReady(slot, mollo->GetSwarmRequestBit()));
}

// The configuration's swarm starts with the package's session, as the game
// sets its advertising up, and lasts until the game's score moment.
TEST_F(AdvertisingManagerTest, TheConfiguredSwarmStartsWithTheSession) {
    EXPECT_FALSE(GAMolloSwarmActive());
    NuvSandboxRewardMoments::Get().GetConfig().swarmMoment = NuvString("rank_up");
    MakeAds(nullptr);
    QirMolloInterstitialProvider* mollo = ads->GetMomentProvider();
    EXPECT_TRUE(GAMolloSwarmActive());
    mollo->SaveScoreMoment(900);
    EXPECT_FALSE(GAMolloSwarmActive());
    EXPECT_EQ(NuvSandboxRewardMoments::Get().GetMomentReports().back().first, "rank_up");
    EXPECT_TRUE(ads->IsInterstitialReady(NuvString("reward_slot"), mollo->GetSwarmRequestBit()));
}

// The package's screen as a recorder: the page it was asked to open, and its
// close (as the player's).
struct RecordingScreen : NuvSandboxAdScreen {
    bool Open(const NuvSandboxAdPage& shown, Closed closed, void* context) override {
        page = shown;
        m_closed = closed;
        m_context = context;
        return true;
    }
    void Close() override { m_closed = nullptr; }
    void CloseByPlayer() {
        Closed closed = m_closed;
        m_closed = nullptr;
        if (closed) closed(m_context, false);
    }
    NuvSandboxAdPage page;
    Closed m_closed = nullptr;
    void* m_context = nullptr;
};

struct SwarmStarts {
    void OnStarted(const NuvString& moment) { moments.push_back(moment.c_str()); }
    std::vector<std::string> moments;
};

// The swarm's moment earns its reward only as the score of a running swarm:
// reported at start-up (0) or with a score outside a swarm it pays nothing,
// whatever the launch. The rank's reward popup offers the swarm; joined, it
// starts (the game's swarm flag up) until the game's score report, whose
// popup pays the swarm's coins once.
TEST_F(AdvertisingManagerTest, TheSwarmsMomentPaysOnlyForItsSwarmsScore) {
    NuvSandboxAdConfig& config = NuvSandboxRewardMoments::Get().GetConfig();
    config.moments["swarm_large_score"] = {NuvString("coins"), 50};
    config.swarmMoment = NuvString("swarm_large_score");
    config.swarmOfferedBy = NuvString("rank_up");
    MakeAds(nullptr);
    QirMolloInterstitialProvider* mollo = ads->GetMomentProvider();
    SwarmStarts starts;
    mollo->SwarmStartedEvent.AddMethod(&starts, &SwarmStarts::OnStarted);
    const NuvString slot("reward_slot"), swarm("swarm_large_score");
    const uint32_t swarmBit = mollo->GetSwarmRequestBit();
    EXPECT_FALSE(GAMolloSwarmActive());  // offered, not started with the session
    for (int value : {0, 800}) {
        mollo->SaveMoment(swarm, value);
        EXPECT_FALSE(ads->IsInterstitialReady(slot, 0)) << value;
        EXPECT_FALSE(ads->IsInterstitialReady(slot, swarmBit)) << value;
    }
    RecordingScreen screen;
    NuvSandboxAdScreen::Set(&screen);
    mollo->SaveMoment(NuvString("rank_up"), 2);
    ASSERT_TRUE(ads->ShowInterstitial(slot, 0));
    EXPECT_EQ(screen.page.offer, NuvSandboxAdPage::OFFER_SWARM);
    EXPECT_EQ(screen.page.offerQuantity, 50);
    EXPECT_TRUE(NuvSandboxRewardMoments::Get().JoinSwarm());
    EXPECT_FALSE(NuvSandboxRewardMoments::Get().JoinSwarm());
    EXPECT_EQ(starts.moments, std::vector<std::string>{"swarm_large_score"});
    EXPECT_TRUE(GAMolloSwarmActive());
    int coins = profile->GetCurrency();
    screen.CloseByPlayer();
    EXPECT_EQ(profile->GetCurrency(), coins + 25);
    // A report of nothing scored (as the start-up's) neither pays nor ends it.
    mollo->SaveMoment(swarm, 0);
    EXPECT_FALSE(ads->IsInterstitialReady(slot, 0));
    EXPECT_EQ(NuvSandboxRewardMoments::Get().GetRunningSwarm(), swarm);
    mollo->SaveScoreMoment(1200);
    EXPECT_FALSE(GAMolloSwarmActive());
    ASSERT_TRUE(ads->ShowInterstitial(slot, swarmBit));
    EXPECT_EQ(screen.page.offer, NuvSandboxAdPage::OFFER_NONE);
    coins = profile->GetCurrency();
    screen.CloseByPlayer();
    EXPECT_EQ(profile->GetCurrency(), coins + 50);
    // The swarm is over: its moment earns nothing more, and the next rank's
    // popup offers a new one.
    mollo->SaveMoment(swarm, 900);
    EXPECT_FALSE(ads->IsInterstitialReady(slot, 0));
    mollo->SaveMoment(NuvString("rank_up"), 3);
    ASSERT_TRUE(ads->ShowInterstitial(slot, 0));
    EXPECT_EQ(screen.page.offer, NuvSandboxAdPage::OFFER_SWARM);
    screen.CloseByPlayer();
    NuvSandboxAdScreen::Set(nullptr);
}

// What an interstitial offers, taken by the player: a reward granted once
// per ad ("reward_tears" only is paid, and saved), or a product sold through
// the store, the ad going as tapped and its end reported once the purchase
// has ended.
TEST_F(AdvertisingManagerTest, AnAdsOfferGrantsItsRewardOnceOrSellsItsProduct) {
    NuvSandboxAdConfig& config = Network().GetConfig();
    config.placementOffers["game_end_interstitial"] = NuvSandboxAdConfig::OFFER_REWARD;
    config.placementOffers["goto_store_interstitial"] = NuvSandboxAdConfig::OFFER_PURCHASE;
    config.rewardQuantity = 20;
    config.purchaseProduct = NuvString("coins_small");
    EXPECT_FALSE(Network().AcceptOffer());  // no ad on screen
    for (const char* reward : {"reward_tears", "reward_stars"}) {
        config.rewardName = NuvString(reward);
        ads->PreloadInterstitial(kGameEnd, 0);
        Tick();
        ASSERT_TRUE(ads->ShowInterstitial(kGameEnd, 0));
        const int coins = profile->GetCurrency();
        EXPECT_TRUE(Network().AcceptOffer());
        EXPECT_FALSE(Network().AcceptOffer());
        const int paid = std::string(reward) == "reward_tears" ? 20 : 0;
        EXPECT_EQ(profile->GetCurrency(), coins + paid) << reward;
        EXPECT_EQ(profileStore->GetInt("currency"), coins + paid) << reward;
        Network().DismissShowing(false);
    }
    EXPECT_EQ(finished, 2);
    const NuvString store("goto_store_interstitial");
    ads->PreloadInterstitial(store, 0);
    Tick();
    ASSERT_TRUE(ads->ShowInterstitial(store, 0));
    EXPECT_TRUE(Network().AcceptOffer());
    EXPECT_EQ(Network().GetShowingRequest(), nullptr);
    EXPECT_EQ(AdEvents().back(), "ad_click tarvel");
    EXPECT_EQ(finished, 2);  // the purchase goes on
    ASSERT_TRUE(PumpUntil([&] { return Count("purchased coins_small") == 1; }));
    EXPECT_EQ(hubEvents.front(), "started com.t.coins");
    EXPECT_EQ(finished, 3);
    ASSERT_EQ(Network().GetPurchaseTracking().size(), 1u);
    EXPECT_EQ(Network().GetPurchaseTracking()[0].resolution, 0);
    EXPECT_FALSE(ads->GetNetworkProvider()->IsPurchasePending());
}

// A script asks for "reward_slot" as for any interstitial: the reward is
// paid once, when the popup closes, and no end delegate is left waiting (it
// would take the next interstitial's end for the reward's); a scripted
// interstitial still gets its delegate, which leaves with that ad's end.
TEST_F(AdvertisingManagerTest, ScriptedRewardSlotPaysOnceAndLeavesNoEndDelegate) {
    ads->GetMomentProvider()->SaveMoment(NuvString("rank_up"), 2);
    const size_t delegates = ads->InterstitialFinishedEvent.GetCount();
    const int coins = profile->GetCurrency();
    // While another page holds the screen the popup is not shown, and waits.
    struct BusyScreen : NuvSandboxAdScreen {
        bool Open(const NuvSandboxAdPage&, Closed, void*) override { return false; }
        void Close() override {}
    } busy;
    NuvSandboxAdScreen::Set(&busy);
    EXPECT_FALSE(GAShowInterstitial("reward_slot", 0));
    NuvSandboxAdScreen::Set(nullptr);
    ASSERT_TRUE(GAShowInterstitial("reward_slot", 0));
    EXPECT_FALSE(GAShowInterstitial("reward_slot", 0));  // the one popup is on screen
    EXPECT_EQ(ads->InterstitialFinishedEvent.GetCount(), delegates);
    NuvSandboxRewardMoments::Get().CloseShowingPopup();
    NuvSandboxRewardMoments::Get().CloseShowingPopup();
    EXPECT_EQ(profile->GetCurrency(), coins + 25);
    Tick();
    // Nor is an interstitial: it is not reported started, nothing waits for
    // its end, and it stays loaded for the next ask.
    NuvSandboxAdScreen::Set(&busy);
    EXPECT_FALSE(GAShowInterstitial("game_end_interstitial", 0));
    EXPECT_EQ(ads->InterstitialFinishedEvent.GetCount(), delegates);
    EXPECT_NE(AdEvents().back(), "ad_display_started tarvel");
    EXPECT_TRUE(ads->IsInterstitialReady(kGameEnd, 0));
    NuvSandboxAdScreen::Set(nullptr);
    ASSERT_TRUE(GAShowInterstitial("game_end_interstitial", 0));
    EXPECT_EQ(ads->InterstitialFinishedEvent.GetCount(), delegates + 1);
    Network().DismissShowing(false);
    EXPECT_EQ(ads->InterstitialFinishedEvent.GetCount(), delegates);
}

TEST_F(AdvertisingManagerTest, PurchaseInsideAnAdEndToEnd) {
    Tick();
    ASSERT_TRUE(ads->ShowInterstitial(kGameEnd, 0));
    TarvelInterstitialProvider* tarvel = ads->GetNetworkProvider();
    Network().RequestPurchase(NuvString("coins_small"));
    ASSERT_TRUE(PumpUntil([&] { return Count("purchased coins_small") == 1; }));
    EXPECT_EQ(hubEvents.front(), "started com.t.coins");
    ASSERT_EQ(Network().GetPurchaseTracking().size(), 1u);
    const NuvSandboxAdNetwork::Tracking& tracking = Network().GetPurchaseTracking()[0];
    EXPECT_EQ(tracking.productId, "com.t.coins");
    EXPECT_EQ(tracking.resolution, 0);
    EXPECT_EQ(tracking.quantity, 1);
    EXPECT_FALSE(tracking.receipt.empty());
    EXPECT_EQ(finished, 1);                    // the ad's purchase resolved
    EXPECT_TRUE(tarvel->IsPurchasePending());  // until the ad goes
    Network().DismissShowing(false);
    EXPECT_EQ(finished, 2);  // and once more for the dismissal
    EXPECT_FALSE(tarvel->IsPurchasePending());
    // A product the store does not know: still asked, and the popup offered.
    ads->PreloadInterstitial(kGameEnd, 0);
    Tick();
    ASSERT_TRUE(ads->ShowInterstitial(kGameEnd, 0));
    Network().RequestPurchase(NuvString("no_such_product"));
    Network().DismissShowing(false);
}

TEST_F(AdvertisingManagerTest, PurchaseOutsideAnyAdNoLongerBlocksAds) {
    Tick();
    manager->PurchaseProduct(NuvString("coins_small"));
    EXPECT_TRUE(ads->GetNetworkProvider()->IsPurchasePending());
    ASSERT_TRUE(PumpUntil([&] { return Count("purchased coins_small") == 1; }));
    EXPECT_FALSE(ads->GetNetworkProvider()->IsPurchasePending());
    EXPECT_EQ(Network().GetPurchaseTracking().size(), 1u);
    ads->PreloadInterstitial(kGameEnd, 0);
    Tick();
    EXPECT_TRUE(ads->ShowInterstitial(kGameEnd, 0));
}

}  // namespace
