/*
 * Decodes a PNG through libpng into one block of tightly packed 8-bit samples and creates a
 * single-level texture from it. libpng pulls its input through a read callback on the engine's
 * file handle, and a decoding error leaves by longjmp to the setjmp in Load, which returns false.
 * The file, the libpng structs and both buffers belong to one holder object that frees them on
 * return, so the pixels live only until Create is done.
 */
#include "GryTextureLoaderPNG.h"

#include <png.h>

#include <csetjmp>
#include <memory>

#include "GryTextureOGLES2.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"
#include "NuvMem.h"

namespace {
// The tag libpng's errors and warnings are logged under (the texture
// loaders' source tag, which log filters match).
const char* const kSourceTag = "Packages/Daxon/src/Textures/GryTextureLoaderPNG";

void OnError(png_structp png, png_const_charp message) {
    NuvLog(LOGCHANNEL_GFX, LOGTYPE_ERROR, "%s: %s", kSourceTag, message);
    // libpng requires that an error handler does not return; the jump lands in the setjmp branch
    // of Load.
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp message) {
    NuvLog(LOGCHANNEL_GFX, LOGTYPE_WARN, "%s: %s", kSourceTag, message);
}

void ReadThroughEngine(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<NuvFileHandle*>(png_get_io_ptr(png));
    // A short read is raised as a libpng error, so a truncated file ends in the longjmp and its
    // missing bytes are never decoded.
    if (NuvFileSystem::Read(data, 1, length, file) != length) png_error(png, "read past the end of the file");
}

// Everything the decode allocates, freed on every way out.
struct Decode {
    NuvFileHandle* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;

    ~Decode() {
        NuvMemFree(rows);
        NuvMemFree(pixels);
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) NuvFileSystem::Close(file);
    }
};
}  // namespace

bool GryTextureLoaderPNG::Load(int heap, const char* path, GryTextureOGLES2* texture) {
    // On the heap: what the decode sets after setjmp must survive a longjmp.
    auto holder = std::make_unique<Decode>();
    Decode& d = *holder;
    d.file = NuvFileSystem::Open(path, "rb");
    if (!d.file) return false;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning);
    if (!d.png) return false;
    d.info = png_create_info_struct(d.png);
    if (!d.info) return false;
    // Decoding errors jump back here; the guard frees what was made.
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_set_read_fn(d.png, d.file, &ReadThroughEngine);
    png_read_info(d.png, d.info);

    const png_uint_32 width = png_get_image_width(d.png, d.info);
    const png_uint_32 height = png_get_image_height(d.png, d.info);
    const int depth = png_get_bit_depth(d.png, d.info);
    int32_t format = 0;
    uint32_t bytes = 0;
    switch (png_get_color_type(d.png, d.info)) {
        case PNG_COLOR_TYPE_GRAY:
            format = GRY_TEXTURE_L8;
            bytes = 1;
            break;
        case PNG_COLOR_TYPE_RGB:
            format = GRY_TEXTURE_RGB888;
            bytes = 3;
            break;
        case PNG_COLOR_TYPE_PALETTE:
            png_set_palette_to_rgb(d.png);
            if (png_get_valid(d.png, d.info, PNG_INFO_tRNS)) {
                png_set_tRNS_to_alpha(d.png);
                format = GRY_TEXTURE_RGBA8888;
                bytes = 4;
            } else {
                format = GRY_TEXTURE_RGB888;
                bytes = 3;
            }
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            format = GRY_TEXTURE_LA88;
            bytes = 2;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            format = GRY_TEXTURE_RGBA8888;
            bytes = 4;
            break;
        default:
            return false;
    }
    // These transforms, like the palette ones above, must be set before png_read_update_info,
    // which makes png_get_rowbytes report the size of the converted rows.
    if (depth == 16) png_set_strip_16(d.png);
    if (depth < 8) png_set_packing(d.png);
    png_read_update_info(d.png, d.info);
    const size_t rowSize = png_get_rowbytes(d.png, d.info);
    const size_t size = size_t(bytes) * width * height;
    // Confirms that the converted rows have the layout the format promises: an RGB image 5 pixels
    // wide must give 15 bytes a row. The flip and the alpha scan below rely on it.
    if (rowSize != size_t(bytes) * width) return false;
    d.pixels = static_cast<uint8_t*>(NuvMemAlloc(size ? size : 1, heap));
    d.rows = static_cast<png_bytep*>(NuvMemAlloc(sizeof(png_bytep) * (height ? height : 1), heap));
    if (!d.pixels || !d.rows) return false;
    // Flips the image through the row pointers: with 4 rows of 12 bytes, the file's top row goes
    // to offset 36 and its bottom row to offset 0.
    for (png_uint_32 i = 0; i < height; ++i) d.rows[i] = d.pixels + rowSize * (height - 1 - i);
    png_read_image(d.png, d.rows);

    GryTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    if (format == GRY_TEXTURE_RGBA8888 || format == GRY_TEXTURE_LA88) {
        // Alpha is the last byte of each pixel.
        bool opaque = true;
        // Starts at the first alpha byte and steps by whole pixels: 3, 7, 11 for RGBA8888 and 1,
        // 3, 5 for LA88. The scan stops at the first value below 0xFF.
        for (size_t i = bytes - 1; i < size && opaque; i += bytes) opaque = d.pixels[i] == 0xFF;
        if (opaque) desc.flags |= GryTextureDesc::kOpaque;
    }
    GryTextureLevel level;
    level.data = d.pixels;
    level.size = uint32_t(size);
    return texture->Create(desc, &level);
}
