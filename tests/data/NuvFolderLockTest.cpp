// The hold on a folder: one holder at a time, named to the next; a start that
// failed takes away only the folders it made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NuvFolderLock.h"
#include "ZovTestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderLock, OneHolderAtATimeAndTheNextIsToldWhichProcess) {
    zovtest::TempDir dir("folder-lock");
    const std::string folder = dir.path() + "/a/b/home";
    NuvFolderLock first;
    ASSERT_EQ(first.Take(folder, 0700), NuvFolderLock::kTaken) << first.GetProblem();
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(first.GetMadeFolders(),
              (std::vector<std::string>{dir.path() + "/a", dir.path() + "/a/b", folder}));
    EXPECT_EQ((fs::status(folder).permissions() & fs::perms::all), fs::perms::owner_all);
    std::ifstream file(folder + "/" + NuvFolderLock::kFileName);
    long written = 0;
    file >> written;
    EXPECT_EQ(written, long(getpid()));

    // A second hold on it, here as in any other process, is refused and
    // names the holder; the folder was there, so it made nothing.
    NuvFolderLock second;
    EXPECT_EQ(second.Take(folder + "/", 0700), NuvFolderLock::kHeld);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(second.GetHolder(), long(getpid()));
    EXPECT_EQ(second.GetProblem(), "is in use by process " + std::to_string(getpid()));
    EXPECT_TRUE(second.GetMadeFolders().empty());
    EXPECT_FALSE(second.RemoveMadeFolders());
    EXPECT_TRUE(fs::is_directory(folder));

    first.Release();
    EXPECT_EQ(second.Take(folder, 0700), NuvFolderLock::kTaken) << second.GetProblem();
    // It was there: nothing is removed, and it stays held.
    EXPECT_TRUE(second.RemoveMadeFolders());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(first.Take(folder, 0700), NuvFolderLock::kHeld);

    // A folder that cannot be made is named so.
    const std::string file2 = dir.path() + "/file";
    std::ofstream(file2) << "x";
    NuvFolderLock third;
    EXPECT_EQ(third.Take(file2 + "/home", 0700), NuvFolderLock::kFailed);
    EXPECT_EQ(third.GetProblem(), "cannot be made (Not a directory)");
    EXPECT_EQ(third.Take(file2, 0700), NuvFolderLock::kFailed);
}

// What Take made goes, with all put in it since; a folder above it that holds
// someone else's folder by then stays, and so does the folder it was made in.
TEST(FolderLock, AFailedStartRemovesOnlyTheFoldersItMade) {
    zovtest::TempDir dir("folder-lock-remove");
    NuvFolderLock lock;
    const std::string folder = dir.path() + "/new/data";
    ASSERT_EQ(lock.Take(folder, 0700), NuvFolderLock::kTaken);
    fs::create_directories(folder + "/messages");
    std::ofstream(folder + "/server.sqlite") << "x";
    EXPECT_TRUE(lock.RemoveMadeFolders());
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_FALSE(fs::exists(dir.path() + "/new"));
    EXPECT_TRUE(fs::is_directory(dir.path()));

    ASSERT_EQ(lock.Take(folder, 0700), NuvFolderLock::kTaken);
    fs::create_directories(dir.path() + "/new/other");
    EXPECT_FALSE(lock.RemoveMadeFolders());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(dir.path() + "/new/other"));
}

}  // namespace
