/*
 * Lays out one line of text per call as glyph quads and hands markup tags to registered plugins.
 * Layout runs a LineLayout, whose loop sends each character to the space, line break, tag or glyph
 * step. The cursor keeps the pen beside a snapshot of the last place where the line may break, and
 * FinishOnCut returns to that snapshot when the line runs too wide. It leaves the cut position and
 * the tags to reopen in the continuation, for laying out the next line. Plugins live in the single
 * NuvTextFormatter; without one, tags have no effect.
 */
#include "NuvTextFormatter.h"

#include <algorithm>
#include <cmath>

#include "NuvFont.h"
#include "NuvUTF8.h"

namespace {

NuvTextFormatter* s_formatter = nullptr;

constexpr uint16_t kFreeSlot = 0xFFFF;

bool IsBlank(uint32_t c) {
    return c == 9 || c == 32;
}

// One call of NuvTextFormatter::Layout.
class LineLayout {
public:
    LineLayout(NuvTextLayoutState& state, const NuvString& text, const NuvTextFormatParams& params,
               NuvTextContinuation& continuation, NuvTextLayout& layout)
        : m_state(state),
          m_text(text),
          m_params(params),
          m_rest(continuation),
          m_layout(layout),
          m_font(params.font) {}

    void Run();

private:
    enum TagResult { TAG_UNCLOSED, TAG_STOP, TAG_GO_ON };
    // After one character: go on, stop (a line break, or a tag that ends the
    // line), or the line was cut at the maximum width.
    enum Step { STEP_NEXT, STEP_STOP, STEP_CUT };

    const NuvTextStyle& Top() const { return m_state.styles.back(); }
    int32_t QuadCount() const { return (int32_t)m_layout.quads.size(); }
    uint32_t Read(const NuvString& text, int32_t position, int32_t& next) const;

    // Empties the layout, the stacks and the continuation; returns the colour
    // tags flag it cleared.
    uint8_t Prepare();
    // Opens again the tags still open where the previous line was cut.
    void ReopenPrefixTags();
    void SetRange();
    void SetEllipsisLimit();
    void ConvertCase();
    // The glyph placed for a character the font lacks, if any.
    void FindReplacement();
    // True when a glyph past the maximum width cut the line.
    bool PlaceCharacters();
    // The character at the position (the next position set), as looked up,
    // and as in the text.
    uint32_t ReadCharacter(uint32_t& fromText);
    Step PlaceCharacter();
    Step PlaceGlyph(uint32_t c);
    // Where the ellipsis goes when the line is cut.
    void RecordEllipsisPoint();
    bool RunsPastMaxWidth() const;
    // Nothing is cut: the range ended, or a tag ended the line.
    void KeepWholeLine();
    void StoreResults(uint8_t colourTagsBefore);
    void Justify();

    TagResult ParseTag(const NuvString& text, int32_t p);
    void PlaceNormal(uint32_t c, const NuvFontGlyph& glyph);
    void PlaceFixedDigit(uint32_t c, const NuvFontGlyph& glyph);
    void AppendQuad(float x, float yOffset, uint32_t c, const NuvFontGlyph& glyph, float height, float width);
    void VerticalExtents(float height, float yOffset);
    void SpaceStep(uint32_t c);
    void LineBreakStep();
    void Commit();
    void FinishOnCut();

    NuvTextLayoutState& m_state;
    const NuvString& m_text;
    const NuvTextFormatParams& m_params;
    NuvTextContinuation& m_rest;
    NuvTextLayout& m_layout;
    NuvFont* m_font;
    // The case-mapped copy of m_text. Both are read at the same byte positions, so the mapping
    // must keep every character's byte length.
    NuvString m_converted;
    // Holds running values such as extraHeight and lineOffsetCandidate next to committed ones,
    // taken at the last break opportunity. A cut at that break uses the committed ones, so dropped
    // glyphs do not count.
    NuvTextCursor m_c;
    uint32_t m_replacement = 0;
    const NuvFontGlyph* m_replacementGlyph = nullptr;
};

uint32_t LineLayout::Read(const NuvString& text, int32_t position, int32_t& next) const {
    if (!m_params.utf8) {
        next = position + 1;
        return (uint32_t)(int32_t)(int8_t)text[(size_t)position];
    }
    int n = position + 1;
    const uint32_t c = NuvUTF8DecodeAt(text.data(), (int)text.length(), position, n);
    // An ill-formed sequence is one unplaceable byte, not the end of the text.
    next = (c == 0 || n <= position) ? position + 1 : n;
    return c;
}

// Prepare pushes the base style that the prefix tags stack on. SetRange must follow
// ReopenPrefixTags, because ParseTag moves the cursor's position while it reads the prefix.
void LineLayout::Run() {
    const uint8_t colourTagsBefore = Prepare();
    if (m_font) {
        ReopenPrefixTags();
        SetRange();
        SetEllipsisLimit();
        // The switch lives in the font and stays set after this call. PlaceFixedDigit needs it on,
        // since GetFixedDigitAdvance answers -1 while it is off.
        m_font->SetFixedWidthDigits(m_params.fixedWidthDigits != 0);
        ConvertCase();
        FindReplacement();
        const bool cut = PlaceCharacters();
        // A cut at the maximum width has already run FinishOnCut. Otherwise a cleared allFitted
        // means LineBreakStep ended the line with more of the range to come.
        if (!cut) {
            if (m_rest.allFitted)
                KeepWholeLine();
            else
                FinishOnCut();  // a line break came
        }
    }
    StoreResults(colourTagsBefore);
    Justify();
}

uint8_t LineLayout::Prepare() {
    m_layout.quads.clear();
    m_layout.quads.reserve(m_text.length());
    m_layout.changed[NuvTextLayout::CHANGED_GLYPHS] = 1;
    const uint8_t colourTagsBefore = m_layout.colourTagsUsed;
    m_layout.colourTagsUsed = 0;
    m_state.styles.clear();
    m_state.closedStyles.clear();
    NuvTextStyle base;
    base.colour = m_params.colour;
    m_state.styles.push_back(base);
    m_rest.allFitted = 1;
    m_rest.cut = -1;
    m_rest.prefixTags.clear();
    // Takes the previous line offset back out of the origin before both are cleared, so repeated
    // layouts do not drift. Origin x 110 with an old offset of 10 gives base 100, to which Justify
    // adds the new offset.
    m_c.baseOrigin = {m_layout.origin.x - m_layout.lineOffset.x, m_layout.origin.y - m_layout.lineOffset.y,
                      m_layout.origin.z - m_layout.lineOffset.z};
    m_layout.origin = {};
    m_layout.lineOffset = {};
    return colourTagsBefore;
}

void LineLayout::ReopenPrefixTags() {
    const NuvString& prefix = m_params.prefixTags;
    for (int32_t p = 0; p < (int32_t)prefix.length();) {
        if (prefix[(size_t)p] == '<' && ParseTag(prefix, p) != TAG_UNCLOSED)
            p = m_c.position + 1;
        else
            ++p;
    }
}

void LineLayout::SetRange() {
    const int32_t length = (int32_t)m_text.length();
    // params.end names the last position to include, and 0 or less means the whole text: end 4 in
    // a text of 10 gives a limit of 5.
    m_c.end = m_params.end > 0 ? std::min(m_params.end + 1, length) : length;
    // A breakPosition still equal to the start tells FinishOnCut that no break opportunity was
    // met.
    m_c.position = m_c.next = m_c.breakPosition = std::max(0, m_params.start);
}

// Keeps room for three full stops: a width of 100 with an advance of 4 leaves a limit of 88.
void LineLayout::SetEllipsisLimit() {
    const float ellipsisWidth =
        (m_params.truncate && m_params.ellipsis) ? 3.0f * m_font->GetAdvance('.', 0) : 0;
    m_c.ellipsisLimit = m_params.maxWidth - ellipsisWidth;
}

void LineLayout::ConvertCase() {
    if (m_params.lowerCase)
        NuvUTF8ToLower(m_converted, m_text);
    else if (m_params.upperCase)
        NuvUTF8ToUpper(m_converted, m_text);
    else
        m_converted = m_text;
}

// Only the first character of the replacement is used. If the font lacks that one too, missing
// characters place nothing.
void LineLayout::FindReplacement() {
    if (m_params.missingCharReplacement.empty()) return;
    int32_t unused = 0;
    m_replacement = Read(m_params.missingCharReplacement, 0, unused);
    m_replacementGlyph = m_font->FindGlyph(m_replacement, (uint32_t)m_state.styles.front().page);
}

bool LineLayout::PlaceCharacters() {
    while (m_c.position < m_c.end) {
        m_c.characterStart = m_c.position;
        const Step step = PlaceCharacter();
        if (step != STEP_NEXT) return step == STEP_CUT;
        m_c.atLineStart = 0;
        m_c.position = m_c.next;
    }
    return false;
}

// The text as written decides what a character means, while the style may pick the converted one
// for the glyph. The next position comes from the converted text.
uint32_t LineLayout::ReadCharacter(uint32_t& fromText) {
    int32_t nextText = 0;
    const uint32_t fromConverted = Read(m_converted, m_c.position, m_c.next);
    fromText = Read(m_text, m_c.position, nextText);
    return Top().useConvertedText ? fromConverted : fromText;
}

LineLayout::Step LineLayout::PlaceCharacter() {
    uint32_t fromText = 0;
    uint32_t c = ReadCharacter(fromText);
    if (IsBlank(fromText)) {
        SpaceStep(c);
        return STEP_NEXT;
    }
    if (fromText == 10 || fromText == 12 || fromText == 13) {
        LineBreakStep();
        return STEP_STOP;
    }
    // A '<' without a '>' also stops the line: nothing after it is placed, and Run keeps what came
    // before as a whole line. To draw the sign itself the text needs "~<".
    if (fromText == '<') return ParseTag(m_converted, m_c.position) == TAG_GO_ON ? STEP_NEXT : STEP_STOP;
    if (fromText == '~' && m_c.position < (int32_t)m_text.length() - 1) {
        // An escape: the character after it is placed without markup meaning.
        m_c.position = m_c.next;
        c = ReadCharacter(fromText);
    }
    return PlaceGlyph(c);
}

LineLayout::Step LineLayout::PlaceGlyph(uint32_t c) {
    const NuvFontGlyph* glyph = m_font->FindGlyph(c, (uint32_t)Top().page);
    if (!glyph && m_replacementGlyph) {
        glyph = m_replacementGlyph;
        c = m_replacement;
    }
    if (!glyph) return STEP_NEXT;  // nothing placed, the pen stays
    // Done before the glyph is placed, so the recorded count leaves it out. With a limit of 88, a
    // pen at 85 and a width of 5 record the point, as 90 is past it.
    if (m_params.ellipsis && m_params.maxWidth > 0 && m_c.ellipsisGlyphCount == 0 &&
        m_c.penX + m_font->GetGlyphWidth(c, (uint32_t)Top().page) > m_c.ellipsisLimit)
        RecordEllipsisPoint();
    if (m_params.fixedWidthDigits && c >= '0' && c <= '9')
        PlaceFixedDigit(c, *glyph);
    else
        PlaceNormal(c, *glyph);
    // The glyph is already in the layout when the width is tested; FinishOnCut takes it out again
    // if the cut falls before it. Its extra advance is added later, so that space alone does not
    // cause the cut.
    if (RunsPastMaxWidth()) {
        m_rest.allFitted = 0;
        FinishOnCut();
        return STEP_CUT;
    }
    if ((c == '-' || c == 0x3002) && m_c.position < (int32_t)m_converted.length() - 1) {
        // A break opportunity after a hyphen or an ideographic full stop.
        m_c.breakPosition = m_c.next;
        m_c.breakGlyphCount = QuadCount();
        Commit();
    }
    // The last position of the range gets no extra advance.
    if (m_c.position < m_c.end - 1) m_c.penX += m_c.glyphExtra;
    return STEP_NEXT;
}

// Makes this glyph's position the break until a later opportunity moves it. savedExtra keeps the
// space that goes between the last glyph and the first full stop.
void LineLayout::RecordEllipsisPoint() {
    m_c.savedExtra = m_c.glyphExtra;
    m_c.ellipsisGlyphCount = QuadCount();
    m_c.ellipsisRecorded = 1;
    m_c.breakPosition = m_c.position;
    m_c.committedExtraHeight = m_c.extraHeight;
    m_layout.lineOffset = m_c.lineOffsetCandidate;
}

// Without truncate or a positive maximum width nothing is cut. A pen exactly on the width, 100 of
// 100, counts as past it while the position is inside the range.
bool LineLayout::RunsPastMaxWidth() const {
    const float room = m_params.maxWidth > 0 ? m_params.maxWidth - m_c.penX : 1.0f;
    return m_params.truncate && (room < 0 || (room == 0 && m_c.position < m_c.end));
}

// The width ends at the last glyph's right edge, which drops trailing spaces and spacing, unless
// keepPenWidth is set. A last fixed digit at x 40, 8 wide, with a tail of 2 gives 50.
void LineLayout::KeepWholeLine() {
    m_c.committedExtraHeight = m_c.extraHeight;
    m_c.committedFixedDigit = m_c.lastWasFixedDigit;
    m_c.committedDigitTail = m_c.digitTail;
    m_layout.lineOffset = m_c.lineOffsetCandidate;
    if (!m_layout.quads.empty() && !m_params.keepPenWidth) {
        const NuvTextGlyphQuad& last = m_layout.quads.back();
        m_c.penX = (m_c.lastWasFixedDigit ? m_c.digitTail : 0.0f) + last.x + last.width;
    }
}

void LineLayout::StoreResults(uint8_t colourTagsBefore) {
    m_layout.width = m_c.penX;
    m_layout.inkHeight = m_c.top - m_c.bottom;
    m_layout.lineHeight = (m_font ? m_font->GetLineHeight() : 0.0f) + m_c.committedExtraHeight;
    m_layout.changed[NuvTextLayout::CHANGED_GLYPHS] = 1;
    // The flag is raised only when the use of colour tags differs from the previous layout;
    // nothing here lowers it.
    if (m_layout.colourTagsUsed != colourTagsBefore) m_layout.changed[NuvTextLayout::CHANGED_COLOUR] = 1;
}

// A line of 150 in a width of 200 moves by 25 when centred and by 50 when set right. The stored
// origin includes this shift, and the next Prepare takes it out again.
void LineLayout::Justify() {
    if (m_params.maxWidth > 0) {
        if (m_params.justification == NuvUITypes::NUV_TEXT_HORI_JUSTIFY_CENTER)
            m_layout.lineOffset.x = (m_params.maxWidth - m_c.penX) * 0.5f;
        else if (m_params.justification == NuvUITypes::NUV_TEXT_HORI_JUSTIFY_RIGHT)
            m_layout.lineOffset.x = m_params.maxWidth - m_c.penX;
    }
    m_layout.origin = {m_c.baseOrigin.x + m_layout.lineOffset.x, m_c.baseOrigin.y + m_layout.lineOffset.y,
                       m_c.baseOrigin.z + m_layout.lineOffset.z};
}

// A yOffset of 10 and a height of 14 put the bottom at -4. With autoHeight, extraHeight is what
// the span needs beyond the line height: top 22 and bottom -6 span 28, which over a line height of
// 20 gives 8.
void LineLayout::VerticalExtents(float height, float yOffset) {
    if (yOffset > m_c.top) {
        if (m_params.autoHeight && yOffset > 0) m_c.lineOffsetCandidate.y = yOffset;
        m_c.top = yOffset;
    }
    if (yOffset - height < m_c.bottom) m_c.bottom = yOffset - height;
    if (m_params.autoHeight) {
        const float lineHeight = m_font->GetLineHeight();
        const float d = std::fabs(std::max(0.0f, m_c.top) - m_c.bottom);
        if (d > m_c.extraHeight + lineHeight) m_c.extraHeight = d - lineHeight;
    }
}

// The x offset is left out at the line start. The extra advance is only noted here; the caller
// adds it to the pen. Pen 10, x offset 1 and width 6 put the quad at 11 and the pen at 17, before
// character spacing.
void LineLayout::PlaceNormal(uint32_t c, const NuvFontGlyph& glyph) {
    const uint32_t page = (uint32_t)Top().page;
    if (!m_c.atLineStart) m_c.penX += m_font->GetXOffset(c, page);
    const float yOffset = m_font->GetYOffset(c, page);
    const float width = m_font->GetGlyphWidth(c, page);
    const float height = m_font->GetGlyphHeight(c, page);
    if (!m_font->HasFixedLineExtents()) VerticalExtents(height, yOffset);
    m_c.glyphExtra = m_font->GetExtraAdvance(c, page);
    const float x = m_c.penX;
    m_c.penX += width + m_params.characterSpacing;
    m_c.lastWasFixedDigit = 0;
    AppendQuad(x, yOffset, c, glyph, height, width);
}

// Each digit fills a cell of equal width. With a cell of 10 at pen 20, width 5 and extra advance
// 1, the quad starts at 24 and the pen moves to 30. The cell already holds the extra advance, so
// glyphExtra is 0; digitTail keeps the part above the font's minimum for the line width.
void LineLayout::PlaceFixedDigit(uint32_t c, const NuvFontGlyph& glyph) {
    const uint32_t page = (uint32_t)Top().page;
    const float advance = m_font->GetFixedDigitAdvance();
    m_c.glyphExtra = 0.0f;
    const float width = m_font->GetGlyphWidth(c, page);
    const float extra = m_font->GetExtraAdvance(c, page);
    const float yOffset = m_font->GetYOffset(c, page);
    const float height = m_font->GetGlyphHeight(c, page);
    if (!m_font->HasFixedLineExtents()) VerticalExtents(height, yOffset);
    const float x0 = m_c.penX;
    m_c.penX = x0 + advance + m_params.characterSpacing;
    m_c.digitTail = std::max(0.0f, extra - m_font->GetFixedDigitMinExtra());
    m_c.lastWasFixedDigit = 1;
    // The digit's right side, with its extra advance, meets its cell's right.
    AppendQuad(x0 + advance - (width + extra), yOffset, c, glyph, height, width);
}

void LineLayout::AppendQuad(float x, float yOffset, uint32_t c, const NuvFontGlyph& glyph, float height,
                            float width) {
    NuvTextGlyphQuad quad;
    quad.x = x;
    quad.yOffset = yOffset;
    quad.colour = Top().colour;
    quad.code = c;
    quad.page = (uint16_t)Top().page;
    quad.texture = glyph.texture;
    quad.height = height;
    quad.width = width;
    m_layout.quads.push_back(quad);
}

// A space places no quad and does not cut the line; the next glyph may. In "ab cd" the space at 2
// sets the break to 3 with 2 glyphs, so without an ellipsis a cut at 'd' keeps "ab" and the next
// line starts at 'c'.
void LineLayout::SpaceStep(uint32_t c) {
    if (m_c.position < (int32_t)m_converted.length() - 1) m_c.breakPosition = m_c.next;
    m_c.breakGlyphCount = QuadCount();
    m_c.penX += m_font->GetAdvance(c, (uint32_t)Top().page) * m_params.wordSpacing;
    Commit();
}

// A break at the last position of the range leaves allFitted set, so Run treats the line as whole.
// Elsewhere the flag is cleared and the next line starts after the break character.
void LineLayout::LineBreakStep() {
    if (m_c.position < m_c.end - 1) {
        if (m_c.position < (int32_t)m_converted.length() - 1) m_c.breakPosition = m_c.next;
        m_c.breakGlyphCount = QuadCount();
        m_rest.allFitted = 0;
    }
    Commit();
}

// Takes the snapshot that FinishOnCut falls back to. Styles closed before this point are
// forgotten, because the next line starts after them and need not reopen them.
void LineLayout::Commit() {
    if (m_c.position != m_params.start && m_c.position > 0)
        m_c.savedExtra =
            m_font->GetExtraAdvance((uint8_t)m_converted[(size_t)m_c.position - 1], (uint32_t)Top().page);
    m_state.closedStyles.clear();
    m_c.committedExtraHeight = m_c.extraHeight;
    m_layout.lineOffset = m_c.lineOffsetCandidate;
    m_c.committedDigitTail = m_c.digitTail;
    m_c.committedFixedDigit = m_c.lastWasFixedDigit;
}

void LineLayout::FinishOnCut() {
    if (m_c.breakPosition == m_params.start) {
        // No break opportunity on this line: cut at the current character,
        // unless the line starts with it (its escape included), where a cut
        // would leave the next line where this one began: that glyph stays.
        // A glyph after a leading tag moves on to the next line, which
        // starts at it.
        const bool first = m_c.characterStart == std::max(0, m_params.start) && m_c.position < m_c.end &&
                           !m_c.ellipsisRecorded;
        // For one-byte characters, a glyph at position 5 that runs over gives a cut of 5 and loses
        // its quad, while a first glyph at 0 stays and gives a cut of 1.
        m_c.breakPosition = first ? m_c.next : m_c.position;
        m_c.breakGlyphCount = first ? QuadCount() : std::max(0, QuadCount() - 1);
        if (first && m_c.next >= m_c.end) m_rest.allFitted = 1;  // that glyph ended the range
        m_c.committedExtraHeight = m_c.extraHeight;
        m_layout.lineOffset = m_c.lineOffsetCandidate;
    }
    m_rest.cut = m_c.breakPosition;
    // Without an ellipsis point (the line broke before it), the glyphs before
    // the break stay.
    const bool ellipsis = m_params.ellipsis != 0;
    const int32_t keep = (ellipsis && m_c.ellipsisRecorded) ? m_c.ellipsisGlyphCount : m_c.breakGlyphCount;
    if (keep < QuadCount()) m_layout.quads.resize((size_t)std::max(0, keep));
    // The pen had moved on with the dropped glyphs, so it is worked out again from the last one
    // that stayed.
    m_c.penX = 0.0f;
    if (!m_layout.quads.empty()) {
        const NuvTextGlyphQuad& last = m_layout.quads.back();
        m_c.penX =
            ((!ellipsis && m_c.committedFixedDigit) ? m_c.committedDigitTail : 0.0f) + last.x + last.width;
    }
    if (ellipsis) {
        // A font without a full stop gets no ellipsis.
        const NuvFontGlyph* stop = m_font->FindGlyph('.', (uint32_t)Top().page);
        if (stop) {
            // Only the first full stop follows the text's saved extra advance; PlaceNormal then
            // sets glyphExtra to the full stop's own.
            m_c.glyphExtra = m_c.savedExtra;
            for (int i = 0; i < 3; ++i) {
                m_c.penX += m_c.glyphExtra;
                PlaceNormal('.', *stop);
            }
        }
    }
    NuvString prefix;
    // Popping from the back and prepending restores the opening order, with the styles still open
    // in front of those closed since the break.
    while (!m_state.closedStyles.empty()) {
        prefix = m_state.closedStyles.back().openingTag + prefix;
        m_state.closedStyles.pop_back();
    }
    // A style that starts at or after the cut is left out, since the next line meets its tag in
    // the text. The loop empties the stack, so Top() must not be called after it.
    while (!m_state.styles.empty()) {
        const NuvTextStyle& style = m_state.styles.back();
        if (style.start < m_rest.cut) prefix = style.openingTag + prefix;
        m_state.styles.pop_back();
    }
    m_rest.prefixTags = prefix;
}

// Takes everything up to the next '>', so a value cannot contain one. "name=value" splits at the
// first '='; without one the name ends at the first blank.
LineLayout::TagResult LineLayout::ParseTag(const NuvString& text, int32_t p) {
    const size_t close = text.find('>', (size_t)p + 1);
    if (close == NuvString::npos) return TAG_UNCLOSED;
    NuvString tag = text.substr((size_t)p + 1, close - (size_t)p - 1);
    NuvString::TrimLeftInPlace(tag);
    const bool closing = !tag.empty() && tag[0] == '/';
    NuvString name, value;
    const size_t equals = tag.find('=');
    size_t nameEnd = equals;
    if (equals != NuvString::npos) {
        value = tag.substr(equals + 1);
        NuvString::TrimRightInPlace(value);
    } else {
        nameEnd = tag.length();
        for (size_t i = 0; i < tag.length(); ++i)
            if (tag[i] == ' ' || tag[i] == '\t') {
                nameEnd = i;
                break;
            }
    }
    // A closing name's length counts from the start of the tag text, so
    // anything after the name makes it match no plugin.
    name = closing ? tag.substr(1, nameEnd) : tag.substr(0, nameEnd);
    m_c.position = (int32_t)close;
    m_c.next = (int32_t)close + 1;

    NuvTextFormatter* registry = NuvTextFormatter::Get();
    NuvTextFormattingPluginInterface* plugin = registry ? registry->FindPlugin(name) : nullptr;
    if (!plugin) return TAG_GO_ON;
    if (!closing) {
        // A copy, because the plugin may push onto the style stack and so invalidate a reference
        // to its top.
        const NuvTextStyle top = Top();
        return plugin->OnOpenTag(m_state, value, m_c, top, m_params, text, m_layout) ? TAG_GO_ON : TAG_STOP;
    }
    const NuvTextStyle top = Top();
    const int r = plugin->OnCloseTag(m_state, m_c, top, m_params, text, m_layout);
    if ((int32_t)close != (int32_t)text.length() - 1) {
        if (m_c.breakPosition == p) {
            m_c.breakPosition = (int32_t)close + 1;  // keep the closing tag on this line
        } else {
            const char after = text[close + 1];
            // With a plugin for b, "<b>one two</b>three" cut inside "three" falls back to the
            // break before "two", so the next line needs the opening tag again. A blank right
            // after the closing tag makes a new break, whose Commit would forget the style anyway.
            if (after != '\t' && after != ' ' && Top().start < m_c.breakPosition)
                m_state.closedStyles.push_back(Top());
        }
    }
    // An unmatched closing tag leaves the base style in place.
    if (m_state.styles.size() > 1) m_state.styles.pop_back();
    return r ? TAG_GO_ON : TAG_STOP;
}

}  // namespace

// Each component must lie in 0 to 1, as nothing is clamped. Fractions are cut off: 0.5 becomes
// 127, and opaque red gives 0xFFFF0000.
uint32_t NuvTextPackARGB(float r, float g, float b, float a) {
    auto byte = [](float v) { return (uint32_t)(v * 255.0f) & 0xFFu; };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

uint32_t NuvTextPackARGB(const NuvColour& colour) {
    return NuvTextPackARGB(colour.r, colour.g, colour.b, colour.a);
}

NuvTextFormatter::NuvTextFormatter(int heap) : m_plugins(heap), m_index(heap) {
    m_plugins.reserve(kPluginCapacity);
}

NuvTextFormatter::~NuvTextFormatter() {
    for (NuvTextFormattingPluginInterface* plugin : m_plugins) delete plugin;
}

void NuvTextFormatter::Create(int heap) {
    if (!s_formatter) s_formatter = new NuvTextFormatter(heap);
}

void NuvTextFormatter::Destroy() {
    delete s_formatter;
    s_formatter = nullptr;
}

NuvTextFormatter* NuvTextFormatter::Get() {
    return s_formatter;
}

// Each character shifts the hash by four bits: "ab" gives 97 * 16 + 98 = 1650. The top four bits
// are folded into lower ones before the next shift pushes them out. Letter case counts.
uint32_t NuvTextFormatter::HashName(const char* name, size_t length) {
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) {
        h = h * 16u + (uint32_t)(int32_t)(int8_t)name[i];
        const uint32_t high = h & 0xF0000000u;
        if (high) h ^= high >> 24;
    }
    return h;
}

// Takes ownership in every case: a duplicate tag or a full registry deletes the plugin at once, so
// the caller must not use the pointer afterwards. The first plugin of a tag wins.
void NuvTextFormatter::RegisterPlugin(NuvTextFormattingPluginInterface* plugin) {
    if (!plugin) return;
    const NuvString tag = plugin->GetTag();
    if (FindPlugin(tag) || (int)m_plugins.size() >= kPluginCapacity) {
        delete plugin;
        return;
    }
    if (m_index.empty()) m_index.assign(kIndexSlots, Slot{0, 0, kFreeSlot});
    const uint32_t hash = HashName(tag.data(), tag.length());
    const uint16_t home = (uint16_t)(hash % kIndexBuckets);
    // Probing runs forward from the home bucket and does not wrap; the slots past the buckets take
    // what spills over from the last ones.
    for (size_t s = home; s < m_index.size(); ++s) {
        if (m_index[s].home != kFreeSlot) continue;
        m_index[s] = Slot{hash, (uint16_t)m_plugins.size(), home};
        m_plugins.push_back(plugin);
        return;
    }
    delete plugin;  // unreachable below the capacity: 40 buckets, 80 slots
}

NuvTextFormattingPluginInterface* NuvTextFormatter::FindPlugin(const NuvString& name) const {
    if (m_index.empty()) return nullptr;
    const uint32_t hash = HashName(name.data(), name.length());
    for (size_t s = hash % kIndexBuckets; s < m_index.size(); ++s) {
        const Slot& slot = m_index[s];
        // A free slot can end the search because slots are filled in probing order and are not
        // freed one by one.
        if (slot.home == kFreeSlot) return nullptr;
        if (slot.hash == hash && m_plugins[slot.plugin]->GetTag() == name) return m_plugins[slot.plugin];
    }
    return nullptr;
}

void NuvTextFormatter::Layout(NuvTextLayoutState& state, const NuvString& text,
                              const NuvTextFormatParams& params, NuvTextContinuation& continuation,
                              NuvTextLayout& layout) {
    LineLayout(state, text, params, continuation, layout).Run();
}
