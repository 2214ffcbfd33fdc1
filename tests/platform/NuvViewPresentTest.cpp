// The game's window as the renderer's surface: where the window has depth,
// stencil and no alpha, the renderer draws straight into it and presenting is
// a swap; otherwise the frame buffer's colour is the view's RGB565 texture,
// shown unchanged with no read-back (one quad from a buffer). Either way a
// resize rebuilds it at the window's new size.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GLDriverThread.h"
#include "GryContext.h"
#include "GryGL.h"
#include "GryGLView.h"
#include "GryRenderInterfaceOGLES2.h"
#include "NuvApplicationParameters.h"
#include "NuvPlatformEvents.h"
#include "NuvView.h"

namespace {

class ViewPresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        NuvPlatformEvents::Create();
        ASSERT_TRUE(view.Create("present", 320, 200)) << SDL_GetError();
        root = std::make_unique<GryContext>();
    }
    void TearDown() override {
        GryGL::SetRecorder(nullptr);
        root.reset();
        view.Destroy();
        NuvPlatformEvents::Destroy();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // One frame of four colour bands (values that RGB565 rounds), captured
    // from the frame buffer before it is presented.
    std::shared_ptr<GryBufferCaptureOGLES> BandedFrame(int width, int height) {
        GryRenderInterfaceOGLES2& device = *root->GetRenderInterface();
        device.BeginFrame();
        device.Clear();
        const float colours[4][3] = {
            {0.3f, 0.6f, 0.9f}, {1.0f, 0.0f, 0.5f}, {0.13f, 0.77f, 0.01f}, {1, 1, 1}};
        glEnable(GL_SCISSOR_TEST);
        for (int band = 0; band < 4; ++band) {
            glScissor(band * width / 4, 0, width / 4, height);
            glClearColor(colours[band][0], colours[band][1], colours[band][2], 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        auto capture = device.CaptureFrameBuffer();
        device.EndFrame();
        return capture;
    }

    // The window's pixels after the present (the offscreen driver's window
    // keeps them after the swap).
    std::vector<uint8_t> WindowPixels(int width, int height) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, GetFrameBufferName());
        return pixels;
    }

    NuvApplicationParameters parameters;
    NuvView view;
    std::unique_ptr<GryContext> root;
};

TEST_F(ViewPresentTest, WindowShowsTheFrameBufferExactlyWithoutReadingItBack) {
    if (view.DrawsDirectly()) {
        // The window's own frame buffer, drawn into: presenting only swaps.
        EXPECT_EQ(GetFrameBufferName(), 0u);
        GLint depth = 0, stencil = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        EXPECT_GE(depth, 24);
        EXPECT_GE(stencil, 8);
    } else {
        // The frame buffer draws straight into the texture the window shows.
        glBindFramebuffer(GL_FRAMEBUFFER, GetFrameBufferName());
        GLint type = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        EXPECT_EQ(type, GL_TEXTURE);
    }
    auto frame = BandedFrame(320, 200);
    ASSERT_TRUE(frame);
    if (!view.DrawsDirectly()) {
        // The present quad comes from a buffer: a client-side array would be
        // copied by the driver at every frame.
        GLint quadBuffer = 0;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &quadBuffer);
        EXPECT_NE(quadBuffer, 0);
    }
    const std::vector<uint8_t> window = WindowPixels(320, 200);
    ASSERT_EQ(window.size(), frame->GetDataSize());
    size_t differing = 0;
    for (size_t i = 0; i < window.size(); ++i) differing += window[i] != frame->GetData()[i];
    EXPECT_EQ(differing, 0u);
}

TEST_F(ViewPresentTest, ResizeRebuildsTheColourAtTheWindowSize) {
    SDL_SetWindowSize(view.GetWindow(), 400, 300);
    SDL_PumpEvents();
    EXPECT_EQ(parameters.m_framebufferWidth, 400);
    EXPECT_EQ(parameters.m_framebufferHeight, 300);
    int width = 0, height = 0;
    GetFrameBufferSize(width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    auto frame = BandedFrame(400, 300);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetWidth(), 400);
    // The offscreen driver keeps the window's first pixel size: compare within it
    // (x 90 lies in the first band at the new size, in the second at the old).
    const std::vector<uint8_t> window = WindowPixels(400, 300);
    for (int x : {10, 90, 110, 210, 310}) {
        const size_t at = (size_t(150) * 400 + size_t(x)) * 4;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(window[at + c], frame->GetData()[at + c]) << x << " " << c;
    }
}

// Resident set in KB, from /proc.
long ResidentKB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A present hands the frame's work to the driver even where the swap itself
// does nothing (the offscreen driver's window is an off-screen buffer):
// otherwise a software rasteriser keeps every queued draw, and a game run
// headless grew by gigabytes while loading.
TEST_F(ViewPresentTest, PresentingHandsTheFramesWorkToTheDriver) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory resident (its quarantine)";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer keeps freed memory resident (its quarantine)";
#endif
#endif
    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER), fragment = glCreateShader(GL_FRAGMENT_SHADER);
    const char* vertexSource = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fragmentSource = "void main() { gl_FragColor = vec4(1.0); }";
    glShaderSource(vertex, 1, &vertexSource, nullptr);
    glShaderSource(fragment, 1, &fragmentSource, nullptr);
    glCompileShader(vertex);
    glCompileShader(fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    const float triangle[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    GryRenderInterfaceOGLES2& device = *root->GetRenderInterface();
    auto frames = [&](int count) {
        for (int frame = 0; frame < count; ++frame) {
            device.BeginFrame();
            device.Clear();
            glUseProgram(program);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
            for (int draw = 0; draw < 200; ++draw) glDrawArrays(GL_TRIANGLES, 0, 3);
            glDisableVertexAttribArray(0);
            device.EndFrame();
        }
    };
    frames(20);
    const long before = ResidentKB();
    frames(1000);
    const long after = ResidentKB();
    ASSERT_GT(before, 0);
    // Left queued, these frames hold several hundred megabytes.
    EXPECT_LT(after - before, 64 * 1024) << before << " KB before, " << after << " KB after";
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

// The view asks for the driver's own thread before any display opens, so a
// Mesa context runs one; a choice already in the environment would stand.
TEST_F(ViewPresentTest, TheGLDriverWorksOnAThreadOfItsOwn) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || !std::strstr(version, "Mesa")) GTEST_SKIP() << "not a Mesa driver";
    const char* choice = std::getenv("mesa_glthread");
    ASSERT_NE(choice, nullptr);
    if (std::string(choice) != "true") GTEST_SKIP() << "mesa_glthread=" << choice << " in the environment";
    EXPECT_FALSE(zovtest::GLDriverThreadFolder().empty());
}

// The no-op driver asked for turns its threaded wrapper off (it leaks a
// buffer a uniform change there); any other driver, a "no" and a choice
// already made are left alone.
TEST(NoOpDriverTest, RunsWithoutTheThreadedWrapperUnlessTheEnvironmentChose) {
    auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> noop = saved("GALLIUM_NOOP"), thread = saved("GALLIUM_THREAD");
    struct Case {
        const char* noop;
        const char* thread;
        bool turnedOff;
        const char* threadAfter;
    };
    const Case cases[] = {
        {"1", nullptr, true, "0"},
        {"true", nullptr, true, "0"},
        {"1", "1", false, "1"},
        {"0", nullptr, false, nullptr},
        {"false", nullptr, false, nullptr},
        {nullptr, nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("GALLIUM_NOOP=") + (c.noop ? c.noop : "(unset)") +
                     " GALLIUM_THREAD=" + (c.thread ? c.thread : "(unset)"));
        c.noop ? setenv("GALLIUM_NOOP", c.noop, 1) : unsetenv("GALLIUM_NOOP");
        c.thread ? setenv("GALLIUM_THREAD", c.thread, 1) : unsetenv("GALLIUM_THREAD");
        EXPECT_EQ(NuvView::AvoidLeakingNoOpDriver(), c.turnedOff);
        const char* after = std::getenv("GALLIUM_THREAD");
        if (c.threadAfter)
            EXPECT_STREQ(after, c.threadAfter);
        else
            EXPECT_EQ(after, nullptr);
    }
    noop ? setenv("GALLIUM_NOOP", noop->c_str(), 1) : unsetenv("GALLIUM_NOOP");
    thread ? setenv("GALLIUM_THREAD", thread->c_str(), 1) : unsetenv("GALLIUM_THREAD");
}

}  // namespace
