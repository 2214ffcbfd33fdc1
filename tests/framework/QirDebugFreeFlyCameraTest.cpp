#include <gtest/gtest.h>

#include <cmath>

#include "GryCamera.h"
#include "NuvApplicationParameters.h"
#include "NuvControllerManager.h"
#include "NuvPlatformEvents.h"
#include "QirDebugFreeFlyCamera.h"

namespace {
// A finger whose two newest positions are (x0, y0) then (x1, y1).
NuvTouchEvent Finger(uintptr_t id, float x0, float y0, float x1, float y1) {
    NuvTouchSample older;
    older.x = x0;
    older.y = y0;
    NuvTouchEvent touch(id, older);
    NuvTouchSample newer;
    newer.x = x1;
    newer.y = y1;
    touch.AddSample(newer);
    return touch;
}

NuvTouchEventList List(std::initializer_list<NuvTouchEvent> touches) {
    NuvTouchEventList list;
    for (const NuvTouchEvent& t : touches) list.push_back(t);
    return list;
}

class FreeFlyCameraTest : public ::testing::Test {
protected:
    void SetUp() override { parameters.m_framebufferWidth = 1000; }

    NuvApplicationParameters parameters;
    GryCamera camera;
};
}  // namespace

TEST_F(FreeFlyCameraTest, BasisAtRestLooksDownNegativeZ) {
    QirDebugFreeFlyCamera fly(&camera, NuvVector3{1, 2, 3}, 0.0f, 0.0f, 5.0f);
    NuvVector3 right, up, forward;
    fly.ComputeBasis(right, up, forward);
    EXPECT_FLOAT_EQ(right.x, 1.0f);
    EXPECT_NEAR(right.y, 0.0f, 1e-6f);
    EXPECT_NEAR(right.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(up.y, 1.0f);
    EXPECT_FLOAT_EQ(forward.z, 1.0f);

    fly.OnTouchesMoved(NuvTouchEventList());  // no touches: writes the pose only
    EXPECT_FLOAT_EQ(camera.m_eye.x, 1.0f);
    EXPECT_FLOAT_EQ(camera.m_eye.y, 2.0f);
    EXPECT_FLOAT_EQ(camera.m_eye.z, 8.0f);
    EXPECT_FLOAT_EQ(camera.m_target.z, 3.0f);
    EXPECT_EQ(camera.m_dirty, 0);  // the camera was updated
    // The focus lies in front of the camera (negative view z) at the distance.
    NuvVector3 inView;
    NuvMatrix4::TransformPoint(inView, camera.GetView(), NuvVector3{1, 2, 3});
    EXPECT_NEAR(inView.x, 0.0f, 1e-5f);
    EXPECT_NEAR(inView.z, -5.0f, 1e-5f);
}

TEST_F(FreeFlyCameraTest, OneFingerTurnsAndClampsPitch) {
    QirDebugFreeFlyCamera fly(&camera, NuvVector3{}, 0.0f, 0.0f, 5.0f);
    // A hundredth of the screen width to the right: one radian of yaw.
    fly.OnTouchesMoved(List({Finger(1, 100, 50, 110, 50)}));
    EXPECT_FLOAT_EQ(fly.GetYaw(), 1.0f);
    EXPECT_FLOAT_EQ(fly.GetPitch(), 0.0f);
    for (int i = 0; i < 5; ++i) fly.OnTouchesMoved(List({Finger(1, 0, 0, 20, 0)}));
    EXPECT_FLOAT_EQ(fly.GetYaw(), 11.0f);  // unbounded

    fly.OnTouchesMoved(List({Finger(1, 0, 0, 0, 500)}));
    EXPECT_EQ(fly.GetPitch(), QirDebugFreeFlyCamera::kPitchLimit);
    fly.OnTouchesMoved(List({Finger(1, 0, 900, 0, 0)}));
    EXPECT_EQ(fly.GetPitch(), -QirDebugFreeFlyCamera::kPitchLimit);

    // One sample only: no delta, no turn.
    NuvTouchSample sample;
    sample.x = 300;
    const float yaw = fly.GetYaw();
    fly.OnTouchesMoved(List({NuvTouchEvent(1, sample)}));
    EXPECT_EQ(fly.GetYaw(), yaw);
}

TEST_F(FreeFlyCameraTest, PinchZoomsWithAFloorAndPans) {
    QirDebugFreeFlyCamera fly(&camera, NuvVector3{}, 0.0f, 0.0f, 5.0f);
    // Start: fingers 100 px apart (s = 10); the first movement only sets the reference.
    fly.OnTouchesMoved(List({Finger(1, 0, 0, 0, 0), Finger(2, 100, 0, 100, 0)}));
    EXPECT_FLOAT_EQ(fly.GetPinchReference(), 10.0f);
    EXPECT_FLOAT_EQ(fly.GetDistance(), 5.0f);
    // Closing to 70 px moves the eye away by 3.
    fly.OnTouchesMoved(List({Finger(1, 0, 0, 0, 0), Finger(2, 100, 0, 70, 0)}));
    EXPECT_FLOAT_EQ(fly.GetDistance(), 8.0f);
    // Spreading far brings it to the floor, never below.
    fly.OnTouchesMoved(List({Finger(1, 0, 0, 0, 0), Finger(2, 70, 0, 900, 0)}));
    EXPECT_FLOAT_EQ(fly.GetDistance(), QirDebugFreeFlyCamera::kMinDistance);
    EXPECT_FLOAT_EQ(camera.m_eye.z, QirDebugFreeFlyCamera::kMinDistance);

    // Panning with the first finger moves the focus along right and up.
    fly.OnTouchesMoved(List({Finger(1, 0, 0, 5, 10), Finger(2, 900, 0, 905, 10)}));
    EXPECT_FLOAT_EQ(fly.GetFocus().x, 1.0f);
    EXPECT_FLOAT_EQ(fly.GetFocus().y, -2.0f);
    EXPECT_FLOAT_EQ(fly.GetPitch(), 0.0f);
    EXPECT_FLOAT_EQ(camera.m_target.x, 1.0f);
}

TEST_F(FreeFlyCameraTest, ThreeFingersChangeNothingAndEndThePinch) {
    QirDebugFreeFlyCamera fly(&camera, NuvVector3{}, 0.25f, 0.5f, 5.0f);
    fly.OnTouchesMoved(List({Finger(1, 0, 0, 0, 0), Finger(2, 100, 0, 100, 0)}));
    ASSERT_GT(fly.GetPinchReference(), 0.0f);
    fly.OnTouchesMoved(List({Finger(1, 0, 0, 30, 30), Finger(2, 100, 0, 0, 0), Finger(3, 5, 5, 50, 80)}));
    EXPECT_EQ(fly.GetPinchReference(), -1.0f);
    EXPECT_FLOAT_EQ(fly.GetPitch(), 0.25f);
    EXPECT_FLOAT_EQ(fly.GetYaw(), 0.5f);
    EXPECT_FLOAT_EQ(fly.GetDistance(), 5.0f);
    EXPECT_FLOAT_EQ(fly.GetFocus().x, 0.0f);
}

// The platform reports each motion as it comes: one frame's list may hold
// several records of one touch, each a copy taken after one motion. They are
// one finger moving by all of its motions, not a pinch.
TEST_F(FreeFlyCameraTest, RecordsOfOneTouchInAFrameAreOneFinger) {
    QirDebugFreeFlyCamera fly(&camera, NuvVector3{}, 0.0f, 0.0f, 5.0f);
    NuvTouchEvent mouse = Finger(1, 100, 50, 104, 50);
    NuvTouchEventList frame = List({mouse});
    NuvTouchSample next;
    next.x = 110;
    next.y = 50;
    mouse.AddSample(next);
    frame.push_back(mouse);
    fly.OnTouchesMoved(frame);
    EXPECT_FLOAT_EQ(fly.GetYaw(), 1.0f);  // 4 + 6 pixels
    EXPECT_EQ(fly.GetPinchReference(), -1.0f);
    EXPECT_FLOAT_EQ(fly.GetDistance(), 5.0f);

    // Two fingers, the second reported twice: a pinch measured at its newest
    // position, panned by the first finger's movement.
    NuvTouchEvent second = Finger(2, 200, 50, 190, 50);
    NuvTouchEventList pinch = List({Finger(1, 110, 50, 110, 50), second});
    next.x = 160;
    second.AddSample(next);
    pinch.push_back(second);
    fly.OnTouchesMoved(pinch);
    EXPECT_FLOAT_EQ(fly.GetPinchReference(), 5.0f);  // 50 px apart
    EXPECT_FLOAT_EQ(fly.GetYaw(), 1.0f);
}

TEST_F(FreeFlyCameraTest, FollowsTheTouchControllerUntilDestroyed) {
    NuvPlatformEvents::Create();
    NuvControllerManager* manager = NuvControllerManager::Create(0, NuvControllerManagerConfig());
    NuvTouchController* touch = manager->GetTouchController();
    {
        QirDebugFreeFlyCamera fly(&camera, NuvVector3{}, 0.0f, 0.0f, 5.0f);
        EXPECT_EQ(touch->OnTouchesMoved.GetCount(), 1u);
        touch->OnTouchesMoved.Fire(List({Finger(1, 0, 0, 10, 0)}));
        EXPECT_FLOAT_EQ(fly.GetYaw(), 1.0f);
    }
    EXPECT_EQ(touch->OnTouchesBegan.GetCount(), 0u);
    EXPECT_EQ(touch->OnTouchesMoved.GetCount(), 0u);
    EXPECT_EQ(touch->OnTouchesEnded.GetCount(), 0u);
    EXPECT_EQ(touch->OnTouchesCancelled.GetCount(), 0u);
    delete manager;
    NuvPlatformEvents::Destroy();
}
