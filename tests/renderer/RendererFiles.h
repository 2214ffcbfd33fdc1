// A headless renderer with the "png" and "pvr" loaders and a temporary folder
// mounted as "fs" (also the search path), plus writers for fixture files.
#pragma once

#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GryPVRFormat.h"
#include "GryTextureLoaderPNG.h"
#include "GryTextureLoaderPVRT.h"
#include "GryTextureLoaderRegistry.h"
#include "HeadlessRenderer.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "ZovTestSupport.h"

namespace zovtest {

// Sets up process-wide file system state around one renderer, so a test can write a fixture and
// then load it by its relative path. The constructor mounts the folder and registers the loaders,
// and the writers put files straight on disk under that folder. The mount is static state that the
// destructor shuts down, so keep one instance alive at a time.
class RendererFiles {
public:
    RendererFiles() {
        NuvFilePath::InitialisePool(256, 0);
        NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(m_tmp.path().c_str()));
        NuvFileSystem::AddSearchPath("fs:");
        // The registry is given the address of a member, so this object must stay where it was
        // built.
        renderer.Root().GetTextureLoaders()->Register("png", &m_png);
        renderer.Root().GetTextureLoaders()->Register("pvr", &m_pvr);
    }
    // The body runs before members are destroyed, so the file system shuts down while the folder
    // object still exists.
    ~RendererFiles() { NuvFileSystem::Shutdown(); }

    // Writes bytes to a path below the mounted folder, making its folders.
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = std::filesystem::path(m_tmp.path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete on
        // return; an existing file is replaced.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void WriteText(const std::string& relative, const std::string& text) {
        Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string Full(const std::string& relative) const { return m_tmp.path() + "/" + relative; }

    // A PNG of rows (top row first, packed as PNG stores them).
    void WritePNG(const std::string& relative, int width, int height, int colourType, int bitDepth,
                  const std::vector<std::vector<uint8_t>>& rows, const std::vector<png_color>& palette = {},
                  const std::vector<uint8_t>& alphas = {}) {
        const std::string path = Full(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Both setters only store data in info, so they must come before png_write_info, which
        // emits the chunks. Palette entries beyond the end of alphas stay opaque.
        if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
        png_write_info(png, info);
        // Rows must number height, each holding width x channels x bitDepth bits rounded up to
        // bytes: 5 pixels of 4-bit palette need 3 bytes.
        for (const auto& row : rows) png_write_row(png, row.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }

    HeadlessRenderer renderer;

private:
    TempDir m_tmp{"render"};
    GryTextureLoaderPNG m_png;
    GryTextureLoaderPVRT m_pvr;
};

}  // namespace zovtest
