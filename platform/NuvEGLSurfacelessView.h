#pragma once
// A GL surface without any window system: Mesa's EGL surfaceless platform and
// a drawable of a fixed pixel size. Tests and tools render headless on it; a
// test changes the size with SetDrawableSize and announces it with
// NotifyLayout, as a window would on a resize.
//
//     NuvEGLSurfacelessView surface(1136, 640);
//     if (!surface.CreateContext()) ...;   // logs why
//     NuvGLSurface::SetMain(&surface);

#include "NuvGLSurface.h"

class NuvEGLSurfacelessView : public NuvGLSurface {
public:
    NuvEGLSurfacelessView(int width, int height);
    ~NuvEGLSurfacelessView() override;

    bool CreateContext() override;
    bool MakeCurrent() override;
    void GetDrawableSize(int& width, int& height) const override;
    // Nothing to show: the frame stays in the FBO; GL work is flushed.
    void PresentFrame(uint32_t frameBuffer, int width, int height) override;

    void SetDrawableSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    int GetPresentCount() const { return m_presentCount; }

private:
    int m_width;
    int m_height;
    int m_presentCount = 0;
    void* m_display = nullptr;
    void* m_context = nullptr;
};
