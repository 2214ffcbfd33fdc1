/*
 * These tests cover the observable base, the start-up stages and the frame order of the framework.
 * TestFramework returns configured results from its stages, so a table of cases can show what
 * Start and PostStart make of them, and its Tick drives a flow manager through one frame. A
 * framework is published as the process-wide instance from construction to destruction, so each
 * test keeps at most one alive at a time. Once initialised, it also releases the global resource
 * set when it is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "NuvFlowControlManager.h"
#include "NuvFlowNode.h"
#include "NuvFramework.h"
#include "NuvResourceSet.h"

namespace {

struct Message {
    int value;
};

// Records who got which message and runs an optional action during its call.
class RecordingObserver : public NuvObserver<Message> {
public:
    RecordingObserver(std::vector<std::string>* log, const char* name) : m_log(log), m_name(name) {}

    void OnNotify(NuvObservable<Message>* sender, const Message& message) override {
        m_log->push_back(m_name + ":" + std::to_string(message.value));
        if (action) {
            // Copied to a local first: assigning null to the member destroys the callable it
            // holds, which must not happen to the one about to run.
            auto a = action;
            action = nullptr;  // only once
            a(sender);
        }
    }

    std::function<void(NuvObservable<Message>*)> action;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

TEST(NuvObservable, NotifyToleratesChangesDuringThePass) {
    struct Case {
        const char* what;
        int actor;   // index of the observer that acts
        int action;  // 0 remove itself, 1 remove the observer before it, 2 add a new observer
        std::vector<std::string> expected;
    };
    // In the second case c, at index 2, removes b, which has already been called. The entries
    // behind b move forward by one, and d must still get its turn. In the third case the observer
    // added by a is reached in the same pass, after d.
    const Case cases[] = {
        {"self-removal", 1, 0, {"a:7", "b:7", "c:7", "d:7"}},
        {"removal of an earlier observer", 2, 1, {"a:7", "b:7", "c:7", "d:7"}},
        {"addition during the pass", 0, 2, {"a:7", "b:7", "c:7", "d:7", "new:7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        NuvObservable<Message> subject;
        RecordingObserver a(&log, "a"), b(&log, "b"), cc(&log, "c"), d(&log, "d"), added(&log, "new");
        RecordingObserver* all[] = {&a, &b, &cc, &d};
        for (RecordingObserver* o : all) subject.AddObserver(o);
        RecordingObserver* actor = all[c.actor];
        // Null only for the observer at index 0. The one case that removes its predecessor acts
        // from index 2, so it has a real observer to remove.
        RecordingObserver* before = c.actor > 0 ? all[c.actor - 1] : nullptr;
        if (c.action == 0)
            actor->action = [actor](NuvObservable<Message>* s) { s->RemoveObserver(actor); };
        else if (c.action == 1)
            actor->action = [before](NuvObservable<Message>* s) { s->RemoveObserver(before); };
        else
            actor->action = [&added](NuvObservable<Message>* s) { s->AddObserver(&added); };

        subject.Notify(Message{7});
        EXPECT_EQ(log, c.expected);
        // Four observers were registered: the addition makes five, either removal leaves three.
        EXPECT_EQ(subject.GetObserverCount(), c.action == 2 ? 5u : 3u);

        // The next pass sees the changed list, in registration order.
        log.clear();
        subject.Notify(Message{8});
        // One log line is written per call, so equal sizes mean that each registered entry was
        // notified once and no removed one was.
        EXPECT_EQ(log.size(), subject.GetObserverCount());
    }
}

TEST(NuvObservable, RemoveErasesOnlyTheFirstEntryAndIgnoresAbsentObservers) {
    std::vector<std::string> log;
    NuvObservable<Message> subject;
    RecordingObserver a(&log, "a"), b(&log, "b");
    subject.AddObserver(&a);
    subject.AddObserver(&b);
    subject.AddObserver(&a);
    // The list a, b, a loses its first entry and becomes b, a, which is the order the log shows.
    subject.RemoveObserver(&a);
    RecordingObserver stranger(&log, "x");
    subject.RemoveObserver(&stranger);
    subject.Notify(Message{1});
    EXPECT_EQ(log, (std::vector<std::string>{"b:1", "a:1"}));
}

// A framework whose stages answer as configured and that logs every call.
class TestFramework : public NuvFramework {
public:
    int initialiseResult = 1;
    int rendererResult = 1;
    int postResult = 1;
    std::vector<std::string> calls;
    NuvFlowControlManager* flow = nullptr;
    NuvTimeStep step{};

    int Initialise() override {
        calls.push_back("Initialise");
        // The base stage still runs, but its result is dropped so that the configured value is
        // what Start receives.
        NuvFramework::Initialise();
        return initialiseResult;
    }
    int InitialiseRenderer() override {
        calls.push_back("InitialiseRenderer");
        return rendererResult;
    }
    int PostInitialise() override {
        calls.push_back("PostInitialise");
        return postResult;
    }
    // flow has to be set before the first call, because it is used here without a check.
    void Tick() override {
        // update, late update (the switch), render
        flow->Update(step);
        flow->ProcessNodeChange(step);
        flow->Render();
    }
};

TEST(NuvFramework, StartAndPostStartFollowTheStageResults) {
    struct Case {
        int init, renderer, post;
        int startResult;
        bool rendererCalled;
        bool initialised;
    };
    // Initialise has to return exactly 1: with 2, Start returns 0 and the renderer stage is
    // skipped. The renderer stage fails only on 0, so 5 still gives 1. PostInitialise again needs
    // exactly 1, so 2 leaves the framework uninitialised.
    const Case cases[] = {
        {1, 1, 1, 1, true, true},  {1, 0, 1, 0, true, true}, {0, 1, 1, 0, false, true},
        {2, 1, 1, 0, false, true}, {1, 5, 1, 1, true, true}, {1, 1, 0, 1, true, false},
        {1, 1, 2, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.init << "," << c.renderer << "," << c.post);
        TestFramework fw;
        fw.initialiseResult = c.init;
        fw.rendererResult = c.renderer;
        fw.postResult = c.post;
        EXPECT_EQ(fw.Start(), c.startResult);
        EXPECT_EQ(std::find(fw.calls.begin(), fw.calls.end(), "InitialiseRenderer") != fw.calls.end(),
                  c.rendererCalled);
        // Start alone sets neither flag, whatever the stages returned; both are decided in
        // PostStart.
        EXPECT_FALSE(fw.IsInitialised());
        EXPECT_FALSE(fw.IsPostStarted());
        // PostStart returns 0 in all these cases and marks itself done even if its stage failed.
        // It does not depend on Start either: in the rows where Start gives 0, the framework still
        // ends up initialised.
        EXPECT_EQ(fw.PostStart(), 0);
        EXPECT_EQ(fw.IsInitialised(), c.initialised);
        EXPECT_TRUE(fw.IsPostStarted());
    }
}

TEST(NuvFramework, IsPublishedProcessWideForItsLifetime) {
    // Holds only if no earlier test in this process has left a framework alive.
    EXPECT_EQ(NuvFramework::GetGlobal(), nullptr);
    {
        NuvFramework fw;
        EXPECT_EQ(NuvFramework::GetGlobal(), &fw);
        EXPECT_EQ(fw.Initialise(), 1);
        EXPECT_EQ(fw.InitialiseRenderer(), 1);
        EXPECT_EQ(fw.PostInitialise(), 1);
    }
    EXPECT_EQ(NuvFramework::GetGlobal(), nullptr);
}

TEST(NuvFramework, DestructionReleasesTheGlobalResourceSetOnlyWhenInitialised) {
    // The result of PostInitialise decides whether the framework counts as initialised. With 0 the
    // resource set outlives it; with 1 the set is gone once the inner scope ends.
    for (int post : {0, 1}) {
        SCOPED_TRACE(post);
        NuvResourceSet::CreateGlobal(0, 16);
        ASSERT_NE(NuvResourceSet::GetGlobal(), nullptr);
        {
            TestFramework fw;
            fw.postResult = post;
            fw.Start();
            fw.PostStart();
        }
        EXPECT_EQ(NuvResourceSet::GetGlobal() == nullptr, post == 1);
        // Removes the set that survives the round with 0, so the next round starts without one.
        NuvResourceSet::DestroyGlobal();
    }
    NuvResourceSet::CreateGlobal(0, 16);
    NuvFramework fw;
    // An explicit Shutdown releases the set even though this framework was never started, and does
    // so before its destructor runs.
    fw.Shutdown();
    EXPECT_EQ(NuvResourceSet::GetGlobal(), nullptr);
}

class StateObserver : public NuvFrameworkObserver {
public:
    std::vector<std::pair<int, int>> seen;  // type, state (-1 for no data)
    void OnNotify(NuvObservable<NUV_FRAMEWORK_MESSAGE>* sender,
                  const NUV_FRAMEWORK_MESSAGE& message) override {
        EXPECT_EQ(sender, NuvFramework::GetGlobal());
        // The state is copied out during the call because the sender's pointer refers to a
        // variable that lives for only one loop step. A null pointer is stored as -1.
        seen.emplace_back(message.type, message.data ? *static_cast<int*>(message.data) : -1);
    }
};

TEST(NuvFramework, BroadcastsLifeCycleMessagesToObservers) {
    NuvFramework fw;
    StateObserver first, second;
    fw.AddObserver(&first);
    fw.AddObserver(&second);
    // Walks the enum values 1 to 4 in order, so each observer should hold the pairs (1,1) to
    // (1,4), with the message type first.
    for (int state = NUV_APPSTATE_WILL_ENTER_FOREGROUND; state <= NUV_APPSTATE_DID_BECOME_ACTIVE; ++state) {
        int value = state;
        fw.Notify(NUV_FRAMEWORK_MESSAGE{NUV_FRAMEWORK_MESSAGE_APPSTATE, &value});
    }
    fw.RemoveObserver(&second);
    fw.Notify(NUV_FRAMEWORK_MESSAGE{NUV_FRAMEWORK_MESSAGE_TERMINATE, nullptr});
    const std::vector<std::pair<int, int>> states = {{1, 1}, {1, 2}, {1, 3}, {1, 4}};
    EXPECT_EQ(second.seen, states);
    std::vector<std::pair<int, int>> all = states;
    // The terminate message has type 4 and no data. Only the first observer gets it, as the second
    // was removed before it was sent.
    all.emplace_back(4, -1);
    EXPECT_EQ(first.seen, all);
}

class SequenceNode : public NuvFlowNode {
public:
    SequenceNode(const char* name, std::vector<std::string>* log) : NuvFlowNode(name), m_log(log) {}
    void OnEnter() override {
        NuvFlowNode::OnEnter();
        m_log->push_back(std::string("enter ") + GetName().c_str());
    }
    void OnExit() override { m_log->push_back(std::string("exit ") + GetName().c_str()); }
    int Update(const NuvTimeStep& step) override {
        m_log->push_back(std::string("update ") + GetName().c_str());
        // The base result is passed on unchanged, so these nodes show the default behaviour;
        // rendering is logged too.
        return NuvFlowNode::Update(step);
    }
    void LateUpdate() override { m_log->push_back(std::string("late ") + GetName().c_str()); }
    void Render() override { m_log->push_back(std::string("render ") + GetName().c_str()); }

private:
    std::vector<std::string>* m_log;
};

TEST(NuvFramework, RunsFramesThatSwitchFlowNodesInTheLateUpdatePhase) {
    // Declared outside the inner scope so that the "exit menu" written while the manager is being
    // destroyed can still be checked.
    std::vector<std::string> log;
    TestFramework fw;
    {
        NuvFlowControlManager flow;
        // Points to a local of this scope, so Tick must not be called once the scope has ended.
        fw.flow = &flow;
        flow.AddNode(new SequenceNode("splash", &log));
        flow.AddNode(new SequenceNode("menu", &log));
        flow.AddNode(new SequenceNode("game", &log));

        ASSERT_EQ(fw.Start(), 1);
        fw.PostStart();
        ASSERT_TRUE(fw.IsInitialised());

        flow.SetActiveNode("splash");
        fw.Tick();
        // The first tick enters splash; this one is a steady frame, in which the node gets update,
        // late update and render.
        fw.Tick();
        flow.SetActiveNode("menu");
        fw.Tick();
        flow.SetActiveNode("game");
        flow.SetActiveNode("menu");  // the later request wins; "game" never enters
        fw.Tick();
        EXPECT_EQ(flow.GetActiveNode(), flow.FindNode("menu"));
        // One update on entry in frame 3 and one in frame 4. A second entry in frame 4 would also
        // show up in the log.
        EXPECT_EQ(flow.GetActiveNode()->GetUpdateCount(), 2);
    }
    const std::vector<std::string> expected = {// frame 1: nothing current during update and render
                                               "enter splash", "update splash", "render splash",
                                               // frame 2
                                               "update splash", "late splash", "render splash",
                                               // frame 3: switch to menu
                                               "update splash", "late splash", "exit splash", "enter menu",
                                               "update menu", "render menu",
                                               // frame 4: menu was requested again; no switch
                                               "update menu", "late menu", "render menu",
                                               // manager destroyed
                                               "exit menu"};
    EXPECT_EQ(log, expected);
}

}  // namespace
