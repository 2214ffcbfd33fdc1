#pragma once
// What the benchmarks that play the real game in a window share: the clocks
// they read, how long they measure a screen (ZOV_BENCH_SECONDS, 10 by default,
// at 60 frames a second), what they look at to know where the game is, the
// player's way through the screens, and a GL stage compiled for their bare
// programs.
#include <GLES2/gl2.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GameProfile.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirMenuLua.h"
#include "QirWindowSystem.h"
#include "WholeAppHarness.h"

namespace gamebench {

inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Every thread of the process, those that ended included.
inline double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

inline double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double MeasureSeconds() {
    const char* text = std::getenv("ZOV_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 10.0;
    return seconds > 0.0 ? seconds : 10.0;
}

inline GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

inline bool AdOpen() {
    QirAdPageWindow* ad = QirAdPageWindow::Get();
    return ad && ad->IsOpen();
}

inline bool Shown(QirWindow* window, const char* name) {
    NuvUINode* node = wholeapp::WholeApp::FindNode(window, name);
    return node && node->IsVisible();
}

// The results of a wish (last: of the game's last wish) shown and settled.
inline bool LastResults(bool last) {
    using wholeapp::WholeApp;
    MainFlowNode* game = WholeApp::Game();
    return WholeApp::IsCurrent("ResultsWish") && game && game->GetCountdown() <= 0.0f &&
           !WholeApp::Foreground() && (game->GetActiveWish() == 3) == last;
}

// The player's hand between the screens: each acts at most once every 30
// frames, so that a tap has landed before the next one.
class Hand {
public:
    explicit Hand(wholeapp::WholeApp& app) : m_app(app) {}
    bool Throttled() { return ++m_waited % 30 == 1; }
    // GO on the boosts screen.
    void BoostsGo() {
        using wholeapp::WholeApp;
        if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) && Throttled())
            m_app.Tap(WholeApp::Current(), "btn_go");
    }
    // What lies over the screen, closed as a player would, the topmost
    // first: an ad once it may be closed, the promotion page the game shows
    // once a game is over (over the goals screen, which then takes no tap),
    // then a popup by its CONTINUE. A window under another is left alone: the
    // one on top would take the tap.
    void ClearTop() {
        using wholeapp::WholeApp;
        QirAdPageWindow* ad = QirAdPageWindow::Get();
        QirWindow* notice = WholeApp::Notice();
        QirWindow* popup = WholeApp::Foreground();
        if (notice) {
            const bool closable =
                WholeApp::NameOf(notice) == "WebPage" || (ad && ad->IsOpen() && ad->CanClose());
            if (closable && Throttled()) m_app.Tap(notice, "btn_close");
        } else if (popup && WholeApp::FindNode(popup, "btn_continue") && Throttled()) {
            m_app.Tap(popup, "btn_continue");
        }
    }

private:
    wholeapp::WholeApp& m_app;
    int m_waited = 0;
};

inline void RunMenuScript(const char* text) {
    if (QirMenuLua* lua = QirWindowSystem::Get() ? QirWindowSystem::Get()->GetMenuLua() : nullptr)
        lua->RunString(text);
}

inline bool LeaderboardsUp() {
    using wholeapp::WholeApp;
    return WholeApp::IsCurrent("popup_leaderboards") && !WholeApp::Foreground() && !WholeApp::Notice();
}

// The screens a player meets, in the order the steps reach them.
enum class GameScreen { kMenu, kPlay, kResults, kLeaderboards, kInterstitial, kGoals, kStore };

// What measures a screen: a step condition made from when the screen is on,
// what the hand does each frame meanwhile, and when it will not come (or
// come back). An empty one: the screen is passed by unmeasured (the
// leaderboard popup is then not opened at all).
using ScreenMeasure = std::function<std::function<bool()>(
    GameScreen, std::function<bool()> on, std::function<void()> each, std::function<bool()> gone)>;

// The real game from a fresh home, as a player goes through it: the main
// menu, a game of every wish (every continue taken, a jump now and then,
// seed 7), the last wish's results, the interstitial (or the promotion page
// over the goals when no ad comes), the goals screen, the leaderboard popup
// over the main menu, and the store. `hand` and `app` must outlive the steps;
// `height` is the window's, for the taps in play.
inline std::vector<wholeapp::Step> GameScreenSteps(wholeapp::WholeApp& app, Hand& hand, float height,
                                                   const ScreenMeasure& measure) {
    using wholeapp::WholeApp;
    const int timeout = int(MeasureSeconds() * 60.0) * 4 + 3600;
    auto throttled = [&hand] { return hand.Throttled(); };
    auto boostsGo = [&hand] { hand.BoostsGo(); };
    auto clearTop = [&hand] { hand.ClearTop(); };
    auto frame = std::make_shared<int>(0);
    auto inStore = std::make_shared<int>(0);
    std::vector<wholeapp::Step> steps = {
        {"main menu",
         [] {
             return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                    !WholeApp::Foreground();
         },
         [] {
             // Gems for every continue in play.
             if (GameProfile* p = Profile()) p->AddPremiumCurrency(100000);
         },
         120},
        {"menu measured", measure(GameScreen::kMenu, [] { return WholeApp::IsCurrent("MainMenu"); }, {}, {}),
         nullptr, 0, timeout},
        {"PLAY", nullptr,
         [&app] {
             app.Seed(7);
             app.Tap(WholeApp::Current(), "btn_play");
         },
         4},
        {"play measured",
         measure(
             GameScreen::kPlay, [] { return WholeApp::Playing(); },
             [&app, boostsGo, throttled, frame, height] {
                 boostsGo();
                 // Every continue taken, the next wish started; a jump now
                 // and then.
                 if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() && throttled())
                     app.Tap(WholeApp::Foreground(), "Button");
                 if (LastResults(false) && throttled()) app.Tap(WholeApp::Current(), "btn_next");
                 if (WholeApp::Playing() && ++*frame % 40 == 0) app.TapAt(200.0f, height / 2.0f);
             },
             [] { return LastResults(true); }),
         nullptr, 0, timeout},
        {"last wish's results",
         [&app, boostsGo, throttled] {
             boostsGo();
             if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && WholeApp::Foreground() && throttled())
                 app.Tap(WholeApp::Foreground(), "btn_no");
             if (LastResults(false) && throttled()) app.Tap(WholeApp::Current(), "btn_next");
             return LastResults(true);
         },
         nullptr, 30, 30000},
        {"store callout closed", nullptr,
         [&app] {
             if (Shown(WholeApp::Current(), "popup_store")) app.Tap(WholeApp::Current(), "btn_close");
         },
         20},
    };
    if (auto results = measure(GameScreen::kResults, [] { return LastResults(true); }, {}, {}))
        steps.push_back({"results measured", std::move(results), nullptr, 0, timeout});
    steps.push_back({"NEXT",
                     [&app, throttled] {
                         if (!Shown(WholeApp::Current(), "popup_store")) return LastResults(true);
                         if (throttled()) app.Tap(WholeApp::Current(), "btn_close");
                         return false;
                     },
                     [&app] { app.Tap(WholeApp::Current(), "btn_next"); }, 4});
    steps.push_back(
        {"interstitial measured",
         measure(
             GameScreen::kInterstitial, AdOpen,
             [&app, throttled, clearTop] {
                 if (LastResults(true) && throttled()) app.Tap(WholeApp::Current(), "btn_next");
                 // With no ad, the promotion page over the goals.
                 if (!AdOpen()) clearTop();
             },
             // The goals with no ad before them, or after the ad
             // closed itself at the end of its count-down.
             [] { return WholeApp::IsCurrent("ResultsGoals") && Shown(WholeApp::Current(), "NextButton"); }),
         nullptr, 0, timeout});
    steps.push_back({"interstitial closed",
                     [clearTop] {
                         clearTop();
                         return !AdOpen();
                     },
                     nullptr, 10, 3600});
    steps.push_back({"goals measured",
                     measure(GameScreen::kGoals,
                             [] {
                                 return WholeApp::IsCurrent("ResultsGoals") &&
                                        Shown(WholeApp::Current(), "NextButton") && !WholeApp::Foreground() &&
                                        !WholeApp::Notice();
                             },
                             clearTop, {}),
                     nullptr, 0, timeout});
    steps.push_back(
        {"NEXT from the goals", nullptr, [&app] { app.Tap(WholeApp::Current(), "NextButton"); }, 2});
    // Leaving the goals may bring the rank's reward page.
    steps.push_back({"main menu again",
                     [clearTop] {
                         clearTop();
                         return WholeApp::IsCurrent("MainMenu") &&
                                WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) && !WholeApp::Foreground() &&
                                !WholeApp::Notice();
                     },
                     nullptr, 30, 3600});
    if (auto leaderboards = measure(GameScreen::kLeaderboards, LeaderboardsUp, {}, {})) {
        steps.push_back(
            {"LEADERBOARDS", nullptr, [] { RunMenuScript("ZovLeaderboardsOpen('MainMenu')"); }, 30});
        steps.push_back({"leaderboards measured", std::move(leaderboards), nullptr, 0, timeout});
        steps.push_back(
            {"leaderboards closed", nullptr, [] { RunMenuScript("ZovLeaderboardsClose()"); }, 30});
        steps.push_back({"main menu for the store",
                         [clearTop] {
                             clearTop();
                             return WholeApp::IsCurrent("MainMenu") && !WholeApp::Foreground() &&
                                    !WholeApp::Notice();
                         },
                         nullptr, 10, 3600});
    }
    steps.push_back({"STORE", nullptr, [&app] { app.Tap(WholeApp::Current(), "btn_store"); }, 4});
    steps.push_back({"store measured",
                     measure(GameScreen::kStore,
                             [inStore] {
                                 const bool in = WholeApp::ActiveFlowNode() == "StoreFlowNode" &&
                                                 !WholeApp::Foreground() && !WholeApp::Notice();
                                 *inStore = in ? *inStore + 1 : 0;
                                 return *inStore > 60;
                             },
                             clearTop, {}),
                     nullptr, 0, timeout});
    return steps;
}

inline GLuint CompileStage(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The program a bare layer is drawn with: a full-window square (attribute 0,
// "position") at the given depth (in clip space, as text: "0.5") showing
// the texture "image" stretched over it; linked and in use.
inline GLuint UseLayerProgram(const char* depth) {
    const GLuint program = glCreateProgram();
    const std::string vertex = std::string(
                                   "attribute vec2 position; varying mediump vec2 uv;\n"
                                   "void main() { uv = position * 0.5 + 0.5; "
                                   "gl_Position = vec4(position, ") +
                               depth + ", 1.0); }";
    glAttachShader(program, CompileStage(GL_VERTEX_SHADER, vertex.c_str()));
    glAttachShader(program, CompileStage(GL_FRAGMENT_SHADER,
                                         "precision mediump float; uniform sampler2D image; "
                                         "varying mediump vec2 uv;\n"
                                         "void main() { gl_FragColor = texture2D(image, uv); }"));
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    glUseProgram(program);
    return program;
}

}  // namespace gamebench
