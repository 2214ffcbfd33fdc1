#pragma once
// The GL surface the renderer draws on: a GL ES 2.0 context and a drawable of
// some pixel size. A surface whose own frame buffer has the depth and stencil
// the renderer needs and no alpha is drawn into directly (GL name 0), and
// presenting a frame is a swap. Otherwise the renderer makes its own frame
// buffer (an FBO) and asks the surface to show the FBO's colour when a frame
// is done: a surface that shows frames on screen gives the FBO its colour
// storage (an RGB565 texture it draws into the window); one that does not
// leaves the renderer an RGB565 renderbuffer of its own.
//
//     NuvEGLSurfacelessView surface(1136, 640);   // tests: no window at all
//     NuvGLSurface::SetMain(&surface);
//     ... the renderer finds it through NuvGLSurface::GetMain() ...
//
// Backends: NuvView (the game's SDL window) and NuvEGLSurfacelessView (EGL
// without any window system, fixed size). Whoever creates a surface owns it.

#include <cstdint>

#include "NuvEvent.h"

class NuvGLSurface {
public:
    NuvGLSurface() = default;
    virtual ~NuvGLSurface();
    NuvGLSurface(const NuvGLSurface&) = delete;
    NuvGLSurface& operator=(const NuvGLSurface&) = delete;

    // Creates the GL ES 2.0 context when there is none and makes it current.
    virtual bool CreateContext() = 0;
    virtual bool MakeCurrent() = 0;
    // Pixel size of the drawable; the renderer sizes its colour storage by it.
    virtual void GetDrawableSize(int& width, int& height) const = 0;
    // Shows the colour of frameBuffer (width x height pixels) on the surface.
    virtual void PresentFrame(uint32_t frameBuffer, int width, int height) = 0;
    // The colour storage of the renderer's frame buffer, made from the drawable:
    // the GL name of a width x height RGB565 texture the surface owns and shows,
    // or 0 when the renderer is to allocate a colour renderbuffer itself. The
    // texture lives until ReleaseColourTexture or the next CreateColourTexture.
    virtual uint32_t CreateColourTexture(int width, int height) {
        (void)width;
        (void)height;
        return 0;
    }
    virtual void ReleaseColourTexture() {}
    // True when the renderer draws into the surface's own frame buffer (GL
    // name 0) and PresentFrame(0, ...) shows it; asked once the context exists.
    virtual bool DrawsDirectly() const { return false; }
    // The renderer lets go of the surface; the context stays with its owner.
    virtual void ReleaseContext() {}

    // Pixels per point of the screen.
    virtual float GetNativeScale() const { return 1.0f; }
    // The content scale the renderer chose; the native scale until it chooses.
    void SetContentScale(float scale) { m_contentScale = scale; }
    float GetContentScale() const { return m_contentScale > 0.0f ? m_contentScale : GetNativeScale(); }

    // Fired on every layout: the first one and each change of the drawable size.
    NuvEvent<> OnLayout;
    void NotifyLayout() { OnLayout.Fire(); }

    // The surface the renderer uses (the first one created), or null.
    static NuvGLSurface* GetMain();
    static void SetMain(NuvGLSurface* surface);

protected:
    // The sanitizer build keeps Mesa's EGL and driver modules loaded to the end
    // (called before a backend first loads them); elsewhere it does nothing.
    static void PinGlModules();

private:
    float m_contentScale = 0.0f;
};
