/*
 * Feeds hand-made SDL events to the keyboard controller and checks its two outputs. One is the
 * state of the jump and dash actions, which is read after the controller manager's Update. The
 * other is a queue of menu actions, filled as events are handled and emptied by TakeUIActions
 * without any Update. The fixture attaches the keyboard before a test begins, and Run plays a
 * table of frames through it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SDLEventsTestSupport.h"
#include "ZovKeyboardActions.h"

namespace {
SDL_Event FocusLost() {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

// What SP_JUMP and SP_DASH of controller 0 read after a frame: held, and
// pressed on that frame.
struct Frame {
    // Handed over in this order before the frame's single Update, so a press and its release can
    // both fall into one frame.
    std::vector<SDL_Event> events;
    bool jumpDown, jumpPressed, dashDown, dashPressed;
};

// Stops a test at once if the keyboard could not be attached, since no key would then reach an
// action.
class KeyboardMouseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(actions.attached); }
    // Plays the frames in order without resetting anything first, so held keys carry over from one
    // frame to the next and from one call to the next.
    void Run(const std::vector<Frame>& frames) {
        const int jump = game->FindAction("SP_JUMP"), dash = game->FindAction("SP_DASH");
        for (size_t i = 0; i < frames.size(); ++i) {
            for (const SDL_Event& e : frames[i].events) keys->HandleEvent(e);
            controllers->Update();
            const NuvControllerButton& j = game->GetActionValue(0, jump);
            const NuvControllerButton& d = game->GetActionValue(0, dash);
            SCOPED_TRACE(testing::Message() << "frame " << i);
            EXPECT_EQ(j.IsPressed(), frames[i].jumpDown);
            // A press is the step from at or below the threshold to held. While a key stays down,
            // previous is above the threshold too, so the action reads as held but not as pressed.
            EXPECT_EQ(j.IsPressed() && j.previous <= j.threshold, frames[i].jumpPressed);
            EXPECT_EQ(d.IsPressed(), frames[i].dashDown);
            EXPECT_EQ(d.IsPressed() && d.previous <= d.threshold, frames[i].dashPressed);
        }
    }

    // Must stay the first member: the pointers below are initialised from it, and members are
    // initialised in the order they are declared.
    zovtest::KeyboardActions actions{1000};
    NuvControllerManager* controllers = actions.controllers;
    NuvControlActionManager* menu = actions.menu;
    NuvControlActionManager* game = actions.game;
    NuvSDLKeyboardMouseController* keys = actions.keyboard.get();
};

using sdltest::Key;
using sdltest::Mouse;

TEST_F(KeyboardMouseTest, KeysHoldJumpAndDash) {
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    // The cases share one keyboard, so each ends with jump and dash released; otherwise the next
    // case's first press would not count as new. In the dash case RIGHT goes up and the left shift
    // goes down before the same Update, so dash stays held without a second press.
    const std::vector<Case> cases = {
        {"space held, key repeat is no new press, then released",
         {{{Key(SDL_KEYDOWN, SDLK_SPACE)}, true, true, false, false},
          {{Key(SDL_KEYDOWN, SDLK_SPACE, true)}, true, false, false, false},
          {{Key(SDL_KEYUP, SDLK_SPACE)}, false, false, false, false}}},
        {"up and space together: releasing one keeps the jump held",
         {{{Key(SDL_KEYDOWN, SDLK_UP), Key(SDL_KEYDOWN, SDLK_SPACE)}, true, true, false, false},
          {{Key(SDL_KEYUP, SDLK_UP)}, true, false, false, false},
          {{Key(SDL_KEYUP, SDLK_SPACE)}, false, false, false, false}}},
        {"right and both shifts dash",
         {{{Key(SDL_KEYDOWN, SDLK_RIGHT)}, false, false, true, true},
          {{Key(SDL_KEYUP, SDLK_RIGHT), Key(SDL_KEYDOWN, SDLK_LSHIFT)}, false, false, true, false},
          {{Key(SDL_KEYUP, SDLK_LSHIFT)}, false, false, false, false},
          {{Key(SDL_KEYDOWN, SDLK_RSHIFT)}, false, false, true, true},
          {{Key(SDL_KEYUP, SDLK_RSHIFT)}, false, false, false, false}}},
        {"other keys do nothing",
         {{{Key(SDL_KEYDOWN, SDLK_a), Key(SDL_KEYDOWN, SDLK_LEFT)}, false, false, false, false}}},
        {"a tap between two frames still presses once",
         {{{Key(SDL_KEYDOWN, SDLK_SPACE), Key(SDL_KEYUP, SDLK_SPACE)}, true, true, false, false},
          {{}, false, false, false, false}}},
        {"the mouse's button is no key: it comes as a touch",
         {{{Mouse(SDL_MOUSEBUTTONDOWN, 100, 300)}, false, false, false, false},
          {{Mouse(SDL_MOUSEBUTTONDOWN, 900, 300), Mouse(SDL_MOUSEBUTTONUP, 900, 300)},
           false,
           false,
           false,
           false}}},
        {"focus loss releases every held key",
         {{{Key(SDL_KEYDOWN, SDLK_SPACE), Key(SDL_KEYDOWN, SDLK_RIGHT)}, true, true, true, true},
          {{FocusLost()}, false, false, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.frames);
    }
}

TEST_F(KeyboardMouseTest, SecondAttachAndInactiveSetBindNothing) {
    // SetUp has already attached this keyboard, so both further calls must be refused, whatever
    // controller or action set they are given.
    EXPECT_FALSE(keys->Attach(controllers->GetController(0), game));
    EXPECT_FALSE(keys->Attach(nullptr, menu));
    keys->HandleEvent(Key(SDL_KEYDOWN, SDLK_SPACE));
    controllers->Update();
    game->Enable(0);  // the game's set is off outside a game
    EXPECT_FALSE(game->GetActionValue(0, game->FindAction("SP_JUMP")).IsPressed());
}

TEST_F(KeyboardMouseTest, ArrowsWheelReturnAndEscapeMakeUIActionsInOrder) {
    using K = NuvSDLKeyboardMouseController;
    // Builds a wheel turn of y steps, positive for up. The flipped flag marks a reversed scroll
    // direction, which the controller has to undo.
    auto wheel = [](int y, bool flipped) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        return e;
    };
    // Fourteen events make eleven actions. The repeated DOWN, the two key releases and SPACE add
    // nothing, while wheel(2, false) adds two UPs. The flipped wheel(1, true) counts as DOWN, just
    // like wheel(-1, false).
    for (const SDL_Event& e :
         {Key(SDL_KEYDOWN, SDLK_UP), Key(SDL_KEYUP, SDLK_UP), Key(SDL_KEYDOWN, SDLK_DOWN),
          Key(SDL_KEYDOWN, SDLK_DOWN, true), Key(SDL_KEYDOWN, SDLK_ESCAPE), wheel(2, false), wheel(-1, false),
          wheel(1, true), Key(SDL_KEYDOWN, SDLK_SPACE), Key(SDL_KEYDOWN, SDLK_LEFT),
          Key(SDL_KEYUP, SDLK_LEFT), Key(SDL_KEYDOWN, SDLK_RIGHT), Key(SDL_KEYDOWN, SDLK_RETURN),
          Key(SDL_KEYDOWN, SDLK_KP_ENTER)})
        keys->HandleEvent(e);
    const std::vector<K::UIAction> expected = {K::UI_ACTION_UP,     K::UI_ACTION_DOWN,  K::UI_ACTION_BACK,
                                               K::UI_ACTION_UP,     K::UI_ACTION_UP,    K::UI_ACTION_DOWN,
                                               K::UI_ACTION_DOWN,   K::UI_ACTION_LEFT,  K::UI_ACTION_RIGHT,
                                               K::UI_ACTION_ACCEPT, K::UI_ACTION_ACCEPT};
    EXPECT_EQ(keys->TakeUIActions(), expected);
    EXPECT_TRUE(keys->TakeUIActions().empty()) << "taken once";

    // Nobody taking them: only the newest are kept, and a wild wheel is bounded.
    keys->HandleEvent(wheel(1000000, false));
    // The wheel turn alone has filled the queue with UPs, so this DOWN has room only if the oldest
    // entry gives way. Finding it last shows that the newest actions are the ones kept.
    keys->HandleEvent(Key(SDL_KEYDOWN, SDLK_DOWN));
    const std::vector<K::UIAction> kept = keys->TakeUIActions();
    ASSERT_EQ(kept.size(), K::kMaxUIActions);
    EXPECT_EQ(kept.back(), K::UI_ACTION_DOWN);
}
}  // namespace
