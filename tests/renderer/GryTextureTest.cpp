// Textures from memory and from PNG and PVR files, and the registry's choice
// of file.
#include <gtest/gtest.h>

#include "GryTextureResourceLoader.h"
#include "RendererFiles.h"
#include "ZovLogCapture.h"

using zovtest::RendererFiles;

namespace {
// Keeps what a loader hands to Create, then uploads as usual.
class InspectedTexture : public GryTextureOGLES2 {
public:
    // The loader's level pointers are only needed during this call, so the bytes are copied before
    // the base class uploads them.
    bool Create(const GryTextureDesc& desc, const GryTextureLevel* levels) override {
        created = desc;
        // There is one entry for each mip level of each face: a cube with one level gives six, a
        // flat image with three levels gives three.
        for (uint32_t i = 0; i < desc.mipCount * desc.faceCount; ++i)
            data.emplace_back(levels[i].data, levels[i].data + levels[i].size);
        return GryTextureOGLES2::Create(desc, levels);
    }
    GryTextureDesc created;
    std::vector<std::vector<uint8_t>> data;
};

// Counts up from first and wraps after 255, so each byte shows its position within a run of 256.
std::vector<uint8_t> Bytes(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
    return v;
}

// (width, height) of every glTexImage2D, with its target.
std::vector<std::vector<int64_t>> Uploads(const GryGL::CallLog& calls) {
    // Positions 0, 3 and 4 are the target, width and height in glTexImage2D's argument list. The
    // order of the calls is kept, so callers can check levels and faces by index.
    std::vector<std::vector<int64_t>> out;
    for (const GryGL::Call& c : calls.GetCalls())
        if (std::string(c.name) == "glTexImage2D") out.push_back({c.args[0], c.args[3], c.args[4]});
    return out;
}
}  // namespace

TEST(GryTextureOGLES2, FromMemoryAndMipChains) {
    RendererFiles files;
    GryTextureOGLES2 small;
    const auto pixels = Bytes(36);
    ASSERT_TRUE(small.CreateFromMemory(GRY_TEXTURE_RGBA8888, 3, 3, pixels.data(), 1));
    // 3 x 3 texels of 4 bytes.
    EXPECT_EQ(small.GetTotalSize(), 36u);
    EXPECT_NE(small.GetGLName(), 0u);
    // Uploading over an existing GL object is refused. The name has to be cleared first, which the
    // next call does.
    EXPECT_FALSE(small.Upload(small.GetDesc(), nullptr)) << "already has a GL object";
    small.ClearGLName();
    // No pixels are passed in, so the reload can only work from the copy that the texture kept for
    // itself.
    EXPECT_TRUE(small.ReloadRetained());
    GryTextureOGLES2 none;
    EXPECT_FALSE(none.CreateFromMemory(0, 1, 1, pixels.data(), 0));
    // ETC1 is refused here even with a valid size and pixels, just as format 0 is above.
    EXPECT_FALSE(none.CreateFromMemory(GRY_TEXTURE_ETC1, 4, 4, pixels.data(), 0));

    // 16 x 4 with five levels: 16x4, 8x2, 4x1, 2x1, 1x1.
    const uint32_t sizes[] = {64, 16, 4, 2, 1};
    std::vector<uint8_t> data;
    // The sizes are in texels, so the levels add up to 87 x 4 = 348 bytes. Width and height halve
    // separately and stop at 1, which is why the height is already 1 at the third level.
    for (uint32_t s : sizes) {
        const auto level = Bytes(s * 4);
        data.insert(data.end(), level.begin(), level.end());
    }
    files.Write("chain.pvr", GryPVRFormat::Build(GryPVRFormat::RGBA8888, 16, 4, 1, 5, 0, data));
    GryGL::CallLog calls;
    // Recording begins after the small texture's uploads, so the list below holds only the chain.
    GryGL::SetRecorder(&calls);
    GryTextureOGLES2 chain;
    ASSERT_TRUE(GryTextureLoaderPVRT().Load(0, "chain.pvr", &chain));
    EXPECT_EQ(Uploads(calls), (std::vector<std::vector<int64_t>>{{GL_TEXTURE_2D, 16, 4},
                                                                 {GL_TEXTURE_2D, 8, 2},
                                                                 {GL_TEXTURE_2D, 4, 1},
                                                                 {GL_TEXTURE_2D, 2, 1},
                                                                 {GL_TEXTURE_2D, 1, 1}}));
}

TEST(GryTextureLoaderPNG, ColourTypesDepthsAndRowOrder) {
    RendererFiles files;
    // Palette with tRNS: RGBA8888; rows bottom-up.
    files.WritePNG("palette.png", 2, 2, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}, {1, 0}},
                   {{255, 0, 0}, {0, 0, 255}}, {128});
    // The transparency table has a single value, 128, for palette entry 0. Entry 1 has none and
    // becomes fully opaque, 255.
    InspectedTexture rgba;
    ASSERT_TRUE(GryTextureLoaderPNG().Load(0, "palette.png", &rgba));
    EXPECT_EQ(rgba.created.format, GRY_TEXTURE_RGBA8888);
    // The lower PNG row {1, 0} comes out first as blue, red; the upper row {0, 1} follows as red,
    // blue. This is GL's bottom-up row order.
    EXPECT_EQ(rgba.data[0], (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 128,  // last PNG row first
                                                  255, 0, 0, 128, 0, 0, 255, 255}));
    // The same palette without tRNS: RGB888.
    files.WritePNG("opaque.png", 1, 1, PNG_COLOR_TYPE_PALETTE, 8, {{1}}, {{255, 0, 0}, {0, 0, 255}});
    InspectedTexture rgb;
    ASSERT_TRUE(GryTextureLoaderPNG().Load(0, "opaque.png", &rgb));
    EXPECT_EQ(rgb.created.format, GRY_TEXTURE_RGB888);
    // Index 1 is the blue entry. Without transparency the texel takes three bytes and no alpha is
    // added.
    EXPECT_EQ(rgb.data[0], (std::vector<uint8_t>{0, 0, 255}));

    // 2-bit grey: L8 holding the samples 0..3 unscaled.
    files.WritePNG("grey2.png", 4, 1, PNG_COLOR_TYPE_GRAY, 2, {{0x1B}});
    // 0x1B is 00 01 10 11 in binary, so the four pixels are 0, 1, 2 and 3. Scaling to the full
    // range would give 0, 85, 170 and 255, which would spoil images whose grey values serve as
    // palette indices.
    InspectedTexture grey;
    ASSERT_TRUE(GryTextureLoaderPNG().Load(0, "grey2.png", &grey));
    EXPECT_EQ(grey.created.format, GRY_TEXTURE_L8);
    EXPECT_EQ(grey.data[0], (std::vector<uint8_t>{0, 1, 2, 3}));

    // 16-bit RGBA is cut to 8 bits.
    files.WritePNG("deep.png", 1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16,
                   {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}});
    InspectedTexture deep;
    ASSERT_TRUE(GryTextureLoaderPNG().Load(0, "deep.png", &deep));
    // PNG stores 16-bit samples with the high byte first. That byte is kept and the low one
    // dropped: 0x1234 becomes 0x12.
    EXPECT_EQ(deep.data[0], (std::vector<uint8_t>{0x12, 0x56, 0x9A, 0xDE}));
}

TEST(GryTextureLoaderPNG, BrokenFilesFailTheLoad) {
    RendererFiles files;
    zovtest::LogCapture log;
    // Eight rows of 24 bytes: 8 pixels of 3 bytes each.
    files.WritePNG("whole.png", 8, 8, PNG_COLOR_TYPE_RGB, 8, std::vector<std::vector<uint8_t>>(8, Bytes(24)));
    std::ifstream in(files.Full("whole.png"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Half the file still begins with the 8-byte PNG signature, so this case gets past the first
    // check and fails later, while text.png fails at the signature.
    bytes.resize(bytes.size() / 2);
    files.Write("cut.png", bytes);
    files.WriteText("text.png", "not a PNG at all");
    for (const char* path : {"cut.png", "text.png", "absent.png"}) {
        GryTextureOGLES2 texture;
        EXPECT_FALSE(GryTextureLoaderPNG().Load(0, path, &texture)) << path;
        // A failed load must not leave a GL object behind in the texture.
        EXPECT_EQ(texture.GetGLName(), 0u) << path;
    }
    // libpng's complaints carry the loader's source tag.
    EXPECT_TRUE(log.Contains("Packages/Daxon/src/Textures/GryTextureLoaderPNG: "));
}

TEST(GryTextureLoaderPVRT, FormatsFlagsCubesAndRejections) {
    RendererFiles files;
    GryTextureLoaderPVRT pvr;
    files.Write("premultiplied.pvr",
                GryPVRFormat::Build(GryPVRFormat::RGBA8888, 2, 2, 1, 1, 2, Bytes(16), 8));
    InspectedTexture premultiplied;
    ASSERT_TRUE(pvr.Load(0, "premultiplied.pvr", &premultiplied));
    // The value 2 in the file's flags field arrives as 0x20 in the descriptor, so the two sets of
    // flags are not interchangeable.
    EXPECT_EQ(premultiplied.created.flags, 0x20);
    // Eight bytes of metadata stand between header and pixels. Reading from the end of the header
    // would shift the data by eight.
    EXPECT_EQ(premultiplied.data[0], Bytes(16)) << "metadata skipped";

    struct Rejected {
        const char* name;
        uint64_t format;
        size_t bytes;
    };
    // The first four files hold all the data a 2 x 2 image needs, so it is their format that is
    // refused. The last has an accepted format but 15 of its 16 bytes.
    for (const Rejected& r :
         {Rejected{"a8.pvr", GryPVRFormat::A8, 4}, Rejected{"5551.pvr", GryPVRFormat::RGBA5551, 8},
          Rejected{"565.pvr", GryPVRFormat::RGB565, 8}, Rejected{"dxt1.pvr", GryPVRFormat::DXT1, 8},
          Rejected{"short.pvr", GryPVRFormat::RGBA8888, 15}}) {
        files.Write(r.name, GryPVRFormat::Build(r.format, 2, 2, 1, 1, 0, Bytes(r.bytes)));
        GryTextureOGLES2 texture;
        EXPECT_FALSE(pvr.Load(0, r.name, &texture)) << r.name;
    }
    std::vector<uint8_t> wrongVersion = GryPVRFormat::Build(GryPVRFormat::RGBA8888, 1, 1, 1, 1, 0, Bytes(4));
    // Byte 3 is the last character of the "PVR" version mark, which must be 3. The rest of the
    // file is valid, so this byte alone causes the refusal.
    wrongVersion[3] = 4;
    files.Write("v4.pvr", wrongVersion);
    GryTextureOGLES2 v4;
    EXPECT_FALSE(pvr.Load(0, "v4.pvr", &v4));

    // Six faces: a cube map whose third face is negative Y.
    files.Write("cube.pvr", GryPVRFormat::Build(GryPVRFormat::RGB888, 1, 1, 6, 1, 0, Bytes(18)));
    // The cube file holds six faces of one RGB texel, 18 bytes. Recording starts before the load
    // to catch the target of each face.
    GryGL::CallLog calls;
    GryGL::SetRecorder(&calls);
    InspectedTexture cube;
    ASSERT_TRUE(pvr.Load(0, "cube.pvr", &cube));
    EXPECT_EQ(cube.created.type, GryTextureDesc::kTypeCube);
    const auto uploads = Uploads(calls);
    ASSERT_EQ(uploads.size(), 6u);
    // GL numbers positive Y before negative Y, but the faces at index 2 and 3 are uploaded the
    // other way round. A loop that simply adds the face index to the first target would swap them.
    EXPECT_EQ(uploads[2][0], GL_TEXTURE_CUBE_MAP_NEGATIVE_Y);
    EXPECT_EQ(uploads[3][0], GL_TEXTURE_CUBE_MAP_POSITIVE_Y);
}

TEST(GryTextureLoaderPVRT, GreyImagesThroughAPalette) {
    RendererFiles files;
    GryTextureLoaderPVRT pvr;
    // A palette file is plain RGB triples without a header, so six bytes make two entries.
    files.Write("colours.pal", {10, 20, 30, 40, 50, 60});
    files.Write("grey.pvr", GryPVRFormat::Build(GryPVRFormat::L8, 2, 1, 1, 1, 0, {1, 0}));
    InspectedTexture rgb;
    ASSERT_TRUE(pvr.LoadWithPalette(0, "grey.pvr", "colours.pal", &rgb));
    EXPECT_EQ(rgb.created.format, GRY_TEXTURE_RGB888);
    // The indices 1, 0 pick the second entry, 40 50 60, and then the first, 10 20 30.
    EXPECT_EQ(rgb.data[0], (std::vector<uint8_t>{40, 50, 60, 10, 20, 30}));

    files.Write("greyalpha.pvr", GryPVRFormat::Build(GryPVRFormat::LA88, 1, 1, 1, 1, 0, {1, 99}));
    InspectedTexture rgba;
    ASSERT_TRUE(pvr.LoadWithPalette(0, "greyalpha.pvr", "colours.pal", &rgba));
    EXPECT_EQ(rgba.created.format, GRY_TEXTURE_RGBA8888);
    // In a grey and alpha image only the first byte is an index. The second, 99, is passed through
    // as alpha, which is why the result has four channels.
    EXPECT_EQ(rgba.data[0], (std::vector<uint8_t>{40, 50, 60, 99}));

    // An index past the palette's two entries fails the load.
    zovtest::LogCapture log;
    // Entry 2 would need bytes 6 to 8 of a palette that ends at byte 5.
    files.Write("beyond.pvr", GryPVRFormat::Build(GryPVRFormat::L8, 1, 1, 1, 1, 0, {2}));
    GryTextureOGLES2 beyond;
    EXPECT_FALSE(pvr.LoadWithPalette(0, "beyond.pvr", "colours.pal", &beyond));
    EXPECT_TRUE(log.Contains("palette index 2 beyond"));
}

// Header sizes that need more index bytes than the file holds fail before
// anything is allocated, however the fields multiply.
TEST(GryTextureLoaderPVRT, PaletteImagesLargerThanTheirFileAreRefused) {
    RendererFiles files;
    GryTextureLoaderPVRT pvr;
    // A single entry, so 0 is the only valid index.
    files.Write("colours.pal", {10, 20, 30});
    struct Case {
        const char* name;
        uint64_t format;
        uint32_t width, height, faces, mips, metadata;
        size_t dataBytes;
    };
    // Each case breaks one size rule. For example, three levels of 4 x 4 need 16 + 4 + 1 = 21
    // index bytes and mips.pvr has 16; the last two claim 1000 bytes of metadata that are not
    // there, once with no levels at all.
    const Case cases[] = {
        // 2^31 x 2^31 x 3 bytes x 4 faces is 0 modulo 2^64: 118 bytes.
        {"wraps.pvr", GryPVRFormat::L8, 0x80000000u, 0x80000000u, 4, 1, 0, 66},
        // 65536 x 65536 grey and alpha would become 17 GB of RGBA: 54 bytes.
        {"huge.pvr", GryPVRFormat::LA88, 65536, 65536, 1, 1, 0, 2},
        {"mips.pvr", GryPVRFormat::L8, 4, 4, 1, 3, 0, 16},
        {"metadata.pvr", GryPVRFormat::L8, 1, 1, 1, 1, 1000, 0},
        {"nolevels.pvr", GryPVRFormat::L8, 1, 1, 1, 0, 1000, 0},
    };
    for (const Case& c : cases) {
        // Built with a harmless 1 x 1 header, which is then overwritten, so the claimed size
        // changes while the file stays as short as the case says.
        std::vector<uint8_t> file = GryPVRFormat::Build(c.format, 1, 1, 1, 1, 0, Bytes(c.dataBytes, 0));
        GryPVRFormat::Header header;
        // The header is copied out and back, since a byte vector should not be accessed through a
        // Header pointer.
        std::memcpy(&header, file.data(), sizeof header);
        header.width = c.width;
        header.height = c.height;
        header.faceCount = c.faces;
        header.mipCount = c.mips;
        header.metadataSize = c.metadata;
        std::memcpy(file.data(), &header, sizeof header);
        // Zero is a valid index into the one-entry palette, so a refusal cannot come from a bad
        // index.
        std::fill(file.begin() + GryPVRFormat::kHeaderSize, file.end(), 0);
        files.Write(c.name, file);
        // A new capture for each case, so a message left by an earlier file cannot satisfy the
        // check.
        zovtest::LogCapture log;
        GryTextureOGLES2 texture;
        EXPECT_FALSE(pvr.LoadWithPalette(0, c.name, "colours.pal", &texture)) << c.name;
        EXPECT_TRUE(log.Contains("runs past the end of the")) << c.name;
    }
    // Exactly as many index bytes as the levels need is fine (4x4, 2x2, 1x1).
    files.Write("chain.pvr",
                GryPVRFormat::Build(GryPVRFormat::L8, 4, 4, 1, 3, 0, std::vector<uint8_t>(21, 0)));
    // 16 + 4 + 1 = 21 bytes fill the file to its last byte, which catches a size check that is off
    // by one.
    InspectedTexture chain;
    ASSERT_TRUE(pvr.LoadWithPalette(0, "chain.pvr", "colours.pal", &chain));
    ASSERT_EQ(chain.data.size(), 3u);
    // The third level is one texel with index 0, so it holds the palette's only entry.
    EXPECT_EQ(chain.data[2], (std::vector<uint8_t>{10, 20, 30}));
}

TEST(GryTextureLoaderRegistry, FindsTheFileInTheDocumentedOrder) {
    RendererFiles files;
    zovtest::LogCapture log;
    GryTextureLoaderRegistry& registry = *files.renderer.Root().GetTextureLoaders();
    EXPECT_FALSE(files.renderer.Device().HasPVRTC()) << "so pvr is never preferred here";

    files.Write("textures/logo.pvr", GryPVRFormat::Build(GryPVRFormat::RGBA8888, 1, 1, 1, 1, 0, Bytes(4)));
    InspectedTexture fromPvr;
    // Only textures/logo.pvr exists at this point, so the registry has dropped the directory and
    // replaced the extension to find it.
    ASSERT_TRUE(registry.Load("dir/logo.png", &fromPvr));
    EXPECT_EQ(fromPvr.created.format, GRY_TEXTURE_RGBA8888);

    files.WritePNG("textures/logo.png", 1, 1, PNG_COLOR_TYPE_GRAY, 8, {{7}});
    InspectedTexture fromTextures;
    // The files add up: the PVR is still there, and so the choice between two candidates is
    // tested. Each file has a different format, and that format tells which one was loaded.
    ASSERT_TRUE(registry.Load("dir/logo.png", &fromTextures));
    EXPECT_EQ(fromTextures.created.format, GRY_TEXTURE_L8) << "png before pvr";

    files.WritePNG("dir/logo.png", 1, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3}});
    InspectedTexture direct;
    // All three candidates exist now, and the exact path wins over both files in textures.
    ASSERT_TRUE(registry.Load("dir/logo.png", &direct));
    EXPECT_EQ(direct.created.format, GRY_TEXTURE_RGB888) << "the path itself first";

    GryTextureOGLES2 none;
    EXPECT_FALSE(registry.Load("dir/nothing.png", &none));
    EXPECT_TRUE(
        log.Has("Could not find a loader for this file or the file does not exist (dir/nothing.png)"));
}

TEST(GryTextureLoaderPVRT, AssetToolTurnsPngIntoPvr) {
    RendererFiles files;
    files.WritePNG("art/icon.png", 2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                   {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}});
    // The tool is a separate program and gets full paths, while the loader takes the same file by
    // its relative path.
    const std::string command = zovtest::ToolPath("zovpvr") + " --premultiplied " +
                                files.Full("art/icon.png") + " " + files.Full("art/icon.pvr");
    // A result of 0 means the tool ran and reported success. Without its output file the rest has
    // nothing to load, so the test stops here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    InspectedTexture texture;
    ASSERT_TRUE(GryTextureLoaderPVRT().Load(0, "art/icon.pvr", &texture));
    EXPECT_EQ(texture.created.format, GRY_TEXTURE_RGBA8888);
    // The option marks the image as premultiplied but leaves the colours as they were: the texel
    // 9, 10, 11 with alpha 12 comes back unchanged.
    EXPECT_EQ(texture.created.flags, GryTextureDesc::kPremultipliedAlpha);
    // The lower PNG row comes first. The PVR loader keeps the order of its file, as
    // premultiplied.pvr shows, so it is the tool that turns the rows round.
    EXPECT_EQ(texture.data[0], (std::vector<uint8_t>{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));
}
