// The font image, glyph lookups and measuring, and the line layout with its
// markup.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "NuvFontImage.h"
#include "NuvFontResource.h"
#include "NuvTextFormatter.h"
#include "NuvTextFormattingPlugins.h"
#include "TextTestSupport.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"

#include <fstream>
#include <unistd.h>

namespace {

using texttest::FormatterScope;
using texttest::TestFont;

// The placed characters as text ("?" for codes above 127).
std::string Placed(const NuvTextLayout& layout) {
    // Spaces and tags leave no quad, so "ab cd" reads back as "abcd". A missing space here says
    // nothing about the layout; the width is what shows it.
    std::string out;
    for (const NuvTextGlyphQuad& q : layout.quads) out += q.code < 128 ? (char)q.code : '?';
    return out;
}

// Lookups are keyed by character and page together. 'a' is 10 wide on page 0 and 20 on page 1, and
// 'b' is on page 0 only, so asking for it on page 1 must give null and not page 0's glyph. A page
// the font lacks, such as 7, also gives null. Scaling applies when a metric is read: the advance
// 12 becomes 24 at x scale 2, and the line height 10 becomes 30 at y scale 3.
TEST(NuvFont, LookupsDecodePackedCodesAndKeepPagesApart) {
    TestFont font;
    const NuvFontGlyph* umlaut = font->FindGlyph(0xE4, 0);
    ASSERT_NE(umlaut, nullptr);
    EXPECT_EQ(umlaut->code, 0xE4u);
    ASSERT_NE(font->FindGlyph(0x3002, 0), nullptr);
    EXPECT_EQ(font->FindGlyph(0x41, 0), nullptr);
    // Same character, two pages; and two codes of one bucket on page 1.
    EXPECT_FLOAT_EQ(font->GetGlyphWidth('a', 0), 10.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth('a', 1), 20.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth('e', 1), 20.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth('a', 0), 10.0f);  // after the cache held page 1
    EXPECT_EQ(font->FindGlyph('b', 1), nullptr);
    EXPECT_EQ(font->FindGlyph('a', 7), nullptr);
    EXPECT_FLOAT_EQ(font->GetAdvance('b', 0), 12.0f);
    EXPECT_FLOAT_EQ(font->GetLineHeight(), 10.0f);
    font->SetScale(2.0f, 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(font->GetAdvance('b', 0), 24.0f);
    EXPECT_FLOAT_EQ(font->GetLineHeight(), 30.0f);
}

// A page may have an id with no glyphs behind it, and ids need not follow on from each other. Code
// 0 is asked for as well because a zero-filled slot would match it where 'a' would not.
TEST(NuvFont, EmptyPageHasNoGlyphs) {
    NuvFontImage::FontDesc desc = texttest::TestFontDesc();
    NuvFontImage::PageDesc empty;
    empty.id = 4;
    desc.pages.push_back(empty);
    TestFont font(desc);
    EXPECT_EQ(font->FindGlyph('a', 4), nullptr);
    EXPECT_EQ(font->FindGlyph(0, 4), nullptr);
}

// Digit metrics exist only while fixed-width digits are on; -1 marks them as off. For the measured
// text, "ab" is 10 + 12 - 2 = 20 and "cde" is 30, so the two lines give a width of 30 and a height
// of 2 x 10.
TEST(NuvFont, FixedDigitsAndMeasuring) {
    TestFont font;
    EXPECT_FLOAT_EQ(font->GetFixedDigitAdvance(), -1.0f);
    font->SetFixedWidthDigits(true);
    EXPECT_FLOAT_EQ(font->GetFixedDigitAdvance(), 10.0f);  // "0": 8 + 2
    EXPECT_FLOAT_EQ(font->GetFixedDigitMinExtra(), 0.0f);
    font->SetFixedWidthDigits(false);
    // Each line loses its last glyph's extra advance; height = lines x tallest.
    const NuvVector2 size = font->MeasureText("ab\ncde", 0);
    EXPECT_FLOAT_EQ(size.x, 30.0f);
    EXPECT_FLOAT_EQ(size.y, 20.0f);
    EXPECT_FLOAT_EQ(font->MeasureText("ab", 0).x, 20.0f);
    EXPECT_FLOAT_EQ(font->MeasureText("axb", 0).x, 20.0f);  // no glyph: nothing added
}

class NuvFontResourceFile : public ::testing::Test {
protected:
    // The working directory is saved before anything is mounted. The path pool is set up before
    // the mount, and the driver is handed over to Mount: the fixture keeps no pointer to it and
    // does not delete it.
    void SetUp() override {
        ASSERT_NE(getcwd(m_cwd, sizeof(m_cwd)), nullptr);
        NuvFilePath::InitialisePool(256, 0);
        ASSERT_TRUE(NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(m_dir.dir().c_str())));
    }
    // The file system shuts down before the saved directory is restored, so a later test in the
    // same process starts where this one did. The temporary directory is a member and is still
    // there at this point.
    void TearDown() override {
        NuvFileSystem::Shutdown();
        ASSERT_EQ(chdir(m_cwd), 0);
    }
    // The stream is a temporary, closed at the end of the statement, so a resource can load the
    // file straight afterwards. Writing the same name again replaces the old content, which the
    // damage loop relies on for "bad.fnt".
    void Write(const char* name, const NuvVector<uint8_t>& bytes) {
        std::ofstream(m_dir.dir() + name, std::ios::binary)
            .write((const char*)bytes.data(), (long)bytes.size());
    }

    zovtest::TempDir m_dir{"font"};
    char m_cwd[4096];
};

TEST_F(NuvFontResourceFile, LoadsUnloadsAndRefusesDamagedImages) {
    const NuvVector<uint8_t> good = NuvFontImage::Write(texttest::TestFontDesc());
    Write("good.fnt", good);
    // The constructor only names the file. The first reference loads it, and dropping the last one
    // releases the font, after which GetFont is null again.
    NuvFontResource resource(0, "good", "fs:good.fnt", false);
    resource.AddReference();
    ASSERT_NE(resource.GetFont(), nullptr);
    EXPECT_NE(resource.GetFont()->FindGlyph(0xE4, 0), nullptr);
    resource.RemoveReference();
    EXPECT_EQ(resource.GetFont(), nullptr);
    resource.AddReference();  // loads again, decoding the fresh copy
    ASSERT_NE(resource.GetFont(), nullptr);
    EXPECT_NE(resource.GetFont()->FindGlyph(0xE4, 0), nullptr);
    resource.RemoveReference();

    struct Case {
        const char* name;
        std::function<void(NuvVector<uint8_t>&)> damage;
    };
    // Each entry breaks one field of a valid image. The first 8 bytes hold the header's offset and
    // the font count, the 56-byte font header follows, and the page table starts at byte 64.
    // Pointers in the file are offsets counted from the field that holds them, not from the start
    // of the file.
    const Case cases[] = {
        {"no header", [](NuvVector<uint8_t>& b) { std::memset(b.data(), 0, 4); }},
        {"header past the end",
         [](NuvVector<uint8_t>& b) {
             const int32_t v = (int32_t)b.size();
             std::memcpy(b.data(), &v, 4);
         }},
        {"page table past the end",
         [](NuvVector<uint8_t>& b) {
             const int32_t v = 1 << 20;
             std::memcpy(b.data() + 8 + NuvFontImage::kHeaderPages, &v, 4);
         }},
        {"glyph count past the end",
         [](NuvVector<uint8_t>& b) {
             // The count is far larger than the file, so it has to be checked against the file's
             // size before a glyph is read or decoded.
             const uint32_t v = 100000;
             std::memcpy(b.data() + 8 + 56 + NuvFontImage::kPageGlyphCount, &v, 4);
         }},
        {"truncated", [](NuvVector<uint8_t>& b) { b.resize(40); }},
        // Page 0's glyphs laid over the page table: decoding them would move
        // page 1's glyph array out of the file.
        {"glyphs over the page table",
         [](NuvVector<uint8_t>& b) {
             const size_t field = 8 + 56 + NuvFontImage::kPageGlyphs;
             // The offset is the target minus the field's own position, here byte 72, which is 8
             // bytes into the page table. The subtraction wraps in size_t, and the cast turns it
             // into the small negative offset wanted.
             const int32_t v = (int32_t)(8 + 56 + 8 - field);
             std::memcpy(b.data() + field, &v, 4);
         }},
        {"glyphs over the header",
         [](NuvVector<uint8_t>& b) {
             const size_t field = 8 + 56 + NuvFontImage::kPageGlyphs;
             // Same arithmetic with byte 8 as the target, the start of the font header.
             const int32_t v = (int32_t)(8 - field);
             std::memcpy(b.data() + field, &v, 4);
         }},
        {"glyph arrays overlap",
         [](NuvVector<uint8_t>& b) {
             // Page 1's array starts inside page 0's.
             const size_t field0 = 8 + 56 + NuvFontImage::kPageGlyphs,
                          field1 = field0 + NuvFontImage::kPageSize;
             int32_t v0;
             std::memcpy(&v0, b.data() + field0, 4);
             // field0 + v0 is where page 0's glyphs begin. Adding 20 lands inside them, and taking
             // off field1 makes the result relative to page 1's own field.
             const int32_t v1 = (int32_t)(field0 + v0 + 20 - field1);
             std::memcpy(b.data() + field1, &v1, 4);
         }},
        {"no fonts",
         [](NuvVector<uint8_t>& b) {
             const int32_t v = 0;
             std::memcpy(b.data() + 4, &v, 4);
         }},
    };
    for (const Case& c : cases) {
        // Damage goes to a fresh copy, so the cases do not add up and a failure belongs to the
        // case named in its message.
        NuvVector<uint8_t> bytes = good;
        c.damage(bytes);
        Write("bad.fnt", bytes);
        NuvFontResource bad(0, "bad", "fs:bad.fnt", false);
        // Allocate returns true for a damaged image too; only a null GetFont tells that the image
        // was refused. Deallocate still follows, as after a good load.
        EXPECT_TRUE(bad.Allocate(0, 0)) << c.name;
        EXPECT_EQ(bad.GetFont(), nullptr) << c.name;
        bad.Deallocate();
    }
    // The capture starts after the damaged images, so the message looked for can only come from
    // the missing file.
    zovtest::LogCapture log;
    NuvFontResource missing(0, "missing", "fs:missing.fnt", false);
    missing.AddReference();
    EXPECT_EQ(missing.GetFont(), nullptr);
    EXPECT_TRUE(log.Contains("missing.fnt"));
    missing.RemoveReference();
}

TEST(NuvTextFormatter, RegistryHashesAndRefusesDuplicates) {
    // Each letter shifts the hash left by four bits and is added. Eight times 'A' (0x41): seven
    // letters give 0x45555551, and folding the top 4 in gives 0x45555511. The eighth gives
    // 0x55555151, and folding the 5 gives 0x55555101. Clearing the top bits after the fold would
    // leave 0x05555101 instead.
    EXPECT_EQ(NuvTextFormatter::HashName("COL", 3), (uint32_t)(('C' * 16 + 'O') * 16 + 'L'));
    // Past seven letters the top bits fold into bits 4-7 and stay.
    EXPECT_EQ(NuvTextFormatter::HashName("AAAAAAAA", 8), 0x55555101u);

    FormatterScope scope;
    NuvTextFormatter* registry = NuvTextFormatter::Get();
    EXPECT_EQ(registry->GetPluginCount(), 5);
    NuvTextFormattingPluginInterface* first = registry->FindPlugin("COL");
    ASSERT_NE(first, nullptr);
    // Static because a local struct's destructor cannot use an ordinary local variable of the
    // enclosing function.
    static bool deleted = false;
    struct Second : NuvTextColourFormattingPlugin {
        ~Second() override { deleted = true; }
    };
    // The registry takes ownership even when it refuses: the duplicate is deleted at once and the
    // plugin registered first stays. A caller must not touch the pointer after this call.
    registry->RegisterPlugin(new Second());
    EXPECT_TRUE(deleted);
    EXPECT_EQ(registry->FindPlugin("COL"), first);
    EXPECT_EQ(registry->GetPluginCount(), 5);
    for (const char* tag : {"HSFT", "PAGE", "LSPAC", "NBSP"})
        EXPECT_NE(registry->FindPlugin(tag), nullptr) << tag;
    // Tags match by their whole name, so "COL" does not answer for a longer tag that starts with
    // it.
    EXPECT_EQ(registry->FindPlugin("COLOUR"), nullptr);
}

// One row of the layout table. cut is the byte offset in the source text where the next line
// starts. It is -1 when the text ran out without a cut, but it can also equal the text's length,
// so allFitted is what tells whether anything is left.
struct LayoutCase {
    const char* name;
    const char* text;
    std::function<void(NuvTextFormatParams&)> setup;
    const char* placed;
    int32_t cut;
    uint8_t allFitted;
    float width;
};

TEST(NuvTextFormatter, LayoutCases) {
    FormatterScope scope;
    TestFont font;
    auto truncateAt = [](float w) {
        // Captures w by value, since the outer lambda's parameter is gone by the time the setup
        // runs.
        return [w](NuvTextFormatParams& p) {
            p.truncate = 1;
            p.maxWidth = w;
        };
    };
    auto none = [](NuvTextFormatParams&) {};
    // Widths add up from the glyphs: "ab cd" is 10 + 12 + 5 + 10 + 10 = 47, and a final 'b' counts
    // 10, without its extra 2. In a width of 30 the 'c' would end at 37, so the line goes back to
    // the space: the next one starts at byte 3, and the space is left out of the width of 20. With
    // no break to go back to, as in "abcde" at 25, the cut falls before the glyph that does not
    // fit.
    const LayoutCase cases[] = {
        {"whole line", "ab cd", none, "abcd", -1, 1, 47},
        {"cut inside the second word", "ab cd", truncateAt(30), "ab", 3, 0, 20},
        {"single long word", "abcde", truncateAt(25), "ab", 2, 0, 20},
        {"first glyph wider than the line stays", "ab", truncateAt(5), "a", 1, 0, 10},
        {"last glyph wider than the line ends it", "b", truncateAt(5), "b", 1, 1, 10},
        // After a leading tag the line can start again at the glyph.
        {"glyph after a leading tag moves to the next line", "<COL=255,0,0>ab", truncateAt(5), "", 13, 0, 0},
        {"escaped first glyph wider than the line stays", "~<b", truncateAt(5), "<", 2, 0, 6},
        {"ellipsis", "abcde abc",
         [](NuvTextFormatParams& p) {
             // The cut counts bytes of the source text, so the three added dots do not move it.
             p.truncate = p.ellipsis = 1;
             p.maxWidth = 40;
         },
         "ab...", 2, 0, 30},
        {"hyphen breaks", "ab-cd", truncateAt(30), "ab-", 3, 0, 26},
        {"ideographic full stop breaks",
         "a\xE3\x80\x82"
         "cd",
         truncateAt(25), "a?", 4, 0, 20},
        {"line break before the ellipsis point keeps the line", "ab\ncd",
         [](NuvTextFormatParams& p) {
             // The 100 leaves ample room. The ellipsis appears because the line break leaves "cd"
             // unshown, not because of the width.
             p.truncate = p.ellipsis = 1;
             p.maxWidth = 100;
         },
         "ab...", 3, 0, 30},
        {"ill-formed byte skipped alone",
         "a\xFF"
         "c",
         none, "ac", -1, 1, 20},
        {"escape places the tag character", "a~<b", none, "a<b", -1, 1, 26},
        {"escape in the last byte is itself", "a~", none, "a~", -1, 1, 16},
        {"line feed last", "ab\n", none, "ab", -1, 1, 20},
        {"line feed in the middle", "ab\ncd", none, "ab", 3, 0, 20},
        {"carriage return, line feed", "ab\r\ncd", none, "ab", 3, 0, 20},
        {"empty line between them", "ab\r\ncd", [](NuvTextFormatParams& p) { p.start = 3; }, "", 4, 0, 0},
        {"unclosed tag ends the line", "ab<COL=1", none, "ab", -1, 1, 20},
        {"unknown tag is skipped", "a<XY=1>c", none, "ac", -1, 1, 20},
        {"unmatched closing tag", "</COL>ab", none, "ab", -1, 1, 20},
        {"missing character skipped", "aZc", none, "ac", -1, 1, 20},
        {"missing character replaced", "aZc", [](NuvTextFormatParams& p) { p.missingCharReplacement = "w"; },
         "awc", -1, 1, 30},
        {"horizontal shift", "a<HSFT=7>c", none, "ac", -1, 1, 27},
        {"no-break space is no break", "ab<NBSP>cd", truncateAt(30), "ab", 8, 0, 20},
        {"range end", "abcde", [](NuvTextFormatParams& p) { p.end = 2; }, "abc", -1, 1, 32},
    };
    for (const LayoutCase& c : cases) {
        NuvTextFormatParams params;
        params.font = font.get();
        c.setup(params);
        // New for every row, so no open tag, continuation or origin carries over from the row
        // before.
        NuvTextLayoutState state;
        NuvTextContinuation rest;
        NuvTextLayout layout;
        NuvTextFormatter::Layout(state, c.text, params, rest, layout);
        EXPECT_EQ(Placed(layout), c.placed) << c.name;
        EXPECT_EQ(rest.cut, c.cut) << c.name;
        EXPECT_EQ(rest.allFitted, c.allFitted) << c.name;
        EXPECT_FLOAT_EQ(layout.width, c.width) << c.name;
    }
}

// Without a glyph for '.', asking for the ellipsis changes nothing: the result is that of the
// plain cut at 25, "ab" with the next line at byte 2.
TEST(NuvTextFormatter, NoFullStopNoEllipsis) {
    FormatterScope scope;
    NuvFontImage::FontDesc desc = texttest::TestFontDesc();
    auto& glyphs = desc.pages[0].glyphs;
    glyphs.erase(
        std::remove_if(glyphs.begin(), glyphs.end(), [](const NuvFontGlyph& g) { return g.code == '.'; }),
        glyphs.end());
    TestFont font(desc);
    NuvTextFormatParams params;
    params.font = font.get();
    params.truncate = params.ellipsis = 1;
    params.maxWidth = 25;
    NuvTextLayoutState state;
    NuvTextContinuation rest;
    NuvTextLayout layout;
    NuvTextFormatter::Layout(state, "abcde", params, rest, layout);
    EXPECT_EQ(Placed(layout), "ab");
    EXPECT_EQ(rest.cut, 2);
}

TEST(NuvTextFormatter, ColoursAndTheirContinuation) {
    FormatterScope scope;
    TestFont font;
    NuvTextFormatParams params;
    params.font = font.get();
    params.colour = 0x80FFFFFFu;
    NuvTextLayoutState state;
    NuvTextContinuation rest;
    NuvTextLayout layout;
    // Both marks are cleared first, so finding them set below shows that this layout set them.
    layout.colourTagsUsed = 0;
    layout.changed[NuvTextLayout::CHANGED_COLOUR] = 0;

    NuvTextFormatter::Layout(state, "<COL=255,0,0>ab</COL> cd", params, rest, layout);
    ASSERT_EQ(Placed(layout), "abcd");
    // A tag with three values replaces red, green and blue only; the alpha 0x80 still comes from
    // the parameters.
    EXPECT_EQ(layout.quads[0].colour, 0x80FF0000u);
    EXPECT_EQ(layout.quads[1].colour, 0x80FF0000u);
    EXPECT_EQ(layout.quads[2].colour, 0x80FFFFFFu);
    EXPECT_TRUE(layout.colourTagsUsed);
    EXPECT_TRUE(layout.changed[NuvTextLayout::CHANGED_COLOUR]);

    // A fourth value sets the alpha, 64 being 0x40, and NC brings back the base red, green and
    // blue while keeping that alpha. A value left out at the end counts as 255, like an empty one,
    // except for the alpha, which stays as it was.
    const struct {
        const char* text;
        uint32_t colour;
    } values[] = {
        {"<COL=0,0,255,64><COL=NC>a", 0x40FFFFFFu},
        {"<COL=300,-5,>a", 0x80FF00FFu},  // clamped; an empty field is 255
        {"<COL=,0>a", 0x80FF00FFu},
    };
    for (const auto& v : values) {
        NuvTextFormatter::Layout(state, v.text, params, rest, layout);
        ASSERT_EQ(Placed(layout), "a") << v.text;
        EXPECT_EQ(layout.quads[0].colour, v.colour) << v.text;
    }

    // A cut inside a blue run: the next line opens the tag again.
    const NuvString text = "<COL=0,0,255>ab cd</COL>";
    params.truncate = 1;
    params.maxWidth = 30;
    NuvTextFormatter::Layout(state, text, params, rest, layout);
    EXPECT_EQ(Placed(layout), "ab");
    // The tag takes bytes 0 to 12, then come 'a', 'b' and the space, so 'c' is byte 16. It would
    // end at 37, past the 30 allowed.
    EXPECT_EQ(rest.cut, 16);
    EXPECT_STREQ(rest.prefixTags.c_str(), "<COL=0,0,255>");
    // Continuing needs both halves. The offset starts past the opening tag, so without the prefix
    // tags "cd" would be drawn in the base colour.
    params.start = rest.cut;
    params.prefixTags = rest.prefixTags;
    NuvTextFormatter::Layout(state, text, params, rest, layout);
    ASSERT_EQ(Placed(layout), "cd");
    EXPECT_EQ(layout.quads[0].colour, 0x800000FFu);
    EXPECT_TRUE(rest.allFitted);
}

TEST(NuvTextFormatter, FixedDigitsPagesHeightAndJustification) {
    FormatterScope scope;
    TestFont font;
    NuvTextLayoutState state;
    NuvTextContinuation rest;
    NuvTextLayout layout;
    // Only the parameters are new for each call; the state and the layout are used again, so a
    // layout must not depend on what the one before left there.
    auto widthOf = [&](const char* text, uint8_t fixed) {
        NuvTextFormatParams params;
        params.font = font.get();
        params.fixedWidthDigits = fixed;
        NuvTextFormatter::Layout(state, text, params, rest, layout);
        return layout.width;
    };
    // With fixed digits each one takes a cell of 10 whatever its own width, so any two digits make
    // 20.
    EXPECT_FLOAT_EQ(widthOf("10", 1), widthOf("88", 1));
    EXPECT_FLOAT_EQ(widthOf("10", 1), 20.0f);
    EXPECT_NE(widthOf("10", 0), widthOf("88", 0));

    // A glyph of page 1 rises 5 above the line and reaches 15 below it.
    NuvTextFormatParams params;
    params.font = font.get();
    NuvTextFormatter::Layout(state, "<PAGE=1>a</PAGE>a", params, rest, layout);
    ASSERT_EQ(layout.quads.size(), 2u);
    EXPECT_EQ(layout.quads[0].page, 1);
    EXPECT_FLOAT_EQ(layout.quads[0].width, 20.0f);
    EXPECT_EQ(layout.quads[1].page, 0);
    // The line moves down by the 5 that the glyph rises, so its ink starts at the line's top. The
    // ink is 5 + 15 = 20 high.
    EXPECT_FLOAT_EQ(layout.lineOffset.y, 5.0f);
    EXPECT_FLOAT_EQ(layout.inkHeight, 20.0f);
    EXPECT_FLOAT_EQ(layout.lineHeight, 20.0f);  // reaches 20 below the line top
    // With automatic height off, the tall glyph no longer counts: there is no shift, and the line
    // keeps the font's height of 10.
    params.autoHeight = 0;
    NuvTextFormatter::Layout(state, "<PAGE=1>a", params, rest, layout);
    EXPECT_FLOAT_EQ(layout.lineOffset.y, 0.0f);
    EXPECT_FLOAT_EQ(layout.lineHeight, 10.0f);
    params.autoHeight = 1;
    NuvTextFormatter::Layout(state, "a<LSPAC=6>c</LSPAC>", params, rest, layout);
    // The tag's value is added to the font's line height: 10 + 6.
    EXPECT_FLOAT_EQ(layout.lineHeight, 16.0f);
    NuvTextFormatter::Layout(state, "", params, rest, layout);
    // With no glyph placed the ink height is a large negative number, not zero, so code that uses
    // it has to allow for an empty line.
    EXPECT_FLOAT_EQ(layout.inkHeight, -200000.0f);

    // "acde" is 40 wide.
    const struct {
        NuvUITypes::TextHorizontalJustification justification;
        float maxWidth;
        float shift;
    } shifts[] = {
        {NuvUITypes::NUV_TEXT_HORI_JUSTIFY_RIGHT, 100, 60},
        {NuvUITypes::NUV_TEXT_HORI_JUSTIFY_CENTER, 100, 30},
        {NuvUITypes::NUV_TEXT_HORI_JUSTIFY_LEFT, 100, 0},
        {NuvUITypes::NUV_TEXT_HORI_JUSTIFY_RIGHT, 0, 0},
    };
    // The shift is the free width, 100 - 40 = 60, or half of it when centred. A maximum width of 0
    // means no limit and gives no shift, where the plain formula would give -40.
    for (const auto& s : shifts) {
        params.justification = s.justification;
        params.maxWidth = s.maxWidth;
        // Layout changes the origin in place, 7 becoming 67 for the first row, so each row needs
        // its own layout.
        NuvTextLayout line;
        line.origin = {7, 0, 0};  // the node's text offset
        NuvTextFormatter::Layout(state, "acde", params, rest, line);
        EXPECT_FLOAT_EQ(line.lineOffset.x, s.shift) << s.justification << " " << s.maxWidth;
        EXPECT_FLOAT_EQ(line.origin.x, 7 + s.shift);
        NuvTextFormatter::Layout(state, "acde", params, rest, line);  // again: the offset is not added twice
        EXPECT_FLOAT_EQ(line.origin.x, 7 + s.shift);
    }
}

}  // namespace
