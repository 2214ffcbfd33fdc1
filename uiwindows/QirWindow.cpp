/*
 * Deletes, shows and hides a window's node tree through its root node.
 */
#include "QirWindow.h"

#include "NuvUINode.h"

QirWindow::~QirWindow() {
    delete m_root;
}

void QirWindow::SetActive(bool active) {
    if (!m_root) return;
    m_root->SetEnabled(active);
    m_root->SetVisible(active);
    m_root->SetSelectable(true);
}
