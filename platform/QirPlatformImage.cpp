#include "QirPlatformImage.h"

// libjpeg needs FILE declared first.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>

#include <cstring>

#include "NuvFileBuffer.h"
#include "NuvLog.h"

namespace {
// Larger images are refused rather than allocated.
constexpr uint64_t kMaxPixelBytes = uint64_t(1) << 28;
}  // namespace

QirPlatformImage::QirPlatformImage(const char* path) : m_path(path ? path : "") {}

QirPlatformImage* QirPlatformImage::Create(const char* path) {
    return new QirPlatformImage(path);
}

void QirPlatformImage::Release(QirPlatformImage* image) {
    delete image;
}

namespace {
// Row pointers for a bottom-up image: the image's first row goes last.
NuvVector<uint8_t*> BottomUpRows(NuvVector<uint8_t>& pixels, uint32_t width, uint32_t height) {
    NuvVector<uint8_t*> rows;
    rows.resize(height);
    const size_t stride = size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y) rows[y] = pixels.data() + size_t(height - 1 - y) * stride;
    return rows;
}

bool SizeAllowed(uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && uint64_t(width) * 4 * uint64_t(height) <= kMaxPixelBytes;
}

// PNG through libpng's row reader. The steps that may fail hold nothing that
// needs destroying: libpng leaves them with a long jump.
struct PngInput {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
    PngInput* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > in->size - in->offset) png_error(png, "truncated");
    std::memcpy(out, in->data + in->offset, count);
    in->offset += count;
}

void PngWarning(png_structp, png_const_charp) {}

void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Every kind of PNG to 8-bit RGBA: palettes and grey expanded, transparency
// to alpha, 16 bits narrowed with rounding, interlaced passes combined. The
// samples are taken as the file stores them (display-encoded) unless a gAMA
// chunk says otherwise; a 16-bit file without one is not linear.
bool PngReadHeader(PngInput& in, uint32_t& width, uint32_t& height) {
    if (setjmp(png_jmpbuf(in.png))) return false;
    png_set_read_fn(in.png, &in, PngRead);
    png_read_info(in.png, in.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(in.png, in.info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (!SizeAllowed(w, h)) return false;
    const bool transparency = png_get_valid(in.png, in.info, PNG_INFO_tRNS) != 0;
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(in.png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(in.png);
    if (transparency) png_set_tRNS_to_alpha(in.png);
    if (depth == 16) png_set_scale_16(in.png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(in.png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(in.png, 0xFF, PNG_FILLER_AFTER);
    double fileGamma = 0.0;
    if (png_get_gAMA(in.png, in.info, &fileGamma) && fileGamma > 0.0)
        png_set_gamma(in.png, PNG_DEFAULT_sRGB, fileGamma);
    png_set_interlace_handling(in.png);
    png_read_update_info(in.png, in.info);
    if (png_get_rowbytes(in.png, in.info) != png_size_t(w) * 4) return false;
    width = w;
    height = h;
    return true;
}

bool PngReadRows(PngInput& in, uint8_t** rows) {
    if (setjmp(png_jmpbuf(in.png))) return false;
    png_read_image(in.png, rows);
    png_read_end(in.png, nullptr);
    return true;
}

// JPEG through libjpeg(-turbo), the same way.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings stay quiet, except the one for a file that ends early: libjpeg
// would fill the rest with grey and call it decoded.
void JpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegFail(info);
}

bool JpegReadHeader(jpeg_decompress_struct& info, JpegError& error, const uint8_t* data, size_t size,
                    uint32_t& width, uint32_t& height) {
    if (setjmp(error.jump)) return false;
    jpeg_mem_src(&info, data, (unsigned long)size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    info.out_color_space = JCS_EXT_RGBX;
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || !SizeAllowed(info.output_width, info.output_height)) return false;
    width = info.output_width;
    height = info.output_height;
    return true;
}

bool JpegReadRows(jpeg_decompress_struct& info, JpegError& error, uint8_t** rows) {
    if (setjmp(error.jump)) return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rows[info.output_scanline];
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&info);
    return true;
}

// Reads the header, then the rows into a bottom-up buffer, and hands the
// pixels out only when both succeeded.
template <class Header, class Rows>
bool ReadImage(Header readHeader, Rows readRows, int& width, int& height, NuvVector<uint8_t>& pixels) {
    uint32_t w = 0, h = 0;
    if (!readHeader(w, h)) return false;
    NuvVector<uint8_t> decoded;
    decoded.resize(size_t(w) * 4 * h);
    NuvVector<uint8_t*> rows = BottomUpRows(decoded, w, h);
    if (!readRows(rows.data())) return false;
    width = int(w);
    height = int(h);
    pixels.swap(decoded);
    return true;
}

// A picture is drawn into a cleared, opaque area: what the file leaves
// transparent shows the black under it, and the result has no alpha of its
// own (every fourth byte 255).
void ComposeOverBlack(const uint8_t* in, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
        const unsigned alpha = in[3];
        for (int c = 0; c < 3; ++c) out[c] = uint8_t((in[c] * alpha + 127) / 255);
        out[3] = 255;
    }
}

bool IsPNG(const void* data, size_t size) {
    return size >= 8 && png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) == 0;
}

bool IsJPEG(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}
}  // namespace

bool QirPlatformImage::DecodePNG(const void* data, size_t size, int& width, int& height,
                                 NuvVector<uint8_t>& pixels) {
    if (!data || !IsPNG(data, size)) return false;
    PngInput in;
    in.data = static_cast<const uint8_t*>(data);
    in.size = size;
    in.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!in.png) return false;
    in.info = png_create_info_struct(in.png);
    const bool ok = ReadImage([&](uint32_t& w, uint32_t& h) { return in.info && PngReadHeader(in, w, h); },
                              [&](uint8_t** rows) { return PngReadRows(in, rows); }, width, height, pixels);
    png_destroy_read_struct(&in.png, in.info ? &in.info : nullptr, nullptr);
    return ok;
}

bool QirPlatformImage::DecodeJPEG(const void* data, size_t size, int& width, int& height,
                                  NuvVector<uint8_t>& pixels) {
    if (!data || !IsJPEG(data, size)) return false;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegMessage;
    jpeg_create_decompress(&info);
    const bool ok = ReadImage(
        [&](uint32_t& w, uint32_t& h) {
            return JpegReadHeader(info, error, static_cast<const uint8_t*>(data), size, w, h);
        },
        [&](uint8_t** rows) { return JpegReadRows(info, error, rows); }, width, height, pixels);
    jpeg_destroy_decompress(&info);
    return ok;
}

bool QirPlatformImage::Decode(const void* data, size_t size, int& width, int& height,
                              NuvVector<uint8_t>& pixels) {
    if (IsJPEG(data, size)) return DecodeJPEG(data, size, width, height, pixels);
    return DecodePNG(data, size, width, height, pixels);
}

int QirPlatformImage::Load() {
    NuvFileBuffer file;
    if (!file.Load(m_path.c_str())) return 0;
    int width = 0, height = 0;
    NuvVector<uint8_t> decoded;
    if (!Decode(file.GetData(), file.GetSize(), width, height, decoded)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_WARN, "QirPlatformImage: cannot decode %s", m_path.c_str());
        return 0;
    }
    if (!m_pixels.Resize(decoded.size())) return 0;
    ComposeOverBlack(decoded.data(), decoded.size() / 4, m_pixels.GetBuffer());
    m_width = width;
    m_height = height;
    m_stride = 4 * width;
    return 1;
}
