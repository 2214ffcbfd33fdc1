#pragma once
// The font image file: one buffer read whole and used in place.
//
// Every reference inside it is a self-relative signed 32-bit offset (target =
// address of the field + value; 0 = none); integers are little-endian.
//
//   preamble (8 bytes at 0): i32 header offset from the file start, i32 font count
//   header (56 bytes):  32 unread bytes; @32 texture list (NUL-terminated names
//                       joined by ","); @36 texture directory (NUL-terminated,
//                       put in front of each name); @40 unread offset; @44 u8
//                       fixed line extents; @48 glyph page table; @52 u32 page count
//   page (84 bytes):    @0 u16 page id; @4 glyph array; @8 u32 glyph count; rest unread
//   glyph (20 bytes):   see NuvFontGlyph
//
// A stored character code below 256 is the code point; 256 or more holds the
// character's UTF-8 bytes, first byte lowest, and is decoded in place on load.

#include <cstddef>
#include <cstdint>

#include "NuvString.h"
#include "NuvVector.h"

struct NuvFontGlyph {
    uint32_t code;
    uint16_t texture;  // index in the texture list
    uint16_t left;     // texel rectangle in the texture
    uint16_t top;
    uint16_t right;
    uint16_t bottom;
    int16_t xOffset;       // space before the glyph
    int16_t extraAdvance;  // space after the glyph
    int16_t yOffset;       // glyph top above the line's reference, upward positive
};
static_assert(sizeof(NuvFontGlyph) == 20, "font glyph records are 20 bytes");

namespace NuvFontImage {

constexpr size_t kPreambleSize = 8;
constexpr size_t kHeaderSize = 56;
constexpr size_t kPageSize = 84;
constexpr size_t kHeaderTextureList = 32;
constexpr size_t kHeaderTextureDirectory = 36;
constexpr size_t kHeaderFixedExtents = 44;
constexpr size_t kHeaderPages = 48;
constexpr size_t kHeaderPageCount = 52;
constexpr size_t kPageGlyphs = 4;
constexpr size_t kPageGlyphCount = 8;

// The target of the self-relative offset at field, or null for 0.
const uint8_t* Resolve(const uint8_t* field);
uint32_t ReadU32(const uint8_t* p);
uint16_t ReadU16(const uint8_t* p);

// Checks that the header, the page table, every glyph array and both texts lie
// inside the buffer, aligned for in-place reads, and that no glyph array (which
// decoding rewrites) shares bytes with anything else. Returns the header, or null
// (with the reason in error) for an image that cannot be used.
const uint8_t* Validate(const uint8_t* buffer, size_t size, NuvString& error);
// Rewrites every packed UTF-8 code of every page as its code point.
void DecodePackedCodes(const uint8_t* header);
// The code point of a packed UTF-8 code (codes below 256 are returned as they are).
uint32_t UnpackCode(uint32_t stored);
// The stored form of a code point: itself below 256, else its UTF-8 bytes packed.
uint32_t PackCode(uint32_t codePoint);

// Writes font images (the font tool and tests use it).
struct PageDesc {
    uint16_t id = 0;
    NuvVector<NuvFontGlyph> glyphs;  // codes as stored (see PackCode)
};
struct FontDesc {
    NuvString textureList;       // "a.png,b.png"
    NuvString textureDirectory;  // "fonts/"
    uint8_t fixedLineExtents = 0;
    NuvVector<PageDesc> pages;
};
NuvVector<uint8_t> Write(const FontDesc& font);

}  // namespace NuvFontImage
