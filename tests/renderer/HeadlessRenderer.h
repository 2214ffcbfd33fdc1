// A renderer root on an EGL surfaceless surface, for tests that need GL.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "GryContext.h"
#include "GryGL.h"
#include "GryRenderQueue.h"
#include "GryRenderInterfaceOGLES2.h"
#include "NuvApplicationParameters.h"
#include "NuvEGLSurfacelessView.h"
#include "NuvPlatformEvents.h"

namespace zovtest {

// The parameters, the platform-event object, a 1136x640 surface and the root,
// made in the order the game makes them and torn down in reverse.
class HeadlessRenderer {
public:
    explicit HeadlessRenderer(int width = 1136, int height = 640) : m_surface(width, height) {
        NuvPlatformEvents::Create();
        NuvGLSurface::SetMain(&m_surface);
        m_root = std::make_unique<GryContext>();
    }
    ~HeadlessRenderer() {
        GryGL::SetRecorder(nullptr);
        m_root.reset();
        NuvGLSurface::SetMain(nullptr);
        NuvPlatformEvents::Destroy();
    }

    GryContext& Root() { return *m_root; }
    GryRenderInterfaceOGLES2& Device() { return *m_root->GetRenderInterface(); }
    NuvEGLSurfacelessView& Surface() { return m_surface; }
    NuvApplicationParameters& Parameters() { return m_parameters; }

    // One frame cleared to the device's clear colour, read back before presenting.
    std::shared_ptr<GryBufferCaptureOGLES> ClearedFrame() {
        Device().BeginFrame();
        Device().Clear();
        auto capture = Device().CaptureFrameBuffer();
        Device().EndFrame();
        return capture;
    }

    // One frame as the application draws it: cleared, submit() queues what
    // it draws, the main queue sorted and flushed; read back before presenting.
    std::shared_ptr<GryBufferCaptureOGLES> QueuedFrame(const std::function<void()>& submit) {
        GryRenderQueue& queue = *m_root->GetRenderQueue();
        Device().BeginFrame();
        Device().Clear();
        submit();
        queue.Sort();
        queue.Flush();
        queue.Clear();
        auto capture = Device().CaptureFrameBuffer();
        Device().EndFrame();
        return capture;
    }

private:
    NuvApplicationParameters m_parameters;
    NuvEGLSurfacelessView m_surface;
    std::unique_ptr<GryContext> m_root;
};

// Pixel (x, y) of a bottom-up RGBA capture, y counted from the bottom.
inline const uint8_t* PixelAt(const GryBufferCaptureOGLES& capture, int x, int y) {
    return capture.GetData() + (size_t(y) * size_t(capture.GetWidth()) + size_t(x)) * 4;
}

inline void ExpectPixelNear(const GryBufferCaptureOGLES& capture, int x, int y, int r, int g, int b,
                            int tolerance = 8) {
    const uint8_t* p = PixelAt(capture, x, y);
    EXPECT_NEAR(p[0], r, tolerance) << "red at " << x << "," << y;
    EXPECT_NEAR(p[1], g, tolerance) << "green at " << x << "," << y;
    EXPECT_NEAR(p[2], b, tolerance) << "blue at " << x << "," << y;
}

}  // namespace zovtest
