// Shared set-up for the file tests: a temporary tree mounted as "fs"
// (bundle), "storage" (documents) and "cache" (caches).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvLog.h"
#include "NuvRelativeFileSystemDriver.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

namespace filetest {

// Gives each test its own directory tree on disk and mounts it under three names. SetUp makes the
// folders, prepares the path pool, starts the asynchronous reader and only then mounts; both
// relative drivers are built on the bundle driver, which therefore has to exist first. TearDown
// shuts the file system down and then returns to the saved working directory. The text helpers
// work on real paths and bypass the mounts.
inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool PathExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return lstat(path.c_str(), &st) == 0;
}

using zovtest::LogCapture;

class MountedTree : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        // Has to be read before the folder driver is created, because that driver moves the
        // process into its root.
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        m_savedCwd = cwd;
        bundle = m_tmp.path() + "/bundle";
        docs = m_tmp.path() + "/docs";
        caches = m_tmp.path() + "/caches";
        for (const std::string& dir : {bundle, docs, caches}) {
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        }
        NuvFilePath::InitialisePool(256, 0);
        ASSERT_TRUE(NuvFileSystem::StartAsyncRead());
        fs = new NuvLinuxFileSystemDriver(bundle.c_str());
        ASSERT_TRUE(NuvFileSystem::Mount("fs", fs));
        ASSERT_TRUE(NuvFileSystem::Mount("storage", new NuvRelativeFileSystemDriver(fs, docs.c_str())));
        ASSERT_TRUE(NuvFileSystem::Mount("cache", new NuvRelativeFileSystemDriver(fs, caches.c_str())));
    }

    void TearDown() override {
        NuvFileSystem::Shutdown();
        ASSERT_EQ(chdir(m_savedCwd.c_str()), 0);
    }

    zovtest::TempDir m_tmp{"fs"};
    std::string m_savedCwd;
    std::string bundle;
    std::string docs;
    std::string caches;
    NuvLinuxFileSystemDriver* fs = nullptr;
};

}  // namespace filetest
