/*
 * Builds string tables in two ways, by running the strtabc tool on source text and by laying out
 * binary images byte by byte, then loads them through a mounted file system and looks keys up. The
 * fixture holds one temporary directory that sources, outputs and the tool's error text share.
 * Tests of the tool check its exit status and messages, while those on handmade images check which
 * offsets the loader accepts and what a table answers after a refused load.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvTranslationManager.h"
#include "NuvTranslatorStringTable.h"
#include "ZovTestSupport.h"

namespace {

class StringTableTest : public ::testing::Test {
protected:
    // The mount must exist before a table is loaded, because Load is given "hgt:" paths. It is
    // made anew for each test and shut down after it.
    void SetUp() override { NuvFileSystem::Mount("hgt", new NuvLinuxFileSystemDriver()); }
    void TearDown() override { NuvFileSystem::Shutdown(); }

    // Binary mode keeps "\r\n", NUL and invalid UTF-8 bytes exactly as given. The temporary stream
    // closes at the end of the statement, so the file is complete before the tool or a table reads
    // it. The result is a host path; Load needs it passed through Mounted().
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir.path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::string Mounted(const std::string& path) { return "hgt:" + path; }

    // Runs the compiler; returns its exit status.
    int Compile(const std::string& source, const std::string& output) {
        // The quotes keep paths with blanks in one piece. Each run overwrites stderr.txt, so
        // Stderr() shows the latest run only.
        const std::string cmd = "\"" + zovtest::ToolPath("strtabc") + "\" \"" + source + "\" \"" + output +
                                "\" 2>\"" + m_dir.path() + "/stderr.txt\"";
        const int rc = std::system(cmd.c_str());
        // std::system returns a wait status, not the exit code. A run ended by a signal gives -1,
        // which matches neither the expected 0 nor 1.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string Stderr() {
        std::ifstream in(m_dir.path() + "/stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    zovtest::TempDir m_dir{"strtab"};
};

// The bytes are written lowest first whatever the host's order: -4 becomes FC FF FF FF.
std::string Le32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return std::string{static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
}

// Header at 4, entries at 16; each entry's key and text offsets as given.
std::string Image(int32_t count, const std::vector<std::pair<int32_t, int32_t>>& entries,
                  const std::string& tail) {
    // Offsets count from the field that holds them: 4 at byte 0 leads to 4, and 8 at byte 8 leads
    // to 16.
    std::string s = Le32(4) + Le32(0) + Le32(8) + Le32(count);
    for (const auto& e : entries) s += Le32(e.first) + Le32(e.second);
    return s + tail;
}

TEST_F(StringTableTest, CompiledTableTranslatesThroughManager) {
    // The source mixes a byte order mark, both line endings, a comment, an empty line and blanks
    // around keys and texts, none of which may reach the results.
    const std::string src = Write("ui.txt",
                                  "\xEF\xBB\xBF# menu texts\r\n"
                                  "POPUP_OK = OK\r\n"
                                  "\n"
                                  "  GREETING=Hello, [ID_NAME]!\\n\n"
                                  "NAME = Fran\xC3\xA7oise \n"
                                  "BLANK =\n");
    const std::string bin = m_dir.path() + "/ui.bin";
    ASSERT_EQ(Compile(src, bin), 0) << Stderr();

    NuvTranslationManager m;
    auto* table = new NuvTranslatorStringTable();
    ASSERT_TRUE(table->Load(0, Mounted(bin).c_str()));
    // BLANK counts as an entry although its text is empty.
    EXPECT_EQ(table->GetEntryCount(), 4);
    // The manager deletes the table from here on, hence the heap object without a delete.
    m.AddTranslator("ID", table);

    NuvString out;
    NuvTranslationManager::Translate(out, &m, "[ID_POPUP_OK]");
    EXPECT_STREQ(out.c_str(), "OK");
    NuvTranslationManager::Translate(out, &m, "[ID_GREETING]");
    EXPECT_STREQ(out.c_str(), "Hello, Fran\xC3\xA7oise!\n");
    NuvTranslationManager::Translate(out, &m, "<[ID_BLANK]>[ID_popup_ok]");
    EXPECT_STREQ(out.c_str(), "<>[ID_popup_ok]");  // keys are case-sensitive
}

TEST_F(StringTableTest, CompilerRejectsBadSources) {
    const struct {
        const char* name;
        std::string source;
        const char* message;
    } cases[] = {
        {"dup", "A = 1\nB = 2\nA = 3\n", ":3: duplicate key A"},
        {"noeq", "A = 1\njust text\n", ":2: expected KEY = text"},
        {"nokey", " = x\n", ":1: empty key"},
        {"blank", "A B = x\n", ":1: key holds a blank"},
        {"utf8", "A = caf\xE9\n", ":1: line is not valid UTF-8"},
    };
    // Each case has its own output name, so a file left by one case can't be mistaken for
    // another's.
    for (const auto& c : cases) {
        const std::string bin = m_dir.path() + "/" + c.name + ".bin";
        EXPECT_EQ(Compile(Write(std::string(c.name) + ".txt", c.source), bin), 1) << c.name;
        EXPECT_NE(Stderr().find(c.message), std::string::npos) << c.name << ": " << Stderr();
        EXPECT_FALSE(std::ifstream(bin).good()) << c.name << " wrote an output";
    }
}

TEST_F(StringTableTest, EntriesWithoutKeyOrText) {
    // Entry 0: key "K0" and no text. Entry 1: no key, text "T1". Entry 2: "K2" -> "T2".
    // Strings start at 40: "K0\0" 40, "T1\0" 43, "K2\0" 46, "T2\0" 49.
    const std::string bytes =
        Image(3, {{40 - 16, 0}, {0, 43 - 28}, {46 - 32, 49 - 36}}, std::string("K0\0T1\0K2\0T2\0", 12));
    // Entries take 8 bytes, so entry 2 has its key field at 32 and its text field at 36; 46 - 32 =
    // 14 leads to "K2". A zero offset means the string is absent.
    NuvTranslatorStringTable table;
    ASSERT_TRUE(table.Load(0, Mounted(Write("t.bin", bytes)).c_str()));
    NuvString out("before");
    EXPECT_TRUE(table.Translate("K0", out));
    EXPECT_STREQ(out.c_str(), "before");  // found, but no text
    EXPECT_TRUE(table.Translate("K2", out));
    EXPECT_STREQ(out.c_str(), "T2");
    // Entry 1 can't be found by its text, nor does its absent key match an empty one.
    EXPECT_FALSE(table.Translate("T1", out));
    EXPECT_FALSE(table.Translate("", out));
}

TEST_F(StringTableTest, BadImagesAreRefused) {
    // The explicit length keeps the embedded NULs. The key is at 16 + 8 = 24 and the text at 20 +
    // 6 = 26, in an image of 28 bytes.
    const std::string good = Image(1, {{8, 6}}, std::string("K\0T\0", 4));  // key at 24, text at 26
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short", std::string("\x04\x00", 2)},
        {"zero header", Le32(0) + good.substr(4)},
        {"header outside", Le32(400) + good.substr(4)},
        {"negative header", Le32(-4) + good.substr(4)},
        {"count beyond image", Image(1000, {{8, 6}}, std::string("K\0T\0", 4))},
        {"negative count", Image(-1, {}, "")},
        {"zero entries offset",
         Le32(4) + Le32(0) + Le32(0) + Le32(1) + Le32(8) + Le32(6) + std::string("K\0T\0", 4)},
        {"key outside", Image(1, {{4000, 6}}, std::string("K\0T\0", 4))},
        {"key before image", Image(1, {{-100, 6}}, std::string("K\0T\0", 4))},
        {"text outside", Image(1, {{8, 4000}}, std::string("K\0T\0", 4))},
        {"missing NUL", Image(1, {{8, 6}}, std::string("K\0T", 3) + "TTT")},
    };
    for (const auto& c : cases) {
        NuvTranslatorStringTable table;
        EXPECT_FALSE(table.Load(0, Mounted(Write("bad.bin", c.bytes)).c_str())) << c.name;
        NuvString out;
        EXPECT_FALSE(table.Translate("K", out)) << c.name;
    }
    NuvTranslatorStringTable table;
    EXPECT_FALSE(table.Load(0, Mounted(m_dir.path() + "/missing.bin").c_str()));
    // The same table is used after a failed load, so a refusal must not prevent a later success.
    ASSERT_TRUE(table.Load(0, Mounted(Write("good.bin", good)).c_str()));
    NuvString out;
    EXPECT_TRUE(table.Translate("K", out));
    EXPECT_STREQ(out.c_str(), "T");
    // A failed reload leaves the translator empty rather than half-loaded.
    EXPECT_FALSE(table.Load(0, Mounted(Write("bad2.bin", Le32(0))).c_str()));
    EXPECT_FALSE(table.Translate("K", out));
}

}  // namespace
