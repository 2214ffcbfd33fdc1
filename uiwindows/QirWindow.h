#pragma once
// One screen: the root node of a window resource's tree, shown and hidden as
// a whole by the window system.
//
//     QirWindow* window = new QirWindow(root);   // owns root from now on
//     window->SetActive(false);                  // hidden, disabled, still selectable

#include "NuvObject.h"

class NuvUINode;

class QirWindow : public NuvObject {
    NUV_RUNTIME_TYPE(QirWindow, NuvObject)
public:
    explicit QirWindow(NuvUINode* root) : m_root(root) {}
    // Deletes the root node (and its tree).
    ~QirWindow() override;
    QirWindow(const QirWindow&) = delete;
    QirWindow& operator=(const QirWindow&) = delete;

    NuvUINode* GetRootNode() const { return m_root; }
    // Sets the root's enabled and visible flags to active; its selectable
    // flag is always set.
    void SetActive(bool active);

private:
    NuvUINode* m_root;
};
