#include "NuvGLSurface.h"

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
