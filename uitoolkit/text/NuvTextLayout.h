#pragma once
// The records of the text layout: the caller's settings, the placed glyphs of
// one line, what is left for the next line, and the style stacks.
//
// Colours are packed 32-bit ARGB (alpha in bits 24-31, blue in 0-7). Texts are
// UTF-8 byte strings; positions and lengths count bytes. Lengths are the
// font's scaled units; y of the layout is upward positive.

#include <cstdint>

#include "NuvColour.h"
#include "NuvMath.h"
#include "NuvString.h"
#include "NuvUITypes.h"
#include "NuvVector.h"

class NuvFont;

// (a x 255) << 24 | (r x 255) << 16 | (g x 255) << 8 | (b x 255), each product
// truncated to an integer.
uint32_t NuvTextPackARGB(const NuvColour& colour);
uint32_t NuvTextPackARGB(float r, float g, float b, float a);

struct NuvTextFormatParams {
    uint8_t truncate = 0;          // stop the line when it no longer fits
    uint8_t ellipsis = 0;          // with truncate: end a cut line with "..."
    uint8_t fixedWidthDigits = 0;  // digits take the font's fixed digit advance
    uint8_t upperCase = 0;         // only a-z change
    uint8_t lowerCase = 0;         // only A-Z change; wins over upper case
    uint8_t clipCornersSupplied = 0;
    uint8_t autoHeight = 1;         // tall glyphs enlarge the line
    uint8_t keepPenWidth = 0;       // width of a whole line = final pen position
    int32_t start = 0;              // byte index where the line starts
    int32_t end = 0;                // <= 0: the end of the text; else the last byte of the range
    uint8_t utf8 = 1;               // else each byte (signed) is one character
    uint32_t colour = 0xFFFFFFFFu;  // ARGB of text outside colour tags
    NuvUITypes::TextHorizontalJustification justification = NuvUITypes::NUV_TEXT_HORI_JUSTIFY_LEFT;
    float maxWidth = -1.0f;  // <= 0: unlimited
    float wordSpacing = 1.0f;
    float characterSpacing = 0.0f;
    NuvFont* font = nullptr;  // borrowed
    NuvString prefixTags;     // opening tags applied before the first character
    NuvString missingCharReplacement;
};

struct NuvTextStyle {
    uint32_t colour = 0;
    int32_t start = 0;  // index of the ">" that closed its opening tag
    int32_t page = 0;
    NuvString openingTag;  // "<NAME=value>", opened again after a cut
    uint8_t useConvertedText = 1;
};

struct NuvTextGlyphQuad {
    float x = 0.0f;        // left edge, relative to the line origin
    float yOffset = 0.0f;  // scaled glyph y offset, upward positive
    float z = 0.0f;
    uint32_t colour = 0;  // ARGB of the style in force
    uint32_t code = 0;
    uint16_t page = 0;
    uint16_t texture = 0;  // index in the font's texture list
    float height = 0.0f;
    float width = 0.0f;
};
static_assert(sizeof(NuvTextGlyphQuad) == 32, "glyph quads are 32 bytes");

struct NuvTextLayout {
    enum ChangeFlag {
        CHANGED_GLYPHS = 0,
        CHANGED_CLIP,
        CHANGED_POSITION,
        CHANGED_OFFSET,
        CHANGED_RENDER_DATA_NEW,
        CHANGED_COLOUR,
        CHANGED_UPDATE_PENDING,
        CHANGE_FLAG_COUNT
    };

    NuvTextLayout() { SetAllChanged(); }
    void SetAllChanged() {
        for (uint8_t& f : changed) f = 1;
    }
    void ClearChanged() {
        for (uint8_t& f : changed) f = 0;
    }
    bool AnyChanged() const {
        for (uint8_t f : changed)
            if (f) return true;
        return false;
    }

    NuvVector<NuvTextGlyphQuad> quads;
    uint8_t changed[CHANGE_FLAG_COUNT] = {};
    NuvVector3 origin;                         // the node's text offset + the line offset
    NuvVector3 lineOffset;                     // x: justification shift, y: rise of tall glyphs
    NuvColour colour{1.0f, 1.0f, 1.0f, 1.0f};  // vertex colour without colour tags
    uint8_t colourTagsUsed = 0;                // every quad carries its own colour
    NuvVector3 clipMin;
    NuvVector3 clipMax;
    NuvRect<bool> clipSides{true, true, true, true};
    float width = 0.0f;
    float inkHeight = 0.0f;   // highest top - lowest bottom; -200000 without glyphs
    float lineHeight = 0.0f;  // the font's line height + the line's extra height
};

struct NuvTextContinuation {
    uint8_t allFitted = 0;  // the range was laid out to its end
    int32_t cut = -1;       // where the next line starts
    NuvString prefixTags;   // tags open at the cut, outermost first
};

// Scratch stacks of one or more layouts.
struct NuvTextLayoutState {
    NuvTextLayoutState() {
        styles.reserve(10);
        closedStyles.reserve(10);
    }
    NuvVector<NuvTextStyle> styles;        // bottom: the base style
    NuvVector<NuvTextStyle> closedStyles;  // closed after the last break, open again on a cut
};

// The layout's working values, handed to the markup plugins.
struct NuvTextCursor {
    float top = -100000.0f;
    float bottom = 100000.0f;
    float penX = 0.0f;
    float ellipsisLimit = 0.0f;
    float extraHeight = 0.0f;
    float committedExtraHeight = 0.0f;
    float glyphExtra = 0.0f;
    float savedExtra = 0.0f;
    float digitTail = 0.0f;
    float committedDigitTail = 0.0f;
    uint8_t lastWasFixedDigit = 0;
    uint8_t committedFixedDigit = 0;
    uint8_t atLineStart = 1;
    uint8_t ellipsisRecorded = 0;
    int32_t position = 0;
    int32_t next = 0;
    int32_t characterStart = 0;  // where the character being read began (an escape's "~")
    int32_t breakPosition = 0;
    int32_t end = 0;
    int32_t ellipsisGlyphCount = 0;
    int32_t breakGlyphCount = 0;
    NuvVector3 baseOrigin;
    NuvVector3 lineOffsetCandidate;
};
