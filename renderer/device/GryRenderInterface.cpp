/*
 * Stores the device settings common to backends and draws single meshes through one reusable
 * renderable; the setters here make no device calls, and a subclass passes the values on.
 */
#include "GryRenderInterface.h"

#include "GryDrawContext.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryRenderable.h"

// Defined here because unique_ptr needs the complete GryRenderable, which the header only
// forward-declares.
GryRenderInterface::GryRenderInterface() : m_immediate(std::make_unique<GryRenderable>()) {}

void GryRenderInterface::DrawImmediate(const std::shared_ptr<GryMesh>& mesh,
                                       const std::shared_ptr<GryMaterial>& material, const float* world) {
    GryDrawContext context(this);
    // The renderable is shared by successive calls, so mesh, material and matrix are all replaced
    // before the context sees it.
    m_immediate->SetMesh(mesh);
    GryRenderable::SetMaterial(m_immediate.get(), material);
    m_immediate->m_worldMatrix = world;
    context.SetRenderable(m_immediate.get());
    if (context.SetMaterial(material, m_camera)) {
        context.BindVertexStreams();
        context.Draw();
    }
}

GryRenderInterface::~GryRenderInterface() {
    // Releases the renderable before the default states; member order alone would destroy it after
    // them.
    m_immediate.reset();
    m_defaultDepthStencil.reset();
    m_defaultBlend.reset();
    m_defaultRasterizer.reset();
}

void GryRenderInterface::SetClearColour(float r, float g, float b, float a) {
    m_clearColour[0] = r;
    m_clearColour[1] = g;
    m_clearColour[2] = b;
    m_clearColour[3] = a;
}

void GryRenderInterface::SetClearDepth(float depth) {
    m_clearDepth = depth;
}

void GryRenderInterface::SetClearStencil(int32_t value) {
    m_clearStencil = value;
}

void GryRenderInterface::SetColourWriteMask(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    m_colourWriteMask[0] = r;
    m_colourWriteMask[1] = g;
    m_colourWriteMask[2] = b;
    m_colourWriteMask[3] = a;
}

void GryRenderInterface::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
}
