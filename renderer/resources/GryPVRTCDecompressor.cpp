/*
 * Decodes PVRTC levels to RGBA8888 pixels. DecodePVRTCLevel checks the input, allocates the
 * buffers and calls DecompressPVRTC, which pads small levels to the format's minimum and crops the
 * result. DecodePadded does the work: it slides a window of two by two blocks over the level,
 * upscales the two colours of those blocks and mixes them pixel by pixel with the unpacked
 * modulation. Blocks are found through PVRTCBlockIndex, which needs power-of-two block counts;
 * DecodePVRTCLevel checks that, so a direct caller of DecompressPVRTC must ensure it.
 */
#include "GryPVRTCDecompressor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "GryTextureOGLES2.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace {
// Signed, because Upscale also stores differences between colours in it, and these can be
// negative.
struct Colour {
    int32_t r = 0, g = 0, b = 0, a = 0;
};

// The 8 bytes of a block in file order. Bit 0 of the colour word is the modulation mode, not part
// of a colour.
struct Block {
    uint32_t modulation = 0;
    uint32_t colour = 0;
};

// Colour A: the low half of the colour word. Opaque (top bit set) is RGB 554,
// translucent is ARGB 3443; channels come out as 5 bits, alpha as 4.
Colour ColourA(uint32_t word) {
    Colour c;
    if (word & 0x8000u) {
        c.r = int32_t((word & 0x7c00u) >> 10);
        c.g = int32_t((word & 0x3e0u) >> 5);
        // Blue has just four bits here, as bit 0 is the mode flag. Its top bit is repeated in the
        // gap, so 0x1e becomes 31 and 0x10 becomes 17.
        c.b = int32_t((word & 0x1eu) | ((word & 0x1eu) >> 4));
        c.a = 0xf;
    } else {
        c.r = int32_t(((word & 0xf00u) >> 7) | ((word & 0xf00u) >> 11));
        c.g = int32_t(((word & 0xf0u) >> 3) | ((word & 0xf0u) >> 7));
        // Three bits widen to five by repeating the top two: 101 becomes 10110, and 111 becomes
        // 31.
        c.b = int32_t(((word & 0xeu) << 1) | ((word & 0xeu) >> 2));
        // Three alpha bits are doubled, giving even values from 0 to 14; only the opaque form
        // reaches 15.
        c.a = int32_t((word & 0x7000u) >> 11);
    }
    return c;
}

// Colour B: the high half. Opaque is RGB 555, translucent ARGB 3444.
Colour ColourB(uint32_t word) {
    Colour c;
    if (word & 0x80000000u) {
        c.r = int32_t((word & 0x7c000000u) >> 26);
        c.g = int32_t((word & 0x3e00000u) >> 21);
        // This half has no mode flag, so opaque blue keeps all five bits.
        c.b = int32_t((word & 0x1f0000u) >> 16);
        c.a = 0xf;
    } else {
        c.r = int32_t(((word & 0xf000000u) >> 23) | ((word & 0xf000000u) >> 27));
        c.g = int32_t(((word & 0xf00000u) >> 19) | ((word & 0xf00000u) >> 23));
        c.b = int32_t(((word & 0xf0000u) >> 15) | ((word & 0xf0000u) >> 19));
        c.a = int32_t((word & 0x70000000u) >> 27);
    }
    return c;
}

// Bilinear upscale of four block colours (P top-left, Q right of it, R below,
// S diagonal) over one block's pixel grid, to 8-bit channels.
void Upscale(Colour p, Colour q, Colour r, Colour s, Colour* out, bool twoBit) {
    const int32_t w = twoBit ? 8 : 4, h = 4;
    const Colour qp{q.r - p.r, q.g - p.g, q.b - p.b, q.a - p.a};
    const Colour sr{s.r - r.r, s.g - r.g, s.b - r.b, s.a - r.a};
    // Scaled by the block width so that stepping by the plain difference interpolates without
    // division: after x steps hp is p * (w - x) + q * x. With the factor 4 for the rows, the
    // weights add up to 16 at 4 bpp and 32 at 2 bpp.
    Colour hp{p.r * w, p.g * w, p.b * w, p.a * w};
    Colour hr{r.r * w, r.g * w, r.b * w, r.a * w};
    for (int32_t x = 0; x < w; ++x) {
        Colour value{4 * hp.r, 4 * hp.g, 4 * hp.b, 4 * hp.a};
        const Colour dy{hr.r - hp.r, hr.g - hp.g, hr.b - hp.b, hr.a - hp.a};
        for (int32_t y = 0; y < h; ++y) {
            Colour& o = out[y * w + x];
            if (twoBit) {
                // Removes the weight of 32 and widens to 8 bits in one go. Full red is 31 * 32 =
                // 992, giving 7 + 248 = 255; full alpha is 15 * 32 = 480, giving 15 + 240 = 255.
                o.r = (value.r >> 7) + (value.r >> 2);
                o.g = (value.g >> 7) + (value.g >> 2);
                o.b = (value.b >> 7) + (value.b >> 2);
                o.a = (value.a >> 5) + (value.a >> 1);
            } else {
                // The same with a weight of 16: 31 * 16 = 496 gives 7 + 248 = 255, and alpha 15 *
                // 16 = 240 gives 15 + 240 = 255.
                o.r = (value.r >> 6) + (value.r >> 1);
                o.g = (value.g >> 6) + (value.g >> 1);
                o.b = (value.b >> 6) + (value.b >> 1);
                o.a = (value.a >> 4) + value.a;
            }
            value.r += dy.r;
            value.g += dy.g;
            value.b += dy.b;
            value.a += dy.a;
        }
        // Moves the top and bottom edge values one column to the right.
        hp.r += qp.r;
        hp.g += qp.g;
        hp.b += qp.b;
        hp.a += qp.a;
        hr.r += sr.r;
        hr.g += sr.g;
        hr.b += sr.b;
        hr.a += sr.a;
    }
}

// Modulation of a 2 x 2 block window, indexed [x][y] over 16 x 8 pixels.
struct Modulation {
    // Starts at zero because a 2 bpp block in an interpolated mode fills just half of its values,
    // and 4 bpp leaves the modes unset.
    int32_t values[16][8] = {};
    int32_t modes[16][8] = {};
};

// Unpacks one block's modulation word at (ox, oy). 4 bpp values become eighths
// directly (punch-through marked by +10); 2 bpp keeps codes 0..3 and modes
// 0 (one bit a pixel), 1 (H and V), 2 (H only), 3 (V only).
void Unpack(const Block& block, int32_t ox, int32_t oy, Modulation& m, bool twoBit) {
    int32_t mode = int32_t(block.colour & 1u);
    uint32_t bits = block.modulation;
    if (twoBit) {
        if (mode) {
            if (bits & 1u) {
                // The centre texel's low bit picks H-only or V-only; its high bit
                // then stands for both, so every stored value reads as 2 bits.
                mode = (bits & (1u << 20)) ? 3 : 2;
                if (bits & (1u << 21))
                    bits |= (1u << 20);
                else
                    bits &= ~(1u << 20);
            }
            // The first texel's low bit served as the flag tested above, so its high bit is copied
            // over it: the texel reads as 0 or 3.
            if (bits & 2u)
                bits |= 1u;
            else
                bits &= ~1u;
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    m.modes[x + ox][y + oy] = mode;
                    // Codes exist just for the texels of a checkerboard, 16 of 32 at 2 bits each,
                    // which uses up the word. ModulationAt fills the gaps from their neighbours.
                    if (((x ^ y) & 1) == 0) {
                        m.values[x + ox][y + oy] = int32_t(bits & 3u);
                        bits >>= 2;
                    }
                }
        } else {
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    m.modes[x + ox][y + oy] = 0;
                    // One bit per pixel chooses the end codes, which kRep later turns into 0 or 8
                    // eighths.
                    m.values[x + ox][y + oy] = (bits & 1u) ? 3 : 0;
                    bits >>= 1;
                }
        }
        return;
    }
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            int32_t v = int32_t(bits & 3u);
            bits >>= 2;
            if (mode) {
                static const int32_t kPunch[4] = {0, 4, 14, 8};  // 14: 4/8 with alpha punched out
                v = kPunch[v];
            } else {
                // Codes 0 to 3 become 0, 3, 6, 9, and lowering the last two gives 5 and 8.
                v *= 3;
                if (v > 3) v -= 1;  // 0, 3, 5, 8
            }
            m.values[x + ox][y + oy] = v;
        }
}

// Returns the weight of colour B in eighths. At 2 bpp, a gap in the checkerboard averages
// neighbours that do hold codes; the pattern runs on across blocks because their sizes are even.
// Callers must stay clear of the window's border; DecodePadded asks for x 4 to 11 and y 2 to 5, so
// each neighbour is inside the arrays.
int32_t ModulationAt(const Modulation& m, int32_t x, int32_t y, bool twoBit) {
    if (!twoBit) return m.values[x][y];
    static const int32_t kRep[4] = {0, 3, 5, 8};
    const int32_t mode = m.modes[x][y];
    if (mode == 0 || ((x ^ y) & 1) == 0) return kRep[m.values[x][y]];
    // Rounded average of four: codes 0, 3, 3, 3 give (0 + 8 + 8 + 8 + 2) / 4 = 6.
    if (mode == 1)
        return (kRep[m.values[x][y - 1]] + kRep[m.values[x][y + 1]] + kRep[m.values[x - 1][y]] +
                kRep[m.values[x + 1][y]] + 2) /
               4;
    if (mode == 2) return (kRep[m.values[x - 1][y]] + kRep[m.values[x + 1][y]] + 1) / 2;
    return (kRep[m.values[x][y - 1]] + kRep[m.values[x][y + 1]] + 1) / 2;
}

// The remainder of a negative number is negative in C++, so the count is added before a second
// remainder: index -1 of 4 gives 3.
uint32_t Wrap(int32_t count, int32_t index) {
    return uint32_t(((index % count) + count) % count);
}

// The minimum is two blocks along each side, 16 pixels at 2 bpp and 8 at 4 bpp.
uint32_t PaddedWidth(bool twoBit, uint32_t width) {
    return std::max<uint32_t>(width, twoBit ? 16 : 8);
}
uint32_t PaddedHeight(uint32_t height) {
    return std::max<uint32_t>(height, 8);
}

// Width and height must already be padded and out must hold width * height * 4 bytes.
void DecodePadded(const uint8_t* data, bool twoBit, uint32_t width, uint32_t height, uint8_t* out) {
    const int32_t blockW = twoBit ? 8 : 4, blockH = 4;
    const int32_t blocksX = int32_t(width) / blockW, blocksY = int32_t(height) / blockH;
    auto readBlock = [&](uint32_t bx, uint32_t by) {
        const size_t at = size_t(PVRTCBlockIndex(uint32_t(blocksX), uint32_t(blocksY), bx, by)) * 8;
        Block block;
        std::memcpy(&block.modulation, data + at, 4);
        std::memcpy(&block.colour, data + at + 4, 4);
        return block;
    };
    // Room for the larger 8 x 4 block; 4 bpp uses the first 16 entries.
    Colour upA[32], upB[32];
    // Starting at -1 gives one window per block, and the edges wrap to the opposite side. The
    // windows tile the level, so each output pixel is written exactly once.
    for (int32_t wy = -1; wy < blocksY - 1; ++wy)
        for (int32_t wx = -1; wx < blocksX - 1; ++wx) {
            const uint32_t x0 = Wrap(blocksX, wx), x1 = Wrap(blocksX, wx + 1);
            const uint32_t y0 = Wrap(blocksY, wy), y1 = Wrap(blocksY, wy + 1);
            const Block p = readBlock(x0, y0), q = readBlock(x1, y0), r = readBlock(x0, y1),
                        s = readBlock(x1, y1);
            Modulation m;
            Unpack(p, 0, 0, m, twoBit);
            Unpack(q, blockW, 0, m, twoBit);
            Unpack(r, 0, blockH, m, twoBit);
            Unpack(s, blockW, blockH, m, twoBit);
            Upscale(ColourA(p.colour), ColourA(q.colour), ColourA(r.colour), ColourA(s.colour), upA, twoBit);
            Upscale(ColourB(p.colour), ColourB(q.colour), ColourB(r.colour), ColourB(s.colour), upB, twoBit);
            // The window covers the lower-right quarter of P to the upper-left
            // quarter of S; each pixel lands in the block it lies in.
            for (int32_t y = 0; y < blockH; ++y)
                for (int32_t x = 0; x < blockW; ++x) {
                    // Upscaled pixel (0, 0) lies at the centre of block P, hence the shift by half
                    // a block into the modulation window.
                    int32_t mod = ModulationAt(m, x + blockW / 2, y + blockH / 2, twoBit);
                    // Real weights end at 8, so above 10 there is only the marked 14: it becomes
                    // weight 4 with alpha forced to 0.
                    const bool punch = mod > 10;
                    if (punch) mod -= 10;
                    const Colour& a = upA[y * blockW + x];
                    const Colour& b = upB[y * blockW + x];
                    // With 4-pixel blocks, x0 = 1 and x1 = 2, x = 0 lands on 1 * 4 + 2 = 6 and x =
                    // 2 on 2 * 4 + 0 = 8.
                    const uint32_t px =
                        (x < blockW / 2 ? x0 : x1) * uint32_t(blockW) + uint32_t((x + blockW / 2) % blockW);
                    const uint32_t py =
                        (y < blockH / 2 ? y0 : y1) * uint32_t(blockH) + uint32_t((y + blockH / 2) % blockH);
                    uint8_t* o = out + (size_t(py) * width + px) * 4;
                    // Weight 0 gives colour A and 8 gives colour B. With A 255, B 0 and weight 3
                    // the result is 255 * 5 / 8 = 159.
                    o[0] = uint8_t((a.r * (8 - mod) + b.r * mod) / 8);
                    o[1] = uint8_t((a.g * (8 - mod) + b.g * mod) / 8);
                    o[2] = uint8_t((a.b * (8 - mod) + b.b * mod) / 8);
                    o[3] = punch ? 0 : uint8_t((a.a * (8 - mod) + b.a * mod) / 8);
                }
        }
}
}  // namespace

// On a 4 x 2 grid, block (3, 1) interleaves one bit of each to 3; the rest of x is 3 >> 1 = 1,
// placed at bit 2, so the index is 7, the last of eight.
uint32_t PVRTCBlockIndex(uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y) {
    const uint32_t minimum = std::min(blocksX, blocksY);
    // On a square grid the choice does not matter, as the shift below leaves nothing of either.
    uint32_t rest = blocksX > blocksY ? x : y;
    uint32_t out = 0, src = 1, dst = 1;
    int shift = 0;
    while (src < minimum) {
        if (y & src) out |= dst;
        if (x & src) out |= dst << 1;
        src <<= 1;
        dst <<= 2;
        ++shift;
    }
    rest >>= shift;
    return out | (rest << (2 * shift));
}

// A 4 x 4 level at 4 bpp counts as 8 x 8, so it takes 64 / 2 = 32 bytes, four blocks.
size_t PVRTCPaddedLevelBytes(bool twoBitMode, uint32_t width, uint32_t height) {
    const size_t pixels = size_t(PaddedWidth(twoBitMode, width)) * PaddedHeight(height);
    return twoBitMode ? pixels / 4 : pixels / 2;
}

uint32_t DecompressPVRTC(const void* data, bool twoBitMode, uint32_t width, uint32_t height, uint8_t* out) {
    const uint32_t paddedW = PaddedWidth(twoBitMode, width), paddedH = PaddedHeight(height);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (paddedW == width && paddedH == height) {
        DecodePadded(in, twoBitMode, width, height, out);
    } else {
        // A level below the minimum is decoded whole into scratch memory, then its top-left part
        // is copied row by row, since the two row lengths differ.
        std::vector<uint8_t> padded(size_t(paddedW) * paddedH * 4);
        DecodePadded(in, twoBitMode, paddedW, paddedH, padded.data());
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(out + size_t(y) * width * 4, padded.data() + size_t(y) * paddedW * 4,
                        size_t(width) * 4);
    }
    return uint32_t(PVRTCPaddedLevelBytes(twoBitMode, width, height));
}

bool DecodePVRTCLevel(int heap, uint32_t width, uint32_t height, const GryCompressedLevel& in,
                      GryDecodedLevel& out) {
    // Cleared first, so a refused or failed level leaves no pixels and size 0.
    out = GryDecodedLevel{};
    bool twoBit = false;
    switch (in.format) {
        // RGB and RGBA share a path, because each block states its own opacity.
        case GRY_TEXTURE_PVRTC_2BPP_RGB:
        case GRY_TEXTURE_PVRTC_2BPP_RGBA:
            twoBit = true;
            break;
        case GRY_TEXTURE_PVRTC_4BPP_RGB:
        case GRY_TEXTURE_PVRTC_4BPP_RGBA:
            break;
        default:
            return false;
    }
    // Block counts must be powers of two for the twiddled order to address
    // the data; the file format guarantees it, a damaged header may not.
    const uint32_t paddedW = PaddedWidth(twoBit, width), paddedH = PaddedHeight(height);
    // Tests the padded sizes, so a width of 3 passes as 8, while 12 fails because 12 & 11 is 8.
    const bool pow2 = (paddedW & (paddedW - 1)) == 0 && (paddedH & (paddedH - 1)) == 0;
    const size_t needed = PVRTCPaddedLevelBytes(twoBit, width, height);
    // Data longer than needed is accepted and the surplus ignored. The limit of 8192 keeps the
    // output at 268435456 bytes or less, which fits the 32-bit size field.
    if (width == 0 || height == 0 || width > 8192 || height > 8192 || !pow2 || !in.data || in.size < needed) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "PVRTC: cannot decode a %ux%u level from %u bytes (%zu needed)",
               unsigned(width), unsigned(height), unsigned(in.size), needed);
        return false;
    }
    // The words are read as aligned 32-bit values.
    void* aligned = NuvMemAllocAligned(heap, needed, 16);
    const size_t bytes = size_t(width) * height * 4;
    uint8_t* pixels = static_cast<uint8_t*>(NuvMemAlloc(bytes, heap));
    // Either allocation may fail alone, so both are released before giving up.
    if (!aligned || !pixels) {
        NuvMemFree(aligned);
        NuvMemFree(pixels);
        return false;
    }
    std::memcpy(aligned, in.data, needed);
    DecompressPVRTC(aligned, twoBit, width, height, pixels);
    NuvMemFree(aligned);
    out.format = GRY_TEXTURE_RGBA8888;
    // The pixels now belong to the caller; the aligned copy was needed just for decoding.
    out.pixels = pixels;
    out.size = uint32_t(bytes);
    return true;
}
