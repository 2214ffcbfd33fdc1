// zovpvr: turns a PNG image into a PVR version 3 texture, the format the
// renderer's "pvr" loader takes.
//
//   usage: zovpvr [--premultiplied] [--pvrtc] <input.png> <output.pvr>
//
// Grey images become "l" 8-bit files, grey with alpha "la" 8.8, colour
// images "rgb" 8.8.8 and images with alpha (or a tRNS chunk) "rgba" 8.8.8.8.
// --pvrtc compresses instead, to PVRTC at 4 bits a pixel (RGB when every
// pixel is opaque, else RGBA): PVRTC levels are square with a power-of-two
// side, so the image is first stretched (bilinear) to the smallest such
// square that holds it, at least 8 x 8; a texture drawn through its whole
// 0..1 range looks the same. Rows are written bottom-up, the order GL reads
// them in. One mip level, one face. --premultiplied sets the file's
// premultiplied-alpha flag (the pixels are written as they are). Errors go to
// stderr and the exit status is 1.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GryPVRFormat.h"
#include "GryPVRTCEncoder.h"

namespace {
// The image stretched to side x side RGBA pixels, sampled bilinearly at the
// centres of the new pixels.
std::vector<uint8_t> Stretch(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                             uint32_t side) {
    std::vector<uint8_t> out(size_t(side) * side * 4);
    auto source = [&](float at, uint32_t count, uint32_t& i0, uint32_t& i1) {
        const float s = std::clamp(at * float(count) / float(side) - 0.5f, 0.0f, float(count - 1));
        i0 = uint32_t(s);
        i1 = std::min(i0 + 1, count - 1);
        return s - float(i0);
    };
    for (uint32_t y = 0; y < side; ++y) {
        uint32_t y0, y1;
        const float fy = source(float(y) + 0.5f, height, y0, y1);
        for (uint32_t x = 0; x < side; ++x) {
            uint32_t x0, x1;
            const float fx = source(float(x) + 0.5f, width, x0, x1);
            auto at = [&](uint32_t sx, uint32_t sy, int i) {
                return float(rgba[(size_t(sy) * width + sx) * 4 + i]);
            };
            for (int i = 0; i < 4; ++i) {
                const float top = at(x0, y0, i) + (at(x1, y0, i) - at(x0, y0, i)) * fx;
                const float bottom = at(x0, y1, i) + (at(x1, y1, i) - at(x0, y1, i)) * fx;
                out[(size_t(y) * side + x) * 4 + i] = uint8_t(std::lround(top + (bottom - top) * fy));
            }
        }
    }
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    bool premultiplied = false, pvrtc = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--premultiplied") == 0)
            premultiplied = true;
        else if (std::strcmp(argv[i], "--pvrtc") == 0)
            pvrtc = true;
        else
            paths.push_back(argv[i]);
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "usage: zovpvr [--premultiplied] [--pvrtc] <input.png> <output.pvr>\n");
        return 1;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, paths[0].c_str())) {
        std::fprintf(stderr, "%s: %s\n", paths[0].c_str(), image.message);
        return 1;
    }
    const bool colour = image.format & PNG_FORMAT_FLAG_COLOR;
    const bool alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
    uint64_t pixelFormat = GryPVRFormat::L8;
    image.format = PNG_FORMAT_GRAY;
    if (pvrtc || (colour && alpha)) {
        image.format = PNG_FORMAT_RGBA;
        pixelFormat = GryPVRFormat::RGBA8888;
    } else if (colour) {
        image.format = PNG_FORMAT_RGB;
        pixelFormat = GryPVRFormat::RGB888;
    } else if (alpha) {
        image.format = PNG_FORMAT_GA;
        pixelFormat = GryPVRFormat::LA88;
    }
    const size_t stride = PNG_IMAGE_ROW_STRIDE(image);
    std::vector<uint8_t> pixels(PNG_IMAGE_BUFFER_SIZE(image, stride));
    // A negative stride stores the last PNG row first.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), -png_int_32(stride), nullptr)) {
        std::fprintf(stderr, "%s: %s\n", paths[0].c_str(), image.message);
        return 1;
    }
    uint32_t width = image.width, height = image.height;
    if (pvrtc) {
        uint32_t side = 8;
        while (side < std::max(width, height) && side < 8192) side *= 2;
        if (side < std::max(width, height)) {
            std::fprintf(stderr, "%s: %ux%u is too large to compress\n", paths[0].c_str(), width, height);
            return 1;
        }
        bool opaque = true;
        for (size_t i = 3; i < pixels.size(); i += 4) opaque = opaque && pixels[i] == 255;
        pixels = GryPVRTCEncoder::Encode4(Stretch(pixels, width, height, side).data(), side);
        pixelFormat = opaque ? GryPVRFormat::PVRTC_4BPP_RGB : GryPVRFormat::PVRTC_4BPP_RGBA;
        width = height = side;
    }
    const std::vector<uint8_t> file = GryPVRFormat::Build(
        pixelFormat, width, height, 1, 1, premultiplied ? GryPVRFormat::kFlagPremultiplied : 0, pixels);
    if (!GryPVRFormat::Write(paths[1], file)) {
        std::fprintf(stderr, "%s: cannot write\n", paths[1].c_str());
        return 1;
    }
    return 0;
}
