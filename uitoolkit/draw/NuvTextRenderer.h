#pragma once
// The renderer's side of UI text: text nodes hold an opaque render-data
// object per font and talk to the one process-wide text renderer.
//
//     NuvTextRenderer::Create();                                  // UI text-system start-up
//     NuvTextPSRenderData* data = NuvTextRenderer::Get()->CreateRenderData(heap, font, false, false);
//     NuvTextRenderer::Get()->UpdateRenderData(font, layout, data, world, false, {0, 0});
//     layout.ClearChanged();                                       // the caller clears the flags
//     NuvTextRenderer::Get()->SubmitRenderData(data, name, 0, layer, order);
//     delete data;                                                 // the node owns its data
//     NuvTextRenderer::Destroy();
//
// Glyph positions are rounded down to whole units; the clip rectangle is
// stored with the render data and not applied when drawing.

#include <cstdint>

#include "NuvMath.h"
#include "NuvString.h"

class NuvFont;
struct NuvTextLayout;

class NuvTextPSRenderData {
public:
    virtual ~NuvTextPSRenderData() {}
    // Fills the meshes from the layout's glyph quads.
    virtual void Build(const NuvTextLayout& layout, NuvFont* font) = 0;
    virtual void SetTransform(const NuvMatrix4& transform) = 0;
    // Corners in screen units; sides: which edges clip; width, height: the screen.
    virtual void SetClip(const NuvVector3& minimum, const NuvVector3& maximum, const NuvRect<bool>& sides,
                         float width, float height) = 0;
};

class NuvTextRenderer {
public:
    virtual ~NuvTextRenderer() {}

    static void Create();
    static void Destroy();
    // Null outside the UI text system's lifetime.
    static NuvTextRenderer* Get();

    // A new render data in the heap for the font's textures (owned by the caller).
    // The volatile-update argument is not used.
    virtual NuvTextPSRenderData* CreateRenderData(int heap, NuvFont* font, bool requiresVolatileUpdate,
                                                  bool masked);
    // Applies the layout's change flags; screen sizes below 1 come from the
    // application parameters' screen rectangle. allowSubPixel is not used.
    virtual void UpdateRenderData(NuvFont* font, const NuvTextLayout& layout, NuvTextPSRenderData* data,
                                  const NuvMatrix4& world, bool allowSubPixel, NuvVector2 screenSize);
    // One renderable per texture with glyphs, on the main render queue.
    virtual void SubmitRenderData(NuvTextPSRenderData* data, const NuvString& nodeName, int32_t drawArgument,
                                  int32_t renderLayer, int32_t subOrder);
};
