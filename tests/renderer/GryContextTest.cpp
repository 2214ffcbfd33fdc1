// The renderer root, its frame and frame buffer on a headless GL surface.
#include <gtest/gtest.h>

#include "GryGLView.h"
#include "GryRenderQueue.h"
#include "HeadlessRenderer.h"
#include "ZovLogCapture.h"

using zovtest::HeadlessRenderer;

TEST(GryContext, OneRootAtATimeAndNoInstanceAfterIt) {
    // Declared ahead of the renderer's scope so that it outlives the renderer and catches the
    // shutdown line.
    zovtest::LogCapture log;
    {
        HeadlessRenderer renderer;
        EXPECT_EQ(GryContext::GetInstance(), &renderer.Root());
        ASSERT_NE(renderer.Root().GetRenderQueue(), nullptr);
        EXPECT_NE(renderer.Root().GetResourceManager(), nullptr);
        EXPECT_NE(renderer.Root().GetEnvironment(), nullptr);
        EXPECT_TRUE(renderer.Device().IsInitialised());

        // A second root built while the first lives gets no device, queue or resource manager and
        // does not take over the instance. Being declared later, it is also destroyed before the
        // renderer.
        GryContext second;
        EXPECT_EQ(second.GetRenderInterface(), nullptr);
        EXPECT_EQ(second.GetRenderQueue(), nullptr);
        EXPECT_EQ(second.GetResourceManager(), nullptr);
        EXPECT_EQ(GryContext::GetInstance(), &renderer.Root());
    }
    EXPECT_EQ(GryContext::GetInstance(), nullptr);
    EXPECT_TRUE(log.Has(" gles2_0 Renderer initialised"));
    EXPECT_TRUE(log.Has("GPU Type set to Tile Based Deferred"));
    EXPECT_TRUE(log.Has("Checking for OpenGLES2 extension 'GL_OES_packed_depth_stencil'.. [Yes]"));
    EXPECT_TRUE(log.Has("Checking for OpenGLES2 extension 'GL_IMG_texture_compression_pvrtc'.. [No]"));
    // llvmpipe is Mesa's software rasteriser. This line and the extension answers above depend on
    // the driver the tests run on.
    EXPECT_TRUE(log.Contains("llvmpipe"));
    EXPECT_TRUE(log.Has(" gles2_0 Renderer shutdown"));
}

TEST(GryContext, FrameClearsToGreyAndCapturesTheWholeFrame) {
    HeadlessRenderer renderer;
    EXPECT_EQ(renderer.Parameters().m_framebufferWidth, 1136);
    EXPECT_EQ(renderer.Parameters().m_framebufferHeight, 640);
    auto capture = renderer.ClearedFrame();
    ASSERT_TRUE(capture);
    // 1136 x 640 pixels at 4 bytes each make 2908160 bytes. The pixels read below are the first,
    // the middle and the last of that frame.
    EXPECT_EQ(capture->GetDataSize(), 2908160u);
    EXPECT_EQ(capture->GetWidth(), 1136);
    EXPECT_EQ(capture->GetHeight(), 640);
    EXPECT_EQ(capture->GetBitsPerPixel(), 32);
    // 0.5 grey through RGB565 reads back as (132, 130, 132).
    for (auto [x, y] : {std::pair{0, 0}, std::pair{568, 320}, std::pair{1135, 639}})
        zovtest::ExpectPixelNear(*capture, x, y, 128, 128, 128);
    EXPECT_EQ(renderer.Surface().GetPresentCount(), 1);
}

TEST(GryContext, FrameBufferIsRebuiltOnLayoutAndAroundSuspend) {
    HeadlessRenderer renderer;
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);

    // The size is set first because the layout notice is what makes the renderer read it. One
    // delete for one generate shows that the old frame buffer is not left behind.
    renderer.Surface().SetDrawableSize(640, 480);
    renderer.Surface().NotifyLayout();
    EXPECT_EQ(calls.Count("glDeleteFramebuffers"), 1);
    EXPECT_EQ(calls.Count("glGenFramebuffers"), 1);
    EXPECT_EQ(renderer.Parameters().m_framebufferWidth, 640);
    EXPECT_EQ(renderer.Parameters().m_framebufferHeight, 480);
    auto capture = renderer.ClearedFrame();
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->GetDataSize(), 640u * 480u * 4u);

    // Suspend deletes the frame buffer and both renderbuffers; a capture then
    // has nothing to read. Resume builds them again before the next frame.
    calls.Reset();
    // Firing the platform events by hand runs the suspend and resume handlers without an
    // application life cycle. Between the two the frame buffer name is 0.
    NuvPlatformEvents::Get()->OnEnterBackground.Fire(NuvPlatform::Graphics());
    EXPECT_EQ(GetFrameBufferName(), 0u);
    EXPECT_EQ(calls.Count("glDeleteRenderbuffers"), 2);
    EXPECT_FALSE(renderer.Device().CaptureFrameBuffer());
    NuvPlatformEvents::Get()->OnEnterForeground.Fire(NuvPlatform::Graphics());
    EXPECT_NE(GetFrameBufferName(), 0u);
    capture = renderer.ClearedFrame();
    ASSERT_TRUE(capture);
    zovtest::ExpectPixelNear(*capture, 10, 10, 128, 128, 128);
}

TEST(GryContext, ContentScaleOverrideAboveMinusOneReplacesTheNativeScale) {
    for (auto [override, expected] : {std::pair{-1.0f, 1.0f}, std::pair{2.0f, 2.0f}}) {
        NuvApplicationParameters parameters;
        // Nothing hands these parameters to the root, so they must be filled in before it is
        // built. -1 keeps the surface's own scale of 1, while 2 replaces it.
        parameters.m_contentScaleOverride = override;
        NuvEGLSurfacelessView surface(64, 64);
        // The surface has to be the main one before the root starts. The inner scope then ends the
        // root before the surface is withdrawn.
        NuvGLSurface::SetMain(&surface);
        {
            GryContext root;
            EXPECT_FLOAT_EQ(surface.GetContentScale(), expected) << override;
        }
        NuvGLSurface::SetMain(nullptr);
    }
}

TEST(GryContext, PresentDiscardsDepthAndStencil) {
    HeadlessRenderer renderer;
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    renderer.Device().BeginFrame();
    renderer.Device().EndFrame();
    ASSERT_TRUE(GryGL::HasDiscardFramebuffer());
    ASSERT_EQ(calls.Count("glDiscardFramebufferEXT"), 1);
    for (const GryGL::Call& call : calls.GetCalls()) {
        if (std::string(call.name) != "glDiscardFramebufferEXT") continue;
        // The arguments are the target, the number of attachments and the attachments: two are
        // dropped, the first being depth. A tile-based GPU need not write discarded contents back
        // to memory.
        EXPECT_EQ(call.args[1], 2);
        EXPECT_EQ(call.args[2], GL_DEPTH_ATTACHMENT);
    }
}

TEST(GryContext, DefaultQueueKeysFollowTheGpuType) {
    HeadlessRenderer renderer;
    EXPECT_TRUE(renderer.Device().IsTileBasedDeferred());
    // Encoders are plain functions, so comparing addresses tells which one the queue took for the
    // GPU type asserted above.
    EXPECT_EQ(renderer.Root().GetRenderQueue()->GetEncode(), &GryEncodeTileBasedKey);
}
