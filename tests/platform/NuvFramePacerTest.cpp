/*
 * Drives a frame pacer from a hand-set clock in microseconds, so a test decides exactly how much
 * time passes between frames. Each test sets g_now before it builds the pacer, then alternates
 * FrameDone with clock steps and checks whether a frame is due and how long the caller should
 * wait.
 */
#include <gtest/gtest.h>

#include "NuvFramePacer.h"

namespace {

int64_t g_now = 0;
int64_t FakeClock() {
    return g_now;
}

TEST(FramePacer, SixtyHertzAtIntervalN) {
    g_now = 1000000;
    NuvFramePacer pacer(&FakeClock);
    EXPECT_EQ(pacer.GetPeriod(), 16666);
    EXPECT_TRUE(pacer.IsFrameDue());
    EXPECT_EQ(pacer.GetWaitMilliseconds(), 0);
    pacer.FrameDone();
    EXPECT_FALSE(pacer.IsFrameDue());
    // The 16666 microseconds left round up to 17 ms; 16 ms would wake the caller before the frame
    // is due.
    EXPECT_EQ(pacer.GetWaitMilliseconds(), 17);
    g_now += 16666;
    EXPECT_TRUE(pacer.IsFrameDue());
    pacer.FrameDone();

    // Interval 5: 12 frames a second.
    pacer.SetFrameInterval(5);
    EXPECT_EQ(pacer.GetPeriod(), 83333);
    g_now += 16666;
    EXPECT_FALSE(pacer.IsFrameDue());
    // Adds up to exactly 83333 since the last FrameDone.
    g_now += 83333 - 16666;
    EXPECT_TRUE(pacer.IsFrameDue());
    pacer.FrameDone();
    pacer.SetFrameInterval(0);  // clamped to 1
    EXPECT_EQ(pacer.GetFrameInterval(), 1);
}

TEST(FramePacer, PausedWaitsForEventsAndResumesAtOnce) {
    g_now = 0;
    NuvFramePacer pacer(&FakeClock);
    pacer.FrameDone();
    pacer.SetPaused(true);
    g_now += 10000000;
    EXPECT_FALSE(pacer.IsFrameDue());
    EXPECT_EQ(pacer.GetWaitMilliseconds(), -1);
    pacer.SetPaused(false);
    EXPECT_TRUE(pacer.IsFrameDue());
    pacer.FrameDone();
    EXPECT_FALSE(pacer.IsFrameDue());
}

TEST(FramePacer, FallingBehindDoesNotRunFramesBackToBack) {
    g_now = 0;
    NuvFramePacer pacer(&FakeClock);
    pacer.FrameDone();
    g_now += 1000000;  // a one-second stall
    EXPECT_TRUE(pacer.IsFrameDue());
    pacer.FrameDone();
    EXPECT_FALSE(pacer.IsFrameDue());
    // The next period counts from the end of the stall, so the missed frames are not made up.
    EXPECT_EQ(pacer.GetWaitMilliseconds(), 17);
}

}  // namespace
