#include "NuvView.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "NuvLog.h"

namespace {
NuvView* g_mainView = nullptr;

const char* const kPresentVertex =
    "attribute vec2 inPosition;\n"
    "varying vec2 texCoord;\n"
    "void main() {\n"
    "    texCoord = inPosition * 0.5 + 0.5;\n"
    "    gl_Position = vec4(inPosition, 0.0, 1.0);\n"
    "}\n";
const char* const kPresentFragment =
    "precision mediump float;\n"
    "uniform sampler2D frame;\n"
    "varying vec2 texCoord;\n"
    "void main() { gl_FragColor = texture2D(frame, texCoord); }\n";

GLuint CompileStage(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
}  // namespace

NuvView::NuvView() = default;

NuvView::~NuvView() {
    Destroy();
}

NuvView* NuvView::GetMain() {
    return g_mainView;
}

bool NuvView::AvoidLeakingNoOpDriver() {
    // Mesa's no-op driver (GALLIUM_NOOP, which draws nothing) drops the
    // reference to every constant buffer that the driver's threaded wrapper
    // hands over, so each uniform change leaks a buffer. Nothing is drawn, so
    // that wrapper gains nothing there: the driver runs without it.
    const char* noop = std::getenv("GALLIUM_NOOP");
    if (!noop || std::getenv("GALLIUM_THREAD")) return false;
    const std::string value(noop);
    if (value.empty() || value == "0" || value == "n" || value == "N" || value == "no" || value == "false" ||
        value == "FALSE")
        return false;
    setenv("GALLIUM_THREAD", "0", 0);
    NuvLog(LOGCHANNEL_GFX, LOGTYPE_INFO, "NuvView: no-op GL driver, run without its threaded wrapper");
    return true;
}

void NuvView::RequestDriverThread() {
    AvoidLeakingNoOpDriver();
    static const char* const kOption = "mesa_glthread";
    if (std::getenv(kOption)) return;
    setenv(kOption, "true", 0);
    // The driver would announce the option's new value on stderr, which
    // carries only errors and warnings.
    setenv("MESA_DEBUG", "silent", 0);
    NuvLog(LOGCHANNEL_GFX, LOGTYPE_INFO, "NuvView: the GL driver works on a thread of its own (%s)", kOption);
}

bool NuvView::Create(const char* title, int width, int height) {
    if (m_window) return true;
    RequestDriverThread();
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "NuvView: video start failed: %s", SDL_GetError());
        return false;
    }
    PinGlModules();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The renderer draws straight into the window: depth and stencil as its
    // own frame buffer has them, and no alpha (a read-back reads 255).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    m_window = SDL_CreateWindow(
        title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!m_window) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "NuvView: window failed: %s", SDL_GetError());
        return false;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "NuvView: GL ES 2.0 context failed: %s", SDL_GetError());
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context));
    // The frame pacer decides when frames run; presenting never blocks on it.
    SDL_GL_SetSwapInterval(0);
    GLint depth = 0, stencil = 0, alpha = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    m_drawsDirectly = depth >= 24 && stencil >= 8 && alpha == 0;
    NuvLog(LOGCHANNEL_GFX, LOGTYPE_INFO, "NuvView: window frame buffer depth %d, stencil %d, alpha %d: %s",
           int(depth), int(stencil), int(alpha),
           m_drawsDirectly ? "drawn into directly" : "shown through a texture");
    SDL_AddEventWatch(&NuvView::WatchEvents, this);
    if (!g_mainView) g_mainView = this;
    if (!NuvGLSurface::GetMain()) NuvGLSurface::SetMain(this);
    return true;
}

void NuvView::Destroy() {
    if (g_mainView == this) g_mainView = nullptr;
    if (NuvGLSurface::GetMain() == this) NuvGLSurface::SetMain(nullptr);
    if (m_window) SDL_DelEventWatch(&NuvView::WatchEvents, this);
    if (m_context) {
        MakeCurrent();
        ReleasePresenter();
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
        m_context = nullptr;
    }
    if (m_window) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
}

int NuvView::WatchEvents(void* data, SDL_Event* event) {
    NuvView* view = static_cast<NuvView*>(data);
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
        event->window.windowID == view->GetWindowId()) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_INFO, "NuvView: resized to %dx%d", int(event->window.data1),
               int(event->window.data2));
        view->NotifyLayout();
    }
    return 1;
}

bool NuvView::MakeCurrent() {
    return m_window && SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context)) == 0;
}

void NuvView::Present() {
    if (m_window) Swap();
}

bool NuvView::PreparePresenter() {
    if (m_presentProgram) return true;
    GLuint vertex = CompileStage(GL_VERTEX_SHADER, kPresentVertex);
    GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, kPresentFragment);
    if (!vertex || !fragment) {
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "NuvView: present shader failed");
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "inPosition");
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "NuvView: present program failed");
        return false;
    }
    m_presentProgram = program;
    m_presentSamplerLocation = glGetUniformLocation(program, "frame");
    // The quad lives in a buffer of its own: a client-side array would be
    // copied by the driver at every draw (and Mesa keeps some of each copy).
    static const float kQuad[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glGenBuffers(1, &m_presentQuad);
    glBindBuffer(GL_ARRAY_BUFFER, m_presentQuad);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previous));
    return true;
}

void NuvView::ReleasePresenter() {
    ReleaseColourTexture();
    if (m_presentProgram) glDeleteProgram(m_presentProgram);
    if (m_presentQuad) glDeleteBuffers(1, &m_presentQuad);
    m_presentProgram = 0;
    m_presentQuad = 0;
    m_presentSamplerLocation = -1;
}

uint32_t NuvView::CreateColourTexture(int width, int height) {
    ReleaseColourTexture();
    if (!m_context || width <= 0 || height <= 0 || !PreparePresenter()) return 0;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &m_colourTexture);
    glBindTexture(GL_TEXTURE_2D, m_colourTexture);
    // The frame buffer is rebuilt at the drawable's size: texels map onto
    // pixels one to one, and the nearest texel is the exact one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return m_colourTexture;
}

void NuvView::ReleaseColourTexture() {
    if (m_colourTexture) glDeleteTextures(1, &m_colourTexture);
    m_colourTexture = 0;
}

// GL ES 2.0 cannot blit: the frame buffer's colour texture is drawn into the
// window as one quad, stretched to the window's drawable (the renderer
// rebuilds the frame buffer at the drawable's size on every resize).
void NuvView::PresentFrame(uint32_t frameBuffer, int width, int height) {
    if (m_window && m_drawsDirectly && frameBuffer == 0) {
        Swap();
        return;
    }
    if (!m_window || !m_colourTexture || width <= 0 || height <= 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int windowWidth = 0, windowHeight = 0;
    GetDrawableSize(windowWidth, windowHeight);
    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_colourTexture);
    glUseProgram(m_presentProgram);
    glUniform1i(m_presentSamplerLocation, 0);
    glBindBuffer(GL_ARRAY_BUFFER, m_presentQuad);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    Swap();

    // The renderer set its viewport once for the frame buffer's size.
    glViewport(0, 0, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
}

// Swapping an off-screen window (the offscreen video driver's buffer) does
// nothing, not even hand the frame's work to the driver, which a software
// rasteriser would then keep queued frame after frame: the flush does.
void NuvView::Swap() {
    SDL_GL_SwapWindow(m_window);
    glFlush();
}

void NuvView::Clear(float r, float g, float b, float a) {
    if (!m_context) return;
    int width = 0, height = 0;
    GetDrawableSize(width, height);
    glViewport(0, 0, width, height);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void NuvView::GetDrawableSize(int& width, int& height) const {
    width = height = 0;
    if (m_window) SDL_GL_GetDrawableSize(m_window, &width, &height);
}

void NuvView::GetWindowSize(int& width, int& height) const {
    width = height = 0;
    if (m_window) SDL_GetWindowSize(m_window, &width, &height);
}

float NuvView::GetNativeScale() const {
    int pw = 0, ph = 0, ww = 0, wh = 0;
    GetDrawableSize(pw, ph);
    GetWindowSize(ww, wh);
    return (ww > 0 && pw > 0) ? float(pw) / float(ww) : 1.0f;
}

uint32_t NuvView::GetWindowId() const {
    return m_window ? SDL_GetWindowID(m_window) : 0;
}
