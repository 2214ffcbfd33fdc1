// Small PNG pictures made in memory for the picture tests.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A width x height RGBA picture of one colour as PNG bytes.
inline std::string Png(int width, int height, std::array<uint8_t, 4> rgba = {200, 200, 200, 200}) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), size);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), rgba.begin(), rgba.end());
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Pixel (x, y) of PNG bytes, top row first, as RGBA that is not premultiplied;
// all zero when the bytes are no PNG.
inline std::array<uint8_t, 4> PngPixel(const std::string& bytes, int x, int y) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::array<uint8_t, 4> out{};
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) && x >= 0 && y >= 0 &&
        png_uint_32(x) < image.width && png_uint_32(y) < image.height)
        for (int c = 0; c < 4; ++c)
            out[size_t(c)] = pixels[(size_t(y) * image.width + size_t(x)) * 4 + size_t(c)];
    return out;
}
