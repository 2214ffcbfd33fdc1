/*
 * Reads a PVR version 3 container into memory, turns its header into a texture description and its
 * payload into a table of level pointers, and creates the texture from them. A format table gives
 * the renderer's format and storage cost, and the support class decides whether the payload is
 * passed on as stored, decoded on the CPU to RGBA8888, or refused. A palette load first rewrites
 * the file image in memory, so the same parser takes it from there. The level pointers refer into
 * the file image or into decoded buffers, and both must outlive the Create call.
 */
#include "GryTextureLoaderPVRT.h"

#include <algorithm>
#include <cstring>

#include "GryContext.h"
#include "GryPVRFormat.h"
#include "GryPVRTCDecompressor.h"
#include "GryRenderInterfaceOGLES2.h"
#include "GryTextureOGLES2.h"
#include "NuvFileBuffer.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace {
// The unit of bitsOrBytes depends on compressed: width * height * bitsOrBytes is a byte count for
// uncompressed rows and must be divided by 8 for compressed ones.
struct FormatRow {
    uint64_t pixelFormat;
    int32_t format;
    uint32_t bitsOrBytes;  // bits per pixel (compressed) or bytes per pixel
    uint32_t minimumLevelBytes;
    bool compressed;
};
const FormatRow kRows[15] = {
    {GryPVRFormat::PVRTC_2BPP_RGB, GRY_TEXTURE_PVRTC_2BPP_RGB, 2, 32, true},
    {GryPVRFormat::PVRTC_2BPP_RGBA, GRY_TEXTURE_PVRTC_2BPP_RGBA, 2, 32, true},
    {GryPVRFormat::PVRTC_4BPP_RGB, GRY_TEXTURE_PVRTC_4BPP_RGB, 4, 32, true},
    {GryPVRFormat::PVRTC_4BPP_RGBA, GRY_TEXTURE_PVRTC_4BPP_RGBA, 4, 32, true},
    {GryPVRFormat::DXT1, GRY_TEXTURE_DXT1, 4, 8, true},
    {GryPVRFormat::DXT3, GRY_TEXTURE_DXT3, 8, 16, true},
    {GryPVRFormat::DXT5, GRY_TEXTURE_DXT5, 8, 16, true},
    {GryPVRFormat::RGBA8888, GRY_TEXTURE_RGBA8888, 4, 0, false},
    {GryPVRFormat::RGBA4444, GRY_TEXTURE_RGBA4444, 2, 0, false},
    {GryPVRFormat::RGBA5551, GRY_TEXTURE_RGBA5551, 2, 0, false},
    {GryPVRFormat::RGB888, GRY_TEXTURE_RGB888, 3, 0, false},
    {GryPVRFormat::RGB565, GRY_TEXTURE_RGB565, 2, 0, false},
    {GryPVRFormat::LA88, GRY_TEXTURE_LA88, 2, 0, false},
    {GryPVRFormat::L8, GRY_TEXTURE_L8, 1, 0, false},
    {GryPVRFormat::A8, GRY_TEXTURE_A8, 1, 0, false},
};
// Positions in kRows. Inserting or moving a row above means updating these, because ApplyPalette
// identifies and picks formats by them.
constexpr int kRowRGBA8888 = 7, kRowRGB888 = 10, kRowLA88 = 12, kRowL8 = 13;

const FormatRow* FindRow(uint64_t pixelFormat) {
    for (const FormatRow& row : kRows)
        if (row.pixelFormat == pixelFormat) return &row;
    return nullptr;
}

// The size check comes first because the copy takes kHeaderSize bytes whatever the file holds. A
// version other than kVersion fails too.
bool ReadHeader(const std::vector<uint8_t>& file, GryPVRFormat::Header& header) {
    if (file.size() < GryPVRFormat::kHeaderSize) return false;
    std::memcpy(&header, file.data(), GryPVRFormat::kHeaderSize);
    return header.version == GryPVRFormat::kVersion;
}

// Copies the contents out, so they remain valid after the local buffer is gone. A null path or a
// failed load returns false and leaves out as it was.
bool ReadFile(const char* path, std::vector<uint8_t>& out) {
    NuvFileBuffer buffer;
    if (!path || !buffer.Load(path)) return false;
    const uint8_t* data = static_cast<const uint8_t*>(buffer.GetData());
    out.assign(data, data + buffer.GetSize());
    return true;
}
}  // namespace

int GryTextureLoaderPVRT::SupportClass(int32_t format) {
    const GryContext* root = GryContext::GetInstance();
    // Without a context or a render interface the device is null, and every format that depends on
    // a GPU capability falls into class 3.
    const GryRenderInterface* device = root ? root->GetRenderInterface() : nullptr;
    auto byFlag = [](bool supported) { return supported ? 2 : 3; };
    switch (format) {
        case GRY_TEXTURE_L8:
        case GRY_TEXTURE_LA88:
        case GRY_TEXTURE_RGB888:
        case GRY_TEXTURE_RGBA8888:
        case GRY_TEXTURE_RGBA4444:
            return 1;
        case GRY_TEXTURE_PVRTC_2BPP_RGB:
        case GRY_TEXTURE_PVRTC_2BPP_RGBA:
        case GRY_TEXTURE_PVRTC_4BPP_RGB:
        case GRY_TEXTURE_PVRTC_4BPP_RGBA:
            return byFlag(device && device->HasPVRTC());
        case GRY_TEXTURE_ETC1:
            return byFlag(device && device->HasETC1());
        case GRY_TEXTURE_ATC_RGB:
        case GRY_TEXTURE_ATC_RGBA_EXPLICIT:
        case GRY_TEXTURE_ATC_RGBA_INTERPOLATED:
            return byFlag(device && device->HasATC());
        case GRY_TEXTURE_DXT1:
        case GRY_TEXTURE_DXT3:
        case GRY_TEXTURE_DXT5:
            return byFlag(device && device->HasDXT());
        // A8, RGBA5551 and RGB565 have rows in kRows but end up here, so Parse refuses them.
        default:
            return 0;
    }
}

bool GryTextureLoaderPVRT::Parse(const std::vector<uint8_t>& file, GryTextureOGLES2* texture) {
    GryPVRFormat::Header header;
    if (!ReadHeader(file, header)) return false;
    const FormatRow* row = FindRow(header.pixelFormat);
    if (!row) return false;
    const int support = SupportClass(row->format);
    if (support == 0) return false;
    // This range test relies on the four PVRTC formats having consecutive enum values, 19 to 22.
    const bool pvrtc =
        row->format >= GRY_TEXTURE_PVRTC_2BPP_RGB && row->format <= GRY_TEXTURE_PVRTC_4BPP_RGBA;
    if (support == 3 && row->compressed && !pvrtc) {
        // DXT has no software decoder.
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "PVR: texture format %d cannot be sampled on this GPU",
               int(row->format));
        return false;
    }
    const bool decode = support == 3 && pvrtc;
    // Decoded PVRTC is RGBA: the texture is opaque when every decoded texel
    // is, as a PNG's is (the compressed RGB formats are opaque by format).
    bool decodedOpaque = decode;
    // Checked before the table is sized, which limits it to 32 * 6 = 192 entries.
    if (header.mipCount == 0 || header.faceCount == 0 || header.mipCount > 32 || header.faceCount > 6)
        return false;
    std::vector<GryTextureLevel> levels(size_t(header.mipCount) * header.faceCount);
    // PVRTC levels decoded on the CPU live until the upload is done.
    struct Decoded {
        std::vector<uint8_t*> pixels;
        ~Decoded() {
            for (uint8_t* p : pixels) NuvMemFree(p);
        }
    } decoded;
    // The payload follows the header and its metadata block. The sum is made in 64 bits, so a
    // large metadataSize cannot wrap it.
    uint64_t offset = uint64_t(GryPVRFormat::kHeaderSize) + header.metadataSize;
    uint32_t width = header.width, height = header.height;
    // Levels are stored largest first, each with all its faces before the next level. A 64 x 64
    // DXT1 level takes 64 * 64 * 4 / 8 = 2048 bytes; a 2 x 2 one computes to 2 and is raised to
    // the 8-byte minimum.
    for (uint32_t level = 0; level < header.mipCount; ++level) {
        // A PVRTC level is stored padded to the format's smallest block grid
        // (16 x 8 pixels at 2 bpp, 8 x 8 at 4 bpp) on each side, as the
        // decoder and the GPU read it: a 16 x 4 level at 4 bpp holds 64 bytes.
        uint64_t size = support == 1 ? uint64_t(width) * height * row->bitsOrBytes
                        : pvrtc      ? uint64_t(PVRTCPaddedLevelBytes(row->bitsOrBytes == 2, width, height))
                                     : std::max<uint64_t>(row->minimumLevelBytes,
                                                     uint64_t(width) * height * row->bitsOrBytes / 8);
        for (uint32_t face = 0; face < header.faceCount; ++face) {
            if (offset + size > file.size()) {
                NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "PVR: level %u runs past the end of the file",
                       unsigned(level));
                return false;
            }
            // The same indexing as in GryTextureOGLES2::Upload: with 6 faces, face 1 of level 2 is
            // entry 13.
            GryTextureLevel& entry = levels[level * header.faceCount + face];
            entry = GryTextureLevel{file.data() + offset, uint32_t(size)};
            if (decode) {
                GryDecodedLevel out;
                if (!DecodePVRTCLevel(-1, width, height, {row->format, entry.data, entry.size}, out))
                    return false;
                // Handing the buffer to the guard at once means it is also freed when a later
                // level fails.
                decoded.pixels.push_back(out.pixels);
                // Looks at the alpha bytes 3, 7, 11 and so on. The flag carries over between faces
                // and levels, so one texel below 0xFF clears it for the whole texture and ends
                // further scanning.
                for (uint32_t i = 3; i < out.size && decodedOpaque; i += 4)
                    decodedOpaque = out.pixels[i] == 0xFF;
                // The entry now points at the decoded texels, while offset still advances by the
                // stored, compressed size.
                entry = GryTextureLevel{out.pixels, out.size};
            }
            offset += size;
        }
        // These steps must match the ones Upload makes, or sizes and pointers would disagree with
        // the dimensions given to GL: 16 x 4 is followed by 8 x 2, then 4 x 1.
        width = GryTextureOGLES2::NextLevelSize(width);
        height = GryTextureOGLES2::NextLevelSize(height);
    }
    GryTextureDesc desc;
    desc.mipCount = header.mipCount;
    desc.faceCount = header.faceCount;
    desc.surfaceCount = header.surfaceCount;
    desc.width = header.width;
    desc.height = header.height;
    desc.depth = header.depth;
    desc.flags = (header.flags & GryPVRFormat::kFlagPremultiplied) ? GryTextureDesc::kPremultipliedAlpha : 0;
    // Only a count of exactly six makes a cube; one to five faces are described as 2D.
    desc.type = header.faceCount == 6 ? GryTextureDesc::kTypeCube : GryTextureDesc::kType2D;
    if (decodedOpaque) desc.flags |= GryTextureDesc::kOpaque;
    desc.format = decode ? int32_t(GRY_TEXTURE_RGBA8888) : row->format;
    return texture->Create(desc, levels.data());
}

// Builds a second file image with the same header and metadata, a new pixel format and expanded
// pixels. The caller's vector is swapped only at the very end, so a failure leaves it untouched.
bool GryTextureLoaderPVRT::ApplyPalette(std::vector<uint8_t>& file, const std::vector<uint8_t>& palette) {
    GryPVRFormat::Header header;
    if (file.size() < GryPVRFormat::kHeaderSize) return false;
    std::memcpy(&header, file.data(), GryPVRFormat::kHeaderSize);
    const FormatRow* row = FindRow(header.pixelFormat);
    // FindRow returns addresses inside kRows, so comparing pointers identifies the format. An
    // unknown format gives null and also passes through as true, which leaves the refusal to
    // Parse.
    if (row != &kRows[kRowL8] && row != &kRows[kRowLA88]) return true;
    const bool withAlpha = row == &kRows[kRowLA88];
    const FormatRow& target = kRows[withAlpha ? kRowRGBA8888 : kRowRGB888];
    const uint32_t sourceBytes = row->bitsOrBytes;
    const uint64_t start = uint64_t(GryPVRFormat::kHeaderSize) + header.metadataSize;
    if (header.mipCount > 32 || header.faceCount > 6) return false;

    // Every pixel reads its own index bytes, so the pixel count is bounded by
    // the file before anything is allocated (the header's fields multiply to
    // far more than 64 bits hold).
    if (start > file.size()) {
        NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR,
               "PVR: palette image's metadata runs past the end of the %zu-byte file", file.size());
        return false;
    }
    // Whole pixels the payload can hold, rounded down: 101 bytes of LA88 hold 50. The subtraction
    // cannot wrap after the check above.
    const uint64_t available = (file.size() - start) / sourceBytes;
    uint64_t pixels = 0;
    for (uint32_t level = 0; level < header.mipCount; ++level) {
        // The limit of 32 levels keeps each shift below the width of the 32-bit fields. The floor
        // of 1 continues the chain once a side runs out: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
        const uint64_t w = std::max<uint64_t>(header.width >> level, 1),
                       h = std::max<uint64_t>(header.height >> level, 1);
        uint64_t levelPixels = w * h;  // below 2^64: both factors are below 2^32
        bool over = __builtin_mul_overflow(levelPixels, uint64_t(header.faceCount), &levelPixels) ||
                    __builtin_mul_overflow(levelPixels, uint64_t(header.surfaceCount), &levelPixels) ||
                    __builtin_mul_overflow(levelPixels, uint64_t(header.depth), &levelPixels);
        over = over || __builtin_add_overflow(pixels, levelPixels, &pixels);
        // Tested after each level, so the running total never goes on past what the file can hold.
        if (over || pixels > available) {
            NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR,
                   "PVR: palette image of %ux%u, %u levels, runs past the end of the %zu-byte file",
                   unsigned(header.width), unsigned(header.height), unsigned(header.mipCount), file.size());
            return false;
        }
    }
    // With pixels bounded by the file, the output stays in proportion to it: a single 4 x 4 L8
    // level grows from 16 to 48 bytes, an LA88 one from 32 to 64.
    const uint64_t size = start + pixels * target.bitsOrBytes;
    std::vector<uint8_t> out(size, 0);
    std::memcpy(out.data(), file.data(), start);
    header.pixelFormat = target.pixelFormat;
    // Overwrites just the header part of the copy made above; the metadata behind it stays.
    std::memcpy(out.data(), &header, GryPVRFormat::kHeaderSize);

    // Levels follow one another in both files: one pass over all the pixels.
    uint64_t in = start, at = start;
    // Leftover bytes that do not fill an entry are ignored: 768 bytes give 256 entries. An empty
    // palette gives none, so the first pixel fails the check below.
    const size_t entries = palette.size() / 3;
    for (uint64_t p = 0; p < pixels; ++p) {
        const uint8_t index = file[in];
        if (index >= entries) {
            NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "PVR: palette index %u beyond the palette's %zu entries",
                   unsigned(index), entries);
            return false;
        }
        // Index 5 takes palette bytes 15 to 17.
        std::memcpy(&out[at], &palette[size_t(index) * 3], 3);
        // In LA88 the first byte is the index and the second is alpha, which is carried over
        // unchanged.
        if (withAlpha) out[at + 3] = file[in + 1];
        in += sourceBytes;
        at += target.bitsOrBytes;
    }
    file.swap(out);
    return true;
}

bool GryTextureLoaderPVRT::Load(int, const char* path, GryTextureOGLES2* texture) {
    std::vector<uint8_t> file;
    if (!ReadFile(path, file)) return false;
    return Parse(file, texture);
}

bool GryTextureLoaderPVRT::LoadWithPalette(int, const char* path, const char* palettePath,
                                           GryTextureOGLES2* texture) {
    std::vector<uint8_t> file;
    if (!ReadFile(path, file)) return false;
    std::vector<uint8_t> palette;
    // A palette that is null, not found or unreadable is skipped and the image loads as it is
    // stored. Once the palette has been read, a failure to apply it ends the load.
    if (palettePath && NuvFileSystem::FindFile(palettePath) && ReadFile(palettePath, palette) &&
        !ApplyPalette(file, palette))
        return false;
    return Parse(file, texture);
}
