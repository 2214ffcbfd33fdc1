// Text lines and text blocks in a UI tree: when they lay out again, what they
// show, and how blocks stack, cut and justify their lines.

#include <gtest/gtest.h>

#include <algorithm>

#include "GryNuvTextRenderData.h"
#include "NuvAny.h"
#include "NuvTranslationManager.h"
#include "NuvUIInheritDimensionsParameters.h"
#include "NuvTranslatorBasic.h"
#include "NuvUITextBlock.h"
#include "NuvUITextLine.h"
#include "QirWindowSystem.h"
#include "TextTestSupport.h"
#include "UITestSupport.h"

namespace {

using texttest::TestFont;

// Counts the layouts of texts that hold "<CNT>".
int g_layouts = 0;
class CountingPlugin : public NuvTextGenericCloseFormattingPlugin {
public:
    NuvString GetTag() const override { return "CNT"; }
    int OnOpenTag(NuvTextLayoutState&, const NuvString&, NuvTextCursor&, const NuvTextStyle&,
                  const NuvTextFormatParams&, const NuvString&, NuvTextLayout&) override {
        ++g_layouts;
        return 1;
    }
};

// A UI manager with one 640 x 480 root, the text system (its renderer has no
// GL root here, so it draws nothing) and the test font.
class TextScene : public ::testing::Test {
protected:
    void SetUp() override {
        NuvUIManager::InitialiseTextSystem(nullptr);
        NuvTextFormatter::Get()->RegisterPlugin(new CountingPlugin());
        root = uitest::MakeNode("root", 640, 480);
        ui.AddRoot(root);
        g_layouts = 0;
    }
    void TearDown() override {
        ui.DeleteAllRoots();
        NuvUIManager::ShutdownTextSystem();
    }
    template <class T>
    T* Add(T* node, float w, float h) {
        node->SetDimensions({w, h, 0});
        node->SetFont(font.get());
        root->AddChild(node);
        ui.SyncUpdate();
        return node;
    }
    // The placed characters of each visible line of a block.
    static std::vector<std::string> Lines(const NuvUITextBlock& block) {
        std::vector<std::string> out;
        for (NuvUITextLine* line : block.GetLines()) {
            if (!line->IsVisible()) continue;
            std::string text;
            for (const NuvTextGlyphQuad& q : line->GetLayout().quads) text += (char)q.code;
            out.push_back(text);
        }
        return out;
    }

    uitest::UIRegistry types;
    NuvUIManager ui{0, 8};
    NuvUINode* root = nullptr;
    TestFont font;
};

TEST_F(TextScene, LineShowsTranslatedTextAndLaysOutOnlyWhenNeeded) {
    NuvTranslationManager translations;
    auto* table = new NuvTranslatorBasic();
    table->AddEntry("POPUP_OK", [](const NuvVector<NuvString>&, NuvString& out) { out = "ok"; });
    table->Finalise();
    translations.AddTranslator("ID", table);

    auto* line = Add(new NuvUITextLine(), 0, 0);
    line->SetText("[ID_POPUP_OK]");
    ui.SyncUpdate();
    EXPECT_STREQ(line->GetText().c_str(), "[ID_POPUP_OK]");
    EXPECT_STREQ(line->GetDisplayText().c_str(), "ok");
    EXPECT_FLOAT_EQ(line->GetTextWidth(), 0.0f);  // the font has no "o" or "k"
    // Small glyphs only: the height is the font's line height.
    line->SetText("ab");
    ui.SyncUpdate();
    EXPECT_FLOAT_EQ(line->GetTextWidth(), 20.0f);
    EXPECT_FLOAT_EQ(line->GetTextHeight(), 10.0f);
    line->SetText("ab");
    EXPECT_EQ(ui.GetQueuedCount(NuvUINode::UPDATE_POSITION), 0);
    EXPECT_EQ(ui.GetQueuedCount(NuvUINode::UPDATE_DIMENSIONS), 0);

    // Width changes: no relayout for a left-justified line that does not truncate.
    line->SetText("<CNT>ab cd");
    ui.SyncUpdate();
    EXPECT_EQ(g_layouts, 1);
    line->SetDimensions({30, 10, 0});
    ui.SyncUpdate();
    EXPECT_EQ(g_layouts, 1);
    ui.SyncUpdate();  // a frame where nothing changed
    EXPECT_EQ(g_layouts, 1);
    // Truncating and narrower than the text: every width change lays out again.
    line->SetTruncateText(true);
    ui.SyncUpdate();
    const int afterTruncate = g_layouts;
    EXPECT_STREQ(line->GetDisplayText().c_str(), "<CNT>ab cd");
    EXPECT_FLOAT_EQ(line->GetTextWidth(), 20.0f);
    line->SetDimensions({31, 10, 0});
    ui.SyncUpdate();
    EXPECT_GT(g_layouts, afterTruncate);

    // Clipped on the left, the line is as wide as the node.
    line->SetClipSides({false, false, true, false});
    EXPECT_FLOAT_EQ(line->GetDisplayWidth(), 31.0f);
    line->SetClipSides({false, false, false, false});
    EXPECT_FLOAT_EQ(line->GetDisplayWidth(), 20.0f);
}

TEST_F(TextScene, ColourChangesLayOutAgainOnlyWithColourTags) {
    auto* plain = Add(new NuvUITextLine(), 0, 0);
    auto* tagged = Add(new NuvUITextLine(), 0, 0);
    plain->SetText("<CNT>ab");
    tagged->SetText("<CNT><COL=255,0,0>ab</COL>");
    ui.SyncUpdate();
    ASSERT_EQ(g_layouts, 2);
    root->SetColour({0.5f, 0.5f, 0.5f, 1.0f});
    ui.SyncUpdate();
    EXPECT_EQ(g_layouts, 3);  // the tagged line only
    EXPECT_FLOAT_EQ(plain->GetLayout().colour.r, 0.5f);
    EXPECT_EQ(plain->GetFormatParams().colour, 0xFF7F7F7Fu);
    ASSERT_EQ(tagged->GetLayout().quads.size(), 2u);
    EXPECT_EQ(tagged->GetLayout().quads[0].colour, 0xFFFF0000u);
}

TEST_F(TextScene, BlockStacksLinesWithItsSpacing) {
    font->SetScale(1.0f, 2.0f, 1.0f);  // line height 20
    auto* block = Add(new NuvUITextBlock(), 50, 100);
    block->SetText("ab ab ab");
    ui.SyncUpdate();
    ASSERT_EQ(Lines(*block), (std::vector<std::string>{"abab", "ab"}));
    EXPECT_FLOAT_EQ(block->GetLines()[1]->GetPosition().y, 20.0f);
    block->SetProportionalLineSpace(1.5f);
    block->SetPixelLineSpace(2);
    ui.SyncUpdate();
    EXPECT_FLOAT_EQ(block->GetLines()[1]->GetPosition().y, 32.0f);
    EXPECT_FLOAT_EQ(block->GetTextHeight(), 52.0f);
    EXPECT_FLOAT_EQ(block->GetTextWidth(), 47.0f);
    EXPECT_TRUE(block->AllLinesFit());

    // Three lines of 20 centred in 100.
    block->SetProportionalLineSpace(1.0f);
    block->SetPixelLineSpace(0);
    block->SetDimensions({25, 100, 0});
    block->SetVerticalJustification(NuvUITypes::NUV_TEXT_VERT_JUSTIFY_CENTER);
    ui.SyncUpdate();
    ASSERT_EQ(Lines(*block).size(), 3u);
    EXPECT_FLOAT_EQ(block->GetLines()[0]->GetPosition().y, 20.0f);
    EXPECT_FLOAT_EQ(block->GetLines()[2]->GetPosition().y, 60.0f);

    // Four lines, then two: the last two are hidden and kept.
    block->SetText("ab ab ab ab");
    ui.SyncUpdate();
    ASSERT_EQ(Lines(*block).size(), 4u);
    block->SetText("ab ab");
    ui.SyncUpdate();
    EXPECT_EQ(Lines(*block).size(), 2u);
    ASSERT_EQ(block->GetLines().size(), 4u);
    EXPECT_FALSE(block->GetLines()[2]->IsVisible());
    EXPECT_FALSE(block->GetLines()[3]->IsVisible());
}

TEST_F(TextScene, BlockCutsAtItsHeight) {
    font->SetScale(1.0f, 2.0f, 1.0f);
    auto* block = Add(new NuvUITextBlock(), 40, 50);
    block->SetUseEllipsis(true);
    // A text too long for the block keeps its size: the lines that fit are
    // shown, the last of them ending in the ellipsis.
    block->SetText("ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab");
    ui.SyncUpdate();
    EXPECT_FALSE(block->AllLinesFit());
    ASSERT_EQ(Lines(*block).size(), 2u);
    const std::string last = Lines(*block).back();
    EXPECT_EQ(last.substr(last.size() - 3), "...");
    EXPECT_LE(block->GetTextHeight(), 50.0f);
    for (NuvUITextLine* line : block->GetLines()) EXPECT_FLOAT_EQ(line->GetScale().x, 1.0f);
    // Text that fits is shown whole.
    block->SetText("ab ab");
    ui.SyncUpdate();
    EXPECT_TRUE(block->AllLinesFit());
    EXPECT_EQ(Lines(*block).back().find("..."), std::string::npos);
    block->SetText("ab ab ab ab");

    block->SetNoTruncateOnVertical(true);
    ui.SyncUpdate();
    EXPECT_EQ(Lines(*block).size(), 4u);
    EXPECT_FALSE(block->AllLinesFit());

    // Too low for one line: nothing shows.
    block->SetNoTruncateOnVertical(false);
    block->SetDimensions({40, 10, 0});
    ui.SyncUpdate();
    EXPECT_TRUE(Lines(*block).empty());

    // Without a font every line is hidden.
    block->SetDimensions({40, 100, 0});
    block->SetFont(nullptr);
    ui.SyncUpdate();
    EXPECT_TRUE(Lines(*block).empty());
}

// A line is drawn at its node's world transform (its layout's origin moved
// by it), whatever the width of its text: one wider than its frame is drawn
// at its font's size, as is a truncated or autosized one; a scaled node's
// text is scaled with it.
TEST_F(TextScene, LineIsDrawnAtItsWorldTransform) {
    auto* line = Add(new NuvUITextLine(), 40, 20);
    line->SetPosition({10, 30, 0});
    const auto expectDrawnAtWorld = [&](const char* what) {
        ui.SyncUpdate();
        auto* data = dynamic_cast<GryNuvTextRenderData*>(line->GetRenderData());
        ASSERT_NE(data, nullptr) << what;
        NuvMatrix4 expected;
        NuvMatrix4::Multiply(expected, NuvMatrix4::Translation(line->GetLayout().origin),
                             line->GetWorldTransform());
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(data->GetWorldTransform().m[i], expected.m[i]) << what;
    };
    for (const auto& [text, justification] :
         {std::pair{"a", NuvUITypes::NUV_TEXT_HORI_JUSTIFY_LEFT},
          std::pair{"abcdefgh", NuvUITypes::NUV_TEXT_HORI_JUSTIFY_LEFT},
          std::pair{"ab ab ab ab ab ab ab ab", NuvUITypes::NUV_TEXT_HORI_JUSTIFY_CENTER},
          std::pair{"abcdefgh", NuvUITypes::NUV_TEXT_HORI_JUSTIFY_RIGHT}}) {
        line->SetText(text);
        line->SetHorizontalJustification(justification);
        expectDrawnAtWorld(text);
        EXPECT_FLOAT_EQ(line->GetWorldTransform().m[0], 1.0f) << text;
    }
    ASSERT_GT(line->GetTextWidth(), 40.0f);
    line->SetScale({0.5f, 0.5f, 1.0f});
    expectDrawnAtWorld("scaled");
    EXPECT_FLOAT_EQ(line->GetWorldTransform().m[0], 0.5f);
}

TEST_F(TextScene, BlockLinesEndOnNarrowWidthsAndLineBreaks) {
    // Each glyph wider than the block still moves the text on: one a line.
    auto* block = Add(new NuvUITextBlock(), 5, 100);
    block->SetNoTruncateOnVertical(true);
    block->SetText("abc");
    ui.SyncUpdate();
    EXPECT_EQ(Lines(*block), (std::vector<std::string>{"a", "b", "c"}));
    // A carriage return and a line feed: an empty line between them.
    block->SetDimensions({100, 100, 0});
    block->SetText("ab\r\ncd");
    ui.SyncUpdate();
    EXPECT_EQ(Lines(*block), (std::vector<std::string>{"ab", "", "cd"}));
    // A colour open across a break continues on the next line.
    block->SetDimensions({40, 100, 0});
    block->SetText("<COL=0,0,255>ab cd</COL> e");
    ui.SyncUpdate();
    ASSERT_EQ(Lines(*block), (std::vector<std::string>{"ab", "cde"}));
    const NuvTextLayout& second = block->GetLines()[1]->GetLayout();
    EXPECT_EQ(second.quads[0].colour, 0xFF0000FFu);
    EXPECT_EQ(second.quads[2].colour, 0xFFFFFFFFu);
}

TEST_F(TextScene, BlockRebuildsOnColourOnlyWithColourTags) {
    auto* block = Add(new NuvUITextBlock(), 100, 100);
    block->SetText("<CNT>ab");
    ui.SyncUpdate();
    const int before = g_layouts;
    root->SetColour({1.0f, 0.0f, 0.0f, 1.0f});
    ui.SyncUpdate();
    EXPECT_EQ(g_layouts, before);
    EXPECT_FLOAT_EQ(block->GetLines()[0]->GetFinalColour().g, 0.0f);
    ui.SyncUpdate();
    EXPECT_EQ(g_layouts, before);

    block->SetText("<CNT><COL=0,255,0>ab</COL>");
    ui.SyncUpdate();
    const int tagged = g_layouts;
    root->SetColour({1.0f, 1.0f, 1.0f, 1.0f});
    ui.SyncUpdate();
    EXPECT_GT(g_layouts, tagged);
}

TEST_F(TextScene, BlockLeavesWithItsLines) {
    auto* block = Add(new NuvUITextBlock(), 100, 100);
    block->SetText("ab");
    ui.SyncUpdate();
    ASSERT_EQ(block->GetLines().size(), 1u);
    EXPECT_EQ(block->GetLines()[0]->GetManager(), &ui);
    root->RemoveChild(block);
    EXPECT_EQ(block->GetLines()[0]->GetManager(), nullptr);
    delete block;
}

TEST_F(TextScene, TextSizesNodesThatInheritFromIt) {
    auto* line = Add(new NuvUITextLine(), 0, 0);
    auto* params = new NuvUIInheritDimensionsParameters();
    params->SetSource("text");
    params->SetDirection("both");
    params->SetFactors({1, 1, 1});
    line->SetDimensionsInheritanceParams(params);
    line->SetText("ab");
    ui.SyncUpdate();
    ui.SyncUpdate();  // the size follows the layout of the pass before
    EXPECT_FLOAT_EQ(line->GetDimensions().x, 20.0f);
    EXPECT_FLOAT_EQ(line->GetDimensions().y, 10.0f);
}

TEST_F(TextScene, NodesReadFromObjectXml) {
    NuvUINode* node = types.ReadNode(
        "<NuvUITextBlock><name>tip</name><text_string>ab</text_string>"
        "<vertical_justification>NUV_TEXT_VERT_JUSTIFY_BOTTOM</vertical_justification>"
        "<pixel_line_space>3</pixel_line_space><use_ellipsis>true</use_ellipsis>"
        "<horizontal_justification>NUV_TEXT_HORI_JUSTIFY_CENTER</horizontal_justification>"
        "<clip_sides>1 0 1 0</clip_sides></NuvUITextBlock>");
    auto* block = NuvCast<NuvUITextBlock>(node);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block->GetText().c_str(), "ab");
    EXPECT_EQ(block->GetVerticalJustification(), NuvUITypes::NUV_TEXT_VERT_JUSTIFY_BOTTOM);
    EXPECT_EQ(block->GetPixelLineSpace(), 3);
    EXPECT_TRUE(block->GetUseEllipsis());
    EXPECT_EQ(block->GetHorizontalJustification(), NuvUITypes::NUV_TEXT_HORI_JUSTIFY_CENTER);
    EXPECT_TRUE(block->GetClipSides().left);
    EXPECT_FALSE(block->GetClipSides().top);
    delete node;

    node = types.ReadNode(
        "<NuvUITextLine><name>t</name><truncate_text>true</truncate_text>"
        "<requires_volatile_update>true</requires_volatile_update></NuvUITextLine>");
    auto* line = NuvCast<NuvUITextLine>(node);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->GetTruncateText());
    EXPECT_TRUE(line->GetRequiresVolatileUpdate());
    delete node;
}

}  // namespace

TEST_F(TextScene, WindowAutosizeMeasuresTextNodesOnly) {
    // The window system's autosizing takes the larger of the laid-out width
    // and the font's measure of the displayed text; other nodes are no text.
    auto* line = Add(new NuvUITextLine(), 15, 10);
    line->SetTruncateText(true);
    line->SetText("abc");
    ui.SyncUpdate();
    float width = 0.0f, height = 0.0f;
    ASSERT_TRUE(QirWindowSystem::MeasureText(line, &width, &height));
    EXPECT_FLOAT_EQ(width, std::max(line->GetTextWidth(), font->MeasureText("abc", 0).x));
    EXPECT_GE(width, 30.0f);
    EXPECT_FLOAT_EQ(height, line->GetTextHeight());
    NuvUINode plain;
    EXPECT_FALSE(QirWindowSystem::MeasureText(&plain, &width, &height));
}
