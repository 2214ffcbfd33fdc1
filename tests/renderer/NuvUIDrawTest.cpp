// Images and nine-grids drawn headless through the UI manager and the main
// render queue, checked by pixels and by their render data.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "../ui/UITestSupport.h"
#include "GryCamera.h"
#include "GryGL.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryPVRFormat.h"
#include "GryRenderQueue.h"
#include "GryRenderable.h"
#include "GryTextureSampler.h"
#include "NuvAny.h"
#include "NuvResourceSet.h"
#include "NuvTextureResource.h"
#include "NuvMem.h"
#include "NuvUI3DScene.h"
#include "NuvUIImage.h"
#include "NuvUINineGrid.h"
#include "NuvUIRenderData.h"
#include "RendererFiles.h"
#include "UIFrame.h"

using zovtest::ExpectPixelNear;

namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;

struct Rgb {
    int r, g, b;
};
// Stripes of the 8 x 8 test texture, two texels wide: the top four rows,
// then the bottom four.
constexpr Rgb kTop[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
constexpr Rgb kBottom[4] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {128, 128, 128}};

// A headless renderer with the default shaders, a global resource set with
// the texture resources "stripes" (8 x 8 PNG) and "glow" (premultiplied PVR),
// a UI manager and the UI camera (one unit a pixel, y down).
class UIScene {
public:
    UIScene() : ui(0, 8) {
        for (const char* shader : {"default_vertex.vert", "default_fragment.frag"}) {
            std::ifstream in(zovtest::SourcePath(std::string("data/shaders/daxonshaders/") + shader));
            files.WriteText(
                std::string("shaders/daxonshaders/") + shader,
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        std::vector<std::vector<uint8_t>> rows;
        for (int y = 0; y < 8; ++y) {
            std::vector<uint8_t> row;
            for (int x = 0; x < 8; ++x) {
                const Rgb c = y < 4 ? kTop[x / 2] : kBottom[x / 2];
                row.insert(row.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
            }
            rows.push_back(row);
        }
        files.WritePNG("ui/stripes.png", 8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
        files.Write("ui/glow.pvr",
                    GryPVRFormat::Build(GryPVRFormat::RGBA8888, 2, 2, 1, 1, GryPVRFormat::kFlagPremultiplied,
                                        std::vector<uint8_t>(16, 255)));
        NuvResourceSet::CreateGlobal(0, 32);
        stripes = new NuvTextureResourceFile(0, "stripes", "ui/stripes.png", false, false, false, 32);
        new NuvTextureResourceFile(0, "glow", "ui/glow.pvr", false, false, false, 32);
        zovtest::SetUpUICamera(files.renderer, camera, kWidth, kHeight);
    }
    ~UIScene() {
        ui.DeleteAllRoots();
        NuvResourceSet::DestroyGlobal();
    }

    // A root of the screen's size holding the tree read from the XML.
    NuvUINode* Show(const std::string& xml) {
        NuvUINode* root = uitest::MakeNode("root", kWidth, kHeight);
        NuvUINode* tree = types.ReadNode(xml);
        EXPECT_NE(tree, nullptr) << xml;
        if (tree) root->AddChild(tree);
        ui.AddRoot(root);
        return tree;
    }

    // One frame: sync pass, draw, sort and flush, captured.
    std::shared_ptr<GryBufferCaptureOGLES> Frame() { return zovtest::CaptureUIFrame(files.renderer, ui); }

    // Pixel (x, y) in UI coordinates (y down).
    static void Expect(const GryBufferCaptureOGLES& frame, int x, int y, Rgb c) {
        ExpectPixelNear(frame, x, kHeight - 1 - y, c.r, c.g, c.b);
    }

    zovtest::RendererFiles files;
    uitest::UIRegistry types;
    NuvUIManager ui;
    GryCamera camera;
    NuvTextureResourceFile* stripes = nullptr;
};

std::string Image(const std::string& attributes, const std::string& position = "100,100,0") {
    return "<NuvUIImage><name>img</name><position>" + position +
           "</position><dimensions>200,200,0</dimensions><texture_resource>stripes</texture_resource>" +
           attributes + "</NuvUIImage>";
}

const Rgb kBlack{0, 0, 0};

}  // namespace

TEST(NuvUIDraw, ImagePixels) {
    // Node x 125, 175, 225, 275 are the stripe centres of an unscaled draw.
    struct Case {
        const char* what;
        const char* attributes;
        std::vector<std::tuple<int, int, Rgb>> pixels;
    } cases[] = {
        {"whole texture, top rows at the top",
         "",
         {{125, 150, kTop[0]},
          {275, 150, kTop[3]},
          {125, 250, kBottom[0]},
          {275, 250, kBottom[3]},
          {50, 50, kBlack},
          {310, 150, kBlack}}},
        {"flip horizontal",
         "<flip_horizontal>true</flip_horizontal>",
         {{125, 150, kTop[3]}, {275, 250, kBottom[0]}}},
        {"flip vertical",
         "<flip_vertical>true</flip_vertical>",
         {{125, 150, kBottom[0]}, {275, 250, kTop[3]}}},
        {"repeat twice across",
         "<texture_repetitions>2,1,0</texture_repetitions>",
         {{112, 150, kTop[0]}, {212, 150, kTop[0]}, {287, 150, kTop[3]}}},
        {"scissored to the middle half",
         "<scissoring_bounds_tl>0.25,0</scissoring_bounds_tl><scissoring_bounds_br>0.25,"
         "0</scissoring_bounds_br>",
         {{150, 150, kTop[1]}, {250, 150, kTop[2]}}},
        {"shifted by half", "<texture_translation>0.5,0,0</texture_translation>", {{125, 150, kTop[2]}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIScene scene;
        scene.Show(Image(c.attributes));
        auto frame = scene.Frame();
        ASSERT_TRUE(frame && frame->GetData());
        for (const auto& [x, y, rgb] : c.pixels) UIScene::Expect(*frame, x, y, rgb);
    }
}

TEST(NuvUIDraw, MaskedSiblingDrawsOnlyInsideTheMask) {
    UIScene scene;
    NuvUINode* group =
        scene.Show("<NuvUINode><name>group</name><dimensions>400,300,0</dimensions></NuvUINode>");
    // The mask type is read when the texture arrives.
    auto add = [&](const char* maskType, float size) {
        auto* image = new NuvUIImage();
        image->SetProperty("mask_type", NuvAny(NuvString(maskType)));
        image->SetPosition({100, 100, 0});
        image->SetDimensions({size, size, 0});
        image->SetTextureResourceByName("stripes");
        group->AddChild(image);
    };
    add("mask", 100);
    add("masked", 200);
    auto frame = scene.Frame();
    ASSERT_TRUE(frame && frame->GetData());
    UIScene::Expect(*frame, 125, 150, kTop[0]);
    UIScene::Expect(*frame, 175, 150, kTop[1]);
    UIScene::Expect(*frame, 225, 150, kBlack);
    UIScene::Expect(*frame, 125, 250, kBlack);
}

// The unicorn's shadow over the menu: a half-dark item of the 3D scene in a
// higher layer (4) than a popup's image (0). Sorted in one queue with the UI
// it dims the popup; drawn as the scene before the overlay it lies below.
TEST(NuvUIDraw, TheSceneLiesBelowTheUIWhateverItsLayer) {
    UIScene scene;
    scene.Show(Image(""));
    NuvUIManager world(0, 8);
    NuvUINode* worldRoot = uitest::MakeNode("world", kWidth, kHeight);
    NuvUINode* shadow = scene.types.ReadNode(Image("<colour>0,0,0,153</colour>"));
    ASSERT_NE(shadow, nullptr);
    shadow->SetRenderLayer(4);
    worldRoot->AddChild(shadow);
    world.AddRoot(worldRoot);
    world.SyncUpdate();
    scene.ui.SyncUpdate();

    zovtest::HeadlessRenderer& renderer = scene.files.renderer;
    GryRenderQueue& queue = *renderer.Root().GetRenderQueue();
    auto drawScene = [&] { world.Draw(0); };
    auto drawUI = [&] { scene.ui.Draw(0); };
    auto oneQueue = renderer.QueuedFrame([&] {
        drawScene();
        drawUI();
    });
    ASSERT_TRUE(oneQueue && oneQueue->GetData());
    EXPECT_LT(zovtest::PixelAt(*oneQueue, 275, kHeight - 1 - 150)[0], 128) << "the fixture shows the dimming";

    renderer.Device().BeginFrame();
    renderer.Device().Clear();
    queue.DrawSceneThenOverlay(drawScene, drawUI);
    auto frame = renderer.Device().CaptureFrameBuffer();
    renderer.Device().EndFrame();
    ASSERT_TRUE(frame && frame->GetData());
    for (int x : {0, 1, 2, 3}) UIScene::Expect(*frame, 125 + 50 * x, 150, kTop[x]);
    UIScene::Expect(*frame, 125, 250, kBottom[0]);
    world.DeleteAllRoots();
}

// A plain image of an opaque texture at full alpha over the whole screen
// hides what was drawn before it: those draws are left out (a mask's stencil
// writes are kept for what follows), the picture stays the same, and the UI
// says it covers the screen (the application then leaves the world undrawn).
TEST(NuvUIDraw, AnOpaqueFullScreenImageLeavesOutTheDrawsUnderIt) {
    struct Case {
        const char* what;
        const char* texture;
        float alpha;
        const char* maskType;
        NuvVector3 size;
        bool covers;
    } cases[] = {
        {"opaque over the whole screen", "stripes", 1.0f, "", {kWidth, kHeight, 0}, true},
        {"larger than the screen", "stripes", 1.0f, "", {1200, 700, 0}, true},
        {"a pixel short", "stripes", 1.0f, "", {kWidth - 1, kHeight, 0}, false},
        {"short of the edge by less than half a pixel",
         "stripes",
         1.0f,
         "",
         {kWidth - 0.2f, kHeight, 0},
         true},
        {"at half alpha", "stripes", 0.5f, "", {kWidth, kHeight, 0}, false},
        {"a texture with a see-through texel", "holes", 1.0f, "", {kWidth, kHeight, 0}, false},
        {"masked", "stripes", 1.0f, "masked", {kWidth, kHeight, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIScene scene;
        // The game's virtual screen at this height (a UI scale of 640 / 768):
        // a cover is judged in frame buffer pixels, not in these units.
        scene.files.renderer.Parameters().m_virtualScreen = {0, 768, 0, 1363};
        std::vector<std::vector<uint8_t>> rows(2, std::vector<uint8_t>(8, 255));
        rows[1][7] = 0;
        scene.files.WritePNG("ui/holes.png", 2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
        new NuvTextureResourceFile(0, "holes", "ui/holes.png", false, false, false, 32);
        NuvUINode* group = scene.Show("<NuvUINode><name>group</name></NuvUINode>");
        group->AddChild(scene.types.ReadNode(Image("", "100,100,0")));
        // The mask type is read when the texture arrives.
        auto add = [&](const char* maskType, NuvVector3 position, NuvVector3 size, const char* texture) {
            auto* image = new NuvUIImage();
            if (*maskType) image->SetProperty("mask_type", NuvAny(NuvString(maskType)));
            image->SetPosition(position);
            image->SetDimensions(size);
            image->SetTextureResourceByName(texture);
            group->AddChild(image);
            return image;
        };
        add("mask", {500, 100, 0}, {100, 100, 0}, "stripes");
        add(c.maskType, {0, 0, 0}, c.size, c.texture)->SetAlpha(c.alpha);
        // Drawn where the mask wrote the stencil only.
        add("masked", {450, 100, 0}, {200, 200, 0}, "stripes");

        GryGL::CallLog calls;
        GryGL::SetRecorder(&calls);
        auto frame = scene.Frame();
        GryGL::SetRecorder(nullptr);
        ASSERT_TRUE(frame && frame->GetData());
        EXPECT_EQ(scene.ui.CoversScreen(), c.covers);
        EXPECT_EQ(calls.Count("glDrawArrays") + calls.Count("glDrawElements"), c.covers ? 3 : 4);
        if (c.covers) {
            // The cover's stretched stripes where the first image was; the
            // masked image inside the mask only.
            UIScene::Expect(*frame, 125, 150, kTop[0]);
            UIScene::Expect(*frame, 470, 150, kTop[1]);
            UIScene::Expect(*frame, 575, 150, kTop[2]);
        }
    }
}

// An image of opaque texels at full alpha writes them without blending (the
// blend would keep them as they are) and keeps its place among the blended
// draws; a fade below full alpha blends it again.
TEST(NuvUIDraw, OpaqueImagesDrawWithoutBlendingInTheirPlace) {
    UIScene scene;
    std::vector<std::vector<uint8_t>> rows(2, std::vector<uint8_t>(8, 255));
    rows[1][7] = 0;
    scene.files.WritePNG("ui/holes.png", 2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
    new NuvTextureResourceFile(0, "holes", "ui/holes.png", false, false, false, 32);
    NuvUINode* group = scene.Show("<NuvUINode><name>group</name></NuvUINode>");
    auto add = [&](const char* texture, NuvVector3 position) {
        auto* image = new NuvUIImage();
        image->SetPosition(position);
        image->SetDimensions({200, 200, 0});
        image->SetTextureResourceByName(texture);
        group->AddChild(image);
        return image;
    };
    add("holes", {100, 100, 0});
    NuvUIImage* opaque = add("stripes", {150, 150, 0});
    add("holes", {300, 300, 0});
    // Blending at each draw of a frame, in draw order.
    auto frame = [&](std::shared_ptr<GryBufferCaptureOGLES>& pixels) {
        GryGL::CallLog calls;
        GryGL::SetRecorder(&calls);
        pixels = scene.Frame();
        GryGL::SetRecorder(nullptr);
        std::vector<bool> blended;
        bool on = false;
        for (const GryGL::Call& call : calls.GetCalls()) {
            if ((std::string(call.name) == "glEnable" || std::string(call.name) == "glDisable") &&
                call.args.at(0) == GL_BLEND)
                on = std::string(call.name) == "glEnable";
            if (std::string(call.name) == "glDrawArrays" || std::string(call.name) == "glDrawElements")
                blended.push_back(on);
        }
        return blended;
    };
    std::shared_ptr<GryBufferCaptureOGLES> pixels;
    EXPECT_EQ(frame(pixels), (std::vector<bool>{true, false, true}));
    ASSERT_TRUE(pixels && pixels->GetData());
    EXPECT_EQ(opaque->GetRenderData()->material->GetBucket(), uint32_t(GryMaterial::BUCKET_BLENDED));
    // The stripes over the first image; the last image's opaque texels over
    // the stripes.
    UIScene::Expect(*pixels, 160, 160, kTop[0]);
    UIScene::Expect(*pixels, 320, 320, {255, 255, 255});

    opaque->SetAlpha(0.5f);
    EXPECT_EQ(frame(pixels), (std::vector<bool>{true, true, true}));
    ASSERT_TRUE(pixels && pixels->GetData());
    // Half the red stripe over the first image's white.
    UIScene::Expect(*pixels, 160, 160, {255, 128, 128});
    opaque->SetAlpha(1.0f);
    EXPECT_EQ(frame(pixels), (std::vector<bool>{true, false, true}));
}

TEST(NuvUIDraw, ImageRenderData) {
    UIScene scene;
    auto* image = static_cast<NuvUIImage*>(
        scene.Show(Image("<texture_repetitions>1.0000001,1,0</texture_repetitions>", "10.75,20.5,3")));
    auto* second = static_cast<NuvUIImage*>(scene.types.ReadNode(Image("")));
    image->GetParent()->AddChild(second);
    scene.Frame();
    const NuvUIImageRenderData& data = *image->GetRenderData();
    // Default axes with a vertical flip of v; the sampler repeats in u only.
    const float expected[9] = {1, 0, 0, 0, -1, 0, 0, 1, 1};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(data.textureTransform[k], k == 0 ? 1.0000001f : expected[k], 1e-6f);
    ASSERT_TRUE(data.sampler);
    EXPECT_EQ(data.sampler->m_wrapS, 0) << "any repetition but exactly 1 repeats";
    EXPECT_EQ(data.sampler->m_wrapT, 1);
    EXPECT_EQ(data.sampler->GetTexture(), scene.stripes->GetTexture()) << "the resource's texture, shared";
    // Snapped to whole pixels, drawn at the node's depth + 1, scaled to its size.
    EXPECT_EQ(data.worldMatrix[0], 200.0f);
    EXPECT_EQ(data.worldMatrix[12], 10.0f);
    EXPECT_EQ(data.worldMatrix[13], 20.0f);
    EXPECT_EQ(data.worldMatrix[14], 4.0f);
    image->SetAllowSubPixel(true);
    scene.Frame();
    EXPECT_EQ(data.worldMatrix[12], 10.75f);
    EXPECT_EQ(data.worldMatrix[13], 20.5f);

    // One shared quad; sub-orders count down in draw-list order.
    EXPECT_EQ(data.mesh, second->GetRenderData()->mesh);
    EXPECT_EQ(data.mesh->m_primitiveType, GryMesh::PRIMITIVE_TRIANGLE_STRIP);
    scene.ui.SyncUpdate();
    scene.ui.Draw(0);
    const auto& entries = scene.files.renderer.Root().GetRenderQueue()->GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].renderable, data.renderable.get());
    EXPECT_EQ(DecodeSortKey(entries[0].key).subOrder, uint16_t(-1));
    EXPECT_EQ(DecodeSortKey(entries[1].key).subOrder, uint16_t(-2));
    scene.files.renderer.Root().GetRenderQueue()->Clear();
}

// A node whose final alpha is 0 changes no pixel under plain alpha or
// premultiplied blending: it is not queued, yet it keeps its sub-order, so the
// nodes after it sort as before. Masks (they write the stencil) and other
// blends (additive light adds colour whatever its alpha) are still queued.
TEST(NuvUIDraw, FullyTransparentNodesAreNotQueued) {
    struct Case {
        const char* what;
        std::string xml;
        bool queued;
        bool mask = false;
    };
    const std::string grid =
        "<NuvUINineGrid><name>grid</name><dimensions>50,50,0</dimensions>"
        "<texture_resource>stripes</texture_resource><alpha>0</alpha></NuvUINineGrid>";
    const Case cases[] = {
        {"image at alpha 0", Image("<alpha>0</alpha>"), false},
        {"image at alpha 0.01", Image("<alpha>0.01</alpha>"), true},
        {"premultiplied image at alpha 0",
         "<NuvUIImage><name>img</name><dimensions>20,20,0</dimensions><texture_resource>glow</"
         "texture_resource>"
         "<alpha>0</alpha></NuvUIImage>",
         false},
        {"additive image at alpha 0",
         Image("<alpha>0</alpha><source_blend_mode>BLEND_ONE</source_blend_mode>"
               "<dest_blend_mode>BLEND_ONE</dest_blend_mode>"),
         true},
        {"nine-grid at alpha 0", grid, false},
        {"mask at alpha 0", Image("<alpha>0</alpha>"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIScene scene;
        NuvUINode* node = scene.Show(c.xml);
        if (c.mask) {
            // The mask type is read when the texture arrives.
            node->SetProperty("mask_type", NuvAny(NuvString("mask")));
            static_cast<NuvUIImage*>(node)->SetTextureResourceByName("glow");
            static_cast<NuvUIImage*>(node)->SetTextureResourceByName("stripes");
        }
        auto* after = static_cast<NuvUIImage*>(scene.types.ReadNode(Image("")));
        node->GetParent()->AddChild(after);
        scene.Frame();
        GryRenderQueue& queue = *scene.files.renderer.Root().GetRenderQueue();
        queue.Clear();
        scene.ui.SyncUpdate();
        scene.ui.Draw(0);
        const auto& entries = queue.GetEntries();
        ASSERT_EQ(entries.size(), c.queued ? 2u : 1u);
        EXPECT_EQ(entries.back().renderable, after->GetRenderData()->renderable.get());
        EXPECT_EQ(DecodeSortKey(entries.back().key).subOrder, uint16_t(-2)) << "the sub-order is kept";
        queue.Clear();
    }
}

namespace {

// The nine-grid's vertices as written by its last geometry rebuild.
const NuvUIVertex* GridVertices(const NuvUINineGrid& grid) {
    const GryBufferOGLES& buffer = *grid.GetRenderData()->mesh->m_streams[0]->buffer;
    return reinterpret_cast<const NuvUIVertex*>(buffer.GetCurrentCopy());
}

std::set<float> Distinct(const NuvUIVertex* v, float NuvUIVertex::*field) {
    std::set<float> out;
    for (uint32_t i = 0; i < NuvUINineGridRenderData::kVertexCount; ++i) out.insert(v[i].*field);
    return out;
}

std::set<int> DistinctBytes(const NuvUIVertex* v, uint8_t NuvUIVertex::*field) {
    std::set<int> out;
    for (uint32_t i = 0; i < NuvUINineGridRenderData::kVertexCount; ++i) out.insert(v[i].*field);
    return out;
}

std::string Grid(const std::string& size, const std::string& border, const std::string& cut) {
    std::string xml = "<NuvUINineGrid><name>grid</name><position>100,100,0</position><dimensions>" + size +
                      "</dimensions><texture_resource>stripes</texture_resource>";
    for (const char* side : {"t", "b", "l", "r"})
        xml += std::string("<border_width_") + side + ">" + border + "</border_width_" + side +
               "><tex_coordinate_" + side + ">" + cut + "</tex_coordinate_" + side + ">";
    return xml + "</NuvUINineGrid>";
}

}  // namespace

TEST(NuvUIDraw, NineGridVertexTable) {
    struct Case {
        const char* what;
        std::string xml;
        std::set<float> xs, ys;
        std::set<int> us, vs;
    } cases[] = {
        {"100 x 50, borders 10, cuts 0.25",
         Grid("100,50,0", "10", "0.25"),
         {0.0f, 0.1f, 0.9f, 1.0f},
         {0.0f, 0.2f, 0.8f, 1.0f},
         {0, 63, 191, 255},
         {0, 63, 191, 255}},
        {"defaults: the middle texel line stretches",
         "<NuvUINineGrid><dimensions>100,100,0</dimensions><texture_resource>stripes</texture_resource>"
         "</NuvUINineGrid>",
         {0.0f, 0.001f, 0.999f, 1.0f},
         {0.0f, 0.001f, 0.999f, 1.0f},
         {0, 127, 255},
         {0, 127, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIScene scene;
        auto* grid = static_cast<NuvUINineGrid*>(scene.Show(c.xml));
        scene.Frame();
        const NuvUIVertex* v = GridVertices(*grid);
        const std::set<float> xs = Distinct(v, &NuvUIVertex::x), ys = Distinct(v, &NuvUIVertex::y);
        ASSERT_EQ(xs.size(), 4u);
        ASSERT_EQ(ys.size(), 4u);
        auto x = c.xs.begin(), y = c.ys.begin();
        for (float value : xs) EXPECT_NEAR(value, *x++, 1e-5f);
        for (float value : ys) EXPECT_NEAR(value, *y++, 1e-5f);
        EXPECT_EQ(DistinctBytes(v, &NuvUIVertex::u), c.us);
        EXPECT_EQ(DistinctBytes(v, &NuvUIVertex::v), c.vs);
        EXPECT_EQ(Distinct(v, &NuvUIVertex::z), std::set<float>{1.0f}) << "the node's depth + 1";
        // The first cell's first triangle: (0, 0), (0, 1), (1, 1) of the tables.
        EXPECT_EQ(v[0].u, 0);
        EXPECT_EQ(v[0].v, 255) << "the y = 0 row shows v = 1";
        EXPECT_EQ(v[2].u, *std::next(c.us.begin()));
    }
}

TEST(NuvUIDraw, NineGridKeepsItsCornersAndFollowsOnlyResizes) {
    UIScene scene;
    // 200 x 60 with 16-unit borders: corners show the texture's corner
    // quarters, the centre its middle half.
    auto* grid = static_cast<NuvUINineGrid*>(scene.Show(Grid("200,60,0", "16", "0.25")));
    auto frame = scene.Frame();
    ASSERT_TRUE(frame && frame->GetData());
    UIScene::Expect(*frame, 106, 106, kTop[0]);
    UIScene::Expect(*frame, 294, 106, kTop[3]);
    UIScene::Expect(*frame, 106, 154, kBottom[0]);
    UIScene::Expect(*frame, 294, 154, kBottom[3]);
    UIScene::Expect(*frame, 99, 130, kBlack);

    // A new border width shows only once the dimensions change (vertex 18
    // starts the second column).
    const float before = GridVertices(*grid)[18].x;
    grid->SetBorderWidthL(50);
    scene.Frame();
    EXPECT_EQ(GridVertices(*grid)[18].x, before);
    grid->SetDimensions({250, 60, 0});
    scene.Frame();
    EXPECT_FLOAT_EQ(GridVertices(*grid)[18].x, 0.2f);

    // A copy keeps the sub-pixel flag, cut lines and texture.
    NuvUINineGrid copy;
    copy.CopyFrom(*grid);
    EXPECT_EQ(copy.GetSubPixel(), grid->GetSubPixel());
    EXPECT_EQ(copy.GetBorderWidthL(), 50.0f);
    EXPECT_EQ(copy.GetTextureResource(), scene.stripes);
    EXPECT_EQ(scene.stripes->GetReferenceCount(), 2);
}

TEST(NuvUIDraw, ImageTextureReferencesSizesAndColour) {
    UIScene scene;
    auto* image = static_cast<NuvUIImage*>(scene.Show(
        "<NuvUIImage><name>sized</"
        "name><dimensions_inheritance_params><NuvUIInheritDimensionsParameters><source>image</source>"
        "<direction>both</direction><dimensions>1,1,1</dimensions></NuvUIInheritDimensionsParameters></"
        "dimensions_inheritance_params>"
        "<texture_resource>stripes</texture_resource></NuvUIImage>"));
    ASSERT_NE(image, nullptr);
    scene.ui.SyncUpdate();
    EXPECT_EQ(image->GetDimensions().x, 8.0f) << "sized by its texture";
    EXPECT_EQ(scene.stripes->GetReferenceCount(), 1);
    image->SetTextureResourceByName("stripes");
    EXPECT_EQ(scene.stripes->GetReferenceCount(), 1) << "the same name takes no extra reference";
    EXPECT_STREQ(image->GetTextureResourceName().c_str(), "stripes");

    // Another texture re-applies the size; premultiplied colour scales by alpha.
    image->SetAlpha(0.5f);
    image->SetTextureResourceByName("glow");
    scene.ui.SyncUpdate();
    EXPECT_EQ(scene.stripes->GetReferenceCount(), 0);
    EXPECT_EQ(image->GetDimensions().x, 2.0f);
    const NuvColour& colour = image->GetFinalColour();
    EXPECT_FLOAT_EQ(colour.r, 0.5f);
    EXPECT_FLOAT_EQ(colour.g, 0.5f);
    EXPECT_FLOAT_EQ(colour.a, 0.5f);

    // Clearing the texture keeps the last picture; the size source reads 0.
    auto material = image->GetRenderData()->material;
    image->SetTextureResourceByName("no_such_texture");
    scene.ui.SyncUpdate();
    EXPECT_EQ(image->GetTextureResource(), nullptr);
    EXPECT_EQ(image->GetRenderData()->material, material);
    EXPECT_EQ(image->GetDimensions().x, 0.0f);
    // A plain node sized by "image" is 32 x 32.
    NuvUINode* plain = scene.types.ReadNode(
        "<NuvUINode><dimensions_inheritance_params><NuvUIInheritDimensionsParameters><source>image</"
        "source><direction>both</direction>"
        "<dimensions>1,1,1</dimensions></NuvUIInheritDimensionsParameters></dimensions_inheritance_params></"
        "NuvUINode>");
    image->GetParent()->AddChild(plain);
    scene.ui.SyncUpdate();
    EXPECT_EQ(plain->GetDimensions().x, 32.0f);
}

// A texture given after the node was drawn shows as a node drawn with it
// from the start: an image's first texture; a nine-grid's first texture
// (its vertices take the cuts); a new texture on an image that repeats its
// texture (the new sampler repeats too, not clamped to the edge texels).
TEST(NuvUIDraw, TexturesGivenAfterADrawShowWhole) {
    const std::string grid =
        "<NuvUINineGrid><position>100,100,0</position><dimensions>200,200,0</dimensions>"
        "<border_width_t>16</border_width_t><border_width_b>16</border_width_b><border_width_l>16"
        "</border_width_l><border_width_r>16</border_width_r><tex_coordinate_t>0.25</tex_coordinate_t>"
        "<tex_coordinate_b>0.25</tex_coordinate_b><tex_coordinate_l>0.25</tex_coordinate_l>"
        "<tex_coordinate_r>0.25</tex_coordinate_r></NuvUINineGrid>";
    struct Pixel {
        int x, y;
        Rgb colour;
    };
    struct Case {
        const char* what;
        std::string xml;
        std::vector<Pixel> before, after;  // drawn before and after the texture is given
    } cases[] = {
        {"an image's first texture",
         "<NuvUIImage><position>100,100,0</position><dimensions>200,200,0</dimensions></NuvUIImage>",
         {{125, 150, {255, 255, 255}}},  // the node's colour
         {{125, 150, kTop[0]}, {275, 250, kBottom[3]}}},
        {"a nine-grid's first texture",
         grid,
         {{125, 150, {255, 255, 255}}},
         {{106, 106, kTop[0]}, {294, 106, kTop[3]}, {106, 294, kBottom[0]}, {294, 294, kBottom[3]}}},
        {"a repeating image's new texture",
         Image("<texture_repetitions>2,1,0</texture_repetitions>"),
         {{112, 150, kTop[0]}, {212, 150, kTop[0]}},
         {{112, 150, kTop[0]}, {212, 150, kTop[0]}, {287, 150, kTop[3]}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIScene scene;
        new NuvTextureResourceFile(0, "stripes_again", "ui/stripes.png", false, false, false, 32);
        NuvUINode* node = scene.Show(c.xml);
        ASSERT_NE(node, nullptr);
        auto before = scene.Frame();
        for (const Pixel& p : c.before) UIScene::Expect(*before, p.x, p.y, p.colour);
        if (auto* image = dynamic_cast<NuvUIImage*>(node))
            image->SetTextureResourceByName("stripes_again");
        else
            static_cast<NuvUINineGrid*>(node)->SetTextureResourceByName("stripes_again");
        auto after = scene.Frame();
        for (const Pixel& p : c.after) UIScene::Expect(*after, p.x, p.y, p.colour);
    }
}

TEST(NuvUIDraw, SceneNodeDrawsNothingButItsChildren) {
    UIScene scene;
    NuvMemDebugSetHeapNameProvider([](int heap) -> const char* { return heap == 3 ? "UI_SCENE" : nullptr; });
    auto* node = NuvCast<NuvUI3DScene>(
        scene.Show("<NuvUI3DScene><name>preview</name><dimensions>1136,640,0</dimensions>"
                   "<resource_name>stripes</resource_name><dynamic_heap>UI_SCENE</dynamic_heap>"
                   "<separate_viewport>true</separate_viewport><children>" +
                   Image("") + "</children></NuvUI3DScene>"));
    ASSERT_NE(node, nullptr);
    auto frame = scene.Frame();
    UIScene::Expect(*frame, 125, 150, kTop[0]);  // the child image
    UIScene::Expect(*frame, 50, 50, kBlack);     // nothing of the scene itself

    // Any kind of resource is accepted by name; an unknown one reads back "".
    EXPECT_STREQ(node->GetResourceName().c_str(), "stripes");
    EXPECT_EQ(node->GetResource(), scene.stripes);
    EXPECT_EQ(node->GetDynamicHeap(), 3);
    EXPECT_STREQ(node->GetDynamicHeapName().c_str(), "UI_SCENE");
    NuvUI3DScene copy;
    copy.CopyFrom(*node);
    EXPECT_STREQ(copy.GetResourceName().c_str(), "stripes");
    EXPECT_TRUE(copy.GetSeparateViewport());
    EXPECT_EQ(copy.GetDynamicHeap(), 3);
    copy.SetResourceName("no_such_resource");
    copy.SetDynamicHeapName("NO_SUCH_HEAP");
    EXPECT_STREQ(copy.GetResourceName().c_str(), "");
    EXPECT_EQ(copy.GetDynamicHeap(), -1);
    EXPECT_STREQ(copy.GetDynamicHeapName().c_str(), "");
    // A resource that goes away is not reached through the node any more.
    auto* extra = new NuvTextureResourceFile(0, "extra", "ui/glow.pvr", false, false, false, 32);
    copy.SetResourceName("extra");
    EXPECT_EQ(copy.GetResource(), extra);
    NuvResourceSet::RemoveFromGlobal(extra);
    EXPECT_EQ(copy.GetResource(), nullptr);
    EXPECT_STREQ(copy.GetResourceName().c_str(), "extra");
    NuvMemDebugSetHeapNameProvider(nullptr);
}

TEST(NuvUIDraw, SharedQuadGoesWithTheLastImage) {
    UIScene scene;
    std::weak_ptr<GryMesh> first;
    {
        NuvUIImage a, b;
        first = a.GetRenderData()->mesh;
        EXPECT_EQ(b.GetRenderData()->mesh, first.lock());
    }
    EXPECT_TRUE(first.expired());
    NuvUIImage again;
    ASSERT_TRUE(again.GetRenderData()->mesh);
    EXPECT_EQ(again.GetRenderData()->mesh->m_primitiveCount, 2u);
}

TEST(NuvUIDraw, SplashWindowTreeFromTheBundle) {
    UIScene scene;
    scene.files.renderer.Parameters().m_virtualScreen = {0, kHeight, 0, kWidth};
    // The sky ships PVRTC-compressed, decoded on load (llvmpipe samples no PVRTC).
    for (const char* file : {"ui_sky.pvr", "ui_stars.png", "ui_panel.png", "ui_bar.png", "splash_logo.png"}) {
        const std::string rel = std::string("textures/ui/") + file;
        const std::string name = std::string(file).substr(0, std::string(file).find('.'));
        std::ifstream in(std::string(zovtest::BundleDir()) + "/" + rel, std::ios::binary);
        ASSERT_TRUE(in) << rel << " is made by the build";
        scene.files.Write(rel, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        new NuvTextureResourceFile(0, name.c_str(), rel.c_str(), false, false, false, 32);
    }
    std::ifstream tree(zovtest::SourcePath("data/ui/splash_screen.xml"));
    scene.Show(std::string(std::istreambuf_iterator<char>(tree), {}));
    auto frame = scene.Frame();
    ASSERT_TRUE(frame && frame->GetData());
    if (const char* dump = std::getenv("ZOV_UI_CAPTURE")) {
        std::vector<std::vector<uint8_t>> rows;
        for (int y = kHeight - 1; y >= 0; --y)
            rows.emplace_back(zovtest::PixelAt(*frame, 0, y), zovtest::PixelAt(*frame, 0, y) + kWidth * 4);
        scene.files.WritePNG("capture.png", kWidth, kHeight, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
        std::filesystem::copy_file(scene.files.Full("capture.png"), dump,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    UIScene::Expect(*frame, 5, 5, {16, 11, 53});        // the sky's top
    UIScene::Expect(*frame, 568, 371, {251, 146, 79});  // the title's "2"
    UIScene::Expect(*frame, 420, 524, {70, 35, 70});    // the caption panel over the sky
}
