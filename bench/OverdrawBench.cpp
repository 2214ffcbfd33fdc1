// How many pixels each of the game's screens shades a frame, which draws shade
// them, and what that costs beside a floor program drawing as many
// full-screen layers (run it under Xvfb with Mesa's llvmpipe).
//
// The pixels come from the driver: Mesa's heads-up display counts the
// fragment-shader invocations of every frame (GALLIUM_HUD=ps-invocations,
// kept invisible, one value a frame written to a file this program reads back
// once the game's context is gone). Another driver, or one without pipeline
// statistics, writes no file and the program says so.
//
// The real game (shipped bundle, fresh home) goes through its screens as a
// player does: the main menu, play, the last wish's results, the leaderboard
// popup over them, the game-end interstitial, the goals screen and the store.
// On each, paced at 60 Hz for ZOV_BENCH_SECONDS seconds (10 by default), it
// counts the process's CPU a frame (every thread) and the shaded pixels a
// frame. Then, still on that screen, each draw of the frame in turn is cut to
// an empty scissor box for one frame between two whole ones: the drop in the
// frame's invocations is what that draw shades (what lies under it and was
// culled by its depth may come back, so a draw can cost less than its area).
// Three frames with every draw cut mark where these frames lie in the
// driver's count. The largest draws are printed by the renderable's name (the
// UI node's name for the UI, the part's for models).
//
// Last, a floor program in a window set up as the game's (24-bit depth,
// 8-bit stencil, a texture of a size that is no power of two sampled
// linearly, depth tested) draws, paced the same way, as many full-screen
// layers as each screen shaded (the first opaque, the others blended, a part
// layer for the fraction), and a bare program clears and presents. Printed:
// each screen's layers, frames per second and CPU a frame beside its floor's,
// and the CPU of the menu's, play's and the results' frames together beside
// the bare program's for as many frames.
//
// With ZOV_OVERDRAW_SHOTS=<folder> it only takes pictures: the game runs on
// its fixed frame (every run the same), and the 30th frame of each screen is
// written as <folder>/<screen>.ppm (play also every 300th frame after that
// up to its 2,400th, as <folder>/in_play_<frame>.ppm), so that two builds'
// pictures can be compared pixel by pixel (the language follows LANGUAGE).
#include <GLES2/gl2.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "GameProfile.h"
#include "GryDrawContext.h"
#include "GryGL.h"
#include "GryGLView.h"
#include "GryRenderable.h"
#include "NuvApplicationParameters.h"
#include "NuvFramePacer.h"
#include "NuvView.h"
#include "QirAdPageWindow.h"
#include "QirApplication.h"
#include "QirMenuLua.h"
#include "QirWindowSystem.h"
#include "WholeAppHarness.h"
#include "ZovTestSupport.h"
#include "GameScreenBench.h"

namespace {

using namespace gamebench;

using wholeapp::WholeApp;

const char* ShotFolder() {
    const char* folder = std::getenv("ZOV_OVERDRAW_SHOTS");
    return folder && *folder ? folder : nullptr;
}

// Pictures need a second of each screen only.
double ScreenSeconds() {
    return ShotFolder() ? 1.0 : MeasureSeconds();
}

int MeasureFrames() {
    return int(ScreenSeconds() * 60.0);
}

// ---- the driver's count ------------------------------------------------------

std::string g_counterDir;

// Asks Mesa for its per-frame count of fragment-shader invocations; must run
// before the first GL context is made.
void StartPixelCounter() {
    if (!g_counterDir.empty()) return;
    char pattern[] = "/tmp/zov_overdraw_XXXXXX";
    if (!mkdtemp(pattern)) return;
    g_counterDir = pattern;
    setenv("GALLIUM_HUD", "ps-invocations", 1);
    setenv("GALLIUM_HUD_VISIBLE", "false", 1);
    setenv("GALLIUM_HUD_PERIOD", "0", 1);
    setenv("GALLIUM_HUD_DUMP_DIR", g_counterDir.c_str(), 1);
}

// The counts written since the last call (one a presented frame; the file is
// complete once its context is gone), or none without a counting driver.
std::vector<double> TakePixelCounts() {
    std::vector<double> counts;
    if (g_counterDir.empty()) return counts;
    const std::string path = g_counterDir + "/ps_invocations";
    {
        std::ifstream in(path);
        double value = 0.0;
        while (in >> value) counts.push_back(value);
    }
    std::remove(path.c_str());
    return counts;
}

// ---- cutting one draw of a frame ---------------------------------------------

// Sees every GL call; the chosen draw of the frame (or every draw) gets an
// empty scissor box, and the renderer's own scissor state is put back at the
// call after it.
class DrawCutter : public GryGL::Recorder {
public:
    static constexpr int kNone = -1, kAll = -2;
    int cut = kNone;
    int draw = 0;  // draws seen this frame

    void Record(const char* name, std::initializer_list<int64_t> args) override {
        if (m_restore) Restore();
        const std::string call = name;
        const int64_t* a = args.begin();
        if ((call == "glEnable" || call == "glDisable") && args.size() == 1 && a[0] == GL_SCISSOR_TEST) {
            m_scissorOn = call == "glEnable";
        } else if (call == "glScissor" && args.size() == 4) {
            for (int k = 0; k < 4; ++k) m_box[k] = GLint(a[k]);
        } else if (call == "glDrawElements" || call == "glDrawArrays") {
            if (cut == kAll || cut == draw) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(0, 0, 0, 0);
                m_restore = true;
            }
            ++draw;
        }
    }

private:
    void Restore() {
        m_restore = false;
        glScissor(m_box[0], m_box[1], m_box[2], m_box[3]);
        if (!m_scissorOn) glDisable(GL_SCISSOR_TEST);
    }
    bool m_restore = false;
    bool m_scissorOn = false;
    GLint m_box[4] = {0, 0, 0, 0};
};

DrawCutter g_cutter;
std::vector<std::string> g_frameDraws;  // names of this frame's draws, in order
long g_presents = 0;
int g_width = 1136, g_height = 640;  // the game's frame buffer, once it has run

void ObserveDraw(const GryRenderable& renderable) {
    const char* text = renderable.m_name.GetText();
    g_frameDraws.push_back(text && *text ? text : "(unnamed: a merged run of text or panels)");
}

void CountPresent(uint32_t, bool&) {
    ++g_presents;
    if (const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal()) {
        g_width = parameters->m_framebufferWidth;
        g_height = parameters->m_framebufferHeight;
    }
}

// ---- the screens ---------------------------------------------------------------

struct Probe {
    long present;  // the frame's index among the game's presents
    int cut;       // the draw cut, DrawCutter::kNone or kAll
    std::string name;
};

struct Screen {
    Screen(const char* name_, bool played_) : name(name_), played(played_) {}
    const char* name;
    bool played;  // one of the menu's, play's and the results' frames
    std::vector<long> frames;
    double mainCpu = 0.0, processCpu = 0.0, wall = 0.0;
    std::vector<Probe> probes;
    // From the driver's count, once the game is over.
    double layers = 0.0;
    std::vector<std::pair<std::string, double>> largest;
    // The floor program with that many layers.
    double floorCpu = 0.0, floorFps = 0.0;

    double CpuPerFrame() const { return frames.empty() ? 0.0 : processCpu / double(frames.size()); }
    double Fps() const { return wall > 0.0 ? 1000.0 * double(frames.size()) / wall : 0.0; }
};

std::vector<Screen> g_screens = {
    {"main menu", true},     {"in play", true},       {"results", true}, {"leaderboard popup", false},
    {"interstitial", false}, {"goals screen", false}, {"store", false}};
double g_bareCpu = 0.0, g_bareFps = 0.0;
double g_windowPixels = 0.0;
std::string g_counterNote;

// The frame drawn so far (before its present) as a binary PPM file.
void TakeShot(const char* screen) {
    std::vector<uint8_t> pixels(size_t(g_width) * size_t(g_height) * 4);
    glReadPixels(0, 0, g_width, g_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::string name = screen;
    std::replace(name.begin(), name.end(), ' ', '_');
    std::FILE* file = std::fopen((std::string(ShotFolder()) + "/" + name + ".ppm").c_str(), "wb");
    if (!file) return;
    std::fprintf(file, "P6\n%d %d\n255\n", g_width, g_height);
    for (int y = g_height - 1; y >= 0; --y)
        for (int x = 0; x < g_width; ++x)
            std::fwrite(&pixels[(size_t(y) * size_t(g_width) + size_t(x)) * 4], 1, 3, file);
    std::fclose(file);
}

// In pictures, play's frames and how often one is taken.
constexpr int kPlayShotFrames = 2400, kPlayShotEvery = 300;

// A step condition: counts the screen's frames while `on` holds (gaps break
// the run), then cuts its draws one at a time, and is done when both are.
struct ScreenMeter {
    Screen* screen;
    std::function<bool()> on;
    std::function<void()> each;
    std::function<bool()> gone;  // the screen will not come (or come back)
    bool marked = false;
    double lastWall = 0.0, lastMain = 0.0, lastProcess = 0.0;
    int marker = 0;     // frames with every draw cut so far
    int next = 0;       // the draw the next probe cuts
    bool whole = true;  // the next probe frame is a whole one
    int pending = DrawCutter::kNone;
    bool probing = false, done = false;

    bool operator()() {
        if (each) each();
        std::vector<std::string> draws;
        draws.swap(g_frameDraws);
        if (done) return true;
        if (!on()) {
            marked = false;
            if (probing || (gone && gone())) Stop();
            return done;
        }
        const long present = g_presents;
        Screen& s = *screen;
        if (ShotFolder() && s.frames.size() == 30) TakeShot(s.name);
        // Play goes on in pictures for a while: the camera rises, falls and
        // zooms out gear by gear.
        const bool longer = ShotFolder() && screen == &g_screens[1];
        if (longer && s.frames.size() > 30 && s.frames.size() % kPlayShotEvery == 30)
            TakeShot((std::string(s.name) + " " + std::to_string(s.frames.size())).c_str());
        if (int(s.frames.size()) < (longer ? kPlayShotFrames : MeasureFrames())) {
            const double wall = WallMs(), main = ThreadCpuMs(), process = ProcessCpuMs();
            if (marked) {
                s.frames.push_back(present);
                s.wall += wall - lastWall;
                s.mainCpu += main - lastMain;
                s.processCpu += process - lastProcess;
            }
            marked = true;
            lastWall = wall;
            lastMain = main;
            lastProcess = process;
            return false;
        }
        if (ShotFolder()) {
            done = true;
            return true;
        }
        // This frame was drawn with `pending` cut: note it, then choose the
        // next frame's cut.
        if (probing) {
            const int cut = pending;
            std::string name = cut >= 0 && cut < int(draws.size()) ? draws[size_t(cut)] : "";
            s.probes.push_back({present, cut, name});
            if (cut >= 0 && cut >= int(draws.size())) {
                Stop();
                return true;
            }
        } else {
            probing = true;
            g_cutter.draw = 0;
            GryGL::SetRecorder(&g_cutter);
        }
        if (marker < 3) {
            ++marker;
            pending = DrawCutter::kAll;
        } else if (whole) {
            pending = DrawCutter::kNone;
            whole = false;
        } else {
            pending = next++;
            whole = true;
        }
        if (next > 200) {
            Stop();
            return true;
        }
        g_cutter.cut = pending;
        g_cutter.draw = 0;
        return false;
    }
    void Stop() {
        GryGL::SetRecorder(nullptr);
        g_cutter.cut = DrawCutter::kNone;
        probing = false;
        done = true;
    }
};

// Lines up the driver's counts with the game's presents by the three frames
// whose draws were all cut: the offset to add to a present's index.
bool FindOffset(const std::vector<double>& counts, const Screen& s, long& offset) {
    long first = -1;
    for (const Probe& p : s.probes)
        if (p.cut == DrawCutter::kAll) {
            first = p.present;
            break;
        }
    if (first < 0) return false;
    const double empty = g_windowPixels * 0.002;
    for (long o = -6; o <= 6; ++o) {
        bool fits = true;
        for (long k = 0; k < 3 && fits; ++k) {
            const long at = first + k + o;
            fits = at >= 0 && at < long(counts.size()) && counts[size_t(at)] < empty;
        }
        const long after = first + 3 + o, before = first - 1 + o;
        if (fits && after < long(counts.size()) && counts[size_t(after)] >= empty && before >= 0 &&
            counts[size_t(before)] >= empty) {
            offset = o;
            return true;
        }
    }
    return false;
}

void Attribute(const std::vector<double>& counts, Screen& s) {
    long offset = 0;
    double sum = 0.0;
    int n = 0;
    const bool aligned = FindOffset(counts, s, offset);
    for (long present : s.frames) {
        const long at = present + offset;
        if (at >= 0 && at < long(counts.size())) {
            sum += counts[size_t(at)];
            ++n;
        }
    }
    s.layers = n ? sum / double(n) / g_windowPixels : 0.0;
    if (!aligned) return;
    std::map<std::string, double> byName;
    double previousWhole = -1.0;
    for (const Probe& p : s.probes) {
        const long at = p.present + offset;
        if (at < 0 || at >= long(counts.size())) continue;
        if (p.cut == DrawCutter::kNone) previousWhole = counts[size_t(at)];
        if (p.cut >= 0 && previousWhole >= 0.0) byName[p.name] += previousWhole - counts[size_t(at)];
    }
    for (auto& [name, pixels] : byName) s.largest.emplace_back(name, pixels);
    std::sort(s.largest.begin(), s.largest.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
}

// The real game from a fresh home, through its screens as a player goes.
void BM_GameOverdraw(benchmark::State& state) {
    StartPixelCounter();
    for (auto _ : state) {
        WholeApp app;
        if (!ShotFolder()) app.UseRealClock();
        Hand hand(app);
        const std::vector<wholeapp::Step> steps =
            GameScreenSteps(app, hand, float(g_height),
                            [](GameScreen screen, std::function<bool()> on, std::function<void()> each,
                               std::function<bool()> gone) -> std::function<bool()> {
                                return ScreenMeter{&g_screens[size_t(screen)], std::move(on), std::move(each),
                                                   std::move(gone)};
                            });
        zovtest::TempDir home("overdraw");
        GryDrawContext::SetDrawObserver(&ObserveDraw);
        GetFrameBufferEvents().beforePresent.AddFunction(&CountPresent);
        g_presents = 0;
        const std::string summary = app.Run(zovtest::BundleDir(), home.path(), steps, {"--skip_tutorial"});
        GetFrameBufferEvents().beforePresent.RemoveFunction(&CountPresent);
        GryDrawContext::SetDrawObserver(nullptr);
        GryGL::SetRecorder(nullptr);
        g_windowPixels = double(g_width) * double(g_height);
        std::printf("the game's steps:\n%s", summary.c_str());
        const std::vector<double> counts = TakePixelCounts();
        if (counts.empty() || g_windowPixels <= 0.0) {
            g_counterNote =
                "the driver counted no fragment-shader invocations (Mesa's llvmpipe with "
                "GALLIUM_HUD's ps-invocations is needed): no pixel figures";
        } else {
            for (Screen& s : g_screens) Attribute(counts, s);
        }
        if (summary.find("timed out") != std::string::npos) state.SkipWithError("a screen was not reached");
    }
}
BENCHMARK(BM_GameOverdraw)->Iterations(1)->Unit(benchmark::kSecond);

// ---- the floor -----------------------------------------------------------------

// A window set up as the game's, drawing `layers` full-screen textured layers
// a frame (none: a bare clear and present), paced at 60 Hz.
void RunFloor(double layers, bool depthSetUp, double& cpuPerFrame, double& fps) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthSetUp ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, depthSetUp ? 8 : 0);
    const int width = g_width, height = g_height;
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    cpuPerFrame = fps = 0.0;
    if (!context) {
        if (window) SDL_DestroyWindow(window);
        return;
    }
    SDL_GL_SetSwapInterval(0);
    const GLuint program = UseLayerProgram("0.5");
    const int tw = 100, th = 300;
    std::vector<uint8_t> texels(size_t(tw) * th * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i % 4 == 3 ? 255 : (i / 97) % 256);
    GLuint texture = 0, buffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const int whole = int(layers);
    const float part = float(layers - double(whole));
    const float top = -1.0f + 2.0f * part;
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1, -1, -1, 1, -1, -1, top, 1, top};
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (depthSetUp) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }
    NuvFramePacer pacer;
    const double end = WallMs() + ScreenSeconds() * 1000.0;
    int frames = 0;
    double startWall = 0.0, startCpu = 0.0;
    while (WallMs() < end) {
        SDL_Event event;
        const int wait = pacer.GetWaitMilliseconds();
        int got = wait > 0 ? SDL_WaitEventTimeout(&event, wait) : SDL_PollEvent(&event);
        while (got) got = SDL_PollEvent(&event);
        if (!pacer.IsFrameDue()) continue;
        if (frames == 0) {
            startWall = WallMs();
            startCpu = ProcessCpuMs();
        }
        ++frames;
        glViewport(0, 0, width, height);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | (depthSetUp ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
        for (int k = 0; k < whole; ++k) {
            if (k == 1) glEnable(GL_BLEND);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        if (part > 0.0f) {
            if (whole > 0) glEnable(GL_BLEND);
            glDrawArrays(GL_TRIANGLE_STRIP, 4, 4);
        }
        glDisable(GL_BLEND);
        SDL_GL_SwapWindow(window);
        pacer.FrameDone();
    }
    if (frames > 1) {
        const double wall = WallMs() - startWall;
        cpuPerFrame = (ProcessCpuMs() - startCpu) / double(frames);
        fps = 1000.0 * double(frames) / wall;
    }
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

void BM_FloorPrograms(benchmark::State& state) {
    // Pictures only: nothing to compare with a floor (a benchmark that returns
    // before its loop without saying why aborts the run).
    if (ShotFolder()) {
        state.SkipWithError("pictures only (ZOV_OVERDRAW_SHOTS): no floor programs");
        return;
    }
    StartPixelCounter();
    for (auto _ : state) {
        NuvView::RequestDriverThread();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        RunFloor(0.0, false, g_bareCpu, g_bareFps);
        TakePixelCounts();
        for (Screen& s : g_screens)
            if (s.layers > 0.0) {
                RunFloor(s.layers, true, s.floorCpu, s.floorFps);
                TakePixelCounts();
            }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}
BENCHMARK(BM_FloorPrograms)->Iterations(1)->Unit(benchmark::kSecond);

// ---- the report ------------------------------------------------------------------

struct Report {
    ~Report() {
        bool any = false;
        for (const Screen& s : g_screens) any = any || !s.frames.empty();
        if (!any) return;
        std::printf(
            "\nshaded pixels a frame (the driver's fragment-shader invocations per window pixel), "
            "paced at 60 Hz:\n");
        if (!g_counterNote.empty()) std::printf("%s\n", g_counterNote.c_str());
        std::printf("%-18s %7s %8s %11s %8s %11s %10s %10s\n", "screen", "layers", "frames/s", "CPU/frame",
                    "floor/s", "floor CPU", "CPU ratio", "fps ratio");
        double playedCpu = 0.0;
        long playedFrames = 0;
        for (const Screen& s : g_screens) {
            if (s.frames.empty()) {
                std::printf("%-18s not measured\n", s.name);
                continue;
            }
            std::printf("%-18s %7.2f %8.1f %8.2f ms %8.1f %8.2f ms %9.2fx %9.2fx\n", s.name, s.layers,
                        s.Fps(), s.CpuPerFrame(), s.floorFps, s.floorCpu,
                        s.floorCpu > 0.0 ? s.CpuPerFrame() / s.floorCpu : 0.0,
                        s.floorFps > 0.0 ? s.Fps() / s.floorFps : 0.0);
            if (s.played) {
                playedCpu += s.processCpu;
                playedFrames += long(s.frames.size());
            }
        }
        if (g_bareCpu > 0.0 && playedFrames > 0)
            std::printf(
                "bare clear + present: %.1f frames/s, %.2f ms CPU a frame; the menu's, play's and the "
                "results' %ld frames: %.0f ms CPU, the bare program's as many %.0f ms, ratio %.2fx "
                "(goal <= 6)\n",
                g_bareFps, g_bareCpu, playedFrames, playedCpu, g_bareCpu * double(playedFrames),
                playedCpu / (g_bareCpu * double(playedFrames)));
        for (const Screen& s : g_screens) {
            if (s.largest.empty()) continue;
            std::printf("\n%s: the draws that shade the most (full-screen layers a frame)\n", s.name);
            for (size_t k = 0; k < s.largest.size() && k < 12; ++k)
                std::printf("  %-44s %6.3f\n", s.largest[k].first.c_str(),
                            s.largest[k].second / g_windowPixels);
        }
        std::fflush(stdout);
        if (!g_counterDir.empty()) rmdir(g_counterDir.c_str());
    }
};
Report g_report;

}  // namespace
