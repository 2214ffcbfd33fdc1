// The game's resident memory over many frames: the real game (shipped bundle,
// a fresh home) runs ZOV_BENCH_FRAMES frames (20,000 by default) from the
// main menu's first one on, back to back (no 60 Hz pacing): the first half
// in the main menu, then in play (the runner jumps now and then and takes
// every continue, paid with gems given at the start; a game that ends goes on
// through the results and the goals into a new one, the pages and popups on
// the way closed). Printed: the process's resident set at frame 1,000, every
// 5,000 frames and at the end, its growth after frame 1,000, the main menu's
// resident set at frame 5,000 against its ceiling (200 MB), and the games
// played.
//
//     SDL_VIDEODRIVER=offscreen GALLIUM_NOOP=1 build/dev/bench/bench_FrameMemoryBench   # no-op driver
//     SDL_VIDEODRIVER=offscreen build/dev/bench/bench_FrameMemoryBench                  # llvmpipe
//
// With the no-op driver the view turns Mesa's threaded wrapper off (the no-op
// driver leaks every constant buffer the wrapper hands it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "GryGLView.h"
#include "NuvFramePacer.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"

namespace {

using wholeapp::WholeApp;

// Resident set in MB, from the kernel's page count.
double ResidentMB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A clock that has always moved on by a second: every frame is due at once.
int64_t RacingClock() {
    static int64_t now = 0;
    return now += 1000000;
}

int TotalFrames() {
    const char* text = std::getenv("ZOV_BENCH_FRAMES");
    const int frames = text ? std::atoi(text) : 20000;
    return frames > 1000 ? frames : 20000;
}

struct Samples {
    bool counting = false;  // from the main menu's first frame on
    int frame = 0;
    double at1000 = 0.0, at5000 = 0.0, last = 0.0;
    std::vector<std::string> lines;
};
Samples g_samples;

void OnFrame(uint32_t, bool&) {
    if (!g_samples.counting) return;
    const int frame = ++g_samples.frame;
    if (frame != 1000 && frame % 5000 != 0 && frame != TotalFrames()) return;
    const double mb = ResidentMB();
    if (frame == 1000) g_samples.at1000 = mb;
    if (frame == 5000) g_samples.at5000 = mb;
    g_samples.last = mb;
    char line[160];
    std::snprintf(line, sizeof line, "frame %6d: resident %7.1f MB (%+.1f MB since frame 1,000)", frame, mb,
                  frame >= 1000 ? mb - g_samples.at1000 : 0.0);
    g_samples.lines.push_back(line);
    std::printf("%s\n", line);
    std::fflush(stdout);
}

GameProfile* Profile() {
    QirApplication* application = QirApplication::Get();
    return application ? application->m_gameProfile : nullptr;
}

void BM_GameFrameMemory(benchmark::State& state) {
    for (auto _ : state) {
        NuvFramePacer::SetDefaultClock(&RacingClock);
        g_samples = Samples();
        GetFrameBufferEvents().beforePresent.AddFunction(&OnFrame);
        WholeApp app;
        int waited = 0, gamesBefore = -1, games = 0;
        const int total = TotalFrames();
        // The player's hand in play, and through the screens between games:
        // one tap a beat, on what lies on top. One beat for all: a count
        // advanced by every window that waits for a tap could leave one of
        // them off every beat (two windows, one odd and one even count).
        auto playOn = [&] {
            const bool beat = ++waited % 30 == 1;
            QirWindow* popup = WholeApp::Foreground();
            QirAdPageWindow* ad = QirAdPageWindow::Get();
            if (WholeApp::IsCurrent("GameBoosts") && WholeApp::GameIn(MainFlowNode::STATE_BOOSTS) && beat)
                app.Tap(WholeApp::Current(), "btn_go");
            else if (WholeApp::GameIn(MainFlowNode::STATE_CONTINUE) && popup && beat)
                app.Tap(popup, "Button");
            else if (WholeApp::IsCurrent("ResultsWish") && !popup && beat)
                app.Tap(WholeApp::Current(), "btn_next");
            else if (ad && ad->IsOpen() && ad->CanClose() && beat)
                app.Tap(WholeApp::Notice(), "btn_close");
            // The promotion page the game shows once a game is over lies over
            // the goals screen and takes its taps.
            else if (WholeApp::NameOf(WholeApp::Notice()) == "WebPage" && beat)
                app.Tap(WholeApp::Notice(), "btn_close");
            // Another notice over the menu (a reward) is closed too.
            else if (!(ad && ad->IsOpen()) && WholeApp::Notice() &&
                     WholeApp::FindNode(WholeApp::Notice(), "btn_close") && beat)
                app.Tap(WholeApp::Notice(), "btn_close");
            else if (popup && WholeApp::FindNode(popup, "btn_continue") && beat)
                app.Tap(popup, "btn_continue");
            // Any other popup (the menu's offer after some games, the choice of
            // a team) is closed or put off.
            else if (popup && WholeApp::FindNode(popup, "btn_close") && beat)
                app.Tap(popup, "btn_close");
            else if (popup && WholeApp::FindNode(popup, "btn_later") && beat)
                app.Tap(popup, "btn_later");
            else if (WholeApp::IsCurrent("ResultsGoals") && !popup && beat)
                app.Tap(WholeApp::Current(), "NextButton");
            else if (WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU) &&
                     !popup && beat)
                app.Tap(WholeApp::Current(), "btn_play");
            else if (WholeApp::Playing() && g_samples.frame % 20 == 0)
                app.TapAt(200.0f, 320.0f);
        };
        const std::vector<wholeapp::Step> steps = {
            {"main menu",
             [] {
                 return WholeApp::IsCurrent("MainMenu") && WholeApp::GameIn(MainFlowNode::STATE_MAIN_MENU);
             },
             [&] {
                 if (GameProfile* p = Profile()) {
                     p->AddPremiumCurrency(1000000);
                     gamesBefore = p->GetGamesPlayed();
                 }
                 g_samples.counting = true;
             },
             // Loading takes its time, not a number of frames.
             0, 100000000},
            {"menu frames", [&] { return g_samples.frame >= total / 2; }, nullptr, 0, total},
            {"PLAY", nullptr, [&] { app.Tap(WholeApp::Current(), "btn_play"); }, 4},
            {"play frames",
             [&] {
                 playOn();
                 if (GameProfile* p = Profile(); p && gamesBefore >= 0)
                     games = p->GetGamesPlayed() - gamesBefore;
                 return g_samples.frame >= total;
             },
             nullptr, 0, total},
        };
        zovtest::TempDir home("frame_memory");
        const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
        GetFrameBufferEvents().beforePresent.RemoveFunction(&OnFrame);
        NuvFramePacer::SetDefaultClock(nullptr);
        std::printf("the game's steps:\n%s", summary.c_str());
        std::printf("games played: %d\n", games);
        // The menu's frames are the first half: frame 5,000 is in the menu
        // with the default count.
        if (g_samples.at5000 > 0.0 && total >= 10000) {
            std::printf("main menu at frame 5,000: resident %.1f MB (ceiling 200 MB: %s)\n", g_samples.at5000,
                        g_samples.at5000 <= 200.0 ? "within" : "OVER");
            state.counters["menu_MB"] = g_samples.at5000;
        }
        if (summary.find("timed out") != std::string::npos) state.SkipWithError("the frames did not all run");
        if (g_samples.frame >= total) state.counters["growth_MB"] = g_samples.last - g_samples.at1000;
    }
}
BENCHMARK(BM_GameFrameMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
