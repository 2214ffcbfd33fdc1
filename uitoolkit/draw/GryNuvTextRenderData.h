#pragma once
// Render data of one text node: per texture of its font, one "TextMesh" of
// two triangles a glyph, a shared material and a renderable.
//
// A "TextMesh" vertex is 20 bytes: float3 position (x, y down the screen,
// z 0), short2N texture coordinate, uchar4N colour (red, green, blue,
// alpha). Meshes grow when a page needs more vertices and never shrink.
// Materials are shared by name: "font_material[_premultiplied]_<texture>[_masked]".

#include <cstdint>
#include <memory>

#include "GryHandleManager.h"
#include "NuvTextRenderer.h"
#include "NuvVector.h"

class GryMaterial;
class GryMesh;
class GryRenderable;
class GryTextureOGLES2;
class GryTextureSampler;
class NuvTextureResource;

struct GryTextVertex {
    float x, y, z;
    int16_t u, v;
    uint8_t colour[4];
};
static_assert(sizeof(GryTextVertex) == 20, "text vertices are 20 bytes");

class GryNuvTextRenderData : public NuvTextPSRenderData {
public:
    struct Page {
        std::unique_ptr<GryRenderable> renderable;
        NuvTextureResource* textureResource = nullptr;  // the font's
        std::shared_ptr<GryTextureSampler> sampler;
        std::shared_ptr<GryTextureOGLES2> texture;
        std::shared_ptr<GryMesh> mesh;  // none until a glyph needs it
        std::shared_ptr<GryMaterial> material;
        std::shared_ptr<GryHandle> baseMap;
        uint32_t vertexCapacity = 0;
    };

    // One page per texture of the font; none without a renderer root.
    GryNuvTextRenderData(int heap, NuvFont* font, bool masked);
    ~GryNuvTextRenderData() override;

    void Build(const NuvTextLayout& layout, NuvFont* font) override;
    void SetTransform(const NuvMatrix4& transform) override { m_worldTransform = transform; }
    void SetClip(const NuvVector3& minimum, const NuvVector3& maximum, const NuvRect<bool>& sides,
                 float width, float height) override;
    // Queues one renderable per page that has vertices.
    void Submit(const NuvString& nodeName, int32_t renderLayer, int32_t subOrder);

    // The material name for a texture resource name.
    static NuvString MaterialName(const char* textureName, bool premultiplied, bool masked);

    const NuvVector<Page>& GetPages() const { return m_pages; }
    const NuvMatrix4& GetWorldTransform() const { return m_worldTransform; }
    const NuvRect<int32_t>& GetClipRect() const { return m_clipRect; }
    // Drawing keeps the glyphs inside the clip rectangle while it is enabled.
    bool IsClipEnabled() const { return m_clipEnabled != 0; }

private:
    NuvVector<Page> m_pages;
    NuvMatrix4 m_worldTransform;
    NuvRect<int32_t> m_clipRect;
    float m_clipScreenHeight = 0.0f;  // the screen height the clip rectangle was made for
    uint8_t m_clipEnabled = 0;
    int m_heap;
};
