// Tests over the built bundle: "fs" is the bundle beside the build, "tmp" a
// fresh folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"
#include "NuvStringPool.h"
#include "ZovTestSupport.h"

namespace zovtest {

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
        NuvFilePath::InitialisePool(256, 0);
        NuvLinuxFileSystemDriver* fs = new NuvLinuxFileSystemDriver(BundleDir());
        ASSERT_TRUE(NuvFileSystem::Mount("fs", fs));
        ASSERT_TRUE(NuvFileSystem::Mount("tmp", new NuvRelativeFileSystemDriver(fs, tmp.dir().c_str())));
    }
    void TearDown() override { NuvFileSystem::Shutdown(); }

    TempDir tmp{"bundle"};
};

}  // namespace zovtest
