// Text drawn headless: the text render data's meshes, materials and clip box,
// and the pixels of a text line and a text block in a UI tree.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../ui/TextEntryTestSupport.h"
#include "../ui/TextTestSupport.h"
#include "../ui/UITestSupport.h"
#include "GryCamera.h"
#include "GryMaterial.h"
#include "GryMesh.h"
#include "GryNuvTextRenderData.h"
#include "GryRenderQueue.h"
#include "GryShaderOGLES2.h"
#include "NuvAny.h"
#include "NuvResourceSet.h"
#include "NuvUIEditableTextField.h"
#include "NuvUIEditableTextFieldImp.h"
#include "NuvUITextEntryOverlay.h"
#include "NuvUIImage.h"
#include "NuvUITextBlock.h"
#include "NuvUITextLine.h"
#include "RendererFiles.h"
#include "UIFrame.h"

using zovtest::ExpectPixelNear;

namespace {

constexpr int kWidth = 1136;  // the headless surface
constexpr int kHeight = 640;

// Glyphs "a" and "b" on texture "t0.png", "c" on "t1.png", 10 x 10 at the
// top left of their textures; "d" lies in t0's black bottom half.
NuvFontImage::FontDesc DrawFontDesc() {
    using texttest::Glyph;
    NuvFontImage::FontDesc font;
    font.textureList = "t0.png,t1.png";
    NuvFontImage::PageDesc page;
    page.glyphs.push_back(Glyph('a', 10, 10));
    page.glyphs.push_back(Glyph('b', 10, 10));
    page.glyphs.push_back(Glyph('c', 10, 10, 0, 0, 1));
    page.glyphs.push_back(Glyph('d', 10, 10, 0, 0, 0, 0, 20));
    page.glyphs.push_back(Glyph(' ', 5, 0));
    font.pages.push_back(page);
    return font;
}

// A headless renderer with the font shaders, two 32 x 32 luminance textures
// (white above, black below), a global resource set, the text system, a UI
// manager with a screen-sized root and the UI camera (a unit a pixel, y down).
class TextDrawScene {
public:
    TextDrawScene() : ui(0, 8) {
        for (const char* shader : {"font.vert", "font_premultiplied.vert", "font.frag"}) {
            std::ifstream in(zovtest::SourcePath(std::string("data/ui/shaders/") + shader));
            files.WriteText(
                std::string("ui/shaders/") + shader,
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        std::vector<std::vector<uint8_t>> rows;
        for (int y = 0; y < 32; ++y) rows.push_back(std::vector<uint8_t>(32, y < 16 ? 255 : 0));
        files.WritePNG("t0.png", 32, 32, PNG_COLOR_TYPE_GRAY, 8, rows);
        files.WritePNG("t1.png", 32, 32, PNG_COLOR_TYPE_GRAY, 8, rows);
        NuvResourceSet::CreateGlobal(0, 32);
        font = std::make_unique<texttest::TestFont>(DrawFontDesc());
        NuvUIManager::InitialiseTextSystem(nullptr);
        zovtest::SetUpUICamera(files.renderer, camera, kWidth, kHeight);
        root = uitest::MakeNode("root", kWidth, kHeight);
        ui.AddRoot(root);
    }
    ~TextDrawScene() {
        ui.DeleteAllRoots();
        NuvUIManager::ShutdownTextSystem();
        font.reset();
        NuvResourceSet::DestroyGlobal();
    }

    std::shared_ptr<GryBufferCaptureOGLES> Frame() { return zovtest::CaptureUIFrame(files.renderer, ui); }

    NuvFont* Font() { return font->get(); }

    // Pixel (x, y) in UI coordinates.
    static void Expect(const GryBufferCaptureOGLES& frame, int x, int y, int r, int g, int b) {
        ExpectPixelNear(frame, x, kHeight - 1 - y, r, g, b);
    }

    zovtest::RendererFiles files;
    std::unique_ptr<texttest::TestFont> font;
    NuvUIManager ui;
    NuvUINode* root = nullptr;
    GryCamera camera;
};

NuvTextLayout LayOut(NuvFont* font, const char* text) {
    NuvTextFormatParams params;
    params.font = font;
    NuvTextLayoutState state;
    NuvTextContinuation rest;
    NuvTextLayout layout;
    NuvTextFormatter::Layout(state, text, params, rest, layout);
    return layout;
}

}  // namespace

TEST(NuvTextDraw, MeshesPerTextureGrowOnlyAndSharedMaterials) {
    TextDrawScene scene;
    GryNuvTextRenderData data(0, scene.Font(), false);
    ASSERT_EQ(data.GetPages().size(), 2u);
    data.Build(LayOut(scene.Font(), "abc"), scene.Font());
    ASSERT_TRUE(data.GetPages()[0].mesh && data.GetPages()[1].mesh);
    EXPECT_EQ(data.GetPages()[0].vertexCapacity, 12u);
    EXPECT_EQ(data.GetPages()[1].vertexCapacity, 6u);
    EXPECT_EQ(data.GetPages()[0].mesh->m_primitiveCount, 4u);
    const GryVertexStream* position = data.GetPages()[0].mesh->FindStream(GRY_VERTEX_POSITION, 0);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->stride, 20u);
    const std::shared_ptr<GryMesh> first = data.GetPages()[0].mesh;
    data.Build(LayOut(scene.Font(), "a"), scene.Font());
    EXPECT_EQ(data.GetPages()[0].mesh, first);  // reused, not shrunk
    EXPECT_EQ(data.GetPages()[0].vertexCapacity, 12u);
    EXPECT_EQ(data.GetPages()[0].mesh->m_primitiveCount, 2u);
    EXPECT_EQ(data.GetPages()[1].mesh->m_primitiveCount, 0u);

    // Materials: one per texture and mask setting, shared; L8 textures read
    // their luminance as coverage.
    GryNuvTextRenderData other(0, scene.Font(), false);
    EXPECT_EQ(other.GetPages()[0].material, data.GetPages()[0].material);
    GryNuvTextRenderData masked(0, scene.Font(), true);
    EXPECT_NE(masked.GetPages()[0].material, data.GetPages()[0].material);
    GryResourceManager& resources = *scene.files.renderer.Root().GetResourceManager();
    std::shared_ptr<GryMaterial> found;
    EXPECT_TRUE(resources.Find(GryHashedString("font_material_t0.png", 1), found));
    EXPECT_TRUE(resources.Find(GryHashedString("font_material_t1.png_masked", 1), found));
    EXPECT_STREQ(GryNuvTextRenderData::MaterialName("x", true, false).c_str(),
                 "font_material_premultiplied_x");
    ASSERT_NE(data.GetPages()[0].material->GetShader(), nullptr);
}

TEST(NuvTextDraw, ClipBox) {
    TextDrawScene scene;
    GryNuvTextRenderData data(0, scene.Font(), false);
    data.SetClip({10, 20, 0}, {110, 60, 0}, {false, false, false, false}, 640, 480);
    EXPECT_TRUE(data.IsClipEnabled());
    EXPECT_EQ(data.GetClipRect(), (NuvRect<int32_t>{480, 0, 0, 640}));
    data.SetClip({10, 20, 0}, {110, 20, 0}, {true, true, false, false}, 640, 480);
    EXPECT_FALSE(data.IsClipEnabled());
    data.SetClip({64, 0, 0}, {320, 240, 0}, {true, true, true, true}, 640, 480);
    EXPECT_TRUE(data.IsClipEnabled());
    EXPECT_EQ(data.GetClipRect(), (NuvRect<int32_t>{480, 240, 64, 320}));
}

TEST(NuvTextDraw, LineAndBlockPixels) {
    TextDrawScene scene;
    auto* line = new NuvUITextLine();
    line->SetPosition({100, 100, 0});
    line->SetFont(scene.Font());
    line->SetText("<HSFT=3.7>a<COL=255,0,0>c</COL>d");
    scene.root->AddChild(line);
    auto* block = new NuvUITextBlock();
    block->SetPosition({300, 100, 0});
    block->SetDimensions({25, 100, 0});
    block->SetFont(scene.Font());
    block->SetText("ab ab");
    scene.root->AddChild(block);

    auto frame = scene.Frame();
    // "a" starts at 3.7 and is drawn from 3 to 13; "c" follows in red, "d"
    // samples the black half of its texture.
    ASSERT_EQ(line->GetLayout().quads.size(), 3u);
    EXPECT_FLOAT_EQ(line->GetLayout().quads[0].x, 3.7f);
    TextDrawScene::Expect(*frame, 102, 105, 0, 0, 0);
    TextDrawScene::Expect(*frame, 103, 105, 255, 255, 255);
    TextDrawScene::Expect(*frame, 112, 105, 255, 255, 255);
    TextDrawScene::Expect(*frame, 113, 101, 255, 0, 0);
    TextDrawScene::Expect(*frame, 118, 108, 255, 0, 0);
    TextDrawScene::Expect(*frame, 127, 105, 0, 0, 0);
    TextDrawScene::Expect(*frame, 105, 111, 0, 0, 0);
    // The block's two lines, one under the other.
    ASSERT_EQ(block->GetLines().size(), 2u);
    TextDrawScene::Expect(*frame, 305, 105, 255, 255, 255);
    TextDrawScene::Expect(*frame, 315, 115, 255, 255, 255);
    TextDrawScene::Expect(*frame, 305, 125, 0, 0, 0);

    // The node's colour reaches glyphs without a colour tag only.
    scene.root->SetColour({0, 1, 0, 1});
    frame = scene.Frame();
    TextDrawScene::Expect(*frame, 105, 105, 0, 255, 0);
    TextDrawScene::Expect(*frame, 118, 105, 255, 0, 0);
    TextDrawScene::Expect(*frame, 305, 105, 0, 255, 0);
}

// Glyphs draw inside their node's clip rectangle only: a line whose text is
// pushed past its frame's right side loses what lies beyond, wherever the
// line moves; a frame shorter than its text keeps the whole line.
TEST(NuvTextDraw, GlyphsStayInsideTheClipRectangle) {
    TextDrawScene scene;
    auto* line = new NuvUITextLine();
    line->SetPosition({100, 100, 0});
    line->SetDimensions({40, 5, 0});
    line->SetFont(scene.Font());
    line->SetText("ab");
    line->SetTextOffset({30, 0, 0});  // "a" from 130 to 140, "b" from 140 to 150
    scene.root->AddChild(line);
    auto* unclipped = new NuvUITextLine();  // no size: no clip
    unclipped->SetPosition({500, 100, 0});
    unclipped->SetFont(scene.Font());
    unclipped->SetText("ab");
    unclipped->SetTextOffset({30, 0, 0});
    scene.root->AddChild(unclipped);
    // A frame narrower than its own text (a longer translation, say) keeps
    // the whole text: "b" stands past the frame's right side.
    auto* narrow = new NuvUITextLine();
    narrow->SetPosition({300, 100, 0});
    narrow->SetDimensions({15, 5, 0});
    narrow->SetFont(scene.Font());
    narrow->SetText("ab");
    scene.root->AddChild(narrow);

    auto frame = scene.Frame();
    TextDrawScene::Expect(*frame, 135, 102, 255, 255, 255);
    TextDrawScene::Expect(*frame, 135, 108, 255, 255, 255);
    TextDrawScene::Expect(*frame, 145, 102, 0, 0, 0);
    TextDrawScene::Expect(*frame, 545, 102, 255, 255, 255);
    TextDrawScene::Expect(*frame, 305, 102, 255, 255, 255);
    TextDrawScene::Expect(*frame, 318, 102, 255, 255, 255);

    // Moved, the clip goes with the node.
    line->SetPosition({100, 200, 0});
    frame = scene.Frame();
    TextDrawScene::Expect(*frame, 135, 202, 255, 255, 255);
    TextDrawScene::Expect(*frame, 145, 202, 0, 0, 0);
    TextDrawScene::Expect(*frame, 135, 102, 0, 0, 0);
}

TEST(NuvTextDraw, MaskedLinesDrawWithMaskedMaterials) {
    TextDrawScene scene;
    auto* line = new NuvUITextLine();
    line->SetFont(scene.Font());
    line->SetText("a");
    scene.root->AddChild(line);
    scene.Frame();
    GryResourceManager& resources = *scene.files.renderer.Root().GetResourceManager();
    auto drawsWith = [&](const char* name) {
        auto* data = dynamic_cast<GryNuvTextRenderData*>(line->GetRenderData());
        std::shared_ptr<GryMaterial> material;
        return data && resources.Find(GryHashedString(name, 1), material) &&
               material == data->GetPages()[0].material;
    };
    EXPECT_TRUE(drawsWith("font_material_t0.png"));
    line->SetProperty("mask_type", NuvAny(NuvString("masked")));
    line->SetPosition({1, 0, 0});
    scene.Frame();
    EXPECT_TRUE(drawsWith("font_material_t0.png_masked"));
}

TEST(NuvTextDraw, EditedTextBoxOverTheGame) {
    // The layer outlives the scene: the field's box goes with the scene's nodes.
    uitest::FakeTextEntryLayer layer(1.0f);
    TextDrawScene scene;
    for (const char* shader : {"default_vertex.vert", "default_fragment.frag"}) {
        std::ifstream in(zovtest::SourcePath(std::string("data/shaders/daxonshaders/") + shader));
        scene.files.WriteText(
            std::string("shaders/daxonshaders/") + shader,
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    auto* backdrop = new NuvUIImage();  // untextured: white
    backdrop->SetPosition({300, 150, 0});
    backdrop->SetDimensions({600, 100, 0});
    scene.root->AddChild(backdrop);
    auto* field = new NuvUIEditableTextField();
    field->SetPosition({100, 400, 0});
    field->SetDimensions({200, 20, 0});
    field->SetFont(scene.Font());
    field->SetText("ab");
    scene.root->AddChild(field);

    // The box of eighteen 32-point W lies across (395, 172) to (741, 212);
    // its text starts 8 points in. The blocker darkens to 0.4, the box to 0.65 of that.
    field->StartEditingText();
    auto frame = scene.Frame();
    TextDrawScene::Expect(*frame, 350, 160, 102, 102, 102);  // blocker only
    TextDrawScene::Expect(*frame, 600, 200, 66, 66, 66);     // blocker and box
    TextDrawScene::Expect(*frame, 405, 176, 255, 255, 255);  // the box's "a"
    TextDrawScene::Expect(*frame, 105, 405, 102, 102, 102);  // the field's own "a", behind
    // The caret after "ab" (8 + 20 points in), then the off half of its blink.
    TextDrawScene::Expect(*frame, 424, 192, 255, 255, 255);
    field->GetEditor()->Tick(0.6f);
    frame = scene.Frame();
    TextDrawScene::Expect(*frame, 424, 192, 66, 66, 66);
    TextDrawScene::Expect(*frame, 405, 176, 255, 255, 255);

    // Done: nothing of the box is left.
    field->GetEditor()->GetTextField()->Return();
    frame = scene.Frame();
    TextDrawScene::Expect(*frame, 350, 160, 255, 255, 255);
    TextDrawScene::Expect(*frame, 405, 176, 255, 255, 255);
    TextDrawScene::Expect(*frame, 600, 200, 255, 255, 255);

    // In place the box is hidden and its blocker clear: the game shows as it is.
    field->SetEditInPlace(true);
    field->StartEditingText();
    frame = scene.Frame();
    TextDrawScene::Expect(*frame, 350, 160, 255, 255, 255);
    TextDrawScene::Expect(*frame, 600, 200, 255, 255, 255);
    // Only the caret, after the field's own "ab"; typing shows it again at once.
    TextDrawScene::Expect(*frame, 121, 404, 255, 255, 255);
    TextDrawScene::Expect(*frame, 125, 404, 0, 0, 0);
    field->GetEditor()->Tick(0.6f);
    frame = scene.Frame();
    TextDrawScene::Expect(*frame, 121, 404, 0, 0, 0);
    field->GetEditor()->ShouldChangeCharacters(2, 0, "a");
    frame = scene.Frame();
    TextDrawScene::Expect(*frame, 121, 404, 255, 255, 255);
    TextDrawScene::Expect(*frame, 131, 404, 255, 255, 255);
}

// A line whose alpha is 0 changes no pixel: it is not queued. Colour tags
// carry their own alpha, so a tagged line still is.
TEST(NuvTextDraw, FullyTransparentLinesAreNotQueued) {
    for (const char* text : {"ab", "a<COL=255,0,0>c</COL>"}) {
        SCOPED_TRACE(text);
        TextDrawScene scene;
        auto* line = new NuvUITextLine();
        line->SetPosition({100, 100, 0});
        line->SetFont(scene.Font());
        line->SetText(text);
        line->SetAlpha(0.0f);
        scene.root->AddChild(line);
        scene.Frame();
        GryRenderQueue& queue = *scene.files.renderer.Root().GetRenderQueue();
        queue.Clear();
        scene.ui.SyncUpdate();
        scene.ui.Draw(0);
        EXPECT_EQ(queue.GetEntries().empty(), std::string(text) == "ab");
        queue.Clear();
    }
}
