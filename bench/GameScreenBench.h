#pragma once
// What the benchmarks that play the real game in a window share: the clocks
// they read, how long they measure a screen (ZOV_BENCH_SECONDS, 10 by default,
// at 60 frames a second), what they look at to know where the game is, and a
// GL stage compiled for their bare programs.
#include <GLES2/gl2.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>

#include "GameProfile.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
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

inline GLuint CompileStage(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

}  // namespace gamebench
