/*
 * Checks memory streams, file streams, the whole-file buffer and the memory-stream resource,
 * mostly through exact positions, lengths and capacities. In a memory stream these three are
 * separate: reads stop at the length, while seeks may go as far as the capacity. The file tests
 * run in a mounted tree, where a path such as storage:s.txt is compared with the host file under
 * docs. The last test mounts a pack with wrong sizes and checksums to see that damaged data is
 * refused. Each file test ends by counting open files, so a handle leaked along the way makes it
 * fail.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "FileSystemFixture.h"
#include "NuvFileBuffer.h"
#include "NuvMem.h"
#include "NuvStreamFile.h"
#include "NuvStreamMemory.h"
#include "NuvStreamMemoryResource.h"
#include "NuvStreamingPackFileDriver.h"
#include "ZovZipWriter.h"

using filetest::ReadText;
using filetest::WriteText;

TEST(NuvStreamMemoryTest, GrowthAndPositions) {
    NuvStreamMemory stream(0);
    EXPECT_TRUE(stream.IsEmpty());
    EXPECT_EQ(stream.Write("0123456789", 10), 10u);
    // The write starts at 0 and is 10 long: 0 + 10 + 16 + 1 = 27.
    EXPECT_EQ(stream.GetCapacity(), 27u);  // pos + n + 16, plus one
    EXPECT_EQ(stream.GetSize(), 10);
    EXPECT_EQ(stream.Tell(), 10);
    EXPECT_FALSE(stream.IsOpen());

    char buffer[32] = {};
    // The second argument of Seek picks the origin: 0 is the start, 1 the current position and 2
    // the end of the valid bytes.
    EXPECT_TRUE(stream.Seek(0, 2));
    EXPECT_EQ(stream.Read(buffer, 4), 0u);
    EXPECT_FALSE(stream.Seek(28, 0));
    // 10 - 11 would be before the start. A refused seek leaves the position where it was.
    EXPECT_FALSE(stream.Seek(-11, 1));
    EXPECT_EQ(stream.Tell(), 10);
    EXPECT_TRUE(stream.Seek(27, 0));  // up to the capacity is allowed
    // The end is the length, not the capacity: 10 - 6 = 4. The read then delivers the 6 bytes that
    // are left instead of the 100 asked for.
    EXPECT_TRUE(stream.Seek(-6, 2));
    EXPECT_EQ(stream.Read(buffer, 100), 6u);
    EXPECT_STREQ(buffer, "456789");

    // Writing inside the valid bytes keeps the length; past it extends it.
    stream.Rewind();
    EXPECT_EQ(stream.Write("ab", 2), 2u);
    EXPECT_EQ(stream.GetSize(), 10);
    // Position 20 lies past the valid bytes but inside the 27 allocated. Writing 10 bytes there
    // needs a larger buffer, 20 + 10 + 16 + 1 = 47, and the length becomes 30, which now includes
    // the gap from 10 to 19.
    EXPECT_TRUE(stream.Seek(20, 0));
    EXPECT_EQ(stream.Write("0123456789", 10), 10u);
    EXPECT_EQ(stream.GetCapacity(), 47u);
    EXPECT_EQ(stream.GetSize(), 30);
    EXPECT_EQ(memcmp(stream.GetBuffer(), "ab23456789", 10), 0);

    stream.Clear();
    EXPECT_TRUE(stream.IsEmpty());
    EXPECT_EQ(stream.GetCapacity(), 47u);
    EXPECT_EQ(stream.Tell(), 0);

    // Append adds at the end and leaves the position alone, so the three new bytes can be read at
    // once. IsOpen is true now with bytes ahead of the position; it was false earlier with the
    // position at the end.
    EXPECT_TRUE(stream.Append("xyz", 3));
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_TRUE(stream.IsOpen());
    // Resize sets the length itself, not just the room for it. It keeps the old bytes and
    // allocates one byte more than asked.
    EXPECT_TRUE(stream.Resize(100));
    EXPECT_EQ(stream.GetSize(), 100);
    EXPECT_EQ(stream.GetCapacity(), 101u);
    EXPECT_EQ(memcmp(stream.GetBuffer(), "xyz", 3), 0);
}

TEST(NuvStreamMemoryTest, LentBuffersNeverGrow) {
    char lent[8] = {};
    // The arguments after the buffer are its capacity and the count of bytes already valid, here
    // none. 5 + 3 bytes fill it to the last byte; what does not fit is refused, and the stream
    // stays valid.
    NuvStreamMemory stream(lent, sizeof(lent), 0, 0);
    EXPECT_EQ(stream.Write("12345", 5), 5u);
    EXPECT_EQ(stream.Write("678", 3), 3u);
    EXPECT_EQ(stream.Write("9", 1), 0u);
    EXPECT_FALSE(stream.Append("9", 1));
    EXPECT_FALSE(stream.Reserve(9));
    EXPECT_EQ(memcmp(lent, "12345678", 8), 0);
    EXPECT_EQ(stream.GetBuffer(), reinterpret_cast<uint8_t*>(lent));
    EXPECT_TRUE(stream.IsValid());
}

TEST(NuvStreamMemoryTest, DirectFill) {
    NuvStreamMemory stream(size_t(200), 0);
    ASSERT_TRUE(stream.Seek(20, 0));
    uint8_t* at = stream.GetWritePointer();
    ASSERT_EQ(at, stream.GetBuffer() + 20);
    memset(at, 'z', 100);
    // CommitWrite extends the length from the current position, 20 + 100 = 120, but does not move
    // the position. A caller who wants to go on behind the data has to seek.
    stream.CommitWrite(100);
    EXPECT_GE(stream.GetSize(), 120);
    EXPECT_EQ(stream.Tell(), 20);
    // Bytes past the buffer never count as valid.
    stream.CommitWrite(1000);
    EXPECT_EQ(stream.GetSize(), 200);
}

TEST(NuvStreamMemoryTest, PrintfWritesTheWholeTextWithoutTerminator) {
    // The lengths 2047 and 2048 sit on either side of a power of two, and 3000 lies well past it,
    // so long output must arrive uncut.
    for (size_t length : {0u, 5u, 2047u, 2048u, 3000u}) {
        NuvStreamMemory stream(0);
        std::string text(length, 'p');
        EXPECT_EQ(stream.Printf("%s", text.c_str()), length) << length;
        ASSERT_EQ(stream.GetSize(), static_cast<int64_t>(length)) << length;
        // Length 0 is tested first, so memcmp is not called for a stream that was never given any
        // bytes.
        EXPECT_EQ(length == 0 || memcmp(stream.GetBuffer(), text.data(), length) == 0, true) << length;
    }
    NuvStreamMemory stream(0);
    stream.Printf("%d-%s", 42, "x");
    stream.Printf("|");
    EXPECT_EQ(stream.GetSize(), 5);
    EXPECT_EQ(memcmp(stream.GetBuffer(), "42-x|", 5), 0);
}

namespace {
class NuvStreamFileTest : public filetest::MountedTree {};
}  // namespace

TEST_F(NuvStreamFileTest, WriteReadSeekAndClose) {
    {
        // The inner scope destroys the stream, and so closes the file, before the host file is
        // read below.
        NuvStreamFile out(NuvFilePath("storage:s.txt"), "wb");
        ASSERT_TRUE(out.IsOpen());
        EXPECT_EQ(out.Write("hello world", 11), 11u);
        out.Printf(" %d", 7);
        EXPECT_TRUE(out.Sync());
    }
    EXPECT_EQ(ReadText(docs + "/s.txt"), "hello world 7");

    NuvStreamFile in;
    EXPECT_FALSE(in.IsOpen());
    EXPECT_FALSE(in.Seek(0, 0));
    char buffer[16] = {};
    EXPECT_EQ(in.Read(buffer, 4), 0u);
    EXPECT_EQ(in.Write("x", 1), 0u);
    EXPECT_FALSE(in.Sync());

    ASSERT_TRUE(in.Open(NuvFilePath("storage:s.txt"), "rb"));
    // GetSize must not disturb the position set here. The size is 11 bytes plus the 2 of " 7",
    // which is 13.
    EXPECT_TRUE(in.Seek(6, 0));
    EXPECT_EQ(in.GetSize(), 13);
    EXPECT_EQ(in.Tell(), 6);
    EXPECT_EQ(in.Read(buffer, 5), 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_FALSE(in.Seek(-100, 1));
    EXPECT_EQ(in.Tell(), 11);
    // Open on a stream that is already open gives up the old file even when the new one cannot be
    // opened, so the count below reaches 0.
    EXPECT_FALSE(in.Open(NuvFilePath("storage:none.txt"), "rb"));
    EXPECT_FALSE(in.IsValid());
    EXPECT_EQ(NuvFileSystem::GetOpenFileCount(), 0);
}

TEST_F(NuvStreamFileTest, FileBufferReadsWholeFiles) {
    WriteText(docs + "/table.bin", std::string("\x01\x02\x00\x03", 4));
    WriteText(docs + "/empty.bin", "");

    NuvFileBuffer buffer;
    ASSERT_TRUE(buffer.Load("storage:table.bin"));
    ASSERT_EQ(buffer.GetSize(), 4u);
    EXPECT_EQ(memcmp(buffer.GetData(), "\x01\x02\x00\x03", 4), 0);

    // Release hands the memory to the caller, who has to return it with NuvMemFree. The buffer
    // forgets it and will not free it again.
    void* image = buffer.Release();
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.GetSize(), 0u);
    NuvMemFree(image);

    EXPECT_TRUE(buffer.Load(NuvFilePath("storage:empty.bin")));
    // IsEmpty tells whether anything is loaded, not whether the size is 0. A file of zero bytes is
    // a successful load.
    EXPECT_FALSE(buffer.IsEmpty());
    EXPECT_EQ(buffer.GetSize(), 0u);

    // A failed load also drops what the buffer held before.
    EXPECT_FALSE(buffer.Load("storage:missing.bin"));
    EXPECT_TRUE(buffer.IsEmpty());
    // The cast selects the overload for C strings, as a bare nullptr would not say which one is
    // meant.
    EXPECT_FALSE(buffer.Load(static_cast<const char*>(nullptr)));
    EXPECT_EQ(NuvFileSystem::GetOpenFileCount(), 0);
}

// Entries of a damaged pack deliver their declared size but end with the
// error flag set; no whole-file reader may take them for the file.
TEST_F(NuvStreamFileTest, WholeFileReadersRefuseDamagedPackEntries) {
    const std::string text(100, 'q');
    zovtest::zip::Member longer{"longer.txt", text};
    longer.declaredSize = 10;  // inflates to 100 bytes
    zovtest::zip::Member badCrc{"crc.txt", text};
    badCrc.declaredCrc = 0x1234;
    zovtest::zip::Member bigBadCrc{"bigcrc.txt", std::string(300000, 'b')};  // streamed on threads
    bigBadCrc.declaredCrc = 0x1234;
    WriteText(bundle + "/p.pak", zovtest::zip::Build({{"good.txt", text}, longer, badCrc, bigBadCrc}));
    ASSERT_TRUE(NuvFileSystem::Mount("qlcmn", new NuvStreamingPackFileDriver("fs:p.pak", 2, true)));

    NuvFileBuffer buffer;
    ASSERT_TRUE(buffer.Load("qlcmn:good.txt"));
    EXPECT_EQ(std::string(static_cast<char*>(buffer.GetData()), buffer.GetSize()), text);
    for (const char* name : {"qlcmn:longer.txt", "qlcmn:crc.txt", "qlcmn:bigcrc.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(buffer.Load(name));
        EXPECT_TRUE(buffer.IsEmpty());

        NuvStreamMemoryResource resource(0, "r", name, false);
        // Allocate must report the failure and leave the stream at length 0, even though bytes of
        // the entry were delivered before the error showed.
        EXPECT_FALSE(resource.Allocate(0, 0));
        EXPECT_EQ(resource.GetStream()->GetLength(), 0u);
    }
    NuvStreamMemoryResource good(0, "g", "qlcmn:good.txt", false);
    ASSERT_TRUE(good.Allocate(0, 0));
    EXPECT_EQ(good.GetStream()->GetLength(), text.size());
    EXPECT_EQ(NuvFileSystem::GetOpenFileCount(), 1);  // the pack itself
}
