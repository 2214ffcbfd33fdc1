/*
 * Checks microsecond time values and the time sources that turn clock readings into time, delta
 * and simulation steps. Each source test sets a frame clock by hand, updates the source and drains
 * the resulting steps, so results are exact and do not depend on real time. A source's first
 * update only sets its starting point and yields no step. The lock-step source divides time
 * according to its mode: fixed steps, fixed steps plus a remainder, or one step per frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "NuvFrameClock.h"
#include "NuvTime.h"
#include "NuvTimeSource.h"

namespace {

NuvTime Us(int64_t us) {
    return NuvTime(us);
}

// Drains the steps of the current frame through the stepped interface.
std::vector<NuvTimeStep> Steps(INuvTimeStepped& source) {
    // NextStep has to succeed before each GetStep. Draining consumes the steps, so a caller that
    // needs them twice must keep the returned list.
    std::vector<NuvTimeStep> out;
    while (source.NextStep()) {
        NuvTimeStep step;
        source.GetStep(step);
        out.push_back(step);
    }
    return out;
}

// A frame clock driven by hand, and one update of the source per sample.
struct Rig {
    NuvFrameClock clock;
    explicit Rig(int64_t firstUs) : clock(Us(firstUs)) {}
    // Takes an absolute clock time, not a delta. The clock moves first because the source reads it
    // during its update.
    void Frame(INuvTimeSource& source, int64_t atUs) {
        clock.UpdateAt(Us(atUs));
        source.Update();
    }
};

}  // namespace

TEST(NuvTime, ConversionsAndScale) {
    NuvTime t;
    t.FromSeconds(-0.5f);
    EXPECT_EQ(t.GetValue(), -500000);
    // 1/60 s is 16666.67 microseconds; the fraction is dropped, not rounded.
    t.FromSeconds(1.0f / 60.0f);
    EXPECT_EQ(t.GetValue(), 16666);
    EXPECT_FLOAT_EQ(NuvTimeToSeconds(Us(250000)), 0.25f);

    NuvTime out(99);
    NuvTime::Scale(out, Us(1000), 2.5f);
    EXPECT_EQ(out.GetValue(), 2500);
    NuvTime::Scale(out, Us(1000), -1.0f);
    EXPECT_EQ(out.GetValue(), 0);  // negative products map to 0
    NuvTime::Scale(out, Us(-1000), 1.0f);
    EXPECT_EQ(out.GetValue(), 0);

    NuvTime sum;
    NuvTimeAdd(sum, Us(5), Us(7));
    EXPECT_EQ(sum.GetValue(), 12);
    // Differences may be negative, unlike the results of Scale.
    NuvTimeSubtract(sum, Us(5), Us(7));
    EXPECT_EQ(sum.GetValue(), -2);
    EXPECT_TRUE(Us(-2).IsBefore(Us(1)));
    EXPECT_TRUE(NuvTime::IsNotBefore(Us(1), Us(1)));
    EXPECT_FALSE(NuvTime::IsAfter(Us(1), Us(1)));
}

TEST(NuvTime, SplitWritesOnlyTheAskedParts) {
    int h = -1, m = -1;
    float s = -1, f = -1;
    // 3725.5 s is 1 * 3600 + 2 * 60 + 5.5; the half second goes to the fraction because it is
    // asked for.
    NuvTimeSplit(3725.5f, &h, &m, &s, &f);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 2);
    EXPECT_FLOAT_EQ(s, 5.0f);
    EXPECT_FLOAT_EQ(f, 0.5f);

    m = -1;
    s = -1;
    // A null pointer skips a part, and its amount moves into the next smaller one: 1 hour and 2
    // minutes become 62 minutes.
    NuvTimeSplit(3725.5f, nullptr, &m, &s, nullptr);
    EXPECT_EQ(m, 62);          // without hours the minutes count the whole time
    EXPECT_FLOAT_EQ(s, 5.5f);  // not floored without the fraction
}

TEST(NuvTime, MonotonicBaseCountsFromInit) {
    NuvTimeInit();
    NuvTime a, b;
    NuvTimeNow(a);
    NuvClockGetTime(b);
    EXPECT_GE(a.GetValue(), 0);
    EXPECT_GE(b.GetValue(), a.GetValue());
    EXPECT_GT(NuvTimeGetWallClock(), 1600000000);

    NuvFrameClock live;
    EXPECT_EQ(live.GetDelta()->GetValue(), 0);
    live.Update();
    // Two readings can fall in the same microsecond, so a delta of 0 is allowed.
    EXPECT_GE(live.GetDelta()->GetValue(), 0);
}

TEST(NuvTimeSource, PauseableRealTime) {
    Rig rig(1000000);
    NuvPauseableRealTimeSource source(&rig.clock, false);
    // The largest accepted delta is 0.1 s; a longer frame is replaced by 0.02 s.
    source.SetDeltaLimits(0.1f, 0.02f);
    NuvTime t, d;

    source.Update();  // first update: time = clock now, delta 0, no step
    source.GetTime(t);
    source.GetDelta(d);
    EXPECT_EQ(t.GetValue(), 1000000);
    EXPECT_EQ(d.GetValue(), 0);
    EXPECT_TRUE(Steps(source).empty());

    rig.Frame(source, 1016000);
    std::vector<NuvTimeStep> steps = Steps(source);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].time.GetValue(), 1016000);
    EXPECT_EQ(steps[0].delta.GetValue(), 16000);
    EXPECT_EQ(steps[0].index, 1);

    // A frame over the maximum gives the fallback delta and leaves time alone.
    rig.Frame(source, 1516000);
    source.GetTime(t);
    source.GetDelta(d);
    // The frame took 500000 microseconds, over the limit of 100000. The delta becomes 20000, but
    // time stays at the previous frame's value, so the two do not add up here.
    EXPECT_EQ(t.GetValue(), 1016000);
    EXPECT_EQ(d.GetValue(), 20000);

    NuvPauseableRealTimeSource paused(&rig.clock, true);
    paused.Update();
    // The clock moves on by 14000, yet a paused source reports no delta and no step.
    rig.Frame(paused, 1530000);
    paused.GetDelta(d);
    EXPECT_EQ(d.GetValue(), 0);
    EXPECT_TRUE(Steps(paused).empty());
}

TEST(NuvTimeSource, RealTimeFollowsTheClock) {
    Rig rig(5000);
    NuvRealTimeSource source(&rig.clock);
    source.Update();
    EXPECT_TRUE(Steps(source).empty());
    rig.Frame(source, 9000);
    NuvTime t;
    source.GetTime(t);
    EXPECT_EQ(t.GetValue(), 9000);
    std::vector<NuvTimeStep> steps = Steps(source);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].delta.GetValue(), 4000);
    // The first step handed out carries index 2 here, where the pauseable source gives 1.
    EXPECT_EQ(steps[0].index, 2);
}

TEST(NuvTimeSource, LockStepModeZeroCountsBoundariesCrossed) {
    struct Case {
        int64_t fromUs;
        int64_t toUs;
        size_t steps;
    };
    // The step count is the difference of floor(time * 60 / 1000000) at both ends. 16666 gives
    // 0.99996 and no step, 16667 gives 1.00002 and one step; from 10000 to 60000 it is 3 - 0.
    const Case cases[] = {
        {10000, 30000, 1},  // floor(1.8) - floor(0.6)
        {10000, 15000, 0}, {0, 16666, 0}, {0, 16667, 1}, {10000, 60000, 3},
    };
    for (const Case& c : cases) {
        Rig rig(c.fromUs);
        NuvLockStepTimeSource source(&rig.clock, 0, false, 60.0f);
        source.Update();
        EXPECT_TRUE(Steps(source).empty());
        rig.Frame(source, c.toUs);
        std::vector<NuvTimeStep> steps = Steps(source);
        ASSERT_EQ(steps.size(), c.steps) << c.fromUs << " -> " << c.toUs;
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].delta.GetValue(), 16666);
            EXPECT_EQ(steps[i].index, int32_t(i + 1));
            // Step time is built from whole steps starting at 0, not from the clock: the third
            // step is at 49998 even when the frame ends at 60000.
            EXPECT_EQ(steps[i].time.GetValue(), int64_t(i + 1) * 16666);
        }
    }
}

TEST(NuvTimeSource, LockStepModeZeroDoesNotDriftAfterHours) {
    // A hundred hours in, 1 ms frames still step exactly at the 1/60 s
    // boundaries (float seconds would be off by several steps here).
    const int64_t start = 360000LL * 1000000 + 500;
    Rig rig(start);
    NuvLockStepTimeSource source(&rig.clock, 0, false, 60.0f);
    source.Update();
    size_t total = 0;
    for (int i = 1; i <= 1000; ++i) {
        const int64_t before = start + (i - 1) * 1000;
        const int64_t after = start + i * 1000;
        // The expected count uses whole numbers only, so it stays exact at any size: multiply by
        // 60 first, then divide, and subtract the boundaries already passed.
        const size_t expected = size_t(after * 60 / 1000000 - before * 60 / 1000000);
        rig.Frame(source, after);
        const size_t steps = Steps(source).size();
        ASSERT_EQ(steps, expected) << "frame " << i;
        total += steps;
    }
    // 1000 frames of 1 ms make one second, which holds 60 boundaries.
    EXPECT_EQ(total, 60u);
}

TEST(NuvTimeSource, LockStepFallbackAndPause) {
    Rig rig(0);
    NuvLockStepTimeSource source(&rig.clock, 0, false, 60.0f);
    source.SetDeltaLimits(0.1f, 0.1f);
    source.Update();
    rig.Frame(source, 500000);  // a 0.5 s stall
    NuvTime d;
    source.GetDelta(d);
    EXPECT_EQ(d.GetValue(), 100000);
    // Steps follow the replaced delta, not the clock. Counting boundaries up to 500000 would have
    // given 30.
    EXPECT_EQ(Steps(source).size(), 6u);  // 100000 / 16666

    NuvLockStepTimeSource paused(&rig.clock, 0, true, 60.0f);
    paused.Update();
    rig.Frame(paused, 600000);
    paused.GetDelta(d);
    EXPECT_EQ(d.GetValue(), 0);
    EXPECT_TRUE(Steps(paused).empty());
}

TEST(NuvTimeSource, LockStepModeOneAddsAPartialStep) {
    Rig rig(0);
    NuvLockStepTimeSource source(&rig.clock, 1, false, 60.0f, 1.0f / 60.0f);
    source.Update();
    rig.Frame(source, 40000);
    std::vector<NuvTimeStep> steps = Steps(source);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].delta.GetValue(), 16666);
    EXPECT_EQ(steps[1].delta.GetValue(), 16666);
    // Mode 1 passes on what is left after the whole steps: 40000 - 2 * 16666 = 6668. The last step
    // therefore ends exactly at the clock's time.
    EXPECT_EQ(steps[2].delta.GetValue(), 6668);
    EXPECT_EQ(steps[2].time.GetValue(), 40000);
    NuvTime t;
    source.GetTime(t);
    EXPECT_EQ(t.GetValue(), 40000);
}

TEST(NuvTimeSource, LockStepOtherModesTakeOneStepPerFrame) {
    Rig rig(0);
    NuvLockStepTimeSource source(&rig.clock, 2, false, 60.0f);
    source.Update();
    // The step of this frame is not drained, and the next update replaces it, so steps do not pile
    // up across frames.
    rig.Frame(source, 23000);
    rig.Frame(source, 31000);
    std::vector<NuvTimeStep> steps = Steps(source);
    ASSERT_EQ(steps.size(), 1u);
    // Measured from the previous frame, 31000 - 23000, and not cut to the 60 Hz step length.
    EXPECT_EQ(steps[0].delta.GetValue(), 8000);
    EXPECT_EQ(steps[0].time.GetValue(), 31000);
    EXPECT_EQ(steps[0].index, 2);
}
