// The renderer side of NuvUINineGrid: its own 54-vertex mesh, rebuilt after
// dimension updates, and a draw that re-applies transform, colour and
// material every time.

#include <cmath>
#include <cstring>

#include "GryDefaultMaterials.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryRenderable.h"
#include "GryShaderOGLES2.h"
#include "GryTextureSampler.h"
#include "NuvTextureResource.h"
#include "NuvUINineGrid.h"
#include "NuvUIRenderData.h"

namespace {
// The nine-grid writes its final texture coordinates into the vertices, so the material's
// transform has to leave them alone.
const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Truncates rather than rounds: 0.5 gives 127.5 and is stored as 127. The value must lie between 0
// and 1, because converting a float beyond the byte's range is undefined.
uint8_t CoordinateByte(float value) {
    return uint8_t(value * 255.0f);
}

// a / b, 0 for an empty side.
float Ratio(float a, float b) {
    // A node with no width or height would otherwise divide by zero and put infinities or NaNs
    // into the vertices.
    return b != 0.0f ? a / b : 0.0f;
}
}  // namespace

// The mesh cannot be shared as the images' quad is, since its vertices depend on this node's
// borders and size. Mesh and material may each be null, and Draw checks for both before writing to
// them.
void NuvUINineGrid::InitialiseRenderData(int heap) {
    auto* data = new NuvUINineGridRenderData();
    data->mesh = NuvUIRender::CreateMesh(heap, NuvUINineGridRenderData::kVertexCount);
    if (data->mesh) {
        data->mesh->m_primitiveType = GryMesh::PRIMITIVE_TRIANGLES;
        // Nine cells of two triangles each; at three vertices per triangle that is the 54 of
        // kVertexCount.
        data->mesh->m_primitiveCount = 18;
    }
    data->material = CreateDefaultUntexturedMaterial(0, 1, 0);
    if (data->material) {
        data->material->SetValue(data->material->GetParameterHandle("BaseMapTransform"), kIdentity3);
        data->colourHandle = data->material->GetParameterHandle("colour");
        data->baseMapHandle = data->material->GetParameterHandle("BaseMap");
    }
    data->heap = heap;
    data->geometryDirty = true;
    data->renderable = std::make_unique<GryRenderable>();
    // Nine-grids that draw alike draw as one where the queue finds them in a
    // run (see GryRenderable::m_mergeable).
    data->renderable->m_mergeable = true;
    GryRenderable::SetMaterial(data->renderable.get(), data->material);
    m_renderData = data;
}

void NuvUINineGrid::ShutdownRenderData() {
    delete m_renderData;
    m_renderData = nullptr;
}

void NuvUINineGrid::UpdateDimensions(NuvUIInheritRegistry* registry) {
    NuvUINode::UpdateDimensions(registry);
    // Borders are stored as fractions of the node's size, so a new size moves the inner cuts even
    // though the world matrix does the scaling.
    if (m_renderData) m_renderData->geometryDirty = true;
}

void NuvUINineGrid::UpdateMaterial() {
    NuvUINineGridRenderData& data = *m_renderData;
    // The vertices depend on whether there is a texture: written again at
    // the next draw.
    data.geometryDirty = true;
    const NuvUIRender::MaskType type = NuvUIRender::ReadMaskType(*this);
    if (m_texture) {
        // This is a new material on each call, so the transform, the sampler and the handles below
        // have to be set again every time.
        data.material = NuvUIRender::TexturedMaterial(type);
        data.sampler = NuvUIRender::MakeSampler(*m_texture);
    } else {
        data.sampler.reset();
    }
    if (!data.material) return;
    data.baseMapHandle = data.material->GetParameterHandle("BaseMap");
    data.material->SetSampler(data.baseMapHandle, data.sampler);
    // The opaque argument keeps its default of false, so a nine-grid stays blended even with an
    // opaque texture at full alpha.
    data.clearAtZeroAlpha = NuvUIRender::ApplyBlend(*data.material, *this, m_texture, type);
    data.renderable->m_writesStencil = type == NuvUIRender::MASK_MASK || type == NuvUIRender::MASK_REVERSE;
    data.material->SetValue(data.material->GetParameterHandle("BaseMapTransform"), kIdentity3);
    data.colourHandle = data.material->GetParameterHandle("colour");
    data.renderable->m_name = GryHashedString(GetNodeName().c_str(), 1);
}

void NuvUINineGrid::Draw(NuvUIDrawArguments& arguments) {
    NuvUINineGridRenderData& data = *m_renderData;
    GryBufferOGLES* buffer =
        data.mesh && !data.mesh->m_streams.empty() ? data.mesh->m_streams[0]->buffer.get() : nullptr;
    // The flag is cleared only after a successful lock, so if the buffer gives no memory the
    // vertices are tried again at the next draw.
    if (data.geometryDirty && buffer) {
        if (auto* v = static_cast<NuvUIVertex*>(buffer->Lock(1, 0, 0))) {
            const float z = GetAbsolutePosition().z + 1.0f;
            std::memset(v, 0, sizeof(NuvUIVertex) * NuvUINineGridRenderData::kVertexCount);
            if (m_texture) {
                const NuvVector3& size = GetDimensions();
                // Cuts in the unit square, which the world matrix scales back to size. For width
                // 200 with borders of 20 and 50 they are 0, 0.1, 0.75 and 1, landing at 0, 20, 150
                // and 200, so the borders keep their widths while the middle stretches.
                const float xs[4] = {0.0f, Ratio(m_borderL, size.x), 1.0f - Ratio(m_borderR, size.x), 1.0f};
                const float ys[4] = {0.0f, Ratio(m_borderT, size.y), 1.0f - Ratio(m_borderB, size.y), 1.0f};
                float us[4] = {0.0f, m_texL, 1.0f - m_texR, 1.0f};
                // Only the texture coordinates are mirrored. The cuts in xs stay, so the left
                // column keeps the width of m_borderL and shows the texture's right-hand margin.
                if (m_flipHorizontal) {
                    us[0] = 1.0f;
                    us[1] = 1.0f - m_texR;
                    us[2] = m_texL;
                    us[3] = 0.0f;
                }
                // Unflipped v runs against y, as for images: the edge at ys[0] takes v 1 and the
                // one at ys[3] takes v 0.
                float vs[4] = {1.0f, 1.0f - m_texB, m_texT, 0.0f};
                if (m_flipVertical) {
                    vs[0] = 0.0f;
                    vs[1] = m_texT;
                    vs[2] = 1.0f - m_texB;
                    vs[3] = 1.0f;
                }
                // Two triangles per cell, columns outside, rows inside.
                static const int kCorners[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
                NuvUIVertex* out = v;
                // Writes 3 x 3 x 6 = 54 vertices, exactly filling the buffer. For column 1, row 0
                // and corner {1, 1} the vertex takes cut 2 across and cut 1 down.
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        for (const auto& corner : kCorners) {
                            const int column = i + corner[0];
                            const int row = j + corner[1];
                            *out++ = NuvUIVertex{
                                xs[column], ys[row], z, CoordinateByte(us[column]), CoordinateByte(vs[row]),
                                {}};
                        }
            } else {
                // The unit square in two triangles; the other vertices
                // collapse onto one point and draw nothing.
                const NuvUIVertex square[6] = {{0, 0, z, 0, 0, {}}, {0, 1, z, 0, 0, {}}, {1, 1, z, 0, 0, {}},
                                               {0, 0, z, 0, 0, {}}, {1, 1, z, 0, 0, {}}, {1, 0, z, 0, 0, {}}};
                // Fills 6 of the 54 vertices; the other 48 keep the zeros from the memset, which
                // is what collapses them.
                std::memcpy(v, square, sizeof square);
            }
            buffer->Unlock(1);
            data.geometryDirty = false;
        }
    }
    // Unlike the vertices, the matrix and the colour have no dirty flag and are worked out at
    // every draw.
    NuvUIRender::BuildWorldMatrix(data.worldMatrix, *this, m_subPixel);
    if (data.material) {
        const NuvColour& c = GetFinalColour();
        const float colour[4] = {c.r, c.g, c.b, c.a};
        data.material->SetValue(data.colourHandle, colour);
    }
    data.renderable->SetMesh(data.mesh);
    data.renderable->m_worldMatrix = data.worldMatrix;
    // UpdateMaterial replaces data.material without telling the renderable, so this is where a new
    // material reaches it. It must come before Submit.
    GryRenderable::SetMaterial(data.renderable.get(), data.material);
    GryRenderable::SetSortOrder(GetRenderLayer(), data.renderable.get());
    NuvUIRender::Submit(data.renderable.get(), *this, arguments, data.clearAtZeroAlpha);
}
