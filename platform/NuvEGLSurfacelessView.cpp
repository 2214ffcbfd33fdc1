/*
 * Gives the renderer a GL ES 2.0 context on Mesa's surfaceless EGL platform, with no window and no
 * EGL surface behind it. CreateContext sets up the display, configuration and context, and
 * MakeCurrent binds that context to the calling thread without a draw or read surface. The
 * drawable size is just a pair of numbers handed back to the caller, and presenting flushes GL and
 * counts the frame.
 */
#include "NuvEGLSurfacelessView.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include "NuvLog.h"

NuvEGLSurfacelessView::NuvEGLSurfacelessView(int width, int height) : m_width(width), m_height(height) {}

NuvEGLSurfacelessView::~NuvEGLSurfacelessView() {
    if (m_context) {
        EGLDisplay display = static_cast<EGLDisplay>(m_display);
        // A context that is still current is only marked for deletion by eglDestroyContext, so it
        // is unbound first.
        if (eglGetCurrentContext() == static_cast<EGLContext>(m_context))
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, static_cast<EGLContext>(m_context));
        eglReleaseThread();
    }
}

bool NuvEGLSurfacelessView::CreateContext() {
    if (m_context) return MakeCurrent();
    PinGlModules();
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "EGL surfaceless: no display (0x%X)", unsigned(eglGetError()));
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    // EGL_SURFACE_TYPE defaults to window configurations, which a platform without windows can't
    // offer, so pbuffer is asked for although no pbuffer is made.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "EGL surfaceless: no GL ES 2.0 configuration");
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "EGL surfaceless: context failed (0x%X)",
               unsigned(eglGetError()));
        return false;
    }
    // Stored only once the context exists: after a failure above m_context stays null, so
    // MakeCurrent returns false and CreateContext can be tried again.
    m_display = display;
    m_context = context;
    NuvLog(LOGCHANNEL_GFX, LOGTYPE_INFO, "EGL surfaceless %d.%d: GL ES context, drawable %dx%d", int(major),
           int(minor), m_width, m_height);
    return MakeCurrent();
}

bool NuvEGLSurfacelessView::MakeCurrent() {
    if (!m_context) return false;
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(m_context)) == EGL_TRUE;
}

void NuvEGLSurfacelessView::GetDrawableSize(int& width, int& height) const {
    width = m_width;
    height = m_height;
}

void NuvEGLSurfacelessView::PresentFrame(uint32_t, int, int) {
    glFlush();
    ++m_presentCount;
}
