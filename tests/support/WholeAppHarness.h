// The whole game as it starts for a player: the real application start-up in
// this process with the shipped bundle (models, animations, windows and
// scripts), driven only from outside as a player would: taps on buttons found
// by node name (finger events into SDL, so they take the touch path), the
// window's focus going and coming back, and the Escape key. A scenario is a
// list of steps; each waits for its condition, acts, lets the game settle and
// then records the window stack and the game's state. The recorded lines are
// the summary a test compares with its golden file.
//
// The game simulates on a fixed frame (two steps of 1/60 s a frame, as on a
// device drawing 30 frames a second, whatever this machine's speed), so where
// the unicorn runs and falls follows the frame count; a scenario that also
// seeds the C generator at a fixed moment (Seed, e.g. as it presses PLAY)
// plays the same game every run.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CommunityServiceManager.h"
#include "DailyLevelService.h"
#include "GameProfile.h"
#include "GryGLView.h"
#include "MainFlowNode.h"
#include "NuvApplicationParameters.h"
#include "NuvFlowControlManager.h"
#include "NuvFramePacer.h"
#include "NuvPlatformFolders.h"
#include "NuvPlatformMain.h"
#include "NuvSandboxAdNetwork.h"
#include "NuvSandboxPaymentQueue.h"
#include "NuvSandboxRewardMoments.h"
#include "NuvSandboxRewardVideo.h"
#include "NuvUINode.h"
#include "NuvView.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirGameObject.h"
#include "QirCommandLine.h"
#include "QirMenuLua.h"
#include "QirProfileStore.h"
#include "QirWindow.h"
#include "QirWindowSystem.h"
#include "UnicornComponent.h"
#include "ZovUITestSupport.h"
#include "../platform/SDLEventsTestSupport.h"

namespace wholeapp {

// A step's condition that waits for done at most that many seconds of this
// machine's time (frames run at any pace), then lets the scenario go on
// either way, so that the step's record tells whether done came true. The
// deadline is the scenario's one running wait, shared by its steps.
inline std::function<bool()> Within(std::chrono::steady_clock::time_point& deadline, int seconds,
                                    std::function<bool()> done) {
    using Clock = std::chrono::steady_clock;
    return [&deadline, seconds, done] {
        if (deadline == Clock::time_point()) deadline = Clock::now() + std::chrono::seconds(seconds);
        if (!done() && Clock::now() < deadline) return false;
        deadline = Clock::time_point();
        return true;
    };
}

struct Step {
    Step(std::string label_, std::function<bool()> ready_, std::function<void()> act_, int settle_ = 10,
         int timeout_ = 900, std::function<std::string()> record_ = {})
        : label(std::move(label_)),
          ready(std::move(ready_)),
          act(std::move(act_)),
          settle(settle_),
          timeout(timeout_),
          record(std::move(record_)) {}
    std::string label;
    // Checked once a frame until true (null: at once).
    std::function<bool()> ready;
    // Run once the step is ready (null: nothing).
    std::function<void()> act;
    // Frames between the action and the record.
    int settle;
    // Frames the condition may take before the scenario gives up.
    int timeout;
    // What the step records (null: the window stack and the game's state).
    std::function<std::string()> record;
};

class WholeApp {
public:
    // ---- what the steps look at -------------------------------------------
    static QirWindow* Current() {
        QirWindowSystem* windows = QirWindowSystem::Get();
        return windows ? windows->GetCurrentWindow() : nullptr;
    }
    static QirWindow* Foreground() {
        QirWindowSystem* windows = QirWindowSystem::Get();
        return windows ? windows->GetForegroundWindow() : nullptr;
    }
    // The window over every other one (an ad page, the promotion page), or
    // null: while it is up it takes every tap.
    static QirWindow* Notice() {
        QirWindowSystem* windows = QirWindowSystem::Get();
        return windows ? windows->GetNotificationWindow() : nullptr;
    }
    static std::string NameOf(QirWindow* window) {
        NuvUINode* root = window ? window->GetRootNode() : nullptr;
        return root ? std::string(root->GetNodeName().c_str()) : std::string("-");
    }
    static bool IsCurrent(const char* name) { return NameOf(Current()) == name; }
    static std::string ActiveFlowNode() {
        QirApplication* application = QirApplication::Get();
        NuvFlowControlManager* flow = application ? application->m_flowControlManager : nullptr;
        return flow && flow->GetActiveNode() ? std::string(flow->GetActiveNode()->GetName().c_str()) : "-";
    }
    static MainFlowNode* Game() {
        QirApplication* application = QirApplication::Get();
        NuvFlowControlManager* flow = application ? application->m_flowControlManager : nullptr;
        return flow ? dynamic_cast<MainFlowNode*>(flow->FindNode("MainFlowNode")) : nullptr;
    }
    static bool GameIn(int state) {
        return Game() && ActiveFlowNode() == "MainFlowNode" && Game()->GetGameState() == state;
    }
    // Runs a line of the menu's script, as a window's handler would.
    static void RunMenuLua(const char* text) {
        QirApplication* application = QirApplication::Get();
        if (application && application->m_menuLua) application->m_menuLua->RunString(text);
    }
    static bool Frozen() { return Game() && Game()->GetResumeFreeze() != 0.0f; }
    static bool Playing() { return IsCurrent("GameWindow") && GameIn(MainFlowNode::STATE_PLAY) && !Frozen(); }
    // The game's profile and its store, or null.
    static GameProfile* Profile() {
        QirApplication* application = QirApplication::Get();
        return application ? application->m_gameProfile : nullptr;
    }
    static QirProfileStore* Store() {
        QirApplication* application = QirApplication::Get();
        return application ? application->m_profileStore : nullptr;
    }
    static float ProfileFloat(const char* key) {
        QirProfileStore* store = Store();
        return store && store->HasKey(key) ? store->GetFloat(key) : -1.0f;
    }

    // The first node of that name below the window's root (depth first).
    static NuvUINode* FindNode(QirWindow* window, const char* name) {
        return zovtest::FindNode(window ? window->GetRootNode() : nullptr, name);
    }

    // The popup in front, if any.
    static QirWindow* TopPopup() {
        QirWindowSystem* windows = QirWindowSystem::Get();
        if (!windows) return nullptr;
        if (windows->GetNotificationWindow()) return windows->GetNotificationWindow();
        return windows->GetForegroundWindow();
    }

    // ---- what the steps do --------------------------------------------------
    // Taps the first button a player looks for to go on that the popup shows;
    // one it finds no button on (and every fourth one, should a tap not take)
    // is closed with Escape. taps counts the answers.
    void AnswerPopup(QirWindow* top, int& taps) {
        static constexpr const char* kPopupButtons[] = {"btn_claim", "btn_continue", "btn_ok", "btn_close",
                                                        "btn_later", "btn_no",       "Button"};
        bool tapped = false;
        for (const char* button : kPopupButtons)
            if (NuvUINode* node = FindNode(top, button); node && node->IsVisible()) {
                Tap(top, button);
                tapped = true;
                break;
            }
        if (!tapped || ++taps % 4 == 0) Key(SDLK_ESCAPE);
    }
    // Goes on from the screen in front as a player would: a popup is answered
    // (AnswerPopup), GO pressed on the boosts screen, NEXT on a wish's or the
    // game's results and on the goals screen. False when none of them is in
    // front.
    bool GoOn(int& taps) {
        if (QirWindow* top = TopPopup()) {
            AnswerPopup(top, taps);
        } else if (IsCurrent("GameBoosts") && GameIn(MainFlowNode::STATE_BOOSTS)) {
            Tap(Current(), "btn_go");
        } else if (IsCurrent("ResultsWish") &&
                   (GameIn(MainFlowNode::STATE_WISH_RESULTS) || GameIn(MainFlowNode::STATE_FINAL_RESULTS))) {
            Tap(Current(), "btn_next");
        } else if (IsCurrent("ResultsGoals")) {
            Tap(Current(), "NextButton");
        } else {
            return false;
        }
        return true;
    }
    // Goes on toward a new run: GoOn, else RESUME on the pause menu, else (when
    // play is set) PLAY on the main menu, the courses drawn from seed plus the
    // games started so far. False when it did none of them.
    bool GoOnToPlay(int& taps, bool play, unsigned seed, int& games) {
        if (GoOn(taps)) return true;
        if (IsCurrent("GamePause")) {
            Tap(Current(), "btn_resume");
        } else if (play && IsCurrent("MainMenu") && GameIn(MainFlowNode::STATE_MAIN_MENU)) {
            Seed(seed + unsigned(games++));
            Tap(Current(), "btn_play");
        } else {
            return false;
        }
        return true;
    }
    // Plays on through a game without its offers: a continue is turned down
    // and the boosts screen goes on (a tap every 30 frames of waiting,
    // counted in waited).
    void DeclineAndGoOn(int& waited) {
        if (GameIn(MainFlowNode::STATE_CONTINUE) && Foreground() && ++waited % 30 == 1)
            Tap(Foreground(), "btn_no");
        if (IsCurrent("GameBoosts") && GameIn(MainFlowNode::STATE_BOOSTS) && ++waited % 30 == 1)
            Tap(Current(), "btn_go");
    }
    // The results of that wish (1 to 4) in front, nothing over them.
    static bool AtResults(int wish) {
        return IsCurrent("ResultsWish") && Game()->GetActiveWish() == wish && !Foreground();
    }
    // The unicorn's state (UnicornComponent's), none while there is no unicorn.
    static int UnicornState() {
        MainFlowNode* game = Game();
        QirGameObject* object = game ? game->GetUnicornObject() : nullptr;
        UnicornComponent* unicorn = object ? object->GetComponent<UnicornComponent>() : nullptr;
        return unicorn ? unicorn->GetState() : UnicornComponent::STATE_NONE;
    }
    // One simulation step a frame: every step is seen.
    class OneStepAFrame : public MainFlowNode::FrameClock {
    public:
        float NextFrameSeconds() override { return MainFlowNode::kStep + 1e-6f; }
    };

    // A tap at the fraction (fx, fy) of the node's hit rectangle; false when
    // the node is not in the window.
    bool Tap(QirWindow* window, const char* name, float fx = 0.5f, float fy = 0.5f) {
        NuvUINode* node = FindNode(window, name);
        if (!node) {
            m_lines.push_back(std::string("  no node ") + name + " in " + NameOf(window));
            return false;
        }
        const NuvVector3 at = ScreenPoint(node, fx, fy);
        TapAt(at.x, at.y);
        return true;
    }
    // Whether the named node of the current window stands where it stood on
    // the frame before (a window still sliding in moves its buttons from
    // under a tap). A place seen frames (or a run) ago says nothing, as a
    // window that comes back shows at rest for a frame before its way in
    // moves it; a second look in the same frame gives the first one's answer.
    static bool Still(const char* name) {
        struct Seen {
            NuvVector3 at;
            long frame = -2;
            bool still = false;
        };
        static std::map<std::string, Seen> last;
        NuvUINode* node = FindNode(Current(), name);
        if (!node) return false;
        const NuvVector3 at = ScreenPoint(node);
        Seen& seen = last[name];
        if (seen.frame == s_frame) return seen.still;  // asked twice in one frame
        seen.still = seen.frame == s_frame - 1 && seen.at.x == at.x && seen.at.y == at.y;
        seen.at = at;
        seen.frame = s_frame;
        return seen.still;
    }
    // The screen pixel at the fraction (fx, fy) of the node's hit rectangle.
    static NuvVector3 ScreenPoint(NuvUINode* node, float fx = 0.5f, float fy = 0.5f) {
        const auto& hit = node->GetHitRect();
        const NuvVector3 local{float(hit.left) + fx * float(hit.right - hit.left),
                               float(hit.top) + fy * float(hit.bottom - hit.top), 0.0f};
        NuvVector3 screen;
        NuvMatrix4::TransformPoint(screen, node->GetWorldTransform(), local);
        return screen;
    }
    // A finger down at the pixel and up two frames later.
    void TapAt(float x, float y) {
        Press(Pointer::Finger, x, y);
        m_later.push_back({m_frame + 2, PointerEvent(Pointer::Finger, 2, x, y)});
    }
    // An open ad page is closed as a player would once its close button is
    // up: a tap on it every 30 frames of waiting, counted in waited. True
    // when nothing is left at the notification level (no page, no notice).
    bool CloseAdPage(int& waited) {
        QirAdPageWindow* ad = QirAdPageWindow::Get();
        if (ad && ad->IsOpen() && ad->CanClose() && ++waited % 30 == 1)
            Tap(QirWindowSystem::Get()->GetNotificationWindow(), "btn_close");
        return !QirWindowSystem::Get()->GetNotificationWindow();
    }
    // The summary's line that begins with label, looked for from at (which
    // moves to that line, so lines of one label are found in turn); "" when
    // there is none.
    static std::string SummaryLine(const std::string& summary, const std::string& label, size_t& at) {
        const std::string lines = "\n" + summary;
        const size_t found = lines.find("\n" + label, at);
        if (found == std::string::npos) return std::string();
        at = found + 1;
        return lines.substr(at, lines.find('\n', at) - at);
    }
    // A player's pointer at a screen pixel: the left mouse button (as SDL
    // reports a mouse, in window points) or one finger, pressed, moved with
    // the press held, and released. The events reach the game at the next
    // frame. Each press of a finger is a new finger (LastFinger); a move or
    // release goes to the finger given, 0: the last one pressed.
    enum class Pointer { Mouse, Finger };
    void Press(Pointer pointer, float x, float y) { Push(PointerEvent(pointer, 0, x, y)); }
    void Move(Pointer pointer, float x, float y, int64_t finger = 0) {
        Push(PointerEvent(pointer, 1, x, y, finger));
    }
    void Release(Pointer pointer, float x, float y, int64_t finger = 0) {
        Push(PointerEvent(pointer, 2, x, y, finger));
    }
    int64_t LastFinger() const { return m_finger; }
    void Focus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
    }
    void Key(SDL_Keycode key) {
        SDL_Event e = sdltest::Key(SDL_KEYDOWN, key);
        SDL_PushEvent(&e);
        m_later.push_back({m_frame + 1, sdltest::Key(SDL_KEYUP, key)});
    }
    // Seeds the C generator the game draws its level seed, goals and chances
    // from; from then on it is seeded again before every frame by the seed and
    // the game's steps since, so what the menus and effects draw at the
    // machine's pace never shifts what the game draws. The daily level's
    // shared course (the day's seed from the server) is taken out, before
    // every frame too as its answer may come later: the course is the seed's.
    void Seed(unsigned seed) {
        m_seed = seed;
        m_seeded = true;
        m_stepsAtSeed = Game() ? Game()->GetStepCount() : 0;
        std::srand(seed);
        DropDailyCourse();
    }
    // The game keeps its own clock (a step for each 1/60 s that passed)
    // instead of the fixed frame; call before Run.
    void UseRealClock() { m_fixedFrameOn = false; }
    // The display loop runs its frames back to back instead of 60 a second
    // (what the game simulates is the frame clock's either way; what the
    // menus animate still runs in real seconds); call before Run.
    void UseBackToBackFrames() { m_backToBack = true; }
    // A line of its own in the summary.
    void Note(const std::string& line) { m_lines.push_back("  " + line); }

    // ---- the run ------------------------------------------------------------
    // Starts the game with the bundle and a fresh home, plays the steps and
    // returns the summary; options go to the game's command line.
    std::string Run(const std::string& bundle, const std::string& home, std::vector<Step> steps,
                    const std::vector<std::string>& options = {}) {
        m_steps = std::move(steps);
        m_lines.clear();
        m_index = 0;
        m_frame = m_waited = 0;
        m_settle = -1;
        m_seeded = false;
        std::vector<std::string> args = {"zovrun2", "--home=" + home, "--bundle=" + bundle};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int argc = int(args.size());
        s_running = this;
        // As in a new process, the platform's local packages know nothing of
        // an earlier run in this one: no video client or offer fetched for
        // a game that is gone, no ledger read from another home.
        NuvSandboxRewardVideo::Get().Reset();
        NuvSandboxRewardMoments::Get().Reset();
        NuvSandboxAdNetwork::Get().Reset();
        NuvSandboxPaymentQueue::Default().Reset();
        NuvPlatformFolders::Configure(argc, argv.data());
        if (m_backToBack) NuvFramePacer::SetDefaultClock(&RacingClock);
        GetFrameBufferEvents().beforePresent.AddFunction(&OnFrame);
        int status = -1;
        {
            QirApplication game;
            QirCommandLine::Create(0, 32);
            QirCommandLine::Get()->Parse(nullptr, argc, argv.data());
            status = NuvApplicationMain(argc, argv.data());
            QirCommandLine::Destroy();
        }
        GetFrameBufferEvents().beforePresent.RemoveFunction(&OnFrame);
        if (m_backToBack) NuvFramePacer::SetDefaultClock(nullptr);
        NuvPlatformFolders::Reset();
        // The game's locale (numbers, names) stays process-wide after it
        // ends; tests after this one start without one, as a new process.
        QirMenuLua::SetLanguage("");
        s_running = nullptr;
        std::ostringstream out;
        for (const std::string& line : m_lines) out << line << "\n";
        out << "exit " << status << "\n";
        return out.str();
    }

private:
    static void DropDailyCourse() {
        QirApplication* application = QirApplication::Get();
        GameProfile* profile = application ? application->m_gameProfile : nullptr;
        CommunityServiceManager* community = profile ? profile->GetCommunityServices() : nullptr;
        if (DailyLevelService* daily = community ? community->GetDailyLevelService() : nullptr)
            daily->SetSeed(0);
    }

    struct Later {
        int frame;
        SDL_Event event;
    };
    class FixedFrame : public MainFlowNode::FrameClock {
    public:
        // A hair over two steps: the accumulator never lands on a step's edge.
        float NextFrameSeconds() override { return 2.0f * MainFlowNode::kStep + 1e-6f; }
    };

    // A second passes at every look: a frame is always due.
    static int64_t RacingClock() {
        static int64_t now = 0;
        return now += 1000000;
    }

    static void OnFrame(uint32_t, bool&) {
        if (s_running) s_running->Frame();
    }

    void Frame() {
        ++m_frame;
        ++s_frame;
        if (MainFlowNode* game = Game()) {
            if (m_fixedFrameOn) game->SetFrameClock(&m_fixedFrame);
            if (m_seeded) {
                std::srand(m_seed + unsigned(game->GetStepCount() - m_stepsAtSeed));
                DropDailyCourse();
            }
        }
        for (size_t i = 0; i < m_later.size();) {
            if (m_later[i].frame <= m_frame) {
                SDL_PushEvent(&m_later[i].event);
                m_later.erase(m_later.begin() + long(i));
            } else {
                ++i;
            }
        }
        if (m_index >= m_steps.size()) {
            Quit();
            return;
        }
        Step& step = m_steps[m_index];
        if (m_settle < 0) {
            if (step.ready && !step.ready()) {
                if (++m_waited > step.timeout) {
                    m_lines.push_back(step.label + ": timed out; " + Stack());
                    m_index = m_steps.size();
                }
                return;
            }
            m_waited = 0;
            if (step.act) step.act();
            m_settle = step.settle;
            return;
        }
        if (m_settle-- > 0) return;
        m_lines.push_back(step.label + ": " + (step.record ? step.record() : Stack()));
        ++m_index;
    }

public:
    static std::string Stack() {
        std::ostringstream out;
        out << "window " << NameOf(Current()) << ", foreground " << NameOf(Foreground()) << ", flow "
            << ActiveFlowNode();
        if (MainFlowNode* game = Game(); game && ActiveFlowNode() == "MainFlowNode")
            out << ", state " << game->GetGameState() << ", frozen " << Frozen() << ", wishes ended "
                << game->GetActiveWish() << ", continues " << game->GetTotalContinues();
        return out.str();
    }

private:
    void Quit() {
        if (m_quitSent) return;
        m_quitSent = true;
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }

    static void Push(SDL_Event e) { SDL_PushEvent(&e); }
    // phase: 0 press (a finger gets a new id), 1 move, 2 release (of the
    // finger given, 0: the last one).
    SDL_Event PointerEvent(Pointer pointer, int phase, float x, float y, int64_t finger = 0) {
        SDL_Event e{};
        if (pointer == Pointer::Finger) {
            float w = 0.0f, h = 0.0f;
            ScreenSize(w, h);
            if (phase == 0) ++m_finger;
            e.type = phase == 0 ? SDL_FINGERDOWN : phase == 1 ? SDL_FINGERMOTION : SDL_FINGERUP;
            e.tfinger.touchId = 7;
            e.tfinger.fingerId = phase != 0 && finger ? finger : m_finger;
            e.tfinger.x = x / w;
            e.tfinger.y = y / h;
            e.tfinger.pressure = 1.0f;
            return e;
        }
        // Pixels to window points, as the view's content scale has them.
        float scale = 1.0f;
        Uint32 window = 0;
        if (NuvView* view = NuvView::GetMain()) {
            int pw = 0, ph = 0, ww = 0, wh = 0;
            view->GetDrawableSize(pw, ph);
            view->GetWindowSize(ww, wh);
            if (pw > 0 && ww > 0) scale = float(pw) / float(ww);
            window = view->GetWindowId();
        }
        const int px = int(x / scale), py = int(y / scale);
        if (phase == 1) {
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = window;
            e.motion.x = px;
            e.motion.y = py;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e = sdltest::Mouse(phase == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, px, py);
            e.button.windowID = window;
            e.button.state = phase == 0 ? SDL_PRESSED : SDL_RELEASED;
        }
        return e;
    }

    static void ScreenSize(float& w, float& h) {
        const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
        w = parameters && parameters->m_framebufferWidth > 0 ? float(parameters->m_framebufferWidth) : 1.0f;
        h = parameters && parameters->m_framebufferHeight > 0 ? float(parameters->m_framebufferHeight) : 1.0f;
    }

    static inline WholeApp* s_running = nullptr;
    FixedFrame m_fixedFrame;
    bool m_fixedFrameOn = true;
    bool m_backToBack = false;
    unsigned m_seed = 0;
    bool m_seeded = false;
    int m_stepsAtSeed = 0;
    std::vector<Step> m_steps;
    std::vector<std::string> m_lines;
    std::vector<Later> m_later;
    size_t m_index = 0;
    int m_frame = 0;
    // Frames run by every app of this process (Still compares frame to frame).
    static inline long s_frame = 0;
    int m_waited = 0;
    int m_settle = -1;
    int64_t m_finger = 0;
    bool m_quitSent = false;
};

}  // namespace wholeapp
