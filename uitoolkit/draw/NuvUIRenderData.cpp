/*
 * Turns a UI node's properties into renderer state and queues its draw. The mask type read from
 * the node picks the material and also steers the blend. ApplyBlend reports whether the node
 * vanishes at zero alpha; callers keep that answer and pass it to Submit, which uses it to skip
 * draws. BuildWorldMatrix places the unit geometry, and QuadCoversScreen reads the same matrix
 * layout to tell whether a quad fills the frame buffer. The functions keep no state of their own
 * between calls.
 */
#include "NuvUIRenderData.h"

#include <algorithm>
#include <cmath>

#include "GryContext.h"
#include "GryDefaultMaterials.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryShaderOGLES2.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryRenderQueue.h"
#include "GryRenderable.h"
#include "GryResourceManager.h"
#include "GryTextureResourceLoader.h"
#include "GryTextureOGLES2.h"
#include "GryTextureSampler.h"
#include "NuvAny.h"
#include "NuvApplicationParameters.h"
#include "NuvTextureResource.h"
#include "NuvUINode.h"

namespace NuvUIRender {

// No vertex data is given, so the caller must fill the buffer through its lock. Returns null if
// the mesh cannot be made.
std::shared_ptr<GryMesh> CreateMesh(int heap, uint32_t vertexCount) {
    constexpr uint32_t kFloat3 = 2;
    constexpr uint32_t kUChar2N = 45;
    std::shared_ptr<GryMesh> mesh = GryMesh::Create("UIMesh", heap);
    if (mesh)
        GryMesh::AddInterleavedStreams(
            *mesh, {{GRY_VERTEX_POSITION, kFloat3, 0}, {GRY_VERTEX_TEXCOORD, kUChar2N, 0}}, vertexCount, 2,
            nullptr);
    return mesh;
}

MaskType ReadMaskType(const NuvUINode& node) {
    const NuvAny* property = node.GetProperty("mask_type");
    // A missing property and one that holds something other than a string both end up as
    // MASK_PLAIN, as does an unknown word further down.
    const NuvString* text = property ? property->Get<NuvString>() : nullptr;
    if (!text) return MASK_PLAIN;
    if (*text == "mask") return MASK_MASK;
    if (*text == "reverse_mask") return MASK_REVERSE;
    if (*text == "masked") return MASK_MASKED;
    return MASK_PLAIN;
}

std::shared_ptr<GryMaterial> TexturedMaterial(MaskType type) {
    switch (type) {
        case MASK_MASK:
            return CreateMaskMaterial();
        case MASK_REVERSE:
            return CreateReverseMaskMaterial();
        // Plain and masked nodes share one kind of material; the second argument is 1 only for
        // masked ones.
        default:
            return CreateDefaultTexturedMaterial(0, type == MASK_MASKED ? 1 : 0);
    }
}

// Returns an empty pointer when the context, its resource manager or the loader is missing, or
// when loading fails, so callers must be ready to hold no sampler.
std::shared_ptr<GryTextureSampler> MakeSampler(const NuvTextureResource& resource) {
    GryContext* root = GryContext::GetInstance();
    GryResourceManager* manager = root ? root->GetResourceManager() : nullptr;
    auto* loader = manager ? manager->GetTextureSamplerLoader() : nullptr;
    if (!loader) return {};
    GryTextureSamplerDesc desc;
    desc.resourceName = resource.GetName();
    std::shared_ptr<GryTextureSampler> sampler(loader->Load(desc));
    if (!sampler) return sampler;
    // The texture the resource holds is the one to draw, even when the
    // renderer knows none (or another) under the resource's name, as for a
    // texture made from pixels in memory.
    if (resource.GetTexture() && sampler->GetTexture() != resource.GetTexture())
        sampler->SetTexture(resource.GetTexture());
    sampler->m_wrapS = 1;
    sampler->m_wrapT = 1;
    // Comes after the wraps are set, so that the hash describes the sampler as it is returned.
    sampler->ComputeHash();
    return sampler;
}

bool DrawsOpaque(const NuvUINode& node, const NuvTextureResource* texture) {
    const GryTextureOGLES2* pixels = texture ? texture->GetTexture().get() : nullptr;
    // No texture, or a resource without pixels yet, counts as not opaque, which keeps blending on.
    return pixels && pixels->GetDesc().IsOpaque() && node.GetFinalColour().a >= 1.0f;
}

bool ApplyBlend(GryMaterial& material, const NuvUINode& node, const NuvTextureResource* texture,
                MaskType type, bool opaque) {
    // The material's blend is left untouched here. Returning false also stops Submit from dropping
    // a mask at alpha 0, so its stencil is still written.
    if (type == MASK_MASK || type == MASK_REVERSE || !texture) return false;
    if (node.GetColourMode() == NuvUITypes::COLOUR_PARENT_REPLACE) return false;
    GryBlendState blend;
    bool clearAtZeroAlpha = true;
    if (texture->HasPremultipliedAlpha()) {
        blend.SetTarget0Symmetric(1, GRY_BLEND_ONE, GRY_BLEND_ONE_MINUS_SRC_ALPHA, GRY_BLEND_OP_ADD);
    } else {
        blend.SetAlphaBlending();
        const NuvUITypes::BlendMode source = node.GetSourceBlendMode();
        const NuvUITypes::BlendMode dest = node.GetDestBlendMode();
        // The UI's modes 0 to 14 are the renderer's blend factors.
        if (source != NuvUITypes::BLEND_PARENT_OR_DEFAULT && dest != NuvUITypes::BLEND_PARENT_OR_DEFAULT) {
            // Reached only when both modes are set; one alone leaves standard alpha blending in
            // place. The same factor pair serves colour and alpha.
            blend.SetTarget0(1, int32_t(source), int32_t(dest), int32_t(source), int32_t(dest),
                             GRY_BLEND_OP_ADD, GRY_BLEND_OP_ADD);
            // With this pair, alpha 0 gives source x 0 + destination x 1, which is the old pixel.
            // Any other explicit pair is reported as false and gets drawn even at alpha 0.
            clearAtZeroAlpha =
                int32_t(source) == GRY_BLEND_SRC_ALPHA && int32_t(dest) == GRY_BLEND_ONE_MINUS_SRC_ALPHA;
        }
    }
    // Full alpha is not enough by itself: a blend that adds to the picture, for instance, still
    // needs the destination, so other pairs keep their blend state.
    if (opaque && clearAtZeroAlpha) {
        material.SetBlendState(GryBlendState());
        material.SetBucket(GryMaterial::BUCKET_BLENDED);
        return true;
    }
    material.SetBlendState(blend);
    return clearAtZeroAlpha;
}

void BuildWorldMatrix(float out[16], NuvUINode& node, bool subPixel) {
    NuvMatrix4 world = node.GetWorldTransform();
    // Elements 12 to 14 are the translation. Flooring goes downwards, so 10.7 becomes 10 and -0.5
    // becomes -1; the size is not rounded.
    if (!subPixel)
        for (int k = 12; k < 15; ++k) world.m[k] = std::floor(world.m[k]);
    const NuvVector3& size = node.GetDimensions();
    NuvMatrix4 m;
    NuvMatrix4::Multiply(m, NuvMatrix4::Scale(size.x, size.y, 1.0f), world);
    for (int k = 0; k < 16; ++k) out[k] = m.m[k];
}

void Submit(GryRenderable* renderable, const NuvUINode& node, NuvUIDrawArguments& arguments,
            bool clearAtZeroAlpha) {
    GryContext* root = GryContext::GetInstance();
    // Only an alpha of exactly 0 is skipped; the faintest visible node is still submitted.
    const bool drawsNothing = clearAtZeroAlpha && node.GetFinalColour().a == 0.0f;
    if (root && root->GetRenderQueue() && renderable && !drawsNothing) {
        GryRenderInterfaceOGLES2* device = root->GetRenderInterface();
        root->GetRenderQueue()->SubmitWithOrder(renderable, device, device ? device->GetCamera() : nullptr,
                                                node.GetRenderLayer(), arguments.m_order);
    }
    // Counted down even when nothing was submitted, so the sub-orders of the nodes drawn next do
    // not shift when this one fades out.
    --arguments.m_order;
}

bool QuadCoversScreen(const float m[16]) {
    // These elements are non-zero when the quad is rotated or skewed. A quarter turn is refused
    // too, even if the quad would fill the screen.
    if (m[1] != 0.0f || m[4] != 0.0f) return false;
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    if (!parameters) return false;
    // The world matrix is in frame buffer pixels (the UI camera's extents),
    // not in the virtual screen's units, which the UI scale stretches. A
    // quad covers a pixel when it covers the pixel's centre: one sized from
    // the virtual screen may end a fraction of a pixel short of the edge.
    const float width = float(parameters->m_framebufferWidth),
                height = float(parameters->m_framebufferHeight);
    // A negative scale runs the quad backwards: m[12] = 1920 with m[0] = -1920 still spans 0 to
    // 1920.
    const float left = std::min(m[12], m[12] + m[0]), right = std::max(m[12], m[12] + m[0]);
    const float top = std::min(m[13], m[13] + m[5]), bottom = std::max(m[13], m[13] + m[5]);
    // At a width of 1920, a quad from 0.4 to 1919.6 passes, while one starting at exactly 0.5 does
    // not.
    return left < 0.5f && right > width - 0.5f && top < 0.5f && bottom > height - 0.5f;
}

}  // namespace NuvUIRender
