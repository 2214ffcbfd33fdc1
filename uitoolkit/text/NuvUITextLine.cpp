/*
 * Turns one string into positioned glyphs and keeps the renderer's copy of them in step. A setter
 * typically stores its value, queues an update and sets a pending bit; the sync pass then reaches
 * UpdateDimensions, UpdatePosition and UpdateColour, which rebuild render data or lay out again as
 * needed. What changed is noted in the flags of m_layout, which PrepareForRender passes to the
 * renderer and clears, and Draw submits the result. Layout therefore has to precede anything that
 * reads the text's width or height.
 */
#include "NuvUITextLine.h"

#include <algorithm>

#include "NuvApplicationParameters.h"
#include "NuvFont.h"
#include "NuvMem.h"
#include "NuvTextFormatter.h"
#include "NuvTextRenderer.h"
#include "NuvTypeRegistry.h"
#include "NuvUITypes.h"

namespace {

NuvVector3 Add(const NuvVector3& a, const NuvVector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

}  // namespace

NuvUITextLine::NuvUITextLine() {
    m_layout.clipMin = {-1.0f, -1.0f, 0.0f};
    m_layout.clipMax = {-1.0f, -1.0f, 0.0f};
    if (const NuvApplicationParameters* p = NuvApplicationParameters::GetGlobal())
        m_params.utf8 = p->m_textNodeValue ? 1 : 0;
}

NuvUITextLine::~NuvUITextLine() {
    delete m_renderData;
    m_renderData = nullptr;
}

template <class T>
void NuvUITextLine::SetParam(T& field, const T& value, UpdateKind kind) {
    // Setting the same value again costs no layout. Otherwise the queued update brings the sync
    // pass to this node, and the pending bit tells UpdatePosition or UpdateDimensions to lay out.
    if (field == value) return;
    field = value;
    Queue(kind);
    SetPendingBits(kPendingRelayout);
}

void NuvUITextLine::SetText(const NuvString& text) {
    m_layoutSupplied = false;
    m_text = text;
    const NuvString candidate = Displayable(text);
    // The displayed strings are compared, not the keys: after a language change the same key gives
    // another string and passes, while two keys with one translation need no new layout.
    if (candidate == m_displayText) return;
    m_displayText = candidate;
    Queue(UPDATE_POSITION);
    Queue(UPDATE_DIMENSIONS);
    SetPendingBits(kPendingRelayout);
}

void NuvUITextLine::SetFont(NuvFont* font) {
    if (font == m_params.font) return;
    Queue(UPDATE_POSITION);
    Queue(UPDATE_DIMENSIONS);
    // Render data is made for one font, so it has to be rebuilt; EnsureRenderData lays the text
    // out as well, which is why no relayout bit is set.
    SetPendingBits(kPendingRenderData);
    m_params.font = font;
}

void NuvUITextLine::SetHorizontalJustification(NuvUITypes::TextHorizontalJustification justification) {
    SetParam(m_params.justification, justification, UPDATE_POSITION);
}

void NuvUITextLine::SetUseFixedWidthNumbers(bool on) {
    SetParam(m_params.fixedWidthDigits, (uint8_t)on, UPDATE_DIMENSIONS);
}

void NuvUITextLine::SetTruncateText(bool on) {
    SetParam(m_params.truncate, (uint8_t)on, UPDATE_DIMENSIONS);
}

void NuvUITextLine::SetUseEllipsis(bool on) {
    SetParam(m_params.ellipsis, (uint8_t)on, UPDATE_DIMENSIONS);
}

void NuvUITextLine::SetAutoHeightRun(bool on) {
    SetParam(m_params.autoHeight, (uint8_t)on, UPDATE_DIMENSIONS);
}

void NuvUITextLine::SetCharacterSpacing(float spacing) {
    SetParam(m_params.characterSpacing, spacing, UPDATE_DIMENSIONS);
}

void NuvUITextLine::SetWordSpacing(float spacing) {
    SetParam(m_params.wordSpacing, spacing, UPDATE_DIMENSIONS);
}

void NuvUITextLine::SetMissingCharReplacement(const NuvString& replacement) {
    SetParam(m_params.missingCharReplacement, replacement, UPDATE_DIMENSIONS);
}

void NuvUITextLine::SetTextOffset(const NuvVector3& offset) {
    m_textOffset = offset;
    // An offset of 5 and a line offset of 20 put the origin at 25; no relayout is needed.
    m_layout.origin = Add(offset, m_layout.lineOffset);
    m_layout.changed[NuvTextLayout::CHANGED_OFFSET] = 1;
}

float NuvUITextLine::TextHeight() const {
    if (!m_params.font) return 0.0f;
    // Ink 18 high in a font with line height 24 gives 24; taller ink wins.
    return std::max(m_layout.inkHeight, m_params.font->GetLineHeight());
}

float NuvUITextLine::GetTextHeight() {
    return TextHeight();
}

float NuvUITextLine::DisplayWidth(float textWidth) const {
    const float width = GetDimensions().x;
    // For a frame 100 wide and a text of 140, a clipped left or right side gives 100, otherwise
    // 140; a frame width of 0 falls back to the text.
    if ((m_layout.clipSides.left || m_layout.clipSides.right) && width > 0) return width;
    return textWidth;
}

float NuvUITextLine::GetDisplayWidth() {
    return DisplayWidth(GetTextWidth());
}

bool NuvUITextLine::SetLayout(const NuvTextLayout& layout) {
    m_layout = layout;
    m_layoutSupplied = true;
    return true;
}

void NuvUITextLine::EnsureRenderData() {
    if (!(GetPendingUpdates() & kPendingRenderData)) return;
    delete m_renderData;
    m_renderData = nullptr;
    if (m_params.font) {
        m_renderDataMasked = IsMasked();
        if (NuvTextRenderer* renderer = NuvTextRenderer::Get())
            m_renderData = renderer->CreateRenderData(NuvMemGetHeapOfPointerOrCurrent(this), m_params.font,
                                                      m_requiresVolatileUpdate, m_renderDataMasked);
        Relayout();
        // The new render data has received nothing yet, so the next upload has to send the whole
        // layout.
        m_layout.SetAllChanged();
    }
    ClearPendingBits(kPendingRenderData);
}

void NuvUITextLine::Relayout() {
    m_textEmpty = m_displayText.empty();
    if (!m_layoutSupplied && !m_textEmpty && m_params.font) {
        m_params.start = 0;
        m_params.end = -1;
        NuvTextLayoutState state;
        NuvTextFormatter::Layout(state, m_displayText, m_params, m_continuation, m_layout);
    }
    // The formatter is skipped for an empty text, so the previous text's width has to be cleared
    // here.
    if (m_textEmpty) m_layout.width = 0.0f;
    ClearPendingBits(kPendingRelayout);
}

void NuvUITextLine::LayOutPendingText() {
    if (GetPendingUpdates() & kPendingRelayout) Relayout();
}

bool NuvUITextLine::HasSomethingToDraw() const {
    // Quads of an earlier text can outlive it, hence the test of the text as well as of the quads.
    return m_renderData && (m_layoutSupplied || !m_displayText.empty()) && !m_layout.quads.empty() &&
           m_params.font;
}

void NuvUITextLine::UpdateRender() {
    if (!m_layout.AnyChanged()) return;
    NuvTextRenderer* renderer = NuvTextRenderer::Get();
    // Returning with the flags still set keeps the changes for a later upload.
    if (!renderer) return;
    const NuvRect<int> screen = ScreenRect();
    const NuvVector2 size{(float)std::max(screen.left, screen.right),
                          (float)std::max(screen.top, screen.bottom)};
    renderer->UpdateRenderData(m_params.font, m_layout, m_renderData, GetWorldTransform(), m_allowSubPixel,
                               size);
    m_layout.ClearChanged();
}

void NuvUITextLine::Draw(NuvUIDrawArguments& arguments) {
    if (!HasSomethingToDraw()) return;
    // Both font blends weigh a glyph by its vertex alpha: glyphs whose alpha
    // byte is 0 change no pixel, and are not drawn (they keep their sub-order).
    const bool clear = !m_layout.colourTagsUsed && std::clamp(m_layout.colour.a, 0.0f, 1.0f) * 255.0f < 1.0f;
    // An alpha of 0.003 comes to 0.765 of 255 and is skipped, 0.004 comes to 1.02 and is drawn.
    NuvTextRenderer* renderer = clear ? nullptr : NuvTextRenderer::Get();
    if (renderer)
        renderer->SubmitRenderData(m_renderData, GetNodeName(), arguments.m_drawArgument, GetRenderLayer(),
                                   arguments.m_order);
    arguments.m_order -= 1;
}

void NuvUITextLine::PrepareForRender() {
    NuvUINode::PrepareForRender();
    // A hidden line is not uploaded; its changed flags stay set until it shows.
    if (IsVisible() && HasSomethingToDraw()) UpdateRender();
}

void NuvUITextLine::ResetHitRect() {
    m_hitRect.top = 0;
    m_hitRect.bottom = (int32_t)TextHeight();
    m_hitRect.left = 0;
    m_hitRect.right = (int32_t)m_layout.width;
}

void NuvUITextLine::UpdatePosition(bool resetHitRect) {
    // A changed "mask_type" needs render data with the other materials.
    if (m_renderData && IsMasked() != m_renderDataMasked) SetPendingBits(kPendingRenderData);
    // Runs before the base class, so that overrides that read the text's size, such as
    // GetDrawPointOffset, find the current one. With a font it clears the relayout bit too, so the
    // next line does not lay out twice.
    EnsureRenderData();
    if (GetPendingUpdates() & kPendingRelayout) Relayout();
    NuvUINode::UpdatePosition(resetHitRect);
    if (!m_params.clipCornersSupplied) {
        const NuvMatrix4& world = GetWorldTransform();
        // A frame shorter than its line's text keeps the whole line: the
        // bottom of the clip comes no higher than the text's height.
        NuvVector3 extent = GetDimensions();
        if (extent.y > 0.0f) extent.y = std::max(extent.y, TextHeight());
        // Likewise a frame narrower than its text: the text may stand out
        // on either side (its alignment decides which), so the clip grows
        // by the overhang on both (not for a line that keeps its text at the frame).
        NuvVector3 origin{};
        const float overhang = GetTextWidth() - extent.x;
        // Frame 100, text 140: the overhang is 40 and the clip runs from -40 to 140, room for
        // either alignment.
        if (extent.x > 0.0f && overhang > 0.0f && !KeepsTextAtFrame()) {
            origin.x = -overhang;
            extent.x += overhang;
        }
        NuvMatrix4::TransformPoint(m_layout.clipMin, world, origin);
        NuvMatrix4::TransformPoint(m_layout.clipMax, world, extent);
        m_layout.changed[NuvTextLayout::CHANGED_CLIP] = 1;
    }
    m_layout.changed[NuvTextLayout::CHANGED_POSITION] = 1;
    m_layout.changed[NuvTextLayout::CHANGED_UPDATE_PENDING] = 1;
}

void NuvUITextLine::UpdateColour() {
    NuvUINode::UpdateColour();
    const NuvColour& colour = GetFinalColour();
    const NuvColour& current = m_layout.colour;
    if (colour.r != current.r || colour.g != current.g || colour.b != current.b || colour.a != current.a) {
        m_layout.colour = colour;
        m_layout.changed[NuvTextLayout::CHANGED_COLOUR] = 1;
        // Must be current before the Relayout below, which passes these parameters to the
        // formatter.
        m_params.colour = NuvTextPackARGB(colour);
    } else if (!m_layout.changed[NuvTextLayout::CHANGED_COLOUR]) {
        return;
    }
    // Glyph colours are baked into the layout when colour tags are used.
    if (m_layout.colourTagsUsed) Relayout();
}

void NuvUITextLine::UpdateDimensions(NuvUIInheritRegistry* registry) {
    EnsureRenderData();
    if (GetPendingUpdates() & kPendingRelayout) Relayout();
    NuvUINode::UpdateDimensions(registry);
    const float old = m_params.maxWidth;
    const float width = GetDimensions().x;
    m_params.maxWidth = width;
    // Truncated text may be too wide now, or may have been cut earlier and fit again: cut to 95 in
    // a frame of 100, it is narrower than a new frame of 200, but allFitted is still false and
    // forces the pass. Text not aligned left depends on the frame's width.
    if ((m_params.truncate && (width < GetTextWidth() || !m_continuation.allFitted)) ||
        (width != old && m_params.justification != NuvUITypes::NUV_TEXT_HORI_JUSTIFY_LEFT))
        Relayout();
}

void NuvUITextLine::CopyFrom(const NuvUINode& other) {
    NuvUITextInterface::CopyFrom(other);
    const auto* line = dynamic_cast<const NuvUITextLine*>(&other);
    if (!line) return;
    m_requiresVolatileUpdate = line->m_requiresVolatileUpdate;
    // Set after the base class call, whose SetText clears the flag.
    m_layoutSupplied = line->m_layoutSupplied;
    m_params = line->m_params;
    if (m_layoutSupplied) {
        m_layout = line->m_layout;
        m_continuation = line->m_continuation;
    } else {
        m_layout.clipSides = line->m_layout.clipSides;
    }
}

NuvVector3 NuvUITextLine::GetDrawPointOffset() const {
    const NuvRect<int> screen = ScreenRect();
    // With left below right, a draw point of 0.5 on a text 200 wide at scale 1 shifts by -100;
    // with the edges reversed, by 100.
    const float sx = screen.left < screen.right ? -1.0f : 1.0f;
    const float sy = screen.top < screen.bottom ? -1.0f : 1.0f;
    const NuvVector3& scale = GetScale();
    const NuvVector3& drawPoint = GetDrawPoint();
    return NuvVector3{scale.x * DisplayWidth(m_layout.width) * drawPoint.x * sx,
                      TextHeight() * drawPoint.y * scale.y * sy, 0.0f};
}

NuvVector3 NuvUITextLine::GetRotationCentre() const {
    const float width = DisplayWidth(m_layout.width);
    // For a text 200 wide, a draw point of 0.25 puts the centre at 50, the other case at 100.
    // Scale is left out here, unlike in GetDrawPointOffset.
    if (GetRotationCenter() == NuvUITypes::ROTATION_DRAW_POINT) {
        const NuvVector3& drawPoint = GetDrawPoint();
        return NuvVector3{width * drawPoint.x, TextHeight() * drawPoint.y, drawPoint.z * GetDimensions().z};
    }
    return NuvVector3{width * 0.5f, TextHeight() * 0.5f, 0.5f * GetDimensions().z};
}

void NuvUITextLine::RegisterClass(NuvTypeRegistry* registry) {
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using L = NuvUITextLine;
    // Adds what is particular to a single line; the shared text properties are bound by the base
    // class.
    NuvLuaClassBinder::Begin<L>(registry, "NuvUITextInterface")
        .AddMethodValue("requires_volatile_update", &L::GetRequiresVolatileUpdate,
                        &L::SetRequiresVolatileUpdate, NUV_TYPEID_BOOL, "bool")
        .AddMethodReference("clip_sides", &L::GetClipSides, &L::SetClipSides, NuvUITypes::TYPEID_FLAG_RECT,
                            "NuvRect<bool>");
}
