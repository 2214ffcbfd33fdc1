/*
 * Each Update runs down the pause timer and, while the line may scroll, lets the step function of
 * the chosen style adjust the offset. Those functions handle turning points and wraps, then call
 * Move, which holds still during a pause. ResetScroll is the common way back to rest: it clears
 * m_started, so the next active Update starts afresh, and sets m_justReset, which tells LEFT_RESET
 * to rebuild its repeated text.
 */
#include "QirUIScrollingTextLine.h"

#include <cmath>

#include "NuvFont.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvTimeSource.h"
#include "NuvTypeRegistry.h"
#include "NuvUITypeRegistration.h"

namespace {
// A pause shorter than this has run out.
constexpr float kTimerEpsilon = 1e-6f;
// Also part of the string measured for m_period, so the wrap distance follows a change here.
const char* const kGap = "   ";
}  // namespace

// Keep the names in the order of the ScrollStyle values; the count is passed separately in
// RegisterClass.
const char* const QirUIScrollingTextLine::kScrollStyleNames[4] = {"BOUNCE", "TICKER_TAPE",
                                                                  "TICKER_TAPE_CONTINUOUS", "LEFT_RESET"};

QirUIScrollingTextLine::QirUIScrollingTextLine() {
    SetTruncateText(true);
    SetUseEllipsis(true);
}

QirUIScrollingTextLine::~QirUIScrollingTextLine() = default;

void QirUIScrollingTextLine::RegisterClass(NuvTypeRegistry* registry) {
    NuvLuaTypeDatabase::RegisterAlias(GetStaticClassName(), "NuvObject");
    if (!registry || registry->FindType(GetStaticClassName())) return;
    NuvUIRegisterEnumSerialisers(registry, kTypeIdScrollStyle, kScrollStyleNames, 4, false);
    using L = QirUIScrollingTextLine;
    NuvLuaClassBinder::Begin<L>(registry, "NuvUITextLine")
        .AddVariable("scroll_always", &L::m_scrollAlways)
        .AddVariable("never_scroll_if_shorter", &L::m_neverScrollIfShorter)
        .AddVariable("scroll_style", &L::m_scrollStyle, kTypeIdScrollStyle,
                     "QirUIScrollingTextLine::ScrollStyle")
        .AddVariable("scroll_delay", &L::m_scrollDelay)
        .AddVariable("scroll_speed", &L::m_scrollSpeed);
}

void QirUIScrollingTextLine::SetText(const NuvString& text) {
    // Taken before the base call replaces the text, so that setting an equal text leaves a running
    // scroll alone.
    const NuvString previous = GetText();
    m_sourceText = text;
    NuvUITextLine::SetText(text);
    if (!(text == previous)) ResetScroll();
}

float QirUIScrollingTextLine::GetVisibleWidth() {
    const float node = GetDimensions().x;
    const float text = GetTextWidth();
    return node > 0.0f && node < text ? node : text;
}

void QirUIScrollingTextLine::ResetScroll() {
    // A text just set, or just untruncated, is measured as it will be drawn.
    LayOutPendingText();
    // A wider text starts at -j, j being the justification shift, which cancels the shift and puts
    // its left edge at the node's left side. A text that fits keeps its justified place.
    m_offset = GetTextWidth() > GetDimensions().x ? -JustificationOffset() : 0.0f;
    m_direction = 0;
    m_started = false;
    m_delayTimer = m_scrollDelay;
    SetTextOffset({m_offset, 0.0f, 0.0f});
    m_justReset = true;
}

void QirUIScrollingTextLine::OnFocusChanged(bool gained, bool suppress) {
    NuvUITextLine::OnFocusChanged(gained, suppress);
    if (m_scrollAlways || gained) return;
    ResetScroll();
    SetTruncateText(true);
    SetUseEllipsis(true);
}

void QirUIScrollingTextLine::CopyFrom(const NuvUINode& other) {
    NuvUITextLine::CopyFrom(other);
    const auto* line = NuvCast<QirUIScrollingTextLine>(&other);
    if (!line) return;
    m_scrollAlways = line->m_scrollAlways;
    m_neverScrollIfShorter = line->m_neverScrollIfShorter;
    m_scrollStyle = line->m_scrollStyle;
    m_scrollDelay = line->m_scrollDelay;
    m_scrollSpeed = line->m_scrollSpeed;
}

void QirUIScrollingTextLine::Update(const NuvTimeStep& step) {
    const float seconds = step.delta.ToSeconds();
    // The timer also runs down while the line is at rest, but starting a scroll sets it again, so
    // the first pause is full length.
    if (std::fabs(m_delayTimer) >= kTimerEpsilon) {
        m_delayTimer -= seconds;
        if (m_delayTimer < 0.0f) m_delayTimer = 0.0f;
    }
    if (!m_scrollAlways && !IsInFocusPath()) {
        NuvUITextLine::Update(step);
        return;
    }
    if (!m_started) {
        // The start position is taken from the text as it shows at rest (cut
        // to the frame), before the whole text is laid out.
        ResetScroll();
        // Set after ResetScroll, which clears the flag and the direction.
        m_started = true;
        m_direction = -1;
        SetTruncateText(false);
        SetUseEllipsis(false);
    }
    // GetVisibleWidth is never above the text width, so the test holds only for a text wider than
    // a node of positive width.
    if (!m_neverScrollIfShorter || GetTextWidth() > GetVisibleWidth()) {
        switch (m_scrollStyle) {
            case BOUNCE:
                StepBounce(seconds);
                break;
            case TICKER_TAPE:
                StepTickerTape(seconds);
                break;
            case TICKER_TAPE_CONTINUOUS:
                StepTickerTapeContinuous(seconds);
                break;
            case LEFT_RESET:
                StepLeftReset(seconds);
                break;
        }
    }
    m_justReset = false;
    NuvUITextLine::Update(step);
}

void QirUIScrollingTextLine::Move(float seconds) {
    if (std::fabs(m_delayTimer) >= kTimerEpsilon) return;
    m_offset += float(m_direction) * seconds * m_scrollSpeed;
    SetTextOffset({m_offset, 0.0f, 0.0f});
}

void QirUIScrollingTextLine::StepBounce(float seconds) {
    const float text = GetTextWidth();
    const float node = GetDimensions().x;
    if (text <= node) return;
    const float j = JustificationOffset();
    // Text 300, node 200 and j = 0 give a swing from 0 to -100. The offset may overshoot by part
    // of a frame's movement; testing the direction too keeps the pause from being set again on the
    // way back.
    if (m_direction == -1 && m_offset < -(j + text - node)) {
        m_delayTimer = m_scrollDelay;
        m_direction = 1;
    }
    if (m_direction == 1 && m_offset > -j) {
        m_delayTimer = m_scrollDelay;
        m_direction = -1;
    }
    Move(seconds);
}

void QirUIScrollingTextLine::StepTickerTape(float seconds) {
    const float j = JustificationOffset();
    // The text's left edge is at offset + j. With text 80, node 200 and j = 60 it has left the
    // node below -140 and re-enters at 140, its left edge at 200. No pause is set here.
    if (m_offset < -(GetTextWidth() + j)) m_offset = GetDimensions().x - j;
    Move(seconds);
}

void QirUIScrollingTextLine::StepTickerTapeContinuous(float seconds) {
    const float text = GetTextWidth();
    if (text <= GetDimensions().x) return;
    // ResetScroll also sets the direction to 0, so the Move below adds nothing; the next Update
    // starts the run again.
    if (m_offset < -(text + JustificationOffset())) ResetScroll();
    Move(seconds);
}

void QirUIScrollingTextLine::StepLeftReset(float seconds) {
    if (m_justReset) {
        m_sourceWidth = GetTextWidth();
        // Also keeps the division for the copy count from dividing by zero.
        if (!(m_sourceWidth > 0.0f)) return;
        NuvFont* font = GetFont();
        NuvString padded;
        NuvString::Format(padded, "%s%s", m_sourceText.c_str(), kGap);
        // Calls the base directly: this class's SetText would overwrite m_sourceText and reset the
        // scroll.
        NuvUITextLine::SetText(padded);
        m_period = font ? font->MeasureText(padded.c_str(), 0).x + font->GetAdvance(32, 0) +
                              font->GetExtraAdvance(32, 0)
                        : m_sourceWidth;
        NuvString repeated = m_sourceText;
        // Node 200 and source width 80 give 3 rounds, so 4 copies with the first.
        const int copies = int(std::ceil(GetDimensions().x / m_sourceWidth));
        for (int i = 0; i < copies; ++i) {
            NuvString next;
            NuvString::Format(next, "%s%s%s", repeated.c_str(), kGap, m_sourceText.c_str());
            repeated = next;
        }
        NuvUITextLine::SetText(repeated);
        m_offset = -m_period;
        // Applied here because Move leaves the offset alone while the pause runs.
        SetTextOffset({m_offset, 0.0f, 0.0f});
    }
    // With j = 0 and a period of 100 the offset runs from -100 to just below -200, then jumps
    // forward by 100, one repetition, without a pause.
    if (m_offset < -2.0f * (JustificationOffset() + m_period)) m_offset += m_period;
    Move(seconds);
}
