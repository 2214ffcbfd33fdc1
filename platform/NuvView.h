#pragma once
// The game's view: one SDL window (fixed size, not resizable) with an OpenGL
// ES 2.0 context, for the renderer to draw into.

#include <cstdint>

struct SDL_Window;

class NuvView {
public:
    NuvView();
    ~NuvView();
    NuvView(const NuvView&) = delete;
    NuvView& operator=(const NuvView&) = delete;

    // Opens the window and its GL ES 2.0 context and makes the context
    // current; the first view created becomes the main view. False on failure.
    bool Create(const char* title, int width, int height);
    void Destroy();
    bool IsCreated() const { return m_window != nullptr; }

    bool MakeCurrent();
    // Presents the back buffer.
    void Present();
    // Clears the back buffer to the colour.
    void Clear(float r, float g, float b, float a);
    // Size of the drawable in pixels.
    void GetDrawableSize(int& width, int& height) const;
    // Window size in points.
    void GetWindowSize(int& width, int& height) const;
    // Pixels per window point (1 on ordinary screens).
    float GetContentScale() const;

    SDL_Window* GetWindow() const { return m_window; }
    void* GetContext() const { return m_context; }
    uint32_t GetWindowId() const;

    // The view the application draws into, or null.
    static NuvView* GetMain();

private:
    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
};
