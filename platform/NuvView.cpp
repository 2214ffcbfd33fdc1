#include "NuvView.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include "NuvLog.h"

namespace {
NuvView* g_mainView = nullptr;
}

NuvView::NuvView() = default;

NuvView::~NuvView() {
    Destroy();
}

NuvView* NuvView::GetMain() {
    return g_mainView;
}

bool NuvView::Create(const char* title, int width, int height) {
    if (m_window) return true;
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "NuvView: video start failed: %s", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    m_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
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
    if (!g_mainView) g_mainView = this;
    return true;
}

void NuvView::Destroy() {
    if (g_mainView == this) g_mainView = nullptr;
    if (m_context) {
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
        m_context = nullptr;
    }
    if (m_window) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
}

bool NuvView::MakeCurrent() {
    return m_window && SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_context)) == 0;
}

void NuvView::Present() {
    if (m_window) SDL_GL_SwapWindow(m_window);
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

float NuvView::GetContentScale() const {
    int pw = 0, ph = 0, ww = 0, wh = 0;
    GetDrawableSize(pw, ph);
    GetWindowSize(ww, wh);
    return (ww > 0 && pw > 0) ? float(pw) / float(ww) : 1.0f;
}

uint32_t NuvView::GetWindowId() const {
    return m_window ? SDL_GetWindowID(m_window) : 0;
}
