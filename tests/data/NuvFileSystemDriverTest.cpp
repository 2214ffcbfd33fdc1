/*
 * Checks the Linux driver, the relative driver that wraps it and the block cache it creates,
 * against real files in a temporary folder. The tests write content directly to disk, act through
 * a driver, then compare the results or look at the disk again. Handles from Open go back to the
 * driver that opened them, and a cached read takes its handle and position from a state the caller
 * keeps.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "FileSystemFixture.h"
#include "NuvCachedFileSystemCache.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"

using filetest::PathExists;
using filetest::ReadText;
using filetest::WriteText;

namespace {

class NuvFileSystemDriverTest : public ::testing::Test {
protected:
    zovtest::TempDir tmp{"drv"};
    NuvLinuxFileSystemDriver folder;
    std::string Path(const std::string& rel) const { return tmp.path() + "/" + rel; }
};

}  // namespace

TEST_F(NuvFileSystemDriverTest, RelativeDriverRootsPathsAndRefusesAbsoluteOpens) {
    WriteText(Path("a.txt"), "rooted");
    NuvRelativeFileSystemDriver relative(&folder, tmp.path().c_str());
    EXPECT_STREQ(relative.GetRoot().c_str(), tmp.dir().c_str());

    void* handle = relative.Open("a.txt", "rb");
    ASSERT_NE(handle, nullptr);
    relative.Close(handle);
    // Refused although the file exists inside the root: the absolute form alone is enough to fail
    // the open.
    EXPECT_EQ(relative.Open(Path("a.txt").c_str(), "rb"), nullptr);
    EXPECT_EQ(relative.Open("/tmp/x", "wb"), nullptr);
    EXPECT_TRUE(relative.Exists("a.txt"));

    NuvString platform;
    relative.GetPlatformPath(platform, "a.txt");
    EXPECT_STREQ(platform.c_str(), (tmp.dir() + "a.txt").c_str());
    // The relative driver does not own the folder driver (which outlives it here).
}

TEST_F(NuvFileSystemDriverTest, GetSizeKeepsThePosition) {
    WriteText(Path("f"), "0123456789");
    void* handle = folder.Open(Path("f").c_str(), "rb");
    ASSERT_NE(handle, nullptr);
    // From position 4, measuring the size must put the position back, so the next byte read is
    // '4'. That read leaves the position at 5, and seeking -20 from there would land before the
    // start, which fails.
    ASSERT_EQ(folder.Seek(handle, 4, NUVFILE_SEEK_SET), 0);
    EXPECT_EQ(folder.GetSize(handle), 10);
    EXPECT_EQ(folder.Tell(handle), 4);
    char c = 0;
    EXPECT_EQ(folder.Read(&c, 1, 1, handle), 1u);
    EXPECT_EQ(c, '4');
    EXPECT_NE(folder.Seek(handle, -20, NUVFILE_SEEK_CUR), 0);
    EXPECT_EQ(folder.Close(handle), 0);
    EXPECT_EQ(folder.Read(&c, 1, 1, nullptr), 0u);
}

TEST_F(NuvFileSystemDriverTest, FoldersAndListing) {
    EXPECT_TRUE(folder.MakeDirectory(Path("sub").c_str()));
    EXPECT_FALSE(folder.MakeDirectory(Path("sub").c_str()));
    WriteText(Path("f1"), "1");
    WriteText(Path("sub/f2"), "2");
    NuvVector<NuvString> files;
    EXPECT_FALSE(folder.ListFiles("", files));
    EXPECT_TRUE(folder.ListFiles(tmp.path().c_str(), files));
    // Two entries, not three: "sub" itself is not listed, and the file in it is named relative to
    // the listed folder.
    ASSERT_EQ(files.size(), 2u);
    bool f1 = false, f2 = false;
    for (const NuvString& f : files) {
        f1 = f1 || f == "f1";
        f2 = f2 || f == "sub/f2";
    }
    EXPECT_TRUE(f1 && f2);
    EXPECT_TRUE(folder.DirectoryExists(Path("sub").c_str()));
    EXPECT_FALSE(folder.DirectoryExists(Path("f1").c_str()));
    EXPECT_FALSE(folder.DirectoryExists(""));
    // A folder path without its trailing '/' still names the entries inside it.
    EXPECT_TRUE(folder.RemoveDirectory(Path("sub").c_str()));
    EXPECT_FALSE(PathExists(Path("sub")));
    EXPECT_TRUE(PathExists(Path("f1")));
}

TEST_F(NuvFileSystemDriverTest, MakeDirectoryLeavesTheProcessMaskAlone) {
    mode_t previous = umask(077);
    EXPECT_TRUE(folder.MakeDirectory(Path("private").c_str()));
    // umask returns the mask it replaces, so this one call restores the old mask and shows that
    // 077 was still in force after the folder was made.
    EXPECT_EQ(umask(previous), 077u);
    struct stat st;
    ASSERT_EQ(stat(Path("private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NuvFileSystemDriverTest, CachedReadsStopAtTheEndOfTheFile) {
    std::string content;
    for (int i = 0; i < 70000; ++i) {
        // The pattern repeats every 23 bytes, and 65536 % 23 is 9, so bytes taken from 65536
        // positions away would not match.
        content += static_cast<char>('a' + i % 23);
    }
    WriteText(Path("big"), content);
    void* handle = folder.Open(Path("big").c_str(), "rb");
    ASSERT_NE(handle, nullptr);
    NuvCachedFileSystemCache* cache = folder.CreateCache(0);
    NuvCachedFileState state{handle, 0, 0};

    std::string out(100, '\0');
    EXPECT_EQ(cache->Read(out.data(), 100, &state), 100u);
    EXPECT_EQ(out, content.substr(0, 100));
    // Across the block boundary.
    state.position = 65500;
    EXPECT_EQ(cache->Read(out.data(), 100, &state), 100u);
    EXPECT_EQ(out, content.substr(65500, 100));
    // Near the end only what is left comes back.
    state.position = 69950;
    // Read moves state.position by what it delivers: 50 of the 100 bytes remain after 69950, which
    // leaves it at 70000, and the next read returns 0.
    EXPECT_EQ(cache->Read(out.data(), 100, &state), 50u);
    EXPECT_EQ(out.substr(0, 50), content.substr(69950));
    EXPECT_EQ(state.position, 70000);
    EXPECT_EQ(cache->Read(out.data(), 100, &state), 0u);
    // Forgetting the state drops its block; reading again reloads.
    cache->Forget(&state);
    state.position = 0;
    EXPECT_EQ(cache->Read(out.data(), 10, &state), 10u);
    EXPECT_EQ(out.substr(0, 10), content.substr(0, 10));

    // The caller owns the cache and deletes it while the file handle is still open.
    delete cache;
    folder.Close(handle);
}
