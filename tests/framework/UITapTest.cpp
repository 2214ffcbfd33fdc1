// A mouse click through the platform shell reaches a button of a loaded
// window as a touch and runs the button's script handlers.
#include <SDL.h>

#include "NuvControllerManager.h"
#include "NuvPlatformEvents.h"
#include "NuvViewController.h"
#include "QirUITouchAdapter.h"
#include "../platform/SDLEventsTestSupport.h"
#include "WindowSystemTestSupport.h"

namespace wintest {
namespace {

using sdltest::Mouse;

// The platform-event object and the controller manager exist before the
// window system, as at start-up, so its touch adapter hears the touch controller.
class UITapTest : public WindowSystemTest {
protected:
    void SetUp() override {
        NuvPlatformEvents::Create();
        controllers = NuvControllerManager::Create(0, NuvControllerManagerConfig{});
        WindowSystemTest::SetUp();
        Run("function Down(n, v) Trace('focus ' .. n.name) end\n"
            "function Up(n, v) Trace('focuslost ' .. n.name) end\n"
            "function Click(n, v) Trace('click ' .. n.name .. ' ' .. v.controller_id) end\n");
        // A button at (100, 100) to (300, 200) on screen.
        const std::string button =
            "<NuvUIButton><name>play</name><position>100,100,0</position><dimensions>200,100,0</dimensions>"
            "<touchable>true</touchable><properties>"
            "<property><name>onclick</name><type>string</type><val>Click</val></property>"
            "<property><name>onfocus</name><type>string</type><val>Down</val></property>"
            "<property><name>onfocuslost</name><type>string</type><val>Up</val></property>"
            "</properties></NuvUIButton>";
        QirWindow* main = AddMenuWindow("Main", {}, button);
        ASSERT_NE(main, nullptr);
        ui->SetCurrentWindow(main, 0);
        ui->LateUpdate();
        TakeTraces();  // the window's focus reaching the button
    }
    void TearDown() override {
        WindowSystemTest::TearDown();
        delete controllers;
        NuvPlatformEvents::Destroy();
    }
    // Hands the events to the shell, then runs one frame of input.
    void Frame(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events) shell.HandleInputEvent(e);
        controllers->Update();
    }

    NuvControllerManager* controllers = nullptr;
    NuvViewController shell;
};

TEST_F(UITapTest, AMouseClickOnAButtonRunsItsClickHandler) {
    Frame({Mouse(SDL_MOUSEBUTTONDOWN, 150, 150)});
    EXPECT_EQ(TakeTraces(), (Traced{"focus play"}));
    Frame({Mouse(SDL_MOUSEBUTTONUP, 152, 151)});
    // The mouse is touch 1: the click carries it as its controller.
    EXPECT_EQ(TakeTraces(), (Traced{"focuslost play", "click play 1"}));
    EXPECT_EQ(ui->GetTouchAdapter()->GetTrackedTouch(), 0);

    // Press and release within one frame click as well.
    Frame({Mouse(SDL_MOUSEBUTTONDOWN, 150, 150), Mouse(SDL_MOUSEBUTTONUP, 150, 150)});
    EXPECT_EQ(TakeTraces(), (Traced{"focus play", "focuslost play", "click play 1"}));
}

TEST_F(UITapTest, DraggingOffTheButtonLetsGoWithoutAClick) {
    Frame({Mouse(SDL_MOUSEBUTTONDOWN, 150, 150)});
    Frame({Mouse(SDL_MOUSEMOTION, 400, 150)});
    Frame({Mouse(SDL_MOUSEBUTTONUP, 400, 150)});
    EXPECT_EQ(TakeTraces(), (Traced{"focus play", "focuslost play"}));

    // A disabled button is passed over by touches.
    ui->GetUIManager()->FindNode("RootMenuWindow/Main/play")->SetEnabled(false);
    Frame({Mouse(SDL_MOUSEBUTTONDOWN, 150, 150), Mouse(SDL_MOUSEBUTTONUP, 150, 150)});
    EXPECT_TRUE(TakeTraces().empty());
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

// Slider methods and attributes as menu scripts reach them.
TEST_F(WindowSystemTest, ScriptsSetSlidersAndHearEveryChange) {
    Run("function Changed(n, v) Trace(n.name .. ' ' .. v.slider_value) end\n");
    QirWindow* main = AddMenuWindow(
        "Main", {},
        "<NuvUISliderBar><name>volume</name><slider_interval>0.25</slider_interval>"
        "<slider_max_value>1</slider_max_value><properties><property><name>onvaluechanged</name>"
        "<type>string</type><val>Changed</val></property></properties></NuvUISliderBar>");
    ASSERT_NE(main, nullptr);
    ui->SetCurrentWindow(main, 0);
    TakeTraces();
    Run("local s = UIGetNode('volume')\n"
        "s:SetSliderValue(0.63, false)\n"
        "s:SetSliderValue(0.5, true)\n"
        "s:IncSliderValue()\n"
        "s:DecSliderValue()\n"
        "assert(s.slider_value == 0.5)\n");
    EXPECT_EQ(TakeTraces(), (Traced{"volume 0.75", "volume 0.75", "volume 0.5"}));
}

}  // namespace
}  // namespace wintest
