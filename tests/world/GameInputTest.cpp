// Touches and actions into unicorn commands: a touch counts on its side in the
// one step that first sees it, the scheme swaps the sides, and the jump and
// flight states only give release commands.
#include <gtest/gtest.h>

#include "GameInput.h"
#include "UnicornComponent.h"
#include "UnicornInputManager.h"

namespace {
using Action = UnicornInputManager::Action;
constexpr float kWidth = 1000.0f;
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
    void Down(uintptr_t id, float x) {
        NuvTouchEventList list;
        list.push_back(NuvTouchEvent(id, NuvTouchSample{0.0, x, 100.0f, 0}));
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
    rig.Down(1, 100.0f);
    rig.Down(2, 900.0f);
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
