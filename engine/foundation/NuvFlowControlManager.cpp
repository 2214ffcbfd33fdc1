#include "NuvFlowControlManager.h"

#include "NuvFlowNode.h"
#include "NuvLog.h"

NuvFlowControlManager::NuvFlowControlManager() {}

NuvFlowControlManager::~NuvFlowControlManager() {
    if (m_current) m_current->OnExit();
    m_current = nullptr;
    m_requested = nullptr;
    m_previousRequested = nullptr;
    for (auto& entry : m_nodes) delete entry.second;
    m_nodes.clear();
}

bool NuvFlowControlManager::AddNode(NuvFlowNode* node) {
    if (!node) return false;
    NuvFlowNode*& slot = m_nodes[node->GetName()];
    NuvFlowNode* replaced = slot;
    slot = node;
    if (!replaced || replaced == node) return true;

    // The replaced node goes back to whoever registered it and may be deleted
    // at once, so nothing here may keep pointing at it. A request for it was a
    // request for the name and now means the new node; a current node that is
    // replaced is left, and the next switch enters its replacement.
    if (m_previousRequested == replaced) m_previousRequested = node;
    if (m_requested == replaced) m_requested = node;
    if (m_current == replaced) {
        m_current = nullptr;
        replaced->OnExit();
    }
    return true;
}

NuvFlowNode* NuvFlowControlManager::FindNode(const char* name) const {
    if (!name) return nullptr;
    auto it = m_nodes.find(NuvString(name));
    return it == m_nodes.end() ? nullptr : it->second;
}

bool NuvFlowControlManager::SetActiveNode(const char* name) {
    NuvFlowNode* node = FindNode(name);
    // The latest request wins, an unknown name included: it requests no node,
    // so a switch asked for earlier in the frame does not happen. The running
    // node stays, as the switch never enters a missing node.
    m_previousRequested = m_requested;
    m_requested = node;
    if (!node) {
        NuvLog(LOGCHANNEL_UI, LOGTYPE_ERROR, "NuvFlowControlManager::SetActiveNode() unknown node_id=%s",
               name ? name : "(null)");
        return false;
    }
    NuvLog(LOGCHANNEL_UI, LOGTYPE_INFO, "NuvFlowControlManager::SetActiveNode() node_id=%s", name);
    return true;
}

bool NuvFlowControlManager::Update(const NuvTimeStep& step) {
    if (m_current) m_current->Update(step);
    return true;
}

void NuvFlowControlManager::ProcessNodeChange(const NuvTimeStep& step) {
    if (m_current) m_current->LateUpdate();

    while (m_requested && m_requested != m_current) {
        if (m_current) m_current->OnExit();
        m_current = m_requested;
        m_current->OnEnter();
        if (m_current->Update(step) != 1) break;
    }
}

bool NuvFlowControlManager::Render() {
    if (m_current) m_current->Render();
    return true;
}
