#pragma once
// Base of small per-frame helpers that game screens attach to one node (a
// countdown text, say). The window system owns them once they are handed over
// with QirWindowSystem::AddUpdatableNode, ticks each while its node exists
// and deletes it in the first frame after the node is gone.
//
//     class Countdown : public QirUIUpdatableNode {
//         using QirUIUpdatableNode::QirUIUpdatableNode;
//         void Update(const NuvTimeStep& step) override { ... GetNode() ... }
//     };
//     windowSystem->AddUpdatableNode(new Countdown(label));
//
// The node is held by weak handle in the window system's UI manager.

#include "NuvObject.h"

class NuvHandleManager;
class NuvUINode;
struct NuvTimeStep;

class QirUIUpdatableNode {
public:
    // node is borrowed; without a window system or a handle, GetNode is null.
    explicit QirUIUpdatableNode(NuvUINode* node);
    virtual ~QirUIUpdatableNode() = default;
    QirUIUpdatableNode(const QirUIUpdatableNode&) = delete;
    QirUIUpdatableNode& operator=(const QirUIUpdatableNode&) = delete;

    virtual void Update(const NuvTimeStep& step) = 0;

    // The node, or null once it was destroyed.
    NuvUINode* GetNode() const;
    bool IsValid() const { return GetNode() != nullptr; }

private:
    NuvHandleManager* m_handles = nullptr;  // the window system's UI manager's
    NuvHandle m_node;
};
