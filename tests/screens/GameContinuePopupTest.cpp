/*
 * Drives the continue window's count-down with hand-picked frame times and checks the shown digit,
 * the button and the script's time-out call. The fixture builds a small UI tree and a script
 * table, then hands the window system to the popup under test. Each test calls Start first and
 * then feeds Update, so the time left is plain arithmetic from 5 seconds. The cost rule is tested
 * apart, without a window.
 */
#include <gtest/gtest.h>

#include <climits>

#include "../framework/WindowSystemTestSupport.h"
#include "GameContinuePopup.h"
#include "NuvUINode.h"
#include "NuvUITextInterface.h"

namespace {
using namespace wintest;

// The continue window's count-down over a small "GameContinue" tree; the
// window's script records the time-out.
class ContinuePopupTest : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        const std::string yes =
            Node("button_yes", {}, Node("graphics") + Node("Button"), "<tag>button_yes</tag>");
        const std::string count =
            "<NuvUITextLine><name>count</name><tag>CountdownText</tag><text_string>5</text_string></"
            "NuvUITextLine>";
        window = AddWindow("RootForegroundMenuWindow", "GameContinue", Node("GameContinue", {}, count + yes));
        ASSERT_TRUE(window);
        // The time-out is seen only through this script function: its trace is what the tests
        // collect.
        Run("GameContinue = {ContinueNo = function() Trace('declined') end}");
        popup = new GameContinuePopup(nullptr, ui);
    }
    void TearDown() override {
        // The popup goes before the base fixture's teardown because it was built on ui. If the
        // window assertion stopped SetUp early, popup is still null and the delete does nothing.
        delete popup;
        WindowSystemTest::TearDown();
    }
    NuvUINode* Find(const char* path) { return window->GetRootNode()->GetChildByContext(NuvString(path)); }
    std::string Digit() {
        // A missing node or one without text gives a null cast, so the comparison fails on "?"
        // instead of crashing.
        auto* text = dynamic_cast<NuvUITextInterface*>(Find("count"));
        return text ? text->GetText().c_str() : "?";
    }
    bool ButtonTouchable() { return Find("button_yes/Button")->IsTouchable(); }

    QirWindow* window = nullptr;
    GameContinuePopup* popup = nullptr;
};

TEST_F(ContinuePopupTest, CountsFourToZeroThenDeclines) {
    popup->Start();
    EXPECT_EQ(Digit(), "5");  // nothing written at the start
    EXPECT_TRUE(Find("button_yes")->IsVisible());
    EXPECT_TRUE(ButtonTouchable());
    popup->Update(0.01f);
    EXPECT_EQ(Digit(), "4");
    // A long frame skips a digit: 4.99 to 2.99 shows 2 at once.
    popup->Update(2.0f);
    EXPECT_EQ(Digit(), "2");
    // Pause and a notification window hold the time.
    popup->SetPaused(true);
    popup->Update(1.0f);
    popup->SetPaused(false);
    QirWindow* note = AddWindow("RootNotificationWindow", "Note", Node("Note"));
    ui->SetNotificationWindow(note, 0);
    ui->LateUpdate();
    popup->Update(1.0f);
    // Had either held second counted, less than 2.99 would be left.
    EXPECT_NEAR(popup->GetRemaining(), 2.99f, 1e-4f);
    ui->SetNotificationWindow(nullptr, 0);
    ui->LateUpdate();

    // Digit 0 at 0.99 left; the bump that makes the button untouchable comes
    // when 0.75 s are left, counted from that frame on.
    popup->Update(1.9f);
    EXPECT_EQ(Digit(), "1");
    EXPECT_TRUE(ButtonTouchable());
    popup->Update(0.1f);
    EXPECT_EQ(Digit(), "0");
    // 0.99 - 0.75 gives 0.24, and the same frame's 0.1 is already taken off.
    EXPECT_NEAR(popup->GetBumpTimer(), 0.14f, 1e-4f);
    popup->Update(0.1f);
    EXPECT_TRUE(ButtonTouchable());
    // The bump timer goes from 0.04 to below zero, which fires the bump with 0.79 s left.
    popup->Update(0.1f);
    EXPECT_FALSE(ButtonTouchable());
    EXPECT_TRUE(TakeTraces().empty());
    popup->Update(0.75f);  // 0.04 s left
    EXPECT_TRUE(TakeTraces().empty());
    popup->Update(0.05f);
    EXPECT_EQ(TakeTraces(), Traced{"declined"});
    EXPECT_FALSE(popup->IsRunning());
    EXPECT_FALSE(Find("button_yes")->IsVisible());
    popup->Update(1.0f);  // idle: nothing more
    EXPECT_TRUE(TakeTraces().empty());
}

TEST_F(ContinuePopupTest, StopCancelsAPendingBump) {
    popup->Start();
    popup->Update(0.1f);
    ASSERT_GE(popup->GetBumpTimer(), 0.0f);
    popup->Stop();
    // A negative timer means no bump is pending.
    EXPECT_LT(popup->GetBumpTimer(), 0.0f);
    EXPECT_FALSE(ButtonTouchable());
    // Longer than the whole count-down, so a popup still running would have declined.
    popup->Update(6.0f);
    EXPECT_TRUE(TakeTraces().empty());
}

TEST(ContinueCost, DoublesWithEachContinueAndHoldsAtTheLargestInt) {
    struct Case {
        // 1 << 30 is the largest power of two an int holds; 31 continues would need 2^31, one more
        // than INT_MAX.
        int continues, cost;
    } cases[] = {{0, 1}, {1, 2}, {3, 8}, {30, 1 << 30}, {31, INT_MAX}, {200, INT_MAX}};
    for (const Case& c : cases) EXPECT_EQ(GameContinuePopup::Cost(c.continues), c.cost) << c.continues;
}

}  // namespace
