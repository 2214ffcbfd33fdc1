/*
 * Requests the application's exit when the flow enters the node; updates do nothing more.
 */
#include "QirExitFlowNode.h"

#include "QirApplication.h"

void QirExitFlowNode::OnEnter() {
    NuvFlowNode::OnEnter();
    if (QirApplication* application = QirApplication::Get()) application->RequestExit();
}

int QirExitFlowNode::Update(const NuvTimeStep&) {
    return 1;
}
