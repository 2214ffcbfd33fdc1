/*
 * Turns a laid-out text into textured quads and queues them for drawing, with one page for each
 * texture of the font. The constructor makes the pages with their materials and renderables; Build
 * then writes the glyph vertices, SetTransform and SetClip store where the text shows, and Submit
 * copies these values to the renderables and queues them. A page has no mesh until Build meets a
 * glyph of its texture, and Submit skips it until then. Materials are shared between texts, while
 * meshes, samplers and renderables belong to one object.
 */
#include "GryNuvTextRenderData.h"

#include <algorithm>
#include <cmath>

#include "GryContext.h"
#include "GryDefaultMaterials.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryRenderQueue.h"
#include "GryRenderable.h"
#include "GryResourceManager.h"
#include "GryShaderOGLES2.h"
#include "GryTextureOGLES2.h"
#include "GryTextureResourceLoader.h"
#include "GryTextureSampler.h"
#include "NuvFont.h"
#include "NuvTextLayout.h"
#include "NuvTextureResource.h"

namespace {

constexpr const char* kFontVertexShader = "ui/shaders/font.vert";
constexpr const char* kFontPremultipliedVertexShader = "ui/shaders/font_premultiplied.vert";
constexpr const char* kFontFragmentShader = "ui/shaders/font.frag";

// Clamped first, because casting a float far outside a byte's range is undefined. The fraction is
// then cut, not rounded, so 0.5 gives 127.
uint8_t ColourByte(float v) {
    return (uint8_t)(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

// The fraction must lie within -1 to 1, as nothing clamps it here: 1.0 gives 32767 and 0.5 gives
// 16383.
int16_t TexCoord(float fraction) {
    return (int16_t)(fraction * 32767.0f);
}

// Sets the states again at each call, also on a material that other texts already use, so calls
// that need different states must pass different names. A material without a shader is returned
// before any state is set.
std::shared_ptr<GryMaterial> FontMaterial(const NuvString& name, bool premultiplied, bool luminance,
                                          bool masked) {
    GryContext* root = GryContext::GetInstance();
    if (!root || !root->GetResourceManager()) return {};
    GryMaterialDesc desc;
    desc.vertexPath = premultiplied ? kFontPremultipliedVertexShader : kFontVertexShader;
    desc.fragmentPath = kFontFragmentShader;
    desc.defines = luminance ? "#define ENABLE_FONT_LA" : "";
    desc.copyOnReuse = 0;  // every text with this texture and mask shares the material
    std::shared_ptr<GryMaterial> material =
        root->GetResourceManager()->Load<GryMaterial>(GryHashedString(name.c_str(), 1), desc);
    if (!material || !material->GetShader()) return material;
    GryBlendState blend;
    // Premultiplied colour already contains its alpha, so the source factor is one: white at alpha
    // 0.5 is stored as 0.5 and adds 0.5, where multiplying by alpha again would add only 0.25.
    if (premultiplied)
        blend.SetTarget0Symmetric(1, GRY_BLEND_ONE, GRY_BLEND_ONE_MINUS_SRC_ALPHA, GRY_BLEND_OP_ADD);
    else
        blend.SetAlphaBlending();
    material->SetBlendState(blend);
    material->SetBucket(GryMaterial::BUCKET_BLENDED);
    // Like the UI's images: depth tested, never written; both faces drawn.
    GryDepthStencilState depth = masked ? GryMaskedDepthStencilState() : GryDepthStencilState();
    depth.SetDepthEnable(1);
    depth.SetDepthWriteEnable(0);
    material->SetDepthStencilState(depth);
    GryRasterizerState rasterizer;
    rasterizer.SetCullMode(GRY_FACE_NONE);
    material->SetRasterizerState(rasterizer);
    return material;
}

}  // namespace

// Both flags are part of the name because FontMaterial picks the blend and depth states from them;
// a shared name would let one text change the states of another.
NuvString GryNuvTextRenderData::MaterialName(const char* textureName, bool premultiplied, bool masked) {
    NuvString name(premultiplied ? "font_material_premultiplied" : "font_material");
    name += "_";
    name += textureName;
    if (masked) name += "_masked";
    return name;
}

// Without a font, a context or a resource manager there are no pages, and Build and Submit then do
// nothing. Pages keep the order of the font's textures, since Build matches a quad's texture
// number to the page index.
GryNuvTextRenderData::GryNuvTextRenderData(int heap, NuvFont* font, bool masked) : m_heap(heap) {
    GryContext* root = GryContext::GetInstance();
    if (!font || !root || !root->GetResourceManager()) return;
    GryResourceManager& resources = *root->GetResourceManager();
    for (NuvTextureResource* resource : font->GetTextures()) {
        Page page;
        page.textureResource = resource;
        page.sampler = std::make_shared<GryTextureSampler>();
        GryTextureSourceDesc source;
        source.resourceName = resource->GetName();
        page.texture = resources.Load<GryTextureOGLES2>(GryHashedString(resource->GetName(), 1), source);
        page.sampler->SetTexture(page.texture);
        const bool premultiplied = resource->HasPremultipliedAlpha();
        // The define for luminance fonts depends on the loaded format; a texture that failed to
        // load counts as not luminance.
        const bool luminance = page.texture && page.texture->GetDesc().format == GRY_TEXTURE_L8;
        page.material = FontMaterial(MaterialName(resource->GetName(), premultiplied, masked), premultiplied,
                                     luminance, masked);
        if (page.material) page.baseMap = page.material->GetParameterHandle("BaseMap");
        page.renderable = std::make_unique<GryRenderable>();
        // Lines of one font page draw as one where the queue finds them in a
        // run (see GryRenderable::m_mergeable).
        page.renderable->m_mergeable = true;
        page.renderable->m_enabled = 1;
        page.renderable->SetMaterial(page.material);
        m_pages.push_back(std::move(page));
    }
}

// Defined here, where GryRenderable is complete: the header only declares it, and the unique_ptr
// in Page needs the full type to delete it.
GryNuvTextRenderData::~GryNuvTextRenderData() = default;

void GryNuvTextRenderData::Build(const NuvTextLayout& layout, NuvFont* font) {
    if (m_pages.empty() || !font) return;
    NuvVector<uint32_t> need;
    // Vertices needed per page, six a glyph. A quad whose texture number has no page is neither
    // counted here nor written below, so the count matches the writes.
    need.assign(m_pages.size(), 0);
    for (const NuvTextGlyphQuad& quad : layout.quads)
        if (quad.texture < m_pages.size()) need[quad.texture] += 6;

    uint8_t layoutColour[4] = {ColourByte(layout.colour.r), ColourByte(layout.colour.g),
                               ColourByte(layout.colour.b), ColourByte(layout.colour.a)};
    for (size_t p = 0; p < m_pages.size(); ++p) {
        Page& page = m_pages[p];
        // After 10 glyphs the capacity is 60 vertices; a later text of 4 glyphs needs 24, keeps
        // that mesh and lowers the primitive count to 8. With no glyphs left the count becomes 0,
        // so old vertices are not drawn.
        if (need[p] > page.vertexCapacity) {
            page.mesh = GryMesh::Create("TextMesh", m_heap);
            GryMesh::AddInterleavedStreams(
                *page.mesh,
                {{GRY_VERTEX_POSITION, 2, 0}, {GRY_VERTEX_TEXCOORD, 57, 0}, {GRY_VERTEX_COLOUR, 47, 0}},
                need[p], 6, nullptr);
            page.mesh->m_primitiveType = GryMesh::PRIMITIVE_TRIANGLES;
            page.vertexCapacity = need[p];
        }
        if (!page.mesh) continue;
        page.mesh->m_primitiveCount = need[p] / 3;
        if (need[p] == 0 || page.mesh->m_streams.empty() || !page.mesh->m_streams[0]->buffer) continue;
        GryBufferOGLES& buffer = *page.mesh->m_streams[0]->buffer;
        auto* out = static_cast<GryTextVertex*>(buffer.Lock(2, 0, 0));
        if (!out) continue;
        const float textureWidth = page.texture ? (float)page.texture->GetDesc().width : 0.0f;
        const float textureHeight = page.texture ? (float)page.texture->GetDesc().height : 0.0f;
        for (const NuvTextGlyphQuad& quad : layout.quads) {
            if (quad.texture != p) continue;
            NuvTextureResource* texture = nullptr;
            int left = 0, top = 0, right = 0, bottom = 0;
            font->GetGlyphTexture(quad.code, quad.page, texture, left, top, right, bottom);
            const float u0 = textureWidth > 0 ? (float)left / textureWidth : 0.0f;
            const float u1 = textureWidth > 0 ? (float)right / textureWidth : 0.0f;
            // Glyph rows count down from the top of the texture while v counts up, hence the flip:
            // a top at row 64 of 256 gives 0.75.
            const float vTop = textureHeight > 0 ? 1.0f - (float)top / textureHeight : 0.0f;
            const float vBottom = textureHeight > 0 ? 1.0f - (float)bottom / textureHeight : 0.0f;
            // Only the corner is rounded down; the size is added afterwards and stays unchanged.
            // yOffset counts upwards and y downwards, hence the sign: 10.5 becomes floor(-10.5),
            // which is -11.
            const float x0 = std::floor(quad.x);
            const float x1 = x0 + quad.width;
            const float y0 = std::floor(-quad.yOffset);
            const float y1 = y0 + quad.height;
            uint8_t colour[4];
            // With colour tags each quad carries its own colour, packed with alpha in the top
            // byte, then red, green and blue: 0xFF8040C0 gives red 0x80, green 0x40, blue 0xC0 and
            // alpha 0xFF.
            if (layout.colourTagsUsed) {
                colour[0] = (uint8_t)(quad.colour >> 16);
                colour[1] = (uint8_t)(quad.colour >> 8);
                colour[2] = (uint8_t)quad.colour;
                colour[3] = (uint8_t)(quad.colour >> 24);
            } else {
                std::copy(layoutColour, layoutColour + 4, colour);
            }
            // Two triangles with the same winding that share the diagonal from bottom right to top
            // left.
            const struct {
                float x, y, u, v;
            } corners[6] = {{x0, y1, u0, vBottom}, {x1, y1, u1, vBottom}, {x0, y0, u0, vTop},
                            {x1, y1, u1, vBottom}, {x1, y0, u1, vTop},    {x0, y0, u0, vTop}};
            for (const auto& c : corners) {
                GryTextVertex& v = *out++;
                v.x = c.x;
                v.y = c.y;
                v.z = 0.0f;
                v.u = TexCoord(c.u);
                v.v = TexCoord(c.v);
                std::copy(colour, colour + 4, v.colour);
            }
        }
        buffer.Unlock(1);
    }
}

// Stores the rectangle with rows counted from the bottom of the screen: at h 720, p.y 180 gives
// 0.75 and row 540, and q.y 540 gives 0.25 and row 180. A side that does not clip takes the screen
// edge. w and h must not be zero, as they divide.
void GryNuvTextRenderData::SetClip(const NuvVector3& p, const NuvVector3& q, const NuvRect<bool>& sides,
                                   float w, float h) {
    float top = sides.top ? 1.0f - p.y / h : 1.0f;
    float bottom = sides.bottom ? 1.0f - q.y / h : 0.0f;
    float left = sides.left ? p.x / w : 0.0f;
    float right = sides.right ? q.x / w : 1.0f;
    auto nonEmpty = [](float d) { return std::fabs(d) >= 1e-6f * std::max(1.0f, std::fabs(d)); };
    // Tested before the clamping below, so a rectangle wholly off the screen stays enabled and
    // shrinks to nothing.
    m_clipEnabled = nonEmpty(bottom - top) && nonEmpty(right - left) ? 1 : 0;
    top = std::clamp(top, 0.0f, 1.0f);
    bottom = std::clamp(bottom, 0.0f, 1.0f);
    left = std::clamp(left, 0.0f, 1.0f);
    right = std::clamp(right, 0.0f, 1.0f);
    m_clipRect = NuvRect<int32_t>{(int32_t)(top * h), (int32_t)(bottom * h), (int32_t)(left * w),
                                  (int32_t)(right * w)};
    m_clipScreenHeight = h;
}

void GryNuvTextRenderData::Submit(const NuvString& nodeName, int32_t renderLayer, int32_t subOrder) {
    GryContext* root = GryContext::GetInstance();
    if (!root || !root->GetRenderQueue() || !root->GetRenderInterface()) return;
    GryRenderInterfaceOGLES2* device = root->GetRenderInterface();
    const GryHashedString name(nodeName.c_str(), 0);  // borrowed only to hash
    for (Page& page : m_pages) {
        // Capacity rather than the current glyph count decides, so a page whose glyphs have gone
        // is still queued, with a primitive count of 0.
        if (page.vertexCapacity == 0) continue;
        // The material is shared, so another text may have put its own sampler there; this page's
        // sampler is set again before each submit.
        if (page.textureResource && page.material) page.material->SetSampler(page.baseMap, page.sampler);
        GryRenderable& renderable = *page.renderable;
        // Build may have replaced the mesh since the last submit.
        renderable.SetMesh(page.mesh);
        renderable.m_worldMatrix = m_worldTransform.m;
        // The owned name is made again only when the node's name changed or none was set yet.
        if (renderable.m_name.GetHash() != name.GetHash() || !renderable.m_name.HasText())
            renderable.m_name = GryHashedString(nodeName.c_str(), 1);
        GryRenderable::SetSortOrder(renderLayer, &renderable);
        // The glyphs draw inside the clip rectangle only: its corners back in
        // the UI's units (y down), which the UI camera projects.
        renderable.m_scissorEnabled = m_clipEnabled;
        renderable.m_scissor[0] = float(m_clipRect.left);
        renderable.m_scissor[1] = m_clipScreenHeight - float(m_clipRect.top);
        renderable.m_scissor[2] = float(m_clipRect.right);
        renderable.m_scissor[3] = m_clipScreenHeight - float(m_clipRect.bottom);
        root->GetRenderQueue()->SubmitWithOrder(&renderable, device, device->GetCamera(), renderLayer,
                                                subOrder);
    }
}
