// The game in its window, beside a bare SDL2 + GL ES 2.0 program that only
// clears and presents, in the same process and on the same display (run it
// under Xvfb, or with SDL_VIDEODRIVER=offscreen on EGL):
//  - the present path: the renderer's BeginFrame / Clear / EndFrame on the
//    game's window (its frame buffer drawn into the window and swapped) against
//    a bare clear and swap of a window of the same size (Google Benchmark's
//    own figures, CPU time beside wall time);
//  - whole frames: the bare program, then the real game (shipped bundle,
//    models and animations, window system) in its main menu and in a game in
//    progress, each paced by the shell's 60 Hz frame pacer for
//    ZOV_BENCH_SECONDS seconds (30 by default). Printed per run: frames per
//    second, median and p95 frame time (frame start to frame start) and the
//    main thread's CPU time per frame; then the game's figures over the bare
//    program's. The bare program does no game work: the difference is the
//    whole cost of the game's frame on the main thread.
// Both sides run with the GL driver set up as the game's view sets it up
// (NuvView::RequestDriverThread): where the driver works on a thread of its
// own, that thread's CPU per frame is printed beside the main thread's.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GLDriverThread.h"
#include "GryContext.h"
#include "GryGL.h"
#include "GryRenderInterfaceOGLES2.h"
#include "NuvApplicationParameters.h"
#include "NuvFramePacer.h"
#include "NuvMath.h"
#include "NuvPlatformEvents.h"
#include "NuvPlatformFolders.h"
#include "NuvPlatformMain.h"
#include "NuvUIManager.h"
#include "NuvUINode.h"
#include "NuvView.h"
#include "QirApplication.h"
#include "QirCommandLine.h"
#include "QirEventsManager.h"
#include "QirWindowSystem.h"
#include "ZovTestSupport.h"
#include "ZovUITestSupport.h"

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double MeasureSeconds() {
    const char* text = std::getenv("ZOV_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 30.0;
    return seconds > 0.0 ? seconds : 30.0;
}

// The scheduler statistics of the GL driver's own thread, open for reading;
// -1 when the driver runs none.
int OpenDriverThreadStats() {
    const std::string folder = zovtest::GLDriverThreadFolder();
    return folder.empty() ? -1 : open((folder + "/schedstat").c_str(), O_RDONLY);
}

// The CPU time the thread has run, from its open statistics.
double StatsCpuMs(int fd) {
    char text[128] = {};
    if (fd < 0 || pread(fd, text, sizeof text - 1, 0) <= 0) return 0.0;
    return std::strtod(text, nullptr) / 1e6;
}

// Frame starts and the main thread's (and the GL driver thread's) CPU time
// at each, for one stretch.
struct FrameLog {
    std::vector<double> starts, cpu, driverCpu;
    int driverStats = -2;
    ~FrameLog() {
        if (driverStats >= 0) close(driverStats);
    }
    void Mark() {
        if (driverStats == -2) driverStats = OpenDriverThreadStats();
        starts.push_back(WallMs());
        cpu.push_back(ThreadCpuMs());
        driverCpu.push_back(StatsCpuMs(driverStats));
    }
    bool HasDriverThread() const { return driverStats >= 0; }
    double DriverCpuPerFrame() const {
        return Empty() ? 0.0 : (driverCpu.back() - driverCpu.front()) / double(starts.size() - 1);
    }
    bool Empty() const { return starts.size() < 2; }
    double Span() const { return starts.back() - starts.front(); }
    double FramesPerSecond() const { return Empty() ? 0.0 : 1000.0 * double(starts.size() - 1) / Span(); }
    double Percentile(double p) const {
        std::vector<double> d;
        for (size_t i = 1; i < starts.size(); ++i) d.push_back(starts[i] - starts[i - 1]);
        if (d.empty()) return 0.0;
        std::sort(d.begin(), d.end());
        return d[std::min(d.size() - 1, size_t(p * double(d.size())))];
    }
    double CpuPerFrame() const {
        return Empty() ? 0.0 : (cpu.back() - cpu.front()) / double(starts.size() - 1);
    }
};

struct Report {
    FrameLog bare, menu, play;
    // GL calls of one frame of the main menu.
    int menuDraws = 0, menuBufferBinds = 0, menuUploads = 0, menuAttributePointers = 0, menuUniforms = 0;
    static std::string Line(const char* name, const FrameLog& log) {
        char text[320];
        int used = std::snprintf(
            text, sizeof text,
            "%-22s %6.1f frames/s, frame time median %.2f ms, p95 %.2f ms, main-thread CPU %.3f ms per frame",
            name, log.FramesPerSecond(), log.Percentile(0.5), log.Percentile(0.95), log.CpuPerFrame());
        if (log.HasDriverThread() && used > 0 && size_t(used) < sizeof text)
            used += std::snprintf(text + used, sizeof text - size_t(used), " (GL driver thread %.3f ms)",
                                  log.DriverCpuPerFrame());
        if (used > 0 && size_t(used) < sizeof text)
            std::snprintf(text + used, sizeof text - size_t(used), " (%zu frames)", log.starts.size());
        return text;
    }
    ~Report() {
        if (bare.Empty()) return;
        std::printf("\nwindowed frames, %dx%d, paced at 60 Hz:\n%s\n", kWidth, kHeight,
                    Line("bare clear+present", bare).c_str());
        if (menuDraws > 0)
            std::printf(
                "one main menu frame: %d draws, %d buffer binds (one before each of %d buffer uploads), "
                "%d vertex attribute pointers, %d uniform uploads\n",
                menuDraws, menuBufferBinds, menuUploads, menuAttributePointers, menuUniforms);
        for (const auto& [name, log] :
             {std::pair{"game main menu", &menu}, std::pair{"game in play", &play}}) {
            if (log->Empty()) continue;
            std::printf("%s\n", Line(name, *log).c_str());
            std::printf(
                "%-22s frame rate ratio %.2f, main-thread CPU per frame %+.3f ms over the bare program", "",
                log->FramesPerSecond() / bare.FramesPerSecond(), log->CpuPerFrame() - bare.CpuPerFrame());
            if (log->HasDriverThread())
                std::printf(" (main and GL driver threads together %+.3f ms)",
                            log->CpuPerFrame() + log->DriverCpuPerFrame() -
                                (bare.CpuPerFrame() + bare.DriverCpuPerFrame()));
            std::printf("\n");
        }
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

using zovtest::FindShown;

// The real game: the frames of its main menu are logged once the play button
// shows, then the button is clicked and the frames of the game in progress
// are logged (a tap on the left half, a jump, every 40 frames), then it quits.
class MeasuredGame : public QirApplication {
public:
    void Tick() override {
        const double now = WallMs();
        switch (m_phase) {
            case Phase::Loading:
                if (FindPlay()) {
                    m_phase = Phase::Menu;
                    m_phaseEnd = now + MeasureSeconds() * 1000.0;
                }
                break;
            case Phase::Menu:
                g_report.menu.Mark();
                if (++m_frame == 30) {
                    CountOneFrame();
                    return;
                }
                if (now >= m_phaseEnd) {
                    m_frame = 0;
                    Click(m_playX, m_playY);
                    m_phase = Phase::Starting;
                    m_phaseEnd = now + 3000.0;  // the course loads and the run starts
                }
                break;
            case Phase::Starting:
                if (now >= m_phaseEnd) {
                    m_phase = Phase::Play;
                    m_phaseEnd = now + MeasureSeconds() * 1000.0;
                }
                break;
            case Phase::Play:
                g_report.play.Mark();
                if (++m_frame % 40 == 0) Click(200, kHeight / 2);
                if (now >= m_phaseEnd) {
                    SDL_Event quit{};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                    m_phase = Phase::Done;
                }
                break;
            case Phase::Done:
                break;
        }
        QirApplication::Tick();
    }

private:
    enum class Phase { Loading, Menu, Starting, Play, Done };

    void CountOneFrame() {
        GryGL::CallLog calls;
        GryGL::SetRecorder(&calls);
        QirApplication::Tick();
        GryGL::SetRecorder(nullptr);
        g_report.menuDraws = calls.Count("glDrawElements") + calls.Count("glDrawArrays");
        g_report.menuBufferBinds = calls.Count("glBindBuffer");
        g_report.menuUploads = calls.Count("glBufferSubData");
        g_report.menuAttributePointers = calls.Count("glVertexAttribPointer");
        for (const GryGL::Call& call : calls.GetCalls())
            g_report.menuUniforms += std::string(call.name).rfind("glUniform", 0) == 0;
    }

    bool FindPlay() {
        if (!m_windowSystem) return false;
        NuvUIManager* ui = m_windowSystem->GetUIManager();
        for (int i = 0; i < ui->GetRootCount(); ++i) {
            NuvUINode* play = FindShown(ui->GetRoot(i), "btn_play");
            if (!play) continue;
            const NuvRect<int32_t>& hit = play->GetHitRect();
            NuvVector3 centre;
            NuvMatrix4::TransformPoint(
                centre, play->GetWorldTransform(),
                NuvVector3{float(hit.left + hit.right) * 0.5f, float(hit.top + hit.bottom) * 0.5f, 0.0f});
            m_playX = int(centre.x);
            m_playY = int(centre.y);
            return true;
        }
        return false;
    }
    static void Click(int x, int y) {
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            e.button.timestamp = SDL_GetTicks();
            e.button.x = x;
            e.button.y = y;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = 1;
            SDL_PushEvent(&e);
        }
    }

    Phase m_phase = Phase::Loading;
    double m_phaseEnd = 0.0;
    int m_playX = 0, m_playY = 0;
    int m_frame = 0;
};

void BM_GameFramesPaced(benchmark::State& state) {
    for (auto _ : state) {
        zovtest::TempDir home("windowed_frames");
        std::string homeArg = "--home=" + home.path();
        std::string bundleArg = std::string("--bundle=") + zovtest::BundleDir();
        char program[] = "zovrun2";
        char* argv[] = {program, homeArg.data(), bundleArg.data(), nullptr};
        const int argc = 3;
        NuvPlatformFolders::Configure(argc, argv);
        {
            MeasuredGame game;
            QirCommandLine::Create(0, 32);
            QirCommandLine::Get()->Parse(nullptr, argc, argv);
            if (NuvApplicationMain(argc, argv) != 0) state.SkipWithError("the game did not run");
            QirCommandLine::Destroy();
        }
        NuvPlatformFolders::Reset();
    }
}
BENCHMARK(BM_GameFramesPaced)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
