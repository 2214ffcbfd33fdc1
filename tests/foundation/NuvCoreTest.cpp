/*
 * Checks the engine core from outside: how build dates become numbers, how start-up and shutdown
 * behave, and how platform statistics are read. The start-up tests make real folders in a
 * temporary directory, describe them in an NuvApplicationParameters object, initialise the core
 * and look at which drives, services and files appear. The statistics tests write their own proc
 * files, so the expected figures are known exactly. Core state, the working directory and the proc
 * root belong to the whole process, so the fixtures put them back after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "NuvApplicationParameters.h"
#include "NuvCore.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvTranslationManager.h"
#include "ZovTestSupport.h"

namespace {

// Binary mode keeps the text byte for byte. The stream closes on return, so the file is complete
// when the caller goes on to read it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// True for folders as well as files. Any failure of stat counts as not existing.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The text is year, month, day and hour, and the value adds the minute. "Jun 16 2015" with
// "16:16:17" gives 15, 06, 16, 16, so "15061616", then 16 for the minute: 1506161616. The seconds
// are not used.
TEST(NuvCoreBuildInfo, DateAndTimeGiveTextAndValue) {
    struct Case {
        const char* date;
        const char* time;
        const char* text;
        int64_t value;
    };
    // An unrecognised month becomes 00 while the other parts are kept. 2000 is taken off a
    // four-digit year, so 2100 gives 100 and the text grows to nine digits. The value needs 64
    // bits: 2212312359 is above 2147483647.
    const Case cases[] = {
        {"Jun 16 2015", "16:16:17", "15061616", 1506161616LL},
        {"Jun 16 15", "16:16:17", "15061616", 1506161616LL},     // two-digit year used as it is
        {"Foo 16 2015", "16:16:17", "15001616", 1500161616LL},   // unknown month
        {"June 16 2015", "16:16:17", "15001616", 1500161616LL},  // names compare exactly
        {"Jun  6 2015", "09:05:00", "15060609", 1506060905LL},   // compiler-style padded day
        {"Dec 31 2022", "23:59:59", "22123123", 2212312359LL},   // past the 32-bit range
        {"Jan 1 2100", "00:00:00", "100010100", 10001010000LL},
        {"", "", "00000000", 0},
    };
    for (const Case& c : cases) {
        NuvString text;
        // Starts at -1 so that an expected 0 has to be written by the call.
        int64_t value = -1;
        NuvCore::ComputeBuildInfo(c.date, c.time, text, value);
        EXPECT_STREQ(text.c_str(), c.text) << c.date << " " << c.time;
        EXPECT_EQ(value, c.value) << c.date << " " << c.time;
    }
    NuvString text;
    int64_t value = -1;
    // Null texts give the same result as empty ones.
    NuvCore::ComputeBuildInfo(nullptr, nullptr, text, value);
    EXPECT_STREQ(text.c_str(), "00000000");
    EXPECT_EQ(value, 0);
}

// Start-up in temporary folders, as the application does it.
class NuvCoreStart : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        // Saved before a test can change the working directory, so that TearDown and the loops can
        // go back to it.
        m_savedCwd = cwd;
        NuvFilePath::InitialisePool(256, 0);
    }
    void TearDown() override {
        // Reached with the core still running when a fatal assertion ended the test before its own
        // Shutdown.
        if (NuvCore::IsInitialised()) NuvCore::Shutdown();
        // What the framework and the application release after the core.
        NuvResourceSet::DestroyGlobal();
        NuvResourceFactory::Destroy();
        ASSERT_EQ(chdir(m_savedCwd.c_str()), 0);
    }

    // Makes bundle/, docs/ and caches/ under root (those named in skip are
    // left out) and points the parameters at them.
    void Folders(NuvApplicationParameters& params, const std::string& root, const std::string& skip = "") {
        for (const char* name : {"bundle", "docs", "caches"}) {
            if (skip != name) {
                // A fatal failure here leaves just this helper, not the test that called it.
                ASSERT_EQ(mkdir((root + "/" + name).c_str(), 0755), 0);
            }
        }
        params.m_bundlePath = (root + "/bundle/").c_str();
        params.m_privateDocumentsPath = (root + "/docs/").c_str();
        params.m_cachesPath = (root + "/caches/").c_str();
    }

    // Asks which driver serves the prefix before the colon. The "x" is a filler name, and no file
    // is opened.
    static bool Mounted(const char* name) {
        const char* rest = nullptr;
        return NuvFileSystem::GetDriver((std::string(name) + ":x").c_str(), &rest) != nullptr;
    }

    std::string m_savedCwd;
};

// The second round shows that the core can start again in the same process after a shutdown, with
// new folders and no drives left from the first round.
TEST_F(NuvCoreStart, StartsWritesAndShutsDownTwice) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        zovtest::TempDir tmp("core");
        NuvApplicationParameters params;
        params.m_buildDate = "Jun 16 2015";
        params.m_buildTime = "16:16:17";
        Folders(params, tmp.path());

        // The parameters are not passed in, yet the core reads them and writes the build text and
        // number back into them. They must therefore exist and be filled in before this call.
        ASSERT_EQ(NuvCore::Initialise(0, 0), 1);
        EXPECT_TRUE(NuvCore::IsInitialised());
        EXPECT_STREQ(params.m_buildText.c_str(), "15061616");
        EXPECT_EQ(params.m_buildNumber, 1506161616LL);
        EXPECT_EQ(NuvCore::GetBuildNumber(), 1506161616LL);
        EXPECT_TRUE(NuvFileSystem::IsAsyncReadRunning());
        EXPECT_TRUE(Mounted("fs"));
        EXPECT_TRUE(Mounted("storage"));
        EXPECT_TRUE(Mounted("cache"));
        EXPECT_NE(NuvResourceFactory::Get(), nullptr);
        EXPECT_NE(NuvResourceSet::GetGlobal(), nullptr);
        ASSERT_NE(NuvTranslationManager::GetGlobal(), nullptr);

        // A "storage:" file lands in this round's documents folder.
        const char payload[] = "profile data";
        NuvFileHandle* out = NuvFileSystem::Open("storage:save.txt", "wb");
        ASSERT_NE(out, nullptr);
        // sizeof counts the closing NUL, so 13 bytes are written for the 12 characters, and the
        // buffer read back below is a complete C string.
        EXPECT_EQ(NuvFileSystem::Write(payload, 1, sizeof(payload), out), sizeof(payload));
        NuvFileSystem::Close(out);
        EXPECT_TRUE(Exists(tmp.path() + "/docs/save.txt"));
        NuvFileHandle* in = NuvFileSystem::Open("storage:save.txt", "rb");
        ASSERT_NE(in, nullptr);
        char back[sizeof(payload)] = {0};
        EXPECT_EQ(NuvFileSystem::Read(back, 1, sizeof(back), in), sizeof(back));
        NuvFileSystem::Close(in);
        EXPECT_STREQ(back, payload);

        NuvCore::Shutdown();
        EXPECT_FALSE(NuvCore::IsInitialised());
        EXPECT_FALSE(NuvFileSystem::IsAsyncReadRunning());
        EXPECT_FALSE(Mounted("fs"));
        EXPECT_FALSE(Mounted("storage"));
        EXPECT_FALSE(Mounted("cache"));
        EXPECT_EQ(NuvTranslationManager::GetGlobal(), nullptr);
        // Both handles were closed above, so a count other than 0 would mean that start-up or
        // shutdown left a file open.
        EXPECT_EQ(NuvFileSystem::GetOpenFileCount(), 0);
        // Leaves the temporary folder before tmp is destroyed at the end of the round.
        ASSERT_EQ(chdir(m_savedCwd.c_str()), 0);
    }
}

// One absent folder does not stop start-up: Initialise still returns 1, the other two drives are
// mounted, and opening a file on the absent drive gives null.
TEST_F(NuvCoreStart, MissingFoldersAreNotMounted) {
    zovtest::TempDir tmp("core");
    NuvApplicationParameters params;
    Folders(params, tmp.path(), "docs");
    ASSERT_EQ(NuvCore::Initialise(0, 0), 1);
    EXPECT_TRUE(Mounted("fs"));
    EXPECT_FALSE(Mounted("storage"));
    EXPECT_TRUE(Mounted("cache"));
    EXPECT_EQ(NuvFileSystem::Open("storage:save.txt", "wb"), nullptr);
    NuvCore::Shutdown();
}

// Both rounds set the same log path and flags. Just the second argument of Initialise differs, so
// that alone decides whether the file appears.
TEST_F(NuvCoreStart, LogOpensOnlyWithItsSwitch) {
    for (int logSwitch : {0, 1}) {
        SCOPED_TRACE(logSwitch);
        zovtest::TempDir tmp("core");
        NuvApplicationParameters params;
        Folders(params, tmp.path());
        const std::string logFile = tmp.path() + "/log.txt";
        params.m_logFilePath = logFile.c_str();
        params.m_logFlags = 1;
        ASSERT_EQ(NuvCore::Initialise(0, logSwitch), 1);
        EXPECT_EQ(Exists(logFile), logSwitch == 1);
        NuvCore::Shutdown();
        ASSERT_EQ(chdir(m_savedCwd.c_str()), 0);
    }
}

// Statistics over a made-up procfs.
class NuvPlatformStats : public ::testing::Test {
protected:
    // Points the statistics functions at a temporary folder. "self" has to exist before a test can
    // write self/statm.
    void SetUp() override {
        ASSERT_EQ(mkdir((m_tmp.path() + "/self").c_str(), 0755), 0);
        NuvPlatformSetProcRoot(m_tmp.path().c_str());
    }
    // Takes the made-up root away again, so that later tests, such as NuvPlatformStatsLive, do not
    // look in a removed folder.
    void TearDown() override { NuvPlatformSetProcRoot(nullptr); }
    std::string File(const char* name) const { return m_tmp.path() + "/" + name; }
    zovtest::TempDir m_tmp{"proc"};
};

// Free memory comes from MemFree, and used memory is the sum of Active, Inactive and Unevictable.
// "Active(anon)" stands before "Active" to catch a reader that matches just the start of a name:
// it would add 1000000 instead of 4194304.
TEST_F(NuvPlatformStats, FiguresFromProcFilesIn64Bits) {
    WriteText(File("meminfo"),
              "MemTotal:       16777216 kB\n"
              "MemFree:         6291456 kB\n"
              "Active(anon):    1000000 kB\n"
              "Active:          4194304 kB\n"
              "Inactive:        1048576 kB\n"
              "Unevictable:          16 kB\n");
    WriteText(File("self/statm"), "5000 1200 300 10 0 900 0\n");
    // Uptime is the present time less btime, so a boot 1000 seconds ago gives 1000. The upper
    // bound of 1005 allows for a slow run.
    const long long boot = (long long)std::time(nullptr) - 1000;
    WriteText(File("stat"), "cpu  1 2 3 4\nintr 5 6 7\nbtime " + std::to_string(boot) + "\nprocesses 9\n");

    EXPECT_EQ(NuvPlatformGetFreeMemory(), 6291456LL * 1024);
    // 5 GiB and a bit: beyond what 32 bits hold.
    EXPECT_EQ(NuvPlatformGetUsedMemory(), (4194304LL + 1048576LL + 16LL) * 1024);
    // The second number in statm counts pages, so it is multiplied by the page size of the machine
    // running the test.
    EXPECT_EQ(NuvPlatformGetResidentMemory(), 1200LL * sysconf(_SC_PAGESIZE));
    const int64_t uptime = NuvPlatformGetUptime();
    EXPECT_GE(uptime, 1000);
    EXPECT_LE(uptime, 1005);
}

TEST_F(NuvPlatformStats, UnreadableSourcesGiveMinusOne) {
    // Nothing written yet: every file is missing.
    EXPECT_EQ(NuvPlatformGetFreeMemory(), -1);
    EXPECT_EQ(NuvPlatformGetUsedMemory(), -1);
    EXPECT_EQ(NuvPlatformGetResidentMemory(), -1);
    EXPECT_EQ(NuvPlatformGetUptime(), -1);

    // Files without the needed lines, and a boot time of 0.
    WriteText(File("meminfo"), "MemTotal: 100 kB\nActive(anon): 5 kB\n");
    // No number can be read for the resident pages. A boot time of 0, in the next file, also
    // counts as unreadable; otherwise the uptime would be the whole time since 1970.
    WriteText(File("self/statm"), "garbage\n");
    WriteText(File("stat"), "cpu 1 2\nbtime 0\n");
    EXPECT_EQ(NuvPlatformGetFreeMemory(), -1);
    EXPECT_EQ(NuvPlatformGetUsedMemory(), -1);
    EXPECT_EQ(NuvPlatformGetResidentMemory(), -1);
    EXPECT_EQ(NuvPlatformGetUptime(), -1);
}

// Reads the machine's real figures, which cannot be known beforehand. A source may be unavailable
// and give -1, but 0 is not accepted, and resident memory must be available.
TEST(NuvPlatformStatsLive, FiguresArePositiveOrMinusOne) {
    for (int64_t figure : {NuvPlatformGetFreeMemory(), NuvPlatformGetUsedMemory(),
                           NuvPlatformGetResidentMemory(), NuvPlatformGetUptime()}) {
        EXPECT_TRUE(figure > 0 || figure == -1) << figure;
    }
    EXPECT_GT(NuvPlatformGetResidentMemory(), 0);
}

}  // namespace
