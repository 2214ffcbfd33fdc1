/*
 * Keeps the single text renderer and passes a layout's changes on to its render data.
 * UpdateRenderData redoes only what the change flags ask for, and SubmitRenderData queues the
 * result. The flags are read but not cleared here, so a caller that leaves them set repeats the
 * work.
 */
#include "NuvTextRenderer.h"

#include "GryNuvTextRenderData.h"
#include "NuvApplicationParameters.h"
#include "NuvTextLayout.h"

namespace {
NuvTextRenderer* s_renderer = nullptr;
}  // namespace

void NuvTextRenderer::Create() {
    if (!s_renderer) s_renderer = new NuvTextRenderer();
}

// Resetting the pointer lets Create make a new renderer later.
void NuvTextRenderer::Destroy() {
    delete s_renderer;
    s_renderer = nullptr;
}

NuvTextRenderer* NuvTextRenderer::Get() {
    return s_renderer;
}

NuvTextPSRenderData* NuvTextRenderer::CreateRenderData(int heap, NuvFont* font, bool, bool masked) {
    return new GryNuvTextRenderData(heap, font, masked);
}

void NuvTextRenderer::UpdateRenderData(NuvFont* font, const NuvTextLayout& layout, NuvTextPSRenderData* data,
                                       const NuvMatrix4& world, bool, NuvVector2 screenSize) {
    if (!data) return;
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    float width = screenSize.x;
    float height = screenSize.y;
    // Each dimension falls back on its own, so {0, 720} takes only the width from the virtual
    // screen.
    if (width < 1 && parameters)
        width = (float)(parameters->m_virtualScreen.right - parameters->m_virtualScreen.left);
    if (height < 1 && parameters)
        height = (float)(parameters->m_virtualScreen.bottom - parameters->m_virtualScreen.top);
    // Colours are stored in the vertices, so a colour change alone also needs a Build.
    const uint8_t* changed = layout.changed;
    if (changed[NuvTextLayout::CHANGED_GLYPHS] || changed[NuvTextLayout::CHANGED_COLOUR])
        data->Build(layout, font);
    if (changed[NuvTextLayout::CHANGED_CLIP])
        data->SetClip(layout.clipMin, layout.clipMax, layout.clipSides, width, height);
    // Moving a text replaces only the matrix; its vertices stay relative to the layout's origin.
    if (changed[NuvTextLayout::CHANGED_GLYPHS] || changed[NuvTextLayout::CHANGED_POSITION] ||
        changed[NuvTextLayout::CHANGED_OFFSET] || changed[NuvTextLayout::CHANGED_RENDER_DATA_NEW]) {
        NuvMatrix4 transform;
        NuvMatrix4::Multiply(transform, NuvMatrix4::Translation(layout.origin), world);
        data->SetTransform(transform);
    }
}

void NuvTextRenderer::SubmitRenderData(NuvTextPSRenderData* data, const NuvString& nodeName, int32_t,
                                       int32_t layer, int32_t subOrder) {
    // Null data, or data of another class, fails the cast and nothing is queued.
    if (auto* text = dynamic_cast<GryNuvTextRenderData*>(data)) text->Submit(nodeName, layer, subOrder);
}
