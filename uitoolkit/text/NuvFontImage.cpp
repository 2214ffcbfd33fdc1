/*
 * Checks a raw font buffer, rewrites its packed character codes, and builds the same layout from a
 * description. Validate comes first: Resolve and DecodePackedCodes follow offsets with no bounds
 * test and rely on a buffer it accepted. DecodePackedCodes then changes that buffer in place.
 * Write goes the other way, appending blocks to a growing vector and linking them by position.
 */
#include "NuvFontImage.h"

#include <algorithm>
#include <cstring>

#include "NuvUTF8.h"

namespace NuvFontImage {

namespace {

// Copying bytes works at any alignment, which Validate needs because it reads the preamble before
// testing any alignment. The bytes keep the machine's order, so the little-endian format needs a
// little-endian target.
int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The target of the offset at field when it lies inside [begin, end) with
// room for need bytes; null otherwise (offset 0 included).
const uint8_t* ResolveInside(const uint8_t* field, const uint8_t* begin, const uint8_t* end, size_t need) {
    const int32_t offset = ReadI32(field);
    if (offset == 0) return nullptr;
    const intptr_t target = (intptr_t)(field - begin) + offset;
    // The subtraction comes last, once target is known not to exceed the size, so it cannot wrap.
    // With 100 bytes and need 20, target 80 passes and 81 fails, as only 19 bytes remain.
    if (target < 0 || (size_t)target > (size_t)(end - begin) || (size_t)(end - begin) - (size_t)target < need)
        return nullptr;
    return begin + target;
}

bool Aligned(const uint8_t* p) {
    return ((uintptr_t)p & 3u) == 0;
}

bool TextInside(const uint8_t* text, const uint8_t* end) {
    return text && std::memchr(text, 0, (size_t)(end - text)) != nullptr;
}

// A byte range of the image.
struct Span {
    const uint8_t* begin;
    const uint8_t* end;
};

bool Overlap(const Span& a, const Span& b) {
    return a.begin < b.end && b.begin < a.end;
}

void WriteI32(NuvVector<uint8_t>& out, size_t at, int32_t value) {
    std::memcpy(out.data() + at, &value, 4);
}

void WriteU32(NuvVector<uint8_t>& out, size_t at, uint32_t value) {
    std::memcpy(out.data() + at, &value, 4);
}

// Points the offset field at target (both positions in the image).
void Link(NuvVector<uint8_t>& out, size_t field, size_t target) {
    // In Write the page table field sits at 56 and the table at 64, so the stored value is 8,
    // which Resolve adds back to the field's address.
    WriteI32(out, field, (int32_t)((int64_t)target - (int64_t)field));
}

// The NUL goes in even for an empty text, and padding follows up to a multiple of 4: "ab" takes 4
// bytes, "abcd" takes 8.
size_t AppendText(NuvVector<uint8_t>& out, const NuvString& text) {
    const size_t at = out.size();
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    while (out.size() % 4) out.push_back(0);
    return at;
}

}  // namespace

const uint8_t* Resolve(const uint8_t* field) {
    const int32_t offset = ReadI32(field);
    return offset == 0 ? nullptr : field + offset;
}

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t ReadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

const uint8_t* Validate(const uint8_t* buffer, size_t size, NuvString& error) {
    if (!buffer || size < kPreambleSize) {
        error = "shorter than its preamble";
        return nullptr;
    }
    const uint8_t* end = buffer + size;
    const int32_t headerOffset = ReadI32(buffer);
    if (headerOffset <= 0 || (size_t)headerOffset > size || size - (size_t)headerOffset < kHeaderSize) {
        error = "header offset outside the file";
        return nullptr;
    }
    const uint8_t* header = buffer + headerOffset;
    if (!Aligned(header)) {
        error = "header not aligned";
        return nullptr;
    }
    const uint8_t* list = ResolveInside(header + kHeaderTextureList, buffer, end, 1);
    const uint8_t* directory = ResolveInside(header + kHeaderTextureDirectory, buffer, end, 1);
    // A null from ResolveInside can mean no text or a bad offset. Reading the raw offset again
    // tells them apart: 0 is accepted, while a nonzero offset must lead to a terminated text.
    if ((ReadI32(header + kHeaderTextureList) && !TextInside(list, end)) ||
        (ReadI32(header + kHeaderTextureDirectory) && !TextInside(directory, end))) {
        error = "texture text outside the file";
        return nullptr;
    }
    const uint32_t pageCount = ReadU32(header + kHeaderPageCount);
    // The page count is not checked on this path, so a reader must find the table non-null before
    // using the count, as DecodePackedCodes does.
    if (ReadI32(header + kHeaderPages) == 0) return header;  // no page table: a font without glyphs
    // Dividing keeps the later product from overflowing: a 1000-byte file allows at most 11 pages,
    // 924 bytes.
    if (pageCount > size / kPageSize) {
        error = "page count larger than the file";
        return nullptr;
    }
    const uint8_t* pages = ResolveInside(header + kHeaderPages, buffer, end, pageCount * kPageSize);
    if (!pages || !Aligned(pages)) {
        error = "page table outside the file";
        return nullptr;
    }
    // Decoding rewrites the glyph arrays in place, so none may share a byte
    // with what is read after it: the preamble, the header, the page table,
    // the texts or another glyph array.
    NuvVector<Span> kept = {{buffer, buffer + kPreambleSize},
                            {header, header + kHeaderSize},
                            {pages, pages + pageCount * kPageSize}};
    // strlen stops inside the buffer because TextInside has found the NUL; the added 1 protects
    // the NUL itself from being shared.
    if (list) kept.push_back({list, list + std::strlen((const char*)list) + 1});
    if (directory) kept.push_back({directory, directory + std::strlen((const char*)directory) + 1});
    NuvVector<Span> arrays;
    for (uint32_t i = 0; i < pageCount; ++i) {
        const uint8_t* page = pages + i * kPageSize;
        const uint32_t count = ReadU32(page + kPageGlyphCount);
        if (count == 0) continue;
        if (count > size / sizeof(NuvFontGlyph)) {
            error = "glyph count larger than the file";
            return nullptr;
        }
        const uint8_t* glyphs = ResolveInside(page + kPageGlyphs, buffer, end, count * sizeof(NuvFontGlyph));
        if (!glyphs || !Aligned(glyphs)) {
            error = "glyph array outside the file";
            return nullptr;
        }
        const Span span{glyphs, glyphs + count * sizeof(NuvFontGlyph)};
        for (const Span& other : kept)
            if (Overlap(span, other)) {
                error = "glyph array overlaps the header, the page table or a text";
                return nullptr;
            }
        arrays.push_back(span);
    }
    // Once the arrays are sorted by start, an overlap shows up between two neighbours, so one pass
    // is enough. Two pages that share one array are refused here too, because its codes would be
    // decoded twice.
    std::sort(arrays.begin(), arrays.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < arrays.size(); ++i)
        if (Overlap(arrays[i - 1], arrays[i])) {
            error = "glyph arrays overlap";
            return nullptr;
        }
    return header;
}

// The length runs to the last nonzero byte, which leaves out the zero padding: 0x00AC82E2 holds E2
// 82 AC, length 3, and gives U+20AC.
uint32_t UnpackCode(uint32_t stored) {
    if (stored < 256) return stored;
    char bytes[4];
    int length = 0;
    for (int i = 0; i < 4; ++i) {
        bytes[i] = (char)((stored >> (8 * i)) & 0xFF);
        if (bytes[i]) length = i + 1;
    }
    int next = 0;
    return NuvUTF8DecodeAt(bytes, length, 0, next);
}

// A packed value cannot be mistaken for a plain one, since its second byte is at least 0x80:
// U+0100 becomes C4 80, stored as 0x80C4. The code point must not exceed 0x10FFFF; nothing here
// checks it.
uint32_t PackCode(uint32_t cp) {
    if (cp < 256) return cp;
    uint8_t b[4] = {0, 0, 0, 0};
    if (cp < 0x800) {
        b[0] = (uint8_t)(0xC0 | (cp >> 6));
        b[1] = (uint8_t)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        b[0] = (uint8_t)(0xE0 | (cp >> 12));
        b[1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
        b[2] = (uint8_t)(0x80 | (cp & 0x3F));
    } else {
        b[0] = (uint8_t)(0xF0 | (cp >> 18));
        b[1] = (uint8_t)(0x80 | ((cp >> 12) & 0x3F));
        b[2] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
        b[3] = (uint8_t)(0x80 | (cp & 0x3F));
    }
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

// Must run only once per buffer. U+4E2D is stored as 0xADB8E4 and becomes 0x4E2D; a second pass
// would take that as the bytes 2D 4E and leave 0x2D.
void DecodePackedCodes(const uint8_t* header) {
    const uint8_t* pages = Resolve(header + kHeaderPages);
    if (!pages) return;
    const uint32_t pageCount = ReadU32(header + kHeaderPageCount);
    for (uint32_t i = 0; i < pageCount; ++i) {
        const uint8_t* page = pages + i * kPageSize;
        // The buffer is the resource's own; decoding rewrites it in place.
        auto* glyphs =
            const_cast<NuvFontGlyph*>(reinterpret_cast<const NuvFontGlyph*>(Resolve(page + kPageGlyphs)));
        const uint32_t count = ReadU32(page + kPageGlyphCount);
        for (uint32_t g = 0; glyphs && g < count; ++g) glyphs[g].code = UnpackCode(glyphs[g].code);
    }
}

// The texts go last because the other blocks have sizes divisible by 4, which keeps each glyph
// array at a multiple of 4. One page with two glyphs puts the table at 64, the array at 148 and
// the texture list at 188.
NuvVector<uint8_t> Write(const FontDesc& font) {
    NuvVector<uint8_t> out;
    out.resize(kPreambleSize + kHeaderSize, 0);
    const size_t header = kPreambleSize;
    WriteI32(out, 0, (int32_t)header);
    WriteI32(out, 4, 1);
    out[header + kHeaderFixedExtents] = font.fixedLineExtents;
    WriteU32(out, header + kHeaderPageCount, (uint32_t)font.pages.size());
    const size_t pages = out.size();
    out.resize(pages + font.pages.size() * kPageSize, 0);
    if (!font.pages.empty()) Link(out, header + kHeaderPages, pages);
    for (size_t i = 0; i < font.pages.size(); ++i) {
        const PageDesc& page = font.pages[i];
        const size_t record = pages + i * kPageSize;
        std::memcpy(out.data() + record, &page.id, 2);
        WriteU32(out, record + kPageGlyphCount, (uint32_t)page.glyphs.size());
        if (page.glyphs.empty()) continue;
        // Blocks are tracked as positions because a resize may move the vector's storage and leave
        // pointers into it dangling.
        const size_t glyphs = out.size();
        out.resize(glyphs + page.glyphs.size() * sizeof(NuvFontGlyph));
        std::memcpy(out.data() + glyphs, page.glyphs.data(), page.glyphs.size() * sizeof(NuvFontGlyph));
        Link(out, record + kPageGlyphs, glyphs);
    }
    Link(out, header + kHeaderTextureList, AppendText(out, font.textureList));
    Link(out, header + kHeaderTextureDirectory, AppendText(out, font.textureDirectory));
    return out;
}

}  // namespace NuvFontImage
