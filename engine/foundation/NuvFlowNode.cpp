/*
 * Default node behaviour: count updates since entry and return 1, which lets ProcessNodeChange
 * follow a further request at once.
 */
#include "NuvFlowNode.h"

NuvFlowNode::NuvFlowNode(const char* name) : m_name(name ? name : "") {}

NuvFlowNode::~NuvFlowNode() {}

void NuvFlowNode::OnEnter() {
    m_updateCount = 0;
}

void NuvFlowNode::OnExit() {}

int NuvFlowNode::Update(const NuvTimeStep& /*step*/) {
    ++m_updateCount;
    return 1;
}

void NuvFlowNode::LateUpdate() {}

void NuvFlowNode::Render() {}
