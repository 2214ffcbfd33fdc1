/*
 * Owns the renderer's single frame buffer and keeps its GL objects, size and surface in one shared
 * state. CreateGLContext has to succeed first: it stores the surface and hooks the platform and
 * layout events, whose handlers then destroy and rebuild the frame buffer. Each build ends by
 * publishing the size and firing the created event, and each teardown fires the destroyed event
 * before deleting anything. A surface that draws directly uses name 0, so a zero name alone does
 * not mean that there is no frame buffer.
 */
#include "GryGLView.h"

#include "GryGL.h"
#include "NuvApplicationParameters.h"
#include "NuvGLSurface.h"
#include "NuvLog.h"
#include "NuvPlatformEvents.h"

namespace {
// A name of 0 means the object is not held. With frameBuffer set and colour 0, the colour storage
// is the surface's texture; with direct set, all three names stay 0.
struct ViewState {
    NuvGLSurface* surface = nullptr;
    GLuint frameBuffer = 0;
    GLuint colour = 0;
    GLuint depthStencil = 0;
    int width = 0;
    int height = 0;
    // The renderer draws into the surface's own frame buffer (name 0).
    bool direct = false;
};
ViewState g_view;
GryFrameBufferEvents g_events;

// Records the frame buffer's size where the engine reads it and announces it.
void PublishFrameBuffer(int w, int h);

void OnGraphicsSuspended(const NuvPlatform::Graphics&) {
    DestroyFrameBuffer();
    // Blocks until GL has completed the commands issued so far, the deletions included, before the
    // handler returns.
    GryGL::Finish();
}

void OnGraphicsResumed(const NuvPlatform::Graphics&) {
    CreateFrameBuffer();
}

void OnLayout() {
    // Destroying comes first because CreateFrameBuffer overwrites the stored names, which would
    // leak the old objects. On the first layout nothing is held and the call returns early.
    DestroyFrameBuffer();
    CreateFrameBuffer();
}
}  // namespace

GryFrameBufferEvents& GetFrameBufferEvents() {
    return g_events;
}

uint32_t GetFrameBufferName() {
    return g_view.frameBuffer;
}

bool CreateGLContext() {
    NuvGLSurface* surface = NuvGLSurface::GetMain();
    if (!surface || !surface->CreateContext()) {
        NuvLogPrintf("Failed to create ES context");
        return false;
    }
    surface->MakeCurrent();
    // Needs the current context set just above, since the extension lookup asks GL.
    GryGL::LoadExtensions();
    if (NuvPlatformEvents* events = NuvPlatformEvents::Get()) {
        events->OnEnterBackground.AddFunction(&OnGraphicsSuspended);
        events->OnEnterForeground.AddFunction(&OnGraphicsResumed);
    }
    float scale = surface->GetNativeScale();
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    // Any override above -1 replaces the native scale: 2.0 gives 2.0, while -1 keeps the surface's
    // own value.
    if (parameters && parameters->m_contentScaleOverride > -1.0f) scale = parameters->m_contentScaleOverride;
    surface->SetContentScale(scale);
    // Must be stored before OnLayout runs below, because CreateFrameBuffer does nothing while the
    // surface is null.
    g_view.surface = surface;
    surface->OnLayout.AddFunction(&OnLayout);
    // Installing the view lays it out for the first time.
    OnLayout();
    return true;
}

void CreateFrameBuffer() {
    if (!g_view.surface) return;
    int width = 0, height = 0;
    g_view.surface->GetDrawableSize(width, height);
    g_view.direct = g_view.surface->DrawsDirectly();
    if (g_view.direct) {
        // No objects are generated on this path, so frameBuffer stays 0 and the events carry 0 as
        // the name.
        GryGL::BindFramebuffer(GL_FRAMEBUFFER, 0);
        GryGL::Viewport(0, 0, width, height);
        PublishFrameBuffer(width, height);
        return;
    }
    GryGL::GenFramebuffers(1, &g_view.frameBuffer);
    // A surface that shows frames gives the colour storage (a texture it draws
    // into the window); otherwise it is a renderbuffer of the drawable's size.
    GLint w = width, h = height;
    const GLuint colourTexture = g_view.surface->CreateColourTexture(width, height);
    if (!colourTexture) {
        GryGL::GenRenderbuffers(1, &g_view.colour);
        GryGL::BindRenderbuffer(GL_RENDERBUFFER, g_view.colour);
        GryGL::RenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, width, height);
        // GL is asked for the size it really allocated, so that the depth-stencil storage, the
        // viewport and the published size match the colour. ES 2.0 requires all attachments of a
        // complete frame buffer to have the same dimensions.
        GryGL::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
        GryGL::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    }

    GryGL::GenRenderbuffers(1, &g_view.depthStencil);
    GryGL::BindRenderbuffer(GL_RENDERBUFFER, g_view.depthStencil);
    GryGL::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, w, h);

    GryGL::BindFramebuffer(GL_FRAMEBUFFER, g_view.frameBuffer);
    if (colourTexture)
        GryGL::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
    else
        GryGL::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g_view.colour);
    // ES 2.0 has no combined attachment point, so the one packed renderbuffer is attached twice,
    // as depth and as stencil.
    GryGL::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g_view.depthStencil);
    GryGL::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   g_view.depthStencil);
    GryGL::Viewport(0, 0, w, h);
    // An incomplete frame buffer is only logged; its size is still published and the created event
    // still fires.
    if (GryGL::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        NuvLogPrintf("Failed to make complete framebuffer object");
    PublishFrameBuffer(w, h);
}

namespace {
// The size is stored in both places before the event fires, so a handler of created already reads
// the new values.
void PublishFrameBuffer(int w, int h) {
    g_view.width = w;
    g_view.height = h;
    if (NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal()) {
        parameters->m_framebufferWidth = w;
        parameters->m_framebufferHeight = h;
    }
    NuvLog(LOGCHANNEL_GFX, LOGTYPE_INFO, "Frame buffer %u: %dx%d", unsigned(g_view.frameBuffer), int(w),
           int(h));
    g_events.created.Fire(g_view.frameBuffer);
}
}  // namespace

void DestroyFrameBuffer() {
    // The direct flag is part of the test because that mode holds no names; without it the
    // destroyed event would be missed and the flag never cleared.
    if (!g_view.frameBuffer && !g_view.colour && !g_view.depthStencil && !g_view.direct) return;
    // Fires while the objects still exist, so handlers can use the name one last time.
    g_events.destroyed.Fire(g_view.frameBuffer);
    if (g_view.colour) GryGL::DeleteRenderbuffers(1, &g_view.colour);
    if (g_view.depthStencil) GryGL::DeleteRenderbuffers(1, &g_view.depthStencil);
    if (g_view.frameBuffer) GryGL::DeleteFramebuffers(1, &g_view.frameBuffer);
    // Clearing the names makes a second call return at once, without firing the event again.
    g_view.colour = g_view.depthStencil = g_view.frameBuffer = 0;
    g_view.width = g_view.height = 0;
    g_view.direct = false;
    if (g_view.surface) g_view.surface->ReleaseColourTexture();
}

void BindFrameBuffer() {
    if (g_view.surface) g_view.surface->MakeCurrent();
    GryGL::BindFramebuffer(GL_FRAMEBUFFER, g_view.frameBuffer);
    GryGL::BindRenderbuffer(GL_RENDERBUFFER, g_view.colour);
    g_events.bound.Fire(g_view.frameBuffer);
}

void PresentFrameBuffer() {
    bool discardDepth = true;
    // Handlers get the flag by reference and can set it to false to keep the depth contents; the
    // stencil is discarded either way.
    g_events.beforePresent.Fire(g_view.frameBuffer, discardDepth);
    // Bound again after the handlers, which may have bound another frame buffer, since the discard
    // acts on the one currently bound.
    GryGL::BindFramebuffer(GL_FRAMEBUFFER, g_view.frameBuffer);
    // The default frame buffer names its attachments apart.
    const GLenum depth = g_view.direct ? GL_DEPTH_EXT : GL_DEPTH_ATTACHMENT;
    const GLenum stencil = g_view.direct ? GL_STENCIL_EXT : GL_STENCIL_ATTACHMENT;
    if (discardDepth) {
        const GLenum attachments[] = {depth, stencil};
        GryGL::DiscardFramebuffer(GL_FRAMEBUFFER, 2, attachments);
    } else {
        const GLenum attachments[] = {stencil};
        GryGL::DiscardFramebuffer(GL_FRAMEBUFFER, 1, attachments);
    }
    GryGL::BindRenderbuffer(GL_RENDERBUFFER, g_view.colour);
    if (g_view.surface) g_view.surface->PresentFrame(g_view.frameBuffer, g_view.width, g_view.height);
}

// Leaves the colour renderbuffer bound as a side effect. Gives 0 by 0 when there is no frame
// buffer.
void GetFrameBufferSize(int& width, int& height) {
    GryGL::BindRenderbuffer(GL_RENDERBUFFER, g_view.colour);
    GLint w = 0, h = 0;
    if (g_view.colour) {
        GryGL::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
        GryGL::GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    } else if (g_view.frameBuffer || g_view.direct) {
        // The colour is the surface's texture or its own, at the recorded size.
        w = g_view.width;
        h = g_view.height;
    }
    width = w;
    height = h;
}

// Removes the same handlers that CreateGLContext added, so later layouts and suspends no longer
// reach this view. With the surface null at the end, CreateFrameBuffer does nothing until a
// context is created again.
void ReleaseGLContext() {
    if (g_view.surface) {
        if (NuvPlatformEvents* events = NuvPlatformEvents::Get()) {
            events->OnEnterBackground.RemoveFunction(&OnGraphicsSuspended);
            events->OnEnterForeground.RemoveFunction(&OnGraphicsResumed);
        }
        g_view.surface->OnLayout.RemoveFunction(&OnLayout);
        g_view.surface->MakeCurrent();
        g_view.surface->ReleaseContext();
    }
    DestroyFrameBuffer();
    g_view.surface = nullptr;
}
