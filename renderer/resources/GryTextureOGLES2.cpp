/*
 * Turns a description and its level pointers into one GL texture object and manages that object's
 * lifetime. Creation from memory and from the file loaders both pass through Create, which records
 * the description and uploads; a retained pixel copy allows the upload to be repeated. The GL name
 * doubles as the state: Upload refuses a texture that has one, so it must be deleted or cleared
 * before a reload. Uploading and deleting issue GL commands and therefore need a current context.
 */
#include "GryTextureOGLES2.h"

#include <cstring>

#include "GryGL.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace {
struct GLRow {
    int32_t format;
    uint32_t glFormat;
    uint32_t glType;  // 0: compressed
};
// A format without a row here is refused by Upload before a GL name is made.
const GLRow kGLRows[] = {
    {GRY_TEXTURE_A8, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GRY_TEXTURE_L8, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {GRY_TEXTURE_LA88, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {GRY_TEXTURE_RGB888, GL_RGB, GL_UNSIGNED_BYTE},
    {GRY_TEXTURE_RGBA8888, GL_RGBA, GL_UNSIGNED_BYTE},
    {GRY_TEXTURE_RGBA4444, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GRY_TEXTURE_RGBA5551, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GRY_TEXTURE_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GRY_TEXTURE_PVRTC_2BPP_RGB, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0},
    {GRY_TEXTURE_PVRTC_2BPP_RGBA, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0},
    {GRY_TEXTURE_PVRTC_4BPP_RGB, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0},
    {GRY_TEXTURE_PVRTC_4BPP_RGBA, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0},
};

// Indexed by face number. Negative Y comes before positive Y, the reverse of GL's own order, so
// adding the face number to the first constant would not give the same targets.
const GLenum kCubeFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                              GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
                              GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
}  // namespace

GryTextureOGLES2::~GryTextureOGLES2() {
    Release();
}

uint32_t GryTextureOGLES2::BytesPerPixel(int32_t format) {
    switch (format) {
        case GRY_TEXTURE_A8:
        case GRY_TEXTURE_L8:
            return 1;
        case GRY_TEXTURE_LA88:
        case GRY_TEXTURE_RGBA4444:
        case GRY_TEXTURE_RGBA5551:
        case GRY_TEXTURE_RGB565:
            return 2;
        case GRY_TEXTURE_RGB888:
            return 3;
        case GRY_TEXTURE_RGBA8888:
            return 4;
        default:
            return 0;
    }
}

// The outputs are written only when a row matches; on false they keep the caller's values.
bool GryTextureOGLES2::GLFormatOf(int32_t format, uint32_t& glFormat, uint32_t& glType, bool& compressed) {
    for (const GLRow& row : kGLRows)
        if (row.format == format) {
            glFormat = row.glFormat;
            glType = row.glType;
            compressed = row.glType == 0;
            return true;
        }
    return false;
}

bool GryTextureOGLES2::IsPowerOfTwo() const {
    // A power of two shares no bit with its predecessor: 64 & 63 is 0, but 48 & 47 is 32. Zero is
    // excluded separately.
    auto pot = [](uint32_t v) { return v && !(v & (v - 1)); };
    return pot(m_desc.width) && pot(m_desc.height);
}

bool GryTextureOGLES2::CreateFromMemory(int32_t format, uint32_t width, uint32_t height, const void* pixels,
                                        uint8_t keep) {
    if (format == 0) return false;
    GryTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    GryTextureLevel level;
    level.size = width * height * BytesPerPixel(format);
    level.data = static_cast<const uint8_t*>(pixels);
    // The level is pointed at the retained copy, so the first upload and later reloads read the
    // same bytes.
    if (keep == 1 && pixels) {
        m_retained.assign(level.data, level.data + level.size);
        level.data = m_retained.data();
    }
    return Create(desc, &level);
}

bool GryTextureOGLES2::Create(const GryTextureDesc& desc, const GryTextureLevel* levels) {
    // Stored before the upload and kept even if that fails; ReloadRetained depends on it.
    m_desc = desc;
    for (uint32_t i = 0; i < desc.mipCount * desc.faceCount; ++i) m_totalSize += levels[i].size;
    return Upload(desc, levels);
}

bool GryTextureOGLES2::Upload(const GryTextureDesc& desc, const GryTextureLevel* levels) {
    uint32_t glFormat = 0, glType = 0;
    bool compressed = false;
    if (m_name || !GLFormatOf(desc.format, glFormat, glType, compressed)) return false;
    GryGL::GenTextures(1, &m_name);
    // A new GL object has GL's default sampler state, so the hash of an earlier one no longer
    // applies.
    m_appliedSamplerHash = 0;
    const bool cube = desc.type == GryTextureDesc::kTypeCube;
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GryGL::BindTexture(target, m_name);
    // Rows are packed without padding: 3 pixels of RGB888 take 9 bytes, where GL's default
    // alignment of 4 would expect 12. The default is put back at the end.
    GryGL::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    uint32_t width = desc.width, height = desc.height;
    uint8_t* aligned = nullptr;
    for (uint32_t level = 0; level < desc.mipCount; ++level) {
        for (uint32_t face = 0; face < desc.faceCount; ++face) {
            const GryTextureLevel& data = levels[level * desc.faceCount + face];
            const void* pixels = data.data;
            // Data off a 16-byte boundary goes through an aligned copy. The previous copy can be
            // freed here because GL has read it by the time the upload call returns. A null
            // pointer counts as aligned and reaches glTexImage2D, which then reserves storage
            // without filling it.
            if (reinterpret_cast<uintptr_t>(pixels) % 16 != 0 && data.size) {
                NuvMemFree(aligned);
                aligned = static_cast<uint8_t*>(NuvMemAllocAligned(NuvMemGetCurrentHeap(), data.size, 16));
                if (aligned) std::memcpy(aligned, data.data, data.size);
                pixels = aligned;
            }
            const GLenum faceTarget = cube && face < 6 ? kCubeFaces[face] : GL_TEXTURE_2D;
            if (compressed)
                GryGL::CompressedTexImage2D(faceTarget, GLint(level), glFormat, GLsizei(width),
                                            GLsizei(height), 0, GLsizei(data.size), pixels);
            else
                GryGL::TexImage2D(faceTarget, GLint(level), GLint(glFormat), GLsizei(width), GLsizei(height),
                                  0, glFormat, glType, pixels);
        }
        width = NextLevelSize(width);
        height = NextLevelSize(height);
    }
    NuvMemFree(aligned);
    GryGL::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

// Keeps the description and retained pixels, so ReloadRetained can follow. Calling it without a GL
// object is harmless.
void GryTextureOGLES2::DeleteGLObject() {
    if (m_name) GryGL::DeleteTextures(1, &m_name);
    m_name = 0;
    m_appliedSamplerHash = 0;
}

// Drops the retained pixels too, so ReloadRetained returns false afterwards.
void GryTextureOGLES2::Release() {
    m_retained.clear();
    m_retained.shrink_to_fit();
    DeleteGLObject();
}

// A single level suffices, because only CreateFromMemory retains pixels and it describes one mip
// and one face. Calling Upload directly avoids adding the size to m_totalSize again; it fails
// while a GL name is still set.
bool GryTextureOGLES2::ReloadRetained() {
    if (m_retained.empty()) return false;
    GryTextureLevel level;
    level.data = m_retained.data();
    level.size = uint32_t(m_retained.size());
    return Upload(m_desc, &level);
}
