// A game flow node that records the pause and resume calls it receives and
// counts its updates.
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
    int Update(const NuvTimeStep& step) override {
        ++updates;
        return QirGameFlowNode::Update(step);
    }
    std::vector<std::string> calls;
    int updates = 0;
};

}  // namespace fwtest
