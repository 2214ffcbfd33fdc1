#pragma once
// The renderer's GL view: the GL surface it draws on (NuvGLSurface::GetMain)
// and its frame buffer, an FBO with RGB565 colour (a renderbuffer, or the
// texture a window surface shows) and a packed 24/8 depth-stencil
// renderbuffer, rebuilt on every layout of the surface and around
// suspend/resume. Main thread only.

#include <cstdint>

#include "NuvEvent.h"

// Takes the main GL surface, makes its context current, hooks suspend/resume
// and layout, and builds the first frame buffer. False (logged) without one.
bool CreateGLContext();
void CreateFrameBuffer();
void DestroyFrameBuffer();
// Makes the context current and binds the frame buffer and colour storage.
void BindFrameBuffer();
// Discards depth and stencil and shows the frame on the surface.
void PresentFrameBuffer();
void GetFrameBufferSize(int& width, int& height);
// Lets go of the surface and deletes the frame buffer.
void ReleaseGLContext();
// The frame buffer's GL name (0 when there is none).
uint32_t GetFrameBufferName();

// Nothing in the game subscribes; they are there for tools and tests.
struct GryFrameBufferEvents {
    NuvEvent<uint32_t> created;
    NuvEvent<uint32_t> destroyed;
    NuvEvent<uint32_t> bound;
    // Frame buffer and discard-depth flag (true on entry).
    NuvEvent<uint32_t, bool&> beforePresent;
};
GryFrameBufferEvents& GetFrameBufferEvents();
