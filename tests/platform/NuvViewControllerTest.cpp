/*
 * Feeds hand-built SDL mouse and finger events to a view controller and checks the touches that
 * come out through the platform events object; a last test opens a real window and checks its GL
 * context. The fixture attaches three free functions that copy the began, moved and ended lists
 * into globals, which a test reads straight after HandleInputEvent. A later delivery overwrites
 * the earlier one, so the globals hold the latest list and no history.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "NuvApplicationParameters.h"
#include "NuvPlatformEvents.h"
#include "NuvView.h"
#include "NuvViewController.h"
#include "SDLEventsTestSupport.h"

namespace {

// The default state says the left button is held, which a motion needs to count as a drag; pass 0
// for plain hovering.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 state = SDL_BUTTON_LMASK) {
    return sdltest::Mouse(type, x, y, 0, state);
}

// x and y are fractions of the window from 0 to 1, as SDL reports fingers, not pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// To prove that nothing was delivered, a test has to clear the vector first, or it sees the
// previous list.
std::vector<NuvPlatform::Touch> g_began, g_moved, g_ended;
void Began(const NuvPlatformEvents::TouchList& t) {
    g_began.assign(t.begin(), t.end());
}
void Moved(const NuvPlatformEvents::TouchList& t) {
    g_moved.assign(t.begin(), t.end());
}
void Ended(const NuvPlatformEvents::TouchList& t) {
    g_ended.assign(t.begin(), t.end());
}

class TouchTest : public ::testing::Test {
protected:
    // The globals outlive a test, so they are emptied here, and the handlers are attached again
    // because TearDown destroys the object that held them.
    void SetUp() override {
        g_began.clear();
        g_moved.clear();
        g_ended.clear();
        NuvPlatformEvents* events = NuvPlatformEvents::Create();
        events->OnTouchesBegan.AddFunction(&Began);
        events->OnTouchesMoved.AddFunction(&Moved);
        events->OnTouchesEnded.AddFunction(&Ended);
    }
    void TearDown() override { NuvPlatformEvents::Destroy(); }
};

// The parameters are not passed to the controller, yet the override of 2 applies while they exist:
// (10, 20) arrives as (20, 40).
TEST_F(TouchTest, MouseIsTouchOneScaledToPixels) {
    NuvApplicationParameters parameters;
    parameters.m_contentScaleOverride = 2.0f;
    NuvViewController controller;
    ASSERT_TRUE(controller.HandleInputEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 20)));
    ASSERT_EQ(g_began.size(), 1u);
    EXPECT_EQ(g_began[0].touch, 1u);
    EXPECT_FLOAT_EQ(g_began[0].x, 20.0f);
    EXPECT_FLOAT_EQ(g_began[0].y, 40.0f);

    ASSERT_TRUE(controller.HandleInputEvent(Mouse(SDL_MOUSEMOTION, 11, 20)));
    ASSERT_EQ(g_moved.size(), 1u);
    EXPECT_FLOAT_EQ(g_moved[0].x, 22.0f);
    EXPECT_FLOAT_EQ(g_moved[0].y, 40.0f);
    EXPECT_FLOAT_EQ(g_moved[0].previousX, 20.0f);
    EXPECT_FLOAT_EQ(g_moved[0].previousY, 40.0f);

    // The previous position is that of the last motion, 11 * 2 = 22, not that of the press.
    ASSERT_TRUE(controller.HandleInputEvent(Mouse(SDL_MOUSEBUTTONUP, 12, 20)));
    ASSERT_EQ(g_ended.size(), 1u);
    EXPECT_FLOAT_EQ(g_ended[0].previousX, 22.0f);

    // Motion without a pressed button, and mouse events synthesised from
    // fingers, are not touches.
    g_moved.clear();
    EXPECT_FALSE(controller.HandleInputEvent(Mouse(SDL_MOUSEMOTION, 30, 30, 0)));
    // SDL can mirror a finger as a mouse event marked with this id; accepting it would count one
    // press twice.
    SDL_Event synthetic = Mouse(SDL_MOUSEBUTTONDOWN, 1, 1);
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    EXPECT_FALSE(controller.HandleInputEvent(synthetic));
    EXPECT_TRUE(g_moved.empty());
}

TEST_F(TouchTest, FingersHaveTheirOwnNonZeroIds) {
    NuvViewController controller;  // no view: fingers map onto 1136 x 640
    // SDL's finger id 0 must not become touch 0, nor touch 1, which is the mouse. The position is
    // 0.5 * 1136 = 568 and 0.25 * 640 = 160.
    controller.HandleInputEvent(Finger(SDL_FINGERDOWN, 0, 0.5f, 0.25f));
    ASSERT_EQ(g_began.size(), 1u);
    const uintptr_t first = g_began[0].touch;
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, 1u);
    EXPECT_FLOAT_EQ(g_began[0].x, 568.0f);
    EXPECT_FLOAT_EQ(g_began[0].y, 160.0f);

    controller.HandleInputEvent(Finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f));
    EXPECT_NE(g_began[0].touch, first);
    EXPECT_NE(g_began[0].touch, 0u);

    // Finger 1 went down in between, yet finger 0 keeps its id and its own previous x of 568; the
    // new x is 0.75 * 1136 = 852.
    controller.HandleInputEvent(Finger(SDL_FINGERMOTION, 0, 0.75f, 0.25f));
    ASSERT_EQ(g_moved.size(), 1u);
    EXPECT_EQ(g_moved[0].touch, first);
    EXPECT_FLOAT_EQ(g_moved[0].previousX, 568.0f);
    EXPECT_FLOAT_EQ(g_moved[0].x, 852.0f);
}

TEST_F(TouchTest, SingleTouchDeliversOneTouchAtATime) {
    NuvApplicationParameters parameters;
    parameters.m_singleTouch = true;
    NuvViewController controller;
    controller.ViewDidLoad();
    controller.HandleInputEvent(Finger(SDL_FINGERDOWN, 4, 0.1f, 0.1f));
    ASSERT_EQ(g_began.size(), 1u);
    const uintptr_t first = g_began[0].touch;
    g_began.clear();
    // While finger 4 is down, the press and the motion of finger 5 are both swallowed; lifting
    // finger 4 still ends the touch that began.
    controller.HandleInputEvent(Finger(SDL_FINGERDOWN, 5, 0.2f, 0.2f));
    controller.HandleInputEvent(Finger(SDL_FINGERMOTION, 5, 0.3f, 0.2f));
    EXPECT_TRUE(g_began.empty());
    EXPECT_TRUE(g_moved.empty());
    controller.HandleInputEvent(Finger(SDL_FINGERUP, 4, 0.1f, 0.1f));
    ASSERT_EQ(g_ended.size(), 1u);
    EXPECT_EQ(g_ended[0].touch, first);
}

TEST(View, WrapsAWindowWithAGlesContext) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        // The inner block destroys the view before the video subsystem shuts down, and the null
        // check after it relies on that destruction.
        NuvView view;
        ASSERT_TRUE(view.Create("test", 1136, 640)) << SDL_GetError();
        EXPECT_EQ(NuvView::GetMain(), &view);
        EXPECT_TRUE(view.MakeCurrent());
        int w = 0, h = 0;
        view.GetDrawableSize(w, h);
        EXPECT_EQ(w, 1136);
        EXPECT_EQ(h, 640);
        EXPECT_FLOAT_EQ(view.GetContentScale(), 1.0f);
        // Resizing lays the renderer's frame buffer out again.
        EXPECT_TRUE(SDL_GetWindowFlags(view.GetWindow()) & SDL_WINDOW_RESIZABLE);
        int major = 0, profile = 0;
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
        SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
        EXPECT_EQ(major, 2);
        EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_ES);
        view.Clear(0, 0, 0, 1);
        view.Present();
    }
    EXPECT_EQ(NuvView::GetMain(), nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
