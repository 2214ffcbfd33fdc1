/*
 * Sends hand-made SDL mouse, finger and window events through the touch adapter and checks the
 * touches that come out. The adapter reports them through the shared NuvPlatformEvents object, and
 * the fixture connects its four touch events to a Listener that keeps everything in one ordered
 * list. That object must therefore exist and be connected before the first event is handled, and
 * it is destroyed again after the test. The tests then read phases, ids, pixel positions and times
 * from the list.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "NuvPlatformEvents.h"
#include "NuvSDLTouchAdapter.h"
#include "SDLEventsTestSupport.h"

namespace {
// Holds its own copy of the touch, so it stays readable after the reported list is gone.
struct Seen {
    std::string phase;
    NuvPlatform::Touch touch;
};

struct Listener {
    std::vector<Seen> seen;
    // Flattens the list, so seen counts touches and not callbacks: two touches cancelled together
    // or one by one both give two entries.
    void Add(const char* phase, const NuvPlatformEvents::TouchList& touches) {
        for (const auto& t : touches) seen.push_back({phase, t});
    }
    void Began(const NuvPlatformEvents::TouchList& t) { Add("began", t); }
    void Moved(const NuvPlatformEvents::TouchList& t) { Add("moved", t); }
    void Ended(const NuvPlatformEvents::TouchList& t) { Add("ended", t); }
    void Cancelled(const NuvPlatformEvents::TouchList& t) { Add("cancelled", t); }
};

// leftHeld sets the button mask. Passing false to a motion event makes it a plain hover.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 ms, bool leftHeld = true) {
    return sdltest::Mouse(type, x, y, ms, leftHeld ? SDL_BUTTON_LMASK : 0);
}

// x and y are fractions of the surface, from 0 to 1, not pixels. Touch device 1 stands for a real
// one, as opposed to SDL_MOUSE_TOUCHID.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, Uint32 ms) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.timestamp = ms;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// The time matters because cancelled touches are stamped with it.
SDL_Event FocusLost(Uint32 ms) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.timestamp = ms;
    return e;
}

class SDLTouchAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        NuvPlatformEvents* events = NuvPlatformEvents::Create();
        events->OnTouchesBegan.AddMethod(&listener, &Listener::Began);
        events->OnTouchesMoved.AddMethod(&listener, &Listener::Moved);
        events->OnTouchesEnded.AddMethod(&listener, &Listener::Ended);
        events->OnTouchesCancelled.AddMethod(&listener, &Listener::Cancelled);
        // A surface of 2000 by 1000 pixels at scale 2. Mouse positions are multiplied by the
        // scale, so 11 becomes 22, and finger positions by the size, so 0.25 across becomes 500.
        adapter.SetSurface(2000, 1000, 2.0f);
    }
    // Runs while the listener member is still alive, so no subscription to a dead listener is left
    // for the next test.
    void TearDown() override { NuvPlatformEvents::Destroy(); }

    // Gives entries such as "began 1", the phase followed by the touch id.
    std::vector<std::string> Phases() const {
        std::vector<std::string> out;
        for (const auto& s : listener.seen) out.push_back(s.phase + " " + std::to_string(s.touch.touch));
        return out;
    }

    Listener listener;
    NuvSDLTouchAdapter adapter;
};
}  // namespace

TEST_F(SDLTouchAdapterTest, MouseDragBecomesOneTouchInPixels) {
    EXPECT_TRUE(adapter.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20, 1000)));
    EXPECT_TRUE(adapter.HandleEvent(Mouse(SDL_MOUSEMOTION, 11, 20, 1016)));
    EXPECT_FALSE(adapter.HandleEvent(Mouse(SDL_MOUSEMOTION, 40, 40, 1020, false)));  // no button held
    EXPECT_TRUE(adapter.HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 12, 21, 1032)));
    adapter.HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 12, 21, 1040));  // nothing held: no touch

    ASSERT_EQ(Phases(), (std::vector<std::string>{"began 1", "moved 1", "ended 1"}));
    // The motion to (11, 20) gives (22, 40), and the press at (10, 20) is its previous position
    // (20, 40). SDL's 1016 milliseconds become 1.016 seconds.
    const NuvPlatform::Touch& moved = listener.seen[1].touch;
    EXPECT_FLOAT_EQ(moved.x, 22.0f);
    EXPECT_FLOAT_EQ(moved.y, 40.0f);
    EXPECT_FLOAT_EQ(moved.previousX, 20.0f);
    EXPECT_FLOAT_EQ(moved.previousY, 40.0f);
    EXPECT_DOUBLE_EQ(moved.timestamp, 1.016);
    // Still the 22 of the last reported motion. The hover at 40 in between was not taken, or this
    // would be 80.
    EXPECT_FLOAT_EQ(listener.seen[2].touch.previousX, 22.0f);
    EXPECT_EQ(adapter.GetHeldCount(), 0);
}

// However SDL's emulation hints are set, a press arrives once: the mouse's
// own events are its touch, the finger SDL makes of it is left out, and so is
// the mouse SDL makes of a finger.
TEST_F(SDLTouchAdapterTest, APressArrivesOnceWhateverSDLEmulates) {
    // SDL marks the events it makes up itself: SDL_MOUSE_TOUCHID on a finger that comes from the
    // mouse, SDL_TOUCH_MOUSEID on a mouse that comes from a finger.
    SDL_Event mouseAsFinger = Finger(SDL_FINGERDOWN, 0, 0.1f, 0.1f, 1);
    mouseAsFinger.tfinger.touchId = SDL_MOUSE_TOUCHID;
    SDL_Event fingerAsMouse = Mouse(SDL_MOUSEBUTTONDOWN, 300, 300, 3);
    fingerAsMouse.button.which = SDL_TOUCH_MOUSEID;
    adapter.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20, 1));
    EXPECT_FALSE(adapter.HandleEvent(mouseAsFinger));
    adapter.HandleEvent(Finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f, 2));
    EXPECT_FALSE(adapter.HandleEvent(fingerAsMouse));
    // The made-up finger's release must be left out as well, and it must not end the mouse's
    // touch.
    mouseAsFinger.type = SDL_FINGERUP;
    EXPECT_FALSE(adapter.HandleEvent(mouseAsFinger));
    // The second touch is 2 although SDL calls the finger 4: the adapter gives out ids of its own.
    EXPECT_EQ(Phases(), (std::vector<std::string>{"began 1", "began 2"}));
}

// Uses 0 and -1 as finger ids on purpose. Passed on unchanged they would become the touch ids 0
// and uintptr_t(-1), which the loop below rules out along with the mouse's id.
TEST_F(SDLTouchAdapterTest, TwoFingersKeepTheirOwnIds) {
    adapter.HandleEvent(Finger(SDL_FINGERDOWN, 0, 0.5f, 0.5f, 10));
    adapter.HandleEvent(Finger(SDL_FINGERDOWN, -1, 0.25f, 0.1f, 11));
    adapter.HandleEvent(Finger(SDL_FINGERMOTION, 0, 0.5f, 0.6f, 12));
    adapter.HandleEvent(Finger(SDL_FINGERUP, -1, 0.25f, 0.1f, 13));
    adapter.HandleEvent(Finger(SDL_FINGERUP, 0, 0.5f, 0.6f, 14));
    ASSERT_EQ(listener.seen.size(), 5u);
    const uintptr_t a = listener.seen[0].touch.touch;
    const uintptr_t b = listener.seen[1].touch.touch;
    for (uintptr_t id : {a, b}) {
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, uintptr_t(-1));
        EXPECT_NE(id, NuvSDLTouchAdapter::kMouseTouch);
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(listener.seen[2].touch.touch, a);
    EXPECT_EQ(listener.seen[3].touch.touch, b);
    EXPECT_EQ(listener.seen[4].phase, "ended");
    // Normalised finger positions are scaled to the drawable.
    EXPECT_FLOAT_EQ(listener.seen[1].touch.x, 500.0f);
    EXPECT_FLOAT_EQ(listener.seen[1].touch.y, 100.0f);
    // The finger went from 0.5 to 0.6 of a height of 1000, so from 500 to 600.
    EXPECT_FLOAT_EQ(listener.seen[2].touch.previousY, 500.0f);
    EXPECT_FLOAT_EQ(listener.seen[2].touch.y, 600.0f);
}

TEST_F(SDLTouchAdapterTest, FocusLossCancelsHeldTouches) {
    adapter.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20, 100));
    adapter.HandleEvent(Finger(SDL_FINGERDOWN, 3, 0.1f, 0.1f, 101));
    EXPECT_TRUE(adapter.HandleEvent(FocusLost(200)));
    // Two began entries, then one cancelled entry for each held touch.
    ASSERT_EQ(listener.seen.size(), 4u);
    EXPECT_EQ(listener.seen[2].phase, "cancelled");
    EXPECT_EQ(listener.seen[3].phase, "cancelled");
    EXPECT_DOUBLE_EQ(listener.seen[2].touch.timestamp, 0.2);
    EXPECT_EQ(adapter.GetHeldCount(), 0);

    // What the released touches still report is dropped.
    adapter.HandleEvent(Mouse(SDL_MOUSEMOTION, 11, 20, 210));
    adapter.HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 11, 20, 220));
    adapter.HandleEvent(Finger(SDL_FINGERUP, 3, 0.1f, 0.1f, 230));
    // The motion at 210 still has the left button in its mask, yet it starts no new touch: after a
    // cancel it takes a fresh press.
    EXPECT_EQ(listener.seen.size(), 4u);
    // Losing focus with nothing held reports nothing.
    adapter.HandleEvent(FocusLost(300));
    EXPECT_EQ(listener.seen.size(), 4u);
}

// Finger 0 holds the only place until its release, so the mouse press and the whole stroke of
// finger 1 leave no entry.
TEST_F(SDLTouchAdapterTest, SingleTouchIgnoresASecondTouch) {
    adapter.SetSingleTouch(true);
    adapter.HandleEvent(Finger(SDL_FINGERDOWN, 0, 0.1f, 0.1f, 1));
    adapter.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 5, 5, 2));
    adapter.HandleEvent(Finger(SDL_FINGERDOWN, 1, 0.2f, 0.2f, 3));
    adapter.HandleEvent(Finger(SDL_FINGERMOTION, 1, 0.3f, 0.3f, 4));
    adapter.HandleEvent(Finger(SDL_FINGERUP, 1, 0.3f, 0.3f, 5));
    adapter.HandleEvent(Finger(SDL_FINGERUP, 0, 0.1f, 0.1f, 6));
    // Once the first touch is up another may begin.
    adapter.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 5, 5, 7));
    // The finger's id is read from the list instead of being assumed. The check for an empty list
    // lets the comparison below fail cleanly rather than read past the end.
    const uintptr_t first = listener.seen.empty() ? 0 : listener.seen[0].touch.touch;
    EXPECT_EQ(Phases(), (std::vector<std::string>{"began " + std::to_string(first),
                                                  "ended " + std::to_string(first), "began 1"}));
}
