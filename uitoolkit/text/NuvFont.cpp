/*
 * Reads glyph metrics from a font image in memory and answers size and texture queries about them.
 * The constructor indexes each page by character code, derives digit and height figures, and loads
 * the textures. The metric getters, the texture query and MeasureText all go through FindGlyph,
 * which remembers its last hit and otherwise probes the page's index. Glyph records are not copied
 * but pointed to inside the image, so that memory must outlive the font. Stored metrics are
 * unscaled; the getters and MeasureText apply m_scale.
 */
#include "NuvFont.h"

#include <algorithm>
#include <cstring>

#include "NuvResourceSet.h"
#include "NuvTextureResource.h"
#include "NuvUTF8.h"

using namespace NuvFontImage;

NuvFont::NuvFont(int heap, const uint8_t* header) : m_header(header) {
    const uint8_t* pages = Resolve(header + kHeaderPages);
    const uint32_t pageCount = pages ? ReadU32(header + kHeaderPageCount) : 0;
    // Sized once before the loop, so the reference taken to each entry stays valid while it is
    // filled.
    m_pages.resize(pageCount);
    for (uint32_t i = 0; i < pageCount; ++i) {
        const uint8_t* record = pages + i * kPageSize;
        PageIndex& page = m_pages[i];
        page.id = ReadU16(record);
        page.glyphCount = ReadU32(record + kPageGlyphCount);
        page.glyphs = reinterpret_cast<const NuvFontGlyph*>(Resolve(record + kPageGlyphs));
        // A page without glyph records is treated as empty, so neither the index nor the height
        // loop below follows the null pointer.
        if (!page.glyphs) page.glyphCount = 0;
        BuildIndex(page);
    }

    // Uses FindGlyph, so it has to follow the indexing above. It keeps the widest advance and the
    // smallest extra advance among page 0's digits, unscaled: a digit 8 wide with offset 1 and
    // extra 2 advances 11.
    for (uint32_t c = '0'; c <= '9'; ++c) {
        const NuvFontGlyph* g = FindGlyph(c, 0);
        if (!g) continue;
        const float advance = (float)(g->right - g->left) + (float)g->xOffset + (float)g->extraAdvance;
        m_fixedDigitAdvance = std::max(m_fixedDigitAdvance, advance);
        m_fixedDigitMinExtra = std::min(m_fixedDigitMinExtra, (float)g->extraAdvance);
    }
    if (!m_pages.empty()) {
        const PageIndex& first = m_pages[0];
        for (uint32_t i = 0; i < first.glyphCount; ++i) {
            const NuvFontGlyph& g = first.glyphs[i];
            // Only the first page is measured. A glyph from top 20 to bottom 40 with a yOffset of
            // 4 counts as 16 high.
            m_maxGlyphHeight =
                std::max(m_maxGlyphHeight, (int32_t)g.bottom - (int32_t)g.top - (int32_t)g.yOffset);
        }
    }
    LoadTextures(heap);
}

NuvFont::~NuvFont() {
    // Gives back the one reference LoadTextures took for each entry. The liveness check comes
    // first because a texture may already be gone by then.
    for (NuvTextureResource* texture : m_textures)
        if (NuvResourceIsLive(texture)) texture->RemoveReference();
}

// Builds a hash table that probes forward without wrapping round. Three glyphs get 12 slots and 6
// buckets: code 65 goes to slot 5, and code 71, which has the same home, moves on to slot 6. If a
// code occurs twice, the earlier record is the one found.
void NuvFont::BuildIndex(PageIndex& page) {
    if (page.glyphCount == 0) return;
    page.slots.assign((size_t)page.glyphCount * 4, Slot{0, 0, kEmpty});
    const uint32_t buckets = page.glyphCount * 2;
    for (uint32_t i = 0; i < page.glyphCount; ++i) {
        const uint32_t code = page.glyphs[i].code;
        const uint32_t home = code % buckets;
        // The buckets cover the lower half of the slots, so a free slot is
        // always found before the end.
        for (size_t s = home; s < page.slots.size(); ++s) {
            if (page.slots[s].home != kEmpty) continue;
            page.slots[s] = Slot{code, (uint16_t)i, (uint16_t)home};
            break;
        }
    }
}

const NuvFontGlyph* NuvFont::Search(const PageIndex& page, uint32_t code) const {
    if (page.slots.empty()) return nullptr;
    const uint32_t buckets = page.glyphCount * 2;
    for (size_t s = code % buckets; s < page.slots.size(); ++s) {
        const Slot& slot = page.slots[s];
        // An empty slot ends the search: BuildIndex takes the first free slot from home onwards
        // and nothing is ever removed, so the code cannot lie further on.
        if (slot.home == kEmpty) return nullptr;
        if (slot.code == code && page.glyphs[slot.glyph].code == code) return &page.glyphs[slot.glyph];
    }
    return nullptr;
}

// Text often repeats a character, so the last hit is tried first. A miss is not remembered and
// leaves the previous hit in place. As the lookup writes these members, sharing a font between
// threads needs a lock.
const NuvFontGlyph* NuvFont::FindGlyph(uint32_t code, uint32_t page) {
    if (m_hasLast && code == m_lastCode && page == m_lastPage) return m_lastGlyph;
    for (const PageIndex& p : m_pages) {
        if (p.id != page) continue;
        const NuvFontGlyph* glyph = Search(p, code);
        if (glyph) {
            m_hasLast = true;
            m_lastCode = code;
            m_lastPage = page;
            m_lastGlyph = glyph;
        }
        // The first page with a matching id decides, even when it lacks the glyph; later pages are
        // not tried.
        return glyph;
    }
    return nullptr;
}

float NuvFont::GetGlyphWidth(uint32_t code, uint32_t page) {
    const NuvFontGlyph* g = FindGlyph(code, page);
    return g ? m_scale.x * (float)(g->right - g->left) : 0.0f;
}

float NuvFont::GetGlyphHeight(uint32_t code, uint32_t page) {
    const NuvFontGlyph* g = FindGlyph(code, page);
    return g ? m_scale.y * (float)(g->bottom - g->top) : 0.0f;
}

float NuvFont::GetAdvance(uint32_t code, uint32_t page) {
    const NuvFontGlyph* g = FindGlyph(code, page);
    // With a scale of 2, a glyph 8 wide with offset 1 and extra 2 advances 22. Fixed-width digits
    // are not considered here; MeasureText handles them itself.
    return g ? m_scale.x * ((float)(g->right - g->left) + (float)g->xOffset + (float)g->extraAdvance) : 0.0f;
}

float NuvFont::GetXOffset(uint32_t code, uint32_t page) {
    const NuvFontGlyph* g = FindGlyph(code, page);
    return g ? m_scale.x * (float)g->xOffset : 0.0f;
}

float NuvFont::GetExtraAdvance(uint32_t code, uint32_t page) {
    const NuvFontGlyph* g = FindGlyph(code, page);
    return g ? m_scale.x * (float)g->extraAdvance : 0.0f;
}

float NuvFont::GetYOffset(uint32_t code, uint32_t page) {
    const NuvFontGlyph* g = FindGlyph(code, page);
    return g ? m_scale.y * (float)g->yOffset : 0.0f;
}

// The rectangle is returned as stored, without m_scale. The outputs are cleared first, so an
// unknown glyph leaves them null and zero.
bool NuvFont::GetGlyphTexture(uint32_t code, uint32_t page, NuvTextureResource*& texture, int& left, int& top,
                              int& right, int& bottom) {
    texture = nullptr;
    left = top = right = bottom = 0;
    const NuvFontGlyph* g = FindGlyph(code, page);
    if (!g) return false;
    // An index beyond the loaded textures leaves the texture null while the result is still true,
    // so callers must check both.
    if (g->texture < m_textures.size()) texture = m_textures[g->texture];
    left = g->left;
    top = g->top;
    right = g->right;
    bottom = g->bottom;
    return true;
}

// Returns the width of the widest line and the number of lines times the tallest glyph. Null or
// empty text measures 0 by 0, because one line of height 0 is still 0.
NuvVector2 NuvFont::MeasureText(const char* text, uint32_t page) {
    const int length = text ? (int)std::strlen(text) : 0;
    int lines = 1;
    float lineWidth = 0.0f;
    float widest = 0.0f;
    float tallest = 0.0f;
    const NuvFontGlyph* previous = nullptr;
    bool previousFixedDigit = false;
    const float fixedAdvance = GetFixedDigitAdvance();
    for (int position = 0; position < length;) {
        int next = position + 1;
        const uint32_t c = NuvUTF8DecodeAt(text, length, position, next);
        // Guarantees progress: if the decoder does not move on, one byte is skipped, so the loop
        // always ends.
        if (next <= position) next = position + 1;
        position = next;
        if (c == '\n') {
            if (previous) lineWidth -= m_scale.x * (float)previous->extraAdvance;
            ++lines;
            widest = std::max(widest, lineWidth);
            lineWidth = 0.0f;
            previous = nullptr;
            continue;
        }
        const NuvFontGlyph* g = FindGlyph(c, page);
        if (!g) {
            // A character without a glyph adds no width. Clearing previous means that nothing is
            // trimmed if the text ends here.
            previous = nullptr;
            continue;
        }
        // One height serves all lines, so a single tall glyph raises every line.
        tallest = std::max(tallest, m_scale.y * (float)((int)g->bottom - (int)g->top - (int)g->yOffset));
        previousFixedDigit = m_fixedDigits && c >= '0' && c <= '9';
        // Fixed digits all take the same width, so changing numbers do not shift the text. Other
        // characters use their own advance, and control codes below 32 add none even if they have
        // a glyph.
        if (previousFixedDigit)
            lineWidth += fixedAdvance;
        else if (c >= 32)
            lineWidth +=
                m_scale.x * ((float)(g->right - g->left) + (float)g->xOffset + (float)g->extraAdvance);
        previous = g;
    }
    // The spacing after the last glyph is not part of the text's width: an advance of 11 with
    // extra 2 ends as 9. A fixed digit keeps its full cell.
    if (previous && !previousFixedDigit) lineWidth -= m_scale.x * (float)previous->extraAdvance;
    // A trailing newline has already counted one more line, so "A\n" measures two lines high.
    return NuvVector2{std::max(widest, lineWidth), (float)lines * tallest};
}

// Glyph records refer to textures by position in this list, so every name must add exactly one
// entry, in order.
void NuvFont::LoadTextures(int heap) {
    const char* list = reinterpret_cast<const char*>(Resolve(m_header + kHeaderTextureList));
    const char* directory = reinterpret_cast<const char*>(Resolve(m_header + kHeaderTextureDirectory));
    if (!list || !list[0]) return;
    NuvVector<NuvString> names;
    NuvString::Split(names, list, ',');
    for (const NuvString& name : names) {
        // A resource already registered under the name is shared instead of being loaded again.
        NuvTextureResource* texture = NuvCast<NuvTextureResource>(NuvResourceSet::FindGlobal(name.c_str()));
        if (!texture) {
            NuvString path(directory ? directory : "");
            // Directory and name are joined without a separator, so the directory text must bring
            // its own, as in "fonts/".
            path += name;
            texture = new NuvTextureResourceFile(heap, name.c_str(), path.c_str(), false, true, false,
                                                 NuvTextureResourceDefaults::Get().desiredColourDepth);
        }
        // Taken for found and new textures alike, since the destructor releases every entry in the
        // same way.
        texture->AddReference();
        m_textures.push_back(texture);
    }
}
