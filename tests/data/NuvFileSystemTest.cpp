/*
 * Tests the static NuvFileSystem layer, which sends "mount:path" names to the driver mounted under
 * that name and resolves bare names by trying each search path in turn. Files are placed on disk
 * directly, reached through the mounts, and then checked on disk again. Mounts, search paths, the
 * look-up cache, the patch list and the open file table are shared by all callers, so the order of
 * calls within a test matters. Small drivers derived from the relative driver count existence
 * tests or shorten writes to expose behaviour that results alone would not show.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "FileSystemFixture.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"

using filetest::PathExists;
using filetest::ReadText;
using filetest::WriteText;

namespace {

// Counts the existence tests that reach the folder below it.
class CountingDriver : public NuvRelativeFileSystemDriver {
public:
    CountingDriver(NuvFileSystemDriver* wrapped, const char* root)
        : NuvRelativeFileSystemDriver(wrapped, root) {}
    bool Exists(const char* path) override {
        // Counted before forwarding, so misses count as well as hits.
        ++exists;
        return NuvRelativeFileSystemDriver::Exists(path);
    }
    int exists = 0;
};

// Accepts every write but stores only half of it.
class ShortWriteDriver : public NuvRelativeFileSystemDriver {
public:
    using NuvRelativeFileSystemDriver::NuvRelativeFileSystemDriver;
    size_t Write(const void* buffer, size_t size, size_t count, void* handle) override {
        // The caller gets the reduced count back and can tell that the write fell short. The
        // halving is integer division, so a count of 1 writes nothing.
        return NuvRelativeFileSystemDriver::Write(buffer, size, count / 2, handle);
    }
};

// The fixture supplies the bundle, docs and caches folders, reached here through the mounts "fs",
// "storage" and "cache".
class NuvFileSystemTest : public filetest::MountedTree {};

std::string Found(const char* name) {
    const char* found = NuvFileSystem::FindFile(name);
    return found ? found : "<none>";
}

}  // namespace

TEST_F(NuvFileSystemTest, StandardMountsResolveBareNamesAlongTheSearchPaths) {
    ASSERT_EQ(mkdir((bundle + "/data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((bundle + "/data/ios").c_str(), 0755), 0);
    // The two copies hold different text, so the read at the end shows which one was opened.
    WriteText(bundle + "/data/ios/both.txt", "ios");
    WriteText(bundle + "/both.txt", "root");
    WriteText(bundle + "/root.txt", "root");
    WriteText(docs + "/profile.db", "docs");
    WriteText(caches + "/payload.bin", "caches");

    // The application's order: the pack, the platform folder, the bundle root,
    // then the three folders by absolute path.
    NuvFileSystem::AddSearchPath("qlcmn:");
    NuvFileSystem::AddSearchPath("fs:data/ios/");
    NuvFileSystem::AddSearchPath("fs:");
    for (const std::string& dir : {bundle, docs, caches}) {
        // The prefix is put in front of the bare name as it stands, so it needs its own trailing
        // '/'.
        NuvFileSystem::AddSearchPath(("fs:" + dir + "/").c_str());
    }

    // A name with a mount prefix is tested on that mount alone: "storage:payload.bin" fails
    // although the caches folder has the file. A bare name returns the prefix that matched, so
    // "profile.db" comes back in its absolute "fs:" form, not as "storage:profile.db".
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"both.txt", "fs:data/ios/both.txt"},
        {"root.txt", "fs:root.txt"},
        {"profile.db", "fs:" + docs + "/profile.db"},
        {"payload.bin", "fs:" + caches + "/payload.bin"},
        {"missing.txt", "<none>"},
        {"storage:profile.db", "storage:profile.db"},
        {"cache:payload.bin", "cache:payload.bin"},
        {"storage:payload.bin", "<none>"},
        {"nomount:profile.db", "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Found(c.name), c.expected) << c.name;
    }

    // Opening a bare name goes the same way.
    NuvFileHandle* file = NuvFileSystem::Open("both.txt", "rb");
    ASSERT_NE(file, nullptr);
    char text[8] = {};
    // Eight bytes are asked for and three exist. The zeroed buffer supplies the terminator for the
    // comparison below.
    EXPECT_EQ(NuvFileSystem::Read(text, 1, sizeof(text), file), 3u);
    EXPECT_STREQ(text, "ios");
    EXPECT_TRUE(NuvFileSystem::Close(file));
}

TEST_F(NuvFileSystemTest, CachedLookUpsWinUntilTheSearchPathsChange) {
    ASSERT_EQ(mkdir((bundle + "/first").c_str(), 0755), 0);
    WriteText(bundle + "/first/a.txt", "1");
    WriteText(bundle + "/a.txt", "2");
    NuvFileSystem::AddSearchPath("fs:first/");
    NuvFileSystem::AddSearchPath("fs:");

    // This first look-up fills the cache entry that the following steps make stale.
    EXPECT_EQ(Found("a.txt"), "fs:first/a.txt");
    // A stale entry is tested, fails, and the search paths are tried again.
    ASSERT_EQ(unlink((bundle + "/first/a.txt").c_str()), 0);
    EXPECT_EQ(Found("a.txt"), "fs:a.txt");
    // The newer entry now answers first, even though the earlier prefix has the file again.
    WriteText(bundle + "/first/a.txt", "1");
    EXPECT_EQ(Found("a.txt"), "fs:a.txt");
    // Changing the search paths (even re-adding one) clears the cache.
    NuvFileSystem::AddSearchPath("fs:");
    EXPECT_EQ(Found("a.txt"), "fs:first/a.txt");
    // A new earlier prefix is applied at once.
    WriteText(docs + "/a.txt", "3");
    // The cached answer at this point is "fs:first/a.txt", which still exists, so inserting a path
    // has to clear the cache as adding one does.
    NuvFileSystem::InsertSearchPath(0, "storage:");
    EXPECT_EQ(Found("a.txt"), "storage:a.txt");
}

TEST_F(NuvFileSystemTest, PatchFilesLookAtTheFirstSearchPathOnly) {
    WriteText(docs + "/patched.txt", "p");
    WriteText(docs + "/normal.txt", "n");
    NuvFileSystem::AddSearchPath("cache:");
    NuvFileSystem::AddSearchPath("storage:");
    static const char* const patch[] = {"patched.txt"};
    NuvFileSystem::SetPatchList(patch, 1);
    filetest::LogCapture log;
    // The file exists under "storage:", the second path, but a listed name is tried only under
    // "cache:". The unlisted name below is still found on the second path.
    EXPECT_EQ(Found("patched.txt"), "<none>");
    EXPECT_EQ(log.Count("NuvFileSystem::FindFile :: PATCH FILE. LOOK AT FIRST SEARCH PATH ONLY!"), 1);
    EXPECT_EQ(Found("normal.txt"), "storage:normal.txt");
    WriteText(caches + "/patched.txt", "p");
    EXPECT_EQ(Found("patched.txt"), "cache:patched.txt");
    // The patch list is shared state, so it is emptied once the test is done with it.
    NuvFileSystem::SetPatchList(nullptr, 0);
}

TEST_F(NuvFileSystemTest, LookUpCacheHoldsTenNamesAndHitsDoNotReorder) {
    // Created with new and not deleted here: the file system takes over a driver that it accepts.
    CountingDriver* counter = new CountingDriver(fs, bundle.c_str());
    ASSERT_TRUE(NuvFileSystem::Mount("cnt", counter));
    NuvFileSystem::AddSearchPath("cnt:miss/");
    NuvFileSystem::AddSearchPath("cnt:");
    for (int i = 0; i <= 10; ++i) {
        WriteText(bundle + "/n" + std::to_string(i), "x");
    }
    // Returns how many existence tests one look-up needed: 1 for a cached name, 2 when both search
    // paths are tried.
    auto cost = [&](int i) {
        int before = counter->exists;
        EXPECT_EQ(Found(("n" + std::to_string(i)).c_str()), "cnt:n" + std::to_string(i));
        return counter->exists - before;
    };
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(cost(i), 2) << i;  // a miss under "cnt:miss/", then the hit
    }
    EXPECT_EQ(cost(0), 1);   // cached, and left at the oldest place
    EXPECT_EQ(cost(10), 2);  // the eleventh name pushes the oldest (n0) out
    // With n1 to n10 cached, n0 has to be searched for again and its return pushes out n1, while
    // n2 stays. Had the earlier hit moved n0 to the newest place, n10 would have pushed out n1
    // instead and this look-up would cost 1.
    EXPECT_EQ(cost(0), 2);
    EXPECT_EQ(cost(2), 1);
    EXPECT_EQ(cost(1), 2);  // pushed out by n0's return
}

TEST_F(NuvFileSystemTest, MountTableLimitsAndExactNames) {
    // Three standard mounts are already in place.
    NuvRelativeFileSystemDriver refused(fs, docs.c_str());
    EXPECT_FALSE(NuvFileSystem::Mount("storage", &refused));
    EXPECT_FALSE(NuvFileSystem::Mount("x", nullptr));

    // A 20-character name is stored as its first 15 characters, and paths
    // name the mount by those, whole.
    WriteText(docs + "/long.txt", "x");
    ASSERT_TRUE(
        NuvFileSystem::Mount("abcdefghijklmnopqrst", new NuvRelativeFileSystemDriver(fs, docs.c_str())));
    EXPECT_NE(NuvFileSystem::FindFile("abcdefghijklmno:long.txt"), nullptr);
    EXPECT_EQ(NuvFileSystem::FindFile("abcdefghijklmnopqrst:long.txt"), nullptr);
    // Names are compared after shortening: both long names are stored as "abcdefghijklmno", so the
    // second is a duplicate.
    EXPECT_FALSE(NuvFileSystem::Mount("abcdefghijklmnoXYZ", &refused)) << "the same stored name";

    // Mounts 5 to 10 fit.
    for (int i = 5; i <= 10; ++i) {
        std::string name = "m" + std::to_string(i);
        EXPECT_TRUE(NuvFileSystem::Mount(name.c_str(), new NuvRelativeFileSystemDriver(fs, docs.c_str())))
            << i;
    }
    // Three standard mounts, the long name and m5 to m10 make ten, which fills the table.
    EXPECT_FALSE(NuvFileSystem::Mount("m11", &refused));

    const char* rest = nullptr;
    EXPECT_EQ(NuvFileSystem::GetDriver("fs:a/b", &rest), fs);
    EXPECT_STREQ(rest, "a/b");
    // A prefix names the first mount whose stored name begins with it (the
    // empty one names the first mount); a longer name or no colon finds none.
    NuvFileSystemDriver* storage = NuvFileSystem::GetDriver("storage:", &rest);
    ASSERT_NE(storage, nullptr);
    struct Case {
        const char* text;
        NuvFileSystemDriver* driver;
    };
    // The matching cases run first and leave rest pointing at "x", so the failing ones show that
    // GetDriver resets it to null.
    for (const Case& c :
         {Case{"stor:x", storage}, Case{":x", fs}, Case{"storagex:x", nullptr}, Case{"noprefix", nullptr}}) {
        EXPECT_EQ(NuvFileSystem::GetDriver(c.text, &rest), c.driver) << c.text;
        if (c.driver) {
            EXPECT_STREQ(rest, "x") << c.text;
        } else {
            EXPECT_EQ(rest, nullptr) << c.text;
        }
    }
}

TEST_F(NuvFileSystemTest, OpenFileTableHoldsThirtyTwo) {
    WriteText(docs + "/f.txt", "x");
    std::vector<NuvFileHandle*> open;
    for (int i = 0; i < NuvFileSystem::kMaxOpenFiles; ++i) {
        // Opening the same file again takes a separate record each time, so one file is enough to
        // fill the table.
        open.push_back(NuvFileSystem::Open("storage:f.txt", "rb"));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    EXPECT_EQ(NuvFileSystem::GetOpenFileCount(), 32);
    {
        filetest::LogCapture log;
        EXPECT_EQ(NuvFileSystem::Open("storage:f.txt", "rb"), nullptr);
        EXPECT_TRUE(log.texts.empty());  // a full table fails silently
    }
    EXPECT_TRUE(NuvFileSystem::Close(open[7]));
    // Closing a record in the middle makes its place usable at once; the freed one need not be the
    // last.
    open[7] = NuvFileSystem::Open("storage:f.txt", "rb");
    EXPECT_NE(open[7], nullptr);
    for (NuvFileHandle* file : open) {
        NuvFileSystem::Close(file);
    }
    EXPECT_EQ(NuvFileSystem::GetOpenFileCount(), 0);
    // A failed open frees its record again.
    filetest::LogCapture log;
    EXPECT_EQ(NuvFileSystem::Open("storage:missing", "rb"), nullptr);
    EXPECT_EQ(NuvFileSystem::GetOpenFileCount(), 0);
    EXPECT_EQ(log.Count("Unable to open file 'storage:missing'"), 1);
}

TEST_F(NuvFileSystemTest, NamedOperationsNeedAMountPrefix) {
    WriteText(bundle + "/x.txt", "x");
    ASSERT_EQ(mkdir((bundle + "/d").c_str(), 0755), 0);
    NuvFileSystem::AddSearchPath("fs:");
    // Shows that the bare name does resolve, so the refusals below come from the missing mount
    // prefix and not from a missing file.
    ASSERT_NE(NuvFileSystem::FindFile("x.txt"), nullptr);

    EXPECT_FALSE(NuvFileSystem::Delete("x.txt"));
    EXPECT_TRUE(PathExists(bundle + "/x.txt"));
    EXPECT_FALSE(NuvFileSystem::DirectoryExists("d"));
    EXPECT_FALSE(NuvFileSystem::MakeDirectory("e", false));
    EXPECT_FALSE(NuvFileSystem::RemoveDirectory("d/"));
    EXPECT_TRUE(PathExists(bundle + "/d"));

    EXPECT_TRUE(NuvFileSystem::DirectoryExists("fs:d"));
    EXPECT_TRUE(NuvFileSystem::Delete("fs:x.txt"));
    EXPECT_FALSE(PathExists(bundle + "/x.txt"));
    EXPECT_FALSE(NuvFileSystem::Delete("fs:x.txt"));
}

TEST_F(NuvFileSystemTest, RecursiveMakeDirectoryReportsWhetherItCreatedAnything) {
    EXPECT_TRUE(NuvFileSystem::MakeDirectory("storage:a/b/", true));
    EXPECT_TRUE(NuvFileSystem::DirectoryExists("storage:a/"));
    EXPECT_TRUE(NuvFileSystem::DirectoryExists("storage:a/b/"));
    EXPECT_FALSE(NuvFileSystem::MakeDirectory("storage:a/b/", true));
    // "a/b" already exists and only "c" is new. One created folder is enough for true, while the
    // call before it created none and returned false.
    EXPECT_TRUE(NuvFileSystem::MakeDirectory("storage:a/b/c", true));
    EXPECT_FALSE(NuvFileSystem::MakeDirectory("storage:a/b/c", false));
    // A file in the way is a refusal.
    WriteText(docs + "/plain", "x");
    {
        filetest::LogCapture log;
        // The walk stops at the first part that cannot become a folder, and the message names that
        // part without its mount.
        EXPECT_FALSE(NuvFileSystem::MakeDirectory("storage:plain/sub/", true));
        EXPECT_EQ(log.Count("NuvFileSystem::MakeDirectory - Could not create directory. plain/"), 1);
    }
    // Absolute paths through "fs" keep their root.
    std::string absolute = "fs:" + caches + "/p/q/";
    EXPECT_TRUE(NuvFileSystem::MakeDirectory(absolute.c_str(), true));
    EXPECT_TRUE(PathExists(caches + "/p/q"));
}

TEST_F(NuvFileSystemTest, CopyAndRename) {
    // The sizes cover an empty file, one byte under 256, exact multiples of 256, and 1000, which
    // leaves 232 bytes after three full 256-byte pieces.
    for (size_t size : {0u, 255u, 256u, 512u, 1000u}) {
        std::string content;
        for (size_t i = 0; i < size; ++i) {
            // 256 is not a multiple of 26, so a lost or repeated 256-byte piece would change the
            // text.
            content += static_cast<char>('a' + i % 26);
        }
        WriteText(docs + "/src", content);
        ASSERT_TRUE(NuvFileSystem::Copy("cache:copy", "storage:src")) << size;
        EXPECT_EQ(ReadText(caches + "/copy"), content) << size;
    }

    // Within one driver: a real rename.
    WriteText(docs + "/old", "moved");
    WriteText(docs + "/new", "replaced");
    // The destination comes first, as in Copy, and an existing file there is replaced.
    EXPECT_TRUE(NuvFileSystem::Rename("storage:new", "storage:old"));
    EXPECT_EQ(ReadText(docs + "/new"), "moved");
    EXPECT_FALSE(PathExists(docs + "/old"));

    // Across drivers: copy, then delete the source.
    EXPECT_TRUE(NuvFileSystem::Rename("cache:moved", "storage:new"));
    EXPECT_EQ(ReadText(caches + "/moved"), "moved");
    EXPECT_FALSE(PathExists(docs + "/new"));

    // A missing source fails and creates nothing.
    EXPECT_FALSE(NuvFileSystem::Rename("storage:created", "storage:absent"));
    EXPECT_FALSE(NuvFileSystem::Rename("cache:created", "storage:absent"));
    EXPECT_FALSE(PathExists(docs + "/created"));
    EXPECT_FALSE(PathExists(caches + "/created"));
}

TEST_F(NuvFileSystemTest, FailedCopyKeepsTheSourceAndLeavesNoPartialDestination) {
    // Mounted over the caches folder, so whatever a failed copy leaves behind can be looked for
    // there directly.
    ASSERT_TRUE(NuvFileSystem::Mount("short", new ShortWriteDriver(fs, caches.c_str())));
    WriteText(docs + "/journal", std::string(600, 'j'));
    EXPECT_FALSE(NuvFileSystem::Copy("short:copy", "storage:journal"));
    // The mounts differ, so this rename goes through a copy. The source may be deleted only after
    // that copy succeeds, or the journal would be lost.
    EXPECT_FALSE(NuvFileSystem::Rename("short:journal", "storage:journal"));
    EXPECT_EQ(ReadText(docs + "/journal"), std::string(600, 'j'));
    // The partly written destinations are gone, also one reached by a bare name.
    NuvFileSystem::AddSearchPath("short:");
    // The bare destination is created through the search path, so the clean-up has to remove the
    // file from the place where it was opened.
    EXPECT_FALSE(NuvFileSystem::Copy("bare", "storage:journal"));
    for (const char* name : {"copy", "journal", "bare"})
        EXPECT_FALSE(PathExists(caches + "/" + name)) << name;
}

TEST_F(NuvFileSystemTest, RemoveDirectoryDoesNotFollowLinksOutOfTheTree) {
    std::string outside = m_tmp.path() + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    WriteText(outside + "/keep.txt", "keep");
    ASSERT_TRUE(NuvFileSystem::MakeDirectory("storage:victim/sub/", true));
    WriteText(docs + "/victim/f1", "1");
    WriteText(docs + "/victim/sub/f2", "2");
    // One link sits at the top and one a level down, so both the first folder and the recursion
    // into "sub" meet a link.
    ASSERT_EQ(symlink(outside.c_str(), (docs + "/victim/link").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (docs + "/victim/sub/link2").c_str()), 0);

    NuvVector<NuvString> files;
    ASSERT_TRUE(NuvFileSystem::ListFiles("storage:victim", files));
    std::vector<std::string> names;
    for (const NuvString& f : files) {
        names.push_back(f.c_str());
    }
    std::sort(names.begin(), names.end());
    // Links are listed as entries of their own and not entered, so "link/keep.txt" does not
    // appear. The names are sorted first because the listing order is not relied on.
    EXPECT_EQ(names, (std::vector<std::string>{"f1", "link", "sub/f2", "sub/link2"}));

    EXPECT_TRUE(NuvFileSystem::RemoveDirectory("storage:victim/"));
    EXPECT_FALSE(PathExists(docs + "/victim"));
    // Removal deletes the links themselves; following either one would have taken this file too.
    EXPECT_EQ(ReadText(outside + "/keep.txt"), "keep");
    EXPECT_FALSE(NuvFileSystem::RemoveDirectory("storage:victim/"));
}

TEST_F(NuvFileSystemTest, AtomicWriteReplacesWholeOrNothing) {
    WriteText(docs + "/save.dat", "old");
    // 11 is the length of "new content" without its terminator. The data goes to "save.dat.tmp"
    // beside the target, which then takes the target's name, so no temporary remains after
    // success.
    EXPECT_TRUE(NuvFileSystem::WriteFileAtomic("storage:save.dat", "new content", 11));
    EXPECT_EQ(ReadText(docs + "/save.dat"), "new content");
    EXPECT_FALSE(PathExists(docs + "/save.dat.tmp"));

    // A missing parent folder is a failure; the write does not create it.
    EXPECT_FALSE(NuvFileSystem::WriteFileAtomic("storage:nofolder/save.dat", "x", 1));
    EXPECT_FALSE(NuvFileSystem::WriteFileAtomic("save.dat", "x", 1));  // needs a mount

    // The target cannot be replaced (it is a folder): the temporary goes away.
    ASSERT_TRUE(NuvFileSystem::MakeDirectory("storage:busy/inner/", true));
    // A file cannot be renamed over a folder, so the last step fails after the temporary has been
    // written.
    EXPECT_FALSE(NuvFileSystem::WriteFileAtomic("storage:busy", "x", 1));
    EXPECT_FALSE(PathExists(docs + "/busy.tmp"));
    EXPECT_TRUE(PathExists(docs + "/busy/inner"));
}

TEST_F(NuvFileSystemTest, FileInfoAndPlatformPath) {
    WriteText(docs + "/info.bin", std::string(1234, 'i'));
    struct stat st;
    ASSERT_EQ(stat((docs + "/info.bin").c_str(), &st), 0);
    NuvFileInfo info{};
    ASSERT_TRUE(NuvFileSystem::GetFileInfo("storage:info.bin", &info));
    EXPECT_EQ(info.size, 1234u);
    // The modification time is split into two 32-bit halves; the high one is 0 as long as the
    // seconds fit in the low one.
    EXPECT_EQ(info.modifiedHigh, 0u);
    EXPECT_EQ(info.modifiedLow, static_cast<uint32_t>(st.st_mtime));
    EXPECT_FALSE(NuvFileSystem::GetFileInfo("storage:none.bin", &info));

    NuvString platform;
    NuvFileSystem::GetPlatformPath(platform, "storage:info.bin");
    EXPECT_STREQ(platform.c_str(), (docs + "/info.bin").c_str());
    // The string still holds the previous path, so a missing file has to clear it, not just leave
    // it alone.
    NuvFileSystem::GetPlatformPath(platform, "storage:none.bin");
    EXPECT_TRUE(platform.empty());
}

TEST_F(NuvFileSystemTest, ResolvedTextBelongsToTheCallingThread) {
    WriteText(bundle + "/one.txt", "1");
    WriteText(bundle + "/two.txt", "2");
    NuvFileSystem::AddSearchPath("fs:");
    std::promise<void> resolved;
    std::promise<void> otherDone;
    std::string seen;
    std::thread worker([&] {
        // Keeps the raw pointer instead of using Found, which would copy the text before the other
        // thread's look-up could affect it.
        const char* mine = NuvFileSystem::FindFile("one.txt");
        resolved.set_value();
        otherDone.get_future().wait();
        seen = mine ? mine : "<none>";
    });
    // The two promises fix the order: the worker resolves its name, this thread resolves another,
    // and only then does the worker read through its pointer. Text shared between threads would
    // make it see "fs:two.txt".
    resolved.get_future().wait();
    EXPECT_STREQ(NuvFileSystem::FindFile("two.txt"), "fs:two.txt");
    otherDone.set_value();
    // Joining first makes the worker's write to seen visible here.
    worker.join();
    EXPECT_EQ(seen, "fs:one.txt");
}

TEST_F(NuvFileSystemTest, AsyncReaderRunsUntilShutdown) {
    EXPECT_TRUE(NuvFileSystem::IsAsyncReadRunning());
    EXPECT_TRUE(NuvFileSystem::StartAsyncRead());  // already running: keeps the mounts
    EXPECT_NE(NuvFileSystem::GetDriver("fs:x", nullptr), nullptr);
    NuvFileSystem::Shutdown();
    EXPECT_FALSE(NuvFileSystem::IsAsyncReadRunning());
    // Shutdown drops the mounts as well as stopping the reader, so "fs" no longer resolves.
    // Passing null for the rest of the path is allowed when only the driver is wanted.
    EXPECT_EQ(NuvFileSystem::GetDriver("fs:x", nullptr), nullptr);
    // Starting again works; TearDown shuts down once more.
    EXPECT_TRUE(NuvFileSystem::StartAsyncRead());
    EXPECT_TRUE(NuvFileSystem::IsAsyncReadRunning());
}
