/*
 * Lays a text out over a stack of text lines and keeps them in step with the block. Setters that
 * change the layout mark a relayout, which the next UpdatePosition carries out through
 * RebuildLines; UpdateColour and UpdateDimensions can also run it directly. RebuildLines has the
 * formatter lay out one line at a time, with m_continuation carrying where the next one starts.
 * PrepareForRender has to run before Draw, which walks the list copied there. The end of the file
 * registers the text classes.
 */
#include "NuvUITextBlock.h"

#include <algorithm>
#include <cmath>

#include "NuvAny.h"
#include "NuvApplicationParameters.h"
#include "NuvFont.h"
#include "NuvTextFormatter.h"
#include "NuvTypeRegistry.h"
#include "NuvUIManager.h"
#include "NuvUITextLine.h"
#include "NuvUITypeRegistration.h"
#include "NuvLuaTypeDatabase.h"

NuvUITextBlock::NuvUITextBlock() {
    m_params.truncate = 1;
    // Without global parameters the utf8 setting keeps its default.
    if (const NuvApplicationParameters* p = NuvApplicationParameters::GetGlobal())
        m_params.utf8 = p->m_textNodeValue ? 1 : 0;
}

NuvUITextBlock::~NuvUITextBlock() {
    // m_preparedLines holds the same pointers, so the lines are deleted through m_lines alone.
    for (NuvUITextLine* line : m_lines) delete line;
    m_lines.clear();
    m_preparedLines.clear();
    // The manager's event must not keep a method of a destroyed block.
    ReleaseManager();
}

void NuvUITextBlock::SetProportionalLineSpace(float space) {
    // The tolerance grows with the values but never drops below 1e-6: at a spacing of 1 a change
    // of 0.0000005 is ignored, and near 0 the floor of 1 keeps the test from becoming exact.
    const float tolerance =
        1e-6f * std::max(1.0f, std::max(std::fabs(space), std::fabs(m_proportionalLineSpace)));
    if (std::fabs(space - m_proportionalLineSpace) <= tolerance) return;
    Store(m_proportionalLineSpace, space);
}

void NuvUITextBlock::SetText(const NuvString& text) {
    m_text = text;
    // The raw text is kept as given, but the comparison uses its displayable form, so a new text
    // that displays the same costs no relayout.
    const NuvString candidate = Displayable(text);
    if (candidate == m_displayText || (candidate.empty() && m_displayText.empty())) return;
    m_displayText = candidate;
    Queue(UPDATE_POSITION);
    SetPendingBits(kPendingRelayout);
}

// Moves the laid-out lines without breaking the text again. Each origin is computed afresh from
// the line's own lineOffset, so repeated calls do not add up.
void NuvUITextBlock::SetTextOffset(const NuvVector3& offset) {
    m_textOffset = offset;
    for (NuvUITextLine* line : m_lines) {
        NuvTextLayout layout = line->GetLayout();
        layout.origin = {offset.x + layout.lineOffset.x, offset.y + layout.lineOffset.y,
                         offset.z + layout.lineOffset.z};
        layout.changed[NuvTextLayout::CHANGED_OFFSET] = 1;
        line->SetLayout(layout);
    }
}

// Called for each line that a rebuild touches, so lines take over the block's manager at a
// rebuild. The block listens to one manager at a time and leaves the old one before joining the
// new.
void NuvUITextBlock::FollowManager(NuvUITextLine* line) {
    NuvUIManager* manager = GetManager();
    if (manager != m_listenedManager) {
        ReleaseManager();
        if (manager) {
            manager->OnNodeRemoved.AddMethod(this, &NuvUITextBlock::OnManagerNodeRemoved);
            m_listenedManager = manager;
        }
    }
    if (line && line->GetManager() != manager) line->SetManager(manager, true);
}

void NuvUITextBlock::ReleaseManager() {
    if (m_listenedManager)
        m_listenedManager->OnNodeRemoved.RemoveMethod(this, &NuvUITextBlock::OnManagerNodeRemoved);
    m_listenedManager = nullptr;
}

void NuvUITextBlock::OnManagerNodeRemoved(NuvUIManager*, NuvUINode* node) {
    // The event reports other nodes' removal too.
    if (node != this) return;
    // The block leaves its manager: so do its lines, which are not its children.
    for (NuvUITextLine* line : m_lines) line->SetManager(nullptr, true);
    ReleaseManager();
}

// Reuses a line or appends one. The index is at most m_lines.size(), since a rebuild moves forward
// one line at a time; a larger one would return a line at the wrong place.
NuvUITextLine* NuvUITextBlock::LineAt(size_t index) {
    if (index < m_lines.size()) {
        FollowManager(m_lines[index]);
        return m_lines[index];
    }
    auto* line = new NuvUITextLine();
    line->SetParent(this);
    m_lines.push_back(line);
    FollowManager(line);
    Queue(UPDATE_POSITION);
    return line;
}

// Fills lines from the top until the text is used up or a line overruns the height. On an overrun
// it steps back and lays out the last kept line once more, now with the ellipsis if enabled, then
// stops. Lines left over are hidden and the kept ones justified vertically.
void NuvUITextBlock::RebuildLines() {
    ClearPendingBits(kPendingRelayout);
    NuvFont* font = m_params.font;
    if (!font) {
        for (NuvUITextLine* line : m_lines) {
            line->SetVisible(false);
            line->SetFont(nullptr);
        }
        m_laidOutLines = 0;
        return;
    }
    // The loop below resets the lines' own colour to white, so a colour update has to follow.
    Queue(UPDATE_COLOUR);
    m_widestLine = 0.0f;
    m_totalHeight = 0.0f;
    m_colourTagsUsed = false;

    m_continuation = NuvTextContinuation{0, 0, NuvString()};
    m_allLinesFit = true;
    m_params.start = 0;
    m_params.end = -1;
    const float height = GetDimensions().y;
    m_params.maxWidth = GetDimensions().x;
    m_params.clipCornersSupplied = 1;

    const float lineHeight = font->GetLineHeight();
    const NuvRect<int> screen = ScreenRect();
    // The sign of the line step follows the direction of the screen's vertical axis.
    const float d = screen.top < screen.bottom ? 1.0f : -1.0f;
    // The gap is what is added to a line's height to reach the next line. With a line height of
    // 20, a proportional space of 1.25 and no pixel space it is 25 - 20 = 5.
    const float gap = d * lineHeight * m_proportionalLineSpace + d * (float)m_pixelLineSpace - lineHeight;
    bool fits = d * lineHeight * m_proportionalLineSpace < height;
    float y = 0.0f;
    int g = 0;
    int lastKept = -1;
    NuvTextContinuation lastKeptStart;
    NuvTextLayoutState state;
    const NuvAny* mask = GetProperty("mask_type");
    const NuvString* maskText = mask ? mask->Get<NuvString>() : nullptr;
    const NuvVector3& origin = GetAbsolutePosition();
    const NuvVector3& dims = GetDimensions();
    const NuvVector3& scale = GetScale();

    bool goOn = true;
    while (goOn) {
        // Taken before the formatter moves the continuation on, so that stepping back restores
        // both the cut and the prefix tags this line began with.
        const NuvTextContinuation saved = m_continuation;
        const int32_t start = m_params.start;
        m_params.prefixTags = m_continuation.prefixTags;
        m_params.ellipsis = (m_useEllipsis && !fits) ? 1 : 0;

        NuvTextLayout layout;
        NuvTextFormatter::Layout(state, m_displayText, m_params, m_continuation, layout);
        // A line that consumed nothing would be laid out again for ever, so the text counts as
        // finished.
        if (!m_continuation.allFitted && m_continuation.cut <= start)
            m_continuation.allFitted = 1;  // no progress
        // Provisional corners from position and scale; UpdatePosition replaces them with corners
        // taken through the world transform.
        layout.clipMin = origin;
        layout.clipMax = {origin.x + dims.x * scale.x, origin.y + dims.y * scale.y,
                          origin.z + dims.z * scale.z};
        layout.clipSides = m_clipSides;
        layout.changed[NuvTextLayout::CHANGED_GLYPHS] = 1;
        layout.changed[NuvTextLayout::CHANGED_CLIP] = 1;
        layout.changed[NuvTextLayout::CHANGED_POSITION] = 1;
        m_colourTagsUsed = m_colourTagsUsed || layout.colourTagsUsed;

        NuvUITextLine* line = LineAt((size_t)g);
        line->SetFont(font);
        line->SetLayout(layout);
        line->SetFormatParams(m_params);
        if (maskText) line->SetProperty("mask_type", NuvAny(*maskText));
        line->SetPosition({0.0f, y, 0.0f});
        line->SetColour({1.0f, 1.0f, 1.0f, 1.0f});
        line->SetAllowSubPixel(m_allowSubPixel);
        line->SetVisible(true);

        y += gap + layout.lineHeight;
        // Here y already includes the gap below the line. With lines of 20 and a gap of 5, the
        // third line gives 75 and is kept only if the height is above 75, unless vertical
        // truncation is off.
        const bool keep = y < height || !m_truncateText || m_noTruncateOnVertical;
        if (y > height) m_allLinesFit = false;
        int next = g + 1;
        if (keep) {
            lastKeptStart = saved;
            lastKept = g;
        } else {
            line->SetLayout(NuvTextLayout());
            if (g == 0) break;  // not even the first line fits
            y = m_lines[(size_t)g - 1]->GetPosition().y;
            m_continuation.allFitted = 0;
            next = g - 1;  // the line before again, now with the ellipsis
        }
        if (m_continuation.allFitted || !fits) y -= gap;  // no gap after the last line
        if (!m_continuation.allFitted) {
            if (!keep) m_continuation = lastKeptStart;
            m_params.start = m_continuation.cut;
        }
        // This tests the old value of fits, so the pass that overruns is followed by exactly one
        // more, the repeat of the last kept line.
        goOn = !m_continuation.allFitted && fits;
        fits = keep;
        g = next;
    }
    m_laidOutLines = lastKept + 1;

    // Spare lines are emptied and hidden but not deleted; LineAt hands them out again when the
    // text grows.
    for (size_t i = (size_t)m_laidOutLines; i < m_lines.size(); ++i) {
        NuvUITextLine* line = m_lines[i];
        line->SetLayout(NuvTextLayout());
        line->SetFormatParams(m_params);
        line->SetVisible(false);
    }
    m_totalHeight = m_laidOutLines > 0 ? y : 0.0f;
    for (int i = 0; i < m_laidOutLines; ++i)
        m_widestLine = std::max(m_widestLine, m_lines[(size_t)i]->GetTextWidth());

    if (height > 0 && (y < height || m_noTruncateOnVertical) &&
        m_verticalJustification != NuvUITypes::NUV_TEXT_VERT_JUSTIFY_TOP) {
        // The free space goes above the first line, or half of it when centred. Three lines of 20
        // with gaps of 5 take 70; in a height of 100 they start at 15 when centred and at 30 at
        // the bottom. With vertical truncation off, a taller text gives a negative start and runs
        // out over the top.
        float c = m_verticalJustification == NuvUITypes::NUV_TEXT_VERT_JUSTIFY_CENTER ? (height - y) * 0.5f
                                                                                      : height - y;
        for (int i = 0; i < m_laidOutLines; ++i) {
            NuvUITextLine* line = m_lines[(size_t)i];
            line->SetPosition({line->GetPosition().x, c, line->GetPosition().z});
            c += gap + line->GetLayout().lineHeight;
        }
    }
    // Lines created in this rebuild have missed any earlier SetRenderLayer.
    for (int i = 0; i < m_laidOutLines; ++i) m_lines[(size_t)i]->SetRenderLayer(GetRenderLayer());
}

// Repeats the line breaking of RebuildLines on local copies, so neither the block nor its lines
// change. Gaps count between lines only: three lines of 20 with gaps of 5 measure 70.
float NuvUITextBlock::MeasureTextHeight(float width) const {
    NuvFont* font = m_params.font;
    if (!font || m_displayText.empty() || width <= 0.0f) return 0.0f;
    // Far more lines than any block shows: a text that makes no progress
    // (a glyph wider than the width) ends there.
    constexpr int kMaxLines = 1000;
    NuvTextFormatParams params = m_params;
    params.start = 0;
    params.end = -1;
    params.ellipsis = 0;
    params.maxWidth = width;
    const float lineHeight = font->GetLineHeight();
    const float gap = lineHeight * m_proportionalLineSpace + (float)m_pixelLineSpace - lineHeight;
    NuvTextLayoutState state;
    NuvTextContinuation continuation{0, 0, NuvString()};
    float height = 0.0f;
    for (int lines = 1;; ++lines) {
        const int32_t start = params.start;
        params.prefixTags = continuation.prefixTags;
        NuvTextLayout layout;
        NuvTextFormatter::Layout(state, m_displayText, params, continuation, layout);
        height += layout.lineHeight;
        if (continuation.allFitted || continuation.cut <= start || lines >= kMaxLines) break;
        height += gap;
        params.start = continuation.cut;
    }
    return height;
}

void NuvUITextBlock::Draw(NuvUIDrawArguments& arguments) {
    for (NuvUITextLine* line : m_preparedLines) line->Draw(arguments);
}

void NuvUITextBlock::PrepareForRender() {
    NuvUINode::PrepareForRender();
    // Comparing sizes is enough because m_lines only grows until the destructor, so equal sizes
    // mean the same pointers. A line added after this call is not drawn until the next one.
    if (m_preparedLines.size() != m_lines.size()) m_preparedLines = m_lines;
    for (NuvUITextLine* line : m_preparedLines) line->PrepareForRender();
}

void NuvUITextBlock::SetRenderLayer(int layer) {
    NuvUINode::SetRenderLayer(layer);
    for (NuvUITextLine* line : m_lines) line->SetRenderLayer(layer);
}

// The order matters: the base call comes before the world transform is read, the rebuild comes
// before the clip corners are written because it replaces the layouts, and the lines update last,
// from finished layouts.
void NuvUITextBlock::UpdatePosition(bool resetHitRect) {
    NuvUINode::UpdatePosition(resetHitRect);
    if (GetPendingUpdates() & kPendingRelayout) RebuildLines();
    NuvVector3 clipMin, clipMax;
    const NuvMatrix4& world = GetWorldTransform();
    NuvMatrix4::TransformPoint(clipMin, world, NuvVector3{});
    NuvMatrix4::TransformPoint(clipMax, world, GetDimensions());
    for (NuvUITextLine* line : m_lines) {
        NuvTextLayout layout = line->GetLayout();
        layout.clipMin = clipMin;
        layout.clipMax = clipMax;
        layout.changed[NuvTextLayout::CHANGED_CLIP] = 1;
        layout.changed[NuvTextLayout::CHANGED_POSITION] = 1;
        line->SetLayout(layout);
    }
    for (NuvUITextLine* line : m_lines) line->UpdatePosition(resetHitRect);
}

void NuvUITextBlock::UpdateColour() {
    NuvUINode::UpdateColour();
    const uint32_t colour = NuvTextPackARGB(GetFinalColour());
    if (colour != m_params.colour) {
        m_params.colour = colour;
        // The packed colour is an input to the layout, so a text with colour tags is laid out
        // again; other texts just pass the colour update on to their lines.
        if (m_colourTagsUsed && m_params.font) RebuildLines();
    }
    for (NuvUITextLine* line : m_lines) line->UpdateColour();
}

void NuvUITextBlock::UpdateDimensions(NuvUIInheritRegistry* registry) {
    NuvUINode::UpdateDimensions(registry);
    const float width = GetDimensions().x;
    m_params.maxWidth = width;
    // A block whose width equals its widest line, with all text fitted, keeps its line breaks and
    // skips the rebuild.
    if (m_params.font && (width != m_widestLine || !m_continuation.allFitted)) RebuildLines();
    for (NuvUITextLine* line : m_lines) line->UpdateDimensions(registry);
}

void NuvUITextBlock::CopyFrom(const NuvUINode& other) {
    NuvUITextInterface::CopyFrom(other);
    const auto* block = dynamic_cast<const NuvUITextBlock*>(&other);
    if (!block) return;
    SetProportionalLineSpace(block->m_proportionalLineSpace);
    SetPixelLineSpace(block->m_pixelLineSpace);
    // Copies the font pointer and all other format settings at once, past the setters, which is
    // why the relayout is marked by hand at the end. The other block's lines are not copied; this
    // block builds its own.
    m_params = block->m_params;
    SetVerticalJustification(block->m_verticalJustification);
    SetTruncateText(block->m_truncateText);
    SetUseEllipsis(block->m_useEllipsis);
    SetNoTruncateOnVertical(block->m_noTruncateOnVertical);
    m_clipSides = block->m_clipSides;
    SetPendingBits(kPendingRelayout);
}

void NuvUITextBlock::RegisterClass(NuvTypeRegistry* registry) {
    // A repeated call finds the type and does nothing.
    if (!registry || registry->FindType(GetStaticClassName())) return;
    using B = NuvUITextBlock;
    NuvLuaClassBinder::Begin<B>(registry, "NuvUITextInterface")
        .AddMethodValue("vertical_justification", &B::GetVerticalJustification, &B::SetVerticalJustification,
                        NuvUITypes::TYPEID_TEXT_VERTICAL_JUSTIFICATION, "NUV_TEXT_VERTICAL_JUSTIFICATION")
        .AddMethodValue("truncate_lines", &B::GetTruncateLines, &B::SetTruncateLines, NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("no_truncate_on_vertical", &B::GetNoTruncateOnVertical, &B::SetNoTruncateOnVertical,
                        NUV_TYPEID_BOOL, "bool")
        .AddMethodValue("proportional_line_space", &B::GetProportionalLineSpace, &B::SetProportionalLineSpace,
                        NUV_TYPEID_FLOAT, "float")
        .AddMethodValue("pixel_line_space", &B::GetPixelLineSpace, &B::SetPixelLineSpace, NUV_TYPEID_INT,
                        "int")
        .AddMethodReference("clip_sides", &B::GetClipSides, &B::SetClipSides, NuvUITypes::TYPEID_FLAG_RECT,
                            "NuvRect<bool>");
}

// Order matters: the interface goes before the block, whose binding names it as its base, and the
// text line before the editable field derived from it.
void NuvUIRegisterTextClasses(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias("NuvUITextInterface", "NuvObject");
    NuvLuaTypeDatabase::RegisterAlias("NuvUITextLine", "NuvObject");
    NuvLuaTypeDatabase::RegisterAlias("NuvUITextBlock", "NuvObject");
    NuvUITextInterface::RegisterClass(registry);
    NuvUITextLine::RegisterClass(registry);
    NuvUITextBlock::RegisterClass(registry);
    NuvLuaTypeDatabase::RegisterAlias("NuvUIEditableTextField", "NuvObject");
    NuvUIEditableTextField::RegisterClass(registry);
}
