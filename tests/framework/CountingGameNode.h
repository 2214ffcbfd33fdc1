// A game flow node that records the pause and resume calls it receives.
#pragma once

#include <string>
#include <vector>

#include "QirGameFlowNode.h"

namespace fwtest {

class CountingNode : public QirGameFlowNode {
public:
    using QirGameFlowNode::QirGameFlowNode;
    void Pause() override { calls.push_back("pause"); }
    void Resume() override { calls.push_back("resume"); }
    std::vector<std::string> calls;
};

}  // namespace fwtest
