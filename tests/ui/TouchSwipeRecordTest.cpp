// The swipe test and the touch record the UI touch adapter keeps.
#include <gtest/gtest.h>

#include "NuvApplicationParameters.h"
#include "TouchSwipeRecord.h"

namespace {
NuvVector2 V(float x, float y) {
    NuvVector2 v;
    v.x = x;
    v.y = y;
    return v;
}

// Logical screen with left bound 200 (distance limit 10) and right bound
// 1000 (speed limit 200 units a second).
class SwipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_parameters.m_virtualScreen.left = 200;
        m_parameters.m_virtualScreen.right = 1000;
        ResetSwipeLimits();
    }
    void TearDown() override { ResetSwipeLimits(); }
    NuvApplicationParameters m_parameters;
};
}  // namespace

TEST_F(SwipeTest, DistanceAndSpeedLimits) {
    struct Case {
        NuvVector2 displacement;
        float time;
        bool swipe;
    };
    const Case cases[] = {
        {V(0, 0), 0.01f, false},         // no movement
        {V(6, 8), 0.05f, true},          // length 10 at 200/s: exactly the limits
        {V(6, 7.9f), 0.01f, false},      // just short of the distance
        {V(40, 0), 0.2f, true},          // 200/s
        {V(40, 0), 0.21f, false},        // slower
        {V(100, 0), 0.0f, false},        // no duration
        {V(100, 0), 0.0000005f, false},  // below 1e-6 s
        {V(-30, -40), 0.1f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSwipeMotion(c.displacement, c.time), c.swipe)
            << c.displacement.x << "," << c.displacement.y << " in " << c.time;
}

TEST_F(SwipeTest, TheRecordTimesFromBeginToEndOnly) {
    TouchSwipeRecord record;
    EXPECT_FALSE(record.IsActive());
    record.Update(1.0f);  // not active: nothing
    record.Begin(V(100, 100));
    record.Update(0.05f);
    record.Update(0.05f);
    record.End(V(140, 100));
    record.Update(5.0f);  // after the end: nothing
    EXPECT_FLOAT_EQ(record.GetTime(), 0.1f);
    EXPECT_FALSE(record.IsActive());
    EXPECT_TRUE(record.IsSwipe());  // 40 units in 0.1 s

    record.Begin(V(0, 0));  // a new touch starts from 0; the end keeps its value
    EXPECT_FLOAT_EQ(record.GetTime(), 0.0f);
    EXPECT_FLOAT_EQ(record.GetEnd().x, 140.0f);
    record.End(V(0, 0));
    EXPECT_FALSE(record.IsSwipe());
}
