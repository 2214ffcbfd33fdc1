/*
 * Draws the profile pictures and banners in memory and returns them as PNG bytes. Each picture
 * starts as a transparent Canvas and is painted from back to front, since a later shape covers an
 * earlier one, and is encoded at the end. Colours come from a number or a hash and letters from a
 * small built-in pixel face, with no clock or random source, so the same input draws the same
 * picture; a cache in front of it relies on that. Drawing outside the canvas is allowed and
 * clipped in Blend.
 */
#include "ZovContentPictures.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Colour {
    uint8_t r, g, b;
};

// A 5 x 7 pixel face for A-Z and 0-9: one byte per row, the low five bits
// from left (bit 4) to right (bit 0).
constexpr uint8_t kLetters[26][7] = {
    {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001},  // A
    {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110},  // B
    {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110},  // C
    {0b11110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b11110},  // D
    {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111},  // E
    {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000},  // F
    {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111},  // G
    {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001},  // H
    {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110},  // I
    {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100},  // J
    {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001},  // K
    {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111},  // L
    {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001},  // M
    {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001},  // N
    {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110},  // O
    {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000},  // P
    {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101},  // Q
    {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001},  // R
    {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110},  // S
    {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100},  // T
    {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110},  // U
    {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100},  // V
    {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010},  // W
    {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001},  // X
    {0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00100},  // Y
    {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111},  // Z
};
constexpr uint8_t kDigits[10][7] = {
    {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110},  // 0
    {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110},  // 1
    {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111},  // 2
    {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110},  // 3
    {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010},  // 4
    {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110},  // 5
    {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110},  // 6
    {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000},  // 7
    {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110},  // 8
    {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100},  // 9
};

// Small letters use the capitals' shapes. Anything else, such as a space or punctuation, gives
// null, which Letter skips and Initial uses to pass over a character.
const uint8_t* Glyph(char c) {
    const unsigned char u = (unsigned char)std::toupper((unsigned char)c);
    if (u >= 'A' && u <= 'Z') return kLetters[u - 'A'];
    if (u >= '0' && u <= '9') return kDigits[u - '0'];
    return nullptr;
}

// One of a dozen hues, bright enough for white text.
Colour Palette(uint32_t n) {
    static constexpr Colour kColours[] = {
        {0xd9, 0x4f, 0x4f}, {0xe0, 0x8a, 0x2e}, {0xc9, 0xa2, 0x27}, {0x6a, 0xa8, 0x3b},
        {0x2e, 0x9e, 0x7a}, {0x2f, 0x8f, 0xb5}, {0x3f, 0x6c, 0xd1}, {0x6b, 0x55, 0xc9},
        {0x9c, 0x4f, 0xc2}, {0xc2, 0x4f, 0x9a}, {0x8a, 0x6a, 0x4a}, {0x4f, 0x6f, 0x7f},
    };
    // The remainder accepts any number: with twelve colours, 14 picks the same one as 2.
    return kColours[n % (sizeof kColours / sizeof kColours[0])];
}

// Unsigned arithmetic wraps by definition, and the bytes are read as unsigned char, so a text
// hashes the same on every platform. Changing it would change the colour of existing profiles.
uint32_t Hash(const std::string& text) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

class Canvas {
public:
    Canvas(int width, int height)
        : m_width(width), m_height(height), m_pixels(size_t(width) * height * 4, 0) {}

    // Paints over what is there with the given coverage (0..1).
    void Blend(int x, int y, Colour c, float coverage) {
        // The one place that clips, so Disc and Letter need not check their bounds. Leaving at
        // zero coverage also keeps out above zero, and the division below depends on that.
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0.0f) return;
        uint8_t* p = &m_pixels[(size_t(y) * m_width + x) * 4];
        const float a = std::min(coverage, 1.0f);
        const float under = p[3] / 255.0f;
        // Colours are stored without being multiplied by their alpha, so the mix is divided by the
        // resulting alpha. White at 0.5 over an empty pixel stays 255 with alpha 128; over opaque
        // black it becomes 128 with alpha 255.
        const float out = a + under * (1.0f - a);
        auto mix = [&](uint8_t& channel, uint8_t value) {
            channel = uint8_t(std::lround((value * a + channel * under * (1.0f - a)) / out));
        };
        mix(p[0], c.r);
        mix(p[1], c.g);
        mix(p[2], c.b);
        p[3] = uint8_t(std::lround(out * 255.0f));
    }

    void Shade(Colour top, Colour bottom) {
        for (int y = 0; y < m_height; ++y) {
            // t runs from 0 in the top row to 1 in the bottom one; a canvas one row high would
            // divide by zero and takes the top colour. In three rows a channel going from 200 to
            // 110 is 155 in the middle.
            const float t = m_height > 1 ? float(y) / float(m_height - 1) : 0.0f;
            const Colour c{uint8_t(top.r + (bottom.r - top.r) * t), uint8_t(top.g + (bottom.g - top.g) * t),
                           uint8_t(top.b + (bottom.b - top.b) * t)};
            for (int x = 0; x < m_width; ++x) Blend(x, y, c, 1.0f);
        }
    }

    // Edges smoothed over one pixel.
    void Disc(float cx, float cy, float radius, Colour c) {
        // The box reaches one pixel past the radius on each side to take in the smoothed edge.
        for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; ++y)
            for (int x = int(cx - radius) - 1; x <= int(cx + radius) + 1; ++x) {
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                // The distance is taken from the pixel's centre. With a radius of 10, a pixel 9.5
                // away is fully covered, one at 10 by half and one at 10.5 not at all; Blend cuts
                // off values outside 0..1.
                Blend(x, y, c, radius + 0.5f - d);
            }
    }

    // The glyph centred on (cx, cy), each of its pixels a square of scale.
    void Letter(char ch, int cx, int cy, int scale, Colour c) {
        const uint8_t* rows = Glyph(ch);
        if (!rows) return;
        // Halves are rounded down: at scale 11 the glyph is 55 by 77 pixels and starts 27 left of
        // and 38 above the centre.
        const int left = cx - 5 * scale / 2;
        const int top = cy - 7 * scale / 2;
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column) {
                // The mask moves from bit 4 for the leftmost column to bit 0 for the rightmost,
                // matching the order of the face's rows.
                if (!(rows[row] & (0x10 >> column))) continue;
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x)
                        Blend(left + column * scale + x, top + row * scale + y, c, 1.0f);
            }
    }

    std::string EncodePng() const {
        std::string out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so
        // a failure in any later call also ends up here, frees both structures and gives an empty
        // string. The null tests come first because the jump buffer lives inside png.
        if (!png || !info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, info ? &info : nullptr);
            return std::string();
        }
        // libpng hands over the encoded bytes piece by piece, and each piece is appended to out.
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t size) {
                static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), size);
            },
            nullptr);
        png_set_IHDR(png, info, png_uint_32(m_width), png_uint_32(m_height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows go in from the top, each m_width * 4 bytes long, which is the layout of m_pixels
        // and of the 8-bit RGBA header set above.
        for (int y = 0; y < m_height; ++y)
            png_write_row(png, const_cast<png_bytep>(&m_pixels[size_t(y) * m_width * 4]));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return out;
    }

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;  // RGBA rows, top first
};

// Skips characters the face cannot draw, so "_max" gives 'm'. With none left it returns 0, for
// which Letter draws nothing.
char Initial(const std::string& name) {
    for (char c : name)
        if (Glyph(c)) return c;
    return 0;
}

// The factor must lie in 0..1, as a larger one could push a channel past what a byte holds.
Colour Darker(Colour c, float factor) {
    return {uint8_t(c.r * factor), uint8_t(c.g * factor), uint8_t(c.b * factor)};
}

constexpr Colour kWhite{255, 255, 255};

}  // namespace

std::string ZovContentPictures::Profile(const std::string& seed, const std::string& name) {
    constexpr int side = kProfileSide;
    Canvas canvas(side, side);
    // The colour depends on the seed alone, so a renamed account keeps it and only the letter
    // changes. The radius stops one pixel short of the border to leave room for the smoothed edge.
    canvas.Disc(side / 2.0f, side / 2.0f, side / 2.0f - 1.0f, Palette(Hash(seed)));
    canvas.Letter(Initial(name), side / 2, side / 2, side / 12, kWhite);
    return canvas.EncodePng();
}

std::string ZovContentPictures::Banner(int index, const std::string& glyph) {
    Canvas canvas(kBannerWidth, kBannerHeight);
    // Steps of five through twelve colours meet each one before repeating, so neighbouring banners
    // differ: indexes 1 to 4 take entries 6, 11, 4 and 9.
    const Colour colour = Palette(uint32_t(index) * 5u + 1u);
    canvas.Shade(colour, Darker(colour, 0.55f));
    const int cy = kBannerHeight / 2;
    // cy serves as the x position too, which puts the disc in the middle of the square at the
    // banner's left end.
    canvas.Disc(cy, cy, kBannerHeight * 0.36f, kWhite);
    canvas.Letter(Initial(glyph), cy, cy, kBannerHeight / 22, colour);
    return canvas.EncodePng();
}

std::string ZovContentPictures::SponsorBanner() {
    constexpr int w = kSponsorWidth;
    constexpr int h = kSponsorHeight;
    Canvas canvas(w, h);
    canvas.Shade({0x2a, 0x1a, 0x5e}, {0x12, 0x4a, 0x8c});
    // Stars at fixed pseudo-random places.
    uint32_t seed = Hash("sponsor");
    // Each star takes two steps of the generator, one for x and one for y, and the radius cycles
    // through 1.0, 1.6 and 2.2. The stars come before the trail and the badge, which paint over
    // them.
    for (int i = 0; i < 40; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = float(seed % w);
        seed = seed * 1664525u + 1013904223u;
        const float y = float(seed % h);
        canvas.Disc(x, y, 1.0f + float(i % 3) * 0.6f, {0xff, 0xf4, 0xc8});
    }
    // A rainbow trail that fades in from the left towards the disc.
    static constexpr Colour kBands[] = {{0xe8, 0x4a, 0x5f}, {0xf2, 0x9b, 0x38}, {0xf5, 0xd5, 0x3b},
                                        {0x5c, 0xc2, 0x5a}, {0x3f, 0x9c, 0xe0}, {0x8e, 0x5c, 0xd6}};
    constexpr int kBand = 9;
    // Six bands of 9 pixels make 54, so starting 27 above the middle centres the trail.
    const int bandsTop = h / 2 - 3 * kBand;
    // The trail ends beneath the badge, which reaches from about 94 to 226 and is painted later,
    // so its hard right end does not show.
    const int trailEnd = 150;
    for (int b = 0; b < 6; ++b)
        for (int y = 0; y < kBand; ++y)
            for (int x = 0; x < trailEnd; ++x)
                canvas.Blend(x, bandsTop + b * kBand + y, kBands[b], float(x) / float(trailEnd));
    // The badge: a white disc with a star of the trail's colours.
    const float cx = 160.0f, cy = h / 2.0f, radius = 62.0f;
    // The yellow disc goes first and is 4 pixels larger, so the white one leaves a ring of it.
    canvas.Disc(cx, cy, radius + 4.0f, {0xf5, 0xd5, 0x3b});
    canvas.Disc(cx, cy, radius, kWhite);
    canvas.Letter('Z', int(cx), int(cy), 11, {0x6b, 0x3f, 0xc9});
    // The game's name, shadowed, centred in the space right of the badge.
    const std::string name = "ZOVRUN 2";
    constexpr int scale = 8;
    // Five columns and one empty column between letters, each 8 pixels wide.
    constexpr int advance = 6 * scale;
    const int left = 240;
    // The gap after the last letter is not counted: 8 characters take 8 * 48 - 8 = 376 pixels.
    const int width = int(name.size()) * advance - scale;
    // Half the space left over between 240 and the 16-pixel right margin, plus half a glyph (20),
    // because Letter takes the centre and not the left edge. A longer name needs the room checked
    // against w.
    const int start = left + (w - 16 - left - width) / 2 + 5 * scale / 2;
    for (size_t i = 0; i < name.size(); ++i) {
        const int x = start + int(i) * advance;
        // The shadow is drawn 4 pixels to the right and down before its white letter, which then
        // covers most of it. The space in the name draws nothing but still takes its advance.
        canvas.Letter(name[i], x + 4, h / 2 + 4, scale, {0x10, 0x08, 0x30});
        canvas.Letter(name[i], x, h / 2, scale, kWhite);
    }
    return canvas.EncodePng();
}
