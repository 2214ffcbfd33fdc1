/*
 * Checks how a UI manager keeps a tree of nodes up to date: positions, draw lists, focus, handles
 * and lifetime. Setters on attached nodes only mark and queue work, and the sync pass then carries
 * out deferred changes, places parents before children and rebuilds the draw lists. Queues refer
 * to nodes by handle, so an entry whose node is gone no longer resolves and is skipped. Focus is a
 * chain from a root down through selected children, and selection and focus changes keep each
 * other in step. Most tests install the recording handler only after attaching, to leave the
 * initial events out of the record.
 */
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "ZovLogCapture.h"

using uitest::MakeNode;
using uitest::RecordingHandler;

namespace {

class UIManagerTest : public ::testing::Test {
protected:
    NuvUIManager manager{0, 8};
    RecordingHandler handler;
};

// root
//   a (selected)
//     a1 (selected)
//     a2
//   b
//     b1 (selected)
struct Tree {
    // The nodes are plain pointers and the struct has no destructor; a test that takes the root
    // out of the manager deletes it itself.
    NuvUINode* root = MakeNode("root", 640, 480);
    NuvUINode* a = MakeNode("a");
    NuvUINode* a1 = MakeNode("a1");
    NuvUINode* a2 = MakeNode("a2");
    NuvUINode* b = MakeNode("b");
    NuvUINode* b1 = MakeNode("b1");
    // No node is selected explicitly: the first child added becomes its parent's selected one. The
    // order of these calls therefore sets the initial focus chain of root, a, a1, which many tests
    // rely on.
    Tree() {
        root->AddChild(a);
        root->AddChild(b);
        a->AddChild(a1);
        a->AddChild(a2);
        b->AddChild(b1);
    }
};

// Turns nodes into names so that a failed comparison prints readable text instead of addresses. It
// reads every node, so the list must hold live ones only.
std::vector<std::string> Names(const NuvVector<NuvUINode*>& nodes) {
    std::vector<std::string> out;
    for (NuvUINode* n : nodes) out.push_back(n->GetNodeName().c_str());
    return out;
}

}  // namespace

TEST_F(UIManagerTest, SettersQueueOnceAndTheSyncPassPlacesParentsFirst) {
    NuvUINode* root = MakeNode("root", 200, 100);
    NuvUINode* child = MakeNode("child", 20, 10);
    root->AddChild(child);
    manager.AddRoot(root);
    manager.SyncUpdate();

    // Three changes before a pass make one queue entry: the node's pending flag stops it from
    // being queued again, and the pass uses the last value set.
    child->SetPosition({1, 0, 0});
    child->SetPosition({2, 0, 0});
    child->SetPosition({5, 6, 0});
    EXPECT_EQ(manager.GetQueuedCount(NuvUINode::UPDATE_POSITION), 1);
    EXPECT_EQ(child->GetAbsolutePosition().x, 0.0f);  // nothing computed yet

    // The parent moves too: the child follows in the same pass.
    root->SetPosition({100, 50, 0});
    manager.SyncUpdate();
    // The child's position adds to its parent's: 100 + 5 and 50 + 6. Had the child been placed
    // before the parent, it would have landed at 5 and 6.
    EXPECT_EQ(child->GetAbsolutePosition().x, 105.0f);
    EXPECT_EQ(child->GetAbsolutePosition().y, 56.0f);
    // The pass must clear the pending flags as well as the queues; a flag left set would keep
    // later changes from being queued.
    EXPECT_EQ(child->GetPendingUpdates(), 0u);
    for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(manager.GetQueuedCount(kind), 0);
}

// Without a manager there is no queue to join, so the setters store their values and leave no
// pending flag. A flag set now would block queueing once the node is attached.
TEST_F(UIManagerTest, UnattachedNodesQueueNothing) {
    NuvUINode node;
    node.SetPosition({3, 4, 0});
    node.SetAlpha(0.5f);
    EXPECT_EQ(node.GetPendingUpdates(), 0u);
    EXPECT_EQ(manager.GetQueuedCount(NuvUINode::UPDATE_POSITION), 0);
}

TEST_F(UIManagerTest, DeferredDestroyRemovesTheNodeAndSkipsItsQueuedUpdates) {
    NuvUINode* root = MakeNode("root", 100, 100);
    NuvUINode* child = MakeNode("child");
    root->AddChild(child);
    manager.AddRoot(root);
    manager.SyncUpdate();

    // Queues an update for a node that is about to go, so the pass meets the destruction and the
    // queued entry together.
    child->SetPosition({1, 1, 0});
    manager.DestroyNodeDeferred(child);
    EXPECT_EQ(root->GetNumChildren(), 1);  // stays until the next Update
    manager.SyncUpdate();
    EXPECT_EQ(root->GetNumChildren(), 0);
    // Only the root still holds a handle: the manager destroyed the child, and the test must not
    // delete it again.
    EXPECT_EQ(manager.GetHandleTable()->GetUsed(), 1);
}

TEST_F(UIManagerTest, StaleHandlesInTheQueuesAreSkipped) {
    NuvUINode* root = MakeNode("root");
    NuvUINode* child = MakeNode("child");
    root->AddChild(child);
    manager.AddRoot(root);
    child->SetAlpha(0.5f);
    // Copied before the removal, because detaching frees the handle and the old value could not be
    // read from the node afterwards.
    const uint32_t stale = child->GetHandle().m_Handle;
    root->RemoveChild(child);  // detached: its handle is freed
    EXPECT_EQ(manager.GetHandleTable()->Resolve(stale), nullptr);
    delete child;
    manager.SyncUpdate();  // must not touch the deleted child
    EXPECT_EQ(root->GetNumChildren(), 0);
}

TEST_F(UIManagerTest, FirstRootTakesTheFocusLaterRootsDoNot) {
    manager.SetEventHandler(&handler);
    Tree first;
    NuvUINode* second = MakeNode("second");
    manager.AddRoot(first.root);
    manager.AddRoot(second);
    EXPECT_EQ(manager.GetFocusNode(), first.root);
    EXPECT_EQ(Names(manager.GetFocusChain()), (std::vector<std::string>{"root", "a", "a1"}));
    // Notifications run from the root downwards, and the second root causes none.
    EXPECT_EQ(handler.With("gained"), (std::vector<std::string>{"gained root", "gained a", "gained a1"}));
    // Every attached node was announced once, pre-order.
    EXPECT_EQ(handler.With("create").size(), 7u);
}

TEST_F(UIManagerTest, MovingFocusBetweenBranchesNotifiesLostBeforeGained) {
    Tree t;
    manager.AddRoot(t.root);
    manager.SetEventHandler(&handler);
    // Naming b is enough: the chain goes on down through the selected children and ends at b1.
    manager.SetFocusNode(t.b, false);
    EXPECT_EQ(Names(manager.GetFocusChain()), (std::vector<std::string>{"root", "b", "b1"}));
    std::vector<std::string> focus;
    // Attachment, selection and focus all write to the same record, so only entries that start
    // with the two focus words are kept, in their order. The root is on both chains and appears in
    // neither list.
    for (const std::string& r : handler.records)
        if (r.rfind("lost", 0) == 0 || r.rfind("gained", 0) == 0) focus.push_back(r);
    EXPECT_EQ(focus, (std::vector<std::string>{"lost a", "lost a1", "gained b", "gained b1"}));
    // Moving the focus also rewrites the selection on the way, so the chain always matches what
    // each parent has selected.
    EXPECT_EQ(t.root->GetSelectedNode(), t.b);
    EXPECT_EQ(handler.With("selection"), (std::vector<std::string>{"selection root a->b"}));
}

TEST_F(UIManagerTest, FocusThroughAnUnselectableUnselectedNodeIsDropped) {
    Tree t;
    manager.AddRoot(t.root);
    manager.SetEventHandler(&handler);
    t.b->SetSelectable(false);  // neither selectable nor the root's selected child
    manager.SetFocusNode(t.b1, false);
    EXPECT_EQ(Names(manager.GetFocusChain()), (std::vector<std::string>{"root", "a", "a1"}));
    // The request is dropped as a whole, before any selection changes or events; it does not stop
    // halfway at the last node that could be reached.
    EXPECT_TRUE(handler.records.empty());
}

TEST_F(UIManagerTest, SelectingOnTheChainMovesFocusOffTheChainDoesNot) {
    Tree t;
    manager.AddRoot(t.root);
    // Node a is on the focus chain, so the end of the chain moves from a1 to a2 with its
    // selection.
    t.a->SelectNode(t.a2, false, false);
    EXPECT_EQ(Names(manager.GetFocusChain()), (std::vector<std::string>{"root", "a", "a2"}));
    NuvUINode* b2 = MakeNode("b2");
    t.b->AddChild(b2);
    // This changes only what b remembers. The choice shows later, when b itself joins the chain
    // and the focus goes down to b2 instead of b1.
    t.b->SelectNode(b2, false, false);  // b is off the chain
    EXPECT_EQ(Names(manager.GetFocusChain()), (std::vector<std::string>{"root", "a", "a2"}));
    // Selecting b on the root takes the chain to b's deepest selected descendant.
    t.root->SelectNode(t.b, false, false);
    EXPECT_EQ(Names(manager.GetFocusChain()), (std::vector<std::string>{"root", "b", "b2"}));
}

TEST_F(UIManagerTest, SelectByPathIsSilentOnlyAtTheFirstLevel) {
    Tree t;
    manager.AddRoot(t.root);
    manager.SetEventHandler(&handler);
    NuvUINode* b2 = MakeNode("b2");
    t.b->AddChild(b2);
    t.root->SelectByPath("b/b2", true);
    // The root's change from a to b is left out of the record; the step below it, inside b, is
    // still reported.
    EXPECT_EQ(handler.With("selection"), (std::vector<std::string>{"selection b b1->b2"}));
    EXPECT_EQ(Names(manager.GetFocusChain()), (std::vector<std::string>{"root", "b", "b2"}));
}

TEST_F(UIManagerTest, FindNodeByPath) {
    Tree t;
    t.root->SetNodeName("menu");
    manager.AddRoot(t.root);
    // A path starts with the root's own name and has to match in full. An unknown last part gives
    // null and not the deepest node found.
    EXPECT_EQ(manager.FindNode(""), nullptr);
    EXPECT_EQ(manager.FindNode("menu"), t.root);
    EXPECT_EQ(manager.FindNode("menu/a"), t.a);
    EXPECT_EQ(manager.FindNode("menu/a/a2"), t.a2);
    EXPECT_EQ(manager.FindNode("menu/x"), nullptr);
    EXPECT_EQ(manager.FindNode("other/a"), nullptr);
}

TEST_F(UIManagerTest, HiddenSubtreesLeaveTheDrawListAndLoseTheirMatrices) {
    Tree t;
    manager.AddRoot(t.root);
    manager.SyncUpdate();
    EXPECT_EQ(Names(manager.GetDrawList(0)), (std::vector<std::string>{"root", "a", "a1", "a2", "b", "b1"}));

    // Asking for the transform is what creates the matrix, so there is something to release once b
    // is hidden.
    t.b1->GetWorldTransform();
    ASSERT_TRUE(t.b1->HasWorldMatrix());
    // Hiding b is enough to take b1 off the list as well; b1's own visible flag is not touched.
    t.b->SetVisible(false);
    manager.SyncUpdate();
    EXPECT_EQ(Names(manager.GetDrawList(0)), (std::vector<std::string>{"root", "a", "a1", "a2"}));
    // No one asks for it any more: three ageing visits release it.
    for (int i = 0; i < 3 && t.b1->HasWorldMatrix(); ++i) manager.AgeWorldMatrices();
    EXPECT_FALSE(t.b1->HasWorldMatrix());

    // Shown again, and a child added later: both are listed after the next pass.
    t.b->SetVisible(true);
    // The new node comes right after its parent a2 and before b, because the list is built parent
    // first, one branch at a time.
    t.a2->AddChild(MakeNode("a21"));
    manager.SyncUpdate();
    EXPECT_EQ(Names(manager.GetDrawList(0)),
              (std::vector<std::string>{"root", "a", "a1", "a2", "a21", "b", "b1"}));
}

TEST_F(UIManagerTest, DrawGivesEveryListedNodeACountDownOrder) {
    struct Counting : NuvUINode {
        std::vector<int>* orders;
        // Keeps the order this node was given and passes a lower one back through the reference,
        // so in list order the three children record -1, -2 and -3.
        void Draw(NuvUIDrawArguments& a) override { orders->push_back(a.m_order--); }
    };
    std::vector<int> orders;
    NuvUINode* root = MakeNode("root");
    for (int i = 0; i < 3; ++i) {
        Counting* c = new Counting();
        c->orders = &orders;
        root->AddChild(c);
    }
    manager.AddRoot(root);
    manager.SyncUpdate();
    EXPECT_TRUE(manager.Draw(0));
    EXPECT_EQ(orders, (std::vector<int>{-1, -2, -3}));
}

// The draw lists are the sync pass's: showing or hiding a node queues
// nothing, and the draw that follows draws what the pass listed.
TEST_F(UIManagerTest, VisibilityChangesReachTheDrawListsAtTheNextSyncPass) {
    struct Counting : NuvUINode {
        int draws = 0;
        void Draw(NuvUIDrawArguments&) override { ++draws; }
    };
    NuvUINode* root = MakeNode("root");
    auto* shown = new Counting();
    auto* hidden = new Counting();
    hidden->SetVisible(false);
    root->AddChild(shown);
    root->AddChild(hidden);
    manager.AddRoot(root);
    manager.SyncUpdate();

    shown->SetVisible(false);
    hidden->SetVisible(true);
    EXPECT_EQ(hidden->GetPendingUpdates(), 0u);
    EXPECT_EQ(manager.GetQueuedCount(NuvUINode::UPDATE_POSITION), 0);
    manager.Draw(0);
    // The node hidden after the pass is still drawn once, and the one shown after it has to wait.
    // Both swap places only after the second pass.
    EXPECT_EQ(shown->draws, 1);
    EXPECT_EQ(hidden->draws, 0);

    manager.SyncUpdate();
    manager.Draw(0);
    EXPECT_EQ(shown->draws, 1);
    EXPECT_EQ(hidden->draws, 1);
}

TEST_F(UIManagerTest, NodesDeletedAfterTheSyncPassAreNotDrawn) {
    struct Counting : NuvUINode {
        // Points to a counter in the test, because the node is deleted before the count is read.
        int* draws;
        void Draw(NuvUIDrawArguments&) override { ++*draws; }
    };
    int draws = 0;
    NuvUINode* root = MakeNode("root");
    Counting* child = new Counting();
    child->draws = &draws;
    root->AddChild(child);
    manager.AddRoot(root);
    manager.SyncUpdate();
    // Taken out and deleted without another pass, so the draw list built above still dates from
    // when the child existed.
    root->RemoveChild(child);
    delete child;
    manager.Draw(0);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(manager.GetDrawList(0).size(), 1u);
}

TEST_F(UIManagerTest, DeferredRootsAndChildrenJoinAtTheNextUpdate) {
    NuvUINode* root = MakeNode("root", 100, 100);
    manager.AddRoot(root);
    NuvUINode* panel = MakeNode("panel", 10, 10);
    NuvUINode* overlay = MakeNode("overlay");
    manager.AddRootDeferred(root, panel);
    // A null parent means the node becomes a root of its own; with a parent given, as above, it
    // becomes that node's child.
    manager.AddRootDeferred(nullptr, overlay);
    EXPECT_EQ(root->GetNumChildren(), 0);
    manager.SyncUpdate();
    EXPECT_EQ(root->GetChildByIndex(0), panel);
    EXPECT_EQ(panel->GetManager(), &manager);
    // Stops the test if the overlay did not join, since the next line asks for the root at index
    // 1.
    ASSERT_EQ(manager.GetRootCount(), 2);
    EXPECT_EQ(manager.GetRoot(1), overlay);
}

TEST_F(UIManagerTest, RemoveNodeDropsTheFocusAndPendingEntries) {
    Tree t;
    manager.AddRoot(t.root);
    NuvUINode* late = MakeNode("late");
    manager.AddRootDeferred(t.root, late);
    // Removing a root gives it back to the caller, together with its children. It also cancels
    // deferred additions below it, which would otherwise attach to a tree the manager no longer
    // holds.
    manager.RemoveNode(t.root);
    EXPECT_TRUE(manager.GetFocusChain().empty());
    EXPECT_EQ(manager.GetRootCount(), 0);
    manager.Update();
    EXPECT_EQ(t.root->GetNumChildren(), 2);  // the pending child was dropped
    // The manager let go of this node without adding it anywhere, so the test has to free it along
    // with the tree.
    delete late;
    delete t.root;
}

TEST_F(UIManagerTest, DeletingAnAttachedNodeLeavesNoDanglingEntries) {
    manager.SetEventHandler(&handler);
    Tree t;
    manager.AddRoot(t.root);
    manager.SyncUpdate();
    t.a1->GetWorldTransform();
    // Starts the ageing walk and leaves it unfinished, so it still holds places inside the branch
    // deleted below.
    manager.AgeWorldMatrices();  // the ageing walk now holds entries inside a
    t.a1->SetAlpha(0.5f);
    delete t.a;  // on the focus chain, queued, and in the ageing walk
    EXPECT_EQ(t.root->GetNumChildren(), 1);
    // The selection becomes empty and does not move on to b, which is why the focus chain then
    // ends at the root.
    EXPECT_EQ(t.root->GetSelectedNode(), nullptr);
    EXPECT_EQ(Names(manager.GetFocusChain()), (std::vector<std::string>{"root"}));
    // Several rounds, so that both the queued alpha change and the remaining ageing entries come
    // up after their nodes are gone.
    for (int i = 0; i < 3; ++i) {
        manager.SyncUpdate();
        manager.AgeWorldMatrices();
    }
    // Left are root, b and b1; deleting a also freed the handles of a1 and a2.
    EXPECT_EQ(manager.GetHandleTable()->GetUsed(), 3);

    // A root deleted directly leaves the roots and the focus.
    delete t.root;
    EXPECT_EQ(manager.GetRootCount(), 0);
    EXPECT_TRUE(manager.GetFocusChain().empty());
    EXPECT_EQ(manager.GetHandleTable()->GetUsed(), 0);
    EXPECT_EQ(manager.GetLiveMatrixCount(), 0);
}

TEST_F(UIManagerTest, AttachingPastTheHandleTableIsRefusedWithALog) {
    // Created first, so the message logged by the refusal further down is caught.
    zovtest::LogCapture log;
    NuvUINode* root = MakeNode("root");
    const int capacity = (int)manager.GetHandleTable()->GetCapacity();
    // Starts at 1 because the root takes a handle too: capacity - 1 children and the root fill the
    // table exactly.
    for (int i = 1; i < capacity; ++i) root->AddChild(new NuvUINode());
    manager.AddRoot(root);
    EXPECT_EQ(manager.GetHandleTable()->GetUsed(), capacity);
    NuvUINode* extra = MakeNode("extra");
    root->AddChild(extra);
    EXPECT_EQ(extra->GetManager(), nullptr);
    extra->SetPosition({1, 1, 0});  // refused nodes queue nothing
    EXPECT_EQ(extra->GetPendingUpdates(), 0u);
    EXPECT_TRUE(log.Contains("not attached"));
    // The pass still has to run through a full tree with a refused node about.
    manager.SyncUpdate();
}

// Adding a child to the parent it already has detaches and attaches it again. Handles stored for
// that subtree go stale, and its nodes are announced anew.
TEST_F(UIManagerTest, AddingAnAttachedChildAgainReattachesIt) {
    Tree t;
    manager.AddRoot(t.root);
    manager.SetEventHandler(&handler);
    const uint32_t before = t.a->GetHandle().m_Handle;
    int added = 0;
    struct Counter {
        int* n;
        void On(NuvUINode*) { ++*n; }
    } counter{&added};
    t.root->OnChildAdded.AddMethod(&counter, &Counter::On);
    t.root->AddChild(t.a);
    EXPECT_EQ(t.root->GetChildByIndex(1), t.a);  // moved to the end
    EXPECT_NE(t.a->GetHandle().m_Handle, before);
    // The whole subtree is announced again, parent first; b and b1 were not touched.
    EXPECT_EQ(handler.With("create"), (std::vector<std::string>{"create a", "create a1", "create a2"}));
    // The parent reports one added child, not one for each node in the subtree.
    EXPECT_EQ(added, 1);
    // The counter is a local that ends before the fixture's manager does, so the node must not
    // keep pointing to it.
    t.root->OnChildAdded.RemoveMethod(&counter, &Counter::On);
}

// For code that needs final positions before the next pass. The result says whether there was
// nothing to do: true when the node was up to date, false when it had to be placed now.
TEST_F(UIManagerTest, ThePositionLauncherPlacesAPendingSubtreeAtOnce) {
    NuvUINode* root = MakeNode("root", 100, 100);
    NuvUINode* cell = MakeNode("cell", 10, 10);
    NuvUINode* label = MakeNode("label", 4, 4);
    cell->AddChild(label);
    root->AddChild(cell);
    manager.AddRoot(root);
    manager.SyncUpdate();
    EXPECT_TRUE(NuvUIPositionableUpdatePositionLauncherFunctor(cell));  // nothing pending

    cell->SetPosition({30, 40, 0});
    EXPECT_FALSE(NuvUIPositionableUpdatePositionLauncherFunctor(cell));
    // The label was not changed itself; it moves because placing the cell also places what lies
    // below it.
    EXPECT_FLOAT_EQ(label->GetAbsolutePosition().x, 30.0f);
    EXPECT_FLOAT_EQ(label->GetAbsolutePosition().y, 40.0f);
    // Placing the subtree early does not take it out of the queue, so the next pass still comes to
    // the cell.
    EXPECT_EQ(manager.GetQueuedCount(NuvUINode::UPDATE_POSITION), 1);  // still queued
}
