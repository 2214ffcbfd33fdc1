/*
 * Checks that a texture resource holds a renderer texture only while it is referenced, and that an
 * instancer builds such resources from "key=value|" strings. A fixture writes small image files
 * for a headless renderer, and a global set registers and owns the resources made with new. Each
 * test that loads declares the files before the set, so the set deletes its resources while the
 * renderer still exists. The instancer test takes no references and so needs no renderer.
 */
#include <gtest/gtest.h>

#include "GryPVRFormat.h"
#include "GryResourceManager.h"
#include "GryTextureOGLES2.h"
#include "NuvResourceSet.h"
#include "NuvTextureResource.h"
#include "RendererFiles.h"

using zovtest::RendererFiles;

namespace {

// A global resource set for the duration of a test; it deletes what it holds.
struct GlobalSet {
    GlobalSet() { NuvResourceSet::CreateGlobal(0, 32); }
    ~GlobalSet() { NuvResourceSet::DestroyGlobal(); }
};

struct TextureFiles : RendererFiles {
    TextureFiles() {
        // Each row is 4 pixels of 4 bytes, hence 16 bytes; the two rows give the height of 2.
        WritePNG("ui/tile.png", 4, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                 {std::vector<uint8_t>(16, 200), std::vector<uint8_t>(16, 100)});
        Write("ui/glow.pvr",
              GryPVRFormat::Build(GryPVRFormat::RGBA8888, 2, 2, 1, 1, GryPVRFormat::kFlagPremultiplied,
                                  std::vector<uint8_t>(16, 9)));
    }
    // Counts textures in the renderer's own pool, so a test sees real loads and releases, not just
    // the resource's reference count.
    uint32_t TextureCount() { return renderer.Root().GetResourceManager()->GetTexturePool().GetCount(); }
};

}  // namespace

TEST(NuvTextureResource, ReferencesShareOneTextureAndNamesDoNot) {
    TextureFiles files;
    GlobalSet set;
    auto* a = new NuvTextureResourceFile(0, "tile_a", "ui/tile.png", false, false, false, 0);
    auto* b = new NuvTextureResourceFile(0, "tile_b", "ui/tile.png", false, false, false, 0);
    // The constructor alone registers the resource under its name, so the set must exist before it
    // runs.
    ASSERT_EQ(NuvResourceSet::FindGlobal("tile_a"), a);

    a->AddReference();
    a->AddReference();
    EXPECT_EQ(files.TextureCount(), 1u) << "two references load once";
    EXPECT_EQ(a->GetWidth(), 4);
    EXPECT_EQ(a->GetHeight(), 2);
    EXPECT_FALSE(a->HasPremultipliedAlpha());

    b->AddReference();
    EXPECT_EQ(files.TextureCount(), 2u) << "another name, another texture";
    EXPECT_NE(a->GetTexture().get(), b->GetTexture().get());

    a->RemoveReference();
    EXPECT_EQ(a->GetWidth(), 4) << "one reference still holds it";
    a->RemoveReference();
    EXPECT_EQ(a->GetTexture(), nullptr);
    EXPECT_EQ(a->GetWidth(), 0);
    EXPECT_EQ(a->GetHeight(), 0);
    EXPECT_FALSE(a->HasPremultipliedAlpha());
    // The one left is tile_b's, which has its own reference.
    EXPECT_EQ(files.TextureCount(), 1u) << "the renderer dropped the unreferenced texture";

    a->AddReference();
    EXPECT_EQ(a->GetWidth(), 4) << "loaded again";
    a->RemoveReference();
    b->RemoveReference();
}

TEST(NuvTextureResource, PremultipliedPvrAndMissingFile) {
    TextureFiles files;
    GlobalSet set;
    auto* glow = new NuvTextureResourceFile(0, "glow", "ui/glow.pvr", false, false, false, 32);
    auto* missing = new NuvTextureResourceFile(0, "missing", "ui/none.png", false, false, false, 32);
    glow->AddReference();
    EXPECT_TRUE(glow->HasPremultipliedAlpha());
    EXPECT_EQ(glow->GetWidth(), 2);
    // The reference counts even though the load fails, so it still has to be paired with the
    // RemoveReference below.
    EXPECT_EQ(missing->AddReference(), 1);
    EXPECT_EQ(missing->GetTexture(), nullptr);
    EXPECT_EQ(missing->GetWidth(), 0);
    glow->RemoveReference();
    missing->RemoveReference();
}

TEST(NuvTextureResource, InstancerDefaultsAndCreationParameters) {
    GlobalSet set;
    NuvTextureResourceFileInstancer instancer(0);
    NuvTextureResourceDefaults::Get().mipmap = true;
    NuvTextureResourceDefaults::Get().desiredColourDepth = 16;
    auto* implicit =
        NuvCast<NuvTextureResourceFile>(instancer.Instance(0, 0, "name=implicit|path=ui/a.png|"));
    // Keys given in the string win over the defaults: mipmap is false here although the default is
    // true, and the depth is 32, not 16.
    auto* spelled = NuvCast<NuvTextureResourceFile>(instancer.Instance(
        0, 0, "name=spelled|path=ui/b.png|mipmap=false|desired_colour_depth=32|is_cubemap=true|"));
    // The defaults are shared by the whole process. They are restored before the ASSERT, which
    // returns on failure and would otherwise leave them changed for later tests.
    NuvTextureResourceDefaults::Get() = NuvTextureResourceDefaults();
    ASSERT_TRUE(implicit && spelled);
    EXPECT_TRUE(implicit->GetMipmap());
    EXPECT_EQ(implicit->GetDesiredColourDepth(), 16);
    EXPECT_FALSE(spelled->GetMipmap());
    EXPECT_EQ(spelled->GetDesiredColourDepth(), 32);
    NuvNamedValueList parameters(10, 0);
    spelled->GetCreationParameters(parameters);
    NuvString text;
    parameters.ToString(text, "|");
    EXPECT_NE(std::string(text.c_str()).find("path=ui/b.png"), std::string::npos) << text.c_str();
    EXPECT_NE(parameters.FindIndex("is_cubemap"), -1);
    // A name without a path yields no resource.
    EXPECT_EQ(instancer.Instance(0, 0, "name=nopath|"), nullptr);
}
