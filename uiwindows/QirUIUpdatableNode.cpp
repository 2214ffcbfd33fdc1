#include "QirUIUpdatableNode.h"

#include "NuvHandleManager.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "QirWindowSystem.h"

QirUIUpdatableNode::QirUIUpdatableNode(NuvUINode* node) {
    QirWindowSystem* ui = QirWindowSystem::Get();
    m_handles = ui && ui->GetUIManager() ? ui->GetUIManager()->GetHandleTable() : nullptr;
    // A handle of another manager's table would name some other node here.
    if (node && m_handles && node->GetHandleManager() == m_handles) m_node = node->GetHandle();
}

NuvUINode* QirUIUpdatableNode::GetNode() const {
    return m_handles ? NuvCast<NuvUINode>(m_handles->Resolve(m_node)) : nullptr;
}
