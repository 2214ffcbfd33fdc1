// The renderer side of NuvUIImage: its render data, material choice,
// texture-coordinate transform, pixel snapping and submission.

#include <cstring>

#include "GryDataType.h"
#include "GryDefaultMaterials.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryRenderable.h"
#include "GryShaderOGLES2.h"
#include "GryTextureSampler.h"
#include "NuvTextureResource.h"
#include "NuvUIImage.h"
#include "NuvUIRenderData.h"

namespace {

// The unit quad every image draws; empty while no image exists.
std::shared_ptr<GryMesh>& SharedQuad() {
    // A function-local static is built on the first call, so the holder exists whichever image
    // asks first. It hands out a reference, which lets callers fill or reset the holder itself.
    static std::shared_ptr<GryMesh> s_quad;
    return s_quad;
}

// Returns null if the mesh cannot be made. A mesh whose buffer is missing or will not lock is
// still returned, with its vertices unwritten.
std::shared_ptr<GryMesh> CreateQuad(int heap) {
    std::shared_ptr<GryMesh> quad = NuvUIRender::CreateMesh(heap, 4);
    if (!quad) return quad;
    quad->m_primitiveType = GryMesh::PRIMITIVE_TRIANGLE_STRIP;
    quad->m_primitiveCount = 2;
    // The order is the strip's: vertices 0, 1, 2 make one triangle and 1, 2, 3 the other, so
    // swapping two rows would break the square. Texture bytes 0 and 255 read as 0.0 and 1.0, since
    // the stream is normalised.
    const NuvUIVertex vertices[4] = {
        {0, 0, 0, 0, 0, {}}, {0, 1, 0, 0, 255, {}}, {1, 0, 0, 255, 0, {}}, {1, 1, 0, 255, 255, {}}};
    GryBufferOGLES* buffer = quad->m_streams.empty() ? nullptr : quad->m_streams[0]->buffer.get();
    if (void* p = buffer ? buffer->Lock(1, 0, 0) : nullptr) {
        std::memcpy(p, vertices, sizeof vertices);
        buffer->Unlock(1);
    }
    return quad;
}

}  // namespace

// The record is owned through the raw pointer m_renderData, so a second call needs
// ShutdownRenderData first. If the quad could not be made, the holder stays null and the next
// image tries again.
void NuvUIImage::InitialiseRenderData(int heap) {
    auto* data = new NuvUIImageRenderData();
    if (!SharedQuad()) SharedQuad() = CreateQuad(heap);
    data->mesh = SharedQuad();
    data->heap = heap;
    data->renderable = std::make_unique<GryRenderable>();
    data->renderable->SetMesh(data->mesh);
    data->renderable->m_worldMatrix = data->worldMatrix;
    m_renderData = data;
}

void NuvUIImage::ShutdownRenderData() {
    // The record holds a reference to the quad, so it must go before the count is read: a count of
    // 1 then means that only the static holder is left.
    delete m_renderData;
    m_renderData = nullptr;
    // The last image lets the quad go; the next one makes it again.
    if (SharedQuad() && SharedQuad().use_count() == 1) SharedQuad().reset();
}

void NuvUIImage::SetRenderDataDirty() {
    if (m_renderData) m_renderData->textureCoordinatesDirty = true;
}

void NuvUIImage::UpdateColour() {
    // The base class works out the final colour first; multiplying by alpha has to come after it,
    // or the base result would overwrite it. The flag makes PrepareForRender pass the colour to
    // the material.
    NuvUINode::UpdateColour();
    if (m_texture && m_texture->HasPremultipliedAlpha()) PremultiplyFinalColour();
    if (m_renderData) m_renderData->colourDirty = true;
}

void NuvUIImage::UpdateWorldTransform() {
    NuvUINode::UpdateWorldTransform();
    if (m_renderData) m_renderData->transformDirty = true;
}

// Needs InitialiseRenderData to have run, as m_renderData is used unchecked. It settles material,
// sampler and blend at once, but leaves colour and texture transform to the dirty flags that
// PrepareForRender reads.
void NuvUIImage::UpdateMaterial() {
    NuvUIImageRenderData& data = *m_renderData;
    const NuvUIRender::MaskType type = NuvUIRender::ReadMaskType(*this);
    // Holding the old material keeps its address from being reused, so the pointer comparison
    // below detects a change reliably.
    const std::shared_ptr<GryMaterial> previous = data.material;
    if (m_texture) {
        // A textured material stays once chosen; the untextured fallback of
        // an image that had no texture yet gives way to one.
        if (!data.material || !data.texturedMaterial) {
            data.material = NuvUIRender::TexturedMaterial(type);
            data.texturedMaterial = true;
        }
        data.sampler = NuvUIRender::MakeSampler(*m_texture);
        // A new sampler clamps: the repetitions set its wraps again.
        data.textureCoordinatesDirty = true;
    } else {
        data.material = CreateDefaultUntexturedMaterial(0, 1, 0);
        data.texturedMaterial = false;
        data.sampler.reset();
    }
    // Handles are looked up on one material, so a different one needs its own. It has also
    // received none of this image's values yet, hence all three flags.
    if (data.material != previous && data.material) {
        data.baseMapTransformHandle = data.material->GetParameterHandle("BaseMapTransform");
        data.colourHandle = data.material->GetParameterHandle("colour");
        data.baseMapHandle = data.material->GetParameterHandle("BaseMap");
        data.materialDirty = true;
        data.textureCoordinatesDirty = true;
        data.colourDirty = true;
    }
    if (!data.material) return;
    // Done outside the block above because the sampler is new on every call with a texture, even
    // when the material stays.
    if (m_texture) data.material->SetSampler(data.baseMapHandle, data.sampler);
    data.opaque = NuvUIRender::DrawsOpaque(*this, m_texture);
    data.clearAtZeroAlpha = NuvUIRender::ApplyBlend(*data.material, *this, m_texture, type, data.opaque);
    data.plain = type == NuvUIRender::MASK_PLAIN;
    data.renderable->m_writesStencil = type == NuvUIRender::MASK_MASK || type == NuvUIRender::MASK_REVERSE;
    const NuvString& name = GetNodeName();
    data.renderable->m_name = GryHashedString(name.empty() ? "UnnamedUIImage" : name.c_str(), 1);
}

// The order matters: the material must exist before colour and texture transform can be set on it,
// and the world matrix must be current before the coverage test at the end. Each flag is cleared
// only once its value has been passed on, so without a material the colour and coordinates stay
// pending.
void NuvUIImage::PrepareForRender() {
    NuvUINode::PrepareForRender();
    NuvUIImageRenderData& data = *m_renderData;
    // Covers an image that has no texture and has not been given a material. An image with a
    // texture relies on UpdateMaterial having been called.
    if (!data.material && !m_texture) UpdateMaterial();
    if (data.colourDirty && data.material) {
        const NuvColour& c = GetFinalColour();
        const float colour[4] = {c.r, c.g, c.b, c.a};
        data.material->SetValue(data.colourHandle, colour);
        data.colourDirty = false;
        // A fade from or to full alpha turns blending on or off.
        const bool opaque = NuvUIRender::DrawsOpaque(*this, m_texture);
        // The result of ApplyBlend is not needed here: it depends on mask type, texture and blend
        // modes, not on the opaque argument.
        if (opaque != data.opaque && data.texturedMaterial) {
            data.opaque = opaque;
            NuvUIRender::ApplyBlend(*data.material, *this, m_texture, NuvUIRender::ReadMaskType(*this),
                                    opaque);
        }
    }
    if (data.textureCoordinatesDirty && data.material) {
        // The scissor values cut fractions off the texture's edges, and translation and
        // repetitions are measured in what remains. With 0.25 cut left and right, w is 0.5; with
        // no translation and one repetition, u runs from 0.25 to 0.75.
        const float w = 1.0f - (m_scissorTL.x + m_scissorBR.x);
        const float h = 1.0f - (m_scissorTL.y + m_scissorBR.y);
        const float uStart = m_scissorTL.x + w * m_translation.x;
        const float uEnd = uStart + w * m_repetitions.x;
        const float vStart = m_scissorBR.y + h * m_translation.y;
        const float vEnd = vStart + h * m_repetitions.y;
        float* t = data.textureTransform;
        // Flipping negates the scale and starts from the other end: for u from 0.25 to 0.75, scale
        // 0.5 and offset 0.25 become -0.5 and 0.75.
        t[0] = m_flipHorizontal ? uStart - uEnd : uEnd - uStart;
        t[6] = m_flipHorizontal ? uEnd : uStart;
        // Unflipped v runs against the quad's y: for v from 0.3 to 0.9 the scale is -0.6 and the
        // offset 0.9, so y 0 gets 0.9 and y 1 gets 0.3.
        t[4] = m_flipVertical ? vEnd - vStart : vStart - vEnd;
        t[7] = m_flipVertical ? vStart : vEnd;
        data.material->SetValue(data.baseMapTransformHandle, t);
        if (GryTextureSampler* sampler = data.sampler.get()) {
            // Exactly one repetition clamps; anything else repeats.
            sampler->m_wrapS = m_repetitions.x == 1.0f ? 1 : 0;
            sampler->ComputeHash();
            sampler->m_wrapT = m_repetitions.y == 1.0f ? 1 : 0;
            sampler->ComputeHash();
        }
        data.textureCoordinatesDirty = false;
    }
    if (data.transformDirty) {
        NuvUIRender::BuildWorldMatrix(data.worldMatrix, *this, m_allowSubPixel);
        // Replaces the depth that BuildWorldMatrix may have floored, so fractions of z survive. It
        // must therefore follow that call.
        data.worldMatrix[14] = GetAbsolutePosition().z + 1.0f;
        data.renderable->m_worldMatrix = data.worldMatrix;
        data.transformDirty = false;
    }
    if (data.materialDirty) {
        GryRenderable::SetMaterial(data.renderable.get(), data.material);
        data.materialDirty = false;
    }
    GryRenderable::SetSortOrder(GetRenderLayer(), data.renderable.get());
    // An opaque texture drawn plainly at full alpha with a blend that keeps
    // the source as it is hides everything under it.
    data.renderable->m_coversView = NuvUIRender::DrawsOpaque(*this, m_texture) && data.texturedMaterial &&
                                    data.plain && data.clearAtZeroAlpha &&
                                    NuvUIRender::QuadCoversScreen(data.worldMatrix);
}

// Answers from the last PrepareForRender, so changes made since then do not show until the next
// one.
bool NuvUIImage::CoversScreen() const {
    return m_renderData && m_renderData->renderable->m_coversView;
}

// Expects PrepareForRender to have brought the renderable up to date; nothing is refreshed here.
void NuvUIImage::Draw(NuvUIDrawArguments& arguments) {
    NuvUIRender::Submit(m_renderData->renderable.get(), *this, arguments, m_renderData->clearAtZeroAlpha);
}
