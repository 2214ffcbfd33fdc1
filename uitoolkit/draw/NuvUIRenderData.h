#pragma once
// Render data of the UI's textured nodes: what an image (NuvUIImage) or a
// nine-grid (NuvUINineGrid) needs to reach the render queue. Each node owns
// one record; images share one unit quad ("UIMesh": float3 position and
// uchar2N texture coordinate, a triangle strip) created by the first image
// and released with the last; each nine-grid owns a 54-vertex mesh.
//
// Materials are the renderer's default materials chosen by the node's
// "mask_type" property: "mask" and "reverse_mask" write the stencil only,
// "masked" draws where the stencil was written, anything else draws plainly.

#include <cstdint>
#include <memory>

#include "GryHandleManager.h"

class GryMaterial;
class GryMesh;
class GryRenderable;
class GryTextureSampler;
class NuvTextureResource;
class NuvUINode;
struct NuvUIDrawArguments;

struct NuvUIImageRenderData {
    std::unique_ptr<GryRenderable> renderable;
    std::shared_ptr<GryMesh> mesh;
    std::shared_ptr<GryMaterial> material;
    std::shared_ptr<GryTextureSampler> sampler;
    float worldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Su, 0, 0, 0, Sv, 0, Ou, Ov, 1: (u, v) becomes (Su u + Ou, Sv v + Ov).
    float textureTransform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int heap = -1;
    std::shared_ptr<GryHandle> colourHandle;
    std::shared_ptr<GryHandle> baseMapHandle;
    std::shared_ptr<GryHandle> baseMapTransformHandle;
    bool colourDirty = true;
    bool transformDirty = true;
    bool textureCoordinatesDirty = true;
    bool materialDirty = false;
    // The material was made for a texture (not the untextured fallback).
    bool texturedMaterial = false;
    // The blend leaves the picture as it is where the colour's alpha is 0.
    bool clearAtZeroAlpha = false;
    // Drawn plainly (no mask type): it may cover what lies under it.
    bool plain = true;
    // Drawn without blending (NuvUIRender::DrawsOpaque held when the blend
    // was last set).
    bool opaque = false;
};

struct NuvUINineGridRenderData {
    static constexpr uint32_t kVertexCount = 54;

    std::unique_ptr<GryRenderable> renderable;
    std::shared_ptr<GryMesh> mesh;
    std::shared_ptr<GryMaterial> material;
    std::shared_ptr<GryTextureSampler> sampler;
    float worldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int heap = -1;
    std::shared_ptr<GryHandle> colourHandle;
    std::shared_ptr<GryHandle> baseMapHandle;
    bool geometryDirty = true;
    // The blend leaves the picture as it is where the colour's alpha is 0.
    bool clearAtZeroAlpha = false;
};

// One vertex of the UI meshes: 16 bytes.
struct NuvUIVertex {
    float x, y, z;
    uint8_t u, v;
    uint8_t pad[2];
};
static_assert(sizeof(NuvUIVertex) == 16);

// Shared steps of both kinds of node.
namespace NuvUIRender {

enum MaskType { MASK_PLAIN, MASK_MASK, MASK_REVERSE, MASK_MASKED };

// A mesh named "UIMesh" of vertexCount NuvUIVertex vertices in one
// interleaved buffer with a CPU copy (written through its lock).
std::shared_ptr<GryMesh> CreateMesh(int heap, uint32_t vertexCount);
// From the node's "mask_type" property.
MaskType ReadMaskType(const NuvUINode& node);
// The default textured material for the mask type (a new copy each call).
std::shared_ptr<GryMaterial> TexturedMaterial(MaskType type);
// A sampler of this node alone on the texture loaded under the resource's
// name, clamped in both directions.
std::shared_ptr<GryTextureSampler> MakeSampler(const NuvTextureResource& resource);
// Blend state from the node's modes, or the premultiplied pair; nothing for
// masks, untextured nodes and parent-replace colour. True when the blend set
// is the premultiplied pair or plain alpha blending: a node drawn with it
// changes no pixel while its final alpha is 0. With `opaque` (see
// DrawsOpaque) such a blend is left off, as it would keep the source as it
// is, and the material stays among the blended draws, in their order.
bool ApplyBlend(GryMaterial& material, const NuvUINode& node, const NuvTextureResource* texture,
                MaskType type, bool opaque = false);
// True when every texel of the texture is opaque and the node's final alpha
// is full: plain alpha blending or the premultiplied pair would write the
// source unchanged, so the draw needs no blending (which costs a software
// rasteriser several times the plain write).
bool DrawsOpaque(const NuvUINode& node, const NuvTextureResource* texture);
// M = scale(width, height, 1) x world, the translation floored unless
// subPixel.
void BuildWorldMatrix(float out[16], NuvUINode& node, bool subPixel);
// Submits to the main queue with the immediate-draw camera, layer and the
// next sub-order, and counts the sub-order down. A node whose blend leaves
// the picture as it is at alpha 0 (clearAtZeroAlpha) and whose final alpha is
// 0 only takes its sub-order: drawing it would change no pixel.
void Submit(GryRenderable* renderable, const NuvUINode& node, NuvUIDrawArguments& arguments,
            bool clearAtZeroAlpha = false);
// True when the unit quad placed by the world matrix lies square to the
// screen and covers the centre of every frame buffer pixel.
bool QuadCoversScreen(const float world[16]);

}  // namespace NuvUIRender
