/*
 * Checks how a game node handles its flags and pausing, and how the game's phases and flow nodes
 * are set up. Flag changes are requests that wait for the node's next update, which also toggles
 * its time source. Pause calls reach a node only while it is the flow manager's current one, which
 * takes a request followed by ProcessNodeChange. The setup test registers the complete flow at
 * three quality levels and looks the nodes up by name, then starts it and checks which node is
 * requested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CountingGameNode.h"
#include "FrameworkResourceFixture.h"
#include "NuvFlowControlManager.h"
#include "NuvFrameClock.h"
#include "NuvTimeSource.h"
#include "QirAppTime.h"
#include "QirGameFlowNode.h"
#include "QirGameSetup.h"
#include "QirLoadingFlowNode.h"
#include "QirResourcePhaseManager.h"
#include "QirResourceSetLoader.h"

namespace {

using fwtest::CountingNode;

TEST(GameFlowNode, RequestedFlagsApplyAtTheNextUpdateAndToggleTheClock) {
    NuvFrameClock clock;
    NuvLockStepTimeSource source(&clock, 2, false, 60.0f);
    CountingNode node("MainFlowNode", nullptr, &source);
    NuvTimeStep step{};

    // The first argument switches the bits named by the second on or off; nothing is applied until
    // Update.
    node.SetFlags(1, 1);
    EXPECT_EQ(node.GetRequestedFlags(), 1);
    EXPECT_EQ(node.GetAppliedFlags(), 0);
    EXPECT_FALSE(source.IsPaused());
    node.Update(step);
    EXPECT_EQ(node.GetAppliedFlags(), 1);
    EXPECT_TRUE(source.IsPaused());
    // Because applying toggles the source, a second toggle here would resume it by mistake.
    node.Update(step);  // no change, no toggle
    EXPECT_TRUE(source.IsPaused());
    node.SetFlags(0, 1);
    node.Update(step);
    EXPECT_EQ(node.GetAppliedFlags(), 0);
    EXPECT_FALSE(source.IsPaused());

    // Entering and resetting clear the framework's bits 0 and 5 only.
    node.SetFlags(1, 1 | 2 | 32);
    node.OnEnter();
    EXPECT_EQ(node.GetRequestedFlags(), 2);
    // Adds 32 to the remaining 2, giving 34, and Reset brings it back to 2.
    node.SetFlags(1, 32);
    node.Reset();
    EXPECT_EQ(node.GetRequestedFlags(), 2);
    node.ApplyRequestedFlags();
    EXPECT_EQ(node.GetAppliedFlags(), 2);
    // The applied flags went from 0 to 2, so bit 1 on its own pauses the source as well.
    EXPECT_TRUE(source.IsPaused());
}

TEST(GameFlowNode, SetPausedOnlyOnTheCurrentNode) {
    NuvFlowControlManager flow;
    auto* main = new CountingNode("MainFlowNode", nullptr, nullptr);
    auto* other = new CountingNode("OtherFlowNode", nullptr, nullptr);
    main->SetFlowControlManager(&flow);
    other->SetFlowControlManager(&flow);
    flow.AddNode(main);
    flow.AddNode(other);
    // Being added to the flow is not enough: with no current node yet, the call is ignored.
    main->SetPaused(1);
    EXPECT_TRUE(main->calls.empty());
    flow.SetActiveNode("MainFlowNode");
    // SetActiveNode only asks for the change; this call carries it out and makes the node current.
    flow.ProcessNodeChange(NuvTimeStep{});
    main->SetPaused(1);
    main->SetPaused(0);
    // Only 1 pauses. The 2 counts as a resume, hence the second "resume" in the expected list.
    main->SetPaused(2);
    other->SetPaused(1);
    EXPECT_EQ(main->calls, (std::vector<std::string>{"pause", "resume", "resume"}));
    EXPECT_TRUE(other->calls.empty());
}

class GameSetupTest : public fwtest::FrameworkResourceTest {};

TEST_F(GameSetupTest, RegisterFlowDeclaresPhasesNodesAndStartsTheBootNode) {
    // In the store phase, 0 selects the low set and 1 the high set, while 2 must bring in neither
    // of these two.
    for (int quality : {0, 1, 2}) {
        SCOPED_TRACE(quality);
        QirResourceSetLoader loader;
        QirResourcePhaseManager phases(&loader);
        NuvFlowControlManager flow;
        QirAppTime clock(60.0f, false);
        // Declared last and so destroyed first, before the four objects whose addresses it is
        // given.
        QirGameSetup setup(&clock, &phases, &flow, &loader);
        setup.RegisterFlow(quality);
        EXPECT_STREQ(phases.GetCurrentPhase(), "InitPhase");
        EXPECT_EQ(phases.FindPhase("InitPhase")->loaded.size(), 2u);
        EXPECT_EQ(phases.HasResourceSet("MainPhase", "resourcesets/zov2maingameglobal.xml"), 1);
        EXPECT_EQ(phases.HasResourceSet("StorePhase", "resourcesets/customisations_default_low.xml"),
                  quality == 0 ? 1 : 0);
        EXPECT_EQ(phases.HasResourceSet("StorePhase", "resourcesets/customisations_default_high.xml"),
                  quality == 1 ? 1 : 0);
        auto* boot = dynamic_cast<QirLoadingFlowNode*>(flow.FindNode("MainFromBootLoadingFlowNode"));
        auto* loading = dynamic_cast<QirLoadingFlowNode*>(flow.FindNode("MainLoadingFlowNode"));
        auto* store = dynamic_cast<QirLoadingFlowNode*>(flow.FindNode("StoreLoadingFlowNode"));
        // The cast gives null both for a missing node and for one of another type, so this covers
        // both before the pointers are used.
        ASSERT_TRUE(boot && loading && store);
        // The game's node steps by the clock's first lock-step source.
        auto* main = dynamic_cast<QirGameFlowNode*>(flow.FindNode("MainFlowNode"));
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->GetTimeSource(), clock.GetLockStepSource());
        // The way in from boot stays up for at least 5, against 2 for the ordinary loading node.
        EXPECT_EQ(boot->GetMinimumTime(), 5.0f);
        EXPECT_EQ(boot->GetTarget(), "goto_mainmenu_initial_load");
        EXPECT_EQ(boot->GetWindowName(), "SplashScreen");
        EXPECT_EQ(loading->GetMinimumTime(), 2.0f);
        EXPECT_EQ(store->GetPhaseName(), "StorePhase");
        // The ways back to the game and into the store pass their interstitial.
        EXPECT_EQ(loading->GetTarget(), "goto_mainmenu_interstitial");
        EXPECT_EQ(store->GetTarget(), "goto_store_interstitial");
        for (const char* ad :
             {"goto_mainmenu_initial_load", "goto_mainmenu_interstitial", "goto_store_interstitial"})
            EXPECT_NE(flow.FindNode(ad), nullptr) << ad;
        setup.Start();
        // Start only requests the boot node; no node change is processed in this test.
        EXPECT_EQ(flow.GetRequestedNode(), boot);
    }
}

}  // namespace
