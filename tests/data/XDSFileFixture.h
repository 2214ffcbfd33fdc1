// A mounted file tree for reading and converting XDS files: an empty "s"
// folder in the bundle, the XDS reader set up, read mode 1 put back afterwards.
#pragma once

#include <sys/stat.h>

#include "FileSystemFixture.h"
#include "NuvXDS.h"

namespace filetest {

class XDSMountedTree : public MountedTree {
protected:
    void SetUp() override {
        MountedTree::SetUp();
        mkdir((bundle + "/s").c_str(), 0755);
        NuvXDS::Initialise(0);
    }
    void TearDown() override {
        NuvXDS::SetReadMode(1);
        MountedTree::TearDown();
    }
};

}  // namespace filetest
