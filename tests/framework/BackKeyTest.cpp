// Escape (the desktop's back key) closes the topmost popup of any kind: a
// popup built from a definition, the notification window, the foreground
// window; a press no window takes is the game's (its key flow: the pause).
// The menu keys of a frame act once and in their order: once one changed the
// window on top or the run, the others are dropped, and a key nothing took
// is dropped too, never kept for a later frame.
#include <SDL.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NuvSDLKeyboardMouseController.h"
#include "NuvUIMultidirectionalNode.h"
#include "PopupTestSupport.h"
#include "../platform/SDLEventsTestSupport.h"

namespace popuptest {
namespace {

using wintest::Node;
using wintest::Traced;

// A key flow that counts the back presses it is given.
class CountingFlow : public IQirKeyFlow {
public:
    bool OnBackKey() override {
        ++backs;
        return true;
    }
    bool IsRunChanging() const override { return false; }
    int backs = 0;
};

class BackKeyTest : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        AddMemoryResource("popup_template", Node("template"));
        Run("function Closed(n, v) Trace('closed ' .. n.name) end\n"
            "function Dismissed(n, v) Trace('dismissed ' .. n.name); UIDismissPopUpByName(n.name) end\n");
        ui->SetKeyFlow(&flow);
    }
    // One Escape as SDL delivers it, then the frame that hands it to the
    // windows; the presses the game's flow was given.
    int Escape() {
        keys.HandleEvent(sdltest::Key(SDL_KEYDOWN, SDLK_ESCAPE));
        keys.HandleEvent(sdltest::Key(SDL_KEYUP, SDLK_ESCAPE));
        const int before = flow.backs;
        Frame();
        return flow.backs - before;
    }
    QirWindow* Window(const char* root, const char* name, const wintest::Properties& properties = {}) {
        return AddWindow(root, name, Node(name, properties));
    }

    NuvSDLKeyboardMouseController keys;
    CountingFlow flow;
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
// handler. Two presses in one frame close one layer: the second was pressed
// at the window the first closed, and is not kept for the next frame.
TEST_F(BackKeyTest, ACurrentWindowGoesBackOnlyByItsOwnHandler) {
    QirWindow* boards = Window("RootMenuWindow", "Boards", {{"onback", "Closed"}});
    QirWindow* team = Window("RootForegroundMenuWindow", "Team");
    ui->SetCurrentWindow(boards, 0);
    ui->SetForegroundWindow(team, 0);
    for (int i = 0; i < 2; ++i) keys.HandleEvent(sdltest::Key(SDL_KEYDOWN, SDLK_ESCAPE));
    Frame();
    EXPECT_EQ(ui->GetForegroundWindow(), nullptr);
    EXPECT_TRUE(TakeTraces().empty());
    Frame();
    EXPECT_TRUE(TakeTraces().empty()) << "the second press was dropped, not kept";
    EXPECT_EQ(Escape(), 0);
    EXPECT_EQ(TakeTraces(), Traced{"closed Boards"});
    EXPECT_EQ(flow.backs, 0);
}

// ---------------------------------------------------------------------------
// The shipped pause menu (its window and the menu script) over a run that
// the keys meet as the game's flow does: Escape pauses a run in play and
// closes the pause menu, RESTART asks for a restart that the flow makes at
// the end of the frame, RESUME counts down.

using zovtest::SourceText;

const char* const kPauseStubs = R"(
function UIFXNodeRunNamedAnimation(node, name) end
function FMODPlaySoundEvent(name) end
function ANALogEventWithWish(path, event, value) end
)";

class PauseRun : public IQirKeyFlow {
public:
    // What the run was asked to do.
    int pauses = 0, countdowns = 0, restarts = 0;
    bool paused = false;
    bool restartAsked = false;
    // A flow that takes no key (no run: the store, the credits, a flow
    // node between states or reloading a changed profile).
    bool refusing = false;

    bool OnBackKey() override {
        if (refusing || restartAsked) return false;
        const char* call = Current("GamePause")               ? "IGDismissPauseMenu"
                           : !paused && Current("GameWindow") ? "IGRaisePauseMenu"
                                                              : nullptr;
        NuvLuaTypeDatabase::Function* function = call ? NuvLuaTypeDatabase::FindFunction(call) : nullptr;
        if (!function) return false;
        function->Invoke(0, nullptr, nullptr, 0, nullptr);
        return true;
    }
    bool IsRunChanging() const override { return restartAsked; }
    // The frame's end: a restart asked for is made (a new run, in play).
    void EndFrame() {
        if (!restartAsked) return;
        restartAsked = paused = false;
        ++restarts;
    }
    static bool Current(const char* name) {
        QirWindowSystem* windows = QirWindowSystem::Get();
        QirWindow* current = windows ? windows->GetCurrentWindow() : nullptr;
        NuvUINode* root = current ? current->GetRootNode() : nullptr;
        return root && root->GetNodeName() == NuvString(name);
    }

    static PauseRun*& Active() {
        static PauseRun* run = nullptr;
        return run;
    }
    static bool IsOffered(const char* what) {
        PauseRun* run = Active();
        if (!run || !what) return false;
        if (std::string(what) == "pause_menu") return !run->paused && Current("GameWindow");
        return run->paused;
    }
    static bool Restart() {
        PauseRun* run = Active();
        if (!IsOffered("restart")) return false;
        run->restartAsked = true;
        return true;
    }
    static void Pause() {
        if (PauseRun* run = Active()) {
            run->paused = true;
            ++run->pauses;
        }
    }
    static void Resume() {
        PauseRun* run = Active();
        if (!run || !run->paused) return;
        run->paused = false;
        if (!run->restartAsked) ++run->countdowns;
    }
};

class PauseKeysTest : public PopupTest {
protected:
    void SetUp() override {
        PopupTest::SetUp();
        PauseRun::Active() = &run;
        NuvLuaTypeDatabase::RegisterFunction("GAIsOffered", "bool", "const char*",
                                             NuvLuaMakeInvoker(&PauseRun::IsOffered), "");
        NuvLuaTypeDatabase::RegisterFunction("GARestartGame", "bool", "void",
                                             NuvLuaMakeInvoker(&PauseRun::Restart), "");
        NuvLuaTypeDatabase::RegisterFunction("GAPauseGame", "void", "void",
                                             NuvLuaMakeInvoker(&PauseRun::Pause), "");
        NuvLuaTypeDatabase::RegisterFunction("GAResumeGame", "void", "void",
                                             NuvLuaMakeInvoker(&PauseRun::Resume), "");
        Run(SourceText("data/scripts/zov_menu.lua"));
        Run(kPauseStubs);
        AddWindow("RootMenuWindow", "GameWindow", Node("GameWindow"));
        pause = AddWindow("RootMenuWindow", "GamePause", SourceText("data/ui/game_pause.xml"));
        ASSERT_TRUE(pause);
        ui->SetCurrentWindowByName("RootMenuWindow/GameWindow", 0);
        ui->SetKeyFlow(&run);
        Frame();
    }
    void TearDown() override {
        ui->SetKeyFlow(nullptr);
        PauseRun::Active() = nullptr;
        PopupTest::TearDown();
    }
    // The keys as SDL delivers them, all before one frame of the game: the
    // windows' update, then the flow's.
    void Keys(const std::vector<SDL_Keycode>& syms) {
        for (SDL_Keycode sym : syms) keys.HandleEvent(sdltest::Key(SDL_KEYDOWN, sym));
        for (SDL_Keycode sym : syms) keys.HandleEvent(sdltest::Key(SDL_KEYUP, sym));
        GameFrame();
    }
    void GameFrame() {
        Frame();
        run.EndFrame();
    }
    std::string Selected() {
        NuvUINode* nav = pause->GetRootNode()->GetChildByContext(NuvString("panel/nav"));
        NuvUINode* selected = nav ? nav->GetSelectedNode() : nullptr;
        return selected ? selected->GetNodeName().c_str() : "";
    }
    std::string Shown() {
        QirWindow* current = ui->GetCurrentWindow();
        return current ? current->GetRootNode()->GetNodeName().c_str() : "-";
    }

    NuvSDLKeyboardMouseController keys;
    PauseRun run;
    QirWindow* pause = nullptr;
};

TEST_F(PauseKeysTest, MenuKeysOfOneFrameActOnceInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<SDL_Keycode> keys;
        const char* shown;
        int countdowns, restarts;
    };
    const Case cases[] = {
        // Escape closes the menu first: Return was pressed at a menu gone.
        {"Escape and Return", {SDLK_ESCAPE, SDLK_RETURN}, "GameWindow", 1, 0},
        // The restart first: Escape was pressed at the old run's menu.
        {"Return and Escape", {SDLK_RETURN, SDLK_ESCAPE}, "GameWindow", 0, 1},
        {"Escape alone", {SDLK_ESCAPE}, "GameWindow", 1, 0},
        {"Escape twice", {SDLK_ESCAPE, SDLK_ESCAPE}, "GameWindow", 1, 0},
        {"Down and Return", {SDLK_DOWN, SDLK_RETURN}, "GameSettings", 0, 0},
    };
    AddWindow("RootMenuWindow", "GameSettings", Node("GameSettings"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run = PauseRun{};
        ui->SetCurrentWindowByName("RootMenuWindow/GameWindow", 0);
        Keys({SDLK_ESCAPE});
        ASSERT_EQ(Shown(), "GamePause");
        ASSERT_EQ(run.pauses, 1);
        Keys({SDLK_DOWN});
        ASSERT_EQ(Selected(), "btn_restart");

        Keys(c.keys);
        for (int i = 0; i < 3; ++i) GameFrame();
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(run.countdowns, c.countdowns);
        EXPECT_EQ(run.restarts, c.restarts);
        EXPECT_EQ(run.pauses, 1) << "no pause over the run";
        EXPECT_EQ(run.paused, std::string(c.shown) != "GameWindow");
    }
}

// A back press that nothing takes in its frame (no window answers it and the
// flow has no run to pause: the store, the credits, a flow between states or
// reloading a changed profile) is dropped: the run that comes next is not
// paused by it.
TEST_F(PauseKeysTest, ABackPressNothingTookIsNotKept) {
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "the flow refusing" : "no flow");
        run = PauseRun{};
        run.refusing = true;
        ui->SetKeyFlow(registered ? &run : nullptr);
        Keys({SDLK_ESCAPE, SDLK_ESCAPE});
        ui->SetKeyFlow(&run);
        run.refusing = false;
        for (int i = 0; i < 3; ++i) GameFrame();
        EXPECT_EQ(Shown(), "GameWindow");
        EXPECT_EQ(run.pauses, 0);
        // The next press is taken as ever.
        Keys({SDLK_ESCAPE});
        EXPECT_EQ(Shown(), "GamePause");
        EXPECT_EQ(run.pauses, 1);
        ui->SetCurrentWindowByName("RootMenuWindow/GameWindow", 0);
    }
}

}  // namespace
}  // namespace popuptest
