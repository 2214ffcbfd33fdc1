// The framework resource fixture with "fs:" on the search path, a resource-set
// loader and a phase manager over it, and the loading node reading the
// profile through the access a test gives.
#pragma once

#include <string>
#include <vector>

#include "FrameworkResourceFixture.h"
#include "QirLoadingFlowNode.h"
#include "QirResourcePhaseManager.h"
#include "QirResourceSetLoader.h"

namespace fwtest {

class ResourcePhaseTest : public FrameworkResourceTest {
protected:
    // For the SetUp of a derived test: the base set-up, then the phases.
    void SetUpPhases(const QirLoadingProfileAccess& access) {
        FrameworkResourceTest::SetUp();
        NuvFileSystem::AddSearchPath("fs:");
        QirLoadingFlowNode::SetProfileAccess(access);
        phases = new QirResourcePhaseManager(&loader);
    }
    void TearDown() override {
        delete phases;
        phases = nullptr;
        QirLoadingFlowNode::SetProfileAccess(QirLoadingProfileAccess());
        FrameworkResourceTest::TearDown();
    }
    // The journal lines written since the journal was last emptied; empties it.
    static std::vector<std::string> Take() {
        std::vector<std::string> lines = Journal();
        Journal().clear();
        return lines;
    }

    QirResourceSetLoader loader;
    QirResourcePhaseManager* phases = nullptr;
};

}  // namespace fwtest
