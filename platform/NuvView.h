#pragma once
// The game's view: one SDL window with an OpenGL ES 2.0 context, and the GL
// surface the renderer draws on. The window can be resized: each new size is
// a layout of the surface (the renderer rebuilds its frame buffer). Presenting
// draws the renderer's frame-buffer colour into the window and swaps.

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
    // The size in points the application's view opens with.
    static constexpr int kDefaultWidth = 1136;
    static constexpr int kDefaultHeight = 640;

private:
    static int WatchEvents(void* view, SDL_Event* event);
    bool PreparePresenter();
    void ReleasePresenter();

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    // What copies the frame into the window: a texture the frame is read
    // into, a program that draws it as one quad, and the staging pixels.
    uint32_t m_presentTexture = 0;
    uint32_t m_presentProgram = 0;
    int m_presentTextureWidth = 0;
    int m_presentTextureHeight = 0;
    uint8_t* m_presentPixels = nullptr;
};
