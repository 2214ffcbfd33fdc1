#include "NuvGLSurface.h"

#include <dlfcn.h>

namespace {
NuvGLSurface* g_mainSurface = nullptr;
}

NuvGLSurface::~NuvGLSurface() {
    if (g_mainSurface == this) g_mainSurface = nullptr;
}

NuvGLSurface* NuvGLSurface::GetMain() {
    return g_mainSurface;
}

void NuvGLSurface::SetMain(NuvGLSurface* surface) {
    g_mainSurface = surface;
}

#ifdef ZOV_SANITIZE
// Mesa's EGL and driver modules are unloaded at exit, which makes what they
// still hold (the shader compiler's type tables) look leaked to
// LeakSanitizer. Pinning them keeps the sanitizer build's reports honest.
void NuvGLSurface::PinGlModules() {
    static bool s_pinned = false;
    if (s_pinned) return;
    s_pinned = true;
    dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}
#else
void NuvGLSurface::PinGlModules() {}
#endif
