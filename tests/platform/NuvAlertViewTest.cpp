/*
 * Checks two small platform services: alerts, shown by a view and clicked through the presenter,
 * and motion readings, passed from the sensors to platform-event subscribers. The alert's callback
 * reports through counters that belong to the test, so they can still be read once the callback is
 * gone. The motion part depends on order: a reading sent before the platform-event object exists
 * goes nowhere.
 */
#include <gtest/gtest.h>

#include "NuvAlertView.h"
#include "NuvPlatformEvents.h"
#include "NuvSensors.h"

namespace {
// Holds pointers into the test's locals because the alert side deletes it. The destructor's count
// shows when that happens.
struct Clicked : NuvAlertViewCallback {
    int* calls;
    int* index;
    int* deleted;
    Clicked(int* c, int* i, int* d) : calls(c), index(i), deleted(d) {}
    ~Clicked() override { ++*deleted; }
    void Invoke() override {
        ++*calls;
        *index = m_buttonIndex;
    }
};
}  // namespace

TEST(AlertViewTest, ShowsUntilReplacedAndPassesClicks) {
    // The index starts at 7, so a later -1 must have been written by the callback.
    int calls = 0, index = 7, deleted = 0;
    {
        NuvAlertView view;
        EXPECT_FALSE(view.IsShowing());
        view.Show("Title", "Message", "OK", new Clicked(&calls, &index, &deleted));
        EXPECT_TRUE(view.IsShowing());
        NuvCustomAlertViewPlatform* alert = NuvAlertPresenter::GetFront();
        ASSERT_NE(alert, nullptr);
        EXPECT_STREQ(alert->GetTitle().c_str(), "Title");
        EXPECT_STREQ(alert->GetButtonTitle().c_str(), "OK");

        // One button: the cancel index (-1) is passed; the alert stays up.
        EXPECT_TRUE(NuvAlertPresenter::Click(alert, 0));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(index, -1);
        alert->DismissWithClickedButtonIndex(0);  // not dismissable
        EXPECT_TRUE(alert->IsVisible());
        EXPECT_TRUE(view.IsShowing());

        // A new alert replaces the old one and its callback.
        view.Show("Second", "", "Fine", nullptr);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(NuvAlertPresenter::GetVisibleAlerts().size(), 1u);
        EXPECT_STREQ(NuvAlertPresenter::GetFront()->GetTitle().c_str(), "Second");
        EXPECT_TRUE(
            NuvAlertPresenter::Click(NuvAlertPresenter::GetFront(), 0));  // no callback: nothing to call
        EXPECT_EQ(calls, 1);
    }
    // The view was destroyed at the end of the block, and the second alert went with it.
    EXPECT_TRUE(NuvAlertPresenter::GetVisibleAlerts().empty());
}

namespace {
struct MotionListener {
    int count = 0;
    NuvPlatform::Attitude last;
    void On(const NuvPlatform::Attitude& a) {
        ++count;
        last = a;
    }
};
}  // namespace

TEST(SensorsTest, MotionReachesThePlatformEventsWithoutError) {
    NuvSensors sensors;
    EXPECT_FALSE(sensors.IsUpdating());
    EXPECT_DOUBLE_EQ(sensors.GetUpdateInterval(), 1.0 / 30.0);
    NuvMotionData data;
    data.x = 0.5;
    data.w = 0.25;
    sensors.OnDeviceMotion(&data, nullptr);  // no platform-event object: nothing

    NuvPlatformEvents* events = NuvPlatformEvents::Create();
    MotionListener listener;
    events->OnDeviceMotion.AddMethod(&listener, &MotionListener::On);
    // A non-null error text drops the reading, even though the data pointer is valid.
    sensors.OnDeviceMotion(&data, "no sensor");
    EXPECT_EQ(listener.count, 0);
    sensors.OnDeviceMotion(&data, nullptr);
    EXPECT_EQ(listener.count, 1);
    EXPECT_FLOAT_EQ(listener.last.x, 0.5f);
    EXPECT_FLOAT_EQ(listener.last.w, 0.25f);
    NuvPlatformEvents::Destroy();
}
