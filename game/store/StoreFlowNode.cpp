#include "StoreFlowNode.h"

#include "NuvFlowControlManager.h"
#include "QirApplication.h"

StoreFlowNode::StoreFlowNode(const char* name) : NuvFlowNode(name) {}

StoreFlowNode::~StoreFlowNode() = default;

void StoreFlowNode::OnPayloadInstalled() {}

StoreFlowNode* GetActiveStoreFlowNode() {
    QirApplication* application = QirApplication::Get();
    if (!application || !application->m_flowControlManager) return nullptr;
    return NuvCast<StoreFlowNode>(application->m_flowControlManager->GetActiveNode());
}
