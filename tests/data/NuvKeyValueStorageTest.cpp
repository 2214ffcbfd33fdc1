/*
 * Checks NuvKeyValueStorage against the journal it keeps on disk: the bytes a change appends, what
 * a reopened database answers, and what survives damage, a failed compaction or a SIGKILL.
 * Journals are built by hand with Record and WriteFile or written by a database, then judged
 * through ReadFile, through Records, or through a fresh database on the same path. Opening a
 * database replays the journal and tries to compact it, which is why many tests close one in an
 * inner block and open another. The kill tests fork a writer that flushes before it reports, so a
 * reported number must be found again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvFramework.h"
#include "NuvJournal.h"
#include "NuvKeyValueStorage.h"
#include "ZovLogCapture.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvRelativeFileSystemDriver.h"
#include "ZovTestSupport.h"

namespace {

// The length is passed on its own, so a value may hold zero bytes and newlines.
NuvKeyValueBuffer Buf(const std::string& s) {
    return NuvKeyValueBuffer(s.data(), (uint32_t)s.size());
}
std::string Str(const NuvKeyValueBuffer& b) {
    return std::string((const char*)b.GetData(), b.GetSize());
}

// Gives each test its own folder, mounted as "storage:", while FilePath reaches the same files
// directly. Databases are locals of the test bodies, so they are closed before TearDown shuts the
// file system down.
class KeyValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static flag lets the path pool be set up once per process, although SetUp runs for
        // each test and the file system is mounted and shut down every time.
        static bool pool = false;
        if (!pool) {
            NuvFilePath::InitialisePool(256, 0);
            pool = true;
        }
        NuvFileSystem::StartAsyncRead();
        // The relative driver works through this host driver, so the host driver has to be made
        // first.
        NuvLinuxFileSystemDriver* host = new NuvLinuxFileSystemDriver();
        ASSERT_TRUE(NuvFileSystem::Mount("host", host));
        ASSERT_TRUE(
            NuvFileSystem::Mount("storage", new NuvRelativeFileSystemDriver(host, m_dir.dir().c_str())));
    }
    void TearDown() override { NuvFileSystem::Shutdown(); }

    std::string FilePath(const char* name = "kv.db") const { return m_dir.dir() + name; }
    // A file that cannot be opened reads as "", so an empty answer alone does not tell a missing
    // file from an empty one.
    std::string ReadFile(const char* name = "kv.db") const {
        std::ifstream in(FilePath(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void WriteFile(const std::string& content, const char* name = "kv.db") const {
        std::ofstream out(FilePath(name), std::ios::binary | std::ios::trunc);
        out << content;
    }
    bool FileExists(const char* name) const {
        struct stat st;
        return stat(FilePath(name).c_str(), &st) == 0;
    }

    // Every record of the journal as its list of arguments.
    std::vector<std::vector<std::string>> Records(const char* name = "kv.db") {
        // Reads the file through a separate NuvJournal whose handlers only write down their
        // arguments. Element 0 is the command name and element 1 the key, as in {"BSS", "set",
        // "a", "b"}. The handlers must be registered before Open, which is what calls them.
        std::vector<std::vector<std::string>> out;
        NuvJournal journal(NuvString("storage:") + name);
        for (const char* command : NuvJournal::kCommandNames)
            journal.RegisterCommand(command, [&out](const NuvKeyValueArgs& args) {
                std::vector<std::string> r;
                for (const auto& a : args) r.push_back(Str(a));
                out.push_back(r);
            });
        journal.RegisterCommand("FOO", [&out](const NuvKeyValueArgs&) { out.push_back({"FOO"}); });
        journal.Open();
        return out;
    }

    zovtest::TempDir m_dir{"kv"};
    const NuvString m_path{"storage:kv.db"};
};

// Frames a record by hand: "&" and the number of arguments, then for each argument "%" and its
// size in bytes, and the bytes themselves, each part closed by a newline. Record({"SET", "k",
// "abc"}) gives 3 + 7 + 5 + 7 = 22 bytes. Since sizes are counted, data may contain newlines, "&"
// and "%".
std::string Record(const std::vector<std::string>& args) {
    std::string r = "&" + std::to_string(args.size()) + "\n";
    for (const auto& a : args) r += "%" + std::to_string(a.size()) + "\n" + a + "\n";
    return r;
}

TEST_F(KeyValueTest, WritersFrameEachChangeAsOneRecord) {
    NuvKeyValueStorage db(m_path, 1);
    ASSERT_EQ(ReadFile(), "");

    db.Set("k", Buf("abc"));
    db.Flush();
    EXPECT_EQ(ReadFile(), std::string("&3\n%3\nSET\n%1\nk\n%3\nabc\n"));
    EXPECT_EQ(ReadFile().size(), 22u);

    // One change and the exact bytes it may append. The cases share one database and build on each
    // other, so their order matters: "delete" needs the set that "new set" made, and "delete
    // missing" needs it gone again.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string record;  // empty: nothing may be written
    };
    auto list = db.SetList("l", {Buf("a"), Buf("b"), Buf("c"), Buf("d")});
    NuvKeyValueBuffer out;
    // Changes without effect must leave no record: a second Add of "m", removing what is absent,
    // popping an empty list. Trim bounds are journalled as four raw bytes, lowest first, so 1 is
    // 01 00 00 00. Replacing the single value "k" with a hash takes one BHS record and no DEL
    // before it.
    const Case cases[] = {
        {"trim", [&] { list->Trim(1, 3); },
         Record({"LTRIM", "l", std::string("\x01\0\0\0", 4), std::string("\x03\0\0\0", 4)})},
        {"push", [&] { list->PushFront(Buf("x")); }, Record({"LPUSH", "l", "x"})},
        {"pop", [&] { list->PopBack(out); }, Record({"RPOP", "l"})},
        {"hash set", [&] { db.SetHash("h", {})->Set("f", Buf("v")); },
         Record({"BHS", "h"}) + Record({"HSET", "h", "f", "v"})},
        {"hash delete missing", [&] { db.GetHash("h")->Delete("nope"); }, ""},
        {"new set", [&] { db.GetOrCreateSet("s"); }, Record({"BSS", "s"})},
        {"existing set", [&] { db.GetOrCreateSet("s"); }, ""},
        {"set add twice",
         [&] {
             db.GetSet("s")->Add(Buf("m"));
             db.GetSet("s")->Add(Buf("m"));
         },
         Record({"SADD", "s", "m"})},
        {"set remove missing", [&] { db.GetSet("s")->Remove(Buf("zz")); }, ""},
        {"delete", [&] { EXPECT_TRUE(db.Delete("s")); }, Record({"DEL", "s"})},
        {"delete missing", [&] { EXPECT_FALSE(db.Delete("s")); }, ""},
        {"pop empty",
         [&] {
             db.SetList("e", {});
             EXPECT_FALSE(db.GetList("e")->PopFront(out));
         },
         Record({"BLS", "e"})},
        {"replace kind",
         [&] {
             db.SetHash("k", {{"f", Buf("1")}});
         },
         Record({"BHS", "k", "f", "1"})},
    };
    for (const Case& c : cases) {
        // Flushing before measuring puts everything earlier on disk, in the first round also the
        // SetList record from above the table. What lies past the old size then belongs to this
        // case alone.
        db.Flush();
        size_t before = ReadFile().size();
        c.change();
        db.Flush();
        EXPECT_EQ(ReadFile().substr(before), c.record) << c.name;
    }
}

TEST_F(KeyValueTest, ReopenAnswersTheSameValuesWithOneRecordPerKey) {
    // Looks like journal headers inside a value, to show that replay goes by sizes and not by
    // content. The 15 bytes take in the literal's own closing zero, so the value has one zero byte
    // in the middle and one at its end.
    const std::string binary("line\n&3\n%9\nx\0y", 15);
    {
        zovtest::LogCapture log;
        NuvKeyValueStorage db(m_path, 1);
        EXPECT_FALSE(log.Contains("Unable to open")) << "a new database is no error";
        db.Set("single", Buf(binary));
        db.Set("empty", Buf("full"));
        // An empty value is still a value: after reopening, the key must exist with size 0, unlike
        // "gone", which must not be found.
        db.Set("empty", NuvKeyValueBuffer());
        auto list = db.SetList("list", {Buf("a"), Buf(binary)});
        list->PushFront(Buf("front"));
        list->PushBack(Buf("back"));
        NuvKeyValueBuffer popped;
        list->PopBack(popped);
        EXPECT_EQ(Str(popped), "back");
        auto hash = db.SetHash("hash", {{"b", Buf("2")}});
        hash->Set("a", Buf(binary));
        hash->Set("c", Buf("3"));
        hash->Delete("c");
        auto set = db.GetOrCreateSet("set");
        EXPECT_TRUE(set->Add(Buf("b")));
        EXPECT_TRUE(set->Add(Buf("a")));
        EXPECT_FALSE(set->Add(Buf("b")));
        db.Set("gone", Buf("x"));
        db.Delete("gone");
        // The later kind wins: after replay "kind" is a hash, and GetSingle finds nothing under
        // it.
        db.Set("kind", Buf("single first"));
        db.SetHash("kind", {{"now", Buf("hash")}});
    }
    // The first round replays the journal of single changes and compacts it; the second replays
    // the compacted one. Both must answer the same, so compaction may neither lose nor alter
    // anything. Six keys remain: single, empty, list, hash, set and kind.
    for (int round = 0; round < 2; ++round) {
        NuvKeyValueStorage db(m_path, 1);
        EXPECT_EQ(db.GetCount(), 6u);
        EXPECT_EQ(Str(db.GetSingle("single")->Get()), binary);
        ASSERT_TRUE(db.GetSingle("empty"));
        EXPECT_EQ(db.GetSingle("empty")->Get().GetSize(), 0u);
        NuvKeyValueList list = db.GetList("list")->GetAll();
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(Str(list[0]), "front");
        EXPECT_EQ(Str(list[2]), binary);
        auto hash = db.GetHash("hash");
        EXPECT_EQ(Str(hash->Get("a")), binary);
        EXPECT_FALSE(hash->Contains("c"));
        EXPECT_EQ(hash->Get("missing").GetSize(), 0u);
        EXPECT_TRUE(db.GetSet("set")->Contains(Buf("a")));
        EXPECT_FALSE(db.GetSet("set")->Contains(Buf("c")));
        EXPECT_FALSE(db.Get("gone"));
        EXPECT_TRUE(db.GetHash("kind"));
        EXPECT_FALSE(db.GetSingle("kind"));
        EXPECT_FALSE(db.GetHash("list"));

        auto records = Records();
        // Members come out sorted as well: the set got "b" before "a" but is written as a, b, and
        // the hash's first field is "a" although "b" was there first.
        ASSERT_EQ(records.size(), 6u);  // compacted: one per key, in key order
        std::vector<std::string> keys;
        for (const auto& r : records) keys.push_back(r[1]);
        EXPECT_EQ(keys, (std::vector<std::string>{"empty", "hash", "kind", "list", "set", "single"}));
        EXPECT_EQ(records[4], (std::vector<std::string>{"BSS", "set", "a", "b"}));
        EXPECT_EQ(records[1][0], "BHS");
        EXPECT_EQ(records[1][2], "a");
    }
}

TEST_F(KeyValueTest, PrefixListingAndTypedGetters) {
    NuvKeyValueStorage db(m_path, 1);
    // The keys lie close around the prefix "user.": "use" is shorter than it, "user/" differs only
    // in the last character, one above the dot, and "users" goes on without a dot. Only user.1,
    // user.2 and the list user.3 may match, in key order whatever their kind.
    for (const char* key : {"users", "user.2", "user.1", "use", "user/"}) db.Set(key, Buf(key));
    db.SetList("user.3", {});
    NuvKeyValuePtrList found;
    db.GetKeysWithPrefix("user.", found);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(std::string(found[0]->GetKey().c_str()), "user.1");
    EXPECT_EQ(std::string(found[2]->GetKey().c_str()), "user.3");
    EXPECT_STREQ(found[2]->GetClassName(), "NuvKeyListValue");
    EXPECT_TRUE(found[0]->IsA(NuvKeyValue::GetStaticTypeToken()));
    // A typed getter answers null when the key exists but holds another kind, so callers have to
    // test the result.
    EXPECT_FALSE(db.GetList("user.1"));
    EXPECT_FALSE(db.GetSet("user.3"));

    // A value removed from the database lives on while held.
    auto held = db.GetSingle("use");
    db.Delete("use");
    EXPECT_EQ(Str(held->Get()), "use");
}

TEST_F(KeyValueTest, ReplayKeepsWhatIsIntactInDamagedJournals) {
    const std::string a = Record({"SET", "a", "1"});
    const std::string b = Record({"SET", "b", "2"});
    const std::string full = Record({"SET", "c", "3"});
    // A journal as it might be found on disk and the keys that must come out of it; lists and
    // hashes are entered as "(list)" and "(hash)" and looked at more closely below.
    struct Case {
        const char* name;
        std::string journal;
        std::map<std::string, std::string> expected;
    };
    // A damaged record is dropped whole, and replay goes on at the next one it can recognise. With
    // "count too large", five arguments are announced, but after three comes "&3" where a "%" line
    // is due, so z is lost and b kept. In "overlong garbage line" the header of a sits at the end
    // of the 300 bytes, not at the start of a line, so a is lost too. In "torn record then more"
    // the size 5 would swallow "ab&3" and its newline, yet b must still be found.
    const Case cases[] = {
        {"truncated data", a + b + full.substr(0, full.size() - 3), {{"a", "1"}, {"b", "2"}}},
        {"missing last argument", a + "&3\n%3\nSET\n%1\nc\n", {{"a", "1"}}},
        {"missing final newline", a + full.substr(0, full.size() - 1), {{"a", "1"}}},
        {"unknown commands",
         a + Record({"LREM", "a"}) + Record({"FOO", "a", "9"}) + b,
         {{"a", "1"}, {"b", "2"}}},
        {"count too large", "&5\n%3\nSET\n%1\nz\n%1\n9\n" + b, {{"b", "2"}}},
        {"count huge", "&4000000000\n" + a + b, {{"a", "1"}, {"b", "2"}}},
        {"count too small", "&2\n%3\nSET\n%1\nz\n%1\n9\n" + b, {{"b", "2"}}},
        {"length past the end", a + "&3\n%3\nSET\n%1\nz\n%99999\nxyz\n", {{"a", "1"}}},
        {"garbage between", a + "junk line\n" + std::string(600, 'x') + "&x\n" + b, {{"a", "1"}, {"b", "2"}}},
        {"overlong garbage line", std::string(300, 'y') + a + b, {{"b", "2"}}},
        {"bad length line", a + "&3\n%3\nSET\n%q\nz\n" + b, {{"a", "1"}, {"b", "2"}}},
        {"wrong byte after data", "&3\n%3\nSET\n%1\nzX%1\n9\n" + b, {{"b", "2"}}},
        // A damaged terminator right before the next header, and a torn record
        // whose length runs into a record appended after it: the next whole
        // record is found again.
        {"damaged terminator", a + "&3\n%3\nSET\n%1\nc\n%1\n3X" + b, {{"a", "1"}, {"b", "2"}}},
        {"torn record then more", a + "&3\n%3\nSET\n%1\nc\n%5\nab" + b, {{"a", "1"}, {"b", "2"}}},
        {"list commands",
         Record({"BLS", "l", "a", "b", "c"}) + Record({"LTRIM", "l", std::string("\1\0\0\0", 4)}) +
             Record({"LPOP", "l"}) + Record({"LPUSH", "nolist", "x"}),
         {{"l", "(list)"}}},
        {"hash set on missing",
         Record({"HSET", "h", "f", "v"}) + Record({"HSET", "h", "g"}),
         {{"h", "(hash)"}}},
    };
    // Each round overwrites the journal before opening it; the database of the round before is
    // closed by then, at the end of the loop body.
    for (const Case& c : cases) {
        WriteFile(c.journal);
        NuvKeyValueStorage db(m_path, 1);
        std::map<std::string, std::string> got;
        NuvKeyValuePtrList all;
        // The empty prefix matches every key, so a key that should not have come back shows up in
        // the comparison too.
        db.GetKeysWithPrefix("", all);
        for (auto& v : all) {
            std::string key = v->GetKey().c_str();
            if (auto s = db.GetSingle(key.c_str()))
                got[key] = Str(s->Get());
            else if (db.GetList(key.c_str()))
                got[key] = "(list)";
            else if (db.GetHash(key.c_str()))
                got[key] = "(hash)";
        }
        EXPECT_EQ(got, c.expected) << c.name;
        if (c.expected.count("l")) {
            // trim(1, missing bound = 0) empties the list; the pop then finds nothing
            EXPECT_EQ(db.GetList("l")->GetCount(), 0u);
        }
        // HSET on a missing key makes the hash, while the second HSET has a field but no value and
        // must change nothing.
        if (c.expected.count("h")) {
            EXPECT_EQ(Str(db.GetHash("h")->Get("f")), "v");
            EXPECT_FALSE(db.GetHash("h")->Contains("g"));
        }
    }
}

TEST_F(KeyValueTest, TornTailIsCutBeforeAppending) {
    const std::string a = Record({"SET", "a", "1"});
    // The last record announces 5 bytes but the file ends after 2, as when a writer stops in the
    // middle of an append.
    WriteFile(a + "&3\n%3\nSET\n%1\nc\n%5\nab");
    // A folder in the way makes the compaction fail, so the journal is only
    // appended to.
    ASSERT_EQ(mkdir(FilePath("kv.db.compact").c_str(), 0755), 0);
    {
        NuvKeyValueStorage db(m_path, 1);
        EXPECT_FALSE(db.Load());
        db.Set("new", Buf("v"));
    }
    // The torn bytes must be gone, not just skipped: left in place, their size of 5 would reach
    // into the record appended after them. The exact comparison also shows that no compaction
    // rewrote the file.
    EXPECT_EQ(ReadFile(), a + Record({"SET", "new", "v"}));
    NuvKeyValueStorage db(m_path, 1);
    EXPECT_EQ(Str(db.GetSingle("a")->Get()), "1");
    ASSERT_TRUE(db.GetSingle("new"));
    EXPECT_EQ(Str(db.GetSingle("new")->Get()), "v");
}

TEST_F(KeyValueTest, ValuesThatLeftTheDatabaseStopJournalling) {
    // Declared outside the block so that the value is still held after its database is destroyed.
    std::shared_ptr<NuvKeySingleValue> outlived;
    {
        NuvKeyValueStorage db(m_path, 1);
        db.Set("deleted", Buf("1"));
        auto deleted = db.GetSingle("deleted");
        db.Delete("deleted");
        // If this Set were still journalled, the next replay would bring the deleted key back.
        deleted->Set(Buf("back?"));

        auto replaced = db.SetHash("kind", {{"f", Buf("1")}});
        db.Set("kind", Buf("single"));
        // The same for a value pushed out by another kind: its HSET must not follow the SET that
        // replaced it in the journal.
        replaced->Set("g", Buf("2"));

        outlived = db.Set("outlived", Buf("1"));
    }
    // The journal is gone: the value still works in memory.
    outlived->Set(Buf("2"));
    EXPECT_EQ(Str(outlived->Get()), "2");
    EXPECT_TRUE(outlived->IsDetached());

    NuvKeyValueStorage db(m_path, 1);
    EXPECT_FALSE(db.Get("deleted"));
    ASSERT_TRUE(db.GetSingle("kind"));
    EXPECT_EQ(Str(db.GetSingle("kind")->Get()), "single");
    // The journal keeps "1", the last value set while the database was open; the "2" set
    // afterwards existed in memory only.
    EXPECT_EQ(Str(db.GetSingle("outlived")->Get()), "1");
}

TEST_F(KeyValueTest, LeftoverCompactionFileIsDiscarded) {
    WriteFile(Record({"SET", "k", "1"}));
    // An interrupted compaction left this behind; its keys must not come back.
    WriteFile(Record({"SET", "ghost", "boo"}) + "&3\n%3\nSE", "kv.db.compact");
    {
        NuvKeyValueStorage db(m_path, 1);
        EXPECT_FALSE(db.Get("ghost"));
        EXPECT_TRUE(db.Get("k"));
        db.Set("k2", Buf("2"));
    }
    EXPECT_FALSE(FileExists("kv.db.compact"));
    NuvKeyValueStorage db(m_path, 1);
    EXPECT_EQ(db.GetCount(), 2u);
    EXPECT_FALSE(db.Get("ghost"));
}

TEST_F(KeyValueTest, WithoutReplayOrJournalNothingIsStored) {
    {
        // With 0 as the second argument the database works in memory, and not even an empty
        // journal file is made.
        NuvKeyValueStorage db(m_path, 0);
        db.Set("k", Buf("v"));
        EXPECT_TRUE(db.GetSingle("k"));
    }
    EXPECT_FALSE(FileExists("kv.db"));

    // A journal that cannot be opened for appending: memory only, and said so.
    zovtest::LogCapture log;
    NuvKeyValueStorage db("storage:missing/dir/kv.db", 1);
    EXPECT_TRUE(log.Contains("cannot write storage:missing/dir/kv.db"));
    EXPECT_FALSE(db.Load());
    db.Set("k", Buf("v"));
    EXPECT_EQ(Str(db.GetSingle("k")->Get()), "v");
}

TEST_F(KeyValueTest, FolderWhereTheJournalShouldBeIsUnreadableNotFatal) {
    // A folder takes the journal's name, so opening it for reading succeeds and only the size of
    // -1 gives it away. The database must then report it and carry on in memory.
    ASSERT_EQ(mkdir(FilePath().c_str(), 0755), 0);
    // The driver refuses a size for what is not a regular file.
    NuvFileHandle* folder = NuvFileSystem::Open("storage:kv.db", "rb");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(NuvFileSystem::GetSize(folder), -1);
    NuvFileSystem::Close(folder);

    zovtest::LogCapture log;
    NuvKeyValueStorage db(m_path, 1);
    EXPECT_FALSE(db.Load());
    EXPECT_TRUE(log.Contains("kv.db is not a readable file"));
    db.Set("k", Buf("v"));
    EXPECT_EQ(Str(db.GetSingle("k")->Get()), "v");
}

TEST_F(KeyValueTest, LifeCycleMessagesFlushTheJournal) {
    NuvFramework framework;
    NuvKeyValueStorage db(m_path, 1);
    db.Set("k", Buf("v"));
    // A message and whether it must flush: only type 1 with state 2 or 3 does. Type 4 with state 2
    // shows that the type is looked at as well, and it is sent with a null data pointer.
    struct Step {
        int type;
        int state;
        bool flushes;
    } steps[] = {{1, 1, false}, {1, 4, false}, {4, 2, false}, {1, 2, true}, {1, 3, true}};
    for (const Step& s : steps) {
        // Leaves a change waiting before each message, so there is something to flush and growth
        // of the file shows that it happened. Steps that must not flush leave the size as it was.
        db.Set("k", Buf("v"));
        size_t before = ReadFile().size();
        int state = s.state;
        NUV_FRAMEWORK_MESSAGE message{s.type, s.type == 1 ? &state : nullptr};
        framework.Notify(message);
        EXPECT_EQ(ReadFile().size() > before, s.flushes) << s.type << "/" << s.state;
    }
}

TEST_F(KeyValueTest, ThreadsWritingDisjointKeys) {
    const int kPerThread = 300;
    {
        NuvKeyValueStorage db(m_path, 1);
        // The keys of the two threads are disjoint, but both push to this one list, so its count
        // shows whether a push was lost.
        auto list = db.SetList("shared", {});
        auto work = [&](const char* prefix) {
            for (int i = 0; i < kPerThread; ++i) {
                std::string key = std::string(prefix) + std::to_string(i);
                // The value ends in a newline and "&", the start of a record header, so records
                // mixed up between the threads would be hard to replay.
                db.Set(key.c_str(), Buf(key + "\n&"));
                list->PushBack(Buf(key));
            }
        };
        std::thread t1(work, "a.");
        std::thread t2(work, "b.");
        t1.join();
        t2.join();
    }
    NuvKeyValueStorage db(m_path, 1);
    // 300 keys from each thread and the list itself make 601.
    EXPECT_EQ(db.GetCount(), 2u * kPerThread + 1);
    EXPECT_EQ(db.GetList("shared")->GetCount(), 2u * kPerThread);
    for (int i = 0; i < kPerThread; i += 37)
        EXPECT_EQ(Str(db.GetSingle(("b." + std::to_string(i)).c_str())->Get()),
                  "b." + std::to_string(i) + "\n&");
}

// Fork a writer, kill it at a random point, and check that the reopened
// database holds everything the writer had flushed.
class KillTest : public KeyValueTest {
protected:
    // Runs child(ack) in a forked process that reports progress through ack;
    // kills it after `acks` reports plus a busy wait of `fraction` of the time
    // between the last two reports, so that kills land anywhere in a cycle.
    // Answers the last value reported.
    template <class F>
    long RunAndKill(F child, int acks, double fraction) {
        // The child writes a long for each step it has finished, and the parent reads them to time
        // the kill and to know what must have been stored.
        int fds[2];
        if (pipe(fds) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int out = fds[1];
            child([out](long v) {
                // A report that cannot be written ends the child at once. _exit, here and below,
                // skips the destructors and exit handlers that the child has as a copy of the test
                // process.
                if (write(out, &v, sizeof(v)) != (ssize_t)sizeof(v)) _exit(3);
            });
            _exit(0);
        }
        // The parent has to close its copy of the write end. Otherwise the last read loop would
        // never see the end of the pipe and would block after the child is dead.
        close(fds[1]);
        long last = -1;
        auto previous = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration cycle{};
        for (int i = 0; i < acks; ++i) {
            long v;
            // A short read means that the child ended early; what it had reported up to then still
            // counts.
            if (read(fds[0], &v, sizeof(v)) != (ssize_t)sizeof(v)) break;
            last = v;
            auto now = std::chrono::steady_clock::now();
            // The first cycle is measured from just after the fork, later ones from report to
            // report. With a last cycle of 2 ms and a fraction of 0.5, the kill comes about 1 ms
            // after the last report.
            cycle = now - previous;
            previous = now;
        }
        // Busy wait (bounded to a few ms), never a sleep.
        auto wait = std::min<std::chrono::steady_clock::duration>(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(cycle * fraction),
            std::chrono::milliseconds(5));
        auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
        }
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting first makes sure the child is gone, so what is still in the pipe is final and
        // reading it ends at the last report.
        waitpid(pid, &status, 0);
        // Reports that arrived before the kill landed count as flushed too.
        long v;
        while (read(fds[0], &v, sizeof(v)) == (ssize_t)sizeof(v)) last = v;
        close(fds[0]);
        return last;
    }
};

TEST_F(KillTest, KilledWriterLosesNothingFlushed) {
    // The fixed seed repeats the same report counts and fractions on every run, though the exact
    // moment of a kill still depends on timing.
    std::mt19937 rng(1234);
    std::map<std::string, long> expected;
    for (int iteration = 0; iteration < 12; ++iteration) {
        // All iterations write to the same journal under their own prefix, so each reopening also
        // checks what earlier killed writers left.
        std::string prefix = "it" + std::to_string(iteration) + ".";
        long last = RunAndKill(
            [&](auto ack) {
                NuvKeyValueStorage db(m_path, 1);
                auto list = db.SetList(("list" + prefix).c_str(), {});
                for (long i = 0; i < 100000; ++i) {
                    std::string v = std::to_string(i) + "\n&" + std::string(i % 300, 'p');
                    db.Set((prefix + std::to_string(i)).c_str(), Buf(v));
                    list->PushBack(Buf(v));
                    // Flush must come before ack: the parent takes a reported i as proof that keys
                    // 0 to i are on disk.
                    db.Flush();
                    ack(i);
                }
            },
            2 + (int)(rng() % 40), std::uniform_real_distribution<double>(0, 1)(rng));
        // -1 would mean that the writer reported nothing, and there would be nothing to check.
        ASSERT_GE(last, 0);
        NuvKeyValueStorage db(m_path, 1);
        // Only reported keys are demanded. The writer may have got further before the kill, so
        // extra keys are no error.
        for (long i = 0; i <= last; ++i) expected[prefix + std::to_string(i)] = i;
        for (const auto& e : expected) {
            auto value = db.GetSingle(e.first.c_str());
            ASSERT_TRUE(value) << e.first;
            std::string v = Str(value->Get());
            ASSERT_EQ(v.substr(0, v.find('\n')), std::to_string(e.second));
        }
        // Indexes 0 to last are last + 1 pushes; more may have reached the file unreported, hence
        // no exact count.
        ASSERT_GE((long)db.GetList(("list" + prefix).c_str())->GetCount(), last + 1);
    }
}

TEST_F(KillTest, KilledCompactionLosesNothing) {
    {
        NuvKeyValueStorage db(m_path, 1);
        // Fills the journal so that every reopening in the child has 250 values to replay and
        // write out again, which gives the kill time to land inside a compaction.
        for (int i = 0; i < 250; ++i)
            db.Set(("bulk." + std::to_string(i)).c_str(), Buf(std::string(64, 'a' + i % 26)));
        db.SetHash("hash", {{"f", Buf("v")}});
    }
    std::mt19937 rng(99);
    long counter = -1;
    for (int iteration = 0; iteration < 20; ++iteration) {
        long last = RunAndKill(
            [&](auto ack) {
                // The child opens a new database for each number, so its time goes mostly into
                // replay and compaction rather than into appending.
                for (long j = counter + 1; j < counter + 100000; ++j) {
                    NuvKeyValueStorage db(m_path, 1);  // replays and compacts
                    db.Set("counter", Buf(std::to_string(j)));
                    db.Flush();
                    ack(j);
                }
            },
            2 + (int)(rng() % 3), std::uniform_real_distribution<double>(0, 1)(rng));
        ASSERT_GE(last, counter);
        NuvKeyValueStorage db(m_path, 1);
        // 250 bulk values, the hash and the counter: a compaction cut short may neither drop a key
        // nor add one.
        ASSERT_EQ(db.GetCount(), 252u);
        long stored = std::stol(Str(db.GetSingle("counter")->Get()));
        // The writer may have set one more value before its report arrived.
        EXPECT_TRUE(stored == last || stored == last + 1) << stored << " vs " << last;
        EXPECT_EQ(Str(db.GetHash("hash")->Get("f")), "v");
        EXPECT_EQ(Str(db.GetSingle("bulk.249")->Get()), std::string(64, 'a' + 249 % 26));
        // Goes on from what the file really holds, which may be one above the last report, so the
        // next writer starts higher and an old value cannot pass for a new one.
        counter = stored;
    }
}

}  // namespace
