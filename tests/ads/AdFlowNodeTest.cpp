// The ad flow node between screens and the foreground interstitial, driven
// frame by frame with a fake clock over the local interstitial network.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ApplicationForegroundedInterstitial.h"
#include "NuvAnalyticsSink.h"
#include "NuvFlowControlManager.h"
#include "NuvSandboxAdNetwork.h"
#include "NuvSandboxRewardMoments.h"
#include "QirAdFlowNode.h"
#include "QirAdvertisingManager.h"
#include "QirEventsManager.h"
#include "QirMolloInterstitialProvider.h"

namespace {

const NuvString kToken("3a7f0c19e5b2d84f6a0e97c3b51d2f80");
const NuvString kSecret("c62e9a05f1b7d38e40a9c5f27e1b6d93");

class AdFlowNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        NuvSandboxAdConfig& config = NuvSandboxAdNetwork::Get().GetConfig();
        config = NuvSandboxAdConfig();
        config.loadSeconds = 0.0f;
        NuvSandboxAdNetwork::Get().Reset();
        NuvSandboxRewardMoments::Get().GetConfig() = config;
        NuvSandboxRewardMoments::Get().GetConfig().moments["rank_up"] = {NuvString("coins"), 5};
        QirAdvertisingManager::Services services;
        services.hub = &hub;
        services.reachable = [] { return true; };
        ads = std::make_unique<QirAdvertisingManager>(services);
        QirAdCredentials credentials;
        credentials.networkToken = kToken;
        credentials.networkSecret = kSecret;
        ads->SetupProviders(credentials);
        flow.AddNode(new NuvFlowNode("StoreFlowNode"));
        flow.AddNode(new NuvFlowNode("MainFlowNode"));
        node =
            new QirAdFlowNode("goto_store_interstitial", "LoadingScreen", "StoreFlowNode", ads.get(), &flow);
        flow.AddNode(node);
    }
    void TearDown() override {
        flow.SetActiveNode("MainFlowNode");
        Frame(0.0f);
    }

    // One frame of the application: update, then the late update's switch.
    void Frame(float seconds) {
        NuvTimeStep step{};
        step.delta = NuvTime::Seconds(seconds);
        flow.Update(step);
        flow.ProcessNodeChange(step);
        ads->Update(seconds);
    }
    std::string Active() const {
        return flow.GetActiveNode() ? flow.GetActiveNode()->GetName().c_str() : "-";
    }
    int RequestState(const char* placement) {
        NuvSandboxContentRequest* request =
            NuvSandboxAdNetwork::Get().FindRequest(kToken, kSecret, NuvString(placement));
        return request ? request->GetState() : -1;
    }
    void Enter() {
        flow.SetActiveNode("goto_store_interstitial");
        Frame(0.0f);
        ASSERT_EQ(Active(), "goto_store_interstitial");
    }

    QirEventsManager hub{nullptr};
    std::unique_ptr<QirAdvertisingManager> ads;
    NuvFlowControlManager flow;
    QirAdFlowNode* node = nullptr;
};

TEST_F(AdFlowNodeTest, WithoutAnAdTheTargetFollowsATenthOfASecondAfterTheThirdFrame) {
    ads->SetInitialLoad(false);
    Enter();  // the first update runs with the switch
    Frame(0.05f);
    EXPECT_FALSE(node->IsFinished());  // two updates: the window has been drawn twice
    Frame(0.05f);                      // third update: the attempt (nothing loaded)
    EXPECT_TRUE(node->IsFinished());
    EXPECT_FALSE(node->IsShown());
    EXPECT_EQ(RequestState("goto_store_interstitial"), NuvSandboxContentRequest::STATE_LOADED);
    Frame(0.05f);
    EXPECT_EQ(Active(), "goto_store_interstitial");
    Frame(0.06f);
    EXPECT_EQ(Active(), "StoreFlowNode");
}

TEST_F(AdFlowNodeTest, WaitsForTheAdThenGoesOnAndPreloadsOnExit) {
    ads->SetInitialLoad(false);
    ads->PreloadInterstitial(NuvString("goto_store_interstitial"), 0);
    Frame(0.0f);
    Enter();
    for (int i = 0; i < 3; ++i) Frame(0.05f);
    EXPECT_TRUE(node->IsShown());
    for (int i = 0; i < 20; ++i) Frame(0.5f);
    EXPECT_EQ(Active(), "goto_store_interstitial");
    // A reward popup's end does not end the wait.
    ads->GetMomentProvider()->SaveMoment(NuvString("rank_up"), 2);
    ASSERT_TRUE(ads->ShowInterstitial(NuvString("reward_slot"), 0));
    NuvSandboxRewardMoments::Get().CloseShowingPopup();
    Frame(0.5f);
    EXPECT_EQ(Active(), "goto_store_interstitial");
    NuvSandboxAdNetwork::Get().DismissShowing(false);
    Frame(0.05f);
    EXPECT_EQ(Active(), "goto_store_interstitial");
    Frame(0.06f);
    EXPECT_EQ(Active(), "StoreFlowNode");
    // Preloaded again for the next way into the store.
    EXPECT_EQ(RequestState("goto_store_interstitial"), NuvSandboxContentRequest::STATE_LOADED);
}

TEST_F(AdFlowNodeTest, AnAdThatNeverEndsIsGivenUpAfterTheGuardTime) {
    ads->SetInitialLoad(false);
    ads->PreloadInterstitial(NuvString("goto_store_interstitial"), 0);
    Frame(0.0f);
    Enter();
    for (int i = 0; i < 3; ++i) Frame(0.05f);
    ASSERT_TRUE(node->IsShown());
    const int frames = int(QirAdFlowNode::kGuardSeconds / 0.5f) - 1;
    for (int i = 0; i < frames; ++i) Frame(0.5f);
    EXPECT_EQ(Active(), "goto_store_interstitial");
    Frame(0.5f);
    Frame(0.5f);
    EXPECT_EQ(Active(), "StoreFlowNode");
}

TEST_F(AdFlowNodeTest, BeforeTheMainGameEveryNodeUsesTheInitialLoadPlacement) {
    EXPECT_EQ(node->GetEffectivePlacement(), "goto_mainmenu_initial_load");
    ads->PreloadInterstitial(NuvString("goto_mainmenu_initial_load"), 0);
    Frame(0.0f);
    hub.ApplicationWillEnterForeground.Fire();  // quiet while loading
    EXPECT_EQ(NuvSandboxAdNetwork::Get().GetShowingRequest(), nullptr);
    Enter();
    for (int i = 0; i < 3; ++i) Frame(0.05f);
    ASSERT_NE(NuvSandboxAdNetwork::Get().GetShowingRequest(), nullptr);
    EXPECT_EQ(NuvSandboxAdNetwork::Get().GetShowingRequest()->GetPlacement(), "goto_mainmenu_initial_load");
    ads->SetInitialLoad(false);
    EXPECT_EQ(node->GetEffectivePlacement(), "goto_store_interstitial");
}

TEST_F(AdFlowNodeTest, ForegroundInterstitialShowsAndPreloadsAfterItsEnd) {
    ads->SetInitialLoad(false);
    ApplicationForegroundedInterstitial* foreground = ads->GetForegroundInterstitial();
    // Nothing loaded: the show attempt preloads.
    hub.ApplicationWillEnterForeground.Fire();
    EXPECT_EQ(RequestState("goto_mainmenu_initial_load"), NuvSandboxContentRequest::STATE_LOADING);
    Frame(0.0f);
    hub.ApplicationWillEnterForeground.Fire();
    NuvSandboxContentRequest* showing = NuvSandboxAdNetwork::Get().GetShowingRequest();
    ASSERT_NE(showing, nullptr);
    EXPECT_EQ(showing->GetPlacement(), "goto_mainmenu_initial_load");
    NuvSandboxAdNetwork::Get().DismissShowing(false);
    // Both subscriptions went with the first finish.
    EXPECT_TRUE(foreground->IsPreloadPending());
    EXPECT_TRUE(ads->InterstitialFinishedEvent.IsEmpty());
    EXPECT_EQ(RequestState("goto_mainmenu_initial_load"), NuvSandboxContentRequest::STATE_IDLE);
    ads->Update(0.0f);
    EXPECT_FALSE(foreground->IsPreloadPending());
    EXPECT_NE(RequestState("goto_mainmenu_initial_load"), NuvSandboxContentRequest::STATE_IDLE);
}

// Every ad shown reports its start and its end once: also one shown by a
// provider made after an earlier one had gone (the network is the process's,
// and so are its requests), and one on screen while another placement's load
// ends without fill.
TEST_F(AdFlowNodeTest, EveryShownAdReportsItsStartAndEnd) {
    NuvAnalyticsSink::SetRecording(true);
    const auto Count = [](const char* name) {
        int n = 0;
        for (const NuvAnalyticsRecord& record : NuvAnalyticsSink::GetRecords()) n += record.name == name;
        return n;
    };
    NuvSandboxAdNetwork::Get().GetConfig().placements["goto_mainmenu_interstitial"] =
        NuvSandboxAdConfig::NO_FILL;
    NuvSandboxAdNetwork::Get().GetConfig().loadSeconds = 0.5f;
    const NuvString store("goto_store_interstitial"), menu("goto_mainmenu_interstitial");
    ads->SetInitialLoad(false);
    ads->PreloadInterstitial(store, 0);
    ads->Update(0.5f);
    // The game starts again in this process: a new manager, a new provider.
    QirAdvertisingManager::Services services;
    services.hub = &hub;
    services.reachable = [] { return true; };
    QirAdCredentials credentials;
    credentials.networkToken = kToken;
    credentials.networkSecret = kSecret;
    ads.reset();
    ads = std::make_unique<QirAdvertisingManager>(services);  // the flow node is not entered here
    ads->SetupProviders(credentials);
    ads->SetInitialLoad(false);
    ads->PreloadInterstitial(store, 0);
    ads->Update(0.5f);
    ads->PreloadInterstitial(menu, 0);
    ads->Update(0.25f);
    ASSERT_TRUE(ads->ShowInterstitial(store, 0));
    ads->Update(0.25f);  // the menu placement's load ends without fill meanwhile
    EXPECT_EQ(Count("ad_display_finished"), 0);
    NuvSandboxAdNetwork::Get().DismissShowing(false);
    EXPECT_EQ(Count("ad_display_started"), 1);
    EXPECT_EQ(Count("ad_display_finished"), 1);
    EXPECT_EQ(Count("ad_not_filled"), 1);
    NuvSandboxAdNetwork::Get().Reset();
    NuvAnalyticsSink::SetRecording(false);
}

}  // namespace
