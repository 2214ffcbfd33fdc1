// A small two-page font for the text tests, written with the font image
// writer the font tool uses.
//
// Page 0 (the first record, line height 10): letters a-e and w, 10 x 10 with
// no offsets ("b" has an extra advance of 2); space 5 wide; "." 2 wide with
// an extra advance of 1; "-", "<", "~"; digits "0" (8, extra 2), "1" (4), "8"
// (8), "9" (6); U+00E4 stored packed; U+3002.
// Page 1: "a" 20 x 20 rising 5 above the line, and "e", which shares "a"'s
// bucket. Textures: none unless given.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "NuvFont.h"
#include "NuvFontImage.h"
#include "NuvTextFormatter.h"
#include "NuvTextFormattingPlugins.h"

namespace texttest {

inline NuvFontGlyph Glyph(uint32_t code, uint16_t w, uint16_t h, int16_t extra = 0, int16_t yOffset = 0,
                          uint16_t texture = 0, uint16_t left = 0, uint16_t top = 0) {
    return NuvFontGlyph{NuvFontImage::PackCode(code), texture, left,  top,    (uint16_t)(left + w),
                        (uint16_t)(top + h),          0,       extra, yOffset};
}

inline NuvFontImage::FontDesc TestFontDesc(const char* textures = "") {
    NuvFontImage::FontDesc font;
    font.textureList = textures;
    NuvFontImage::PageDesc page0;
    for (char c : {'a', 'c', 'd', 'e', 'w'}) page0.glyphs.push_back(Glyph((uint32_t)c, 10, 10));
    page0.glyphs.push_back(Glyph('b', 10, 10, 2));
    page0.glyphs.push_back(Glyph(' ', 5, 0));
    page0.glyphs.push_back(Glyph('.', 2, 2, 1, -8));
    page0.glyphs.push_back(Glyph('-', 4, 2, 0, -4));
    page0.glyphs.push_back(Glyph('<', 6, 6));
    page0.glyphs.push_back(Glyph('~', 6, 3));
    page0.glyphs.push_back(Glyph('0', 8, 10, 2));
    page0.glyphs.push_back(Glyph('1', 4, 10));
    page0.glyphs.push_back(Glyph('8', 8, 10));
    page0.glyphs.push_back(Glyph('9', 6, 10));
    page0.glyphs.push_back(Glyph(0xE4, 10, 10));
    page0.glyphs.push_back(Glyph(0x3002, 10, 10));
    NuvFontImage::PageDesc page1;
    page1.id = 1;
    page1.glyphs.push_back(Glyph('a', 20, 20, 0, 5));
    page1.glyphs.push_back(Glyph('e', 20, 20, 0, 5));  // 101 % 4 == 97 % 4
    font.pages.push_back(page0);
    font.pages.push_back(page1);
    return font;
}

// An image loaded the way the font resource loads one, and the font over it.
class TestFont {
public:
    explicit TestFont(const NuvFontImage::FontDesc& desc = TestFontDesc())
        : m_image(NuvFontImage::Write(desc)) {
        NuvString error;
        const uint8_t* header = NuvFontImage::Validate(m_image.data(), m_image.size(), error);
        EXPECT_NE(header, nullptr) << error.c_str();
        NuvFontImage::DecodePackedCodes(header);
        font = std::make_unique<NuvFont>(0, header);
    }
    NuvFont* operator->() { return font.get(); }
    NuvFont* get() { return font.get(); }

private:
    NuvVector<uint8_t> m_image;

public:
    std::unique_ptr<NuvFont> font;
};

// The formatter registry with the engine's plugins for one test.
class FormatterScope {
public:
    FormatterScope() {
        NuvTextFormatter::Create(0);
        NuvTextRegisterEnginePlugins(NuvTextFormatter::Get());
    }
    ~FormatterScope() { NuvTextFormatter::Destroy(); }
};

}  // namespace texttest
