// The server's refusals under a flood: a line a second at most per kind,
// with the count since the kind's last line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ZovLogCapture.h"
#include "ZovRefusalLog.h"

namespace {

TEST(RefusalLog, AFloodWritesALineASecondPerKindWithItsCount) {
    zovtest::LogCapture log;
    ZovRefusalLog refusals;
    const auto start = ZovRefusalLog::Clock::now();
    for (int i = 0; i < 5000; ++i) refusals.Count(ZovRefusalLog::kMadeWay);
    refusals.Count(ZovRefusalLog::kBusy);
    // The first of each kind at once; the rest wait for their second.
    ASSERT_EQ(log.texts.size(), 2u);
    EXPECT_NE(log.texts[0].find("ZovServer: 1 connections in their handshakes"), std::string::npos)
        << log.texts[0];
    EXPECT_NE(log.texts[1].find("ZovServer: 1 requests answered 503"), std::string::npos) << log.texts[1];
    const auto due = refusals.Flush(start + std::chrono::milliseconds(500));
    EXPECT_EQ(log.texts.size(), 2u);
    EXPECT_GT(due, start + std::chrono::milliseconds(500));
    EXPECT_LE(due, ZovRefusalLog::Clock::now() + std::chrono::seconds(1));
    refusals.Flush(due);
    ASSERT_EQ(log.texts.size(), 3u) << "the busy kind has nothing to add";
    EXPECT_NE(log.texts[2].find("ZovServer: 4999 connections in their handshakes"), std::string::npos)
        << log.texts[2];
    EXPECT_EQ(refusals.Flush(due + std::chrono::seconds(5)), ZovRefusalLog::Clock::time_point::max());
    EXPECT_EQ(log.texts.size(), 3u);
}

}  // namespace
