// Escape (the desktop's back key) closes the topmost popup of any kind: a
// popup built from a definition, the notification window, the foreground
// window; a press nothing takes is left for the game (the pause).
#include <SDL.h>

#include "NuvSDLKeyboardMouseController.h"
#include "PopupTestSupport.h"
#include "../platform/SDLEventsTestSupport.h"

namespace popuptest {
namespace {

using wintest::Node;
using wintest::Traced;

class BackKeyTest : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        AddMemoryResource("popup_template", Node("template"));
        Run("function Closed(n, v) Trace('closed ' .. n.name) end\n"
            "function Dismissed(n, v) Trace('dismissed ' .. n.name); UIDismissPopUpByName(n.name) end\n");
    }
    // One Escape as SDL delivers it, then the frame that hands it to the
    // windows; the presses left for the game.
    int Escape() {
        keys.HandleEvent(sdltest::Key(SDL_KEYDOWN, SDLK_ESCAPE));
        keys.HandleEvent(sdltest::Key(SDL_KEYUP, SDLK_ESCAPE));
        Frame();
        return keys.TakeBackPresses();
    }
    QirWindow* Window(const char* root, const char* name, const wintest::Properties& properties = {}) {
        return AddWindow(root, name, Node(name, properties));
    }

    NuvSDLKeyboardMouseController keys;
};

TEST_F(BackKeyTest, EscapeClosesTheTopmostPopupOfEachKind) {
    PopupSpec answered;
    answered.name = "notice";
    answered.properties = {{"onback", "Dismissed"}};
    PopupSpec waiting;
    waiting.name = "waiting";
    waiting.priority = 1;
    LoadDefinitions({answered, waiting});
    QirWindow* menu = Window("RootMenuWindow", "Menu");
    QirWindow* coins = Window("RootNotificationWindow", "Coins", {{"onback", "Closed"}});
    QirWindow* reward = Window("RootForegroundMenuWindow", "Reward");
    ui->SetCurrentWindow(menu, 0);
    ui->SetForegroundWindow(reward, 0);
    ui->SetNotificationWindow(coins, 0);
    ui->LaunchPopUp("notice");
    Frame();
    TakeTraces();

    // A popup that says how it closes runs its handler, over every slot.
    EXPECT_EQ(Escape(), 0);
    EXPECT_EQ(TakeTraces(), Traced{"dismissed notice"});
    EXPECT_EQ(ui->GetCurrentPopUp(), nullptr);
    EXPECT_EQ(ui->GetNotificationWindow(), coins);

    // A popup without one (a wait) stays, and the press goes nowhere else.
    ui->LaunchPopUp("waiting");
    Frame();
    EXPECT_EQ(Escape(), 0);
    ASSERT_NE(ui->GetCurrentPopUp(), nullptr);
    EXPECT_EQ(ui->GetNotificationWindow(), coins);
    ui->DismissPopUp("waiting");
    Frame();

    // The notification window's handler is what closes it: the window system
    // does not clear it behind the handler's back.
    EXPECT_EQ(Escape(), 0);
    EXPECT_EQ(TakeTraces(), Traced{"closed Coins"});
    EXPECT_EQ(ui->GetNotificationWindow(), coins);
    ui->SetNotificationWindow(nullptr, 0);

    // A foreground window without a handler is cleared.
    EXPECT_EQ(Escape(), 0);
    EXPECT_EQ(ui->GetForegroundWindow(), nullptr);
    EXPECT_EQ(ui->GetCurrentWindow(), menu);

    // Nothing over the menu: the press is the game's.
    EXPECT_EQ(Escape(), 1);
    EXPECT_EQ(ui->GetCurrentWindow(), menu);
    EXPECT_TRUE(TakeTraces().empty());
}

// A popup that fills the menu slot (the leaderboards) goes back by its own
// handler; two presses in one frame close two layers.
TEST_F(BackKeyTest, ACurrentWindowGoesBackOnlyByItsOwnHandler) {
    QirWindow* boards = Window("RootMenuWindow", "Boards", {{"onback", "Closed"}});
    QirWindow* team = Window("RootForegroundMenuWindow", "Team");
    ui->SetCurrentWindow(boards, 0);
    ui->SetForegroundWindow(team, 0);
    for (int i = 0; i < 2; ++i) keys.HandleEvent(sdltest::Key(SDL_KEYDOWN, SDLK_ESCAPE));
    Frame();
    EXPECT_EQ(keys.TakeBackPresses(), 0);
    EXPECT_EQ(ui->GetForegroundWindow(), nullptr);
    EXPECT_EQ(TakeTraces(), Traced{"closed Boards"});
}

}  // namespace
}  // namespace popuptest
