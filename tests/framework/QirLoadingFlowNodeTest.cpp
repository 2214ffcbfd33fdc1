#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"
#include "NuvNamedValueList.h"
#include "NuvTimeSource.h"
#include "ResourcePhaseFixture.h"

namespace {

using fwtest::Journal;
typedef std::vector<std::string> Lines;

int TeamValue() {
    return 0;
}
int CurrentWorld() {
    return 0;
}
const char* EnvironmentSet(int) {
    return "fs:resourcesets/world_env.xml";
}
const char* MenuSet(int) {
    return "fs:resourcesets/world_menu.xml";
}

std::vector<std::string> g_events;
int g_handlerAnswer = 0;
int Handler(const NuvNamedValueList& event) {
    NuvNamedValueList copy(event);
    g_events.push_back(std::string(copy.GetNamedValue("system_event")->GetAsString().c_str()) + " " +
                       copy.GetNamedValue("flownode_to_change_to")->GetAsString().c_str());
    return g_handlerAnswer;
}

class LoadingNodeTest : public fwtest::ResourcePhaseTest {
protected:
    void SetUp() override {
        SetUpPhases({.getTeam = &TeamValue,
                     .getWorld = &CurrentWorld,
                     .worldCount = 1,
                     .getEnvironmentSet = &EnvironmentSet,
                     .getMenuSet = &MenuSet});
        QirLoadingFlowNode::SetSystemEventHandler(&Handler);
        g_events.clear();
        g_handlerAnswer = 0;
        phases->AddPhase("MainPhase", "Game Config");
        phases->AddPhase("StorePhase", "Game Config");
        phases->AddResourceSet("MainPhase", "fs:resourcesets/main_ui.xml", 0, 2);
        phases->AddResourceSet("MainPhase", "fs:resourcesets/main_game.xml", 0, 1);
        phases->AddResourceSet("MainPhase", "fs:resourcesets/main_empty.xml", 0, 1);
        flow.AddNode(new NuvFlowNode("goto_target"));
    }
    void TearDown() override {
        QirLoadingFlowNode::SetSystemEventHandler(nullptr);
        fwtest::ResourcePhaseTest::TearDown();
    }
    QirLoadingFlowNode* Node(const char* name, const char* phase, const char* window, float minimum) {
        auto* node = new QirLoadingFlowNode(name, 2, phase, "goto_target", window, minimum);
        node->SetServices(phases, &loader, &flow);
        flow.AddNode(node);
        return node;
    }
    // One frame of `seconds`; returns the journal lines it produced.
    Lines Frame(QirLoadingFlowNode* node, float seconds) {
        Journal().clear();
        NuvTimeStep step{};
        step.delta.FromSeconds(seconds);
        node->Update(step);
        return Take();
    }

    NuvFlowControlManager flow;
};

TEST_F(LoadingNodeTest, SplashNodeLoadsOnePiecePerFrameAndSwitchesAfterTheMinimumTime) {
    QirLoadingFlowNode* node = Node("MainFromBootLoadingFlowNode", "MainPhase", "SplashScreen", 5.0f);
    node->OnEnter();
    EXPECT_EQ(Journal(), (Lines{"load splash_a"}));

    // Two drawn frames before anything happens.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Frame(node, 1.0f).empty());
        EXPECT_FALSE(node->IsStarted());
        EXPECT_EQ(node->GetElapsed(), 0.0f);
    }
    // One resource per frame; the empty set takes a frame of its own without
    // touching a resource.
    const Lines expected[] = {{"load ui_a"},    {"load ui_b"},   {"load game_a"},
                              {"load game_b"},  {"load game_c"}, {},
                              {"load fx_camp"}, {"load env_a"},  {"load menu_a"}};
    for (const Lines& lines : expected) {
        EXPECT_EQ(Frame(node, 0.1f), lines);
        EXPECT_TRUE(node->IsStarted());
        EXPECT_FALSE(node->IsFinished());
    }
    EXPECT_EQ(node->GetSetIndex(), -1);
    EXPECT_EQ(node->GetResourceIndex(), -1);
    // Every piece is held by its set alone now.
    EXPECT_EQ(NuvResourceSet::FindGlobal("game_b")->GetReferenceCount(), 1);
    EXPECT_EQ(NuvResourceSet::FindGlobal("MainGameSet")->GetReferenceCount(), 1);

    // Loaded after 0.9 s: it waits for the minimum time, then announces once.
    while (node->GetElapsed() + 1.0f <= 5.0f) EXPECT_TRUE(Frame(node, 1.0f).empty());
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(Frame(node, 1.0f), (Lines{"load main_a"}));
    EXPECT_TRUE(node->IsFinished());
    EXPECT_EQ(g_events, (Lines{"on_loading_complete goto_target"}));
    EXPECT_EQ(flow.GetRequestedNode(), flow.FindNode("goto_target"));
    Frame(node, 1.0f);
    EXPECT_EQ(g_events.size(), 1u);

    node->OnExit();
    EXPECT_EQ(Journal(), (Lines{"unload splash_a"}));
}

// Every loading node, the splash as the others, asks the game once on entry
// for the reward-video offers; the splash alone starts the menu music.
TEST_F(LoadingNodeTest, EnteringAnyLoadingNodeRequestsRewardVideosAndTheSplashStartsTheMusic) {
    static int s_requests, s_music;
    s_requests = s_music = 0;
    QirLoadingFlowNode::SetEnterHook([] { ++s_requests; });
    QirLoadingFlowNode::SetMenuMusicHook([] { ++s_music; });
    const struct {
        const char* name;
        const char* phase;
        const char* window;
        int music;
    } nodes[] = {{"MainFromBootLoadingFlowNode", "MainPhase", "SplashScreen", 1},
                 {"StoreLoadingFlowNode", "StorePhase", "LoadingScreen", 0}};
    for (const auto& entry : nodes) {
        QirLoadingFlowNode* node = Node(entry.name, entry.phase, entry.window, -1.0f);
        const int before = s_requests, musicBefore = s_music;
        node->OnEnter();
        EXPECT_EQ(s_requests, before + 1) << entry.name;
        EXPECT_EQ(s_music, musicBefore + entry.music) << entry.name;
        Frame(node, 0.1f);
        node->OnExit();
        EXPECT_EQ(s_requests, before + 1) << entry.name;
        EXPECT_EQ(s_music, musicBefore + entry.music) << entry.name;
    }
    QirLoadingFlowNode::SetEnterHook(nullptr);
    QirLoadingFlowNode::SetMenuMusicHook(nullptr);
}

TEST_F(LoadingNodeTest, EmptyPhaseFinishesAfterTheDefaultMinimumTime) {
    QirLoadingFlowNode* node = Node("StoreLoadingFlowNode", "StorePhase", "LoadingScreen", -1.0f);
    EXPECT_EQ(node->GetMinimumTime(), 2.0f);
    g_handlerAnswer = 1;  // a script takes the event: the node does not switch
    node->OnEnter();
    EXPECT_TRUE(Journal().empty());  // no splash set for a loading screen
    int frames = 0;
    while (!node->IsFinished() && frames < 20) {
        EXPECT_TRUE(Frame(node, 0.5f).empty());
        ++frames;
    }
    EXPECT_EQ(frames, 7);  // two idle frames, then 2.5 s > 2.0 s on the fifth counted one
    EXPECT_EQ(node->GetSetIndex(), -1);
    EXPECT_EQ(g_events, (Lines{"on_loading_complete goto_target"}));
    EXPECT_EQ(flow.GetRequestedNode(), nullptr);
    // Not a main loading node: no main set, and entering again starts afresh.
    EXPECT_EQ(NuvResourceSet::FindGlobal("ZOV2MainResourceSet"), nullptr);
    node->OnEnter();
    EXPECT_FALSE(node->IsStarted());
    EXPECT_FALSE(node->IsFinished());
    EXPECT_EQ(node->GetElapsed(), 0.0f);
}

TEST_F(LoadingNodeTest, SetThatVanishedIsSkipped) {
    QirLoadingFlowNode* node = Node("MainLoadingFlowNode", "MainPhase", "LoadingScreen", 0.0f);
    node->OnEnter();
    Frame(node, 0.1f);
    Frame(node, 0.1f);
    EXPECT_EQ(Frame(node, 0.1f), (Lines{"load ui_a"}));
    // Some other part drops the next set before its turn.
    NuvResourceSet::FindGlobal("MainGameSet")->DeleteSelf();
    EXPECT_EQ(Frame(node, 0.1f), (Lines{"load ui_b"}));
    EXPECT_EQ(Frame(node, 0.1f), Lines{});  // the empty set; the gone one is skipped
    EXPECT_EQ(Frame(node, 0.1f), (Lines{"load fx_camp"}));
}

}  // namespace
