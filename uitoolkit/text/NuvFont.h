#pragma once
// A bitmap font over a loaded font image: glyph lookups per page, metrics and
// text measurement.
//
//     NuvFontResource* resource = ...;                  // loaded (referenced)
//     NuvFont* font = resource->GetFont();              // null when the file failed
//     float w = font->GetAdvance('A', 0);               // scaled pixels
//     NuvVector2 size = font->MeasureText("Two\nlines", 0);
//
// The image is used in place: every query reads the loaded buffer through its
// self-relative offsets (see NuvFontImage.h for the layout). Lengths are the
// font's texels times the font's scale. A missing glyph answers 0 (or zeros and
// no texture). The font borrows the image and holds one reference on each of
// its textures, released when the font is deleted.

#include <cstdint>

#include "NuvFontImage.h"
#include "NuvMath.h"
#include "NuvString.h"
#include "NuvVector.h"

class NuvTextureResource;

class NuvFont {
public:
    // header: a font header inside a buffer that NuvFontImage::Validate
    // accepted. heap: where texture resources the font makes are created.
    NuvFont(int heap, const uint8_t* header);
    ~NuvFont();
    NuvFont(const NuvFont&) = delete;
    NuvFont& operator=(const NuvFont&) = delete;

    // The glyph of the code on the page with that id, or null.
    const NuvFontGlyph* FindGlyph(uint32_t code, uint32_t page);

    float GetGlyphWidth(uint32_t code, uint32_t page);
    float GetGlyphHeight(uint32_t code, uint32_t page);
    float GetAdvance(uint32_t code, uint32_t page);
    float GetXOffset(uint32_t code, uint32_t page);
    float GetExtraAdvance(uint32_t code, uint32_t page);
    float GetYOffset(uint32_t code, uint32_t page);
    // The glyph's texture and its rectangle in texels (unscaled); false and
    // zeros without a glyph.
    bool GetGlyphTexture(uint32_t code, uint32_t page, NuvTextureResource*& texture, int& left, int& top,
                         int& right, int& bottom);

    float GetLineHeight() const { return m_scale.y * (float)m_maxGlyphHeight; }
    // -1 while fixed-width digits are off.
    float GetFixedDigitAdvance() const { return m_fixedDigits ? m_scale.x * m_fixedDigitAdvance : -1.0f; }
    float GetFixedDigitMinExtra() const { return m_fixedDigits ? m_scale.x * m_fixedDigitMinExtra : -1.0f; }
    void SetFixedWidthDigits(bool on) { m_fixedDigits = on ? 1 : 0; }
    bool GetFixedWidthDigits() const { return m_fixedDigits != 0; }
    // Glyphs do not widen a laid-out line's vertical extents when set.
    bool HasFixedLineExtents() const { return m_header[NuvFontImage::kHeaderFixedExtents] != 0; }

    // (width, height) of a UTF-8 text; only a line feed breaks lines.
    NuvVector2 MeasureText(const char* text, uint32_t page);

    void SetScale(float horizontal, float vertical, float third) { m_scale = {horizontal, vertical, third}; }
    const NuvVector3& GetScale() const { return m_scale; }

    int GetPageCount() const { return (int)m_pages.size(); }
    // One texture resource per name of the image's texture list, in list order.
    const NuvVector<NuvTextureResource*>& GetTextures() const { return m_textures; }

private:
    struct Slot {
        uint32_t code;
        uint16_t glyph;
        uint16_t home;  // kEmpty: free slot
    };
    struct PageIndex {
        uint32_t id = 0;
        const NuvFontGlyph* glyphs = nullptr;
        uint32_t glyphCount = 0;
        NuvVector<Slot> slots;
    };
    static constexpr uint16_t kEmpty = 0xFFFF;

    void BuildIndex(PageIndex& page);
    const NuvFontGlyph* Search(const PageIndex& page, uint32_t code) const;
    void LoadTextures(int heap);

    const uint8_t* m_header;
    NuvVector<PageIndex> m_pages;
    NuvVector<NuvTextureResource*> m_textures;
    NuvVector3 m_scale{1.0f, 1.0f, 1.0f};
    float m_fixedDigitAdvance = 0.0f;
    float m_fixedDigitMinExtra = 0.0f;
    int32_t m_maxGlyphHeight = 0;
    uint8_t m_fixedDigits = 0;
    bool m_hasLast = false;
    uint32_t m_lastCode = 0;
    uint32_t m_lastPage = 0;
    const NuvFontGlyph* m_lastGlyph = nullptr;
};
