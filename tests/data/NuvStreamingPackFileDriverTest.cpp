#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "FileSystemFixture.h"
#include "NuvFileSystem.h"
#include "NuvStreamingPackFileDriver.h"
#include "NuvZipWriter.h"
#include "ZovZipWriter.h"

using filetest::ReadText;
using filetest::WriteText;

namespace {

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(rng() & 0xFF);
    return s;
}

std::string TextBytes(size_t n) {
    std::string s;
    while (s.size() < n) s += "<platform x=\"" + std::to_string(s.size() % 977) + "\" kind=\"cloud\"/>\n";
    s.resize(n);
    return s;
}

int Sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Reads a whole entry through the file system in uneven pieces.
std::string ReadAll(NuvFileHandle* h, size_t piece = 7777) {
    std::string out;
    std::vector<char> buf(piece);
    for (;;) {
        size_t n = NuvFileSystem::Read(buf.data(), 1, buf.size(), h);
        if (n == 0) break;
        out.append(buf.data(), n);
    }
    return out;
}

// Runs f on another thread and fails instead of hanging. The guard is for a
// read that never ends: a slow one on a loaded machine (the sanitizers, many
// programs at once) takes seconds, so each guarded piece of work is small and
// the guard long. A hung reader cannot be stopped, nor its thread left behind
// (the future would wait for it), so the program ends with the failure.
void WithinTimeout(const std::function<void()>& f) {
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "pack reader hung";
        std::fprintf(stderr, "pack reader hung: %s\n",
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::fflush(nullptr);
        std::_Exit(1);
    }
    done.get();
}

class PackTest : public filetest::MountedTree {
protected:
    // Sample folder with a stored-size binary, a text that deflates across
    // many buffers, a mixed-case path and an empty member.
    void MakeSample() {
        src = m_tmp.path() + "/src";
        ASSERT_EQ(Sh("mkdir -p " + src + "/data/ui " + src + "/levels/a"), 0);
        files = {
            {"data/ui/menu.xml", "<menu><button name=\"play\"/></menu>\n"},
            {"levels/a/big.bin", RandomBytes(100000, 7)},
            {"levels/a/long.txt", TextBytes(300000)},
            {"levels/b.txt", "b"},
        };
        ASSERT_EQ(Sh("mkdir -p " + src + "/levels"), 0);
        for (auto& [name, data] : files) WriteText(src + "/" + name, data);
        WriteText(src + "/levels/empty.txt", "");
    }

    NuvStreamingPackFileDriver* MountPack(const std::string& packName) {
        auto* driver = new NuvStreamingPackFileDriver(("fs:" + packName).c_str(), 2, true);
        EXPECT_TRUE(NuvFileSystem::Mount("qlcmn", driver));
        NuvFileSystem::InsertSearchPath(0, "qlcmn:");
        return driver;
    }

    std::string src;
    std::vector<std::pair<std::string, std::string>> files;
};

}  // namespace

TEST_F(PackTest, PackedEntriesResolveCaseInsensitivelyAndReadBackExactly) {
    MakeSample();
    for (const char* flag : {"", "--store "}) {
        SCOPED_TRACE(flag);
        ASSERT_EQ(Sh(zovtest::ToolPath("zovpack") + " " + flag + src + " " + bundle + "/qlcmn.pak"), 0);
        NuvStreamingPackFileDriver* pack = MountPack("qlcmn.pak");
        ASSERT_TRUE(pack->IsIndexed());

        EXPECT_STREQ(NuvFileSystem::FindFile("DATA/UI/Menu.XML"), "qlcmn:DATA/UI/Menu.XML");
        for (auto& [name, data] : files) {
            NuvFileHandle* h = NuvFileSystem::Open(("qlcmn:" + name).c_str(), "rb");
            ASSERT_NE(h, nullptr) << name;
            EXPECT_EQ(NuvFileSystem::GetSize(h), int64_t(data.size()));
            EXPECT_TRUE(ReadAll(h) == data) << name;
            EXPECT_EQ(NuvFileSystem::Tell(h), int64_t(data.size()));
            EXPECT_EQ(h->driver->Error(h->handle), 0) << name;
            NuvFileSystem::Close(h);
        }
        NuvVector<NuvString> all;
        ASSERT_TRUE(pack->ListAllFiles(all));
        ASSERT_EQ(all.size(), files.size());  // the empty member is not indexed
        EXPECT_STREQ(all[0].c_str(), "data/ui/menu.xml");

        NuvVector<NuvString> levels;
        ASSERT_TRUE(NuvFileSystem::ListFiles("qlcmn:levels", levels));
        ASSERT_EQ(levels.size(), 3u);
        EXPECT_STREQ(levels[0].c_str(), "a/big.bin");
        EXPECT_STREQ(levels[2].c_str(), "b.txt");

        NuvFileInfo info{};
        EXPECT_TRUE(NuvFileSystem::GetFileInfo("qlcmn:levels/A/BIG.bin", &info));
        EXPECT_EQ(info.size, 100000u);
        EXPECT_FALSE(NuvFileSystem::GetFileInfo("qlcmn:levels/missing.bin", &info));
        NuvFileSystem::Shutdown();
        ASSERT_TRUE(NuvFileSystem::StartAsyncRead());
        fs = new NuvLinuxFileSystemDriver(bundle.c_str());
        ASSERT_TRUE(NuvFileSystem::Mount("fs", fs));
    }
}

TEST_F(PackTest, EofOnlyAfterLastByteAndForwardSeeksOnly) {
    MakeSample();
    ASSERT_EQ(Sh(zovtest::ToolPath("zovpack") + " --store " + src + " " + bundle + "/p.pak"), 0);
    NuvStreamingPackFileDriver* pack = MountPack("p.pak");

    // big.bin is read on the caller's thread, long.txt on the entry's threads.
    for (int which : {1, 2}) {
        const std::string& name = files[size_t(which)].first;
        const std::string& data = files[size_t(which)].second;
        SCOPED_TRACE(name);
        void* h = pack->Open(name.c_str(), "rb");
        ASSERT_NE(h, nullptr);
        std::vector<char> buf(data.size() - 1);
        ASSERT_EQ(pack->Read(buf.data(), 1, buf.size(), h), buf.size());
        EXPECT_EQ(pack->Eof(h), 0);
        char last = 0;
        ASSERT_EQ(pack->Read(&last, 1, 1, h), 1u);
        EXPECT_EQ(last, data.back());
        EXPECT_NE(pack->Eof(h), 0);
        EXPECT_EQ(pack->Read(&last, 1, 1, h), 0u);
        EXPECT_EQ(pack->Error(h), 0);
        pack->Close(h);

        h = pack->Open(name.c_str(), "rb");
        EXPECT_EQ(pack->Seek(h, 0, NUVFILE_SEEK_SET), -1);
        EXPECT_EQ(pack->Seek(h, -1, NUVFILE_SEEK_CUR), -1);
        ASSERT_EQ(pack->Seek(h, 70000, NUVFILE_SEEK_CUR), 0);
        char piece[16];
        ASSERT_EQ(pack->Read(piece, 4, 4, h), 4u);  // whole elements
        EXPECT_EQ(std::string(piece, 16), data.substr(70000, 16));
        // A seek past the end stops there instead of waiting for bytes.
        EXPECT_EQ(pack->Seek(h, 1000000, NUVFILE_SEEK_CUR), 0);
        EXPECT_EQ(pack->Tell(h), int64_t(data.size()));
        pack->Close(h);
    }

    EXPECT_EQ(pack->Open("levels/a/big.bin", "wb"), nullptr);
    EXPECT_EQ(pack->Open("levels/a/missing.bin", "rb"), nullptr);
}

TEST_F(PackTest, TwoEntriesStreamAtOnceAndCloseMidway) {
    MakeSample();
    ASSERT_EQ(Sh(zovtest::ToolPath("zovpack") + " " + src + " " + bundle + "/p.pak"), 0);
    NuvStreamingPackFileDriver* pack = MountPack("p.pak");
    void* a = pack->Open("levels/a/big.bin", "rb");
    void* b = pack->Open("levels/a/long.txt", "rb");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(pack->GetSize(a), 100000);
    EXPECT_EQ(pack->GetSize(b), 300000);
    std::string ra, rb;
    char buf[5000];
    for (;;) {
        size_t na = pack->Read(buf, 1, sizeof buf, a);
        ra.append(buf, na);
        size_t nb = pack->Read(buf, 1, sizeof buf, b);
        rb.append(buf, nb);
        if (na == 0 && nb == 0) break;
    }
    EXPECT_TRUE(ra == files[1].second);
    EXPECT_TRUE(rb == files[2].second);
    pack->Close(a);
    pack->Close(b);
    // Closing with both threads still busy (nothing read yet) must not hang.
    WithinTimeout([&] {
        void* c = pack->Open("levels/a/long.txt", "rb");
        pack->Close(c);
    });
}

// How many of this process's threads carry the name (the platform keeps its
// first 15 characters).
int ThreadsNamed(const std::string& name) {
    const std::string cut = name.substr(0, 15);
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == cut) ++count;
    }
    return count;
}

TEST_F(PackTest, LargeEntriesStreamOnTheirOwnNamedReadAndDecompressThreads) {
    MakeSample();
    ASSERT_EQ(Sh(zovtest::ToolPath("zovpack") + " " + src + " " + bundle + "/p.pak"), 0);
    NuvStreamingPackFileDriver* pack = MountPack("p.pak");
    const int readers = ThreadsNamed("Streaming Read Thread");
    const int inflaters = ThreadsNamed("Streaming Decompress Thread");
    // A 36-byte menu is inflated by its reader; a 300,000-byte text streams
    // on two threads of its own while it is open.
    for (auto [i, threads] : {std::pair<size_t, int>{0, 0}, std::pair<size_t, int>{2, 1}}) {
        const auto& [name, data] = files[i];
        void* h = pack->Open(name.c_str(), "rb");
        ASSERT_NE(h, nullptr) << name;
        EXPECT_EQ(ThreadsNamed("Streaming Read Thread"), readers + threads) << name;
        EXPECT_EQ(ThreadsNamed("Streaming Decompress Thread"), inflaters + threads) << name;
        std::string read;
        char buf[5000];
        for (size_t n; (n = pack->Read(buf, 1, sizeof buf, h)) > 0;) read.append(buf, n);
        EXPECT_TRUE(read == data) << name;
        EXPECT_EQ(pack->Error(h), 0) << name;
        pack->Close(h);
        EXPECT_EQ(ThreadsNamed("Streaming Read Thread"), readers) << name;
        EXPECT_EQ(ThreadsNamed("Streaming Decompress Thread"), inflaters) << name;
    }
}

TEST_F(PackTest, ArchiveFromAnotherToolWithCommentOpens) {
    if (Sh("python3 -c 'import zipfile'") != 0) GTEST_SKIP() << "python3 not available";
    std::string script = m_tmp.path() + "/mk.py";
    WriteText(script,
              "import zipfile,sys\n"
              "z=zipfile.ZipFile(sys.argv[1],'w')\n"
              "z.writestr('Data/Menu.xml','<m/>'*5000,compress_type=zipfile.ZIP_DEFLATED)\n"
              "z.writestr('dir/',b'')\n"
              "z.writestr('plain.txt','hello',compress_type=zipfile.ZIP_STORED)\n"
              "z.comment=b'built by a test'\n"
              "z.close()\n");
    ASSERT_EQ(Sh("python3 " + script + " " + bundle + "/c.pak"), 0);
    NuvStreamingPackFileDriver* pack = MountPack("c.pak");
    ASSERT_TRUE(pack->IsIndexed());
    EXPECT_EQ(pack->GetIndex().size(), 2u);
    NuvFileHandle* h = NuvFileSystem::Open("data/menu.XML", "rb");
    ASSERT_NE(h, nullptr);
    std::string expect;
    for (int i = 0; i < 5000; ++i) expect += "<m/>";
    EXPECT_TRUE(ReadAll(h, 100) == expect);
    NuvFileSystem::Close(h);
}

// Damaged archives: each either leaves the entry out of the index or ends its
// stream with the error flag set; none may hang.
TEST_F(PackTest, DamagedArchivesEndWithAnErrorAndNeverHang) {
    // One deflated entry "e.txt" and one stored "s.bin", written by the packer.
    src = m_tmp.path() + "/src";
    ASSERT_EQ(Sh("mkdir -p " + src), 0);
    // Large enough that the deflated entry streams on threads.
    const std::string text = TextBytes(400000);
    const std::string bin = RandomBytes(90000, 3);
    WriteText(src + "/e.txt", text);
    WriteText(src + "/s.bin", bin);
    ASSERT_EQ(Sh(zovtest::ToolPath("zovpack") + " " + src + " " + bundle + "/good.pak"), 0);
    const std::string good = ReadText(bundle + "/good.pak");

    // Offsets inside good.pak: entries are sorted, so e.txt comes first.
    const size_t eName = 5, eData = 30 + eName;
    auto le32 = [](const std::string& s, size_t at) {
        return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
               uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
    };
    const uint32_t eCompressed = le32(good, 18);
    const size_t sHeader = eData + eCompressed;
    const size_t central = le32(good, good.size() - 6);
    const size_t sCentral = central + 46 + eName;
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
    };

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* entry;
        bool indexed;            // still in the index after the damage
        int64_t delivered = -1;  // bytes the entry must deliver (its start), when known
    };
    const std::vector<Case> cases = {
        {"corrupt deflate data",
         [&](std::string& s) {
             for (size_t i = 0; i < 64; ++i) s[eData + 200 + i] ^= 0x5A;
         },
         "e.txt", true},
        {"wrong CRC in the directory", [&](std::string& s) { put32(s, central + 16, 0x12345678); }, "e.txt",
         true},
        {"stored size larger than the archive",
         [&](std::string& s) {
             put32(s, sCentral + 20, 0x7FFFFFF0);
             put32(s, sCentral + 24, 0x7FFFFFF0);
         },
         "s.bin", true},
        // A stream that runs past its declared size is cut there, inline and on threads.
        {"uncompressed size too small", [&](std::string& s) { put32(s, central + 24, 1000); }, "e.txt", true,
         1000},
        {"uncompressed size too small, streamed", [&](std::string& s) { put32(s, central + 24, 300000); },
         "e.txt", true, 300000},
        {"unsupported method", [&](std::string& s) { s[sCentral + 10] = 12; }, "s.bin", false},
        {"encrypted entry", [&](std::string& s) { s[sCentral + 8] = 1; }, "s.bin", false},
        // All ones is a size like any other: the entry is kept and falls short of it.
        {"size of all ones", [&](std::string& s) { put32(s, sCentral + 24, 0xFFFFFFFF); }, "s.bin", true},
        {"name escaping the folder", [&](std::string& s) { s.replace(sCentral + 46, 5, "../s."); }, "../s.",
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        c.damage(bad);
        std::string name = "bad" + std::to_string(n++) + ".pak";
        WriteText(bundle + "/" + name, bad);
        NuvStreamingPackFileDriver pack(("fs:" + name).c_str(), 2, true);
        ASSERT_TRUE(pack.IsIndexed());
        EXPECT_EQ(pack.Exists(c.entry), c.indexed);
        if (!c.indexed) {
            EXPECT_EQ(pack.Open(c.entry, "rb"), nullptr);
            continue;
        }
        WithinTimeout([&] {
            void* h = pack.Open(c.entry, "rb");
            ASSERT_NE(h, nullptr);
            char buf[4096];
            std::string got;
            for (size_t n; (n = pack.Read(buf, 1, sizeof buf, h)) > 0;) got.append(buf, n);
            if (c.delivered >= 0) {
                EXPECT_EQ(got.size(), size_t(c.delivered));
                EXPECT_TRUE(got == text.substr(0, size_t(c.delivered)));
            }
            EXPECT_NE(pack.Error(h), 0);
            EXPECT_NE(pack.Eof(h), 0);
            EXPECT_EQ(pack.Seek(h, 100000, NUVFILE_SEEK_CUR), 0);
            pack.Close(h);
        });
    }

    // Cut short inside the stored entry's data: the directory is gone, entries
    // are found by scanning, and the cut entry ends with an error.
    WriteText(bundle + "/cut.pak", good.substr(0, sHeader + 30 + 5 + 1000));
    NuvStreamingPackFileDriver cut("fs:cut.pak", 2, true);
    EXPECT_FALSE(cut.IsIndexed());
    WithinTimeout([&] {
        void* h = cut.Open("s.bin", "rb");
        ASSERT_NE(h, nullptr);
        char buf[4096];
        size_t total = 0;
        for (size_t got; (got = cut.Read(buf, 1, sizeof buf, h)) > 0;) total += got;
        EXPECT_LT(total, bin.size());
        EXPECT_NE(cut.Error(h), 0);
        EXPECT_NE(cut.Eof(h), 0);
        cut.Close(h);
    });

    // Not an archive at all, and a missing pack: empty drivers.
    WriteText(bundle + "/junk.pak", "this is not a zip archive at all, just text");
    NuvStreamingPackFileDriver junk("fs:junk.pak", 2, true);
    EXPECT_FALSE(junk.Exists("e.txt"));
    NuvStreamingPackFileDriver missing("fs:missing.pak", 2, true);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Open("e.txt", "rb"), nullptr);
}

// Random damage anywhere in a pack (directory, headers, data): every entry
// that still opens reads to its end without a crash or a hang and never
// delivers more than its declared size.
TEST_F(PackTest, RandomlyDamagedPacksNeverCrashHangOrOverrun) {
    zovtest::zip::Member stored{"s.bin", RandomBytes(3000, 5)};
    stored.deflate = false;
    const std::string good = zovtest::zip::Build(
        {{"a.txt", TextBytes(5000)}, stored, {"dir\\b.txt", TextBytes(70000)}, {"c.txt", TextBytes(270000)}});
    std::mt19937 rng(2024);
    for (int round = 0; round < 150; ++round) {
        WithinTimeout([&] {
            SCOPED_TRACE(round);
            std::string bad = good;
            const int flips = 1 + int(rng() % 8);
            for (int i = 0; i < flips; ++i) {
                // Half of the damage lands in the directory and the end record.
                size_t at = rng() % 2 ? rng() % bad.size()
                                      : bad.size() - 1 - rng() % std::min<size_t>(bad.size(), 200);
                bad[at] = char(rng() & 0xFF);
            }
            WriteText(bundle + "/f.pak", bad);
            NuvStreamingPackFileDriver pack("fs:f.pak", 2, round % 5 != 0);
            for (const char* name : {"a.txt", "s.bin", "dir/b.txt", "c.txt"}) {
                void* h = pack.Open(name, "rb");
                if (!h) continue;
                char buf[8192];
                size_t total = 0;
                for (size_t n; (n = pack.Read(buf, 1, sizeof buf, h)) > 0;) total += n;
                EXPECT_LE(int64_t(total), pack.GetSize(h)) << name;
                EXPECT_NE(pack.Eof(h), 0) << name;
                pack.Close(h);
            }
        });
    }
}

TEST_F(PackTest, OverlongNamesAreSkippedNotTheEndOfTheIndex) {
    WriteText(bundle + "/long.pak",
              zovtest::zip::Build({{"a.txt", "first"},
                                   {std::string(300, 'd') + "/" + std::string(300, 'n'), "long"},
                                   {"m/" + std::string(509, 'x'), "just fits"},
                                   {"z.txt", "last"}}));
    NuvStreamingPackFileDriver pack("fs:long.pak", 2, true);
    ASSERT_TRUE(pack.IsIndexed());
    EXPECT_EQ(pack.GetIndex().size(), 3u);
    EXPECT_TRUE(pack.Exists("a.txt"));
    EXPECT_TRUE(pack.Exists(("m/" + std::string(509, 'x')).c_str()));
    void* h = pack.Open("Z.TXT", "rb");
    ASSERT_NE(h, nullptr);
    char buf[16];
    EXPECT_EQ(std::string(buf, pack.Read(buf, 1, sizeof buf, h)), "last");
    pack.Close(h);
}

// The most members the writer puts in one archive (the count one below the
// ZIP64 marker) are all indexed and read back, and so are 65,535 members with
// the count 0xFFFF, as common tools write them. Past that a common tool keeps
// the count at 0xFFFF and adds ZIP64 end records: that archive is refused
// whole instead of indexed up to its count.
TEST_F(PackTest, ArchivesUpToTheCountLimitReadWholeAndLargerOnesAreRefused) {
    constexpr int kMembers = 0xFFFE;
    NuvZipWriter zip;
    for (int i = 0; i < kMembers; ++i)
        ASSERT_TRUE(zip.Add("m/" + std::to_string(i), "member " + std::to_string(i), NuvZipWriter::kStored));
    EXPECT_FALSE(zip.Add("m/past", "one too many", NuvZipWriter::kStored));
    const std::string archive = zip.Finish();
    auto more = [](int count) {
        NuvZipWriter extra;
        for (int i = 0; i < count; ++i) extra.Add("n/" + std::to_string(i), "more " + std::to_string(i));
        return extra.Finish();
    };
    WriteText(bundle + "/most.pak", archive);
    WriteText(bundle + "/counted.pak", zovtest::zip::Join({archive, more(1)}));
    WriteText(bundle + "/past.pak", zovtest::zip::Join({archive, more(2)}));
    auto readMember = [](NuvStreamingPackFileDriver& pack, const std::string& path) {
        void* h = pack.Open(path.c_str(), "rb");
        if (!h) return std::string("(missing)");
        char buf[32];
        std::string got(buf, pack.Read(buf, 1, sizeof buf, h));
        if (pack.Error(h) != 0) got += " (error)";
        pack.Close(h);
        return got;
    };

    {
        NuvStreamingPackFileDriver pack("fs:most.pak", 2, true);
        ASSERT_TRUE(pack.IsIndexed());
        ASSERT_EQ(pack.GetIndex().size(), size_t(kMembers));
        EXPECT_FALSE(pack.Exists("m/past"));
        for (int i = 0; i < kMembers; ++i) {
            const std::string path = "m/" + std::to_string(i);
            ASSERT_EQ(readMember(pack, path), "member " + std::to_string(i)) << path;
        }
    }
    {
        NuvStreamingPackFileDriver pack("fs:counted.pak", 2, true);
        ASSERT_TRUE(pack.IsIndexed());
        EXPECT_EQ(pack.GetIndex().size(), size_t(0xFFFF));
        EXPECT_EQ(readMember(pack, "m/0"), "member 0");
        EXPECT_EQ(readMember(pack, "n/0"), "more 0");
    }
    zovtest::LogCapture log;
    NuvStreamingPackFileDriver pack("fs:past.pak", 2, true);
    EXPECT_TRUE(log.Contains(
        "NuvStreamingPackFileDriver: refusing fs:past.pak: it has ZIP64 end records (count 65535"))
        << (log.texts.empty() ? "" : log.texts.back());
    EXPECT_FALSE(pack.IsOpen());
    EXPECT_FALSE(pack.IsIndexed());
    EXPECT_TRUE(pack.GetIndex().empty());
    EXPECT_EQ(readMember(pack, "m/0"), "(missing)");
    EXPECT_EQ(readMember(pack, "n/1"), "(missing)");
}

// An archive whose directory does not hold exactly its count of central
// headers up to its end record is refused whole, with a line naming the count
// or offset: nothing is indexed, nothing opens, and it is not scanned
// instead. A well-formed archive, with a comment or without, reads whole.
TEST_F(PackTest, ArchivesWhoseDirectoryIsNotWholeAreRefusedWhole) {
    const std::vector<std::pair<std::string, std::string>> members = {
        {"a.txt", "alpha"},
        {"b/b.txt", TextBytes(3000)},
        {"c.txt", "gamma"},
        // The last name ends in what a ZIP64 locator holds, where one would be.
        {std::string("PK\x06\x07") + "0123456789abcdef", "delta"}};
    NuvZipWriter zip;
    for (auto& [name, data] : members) ASSERT_TRUE(zip.Add(name, data));
    const std::string plain = zip.Finish();
    const auto directoryAt = uint32_t(uint8_t(plain[plain.size() - 6])) |
                             uint32_t(uint8_t(plain[plain.size() - 5])) << 8 |
                             uint32_t(uint8_t(plain[plain.size() - 4])) << 16;
    const std::string at = std::to_string(directoryAt);
    const std::string end = std::to_string(plain.size() - 22);
    using Ending = zovtest::zip::Ending;
    auto ending = [](int64_t count, int64_t offset = -1, int zip64 = -1, const char* comment = "") {
        return Ending{count, offset, zip64, comment};
    };

    struct Case {
        const char* what;
        Ending ending;
        std::string refusal;  // empty: read whole
        std::function<void(std::string&)> damage = nullptr;
    };
    const std::vector<Case> cases = {
        {"as the packer writes it", {}, ""},
        {"with a comment", ending(-1, -1, -1, "made by another tool"), ""},
        {"count 0xFFFF, the real offset and ZIP64 end records", ending(0xFFFF, -1, 1),
         "it has ZIP64 end records (count 65535, directory offset " + at + "), which a pack does not use"},
        {"forced to ZIP64", ending(-1, 0xFFFFFFFF, 1),
         "it has ZIP64 end records (count 4, directory offset 4294967295), which a pack does not use"},
        {"count above the headers", ending(5),
         "its count 5 is more than the 4 whole central headers its directory holds"},
        {"count 0xFFFF above the headers", ending(0xFFFF),
         "its count 65535 is more than the 4 whole central headers its directory holds"},
        {"count below the headers", ending(3),
         "its count 3 is fewer than the central headers its directory holds (" + std::to_string(46 + 20) +
             " bytes more)"},
        {"count 0", ending(0),
         "its count 0 is fewer than the central headers its directory holds (" +
             std::to_string(plain.size() - 22 - directoryAt) + " bytes more)"},
        {"offset past the end", ending(-1, int64_t(plain.size()) + 1000),
         "its directory offset " + std::to_string(plain.size() + 1000) + " lies outside the " + end +
             " bytes before its end record"},
        {"offset inside the entries", ending(-1, directoryAt - 1),
         "its directory (offset " + std::to_string(directoryAt - 1) + ", " +
             std::to_string(plain.size() - 22 - directoryAt) +
             " bytes) does not end where its end record starts (offset " + end + ")"},
        {"a damaged second central header",
         {},
         "its count 4 is more than the 1 whole central headers its directory holds",
         [&](std::string& s) { s[directoryAt + 46 + 5] = 'X'; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = zovtest::zip::Join({plain}, c.ending);
        if (c.damage) c.damage(bytes);
        const std::string name = "t" + std::to_string(n++) + ".pak";
        WriteText(bundle + "/" + name, bytes);
        zovtest::LogCapture log;
        NuvStreamingPackFileDriver pack(("fs:" + name).c_str(), 2, true);
        if (c.refusal.empty()) {
            ASSERT_TRUE(pack.IsIndexed());
            EXPECT_EQ(pack.GetIndex().size(), members.size());
            for (auto& [member, data] : members) {
                void* h = pack.Open(member.c_str(), "rb");
                ASSERT_NE(h, nullptr) << member;
                std::string got(data.size() + 1, '\0');
                got.resize(pack.Read(got.data(), 1, got.size(), h));
                EXPECT_TRUE(got == data) << member;
                EXPECT_EQ(pack.Error(h), 0);
                pack.Close(h);
            }
            EXPECT_FALSE(log.Contains("refusing"));
            continue;
        }
        EXPECT_TRUE(log.Has("NuvStreamingPackFileDriver: refusing fs:" + name + ": " + c.refusal))
            << (log.texts.empty() ? "(no log)" : log.texts.back());
        EXPECT_FALSE(pack.IsOpen());
        EXPECT_FALSE(pack.IsIndexed());
        EXPECT_TRUE(pack.GetIndex().empty());
        EXPECT_FALSE(pack.Exists("a.txt"));
        EXPECT_EQ(pack.Open("a.txt", "rb"), nullptr);
    }
}

TEST_F(PackTest, WithoutAnIndexEntriesAreFoundInArchiveOrder) {
    MakeSample();
    ASSERT_EQ(Sh(zovtest::ToolPath("zovpack") + " " + src + " " + bundle + "/p.pak"), 0);
    NuvStreamingPackFileDriver pack("fs:p.pak", 2, false);
    ASSERT_FALSE(pack.IsIndexed());
    void* h = pack.Open("data/ui/menu.xml", "rb");
    ASSERT_NE(h, nullptr);
    char buf[256];
    size_t n = pack.Read(buf, 1, sizeof buf, h);
    EXPECT_EQ(std::string(buf, n), files[0].second);
    pack.Close(h);
    h = pack.Open("levels/a/long.txt", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(pack.GetSize(h), 300000);
    pack.Close(h);
    // Behind the last entry found, so no longer reachable by scanning.
    EXPECT_EQ(pack.Open("data/ui/menu.xml", "rb"), nullptr);
}
