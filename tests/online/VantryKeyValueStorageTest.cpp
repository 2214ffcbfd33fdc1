/*
 * Tests the journal behind the key-value storage, from the bytes of one record up to a writer
 * process killed at random moments. A typical test changes keys through a VantryJournal or a
 * VantryKeyValueStorage, lets a flush or the destructor bring the buffered records to the file,
 * and then reads that file raw, through PlainRecords or with a second journal. Changes wait in a
 * buffer, so the file is looked at after a flush, a full buffer or the end of the journal's scope.
 * The storage: paths lead into a folder of the test's own, where Disk names the same file
 * directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"
#include "VantryCipher.h"
#include "VantryClock.h"
#include "VantryJournal.h"
#include "VantryKeyValueStorage.h"
#include "VantryStorage.h"
#include "ZovTestSupport.h"

namespace {

// Printable so that the command-line tool can take it as a pass phrase.
const uint8_t kPassA[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
// Differs from kPassA at each of the 16 positions and is just as printable.
const uint8_t kPassB[16] = {'f', 'e', 'd', 'c', 'b', 'a', '9', '8', '7', '6', '5', '4', '3', '2', '1', '0'};

// A missing file also reads as "", so a test that has to tell the two apart asks Exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes on return, so the bytes are in the file before a journal opens it.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The caller makes sure that at + 3 is still inside s. The cast to uint8_t comes first because
// char may be signed: 0xf0 would otherwise widen to 0xfffffff0 and spoil the higher bytes.
uint32_t LE32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// Always four characters, zero bytes included: 20 gives 14 00 00 00 in hex.
std::string LE32Bytes(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// op 0 sets the key to the value; op 1 removes the key and has an empty value.
struct Record {
    uint32_t op;
    std::string key;
    std::string value;
};

// The records of a file of plain (unencrypted) pages.
std::vector<Record> PlainRecords(const std::string& file) {
    // A page is the word PAGE, a little-endian length and that many bytes. A record in it has a
    // 20-byte header (four bytes not looked at here, then op, key length, value length and key
    // offset), followed by key and value. For the key a and the value xyz the next record starts
    // at 20 + 1 + 3 = 24.
    std::vector<Record> out;
    size_t at = 0;
    while (at + 8 <= file.size()) {
        EXPECT_EQ(file.substr(at, 4), "PAGE");
        uint32_t length = LE32(file, at + 4);
        std::string page = file.substr(at + 8, length);
        for (size_t r = 0; r + 20 <= page.size();) {
            uint32_t k = LE32(page, r + 8), v = LE32(page, r + 12), keyAt = LE32(page, r + 16);
            // The offset counts from the start of the page and not of the record: behind a first
            // record of 24 bytes, the second one's key is at 44.
            EXPECT_EQ(keyAt, r + 20);
            out.push_back({LE32(page, r + 4), page.substr(keyAt, k), page.substr(keyAt + k, v)});
            r += 20 + k + v;
        }
        at += 8 + length;
    }
    return out;
}

// The marker text keeps an absent key apart from one with an empty value.
std::string Value(VantryJournal& journal, const std::string& key) {
    VantryJournal::Bytes bytes;
    if (!journal.Get(NuvString(key.c_str()), bytes)) return "<missing>";
    return std::string(bytes.begin(), bytes.end());
}

class VantryStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The storage driver puts m_root in front of each path and passes it on to the host
        // driver, so both have to be mounted before a journal opens. Root is asked here and not in
        // a constructor, where the override in VantryKillTest would not be called yet.
        NuvFilePath::InitialisePool(256, 0);
        NuvFileSystem::StartAsyncRead();
        NuvLinuxFileSystemDriver* host = new NuvLinuxFileSystemDriver();
        ASSERT_TRUE(NuvFileSystem::Mount("host", host));
        m_root = Root();
        ASSERT_TRUE(NuvFileSystem::Mount("storage", new NuvRelativeFileSystemDriver(host, m_root.c_str())));
    }
    // Journals are locals of the test bodies, so their destructors have written through the file
    // system before it is shut down here.
    void TearDown() override { NuvFileSystem::Shutdown(); }
    virtual std::string Root() { return m_dir.dir(); }

    std::string Disk(const char* name = "j.db") const { return m_root + name; }
    static NuvString Path() { return "storage:j.db"; }

    zovtest::TempDir m_dir{"vantry"};
    std::string m_root;
};

// The kill test only needs the page cache to outlive the writer, not the disk:
// it runs in memory where it can, so that its many compactions stay fast.
class VantryKillTest : public VantryStorageTest {
protected:
    // mkdtemp fills in the X's of templ itself, so the name is copied afterwards. When the memory
    // folder cannot be used, m_shm stays empty and the test runs in the ordinary temporary folder.
    std::string Root() override {
        char templ[] = "/dev/shm/zov-vantry-XXXXXX";
        if (access("/dev/shm", W_OK) != 0 || !mkdtemp(templ)) return m_dir.dir();
        m_shm = templ;
        return m_shm + "/";
    }
    // Runs after TearDown, when the file system no longer uses the folder. The check matters
    // because an empty m_shm means the base's folder is in use, and that one is not removed here.
    ~VantryKillTest() override {
        if (!m_shm.empty()) std::filesystem::remove_all(m_shm);
    }
    std::string m_shm;
};

TEST_F(VantryStorageTest, PageAndRecordLayoutIsByteExact) {
    {
        VantryJournal journal;
        journal.Open(Path(), kPassA, kPassA, true);
        EXPECT_EQ(ReadAll(Disk()), "");  // a new file is created empty
        ASSERT_TRUE(journal.Set("a", "xyz", 3));
        journal.Flush();
    }
    const std::string file = ReadAll(Disk());
    // The record takes 20 + 1 + 3 = 24 bytes. AES padding brings that to 32, and PAGE with the
    // length adds 8.
    ASSERT_EQ(file.size(), 40u);
    EXPECT_EQ(file.substr(0, 4), "PAGE");
    EXPECT_EQ(LE32(file, 4), 32u);

    VantryCipher cipher(kPassA, 16, true);
    VantryJournal::Bytes plain;
    ASSERT_TRUE(cipher.Decrypt(reinterpret_cast<const uint8_t*>(file.data()) + 8, 32, plain));
    std::string data(plain.begin(), plain.end());
    ASSERT_EQ(data.size(), 24u);
    // The record's first four bytes are skipped, as nothing is expected of their value. Then
    // follow op 0, key length 1, value length 3, key offset 20 and the text itself.
    EXPECT_EQ(data.substr(4), LE32Bytes(0) + LE32Bytes(1) + LE32Bytes(3) + LE32Bytes(20) + "axyz");

    // The key derivation is the standard one: the command-line tool opens the page.
    std::string page = Disk("page.bin");
    // Only the cipher text goes to the tool, without the 8 bytes of page header.
    WriteAll(page, file.substr(8));
    // -nosalt because the page starts directly with cipher text; the tool would otherwise look for
    // a salt header.
    std::string command = "openssl enc -d -aes-256-cbc -md md5 -nosalt -pass pass:0123456789abcdef -in " +
                          page + " -out " + page + ".plain 2>/dev/null";
    // Where the tool is not installed, this part is left out and the checks above still count.
    if (system("command -v openssl >/dev/null 2>&1") == 0) {
        ASSERT_EQ(system(command.c_str()), 0);
        EXPECT_EQ(ReadAll(page + ".plain"), data);
    }
}

TEST_F(VantryStorageTest, WritesOnlyRealChanges) {
    VantryJournal journal;
    journal.Open(Path(), kPassA, kPassA, false);
    EXPECT_TRUE(journal.Set("k", "v1", 2));
    EXPECT_FALSE(journal.Set("k", "v1", 2));  // same bytes: nothing written
    EXPECT_TRUE(journal.Set("k", "v2", 2));
    EXPECT_TRUE(journal.Set("e", "", 0));
    EXPECT_TRUE(journal.Set("e", "", 0));  // an empty value is always written
    EXPECT_FALSE(journal.Remove("missing"));
    EXPECT_TRUE(journal.Remove("k"));
    EXPECT_FALSE(journal.Remove("k"));
    journal.Flush();

    std::vector<Record> records = PlainRecords(ReadAll(Disk()));
    ASSERT_EQ(records.size(), 5u);
    // Eight calls, three of which returned false and wrote nothing, leave five records. The
    // removal is a record too, with op 1, the key and no value.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0, "k=v1"}, {0, "k=v2"}, {0, "e="}, {0, "e="}, {1, "k="}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].op, expected[i].first) << i;
        EXPECT_EQ(records[i].key + "=" + records[i].value, expected[i].second) << i;
    }
}

TEST_F(VantryStorageTest, ReopenCompactsToLiveKeysInKeyOrder) {
    {
        VantryJournal journal;
        journal.Open(Path(), kPassA, kPassA, false);
        journal.Set("b", "2", 1);
        journal.Set("a", "1", 1);
        journal.Set("c", "3", 1);
        journal.Remove("b");
        journal.Set("a", "one", 3);
        std::string big(5000, 'x');  // larger than a page buffer
        journal.Set("d", big.data(), big.size());
    }  // destruction flushes
    VantryJournal journal;
    journal.Open(Path(), kPassA, kPassA, false);
    EXPECT_EQ(Value(journal, "a"), "one");
    EXPECT_EQ(Value(journal, "b"), "<missing>");
    EXPECT_EQ(Value(journal, "d"), std::string(5000, 'x'));
    // Opening alone has rewritten the file: six records went in, and one for each live key
    // remains. The removed b leaves nothing behind, not even its removal record.
    std::vector<Record> records = PlainRecords(ReadAll(Disk()));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].key + records[1].key + records[2].key, "acd");
    for (const Record& r : records) EXPECT_EQ(r.op, 0u);
}

TEST_F(VantryStorageTest, WrongPasswordEmptiesTheFileAndKeepsACopy) {
    {
        VantryJournal journal;
        journal.Open(Path(), kPassA, kPassA, true);
        journal.Set("secret", "1", 1);
    }
    const std::string before = ReadAll(Disk());
    ASSERT_FALSE(before.empty());
    // Testing a password leaves the file as it is; the copy compared below still equals the bytes
    // read before.
    EXPECT_TRUE(VantryJournal::TestPassword(Path(), kPassA, true));
    EXPECT_FALSE(VantryJournal::TestPassword(Path(), kPassB, true));

    VantryJournal journal;
    journal.Open(Path(), kPassB, kPassB, true);
    // No page can be read under kPassB, so the journal starts empty. The old content moves to
    // j.unreadable byte for byte, where the right password could still open it.
    EXPECT_EQ(journal.GetCount(), 0u);
    EXPECT_EQ(ReadAll(Disk()), "");
    EXPECT_EQ(ReadAll(Disk("j.unreadable")), before);
}

TEST_F(VantryStorageTest, FolderAtTheJournalPathStartsEmpty) {
    // A folder takes the place of the file, so the journal can neither read nor create it.
    ASSERT_EQ(mkdir(Disk().c_str(), 0755), 0);
    // The test passes although there is no page to try the password on.
    EXPECT_TRUE(VantryJournal::TestPassword(Path(), kPassA, true));
    VantryJournal journal;
    journal.Open(Path(), kPassA, kPassA, true);
    EXPECT_EQ(journal.GetCount(), 0u);
    journal.Set("k", "v", 1);  // kept in memory
    EXPECT_EQ(Value(journal, "k"), "v");
}

TEST_F(VantryStorageTest, PasswordChangeRewritesUnderTheNewPassword) {
    {
        VantryJournal journal;
        journal.Open(Path(), kPassA, kPassA, true);
        journal.Set("k", "v", 1);
    }
    {
        VantryJournal journal;
        // The first password reads and the second writes. The content changes over during Open
        // itself, without any Set.
        journal.Open(Path(), kPassA, kPassB, true);
        EXPECT_EQ(Value(journal, "k"), "v");
    }
    EXPECT_FALSE(VantryJournal::TestPassword(Path(), kPassA, true));
    EXPECT_TRUE(VantryJournal::TestPassword(Path(), kPassB, true));
    VantryJournal journal;
    journal.Open(Path(), kPassB, kPassB, true);
    EXPECT_EQ(Value(journal, "k"), "v");
    // The old password did read the file, so there was no reason to set a copy aside.
    EXPECT_FALSE(Exists(Disk("j.unreadable")));
}

TEST_F(VantryStorageTest, DamagedInputIsSkipped) {
    std::string page;
    {
        VantryJournal journal;
        journal.Open(Path(), kPassA, kPassA, true);
        journal.Set("k", "v", 1);
        journal.Flush();
        // One good page holding k = v, taken after the flush; each case below puts it somewhere in
        // a damaged file.
        page = ReadAll(Disk());
    }
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    const std::string garbage16(16, '\x7f');
    // The search for a page goes forward in steps of 8 bytes: after 16 bytes of garbage the good
    // page is on that grid, after 12 it is missed. The page that does not decrypt takes 8 + 16 =
    // 24 bytes and the empty one 8, so what follows them stays on the grid. The length 0xfffffff0
    // would wrap a 32-bit sum of position and length, so it must be refused without such a sum.
    const Case cases[] = {
        {"garbage before, on an 8-byte boundary", garbage16 + page, "v"},
        {"garbage before, off the 8-byte grid", std::string(12, '\x7f') + page, "<missing>"},
        {"truncated last page", page + page.substr(0, page.size() - 5), "v"},
        {"length past the end of the file", page + "PAGE" + LE32Bytes(0xfffffff0u) + "abcdefgh", "v"},
        {"page that does not decrypt, then a good one", "PAGE" + LE32Bytes(16) + garbage16 + page, "v"},
        {"empty page (failed encryption)", "PAGE" + LE32Bytes(0) + page, "v"},
    };
    for (const Case& c : cases) {
        WriteAll(Disk(), c.file);
        VantryJournal journal;
        journal.Open(Path(), kPassA, kPassA, true);
        EXPECT_EQ(Value(journal, "k"), c.expected) << c.name;
    }
}

// Records whose lengths or key offsets point outside their page.
TEST_F(VantryStorageTest, RecordsAreCheckedAgainstTheirPage) {
    // keyAt is passed in and not computed, so that a record can lie about where its key is.
    auto record = [](uint32_t op, const std::string& key, const std::string& value, uint32_t keyAt) {
        return std::string(4, 'r') + LE32Bytes(op) + LE32Bytes(uint32_t(key.size())) +
               LE32Bytes(uint32_t(value.size())) + LE32Bytes(keyAt) + key + value;
    };
    // 20 + 1 + 1 = 22 bytes, and its key is where it should be, so this record has to survive
    // whatever follows it.
    std::string good = record(0, "a", "1", 20);
    // Its key offset is right (20 + 22 = 42), but the value length reaches far past the page,
    // where there is only the one byte of the key.
    std::string lyingLength = std::string(4, 'r') + LE32Bytes(0) + LE32Bytes(1) + LE32Bytes(0x7fffffff) +
                              LE32Bytes(20 + uint32_t(good.size())) + "b";
    std::string lyingOffset = record(0, "c", "3", 0xfffffff0u);
    for (const std::string& tail : {lyingLength, lyingOffset}) {
        // The offset of the record z is wrong as well, yet one bad record is counted: after the
        // first one, the rest of the page is given up, since its length can no longer lead to the
        // next record.
        std::string plain = good + tail + record(0, "z", "9", 0);
        // Without encryption the cipher hands the bytes through, so the page can be written by
        // hand.
        VantryCipher pass(kPassA, 16, false);
        VantryJournal::Index index;
        // The joined string is a temporary that ends with this statement, so the index read below
        // must hold copies and not pointers into it.
        VantryJournal::ReadReport report = VantryJournal::Read(
            reinterpret_cast<const uint8_t*>(("PAGE" + LE32Bytes(uint32_t(plain.size())) + plain).data()),
            plain.size() + 8, pass, index);
        EXPECT_EQ(report.pagesRead, 1);
        EXPECT_EQ(report.recordsBad, 1);
        ASSERT_EQ(index.size(), 1u);
        EXPECT_EQ(index.begin()->first, NuvString("a"));
    }
}

// Random damage to valid files must never read out of bounds (run under ASan).
TEST_F(VantryStorageTest, MutatedFilesNeverCrash) {
    std::string plainFile, sealedFile;
    for (bool encrypt : {false, true}) {
        VantryJournal journal;
        journal.Open(Path(), kPassA, kPassA, encrypt);
        for (int i = 0; i < 40; ++i) {
            // The lengths vary from 0 up to below 300: i = 0 gives an empty value, i = 8 gives 296
            // bytes and i = 9 gives 333 % 300 = 33.
            std::string key = "key" + std::to_string(i), value(size_t(i * 37 % 300), char('a' + i % 26));
            journal.Set(key.c_str(), value.data(), value.size());
            // Mixes removal records in: at i = 14 the key written at 7 goes, and at i = 0 the one
            // just set.
            if (i % 7 == 0) journal.Remove(("key" + std::to_string(i / 2)).c_str());
        }
        journal.Flush();
        (encrypt ? sealedFile : plainFile) = ReadAll(Disk());
    }
    // A fixed seed, so that a failing round can be run again.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 400; ++round) {
        const bool encrypt = round % 2;
        std::string file = encrypt ? sealedFile : plainFile;
        const int edits = 1 + int(rng() % 8);
        // A cut at 0 can leave the file empty, and the modulo below would then divide by zero.
        for (int e = 0; e < edits && !file.empty(); ++e) {
            size_t at = rng() % file.size();
            // Four kinds of damage: one byte changed, the end cut off, 1 to 9 bytes put in, which
            // can push later pages off the 8-byte grid, and four bytes overwritten, which can hit
            // a whole length or offset field.
            switch (rng() % 4) {
                case 0:
                    file[at] = char(rng());
                    break;
                case 1:
                    file.resize(at);
                    break;
                case 2:
                    file.insert(at, std::string(1 + rng() % 9, char(rng())));
                    break;
                default:
                    // Four bytes go in but no more are taken out than are left, so at the very end
                    // the file can grow by up to three.
                    file.replace(at, std::min<size_t>(4, file.size() - at), LE32Bytes(uint32_t(rng())));
                    break;
            }
        }
        VantryCipher cipher(kPassA, 16, encrypt);
        VantryJournal::Index index;
        // The result is not looked at: returning without an invalid access is what is tested.
        VantryJournal::Read(reinterpret_cast<const uint8_t*>(file.data()), file.size(), cipher, index);
        if (round % 20 == 0) {  // the whole open path as well
            WriteAll(Disk(), file);
            VantryJournal journal;
            journal.Open(Path(), kPassA, kPassA, encrypt);
            // Whatever the damage was, the journal has to end up with a usable file.
            EXPECT_TRUE(journal.IsFileOpen());
        }
    }
}

TEST_F(VantryStorageTest, LeftoverOldFileIsRecovered) {
    {
        VantryJournal journal;
        journal.Open(Path(), kPassA, kPassA, true);
        journal.Set("k", "v", 1);
    }
    // Leaves the folder with j.old alone. Open has to take the data from there and bring it back
    // under the usual name.
    ASSERT_EQ(rename(Disk().c_str(), Disk("j.old").c_str()), 0);
    VantryJournal journal;
    journal.Open(Path(), kPassA, kPassA, true);
    EXPECT_EQ(Value(journal, "k"), "v");
    EXPECT_FALSE(Exists(Disk("j.old")));
    EXPECT_TRUE(Exists(Disk()));
}

// A global, because the clock is given a plain function, which has no state of its own.
int64_t g_fakeNow = 1000;
int64_t FakeNow() {
    return g_fakeNow;
}

TEST_F(VantryStorageTest, TimedWriteEveryTwentySeconds) {
    VantryClock::SetSource(&FakeNow, nullptr);
    g_fakeNow = 1000;
    VantryJournal journal;
    journal.Open(Path(), kPassA, kPassA, false);
    journal.Set("k", "v", 1);
    // The change was made at 1000, so after 19 seconds nothing is due yet, and at 1020 the limit
    // is reached exactly.
    g_fakeNow = 1019;
    journal.FlushIfDue();
    EXPECT_EQ(ReadAll(Disk()), "");
    g_fakeNow = 1020;
    journal.FlushIfDue();
    EXPECT_EQ(PlainRecords(ReadAll(Disk())).size(), 1u);
    // A full buffer is written without waiting.
    std::string value(3000, 'v');
    // One such value still fits in the buffer, the second does not, so the first goes out to make
    // room. The file then holds k and a, while b waits.
    journal.Set("a", value.data(), value.size());
    journal.Set("b", value.data(), value.size());
    EXPECT_EQ(PlainRecords(ReadAll(Disk())).size(), 2u);
    // The clock source is shared by the whole process; left in place, it would stand still at 1020
    // for the tests that follow.
    VantryClock::SetSource(nullptr, nullptr);
}

TEST_F(VantryStorageTest, KeyValueFrontEnd) {
    auto codec = std::make_shared<VantryStorage>();
    VantryKeyValueStorage storage(codec);
    storage.Open("front.db", "password16bytes!", "password16bytes!", true);
    EXPECT_EQ(storage.GetStorage(), codec);
    for (const char* key : {"user_id", "users", "user_alias", "usex", "user"})
        storage.Set(key, key, strlen(key));
    VantryKeyValueStorage::Accumulator<NuvString>::List found;
    VantryKeyValueStorage::Accumulator<NuvString> collect(found);
    // The prefix includes the underscore, so users, usex and user do not match. The results come
    // in key order and not in the order they were set.
    storage.Enumerate(NuvString("user_"), collect);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, NuvString("user_alias"));
    EXPECT_EQ(found[1].first, NuvString("user_id"));
    EXPECT_EQ(found[1].second, NuvString("user_id"));

    // -2 as a 64-bit little-endian number.
    const uint8_t eight[8] = {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    storage.Set("n", eight, 8);
    storage.Set("short", eight, 4);
    EXPECT_EQ(storage.GetInt64("n", 7), -2);
    // A value of four bytes is not read as a shorter number; it gives the default, as a missing
    // key does.
    EXPECT_EQ(storage.GetInt64("short", 7), 7);
    EXPECT_EQ(storage.GetInt64("missing", 7), 7);
    NuvString text;
    EXPECT_TRUE(storage.GetString("users", text));
    EXPECT_EQ(text, NuvString("users"));
    EXPECT_FALSE(storage.GetString("missing", text));

    // The front's passwords go through the client constant: the raw password
    // is not the cipher password.
    storage.Flush();
    EXPECT_TRUE(VantryKeyValueStorage::TestPassword("front.db", "password16bytes!", true));
    // Differs from the right password in the last character only.
    EXPECT_FALSE(VantryKeyValueStorage::TestPassword("front.db", "password16bytes?", true));
    uint8_t raw[16];
    memcpy(raw, "password16bytes!", 16);
    EXPECT_FALSE(VantryJournal::TestPassword("storage:front.db", raw, true));
}

TEST_F(VantryStorageTest, CodecConvertsTheSixTypes) {
    VantryStorage codec;
    std::map<NuvString, NuvAny> values;
    values["i"] = NuvAny(-3);
    values["u"] = NuvAny(7u);
    values["f"] = NuvAny(1.5f);
    values["b"] = NuvAny(true);
    values["s"] = NuvAny(NuvString("say \"hi\""));
    values["l"] = NuvAny(int64_t(1) << 40);
    values["v"] = NuvAny(NuvVector3());  // no converter: left out
    // Keys are sorted and every value is written as text: the float with six decimals, true as 1,
    // and 2 to the power of 40 in full, which would not fit in 32 bits.
    EXPECT_STREQ(
        codec.ToText(values).c_str(),
        "{\"b\":\"1\",\"f\":\"1.500000\",\"i\":\"-3\",\"l\":\"1099511627776\",\"s\":\"say \\\"hi\\\"\","
        "\"u\":\"7\"}");
    // FromText hands over a new object, so each result goes into a unique_ptr at once.
    std::unique_ptr<NuvAny> i(codec.FromText("int", "42")), b(codec.FromText("bool", "1")),
        l(codec.FromText("int64", "1099511627776")), s(codec.FromText("string", "x"));
    ASSERT_TRUE(i && b && l && s);
    EXPECT_EQ(*i->Get<int>(), 42);
    EXPECT_TRUE(*b->Get<bool>());
    EXPECT_EQ(*l->Get<int64_t>(), int64_t(1) << 40);
    EXPECT_EQ(*s->Get<NuvString>(), NuvString("x"));
    // A type without a converter gives null and not an empty value.
    EXPECT_EQ(codec.FromText("vector3", "1,2,3"), nullptr);
}

// Two threads changing the same keys: what the file replays must equal what
// the index held, whatever the interleaving.
TEST_F(VantryStorageTest, FileOrderFollowsIndexOrderAcrossThreads) {
    std::map<std::string, std::string> memory;
    {
        VantryJournal journal;
        journal.Open(Path(), kPassA, kPassA, true);
        auto writer = [&journal](char tag) {
            for (int i = 0; i < 3000; ++i) {
                // Both threads share five keys, so they collide all the time. The tag in front of
                // the number makes each value unique to its thread, so a wrong winner shows.
                std::string key = "k" + std::to_string(i % 5), value = tag + std::to_string(i);
                if (i % 11 == 0) {
                    journal.Remove(key.c_str());
                } else {
                    journal.Set(key.c_str(), value.data(), value.size());
                }
                // Flushes in the middle of the run, while the other thread is still changing keys.
                if (i % 500 == 0) journal.Flush();
            }
        };
        std::thread a(writer, 'a'), b(writer, 'b');
        a.join();
        b.join();
        // Read after both threads have ended, so this is the final index. The end of the block
        // then writes what was still buffered.
        journal.Enumerate("", [&memory](const NuvString& k, const VantryJournal::Bytes& v) {
            memory[k.c_str()] = std::string(v.begin(), v.end());
        });
    }
    VantryJournal journal;
    journal.Open(Path(), kPassA, kPassA, true);
    std::map<std::string, std::string> replayed;
    journal.Enumerate("", [&replayed](const NuvString& k, const VantryJournal::Bytes& v) {
        replayed[k.c_str()] = std::string(v.begin(), v.end());
    });
    // Replaying a file keeps the last record of a key. If a change went into the index in one
    // order and into the file in another, the two maps would differ.
    EXPECT_EQ(replayed, memory);
}

// A writer process killed at any moment (in the middle of opening and
// compacting, of appending, of flushing) loses nothing it had flushed; the
// file also moves between two passwords through the candidate list.
TEST_F(VantryKillTest, KilledWriterLosesNothingFlushed) {
    const NuvString passwords[2] = {"first-password16", "second-passwd-16"};
    // The first candidate that reads the file, as the client picks it.
    auto openStorage = [&](VantryKeyValueStorage& storage, int iteration) {
        // The passwords swap roles each time: iteration 5 writes with passwords[1] and falls back
        // to passwords[0]. The parent later opens with the child's iteration number, so it copes
        // with a file still under the old password as well as with one already rewritten.
        const NuvString& write = passwords[iteration % 2];
        const NuvString& previous = passwords[(iteration + 1) % 2];
        const bool current = VantryKeyValueStorage::TestPassword("kill.db", write, true);
        const NuvString& read =
            !current && VantryKeyValueStorage::TestPassword("kill.db", previous, true) ? previous : write;
        storage.Open("kill.db", read, write, true);
    };

    std::mt19937 rng(4242);
    // What the storage must contain: every key a writer reported as flushed and that has not been
    // taken out again, over all iterations.
    std::map<std::string, std::string> flushed;
    const int kIterations = 200;
    int killedDuringOpen = 0;
    // Far above the indexes 0 to 23 that a writer reports, so it cannot be taken for one.
    static const long kDone = 1000000;
    unsigned lifeMicroseconds = 5000;
    size_t checked = 0;
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Drawn before the fork, so that the parent can produce the child's values again without
        // having them sent.
        const unsigned seed = rng();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            VantryKeyValueStorage storage(nullptr);
            openStorage(storage, iteration);
            // Reports that Open has returned. If it does not arrive, the parent's last stays at -2
            // and the kill counts as one during opening.
            long opened = -1;
            // _exit ends the child without running destructors or the rest of the test framework,
            // which belong to the parent.
            if (write(fds[1], &opened, sizeof(opened)) != sizeof(opened)) _exit(3);
            std::mt19937 childRng(seed);
            for (long i = 0; i < 24; ++i) {
                std::string key = "it" + std::to_string(iteration) + "." + std::to_string(i);
                std::string value(size_t(childRng() % 200), char('a' + i % 26));
                // With the key at its end, a value is never empty and differs from that of every
                // other key.
                value += key;
                storage.Set(key.c_str(), value.data(), value.size());
                // Reports after 3, 7, 11 and so on up to 23. The report is sent after Flush has
                // returned, so each key up to that index must survive; a kill between the two just
                // leaves a flush unreported.
                if (i % 4 == 3) {
                    storage.Flush();
                    if (write(fds[1], &i, sizeof(i)) != sizeof(i)) _exit(3);
                }
            }
            // Done, with the moment it finished.
            const long done[2] = {kDone, long(std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count())};
            // Mark and time go out in one small write, which a pipe takes whole, so the mark does
            // not arrive without its time.
            if (write(fds[1], done, sizeof(done)) != sizeof(done)) _exit(3);
            close(fds[1]);
            for (;;) pause();  // wait for the kill
        }
        // The parent has to close its own writing end, or the reads below would wait forever once
        // the child is dead.
        close(fds[1]);
        // Kill at a random moment of the writer's life (its length is learnt from
        // the writers that finished), without waking up on its reports, which
        // would slow a loaded machine down.
        const auto forked = std::chrono::steady_clock::now();
        // Evenly spread from 0 to one and a half times the expected life: with 5000 the sleep is
        // at most 7500 microseconds, so that some writers are hit early and some finish.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % (lifeMicroseconds * 3 / 2 + 1)));
        kill(pid, SIGKILL);
        int status = 0;
        // After this the child is certainly gone: its file no longer changes and all its reports
        // are in the pipe. They are few enough to fit there, so the writer never blocked on them.
        waitpid(pid, &status, 0);
        long last = -2;
        long v;
        // Killed before it finished: aim a little later next time.
        lifeMicroseconds = std::min(lifeMicroseconds * 11 / 10, 200000u);
        // Ends when the pipe is empty, as no writing end is open any more. last keeps the latest
        // index reported.
        while (read(fds[0], &v, sizeof(v)) == sizeof(v)) {
            if (v != kDone) {
                last = v;
                continue;
            }
            // The writer's life, measured from the fork to its last write.
            long finishedAt = 0;
            if (read(fds[0], &finishedAt, sizeof(finishedAt)) != sizeof(finishedAt)) break;
            // Both times come from the steady clock, which on Linux is common to all processes, so
            // they can be subtracted.
            const long startedAt = long(
                std::chrono::duration_cast<std::chrono::microseconds>(forked.time_since_epoch()).count());
            const long life = std::clamp(finishedAt - startedAt, 1000L, 200000L);
            // Takes back the raise by a tenth made above, then mixes old and measured life three
            // to one: 5500 goes back to 5000, and with a life of 9000 the result is (15000 + 9000)
            // / 4 = 6000.
            lifeMicroseconds = unsigned((long(lifeMicroseconds) * 10 / 11 * 3 + life) / 4);
        }
        close(fds[0]);
        if (last == -2) ++killedDuringOpen;

        // The same seed and one draw for each key, as in the child, so the lengths repeat. With
        // last at -1 or -2 the loop does not run, and with 7 it adds eight keys.
        std::mt19937 childRng(seed);
        for (long i = 0; i <= last; ++i) {
            std::string key = "it" + std::to_string(iteration) + "." + std::to_string(i);
            std::string value(size_t(childRng() % 200), char('a' + i % 26));
            flushed[key] = value + key;
        }
        // Lives until the end of this iteration, so its removals are written and the file is
        // closed before the next fork.
        VantryKeyValueStorage storage(nullptr);
        openStorage(storage, iteration);
        ASSERT_TRUE(storage.GetJournal().IsFileOpen()) << iteration;
        int lost = 0;
        // Looks up flushed keys only. Keys the writer set after its last report may or may not be
        // there, and both are fine.
        for (const auto& [key, value] : flushed) {
            NuvString got;
            if (!storage.GetString(key.c_str(), got) || std::string(got.data(), got.length()) != value)
                ++lost;
        }
        ASSERT_EQ(lost, 0) << "iteration " << iteration;
        // Keys checked a few times over leave, so that every open stays small.
        for (auto it = flushed.begin(); it != flushed.end();) {
            // substr drops the letters it and stoi stops at the dot, so it12.3 gives 12. That key
            // leaves in iteration 15, after it was found in 12, 13, 14 and 15.
            if (std::stoi(it->first.substr(2)) + 3 <= iteration) {
                ASSERT_TRUE(storage.Remove(it->first.c_str()));
                ++checked;
                it = flushed.erase(it);
            } else {
                ++it;
            }
        }
        // This copy would mean that neither password could read the file, so an interrupted change
        // of password had damaged it.
        ASSERT_FALSE(Exists(Disk("kill.unreadable"))) << iteration;
    }
    // Makes sure the test tested something: some kills have to hit the opening, and enough flushed
    // keys must have gone through all their checks.
    EXPECT_GT(killedDuringOpen, 0);
    EXPECT_GT(checked, 500u);
}

}  // namespace
