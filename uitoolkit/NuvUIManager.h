#pragma once
// Owns the roots of the user interface and runs the deferred work of every
// node attached to it.
//
//     NuvUIManager ui(0, 8);
//     ui.SetEventHandler(&handler);          // borrowed
//     ui.AddRoot(root);                      // attaches the tree; first root gets focus
//     node->SetPosition({10, 20, 0});        // queues; nothing is computed yet
//     ui.SyncUpdate();                       // once per frame: performs the queues
//     ui.Draw(0);                            // every node of every draw list
//
// Queues hold node handles, never pointers, so a node deleted after it was
// queued is skipped. Lock order: the pending-roots lock, then the queue lock.
// The manager deletes its roots (and their trees) when it is destroyed.

#include <cstdint>

#include "NuvEvent.h"
#include "NuvHandleManager.h"
#include "NuvMath.h"
#include "NuvMutex.h"
#include "NuvString.h"
#include "NuvUIInheritRegistry.h"
#include "NuvUINode.h"
#include "NuvVector.h"

class INuvUIEventHandler;
class NuvUIPopulator;
struct NuvTimeStep;

// Node class of the manager's roots.
class NuvUIRootWindow : public NuvUINode {
    NUV_RUNTIME_TYPE(NuvUIRootWindow, NuvUINode)
};

class NuvUIManager {
public:
    static constexpr int kHandleIndexBits = 15;
    static constexpr int kHandleSerialBits = 15;
    static constexpr int kAgeingStepsPerPass = 500;

    NuvUIManager(int heap, int rootCapacity);
    virtual ~NuvUIManager();
    NuvUIManager(const NuvUIManager&) = delete;
    NuvUIManager& operator=(const NuvUIManager&) = delete;

    // Fired with (manager, node) when a node leaves the manager.
    NuvEvent<NuvUIManager*, NuvUINode*> OnNodeRemoved;
    // Fired once the focus chain changed (SetFocusNode, also a selection
    // change along the chain, or a focused node removed), after the nodes
    // were told; every change of the focused window passes here.
    NuvEvent<NuvUIManager*> OnFocusChainChanged;

    // Update of every visible node, roots first (nothing in the game calls it).
    virtual void UpdateNodes(const NuvTimeStep& step);
    // Deferred work, the three queues, draw lists, PrepareForRender, ageing.
    virtual void SyncUpdate();
    // Draws the draw lists as the last sync pass built them: a node shown,
    // hidden or added since then is drawn as listed then, one that left the
    // manager since then is not drawn (it may be deleted).
    virtual bool Draw(int32_t drawArgument);
    virtual bool DrawRootComponent(int32_t drawArgument, const NuvString& rootName);
    // True when a node of the draw lists covers the whole screen opaquely (as
    // last prepared for render): nothing drawn before the UI can show.
    bool CoversScreen();

    // kind: NuvUINode::UpdateKind. Queued once until the sync pass takes it.
    void QueueUpdate(int kind, NuvUINode* node);
    // Pending roots, populate requests and deferred destroys.
    void Update();
    // Each root's list: the root and every node whose ancestors are all
    // visible, visible itself, in pre-order.
    void BuildDrawLists();

    void AddRoot(NuvUINode* root);
    void AddRootDeferred(NuvUINode* parent, NuvUINode* node);
    // Takes the node off the focus chain, the queues, the roots and the pending
    // roots; neither detaches nor deletes it.
    void RemoveNode(NuvUINode* node);
    void DestroyNodeDeferred(NuvUINode* node);
    void QueuePopulate(NuvUIPopulator* populator, NuvUINode* node, uint32_t userValue);
    void AttachNode(NuvUINode* node);
    // Called by NuvUINode::SetManager. Attaching fails (logged) when the handle
    // table is full.
    bool OnNodeAttached(NuvUINode* node);
    void OnNodeDetached(NuvUINode* node);
    void RemoveQueuedNode(NuvUINode* node);

    void SetFocusNode(NuvUINode* node, bool silent);
    bool IsInFocusPath(const NuvUINode* node) const;
    NuvUINode* GetFocusNode() const { return m_focusChain.empty() ? nullptr : m_focusChain.front(); }
    const NuvVector<NuvUINode*>& GetFocusChain() const { return m_focusChain; }

    // "root/child/...": the root of that name, then GetChildByContext.
    NuvUINode* FindNode(const NuvString& path) const;

    NuvMatrix4* AllocWorldMatrix();
    void FreeWorldMatrix(NuvMatrix4* matrix);
    int GetLiveMatrixCount() const { return m_liveMatrices; }
    void AgeWorldMatrices();

    void DeleteAllRoots();

    void SetEventHandler(INuvUIEventHandler* handler) { m_eventHandler = handler; }
    INuvUIEventHandler* GetEventHandler() const { return m_eventHandler; }
    NuvUIInheritRegistry* GetInheritRegistry() { return &m_inheritRegistry; }
    NuvHandleManager* GetHandleTable() { return &m_handles; }

    int GetRootCount() const { return (int)m_roots.size(); }
    NuvUINode* GetRoot(int index) const { return m_roots[(size_t)index].m_root; }
    const NuvVector<NuvUINode*>& GetDrawList(int index) const { return m_roots[(size_t)index].m_drawList; }
    // Entries waiting in a deferred queue (kind: NuvUINode::UpdateKind).
    int GetQueuedCount(int kind) const { return (int)m_queues[kind].size(); }

    // The process-wide text system: the markup registry with the engine's
    // five plugins (COL, HSFT, PAGE, LSPAC, NBSP, in that order) and the
    // text renderer. The argument is not used.
    static void InitialiseTextSystem(void* argument);
    static void ShutdownTextSystem();

    // The process-wide UI controller listener, kept for the script library.
    // Nothing in the game sets one; the window system clears it when it is
    // destroyed, so it stays null.
    static void SetUIControllerListener(void* listener);
    static void* GetUIControllerListener();

private:
    struct RootEntry {
        NuvUINode* m_root = nullptr;
        NuvVector<NuvUINode*> m_drawList;
    };
    struct QueueEntry {
        uint32_t m_handle = 0;
        NuvHandleManager* m_table = nullptr;
    };
    struct PopulateEntry {
        NuvUIPopulator* m_populator = nullptr;
        NuvHandle m_handle;
        NuvHandleManager* m_table = nullptr;
        uint32_t m_userValue = 0;
    };
    struct PendingRoot {
        NuvUINode* m_node = nullptr;
        NuvUINode* m_parent = nullptr;
    };
    struct AgeingFrame {
        NuvUINode* m_node = nullptr;
        int m_nextChild = 0;
    };

    NuvUINode* Resolve(uint32_t handle, NuvHandleManager* table) const;
    void DrainQueue(int kind);
    void RemoveFromFocusChainFrom(size_t position);
    // SetFocusNode's work once the focus is known to change.
    void ApplyFocusNode(NuvUINode* node, bool silent);
    void AddToDrawList(NuvVector<NuvUINode*>& list, NuvUINode* node);
    void DrawRoot(RootEntry& entry, NuvUIDrawArguments& arguments);
    // Takes the nodes that left the manager since the lists were built out
    // of the lists.
    void DropLeftNodes();
    static void UpdateSubtree(NuvUINode* node, const NuvTimeStep& step);

    int m_heap;
    NuvVector<RootEntry> m_roots;
    NuvVector<NuvUINode*> m_focusChain;
    NuvVector<NuvUINode*> m_destroyList;
    NuvVector<PendingRoot> m_pendingRoots;
    NuvMutex m_pendingLock;
    NuvUIInheritRegistry m_inheritRegistry;
    NuvVector<QueueEntry> m_queues[3];
    NuvVector<QueueEntry> m_work;  // the entries a drain has taken out
    NuvMutex m_queueLock;
    INuvUIEventHandler* m_eventHandler = nullptr;
    NuvVector<PopulateEntry> m_populates;
    NuvHandleManager m_handles;
    int m_matrixHeap;
    int m_liveMatrices = 0;
    int m_ageingRoot = 0;
    NuvVector<NuvUINode*> m_leftSinceBuild;  // detached since the draw lists were built
    NuvVector<AgeingFrame> m_ageingStack;
};
