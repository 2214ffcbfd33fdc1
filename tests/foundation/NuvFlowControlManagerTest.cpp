/*
 * These tests check how the flow control manager moves between named nodes. SetActiveNode only
 * records a request; ProcessNodeChange later exits the current node, enters the requested one and
 * updates it, repeating while new requests arrive and Update returns 1. Scripted nodes write their
 * calls to a shared log, which the tests compare with the expected sequence. The manager deletes
 * the nodes registered with it, but a node replaced by another of the same name returns to the
 * test, which has to delete it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../data/ResourceTestSupport.h"
#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"

namespace {

// Logs its calls; may answer Update with another value or run an action in
// OnEnter or Update.
class ScriptedNode : public NuvFlowNode {
public:
    // liveCount is optional. It rises on construction and falls on destruction, so a test can tell
    // how many nodes the manager has deleted.
    ScriptedNode(const char* name, std::vector<std::string>* log, int* liveCount = nullptr)
        : NuvFlowNode(name), m_log(log), m_live(liveCount) {
        if (m_live) ++*m_live;
    }
    ~ScriptedNode() override {
        if (m_live) --*m_live;
    }
    void OnEnter() override {
        NuvFlowNode::OnEnter();
        m_log->push_back(std::string("enter ") + GetName().c_str());
        // The hook runs after the log entry, so whatever it triggers is logged behind this node's
        // own "enter".
        if (onEnter) onEnter();
    }
    void OnExit() override { m_log->push_back(std::string("exit ") + GetName().c_str()); }
    int Update(const NuvTimeStep& step) override {
        m_log->push_back(std::string("update ") + GetName().c_str());
        // The base result is dropped, so updateResult alone decides what the manager sees.
        NuvFlowNode::Update(step);
        if (onUpdate) onUpdate();
        return updateResult;
    }
    void LateUpdate() override { m_log->push_back(std::string("late ") + GetName().c_str()); }

    // 1 lets the manager follow a further request within the same ProcessNodeChange call; the test
    // with 0 shows the request waiting for the next call.
    int updateResult = 1;
    std::function<void()> onEnter;
    std::function<void()> onUpdate;

private:
    std::vector<std::string>* m_log;
    int* m_live;
};

class FlowFixture : public testing::Test {
protected:
    void SetUp() override {
        a = new ScriptedNode("a", &log, &live);
        b = new ScriptedNode("b", &log, &live);
        c = new ScriptedNode("c", &log, &live);
        for (ScriptedNode* n : {a, b, c}) flow.AddNode(n);
    }
    // One frame in the order the manager expects: update the current node, carry out a requested
    // switch, then render whichever node is current afterwards.
    void Frame() {
        flow.Update(step);
        flow.ProcessNodeChange(step);
        flow.Render();
    }

    // log and live must stay declared before flow. Members are destroyed in reverse order, and the
    // manager's destructor exits and deletes nodes that still write to both.
    std::vector<std::string> log;
    int live = 0;
    NuvFlowControlManager flow;
    ScriptedNode *a = nullptr, *b = nullptr, *c = nullptr;
    NuvTimeStep step{};
};

TEST_F(FlowFixture, RequestsTakeEffectOnlyInTheLateUpdatePhase) {
    EXPECT_TRUE(flow.SetActiveNode("a"));
    EXPECT_EQ(flow.GetActiveNode(), nullptr);
    flow.Update(step);
    flow.Render();
    EXPECT_TRUE(log.empty());
    flow.ProcessNodeChange(step);
    EXPECT_EQ(flow.GetActiveNode(), a);
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "update a"}));
}

TEST_F(FlowFixture, TwoRequestsInOneFrameOnlyTheLastCounts) {
    flow.SetActiveNode("a");
    Frame();
    log.clear();
    flow.SetActiveNode("b");
    flow.SetActiveNode("c");
    EXPECT_EQ(flow.GetPreviousRequestedNode(), b);
    EXPECT_EQ(flow.GetRequestedNode(), c);
    Frame();
    // "update a" comes from flow.Update; the other four entries come from ProcessNodeChange, which
    // gives the outgoing node its late update before its exit. b was overwritten before the switch
    // and is never entered.
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "late a", "exit a", "enter c", "update c"}));
    // The switch leaves the previous request alone.
    EXPECT_EQ(flow.GetPreviousRequestedNode(), b);
}

TEST_F(FlowFixture, RequestOfTheCurrentNodeDoesNotReenterIt) {
    flow.SetActiveNode("a");
    Frame();
    Frame();
    log.clear();
    flow.SetActiveNode("a");
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "late a"}));
    // One update on entry in the first frame, then one from flow.Update in each of the next two
    // frames.
    EXPECT_EQ(a->GetUpdateCount(), 3);
}

TEST_F(FlowFixture, UpdateNotReturningOneStopsTheLoopUntilALaterFrame) {
    a->updateResult = 0;
    // The request for b is already pending when a's Update returns 0, so the first call stops with
    // a as the current node. The second call starts with a's late update and then makes the
    // switch.
    a->onEnter = [this] { flow.SetActiveNode("b"); };
    flow.SetActiveNode("a");
    flow.ProcessNodeChange(step);
    EXPECT_EQ(flow.GetActiveNode(), a);
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "update a"}));
    log.clear();
    flow.ProcessNodeChange(step);
    EXPECT_EQ(flow.GetActiveNode(), b);
    EXPECT_EQ(log, (std::vector<std::string>{"late a", "exit a", "enter b", "update b"}));
}

TEST_F(FlowFixture, RequestsMadeDuringTheSwitchChainInTheSameFrame) {
    a->onEnter = [this] { flow.SetActiveNode("b"); };
    b->onUpdate = [this] { flow.SetActiveNode("c"); };
    flow.SetActiveNode("a");
    flow.ProcessNodeChange(step);
    EXPECT_EQ(flow.GetActiveNode(), c);
    // No "late" entry appears: no node was current when the call began, and nodes entered during
    // the chain get only their update.
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "update a", "exit a", "enter b", "update b", "exit b",
                                             "enter c", "update c"}));
}

TEST_F(FlowFixture, UnknownNameIsRefusedAndRequestsNoNode) {
    flow.SetActiveNode("a");
    Frame();
    // The latest request wins: a name that is not registered requests no node,
    // so the switch to b asked before it in the frame does not happen, and the
    // running node stays.
    flow.SetActiveNode("b");
    log.clear();
    EXPECT_FALSE(flow.SetActiveNode("menu_typo"));
    EXPECT_EQ(flow.GetRequestedNode(), nullptr);
    EXPECT_EQ(flow.GetPreviousRequestedNode(), b);
    // Each call moves the last request into the previous slot, even a refused one. After
    // "menu_typo" the slots are none and b; after this call both are empty.
    EXPECT_FALSE(flow.SetActiveNode(nullptr));
    EXPECT_EQ(flow.GetPreviousRequestedNode(), nullptr);
    Frame();
    EXPECT_EQ(flow.GetActiveNode(), a);
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "late a"}));

    // A later valid request switches as usual.
    EXPECT_TRUE(flow.SetActiveNode("c"));
    EXPECT_EQ(flow.GetPreviousRequestedNode(), nullptr);
    log.clear();
    Frame();
    EXPECT_EQ(flow.GetActiveNode(), c);
    EXPECT_EQ(log, (std::vector<std::string>{"update a", "late a", "exit a", "enter c", "update c"}));
}

TEST_F(FlowFixture, RequestsAreLoggedAndUnknownNamesReported) {
    // Has to exist before the requests are made, so that it captures their messages.
    restest::LogRecorder recorder;
    flow.SetActiveNode("b");
    flow.SetActiveNode("menu_typo");
    std::vector<std::string> lines;
    // Other messages may be recorded as well, so only those naming SetActiveNode are kept: one for
    // each of the two calls.
    for (const std::string& t : recorder.texts)
        if (t.find("SetActiveNode") != std::string::npos) lines.push_back(t);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "NuvFlowControlManager::SetActiveNode() node_id=b");
    // A refused name is reported, never logged as if it were the request.
    EXPECT_NE(lines[1].find("menu_typo"), std::string::npos);
    EXPECT_NE(lines[1], "NuvFlowControlManager::SetActiveNode() node_id=menu_typo");
}

TEST(NuvFlowControlManager, AddNodeReplacesByNameAndTheManagerDeletesWhatItOwns) {
    std::vector<std::string> log;
    int live = 0;
    NuvTimeStep step{};
    // Created outside the inner scope because the test needs the pointer after the manager is
    // gone, to delete the node itself.
    ScriptedNode* replaced = new ScriptedNode("b", &log, &live);
    {
        NuvFlowControlManager flow;
        flow.AddNode(new ScriptedNode("a", &log, &live));
        flow.AddNode(replaced);
        ScriptedNode* replacement = new ScriptedNode("b", &log, &live);
        EXPECT_TRUE(flow.AddNode(replacement));
        EXPECT_EQ(flow.FindNode("b"), replacement);
        EXPECT_EQ(flow.FindNode("x"), nullptr);
        flow.SetActiveNode("b");
        flow.ProcessNodeChange(step);
        EXPECT_EQ(flow.GetActiveNode(), replacement);
        log.clear();
    }
    // Destruction exits the current node and deletes the nodes it still owns.
    EXPECT_EQ(log, (std::vector<std::string>{"exit b"}));
    // Three nodes were created. The manager deletes "a" and the replacement, which leaves only the
    // replaced one alive.
    EXPECT_EQ(live, 1);
    delete replaced;
}

// The replaced node goes back to its registrar, who may delete it at once: the
// manager must hold no pointer to it afterwards, whichever role it had.
TEST_F(FlowFixture, ReplacingTheCurrentOrRequestedNodeLeavesNoPointerToIt) {
    flow.SetActiveNode("a");
    Frame();
    flow.SetActiveNode("b");  // a current, b requested, a previously requested
    log.clear();

    ScriptedNode* newA = new ScriptedNode("a", &log, &live);
    ScriptedNode* newB = new ScriptedNode("b", &log, &live);
    flow.AddNode(newA);
    flow.AddNode(newB);
    // Only a was current, so only a gets an exit. b had merely been requested and leaves without a
    // call.
    EXPECT_EQ(log, (std::vector<std::string>{"exit a"}));
    for (NuvFlowNode* held :
         {flow.GetActiveNode(), flow.GetRequestedNode(), flow.GetPreviousRequestedNode()}) {
        EXPECT_NE(held, a);
        EXPECT_NE(held, b);
    }
    EXPECT_EQ(flow.GetRequestedNode(), newB);
    EXPECT_EQ(flow.GetPreviousRequestedNode(), newA);
    // Deleted before the next frame on purpose: a pointer still held by the manager would then be
    // used after the deletion.
    delete a;
    delete b;

    log.clear();
    Frame();
    EXPECT_EQ(flow.GetActiveNode(), newB);
    // The request made for the old b now leads to newB. There is no update or late entry ahead of
    // the enter, since replacing a left no current node.
    EXPECT_EQ(log, (std::vector<std::string>{"enter b", "update b"}));

    // A steady current node replaced by name: the replacement takes over.
    ScriptedNode* newerB = new ScriptedNode("b", &log, &live);
    log.clear();
    flow.AddNode(newerB);
    delete newB;
    Frame();
    EXPECT_EQ(flow.GetActiveNode(), newerB);
    // The first "exit b" is the old node, logged inside AddNode. The enter and update belong to
    // the replacement, which takes over without another SetActiveNode call.
    EXPECT_EQ(log, (std::vector<std::string>{"exit b", "enter b", "update b"}));
}

}  // namespace
