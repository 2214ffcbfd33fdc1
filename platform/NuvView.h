#pragma once
// The game's view: one SDL window with an OpenGL ES 2.0 context, and the GL
// surface the renderer draws on. The window can be resized: each new size is
// a layout of the surface (the renderer rebuilds its frame buffer). The
// renderer draws straight into the window's frame buffer, which carries depth
// and stencil, and presenting swaps. Where the window gets no depth, stencil
// or an alpha channel, the renderer's frame buffer takes an RGB565 texture of
// the view's as its colour, and presenting draws it into the window as one
// quad and swaps.

#include <cstdint>

#include "NuvGLSurface.h"

struct SDL_Window;
union SDL_Event;

class NuvView : public NuvGLSurface {
public:
    NuvView();
    ~NuvView() override;

    // Opens the window and its GL ES 2.0 context and makes the context
    // current; the first view created becomes the main view and the main GL
    // surface. False on failure.
    bool Create(const char* title, int width, int height);
    void Destroy();
    bool IsCreated() const { return m_window != nullptr; }

    // GL surface: the context exists once Create succeeded.
    bool CreateContext() override { return MakeCurrent(); }
    bool MakeCurrent() override;
    void GetDrawableSize(int& width, int& height) const override;
    void PresentFrame(uint32_t frameBuffer, int width, int height) override;
    uint32_t CreateColourTexture(int width, int height) override;
    void ReleaseColourTexture() override;
    bool DrawsDirectly() const override { return m_drawsDirectly; }
    float GetNativeScale() const override;

    // Presents the back buffer.
    void Present();
    // Clears the back buffer to the colour.
    void Clear(float r, float g, float b, float a);
    // Window size in points.
    void GetWindowSize(int& width, int& height) const;

    SDL_Window* GetWindow() const { return m_window; }
    void* GetContext() const { return m_context; }
    uint32_t GetWindowId() const;

    // The view the application draws into, or null.
    static NuvView* GetMain();
    // Asks the GL driver to run its work on a thread of its own (Mesa's
    // threaded dispatch, "mesa_glthread"): with a software rasteriser, the
    // vertex and triangle stages a GPU would run leave the main thread. Holds
    // for GL displays opened afterwards; a choice already in the environment
    // stands. Create calls it; a program with windows of its own calls it
    // before opening any.
    static void RequestDriverThread();
    // With Mesa's no-op driver asked for (GALLIUM_NOOP) and no choice of its
    // threaded wrapper in the environment, turns that wrapper off: the no-op
    // driver leaks every constant buffer the wrapper hands it. True when it
    // did. RequestDriverThread calls it.
    static bool AvoidLeakingNoOpDriver();
    // The size in points the application's view opens with.
    static constexpr int kDefaultWidth = 1136;
    static constexpr int kDefaultHeight = 640;

private:
    static int WatchEvents(void* view, SDL_Event* event);
    // Swaps the window's buffers and flushes the frame's GL work.
    void Swap();
    bool PreparePresenter();
    void ReleasePresenter();

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    // The frame buffer's colour texture and the program that draws it into
    // the window as one quad.
    uint32_t m_colourTexture = 0;
    uint32_t m_presentProgram = 0;
    uint32_t m_presentQuad = 0;
    int m_presentSamplerLocation = -1;
    // The window's frame buffer has depth, stencil and no alpha: the renderer
    // draws into it and presenting is a swap.
    bool m_drawsDirectly = false;
};
