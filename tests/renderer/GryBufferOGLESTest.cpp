// GPU buffers: copies, locking, double-buffered commits.
#include <gtest/gtest.h>

#include <cstring>

#include "GryBufferOGLES.h"
#include "HeadlessRenderer.h"
#include "ZovLogCapture.h"

using zovtest::HeadlessRenderer;

TEST(GryBufferOGLES, DoubleBufferedCommitsAlternate) {
    HeadlessRenderer renderer;
    GryBufferOGLES buffer;
    ASSERT_TRUE(buffer.Create(6, GryBufferOGLES::KIND_VERTEX, 64, nullptr));
    ASSERT_EQ(buffer.GetCopyCount(), 2);

    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    for (int round = 0; round < 2; ++round) {
        void* p = buffer.Lock(1, 0, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(buffer.Lock(1, 0, 0), nullptr) << "a second lock is refused";
        std::memset(p, round + 1, 64);
        EXPECT_TRUE(buffer.Unlock(1));
    }
    std::vector<int64_t> uploadedTo;
    const auto& c = calls.GetCalls();
    for (size_t i = 0; i < c.size(); ++i)
        if (std::string(c[i].name) == "glBufferSubData") {
            uploadedTo.push_back(c[i - 1].args[1]);
            EXPECT_EQ(c[i].args[2], 64) << "size 0 locks the whole buffer";
        }
    EXPECT_EQ(uploadedTo, (std::vector<int64_t>{buffer.GetGLName(0), buffer.GetGLName(1)}));
    EXPECT_EQ(calls.Count("glBindBuffer"), 2) << "one bind per upload, none back to 0";
    calls.Reset();
    buffer.Bind();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].args[1], int64_t(buffer.GetGLName(1)));
}

// A commit uploads the whole copy, whatever range was locked: a partial
// rewrite of a buffer a queued draw still reads sends some threaded drivers
// down a path that corrupts their heap. Bytes never written are zero.
TEST(GryBufferOGLES, PartialLocksCommitTheWholeCopy) {
    HeadlessRenderer renderer;
    for (int32_t usage : {1, 6}) {
        GryBufferOGLES buffer;
        ASSERT_TRUE(buffer.Create(usage, GryBufferOGLES::KIND_VERTEX, 16, nullptr)) << usage;
        GryGL::CallLog calls;
        GryGL::SetRecorder(&calls);
        const uint8_t* written = buffer.GetCurrentCopy();
        auto* p = static_cast<uint8_t*>(buffer.Lock(2, 8, 4));
        ASSERT_EQ(p, written + 8) << usage;
        std::memset(p, 0xAB, 4);
        EXPECT_TRUE(buffer.Unlock(1));
        GryGL::SetRecorder(nullptr);
        ASSERT_EQ(calls.Count("glBufferSubData"), 1) << usage;
        EXPECT_EQ(calls.GetCalls().back().args, (std::vector<int64_t>{GL_ARRAY_BUFFER, 0, 16})) << usage;
        const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(written, expected, 16), 0) << usage;
    }
}

TEST(GryBufferOGLES, BuffersWithoutCopies) {
    HeadlessRenderer renderer;
    zovtest::LogCapture log;
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);

    // Mode 0 needs its data at creation and makes no GL name without it.
    GryBufferOGLES noData;
    EXPECT_FALSE(noData.Create(0, GryBufferOGLES::KIND_VERTEX, 16, nullptr));
    EXPECT_EQ(calls.Count("glGenBuffers"), 0);
    EXPECT_TRUE(log.Has("Static buffers require data to be uploaded as there is no local copy kept"));

    // Mode 4 without a source cannot be locked.
    const uint8_t bytes[16] = {1, 2, 3};
    GryBufferOGLES plain;
    ASSERT_TRUE(plain.Create(4, GryBufferOGLES::KIND_VERTEX, 16, bytes));
    EXPECT_EQ(plain.Lock(1, 0, 0), nullptr);

    // A source-backed buffer locks for reading; committing uploads nothing.
    // The source is a container's mesh-buffer record: its index data is the
    // self-relative pointer at byte 8, here to the record's own bytes 16 on.
    alignas(4) uint8_t record[32] = {};
    const int32_t toData = 8;
    std::memcpy(record + 8, &toData, 4);
    std::memcpy(record + 16, bytes, 16);
    const GryBufferSource* source = GryBufferSource::FromRecord(record);
    GryBufferOGLES sourced;
    ASSERT_TRUE(sourced.CreateWithSource(4, GryBufferOGLES::KIND_INDEX, 16, bytes, source));
    EXPECT_EQ(sourced.Lock(2, 0, 0), nullptr) << "only lock mode 1";
    EXPECT_EQ(sourced.Lock(1, 4, 0), record + 16) << "the offset is not added";
    calls.Reset();
    EXPECT_TRUE(sourced.Unlock(1));
    EXPECT_EQ(calls.Count("glBufferSubData"), 0);

    // A copy of a source-backed buffer takes the source's data.
    GryBufferOGLES copy;
    ASSERT_TRUE(copy.CreateCopy(sourced));
    EXPECT_EQ(copy.GetSource(), source);

    GryBufferOGLES never;
    calls.Reset();
    EXPECT_TRUE(never.Release());
    EXPECT_EQ(calls.GetCalls().size(), 0u);
}

// Empty buffers still own GL names and copies, which Release gives back.
TEST(GryBufferOGLES, EmptyBuffersReleaseTheirNames) {
    HeadlessRenderer renderer;
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    for (int32_t usage : {1, 4, 6}) {
        const uint8_t none[1] = {0};
        GryBufferOGLES empty;
        ASSERT_TRUE(empty.Create(usage, GryBufferOGLES::KIND_VERTEX, 0, none));
        const int names = usage == 6 ? 2 : 1;
        EXPECT_NE(empty.GetGLName(names - 1), 0u) << usage;
        calls.Reset();
        EXPECT_TRUE(empty.Release());
        ASSERT_EQ(calls.Count("glDeleteBuffers"), 1) << usage;
        EXPECT_EQ(calls.GetCalls()[0].args[0], names) << usage;
        EXPECT_EQ(empty.GetGLName(0), 0u);
        EXPECT_EQ(empty.GetCurrentCopy(), nullptr);
    }
}

TEST(GryBufferOGLES, ReloadRefillsFromTheLastCommittedCopy) {
    HeadlessRenderer renderer;
    GryBufferOGLES buffer;
    const uint8_t bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(buffer.Create(1, GryBufferOGLES::KIND_VERTEX, 8, bytes));
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    EXPECT_TRUE(buffer.Reload());
    EXPECT_EQ(calls.Count("glGenBuffers"), 1);
    ASSERT_EQ(calls.Count("glBufferData"), 1);
    EXPECT_EQ(calls.GetCalls().back().args[2], 1) << "with data";
}
