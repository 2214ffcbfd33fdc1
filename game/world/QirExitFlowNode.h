#pragma once
// The flow node that ends the application: entering it asks the
// application to exit.

#include "NuvFlowNode.h"

class QirExitFlowNode : public NuvFlowNode {
    NUV_RUNTIME_TYPE(QirExitFlowNode, NuvFlowNode)
public:
    explicit QirExitFlowNode(const char* name) : NuvFlowNode(name) {}
    ~QirExitFlowNode() override = default;

    // The base enter, then QirApplication::RequestExit (nothing without an application).
    void OnEnter() override;
    // Returns 1.
    int Update(const NuvTimeStep& step) override;
};
