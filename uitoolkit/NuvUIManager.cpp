/*
 * Keeps the node trees of a user interface and carries them from attachment to drawing. Changes
 * asked for during a frame are mostly recorded first; SyncUpdate applies structural changes,
 * drains the dimensions, position and colour queues, and builds the draw lists that Draw walks
 * later. Nodes report back through OnNodeAttached and OnNodeDetached, which register and release
 * the handle the queues depend on. The focus chain is separate state: a path from the topmost
 * ancestor down to the deepest selected node.
 */
#include "NuvUIManager.h"

#include <algorithm>
#include <new>

#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvTextFormatter.h"
#include "NuvTextFormattingPlugins.h"
#include "NuvTextRenderer.h"
#include "NuvUIPopulator.h"
#include "NuvUITypeRegistration.h"

namespace {
// Memory tag of world-matrix allocation.
constexpr int32_t kMatrixTag = 4;

void* g_controllerListener = nullptr;

template <class F>
void PreOrder(NuvUINode* node, F&& visit) {
    visit(node);
    for (size_t i = 0; i < node->GetChildren().size(); ++i) PreOrder(node->GetChildren()[i], visit);
}
}  // namespace

NuvUIManager::NuvUIManager(int heap, int rootCapacity)
    : OnNodeRemoved(heap),
      m_heap(heap),
      m_roots(heap),
      m_focusChain(heap),
      m_destroyList(heap),
      m_pendingRoots(heap),
      m_queues{NuvVector<QueueEntry>(heap), NuvVector<QueueEntry>(heap), NuvVector<QueueEntry>(heap)},
      m_work(heap),
      m_populates(heap),
      m_handles(kHandleIndexBits, kHandleSerialBits),
      m_matrixHeap(heap),
      m_leftSinceBuild(heap),
      m_ageingStack(heap) {
    if (rootCapacity > 0) m_roots.reserve((size_t)rootCapacity);
    m_inheritRegistry.RegisterBuiltIns();
}

// This has to happen in the destructor body: nodes that detach while being deleted reach
// OnNodeDetached, which still needs the handle table, the queues and the event.
NuvUIManager::~NuvUIManager() {
    DeleteAllRoots();
}

NuvUINode* NuvUIManager::Resolve(uint32_t handle, NuvHandleManager* table) const {
    if (!handle || !table) return nullptr;
    return static_cast<NuvUINode*>(table->Resolve(handle));
}

// ---------------------------------------------------------------------------
// Deferred updates

void NuvUIManager::QueueUpdate(int kind, NuvUINode* node) {
    if (!node || kind < 0 || kind > 2) return;
    const uint32_t handle = node->GetHandle().m_Handle;
    // A node without a handle is turned away, but nothing is lost: OnNodeAttached queues all three
    // kinds once the node is registered.
    if (!handle) return;
    const uint32_t bit = 1u << kind;
    NuvMutexLock lock(m_queueLock);
    if (node->GetPendingUpdates() & bit) return;
    m_queues[kind].push_back(QueueEntry{handle, &m_handles});
    node->SetPendingBits(bit);
}

// Works level by level: a batch is swapped out, its live nodes are updated and their children
// queued for the next batch. A root with two children of three children each takes batches of 1, 2
// and 6 nodes. The lock is released while nodes run because QueueUpdate takes it again. m_work is
// shared, so a drain must not be started from inside another.
void NuvUIManager::DrainQueue(int kind) {
    const uint32_t bit = 1u << kind;
    m_queueLock.Lock();
    while (!m_queues[kind].empty()) {
        m_work.clear();
        m_work.swap(m_queues[kind]);
        m_queueLock.Unlock();
        for (size_t i = 0; i < m_work.size(); ++i) {
            NuvUINode* node = Resolve(m_work[i].m_handle, m_work[i].m_table);
            if (!node) continue;
            switch (kind) {
                case NuvUINode::UPDATE_DIMENSIONS:
                    node->UpdateDimensions(&m_inheritRegistry);
                    break;
                case NuvUINode::UPDATE_POSITION:
                    node->UpdatePosition(true);
                    break;
                default:
                    node->UpdateColour();
                    break;
            }
            for (size_t c = 0; c < node->GetChildren().size(); ++c) QueueUpdate(kind, node->GetChildren()[c]);
            // Cleared last, so a node that queues itself for the same kind while updating is
            // ignored. A child waiting later in the same batch refuses its parent's request but
            // still runs after the parent; a child that ran earlier has a clear bit and runs again
            // in the next batch, with the parent's new values.
            node->ClearPendingBits(bit);
        }
        m_queueLock.Lock();
    }
    m_queueLock.Unlock();
}

// The order matters: Update comes first so that newly added nodes are in the queues about to be
// drained, and the lists are built after the drains so that PrepareForRender reaches the nodes
// visible at that point.
void NuvUIManager::SyncUpdate() {
    Update();
    DrainQueue(NuvUINode::UPDATE_DIMENSIONS);
    DrainQueue(NuvUINode::UPDATE_POSITION);
    DrainQueue(NuvUINode::UPDATE_COLOUR);
    BuildDrawLists();
    for (RootEntry& entry : m_roots)
        for (size_t i = 0; i < entry.m_drawList.size(); ++i) entry.m_drawList[i]->PrepareForRender();
    AgeWorldMatrices();
}

void NuvUIManager::Update() {
    NuvMutexLock lock(m_pendingLock);

    NuvVector<PendingRoot> pending(m_heap);
    pending.swap(m_pendingRoots);
    for (const PendingRoot& p : pending) {
        if (p.m_parent)
            p.m_parent->AddChild(p.m_node);
        else
            AddRoot(p.m_node);
        QueueUpdate(NuvUINode::UPDATE_COLOUR, p.m_node);
        QueueUpdate(NuvUINode::UPDATE_DIMENSIONS, p.m_node);
        QueueUpdate(NuvUINode::UPDATE_POSITION, p.m_node);
    }

    NuvVector<PopulateEntry> populates(m_heap);
    // A request made from inside Refresh lands in the emptied m_populates and waits for the next
    // Update, so a populator that asks again cannot keep this loop running.
    populates.swap(m_populates);
    for (const PopulateEntry& entry : populates) {
        if (!entry.m_handle.m_Handle || !entry.m_table) continue;
        // A node that died since the request has nothing left to populate.
        NuvUINode* node = Resolve(entry.m_handle.m_Handle, entry.m_table);
        if (node) entry.m_populator->Refresh(node, entry.m_userValue);
    }

    // Deleting a node can detach others, and OnNodeDetached erases those from this same list.
    // Taking the front afresh each time avoids iterators that such an erase would invalidate.
    while (!m_destroyList.empty()) {
        NuvUINode* node = m_destroyList.front();
        m_destroyList.erase(m_destroyList.begin());
        if (node->GetParent()) node->GetParent()->RemoveChild(node);
        RemoveQueuedNode(node);
        delete node;
    }
}

void NuvUIManager::UpdateSubtree(NuvUINode* node, const NuvTimeStep& step) {
    if (!node->IsVisible()) return;
    node->Update(step);
    for (size_t i = 0; i < node->GetChildren().size(); ++i) UpdateSubtree(node->GetChildren()[i], step);
}

void NuvUIManager::UpdateNodes(const NuvTimeStep& step) {
    for (size_t i = 0; i < m_roots.size(); ++i) UpdateSubtree(m_roots[i].m_root, step);
}

// ---------------------------------------------------------------------------
// Draw lists

void NuvUIManager::AddToDrawList(NuvVector<NuvUINode*>& list, NuvUINode* node) {
    if (!node->IsVisible()) return;
    list.push_back(node);
    for (size_t i = 0; i < node->GetChildren().size(); ++i) AddToDrawList(list, node->GetChildren()[i]);
}

void NuvUIManager::BuildDrawLists() {
    m_leftSinceBuild.clear();
    for (RootEntry& entry : m_roots) {
        entry.m_drawList.clear();
        AddToDrawList(entry.m_drawList, entry.m_root);
    }
}

void NuvUIManager::DrawRoot(RootEntry& entry, NuvUIDrawArguments& arguments) {
    for (size_t i = 0; i < entry.m_drawList.size(); ++i) entry.m_drawList[i]->Draw(arguments);
}

// Compares addresses only and never looks inside a listed pointer, because the node behind it may
// already be deleted. The callers therefore run this before they touch a list entry; sorting
// serves the binary search.
void NuvUIManager::DropLeftNodes() {
    if (m_leftSinceBuild.empty()) return;
    std::sort(m_leftSinceBuild.begin(), m_leftSinceBuild.end());
    for (RootEntry& entry : m_roots) {
        NuvVector<NuvUINode*>& list = entry.m_drawList;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](NuvUINode* node) {
                                      return std::binary_search(m_leftSinceBuild.begin(),
                                                                m_leftSinceBuild.end(), node);
                                  }),
                   list.end());
    }
    m_leftSinceBuild.clear();
}

bool NuvUIManager::Draw(int32_t drawArgument) {
    DropLeftNodes();
    NuvUIDrawArguments arguments{drawArgument, -1};
    for (size_t i = 0; i < m_roots.size(); ++i) DrawRoot(m_roots[i], arguments);
    return true;
}

bool NuvUIManager::CoversScreen() {
    DropLeftNodes();
    for (const RootEntry& entry : m_roots)
        for (size_t i = 0; i < entry.m_drawList.size(); ++i)
            if (entry.m_drawList[i]->CoversScreen()) return true;
    return false;
}

bool NuvUIManager::DrawRootComponent(int32_t drawArgument, const NuvString& rootName) {
    DropLeftNodes();
    NuvUIDrawArguments arguments{drawArgument, -1};
    for (size_t i = 0; i < m_roots.size(); ++i) {
        // Every root of that name is drawn, not just the first, and the result is true even
        // without a match.
        if (m_roots[i].m_root->GetNodeName() == rootName) DrawRoot(m_roots[i], arguments);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Roots and attachment

void NuvUIManager::AddRoot(NuvUINode* root) {
    if (!root) return;
    m_roots.push_back(RootEntry{root, NuvVector<NuvUINode*>(m_heap)});
    AttachNode(root);
    // A root that cannot take the focus leaves the chain empty, so the next root added is offered
    // it in turn.
    if (m_focusChain.empty()) SetFocusNode(root, false);
    QueueUpdate(NuvUINode::UPDATE_COLOUR, root);
    QueueUpdate(NuvUINode::UPDATE_DIMENSIONS, root);
    QueueUpdate(NuvUINode::UPDATE_POSITION, root);
}

void NuvUIManager::AddRootDeferred(NuvUINode* parent, NuvUINode* node) {
    if (!node) return;
    NuvMutexLock lock(m_pendingLock);
    m_pendingRoots.push_back(PendingRoot{node, parent});
}

void NuvUIManager::RemoveNode(NuvUINode* node) {
    if (!node) return;
    NuvMutexLock lock(m_pendingLock);
    if (IsInFocusPath(node)) SetFocusNode(nullptr, false);
    RemoveQueuedNode(node);
    for (size_t i = 0; i < m_roots.size(); ++i) {
        if (m_roots[i].m_root == node) {
            m_roots.erase(m_roots.begin() + (std::ptrdiff_t)i);
            break;
        }
    }
    m_pendingRoots.erase(
        std::remove_if(m_pendingRoots.begin(), m_pendingRoots.end(),
                       [node](const PendingRoot& p) { return p.m_node == node || p.m_parent == node; }),
        m_pendingRoots.end());
}

void NuvUIManager::DestroyNodeDeferred(NuvUINode* node) {
    if (node) m_destroyList.push_back(node);
}

void NuvUIManager::QueuePopulate(NuvUIPopulator* populator, NuvUINode* node, uint32_t userValue) {
    if (!populator || !node) return;
    // A repeated request is dropped and the first user value stays. Comparing through the handle
    // keeps the entry of a deleted node from matching a new node at the same address.
    for (const PopulateEntry& entry : m_populates) {
        if (entry.m_populator == populator && Resolve(entry.m_handle.m_Handle, entry.m_table) == node) return;
    }
    m_populates.push_back(PopulateEntry{populator, node->GetHandle(), &m_handles, userValue});
}

void NuvUIManager::AttachNode(NuvUINode* node) {
    if (!node) return;
    // Two passes, so that OnCreate finds the whole tree already processed, children included. The
    // manager check in the second pass leaves out nodes that did not end up attached here.
    PreOrder(node, [this](NuvUINode* n) { n->SetManager(this, true); });
    if (!m_eventHandler) return;
    PreOrder(node, [this](NuvUINode* n) {
        if (n->GetManager() == this) m_eventHandler->OnCreate(n);
    });
}

bool NuvUIManager::OnNodeAttached(NuvUINode* node) {
    const NuvHandle handle = m_handles.Register(node, NuvHandleManager::kAnyIndex);
    if (!handle.IsValid()) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR,
               "NuvUIManager: node '%s' not attached, all %d node handles are in use",
               node->GetNodeName().c_str(), m_handles.GetUsed());
        return false;
    }
    // Registration has to come first, since QueueUpdate ignores a node without a handle.
    QueueUpdate(NuvUINode::UPDATE_COLOUR, node);
    QueueUpdate(NuvUINode::UPDATE_DIMENSIONS, node);
    QueueUpdate(NuvUINode::UPDATE_POSITION, node);
    return true;
}

void NuvUIManager::OnNodeDetached(NuvUINode* node) {
    OnNodeRemoved.Fire(this, node);
    // The node may be deleted before the next sync pass rebuilds the lists.
    m_leftSinceBuild.push_back(node);
    // Queue entries are matched by the handle, so they go before it is freed.
    RemoveQueuedNode(node);
    m_handles.Unregister(node);
    m_destroyList.erase(std::remove(m_destroyList.begin(), m_destroyList.end(), node), m_destroyList.end());
}

void NuvUIManager::RemoveQueuedNode(NuvUINode* node) {
    if (!node) return;
    NuvMutexLock lock(m_queueLock);
    // Frames above the node's own belong to its descendants, so the stack is cut from its frame
    // upwards: with root, panel and button stacked, removing panel leaves only root.
    for (size_t i = 0; i < m_ageingStack.size(); ++i) {
        if (m_ageingStack[i].m_node == node) {
            m_ageingStack.resize(i);
            break;
        }
    }
    const uint32_t handle = node->GetHandle().m_Handle;
    // Entries that a running drain has moved to m_work are not searched; once the handle is
    // unregistered they no longer resolve and are passed over.
    if (handle) {
        for (NuvVector<QueueEntry>& queue : m_queues) {
            queue.erase(std::remove_if(queue.begin(), queue.end(),
                                       [handle](const QueueEntry& e) { return e.m_handle == handle; }),
                        queue.end());
        }
    }
    // Mask 7 is 1 + 2 + 4, the bits of the three kinds. A bit left set without a queue entry would
    // make QueueUpdate refuse the node.
    node->ClearPendingBits(7u);
}

void NuvUIManager::DeleteAllRoots() {
    NuvVector<RootEntry> roots(m_heap);
    roots.swap(m_roots);
    // The trees go without focus notifications: the handler may already be gone.
    m_focusChain.clear();
    m_ageingStack.clear();
    for (RootEntry& entry : roots) delete entry.m_root;
}

// ---------------------------------------------------------------------------
// Focus

bool NuvUIManager::IsInFocusPath(const NuvUINode* node) const {
    return node && std::find(m_focusChain.begin(), m_focusChain.end(), node) != m_focusChain.end();
}

// Returns early if the node is in the chain and every link below it still matches the current
// selections. With root, menu, play as the chain, focusing menu does nothing while menu selects
// play and play selects nothing; if menu now selects quit, the chain is built anew.
void NuvUIManager::SetFocusNode(NuvUINode* node, bool silent) {
    if (node) {
        auto it = std::find(m_focusChain.begin(), m_focusChain.end(), node);
        if (it != m_focusChain.end()) {
            bool unchanged = true;
            for (auto i = it; i != m_focusChain.end() && unchanged; ++i) {
                NuvUINode* next = (i + 1 != m_focusChain.end()) ? *(i + 1) : nullptr;
                unchanged = (*i)->GetSelectedNode() == next;
            }
            if (unchanged) return;
        }
    }

    const NuvVector<NuvUINode*> before = m_focusChain;
    ApplyFocusNode(node, silent);
    if (m_focusChain != before) OnFocusChainChanged.Fire(this);
}

// Builds the wanted chain from the deepest selected descendant up to the topmost ancestor, then
// turns the old chain into it. A node that is neither selectable nor its parent's selection ends
// the attempt before anything has changed, so the old focus stays. A null node gives an empty
// chain, which clears the focus.
void NuvUIManager::ApplyFocusNode(NuvUINode* node, bool silent) {
    NuvVector<NuvUINode*> chain(m_heap);
    if (node) {
        NuvUINode* deepest = node;
        while (deepest->GetSelectedNode()) deepest = deepest->GetSelectedNode();
        for (NuvUINode* n = deepest; n; n = n->GetParent()) {
            const bool selectedByParent = n->GetParent() && n->GetParent()->GetSelectedNode() == n;
            if (!n->IsSelectable() && !selectedByParent) return;  // no chain can pass here
            chain.insert(chain.begin(), n);
        }
    }

    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->SelectNode(chain[i + 1], silent, true);

    // Nodes shared from the top are not notified. Going from root, menu, play to root, options,
    // sound, common is 1: menu and play lose the focus, then options and sound gain it.
    size_t common = 0;
    while (common < m_focusChain.size() && common < chain.size() && m_focusChain[common] == chain[common])
        ++common;
    if (common < m_focusChain.size()) {
        NuvVector<NuvUINode*> lost(m_heap);
        lost.assign(m_focusChain.begin() + (std::ptrdiff_t)common, m_focusChain.end());
        for (NuvUINode* n : lost) n->OnFocusChanged(false, false);
        // A focus handler may have moved the focus meanwhile; only what is
        // still there from that position on goes.
        if (m_focusChain.size() > common) m_focusChain.resize(common);
    }
    // Starts at the current length, not at common, so that the shared part is put back too if a
    // handler emptied the chain.
    for (size_t i = m_focusChain.size(); i < chain.size(); ++i) m_focusChain.push_back(chain[i]);
    for (size_t i = common; i < chain.size(); ++i) {
        // A handler has moved the focus again, so the remaining nodes must not be told that they
        // gained it.
        if (m_focusChain.size() != chain.size() ||
            !std::equal(chain.begin(), chain.end(), m_focusChain.begin()))
            break;
        chain[i]->OnFocusChanged(true, false);
    }
}

// ---------------------------------------------------------------------------
// Paths

NuvUINode* NuvUIManager::FindNode(const NuvString& path) const {
    if (path.empty()) return nullptr;
    const NuvUIPathParts parts = NuvUISplitPath(path);
    for (const RootEntry& entry : m_roots) {
        // The first root of that name decides: if the rest of the path finds nothing below it, a
        // later root with the same name is not tried.
        if (entry.m_root->GetNodeName() == parts.m_head)
            return parts.m_index >= 0 ? entry.m_root->GetChildByContext(parts.m_rest) : entry.m_root;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// World matrices

NuvMatrix4* NuvUIManager::AllocWorldMatrix() {
    NuvMemScopedTag tag(kMatrixTag);
    void* block = NuvMemAlloc(sizeof(NuvMatrix4), m_matrixHeap);
    if (!block) return nullptr;
    ++m_liveMatrices;
    return new (block) NuvMatrix4();
}

void NuvUIManager::FreeWorldMatrix(NuvMatrix4* matrix) {
    if (!matrix) return;
    NuvMemFree(matrix);
    --m_liveMatrices;
}

// Walks the trees children first, a bounded number of steps per call, and resumes from
// m_ageingStack next time. A popped frame goes back with its next child index, beneath a frame for
// the current child, until no child is left and the node is aged. A tree of N nodes takes 2N - 1
// steps: a parent with two leaves takes 5, and 500 steps suffice for 250 nodes.
void NuvUIManager::AgeWorldMatrices() {
    for (int step = 0; step < kAgeingStepsPerPass; ++step) {
        if (m_ageingStack.empty()) {
            if (m_roots.empty()) return;
            if (m_ageingRoot >= (int)m_roots.size()) m_ageingRoot = 0;
            m_ageingStack.push_back(AgeingFrame{m_roots[(size_t)m_ageingRoot].m_root, 0});
            ++m_ageingRoot;
        }
        AgeingFrame frame = m_ageingStack.back();
        m_ageingStack.pop_back();
        if (frame.m_nextChild < frame.m_node->GetNumChildren()) {
            m_ageingStack.push_back(AgeingFrame{frame.m_node, frame.m_nextChild + 1});
            m_ageingStack.push_back(AgeingFrame{frame.m_node->GetChildByIndex(frame.m_nextChild), 0});
        } else {
            frame.m_node->AgeWorldMatrix();
        }
    }
}

// ---------------------------------------------------------------------------

void NuvUIManager::SetUIControllerListener(void* listener) {
    g_controllerListener = listener;
}

void* NuvUIManager::GetUIControllerListener() {
    return g_controllerListener;
}

// The formatter must exist before the plugins are registered, as they go into the instance Get
// returns.
void NuvUIManager::InitialiseTextSystem(void*) {
    NuvTextFormatter::Create(0);
    NuvTextRegisterEnginePlugins(NuvTextFormatter::Get());
    NuvTextRenderer::Create();
}

void NuvUIManager::ShutdownTextSystem() {
    NuvTextFormatter::Destroy();
    NuvTextRenderer::Destroy();
}
