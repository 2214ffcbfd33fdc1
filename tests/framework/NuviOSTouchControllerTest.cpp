/*
 * Fires the platform's touch events by hand and checks what an iOS touch controller passes on at
 * its next Update. The controller gathers the touch lists as they arrive and raises its began,
 * moved, ended and cancelled events during Update; Recorder logs these calls and Claimer takes
 * copies out of them. The platform event object is shared and lives from SetUp to TearDown, so a
 * controller has to be created and destroyed between the two. Later tests cover sample history,
 * claiming, delegate removal and ownership by the controller manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NuvControllerManager.h"
#include "NuvPlatformEvents.h"
#include "NuviOSTouchController.h"

namespace {
NuvPlatform::Touch MakeTouch(uintptr_t id, float x, float y, double t) {
    NuvPlatform::Touch touch;
    touch.touch = id;
    touch.x = x;
    touch.y = y;
    touch.timestamp = t;
    touch.tapCount = 1;
    return touch;
}

// Records which event fired with which touch ids, in order.
struct Recorder {
    std::vector<std::string> log;
    std::vector<NuvTouchEventList> lists;

    // The ids keep their list order, so touches 5 and 6 under began give the line "began 5 6". The
    // list is copied as well, which lets a test inspect the samples after the update has returned.
    void Note(const char* phase, const NuvTouchEventList& touches) {
        std::string line = phase;
        for (const NuvTouchEvent& touch : touches) line += " " + std::to_string(touch.GetId());
        log.push_back(line);
        lists.push_back(touches);
    }
    void Began(const NuvTouchEventList& t) { Note("began", t); }
    void Moved(const NuvTouchEventList& t) { Note("moved", t); }
    void Ended(const NuvTouchEventList& t) { Note("ended", t); }
    void Cancelled(const NuvTouchEventList& t) { Note("cancelled", t); }

    // The controller is given this recorder's address, so the recorder must stay alive for as long
    // as that controller is updated.
    void Attach(NuvTouchController& c) {
        c.OnTouchesBegan.AddMethod(this, &Recorder::Began);
        c.OnTouchesMoved.AddMethod(this, &Recorder::Moved);
        c.OnTouchesEnded.AddMethod(this, &Recorder::Ended);
        c.OnTouchesCancelled.AddMethod(this, &Recorder::Cancelled);
    }
};

class TouchControllerTest : public ::testing::Test {
protected:
    void SetUp() override { events = NuvPlatformEvents::Create(); }
    void TearDown() override { NuvPlatformEvents::Destroy(); }

    // Delivers at once to whoever is subscribed; the controller holds the touches back until
    // Update.
    void Fire(NuvEvent<const NuvPlatformEvents::TouchList&>& event, std::vector<NuvPlatform::Touch> touches) {
        NuvPlatformEvents::TouchList list;
        for (const auto& t : touches) list.push_back(t);
        event.Fire(list);
    }

    NuvPlatformEvents* events = nullptr;
};
}  // namespace

TEST_F(TouchControllerTest, FiresPendingListsInPhaseOrderOncePerUpdate) {
    NuviOSTouchController controller(-1, 0);
    Recorder recorder;
    recorder.Attach(controller);

    // Phases reported in another order within the frame; a touch that begins
    // and ends in the same frame is in both lists.
    Fire(events->OnTouchesCancelled, {MakeTouch(8, 0, 0, 0.1)});
    Fire(events->OnTouchesMoved, {MakeTouch(7, 1, 1, 0.1)});
    Fire(events->OnTouchesBegan, {MakeTouch(5, 2, 2, 0.1), MakeTouch(6, 4, 4, 0.1)});
    Fire(events->OnTouchesEnded, {MakeTouch(5, 3, 3, 0.2)});
    controller.Update(0.016f);

    // Cancelled was fired first but is reported last: the phase decides the order, not the
    // arrival.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"began 5 6", "moved 7", "ended 5", "cancelled 8"}));
    // Ended and cancelled touches leave the active map; the others stay.
    EXPECT_EQ(controller.GetActiveTouches().count(5), 0u);
    EXPECT_EQ(controller.GetActiveTouches().count(8), 0u);
    EXPECT_EQ(controller.GetActiveTouches().count(6), 1u);
    EXPECT_EQ(controller.GetActiveTouches().count(7), 1u);
    // The ended record carries both samples of touch 5, newest first.
    const NuvTouchEvent& ended = recorder.lists[2][0];
    // Touch 5 began at (2, 2) and ended at (3, 3), so the front sample is the one with time 0.2.
    ASSERT_EQ(ended.GetSampleCount(), 2u);
    EXPECT_FLOAT_EQ(ended.Front().x, 3.0f);
    EXPECT_DOUBLE_EQ(ended.Front().timestamp, 0.2);

    // Nothing pending: the next update fires nothing.
    controller.Update(0.016f);
    EXPECT_EQ(recorder.log.size(), 4u);
}

TEST_F(TouchControllerTest, KeepsTheNineNewestSamples) {
    NuviOSTouchController controller(-1, 0);
    Recorder recorder;
    recorder.Attach(controller);
    // The began sample at x 0 and twelve moves make thirteen samples; the four oldest (x 0 to 3)
    // must drop out, leaving 4 to 12.
    Fire(events->OnTouchesBegan, {MakeTouch(3, 0, 0, 0.0)});
    for (int frame = 1; frame <= 12; ++frame) {
        Fire(events->OnTouchesMoved, {MakeTouch(3, (float)frame, 0, frame * 0.016)});
        controller.Update(0.016f);
    }
    const NuvTouchEvent& last = recorder.lists.back()[0];
    ASSERT_EQ(last.GetSampleCount(), NuvTouchEvent::kMaxSamples);
    EXPECT_FLOAT_EQ(last.GetSamples().front().x, 12.0f);
    EXPECT_FLOAT_EQ(last.GetSamples().back().x, 4.0f);
    // Samples lie 1 apart in x, so the delta is a single step of 1, not the 8 between the oldest
    // and newest kept samples.
    const NuvVector3 delta = last.GetSwipeDelta();
    EXPECT_FLOAT_EQ(delta.x, 1.0f);
    EXPECT_FLOAT_EQ(delta.z, 0.0f);
}

namespace {
struct Claimer {
    std::vector<NuvTouchEvent> got;
    // CopyLocked claims the touch even through the const list: whoever asks first gets the real
    // event, later callers an empty one. The list must hold at least one touch.
    void Take(const NuvTouchEventList& touches) { got.push_back(NuvTouchEvent::CopyLocked(touches[0])); }
};
}  // namespace

TEST_F(TouchControllerTest, FirstConsumerClaimsTheTouch) {
    NuviOSTouchController controller(-1, 0);
    Claimer first, second;
    // Registration order settles who wins, because first is called before second.
    controller.OnTouchesBegan.AddMethod(&first, &Claimer::Take);
    controller.OnTouchesBegan.AddMethod(&second, &Claimer::Take);
    Fire(events->OnTouchesBegan, {MakeTouch(9, 5, 6, 1.0)});
    controller.Update(0.0f);

    ASSERT_EQ(first.got.size(), 1u);
    EXPECT_EQ(first.got[0].GetId(), 9u);
    EXPECT_EQ(first.got[0].GetSampleCount(), 1u);
    ASSERT_EQ(second.got.size(), 1u);
    // The loser is still called and still receives an object, so a consumer has to check the id
    // before using it.
    EXPECT_EQ(second.got[0].GetId(), NuvTouchEvent::kNoTouch);
    EXPECT_EQ(second.got[0].GetSampleCount(), 0u);
    EXPECT_EQ(second.got[0].GetClaim(), 0u);

    // Each frame's list is a fresh copy: the touch is claimable again.
    Fire(events->OnTouchesBegan, {MakeTouch(9, 5, 6, 1.1)});
    controller.Update(0.0f);
    EXPECT_EQ(first.got[1].GetId(), 9u);
}

TEST_F(TouchControllerTest, SwipeDeltaNeedsTwoSamples) {
    NuvTouchSample sample;
    sample.x = 4.0f;
    // A single sample leaves nothing to subtract, so the delta is zero although x is 4.
    NuvTouchEvent one(2, sample);
    const NuvVector3 delta = one.GetSwipeDelta();
    EXPECT_EQ(delta.x, 0.0f);
    EXPECT_EQ(delta.y, 0.0f);
    EXPECT_EQ(delta.z, 0.0f);
    EXPECT_EQ(NuvTouchEvent().Front().x, 0.0f);
}

TEST_F(TouchControllerTest, DestructorRemovesExactlyItsDelegates) {
    const size_t before = events->OnTouchesBegan.GetCount();
    {
        // The inner block ends the controller's life before the counts are read again.
        NuviOSTouchController controller(-1, 0);
        EXPECT_EQ(events->OnTouchesBegan.GetCount(), before + 1);
        EXPECT_EQ(events->OnTouchesCancelled.GetCount(), 1u);
    }
    EXPECT_EQ(events->OnTouchesBegan.GetCount(), before);
    EXPECT_EQ(events->OnTouchesMoved.GetCount(), 0u);
    EXPECT_EQ(events->OnTouchesEnded.GetCount(), 0u);
    EXPECT_EQ(events->OnTouchesCancelled.GetCount(), 0u);
}

TEST_F(TouchControllerTest, ManagerOwnsAndFindsTheTouchController) {
    NuvControllerManagerConfig config;
    NuvControllerManager* manager = NuvControllerManager::Create(0, config);
    ASSERT_EQ(NuvControllerManager::Get(), manager);
    ASSERT_EQ(manager->GetControllerCount(), 1);
    NuvController* controller = manager->GetController(0);
    EXPECT_STREQ(controller->GetClassName(), "NuviOSTouchController");
    EXPECT_EQ(manager->GetController(1), nullptr);
    EXPECT_EQ(manager->GetController(-1), nullptr);

    // Both faces of the controller answer the runtime-type questions.
    NuvTouchController* touch = manager->GetTouchController();
    ASSERT_NE(touch, nullptr);
    // The two pointers refer to different base classes of one object, so they are cast down to the
    // concrete class before being compared.
    EXPECT_EQ(static_cast<NuviOSTouchController*>(touch), static_cast<NuviOSTouchController*>(controller));
    EXPECT_NE(controller->CastByName("NuvTouchController"), nullptr);
    EXPECT_NE(touch->CastByName("NuvControllerInterface"), nullptr);
    EXPECT_TRUE(touch->IsA(NuvController::GetStaticTypeToken()));

    Recorder recorder;
    recorder.Attach(*touch);
    Fire(events->OnTouchesBegan, {MakeTouch(4, 1, 1, 0.0)});
    manager->Update();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"began 4"}));

    // This destroys the controller as well, as the delegate count shows, and has to happen while
    // the platform events still exist.
    delete manager;
    EXPECT_EQ(NuvControllerManager::Get(), nullptr);
    EXPECT_EQ(events->OnTouchesBegan.GetCount(), 0u);
}
