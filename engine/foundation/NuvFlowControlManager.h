#pragma once

#include "NuvMap.h"
#include "NuvString.h"

class NuvFlowNode;
struct NuvTimeStep;

// Owns the application's flow nodes and switches between them once per frame.
// A request only records the node; the switch happens in ProcessNodeChange.
class NuvFlowControlManager {
public:
    NuvFlowControlManager();
    virtual ~NuvFlowControlManager();

    NuvFlowControlManager(const NuvFlowControlManager&) = delete;
    NuvFlowControlManager& operator=(const NuvFlowControlManager&) = delete;

    // Stores (and takes ownership of) the node under its name. A node already
    // stored under that name is replaced and handed back to nobody: the caller
    // that registered it keeps it. A pending request for the replaced node then
    // names the new one; a replaced current node is exited, and the switch
    // enters the new node at the next ProcessNodeChange. Returns true.
    bool AddNode(NuvFlowNode* node);
    NuvFlowNode* FindNode(const char* name) const;
    NuvFlowNode* GetActiveNode() const { return m_current; }
    NuvFlowNode* GetRequestedNode() const { return m_requested; }
    NuvFlowNode* GetPreviousRequestedNode() const { return m_previousRequested; }

    // Requests a switch to the named node at the next ProcessNodeChange; the
    // request it replaces becomes the previous request. An unregistered name
    // is reported, requests no node (an earlier request of the frame is
    // dropped, the current node stays) and returns false.
    bool SetActiveNode(const char* name);

    // Update phase: the current node's Update. Returns true.
    bool Update(const NuvTimeStep& step);
    // Late-update phase: the current node's LateUpdate, then any pending switch.
    void ProcessNodeChange(const NuvTimeStep& step);
    // Render phase: the current node's Render. Returns true.
    bool Render();

private:
    NuvMap<NuvString, NuvFlowNode*> m_nodes;  // byte-wise name order
    NuvFlowNode* m_current = nullptr;
    NuvFlowNode* m_requested = nullptr;
    NuvFlowNode* m_previousRequested = nullptr;
};
