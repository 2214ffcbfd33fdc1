// Frame cost of the renderer's BeginFrame / Clear / EndFrame (present) at
// 1136x640 on the EGL surfaceless surface, against a minimal raw GL program
// that clears the same FBO and flushes. Both read one pixel back at the end of
// a frame so that the rasteriser's work is inside the figure.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "BenchRatios.h"
#include "GryContext.h"
#include "GryRenderInterfaceOGLES2.h"
#include "NuvApplicationParameters.h"
#include "NuvEGLSurfacelessView.h"

namespace {

void BM_RendererFrame(benchmark::State& state) {
    NuvApplicationParameters parameters;
    NuvEGLSurfacelessView surface(1136, 640);
    NuvGLSurface::SetMain(&surface);
    {
        GryContext root;
        GryRenderInterfaceOGLES2* device = root.GetRenderInterface();
        uint8_t pixel[4];
        zovbench::Timer timer(state, "renderer_frame");
        for (auto _ : state) {
            device->BeginFrame();
            device->Clear();
            device->EndFrame();
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        }
    }
    NuvGLSurface::SetMain(nullptr);
}
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMicrosecond);

void BM_RawGLFrame(benchmark::State& state) {
    NuvEGLSurfacelessView surface(1136, 640);
    if (!surface.CreateContext()) {
        state.SkipWithError("no EGL context");
        return;
    }
    GLuint fbo = 0, rb[2] = {0, 0};
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, 1136, 640);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, 1136, 640);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    glViewport(0, 0, 1136, 640);
    glClearColor(0.5f, 0.5f, 0.5f, 0.0f);
    uint8_t pixel[4];
    zovbench::Timer timer(state, "raw_gl_frame");
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glFlush();
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    glDeleteRenderbuffers(2, rb);
    glDeleteFramebuffers(1, &fbo);
}
BENCHMARK(BM_RawGLFrame)->Unit(benchmark::kMicrosecond);

struct Pairs {
    Pairs() { zovbench::Ratios::Get().Compare("frame 1136x640", "renderer_frame", "raw_gl_frame"); }
} g_pairs;

}  // namespace
