// The game in its window, beside a bare SDL2 + GL ES 2.0 program that only
// clears and presents, in the same process and on the same display (run it
// under Xvfb, or with SDL_VIDEODRIVER=offscreen on EGL):
//  - the present path: the renderer's BeginFrame / Clear / EndFrame on the
//    game's window (its frame buffer drawn into the window and swapped) against
//    a bare clear and swap of a window of the same size (Google Benchmark's
//    own figures, CPU time beside wall time);
//  - the floor of any screen: the bare program drawing one full-screen
//    textured layer, blended or not (the rasteriser's cost of a background);
//  - whole frames: the bare program, then the real game (shipped bundle,
//    models and animations, window system, a fresh home) on its screens, each
//    paced by the shell's 60 Hz frame pacer for ZOV_BENCH_SECONDS seconds
//    (10 by default): the main menu once it has settled, the game in play
//    (only frames in play count; the runner jumps now and then, takes every
//    continue, paid with gems given at the start, and goes on to the next
//    wish: a game that ends first gives fewer frames), the game-end
//    interstitial over the last wish's results, the goals screen and the
//    store. Printed per screen: frames per second, median and p95 frame time
//    (frame start to frame start), the process's CPU per frame (every thread:
//    the driver's rasteriser threads, the in-process server) beside the main
//    thread's, the draws and GL calls of one frame, and the ratios to the
//    bare program.
// Goals: every screen at most 4x the bare program's process CPU per frame;
// the menu and play at least 0.95x its frames per second.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "GryContext.h"
#include "GryGL.h"
#include "GryRenderInterfaceOGLES2.h"
#include "NuvApplicationParameters.h"
#include "NuvFramePacer.h"
#include "NuvPlatformEvents.h"
#include "NuvView.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirWindowSystem.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"
#include "GameScreenBench.h"

namespace {

using namespace gamebench;

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

int MeasureFrames() {
    return int(MeasureSeconds() * 60.0);
}

// Frame starts with the main thread's and the process's CPU time at each, for
// one stretch; a gap (frames that do not count) starts a new run of marks.
struct FrameLog {
    std::vector<double> gaps;  // frame start to frame start, counted frames only
    double mainCpu = 0.0, processCpu = 0.0;
    int draws = 0, glCalls = 0;
    bool recording = false;  // the GL call recorder is in for this stretch
    bool marked = false;
    double lastWall = 0.0, lastMain = 0.0, lastProcess = 0.0;

    void Mark() {
        const double wall = WallMs(), main = ThreadCpuMs(), process = ProcessCpuMs();
        if (marked) {
            gaps.push_back(wall - lastWall);
            mainCpu += main - lastMain;
            processCpu += process - lastProcess;
        }
        marked = true;
        lastWall = wall;
        lastMain = main;
        lastProcess = process;
    }
    void Gap() { marked = false; }
    int Frames() const { return int(gaps.size()); }
    bool Empty() const { return gaps.empty(); }
    double Span() const {
        double total = 0.0;
        for (double g : gaps) total += g;
        return total;
    }
    double FramesPerSecond() const { return Empty() ? 0.0 : 1000.0 * double(gaps.size()) / Span(); }
    double Percentile(double p) const {
        if (gaps.empty()) return 0.0;
        std::vector<double> d = gaps;
        std::sort(d.begin(), d.end());
        return d[std::min(d.size() - 1, size_t(p * double(d.size())))];
    }
    double MainCpuPerFrame() const { return Empty() ? 0.0 : mainCpu / double(gaps.size()); }
    double ProcessCpuPerFrame() const { return Empty() ? 0.0 : processCpu / double(gaps.size()); }
};

struct Screen {
    const char* name;
    FrameLog log;
    bool fpsGoal;  // frames per second held against the bare program's
};

struct Report {
    FrameLog bare;
    std::vector<Screen> screens = {{"main menu", {}, true},
                                   {"in play", {}, true},
                                   {"interstitial", {}, false},
                                   {"goals screen", {}, false},
                                   {"store", {}, false}};
    std::vector<std::string> notes;
    static std::string Line(const char* name, const FrameLog& log) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "%-18s %5.1f frames/s, frame median %5.2f ms, p95 %5.2f ms, CPU per frame: process "
                      "%6.2f ms, main thread %5.2f ms (%d frames)",
                      name, log.FramesPerSecond(), log.Percentile(0.5), log.Percentile(0.95),
                      log.ProcessCpuPerFrame(), log.MainCpuPerFrame(), log.Frames());
        return text;
    }
    // The game's screens print without the bare program too (a run of the
    // game's benchmark alone), then without the ratios.
    ~Report() {
        if (bare.Empty() && notes.empty()) return;
        std::printf("\nwindowed frames, %dx%d, paced at 60 Hz, in one process and one display:\n", kWidth,
                    kHeight);
        if (bare.Empty())
            std::printf("%-18s not measured\n", "bare clear+present");
        else
            std::printf("%s\n", Line("bare clear+present", bare).c_str());
        for (const Screen& screen : screens) {
            if (screen.log.Empty()) {
                std::printf("%-18s not measured\n", screen.name);
                continue;
            }
            std::printf("%s\n", Line(screen.name, screen.log).c_str());
            if (bare.Empty()) continue;
            const double cpuRatio = screen.log.ProcessCpuPerFrame() / bare.ProcessCpuPerFrame();
            const double fpsRatio = screen.log.FramesPerSecond() / bare.FramesPerSecond();
            std::printf(
                "%-18s %d draws, %d GL calls a frame; to the bare program: process CPU x%.2f (goal "
                "<= 4: %s), frames/s x%.2f",
                "", screen.log.draws, screen.log.glCalls, cpuRatio, cpuRatio <= 4.0 ? "met" : "missed",
                fpsRatio);
            if (screen.fpsGoal) std::printf(" (goal >= 0.95: %s)", fpsRatio >= 0.95 ? "met" : "missed");
            std::printf("\n");
        }
        for (const std::string& note : notes) std::printf("%s\n", note.c_str());
        std::fflush(stdout);
    }
};
Report g_report;

bool StartVideo(benchmark::State& state) {
    NuvView::RequestDriverThread();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    state.SkipWithError(SDL_GetError());
    return false;
}

// The renderer's frame on the game's window: begin, clear, end (present).
void BM_WindowedPresent(benchmark::State& state) {
    if (!StartVideo(state)) return;
    {
        NuvApplicationParameters parameters;
        NuvPlatformEvents::Create();
        NuvView view;
        if (view.Create("bench", kWidth, kHeight)) {
            GryContext root;
            GryRenderInterfaceOGLES2* device = root.GetRenderInterface();
            for (auto _ : state) {
                device->BeginFrame();
                device->Clear();
                device->EndFrame();
            }
        } else {
            state.SkipWithError("no window");
        }
        NuvPlatformEvents::Destroy();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_WindowedPresent)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// A bare SDL2 + GL ES 2.0 window of the same size: clear and swap.
struct BareWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    BareWindow() {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (window) context = SDL_GL_CreateContext(window);
        if (context) SDL_GL_SetSwapInterval(0);
    }
    ~BareWindow() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
    }
    void Frame() {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }
};

void BM_BareClearAndSwap(benchmark::State& state) {
    if (!StartVideo(state)) return;
    {
        BareWindow bare;
        if (!bare.context) state.SkipWithError("no window");
        for (auto _ : state) bare.Frame();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_BareClearAndSwap)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_BareFullScreenLayer(benchmark::State& state) {
    const bool blended = state.range(0) != 0;
    if (!StartVideo(state)) return;
    {
        BareWindow bare;
        if (!bare.context) state.SkipWithError("no window");
        const GLuint program = UseLayerProgram("0.0");
        std::vector<uint8_t> texels(64 * 256 * 4);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i % 4 == 3 ? 255 : (i / 256) % 256);
        GLuint texture = 0, buffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        if (blended) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        for (auto _ : state) {
            glViewport(0, 0, kWidth, kHeight);
            glClear(GL_COLOR_BUFFER_BIT);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            SDL_GL_SwapWindow(bare.window);
        }
        glDeleteBuffers(1, &buffer);
        glDeleteTextures(1, &texture);
        glDeleteProgram(program);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_BareFullScreenLayer)
    ->ArgName("blended")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The bare program's frames, paced as the game's shell paces its own.
void BM_BareFramesPaced(benchmark::State& state) {
    if (!StartVideo(state)) return;
    {
        BareWindow bare;
        if (!bare.context) state.SkipWithError("no window");
        for (auto _ : state) {
            NuvFramePacer pacer;
            const double end = WallMs() + MeasureSeconds() * 1000.0;
            while (WallMs() < end && bare.context) {
                SDL_Event event;
                const int wait = pacer.GetWaitMilliseconds();
                int got = wait > 0 ? SDL_WaitEventTimeout(&event, wait) : SDL_PollEvent(&event);
                while (got) got = SDL_PollEvent(&event);
                if (!pacer.IsFrameDue()) continue;
                g_report.bare.Mark();
                bare.Frame();
                pacer.FrameDone();
            }
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_BareFramesPaced)->Iterations(1)->Unit(benchmark::kSecond);

using wholeapp::WholeApp;

// The GL calls of one frame: recorded from one mark to the next.
GryGL::CallLog g_calls;

// A step condition that marks the frames of one screen while `counts` holds
// (other frames leave a gap) until enough are marked, or until `over` says
// the screen will not come back; `each` runs first on every frame (the
// player's hand). The GL calls of one counted frame after the 5th are counted.
std::function<bool()> Measure(Screen& screen, std::function<bool()> counts, std::function<void()> each = {},
                              std::function<bool()> over = {}) {
    return [&screen, counts = std::move(counts), each = std::move(each), over = std::move(over)] {
        if (each) each();
        FrameLog& log = screen.log;
        const int recordAt = 5;
        // The recorder goes in at one frame's present and out at the next's:
        // it holds one frame's calls, kept when that frame was the screen's.
        const bool recorded = log.recording;
        if (recorded) {
            GryGL::SetRecorder(nullptr);
            log.recording = false;
        }
        if (!counts()) {
            log.Gap();
            return over && over() && log.glCalls > 0;
        }
        if (recorded) {
            log.draws = g_calls.Count("glDrawElements") + g_calls.Count("glDrawArrays");
            log.glCalls = int(g_calls.GetCalls().size());
        }
        log.Mark();
        if (!recorded && log.glCalls == 0 && log.Frames() >= recordAt) {
            g_calls.Reset();
            GryGL::SetRecorder(&g_calls);
            log.recording = true;
        }
        return log.Frames() >= MeasureFrames() && log.glCalls > 0;
    };
}

// The real game from a fresh home: its screens one after another, as a player
// reaches them.
void BM_GameFramesPaced(benchmark::State& state) {
    for (auto _ : state) {
        WholeApp app;
        app.UseRealClock();
        Hand hand(app);
        const std::vector<wholeapp::Step> steps = GameScreenSteps(
            app, hand, float(kHeight),
            [](GameScreen screen, std::function<bool()> on, std::function<void()> each,
               std::function<bool()> gone) -> std::function<bool()> {
                // Results and the leaderboard popup are not measured here.
                const int index[] = {0, 1, -1, -1, 2, 3, 4};
                const int i = index[int(screen)];
                if (i < 0) return {};
                return Measure(g_report.screens[size_t(i)], std::move(on), std::move(each), std::move(gone));
            });
        zovtest::TempDir home("windowed_frames");
        std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
        GryGL::SetRecorder(nullptr);
        g_report.notes.push_back("the game's steps:\n" + summary);
        if (summary.find("timed out") != std::string::npos) state.SkipWithError("a screen was not reached");
    }
}
BENCHMARK(BM_GameFramesPaced)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
