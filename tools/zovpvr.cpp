// zovpvr: turns a PNG image into an uncompressed PVR version 3 texture, the
// format the renderer's "pvr" loader takes.
//
//   usage: zovpvr [--premultiplied] <input.png> <output.pvr>
//
// Grey images become "l" 8-bit files, grey with alpha "la" 8.8, colour
// images "rgb" 8.8.8 and images with alpha (or a tRNS chunk) "rgba" 8.8.8.8.
// Rows are written bottom-up, the order GL reads them in. One mip level, one
// face. --premultiplied sets the file's premultiplied-alpha flag (the pixels
// are written as they are). Errors go to stderr and the exit status is 1.

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GryPVRFormat.h"

int main(int argc, char** argv) {
    bool premultiplied = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--premultiplied") == 0)
            premultiplied = true;
        else
            paths.push_back(argv[i]);
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "usage: zovpvr [--premultiplied] <input.png> <output.pvr>\n");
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
    if (colour && alpha) {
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
    const std::vector<uint8_t> file =
        GryPVRFormat::Build(pixelFormat, image.width, image.height, 1, 1,
                            premultiplied ? GryPVRFormat::kFlagPremultiplied : 0, pixels);
    if (!GryPVRFormat::Write(paths[1], file)) {
        std::fprintf(stderr, "%s: cannot write\n", paths[1].c_str());
        return 1;
    }
    return 0;
}
