// Clicks and touches on the shipped game as a player makes them, all in one
// started app (a home whose tutorial is done): with the mouse (SDL mouse
// events) and with a finger (SDL finger events), in the regular and in the
// swapped control scheme. A click or touch on a half of the screen gives the
// command the scheme names for it, once; a held click holds it (a held jump
// or glide) where a resting finger does not. A click or touch that a button
// takes is never a jump, flight or dash, then or after the game resumes: the
// run's pause button, RESUME on its left and on its right half (after the
// pause button or Escape), the continue offer's yes, and a press that starts
// on the pause button and slides off it. Several presses at once: two fingers
// down in one frame, one on the pause button and one on the jump half (the
// pause comes, the unicorn at most jumps), and a second finger tapping the
// pause button that a first one holds (the unicorn never acts).
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "CaseShare.h"
#include "GameProfile.h"
#include "QirGameObject.h"
#include "QirHUDUpdater.h"
#include "QirProfileStore.h"
#include "UnicornComponent.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

// A namespace of its own: the unity build compiles this file beside others.
namespace clickinput {

using wholeapp::WholeApp;
using Pointer = WholeApp::Pointer;
using U = UnicornComponent;

using OneStepAFrame = WholeApp::OneStepAFrame;  // every step's unicorn state is seen

U* Unicorn() {
    MainFlowNode* game = WholeApp::Game();
    QirGameObject* object = game ? game->GetUnicornObject() : nullptr;
    return object ? object->GetComponent<U>() : nullptr;
}
int UnicornState() {
    return WholeApp::UnicornState();
}
bool IsDash(int state) {
    return state == U::STATE_AIR_DASH || state == U::STATE_GROUND_DASH;
}

enum Kind {
    JUMP_HALF,
    DASH_HALF,
    HELD_JUMP,
    PAUSE_BUTTON,
    ESCAPE_RESUME,
    SLIDE_OFF,
    CONTINUE_YES,
    PAUSE_AND_JUMP_FINGERS,
    JUMP_AND_PAUSE_FINGERS,
    SECOND_FINGER_ON_PAUSE
};

struct Case {
    Kind kind = JUMP_HALF;
    Pointer pointer = Pointer::Mouse;
    bool regular = true;
    std::string name;
    bool done = false;
    // What the unicorn did while the case ran: J a jump began, F a flight, D
    // a dash. Steps are one a frame.
    std::string acts;
    std::string fault;   // what went wrong beyond the acts
    int jumpSteps = -1;  // steps from the first jump to its release (-1: none)
};

constexpr int kWatch = 30;  // steps watched after a case's last act (0.5 s)
// What the windows animate runs in real seconds, whatever the frames: a menu
// is given this long to settle before it is pressed, and a pause, a resume's
// count-down or a respawn that takes longer than kGiveUp has failed.
using Clock = std::chrono::steady_clock;
constexpr double kSettle = 0.5;
constexpr double kGiveUp = 60.0;

class ClickPlayer {
public:
    explicit ClickPlayer(WholeApp& app) : m_app(app) {
        for (const bool regular : {true, false})
            for (const Pointer pointer : {Pointer::Mouse, Pointer::Finger}) {
                const char* by = pointer == Pointer::Mouse
                                     ? (regular ? "click, regular controls" : "click, swapped controls")
                                     : (regular ? "touch, regular controls" : "touch, swapped controls");
                const struct {
                    Kind kind;
                    const char* name;
                } kinds[] = {{JUMP_HALF, "on the jump half"},
                             {DASH_HALF, "on the dash half"},
                             {HELD_JUMP, "held on the jump half"},
                             {PAUSE_BUTTON, "on the pause button, then RESUME's left half"},
                             {ESCAPE_RESUME, "Escape, then RESUME's right half"},
                             {SLIDE_OFF, "from the pause button slid off onto the play"},
                             {CONTINUE_YES, "on the continue offer's yes"}};
                for (const auto& k : kinds) Add(k.kind, pointer, regular, std::string(by) + ": " + k.name);
            }
        Add(PAUSE_AND_JUMP_FINGERS, Pointer::Finger, true,
            "touch, regular controls: the pause button, then the jump half, in one frame");
        Add(JUMP_AND_PAUSE_FINGERS, Pointer::Finger, true,
            "touch, regular controls: the jump half, then the pause button, in one frame");
        Add(SECOND_FINGER_ON_PAUSE, Pointer::Finger, true,
            "touch, regular controls: a second finger taps the pause button held");
    }

    std::vector<Case> cases;

    // Once a frame: true once every case was played.
    bool Frame() {
        MainFlowNode* game = WholeApp::Game();
        if (!game) return false;
        game->SetFrameClock(&m_clock);
        Watch();
        if (m_next >= cases.size()) return true;
        if (GameProfile* profile = WholeApp::Profile(); profile && !m_setUp) {
            profile->SetTutorialViewed(true);
            profile->AddPremiumCurrency(100000);  // continues for every case
            m_setUp = true;
        }
        if (m_running) {
            // A death (a continue offered) or a wish's end voids a case that
            // is not about it: it is played again later. A wish may end
            // between two frames of a loaded machine, so the wish counts too.
            const bool continuing = WholeApp::GameIn(MainFlowNode::STATE_CONTINUE);
            const bool wishEnded = game->GetActiveWish() != m_wishAtStart;
            if (Current().kind != CONTINUE_YES &&
                (continuing || wishEnded || UnicornState() == U::STATE_DEAD)) {
                ReleaseAll();
                m_running = false;
            } else {
                Play();
                return false;
            }
        }
        Between();
        return false;
    }

private:
    void Add(Kind kind, Pointer pointer, bool regular, const std::string& name) {
        Case c;
        c.kind = kind;
        c.pointer = pointer;
        c.regular = regular;
        c.name = name;
        cases.push_back(c);
    }
    Case& Current() { return cases[m_next]; }

    // Only input jumps (a jump comes from nothing else), flies (but from a
    // jump's release, which may turn into a flight of itself) or dashes.
    void Watch() {
        const int state = UnicornState();
        if (m_running) {
            Case& c = Current();
            ++m_step;
            if (state != m_last) {
                if (state == U::STATE_JUMPING) {
                    c.acts += 'J';
                    if (m_jumpAt < 0) m_jumpAt = m_step;
                } else if (state == U::STATE_FLYING && m_last != U::STATE_JUMP_RELEASED) {
                    c.acts += 'F';
                } else if (IsDash(state) && !IsDash(m_last)) {
                    c.acts += 'D';
                }
                if (m_last == U::STATE_JUMPING && m_jumpAt >= 0 && c.jumpSteps < 0)
                    c.jumpSteps = m_step - m_jumpAt;
            }
        }
        m_last = state;
    }

    // The side a case presses on: the left or right half, at mid height.
    static void HalfPoint(bool left, float& x, float& y) {
        const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
        const float w = parameters ? float(parameters->m_framebufferWidth) : 1024.0f;
        const float h = parameters ? float(parameters->m_framebufferHeight) : 768.0f;
        x = w * (left ? 0.3f : 0.7f);
        y = h * 0.6f;
    }
    static bool ButtonPoint(QirWindow* window, const char* name, float fx, float& x, float& y) {
        NuvUINode* node = WholeApp::FindNode(window, name);
        if (!node || !node->IsVisible()) return false;
        const NuvVector3 at = WholeApp::ScreenPoint(node, fx, 0.5f);
        x = at.x;
        y = at.y;
        return true;
    }

    void Press(float x, float y) {
        m_app.Press(Current().pointer, x, y);
        m_pressX = x;
        m_pressY = y;
        m_pressFinger = m_app.LastFinger();
        m_pressed = true;
    }
    void Release() {
        m_app.Release(Current().pointer, m_pressX, m_pressY, m_pressFinger);
        m_pressed = false;
    }
    // A second finger, beside the one Press put down.
    void PressSecond(float x, float y) {
        m_app.Press(Pointer::Finger, x, y);
        m_secondX = x;
        m_secondY = y;
        m_secondFinger = m_app.LastFinger();
    }
    void ReleaseSecond() {
        if (m_secondFinger) m_app.Release(Pointer::Finger, m_secondX, m_secondY, m_secondFinger);
        m_secondFinger = 0;
    }
    void ReleaseAll() {
        if (m_pressed) Release();
        ReleaseSecond();
    }
    void Fail(const std::string& why) {
        Current().fault += (Current().fault.empty() ? "" : "; ") + why;
        ReleaseAll();
        Finish();
    }
    void Finish() {
        Current().done = true;
        m_running = false;
        ++m_next;
        m_settle = 20;
    }

    // The case's script, a frame at a time from its start (m_frame 0).
    void Play() {
        Case& c = Current();
        const int f = m_frame++;
        const bool jumpLeft = c.regular;
        float x = 0.0f, y = 0.0f;
        switch (c.kind) {
            case JUMP_HALF:
            case DASH_HALF:
                if (f == 0) {
                    HalfPoint(c.kind == JUMP_HALF ? jumpLeft : !jumpLeft, x, y);
                    Press(x, y);
                } else if (f == 2) {
                    Release();
                } else if (f >= 2 + kWatch + 10) {
                    Finish();
                }
                return;
            case HELD_JUMP:
                // Held 40 steps: a held click holds the jump its whole window
                // (a tap's jump is let go at the next step or two).
                if (f == 0) {
                    HalfPoint(jumpLeft, x, y);
                    Press(x, y);
                } else if (f == 40) {
                    Release();
                } else if (f == 40 + kWatch) {
                    Finish();
                }
                return;
            case PAUSE_BUTTON:
            case ESCAPE_RESUME:
                switch (m_phase) {
                    case 0:
                        if (c.kind == ESCAPE_RESUME) {
                            m_app.Key(SDLK_ESCAPE);
                        } else if (ButtonPoint(WholeApp::Current(), "btn_pause", 0.5f, x, y)) {
                            Press(x, y);
                        } else {
                            return Fail("no pause button");
                        }
                        m_phase = 1, m_frame = 1, m_since = Clock::now();
                        return;
                    case 1:  // the pause comes
                        if (f == 2 && m_pressed) Release();
                        if (WholeApp::IsCurrent("GamePause")) {
                            m_phase = 2, m_frame = 0, m_since = Clock::now();
                        } else if (Waited() > kGiveUp) {
                            Fail("no pause");
                        }
                        return;
                    case 2:  // RESUME on the case's half of it, once the menu settled
                        if (Waited() < kSettle) return;
                        if (!ButtonPoint(WholeApp::Current(), "btn_resume",
                                         c.kind == PAUSE_BUTTON ? 0.15f : 0.85f, x, y))
                            return Fail("no RESUME");
                        Press(x, y);
                        m_phase = 3, m_frame = 1, m_since = Clock::now();
                        return;
                    case 3:  // the count-down, then play
                        if (f == 2) Release();
                        if (f > 2 && WholeApp::Playing()) {
                            m_phase = 4, m_frame = 0, m_since = Clock::now();
                        } else if (Waited() > kGiveUp) {
                            Fail("the run did not resume: " + WholeApp::Stack());
                        }
                        return;
                    default:
                        if (f >= kWatch) Finish();
                        return;
                }
            case SLIDE_OFF:
                if (f == 0) {
                    if (!ButtonPoint(WholeApp::Current(), "btn_pause", 0.5f, x, y))
                        return Fail("no pause button");
                    Press(x, y);
                } else if (f == 2 || f == 4) {
                    float hx = 0.0f, hy = 0.0f;
                    HalfPoint(true, hx, hy);
                    const float t = f == 2 ? 0.5f : 1.0f;
                    m_app.Move(c.pointer, m_pressX + (hx - m_pressX) * t, m_pressY + (hy - m_pressY) * t);
                    if (f == 4) m_pressX = hx, m_pressY = hy;
                } else if (f == 6) {
                    Release();
                } else if (f >= 6 + kWatch) {
                    if (!WholeApp::Playing()) c.fault = "the play did not go on: " + WholeApp::Stack();
                    Finish();
                }
                return;
            case PAUSE_AND_JUMP_FINGERS:
            case JUMP_AND_PAUSE_FINGERS:
            case SECOND_FINGER_ON_PAUSE: {
                if (f == 0) {
                    float px = 0.0f, py = 0.0f;
                    if (!ButtonPoint(WholeApp::Current(), "btn_pause", 0.5f, px, py))
                        return Fail("no pause button");
                    float hx = 0.0f, hy = 0.0f;
                    HalfPoint(jumpLeft, hx, hy);
                    if (c.kind == JUMP_AND_PAUSE_FINGERS) {
                        Press(hx, hy);
                        PressSecond(px, py);
                    } else {
                        Press(px, py);
                        if (c.kind == PAUSE_AND_JUMP_FINGERS) PressSecond(hx, hy);
                    }
                    m_since = Clock::now();
                } else if (f == 2) {
                    if (c.kind == SECOND_FINGER_ON_PAUSE)
                        PressSecond(m_pressX, m_pressY);
                    else
                        ReleaseAll();
                } else if (f == 4) {
                    ReleaseSecond();
                } else if (f == 6) {
                    ReleaseAll();
                } else if (f > 6 && WholeApp::IsCurrent("GamePause")) {
                    Finish();
                } else if (f > 6 && Waited() > kGiveUp) {
                    Fail("no pause");
                }
                return;
            }
            case CONTINUE_YES:
                switch (m_phase) {
                    case 0:  // the offer settles, then yes on either half of it
                        if (Waited() < kSettle) return;
                        if (!ButtonPoint(WholeApp::Foreground(), "Button", (m_next % 2) ? 0.2f : 0.8f, x, y))
                            return Fail("no yes button");
                        Press(x, y);
                        m_phase = 1, m_frame = 1, m_since = Clock::now();
                        return;
                    case 1:  // the unicorn comes back and runs
                        if (f == 2) Release();
                        if (f > 2 && WholeApp::Playing() && UnicornState() == U::STATE_RUNNING) {
                            m_phase = 2, m_frame = 0, m_since = Clock::now();
                        } else if (Waited() > kGiveUp) {
                            Fail("no respawn: " + WholeApp::Stack());
                        }
                        return;
                    default:
                        if (f >= kWatch) Finish();
                        return;
                }
        }
    }

    // Seconds since the case's phase began.
    double Waited() const { return std::chrono::duration<double>(Clock::now() - m_since).count(); }

    void Start() {
        m_since = Clock::now();
        m_running = true;
        m_frame = m_phase = m_step = 0;
        m_jumpAt = -1;
        if (MainFlowNode* game = WholeApp::Game()) m_wishAtStart = game->GetActiveWish();
        Current().acts.clear();
        Current().jumpSteps = -1;
    }

    // Between cases: on to a run with the unicorn on its feet, answering
    // every screen on the way as a player would.
    void Between() {
        Case& c = Current();
        if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground()) {
            if (c.kind == CONTINUE_YES) return Start();
            if (m_wait-- > 0) return;
            m_wait = 30;
            m_app.Tap(WholeApp::Foreground(), "btn_no");
            return;
        }
        if (WholeApp::Playing()) {
            m_wait = 0;
            // The case's controls: the settings' controls button's own handler.
            if (QirProfileStore* store = WholeApp::Store();
                store && store->GetBool(NuvString("input_scheme_regular")) != c.regular) {
                WholeApp::RunMenuLua("ZovSettingsControls()");
                return;
            }
            if (c.kind == CONTINUE_YES) return;  // runs on until a death offers a continue
            MainFlowNode* game = WholeApp::Game();
            const bool pauseShown = game && game->GetHUD() && game->GetHUD()->IsPauseButtonShown();
            m_runningFor = UnicornState() == U::STATE_RUNNING && pauseShown ? m_runningFor + 1 : 0;
            if (m_settle-- > 0 || m_runningFor < 20) return;
            return Start();
        }
        m_runningFor = 0;
        if (m_wait-- > 0) return;
        m_wait = 30;
        // The courses drawn from a known seed.
        if (!m_app.GoOnToPlay(m_taps, m_setUp, 20261215u, m_games)) m_wait = 0;
    }

    WholeApp& m_app;
    OneStepAFrame m_clock;
    size_t m_next = 0;
    bool m_setUp = false;
    bool m_running = false;
    int m_frame = 0;
    int m_phase = 0;
    int m_settle = 0;
    int m_wait = 0;
    int m_taps = 0;
    int m_runningFor = 0;
    int m_games = 0;
    int m_last = U::STATE_NONE;
    bool m_pressed = false;
    float m_pressX = 0.0f, m_pressY = 0.0f;
    int64_t m_pressFinger = 0;
    int64_t m_secondFinger = 0;  // 0: no second finger down
    float m_secondX = 0.0f, m_secondY = 0.0f;
    Clock::time_point m_since;  // when the case's phase began
    int m_step = 0;             // steps since the case began
    int m_jumpAt = -1;          // the step of its first jump
    int m_wishAtStart = 0;      // the wishes ended as it began
};

TEST(ClickInputApp, WhatAClickOrTouchDoesIsWhatItPressesOnce) {
    WholeApp app;
    app.UseBackToBackFrames();
    ClickPlayer player(app);
    // The build may run the table in shares, each its own program run.
    const zovtest::CaseShare share = zovtest::CaseShare::FromEnvironment();
    ASSERT_EQ(share.fault, "");
    share.Keep(player.cases);
    std::cout << "cases " << share.Describe() << ": " << player.cases.size() << "\n";
    ASSERT_FALSE(player.cases.empty());
    const std::vector<wholeapp::Step> steps = {
        {"cases", [&player] { return player.Frame(); }, nullptr, 2, 60 * 60 * 15},
    };
    zovtest::TempDir home("clickinput");
    const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps);
    std::cout << summary;
    for (const Case& c : player.cases)
        std::cout << c.name << ": acts '" << c.acts << "', jump held " << c.jumpSteps << " steps"
                  << (c.done ? "" : ", not played") << (c.fault.empty() ? "" : ", " + c.fault) << "\n";
    for (const Case& c : player.cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.done) << summary;
        EXPECT_EQ(c.fault, "");
        switch (c.kind) {
            case JUMP_HALF:
                EXPECT_EQ(c.acts, "J");
                EXPECT_GE(c.jumpSteps, 1);
                EXPECT_LE(c.jumpSteps, 4) << "a tap's jump is let go";
                break;
            case HELD_JUMP:
                EXPECT_EQ(c.acts, "J");
                if (c.pointer == Pointer::Mouse)
                    EXPECT_GE(c.jumpSteps, 8) << "a held click holds the jump";
                else
                    EXPECT_LE(c.jumpSteps, 4) << "a resting finger holds nothing";
                break;
            case DASH_HALF:
                EXPECT_EQ(c.acts, "D");
                break;
            case PAUSE_AND_JUMP_FINGERS:
            case JUMP_AND_PAUSE_FINGERS:
                EXPECT_TRUE(c.acts == "" || c.acts == "J") << c.acts << ": the pause button's finger acted";
                break;
            default:
                EXPECT_EQ(c.acts, "") << "a button's press reached the unicorn";
                break;
        }
    }
}

}  // namespace clickinput
