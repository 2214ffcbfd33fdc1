// Touches and actions into unicorn commands: a touch counts on its side in the
// one step that first sees it, the scheme swaps the sides, and the jump and
// flight states only give release commands. The mouse is a touch that holds
// its side while its button is down; what the UI took, or what came while
// the game was held, counts for nothing. Keys reach the steps through the
// input actions, each press taken by the step after it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "../platform/SDLEventsTestSupport.h"
#include "GameInput.h"
#include "NuvPlatform.h"
#include "UnicornComponent.h"
#include "UnicornInputManager.h"
#include "ZovKeyboardActions.h"

namespace {
using Action = UnicornInputManager::Action;
constexpr float kWidth = 1000.0f;
constexpr uintptr_t kMouse = NuvPlatform::kMouseTouch;
constexpr Action kUp{};
constexpr Action kPress{true, true};
constexpr Action kHold{false, true};

const int kRunning = UnicornComponent::STATE_RUNNING;
const int kJumping = UnicornComponent::STATE_JUMPING;
const int kGliding = UnicornComponent::STATE_GLIDING;
const int kFlying = UnicornComponent::STATE_FLYING;

struct Rig {
    explicit Rig(bool regular = true) {
        input.SetSources(&touches, nullptr, kWidth);
        input.SetScheme(regular, true);
    }
    // claimed: the UI's touch adapter (subscribed first) took it as it began.
    void Down(uintptr_t id, float x, bool claimed = false) {
        NuvTouchEventList list;
        list.push_back(NuvTouchEvent(id, NuvTouchSample{0.0, x, 100.0f, 0}));
        if (claimed) (void)NuvTouchEvent::CopyLocked(list[0]);
        controller.OnTouchesBegan.Fire(list);
    }
    void Up(uintptr_t id) {
        NuvTouchEventList list;
        list.push_back(NuvTouchEvent(id, NuvTouchSample{}));
        controller.OnTouchesEnded.Fire(list);
    }
    // One step: the command, then the touch bookkeeping.
    int Step(int state, Action jump = kUp, Action dash = kUp) {
        const int command = input.ComputeCommand(state, jump, dash, dashHeld);
        touches.Update();
        return command;
    }
    NuvTouchController controller;
    GameInput touches{&controller};
    UnicornInputManager input{nullptr, nullptr, nullptr};
    bool dashHeld = false;
};
}  // namespace

TEST(GameInput, ANewTouchCountsOnItsSideInOneStepOnly) {
    struct Case {
        bool regular;
        float x;
        int command;
    };
    const Case cases[] = {
        {true, 100.0f, 2}, {true, 499.0f, 2}, {true, 500.0f, 1}, {false, 100.0f, 1}, {false, 600.0f, 2}};
    for (const Case& c : cases) {
        Rig rig(c.regular);
        rig.Down(7, c.x);
        EXPECT_EQ(rig.Step(kRunning), c.command) << c.regular << " " << c.x;
        EXPECT_EQ(rig.Step(kRunning), 0) << "a resting finger repeats nothing";
        rig.Up(7);
        EXPECT_EQ(rig.Step(kRunning), 0);
        EXPECT_TRUE(rig.touches.GetActiveTouches().empty());
    }
}

TEST(GameInput, JumpAndFlightStatesGiveOnlyReleaseCommands) {
    struct Case {
        int state;
        Action jump;
        bool newJumpTouch;
        int command;
    };
    const Case cases[] = {
        {kJumping, kUp, false, 3},    {kJumping, kHold, false, 0},  {kJumping, kUp, true, 3},
        {kGliding, kUp, false, 4},    {kFlying, kUp, false, 4},     {kFlying, kHold, false, 0},
        {kGliding, kPress, false, 0}, {kRunning, kPress, false, 2}, {kRunning, kHold, false, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        if (c.newJumpTouch) rig.Down(3, 10.0f);
        EXPECT_EQ(rig.Step(c.state, c.jump), c.command) << c.state;
    }
    // A resting jump-side finger without the mapped action does not hold the jump.
    Rig rig;
    rig.Down(3, 10.0f);
    EXPECT_EQ(rig.Step(kRunning), 2);
    EXPECT_EQ(rig.Step(kJumping), 3);
}

TEST(GameInput, DashWinsOverJumpAndConsumesTheJumpTouch) {
    Rig rig;
    rig.Down(5, 100.0f);
    rig.Down(6, 900.0f);
    EXPECT_EQ(rig.Step(kRunning), 1);
    EXPECT_EQ(rig.Step(kRunning), 0);
    // The held dash action keeps the unicorn's dash-held flag; a press dashes.
    EXPECT_EQ(rig.Step(kRunning, kUp, kPress), 1);
    EXPECT_TRUE(rig.dashHeld);
    EXPECT_EQ(rig.Step(kRunning, kUp, kHold), 0);
    EXPECT_TRUE(rig.dashHeld);
    EXPECT_EQ(rig.Step(kRunning), 0);
    EXPECT_FALSE(rig.dashHeld);
}

// A click counts on its scheme's side once, as a finger's touch there does;
// while its button is held it holds that side (a held jump, a glide, a held
// dash). A resting finger holds nothing.
TEST(GameInput, AMouseButtonHeldHoldsItsSideAFingerDoesNot) {
    struct Case {
        bool regular;
        float x;
        bool jumps;
    };
    const Case cases[] = {
        {true, 100.0f, true}, {true, 900.0f, false}, {false, 100.0f, false}, {false, 900.0f, true}};
    for (const Case& c : cases) {
        for (const uintptr_t id : {kMouse, uintptr_t(9)}) {
            const bool mouse = id == kMouse;
            SCOPED_TRACE(testing::Message()
                         << (c.regular ? "regular " : "swapped ") << c.x << (mouse ? " mouse" : " finger"));
            Rig rig(c.regular);
            rig.Down(id, c.x);
            EXPECT_EQ(rig.Step(kRunning), c.jumps ? 2 : 1);
            EXPECT_EQ(rig.Step(c.jumps ? kJumping : kRunning), c.jumps && !mouse ? 3 : 0);
            EXPECT_EQ(rig.dashHeld, mouse && !c.jumps);
            EXPECT_EQ(rig.Step(kGliding), mouse && c.jumps ? 0 : 4);
            rig.Up(id);
            EXPECT_EQ(rig.Step(kGliding), 4) << "let go";
            EXPECT_FALSE(rig.dashHeld);
        }
    }
    // A click let go before its step still counts once.
    Rig rig;
    rig.Down(kMouse, 100.0f);
    rig.Up(kMouse);
    EXPECT_EQ(rig.Step(kRunning), 2);
    EXPECT_EQ(rig.Step(kJumping), 3);
}

// What the UI took as it began (a button's touch) counts for nothing, nor
// holds; what came while the game was held is dropped, but a mouse button a
// step took before the hold goes on holding, as a held key does. The mouse's
// id comes back with each click: a click's end is its own.
TEST(GameInput, TouchesTheUITookOrThatCameWhileHeldNeverCount) {
    Rig rig;
    rig.Down(kMouse, 100.0f, true);
    rig.Down(5, 900.0f, true);
    EXPECT_EQ(rig.Step(kRunning), 0);
    EXPECT_EQ(rig.Step(kJumping), 3) << "a button's mouse press holds nothing";
    EXPECT_FALSE(rig.dashHeld);
    rig.Up(kMouse);
    rig.Up(5);
    rig.Step(kRunning);

    rig.Down(6, 100.0f);
    rig.Down(kMouse, 900.0f);
    rig.input.DropPresses();
    EXPECT_EQ(rig.Step(kRunning), 0);
    EXPECT_FALSE(rig.dashHeld);
    rig.Up(kMouse);
    rig.Up(6);
    rig.Step(kRunning);

    rig.Down(kMouse, 100.0f);
    EXPECT_EQ(rig.Step(kRunning), 2);
    rig.input.DropPresses();
    EXPECT_EQ(rig.Step(kGliding), 0) << "held through the hold";

    rig.Up(kMouse);
    rig.Down(kMouse, 100.0f);
    EXPECT_EQ(rig.Step(kRunning), 2) << "a new click";
    EXPECT_EQ(rig.Step(kGliding), 0) << "the new click is still held";
    rig.Up(kMouse);
    EXPECT_EQ(rig.Step(kGliding), 4);
    EXPECT_TRUE(rig.touches.GetActiveTouches().empty());
}

TEST(GameInput, DisabledManagerGivesNothingButTouchesAreTracked) {
    Rig rig;
    EXPECT_FALSE(rig.input.IsEnabled());
    rig.Down(4, 10.0f);
    rig.input.Update(nullptr, 1.0f / 60.0f);
    EXPECT_EQ(rig.touches.GetActiveTouches().size(), 1u);
    rig.Up(4);
    rig.touches.Update();
    EXPECT_TRUE(rig.touches.GetActiveTouches().empty());
}

namespace {

// The key path as the game runs it: SDL events into the keyboard controller,
// the controllers updated once a frame, then as many simulation steps as the
// frame clock gives, each taking the jump and the dash actions.
class KeyStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(actions.attached);
        input.SetSources(nullptr, actions.game, kWidth);
    }

    static SDL_Event Key(Uint32 type, SDL_Keycode sym) { return sdltest::Key(type, sym); }

    struct Frame {
        std::vector<SDL_Event> events;
        int steps;
        bool held = false;  // the game is held: the frame ends dropping the presses
    };
    // One word a step: J or D for a press taken (j or d: only down), - for
    // neither; frames apart by spaces.
    std::string Run(const std::vector<Frame>& frames) {
        std::string out;
        for (const Frame& frame : frames) {
            for (const SDL_Event& e : frame.events) keys->HandleEvent(e);
            controllers->Update();
            if (!out.empty()) out += ' ';
            out += '|';
            for (int step = 0; step < frame.steps; ++step) {
                const Action jump = input.TakeAction(0), dash = input.TakeAction(1);
                std::string word;
                if (jump.down) word += jump.pressed ? 'J' : 'j';
                if (dash.down) word += dash.pressed ? 'D' : 'd';
                if (jump.pressed && !jump.down) word += "?";  // a press is down in its step
                out += (step ? "," : "") + (word.empty() ? std::string("-") : word);
            }
            if (frame.held) input.DropPresses();
        }
        return out;
    }

    zovtest::KeyboardActions actions{int(kWidth)};
    NuvControllerManager* controllers = actions.controllers;
    NuvSDLKeyboardMouseController* keys = actions.keyboard.get();
    UnicornInputManager input{nullptr, nullptr, nullptr};
};

}  // namespace

// Frames of 0, 1 and 2 steps, as a frame clock that is not the step's gives
// them: every press reaches the next step, once.
TEST_F(KeyStepsTest, EveryPressIsTakenOnceByTheNextStepHoweverTheFramesFall) {
    const SDL_Event spaceDown = Key(SDL_KEYDOWN, SDLK_SPACE), spaceUp = Key(SDL_KEYUP, SDLK_SPACE);
    const SDL_Event rightDown = Key(SDL_KEYDOWN, SDLK_RIGHT), rightUp = Key(SDL_KEYUP, SDLK_RIGHT);
    const struct {
        const char* name;
        std::vector<Frame> frames;
        const char* steps;
    } cases[] = {
        {"a jump held from a frame with no step",
         {{{spaceDown}, 0}, {{}, 1}, {{}, 1}, {{spaceUp}, 1}},
         "| |J |j |-"},
        {"a dash tapped on a frame with no step", {{{rightDown, rightUp}, 0}, {{}, 1}, {{}, 1}}, "| |D |-"},
        {"a jump tapped on a frame with no step, then a dash held over two",
         {{{spaceDown, spaceUp}, 0}, {{rightDown}, 0}, {{}, 2}, {{rightUp}, 1}},
         "| | |JD,d |-"},
        // Down for its frame, as a tap the frame sees; pressed once.
        {"a tap within a frame of two steps",
         {{{spaceDown, spaceUp}, 2}, {{rightDown, rightUp}, 2}},
         "|J,j |D,d"},
        {"a press held over a frame of two steps",
         {{{rightDown}, 2}, {{}, 2}, {{rightUp}, 2}},
         "|D,d |d,d |-,-"},
        {"two taps between two steps",
         {{{spaceDown, spaceUp, spaceDown, spaceUp}, 0}, {{}, 1}, {{}, 1}},
         "| |J |-"},
        {"a press on each side in one frame",
         {{{spaceDown, rightDown, spaceUp, rightUp}, 0}, {{}, 1}},
         "| |JD"},
        {"a second key on a held jump is no new press",
         {{{spaceDown}, 1}, {{Key(SDL_KEYDOWN, SDLK_UP)}, 0}, {{spaceUp}, 1}, {{Key(SDL_KEYUP, SDLK_UP)}, 1}},
         "|J | |j |-"},
        {"presses while the game is held are dropped, a held key stays held",
         {{{spaceDown, spaceUp, rightDown}, 0, true}, {{}, 1}, {{rightUp}, 1}},
         "| |d |-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.frames), c.steps);
        keys->HandleEvent(Key(SDL_KEYUP, SDLK_SPACE));
        keys->HandleEvent(Key(SDL_KEYUP, SDLK_RIGHT));
        Run({{{}, 1}});
    }
    // A new game's input takes no press made before it (in the menus).
    Run({{{spaceDown, spaceUp, rightDown, rightUp}, 0}});
    input.SetSources(nullptr, actions.game, kWidth);
    EXPECT_EQ(Run({{{}, 1}}), "|-");
}
