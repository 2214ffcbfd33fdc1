// The fonts the build renders into the bundle: every character of every
// string table has a glyph on both pages, the digits font has digits of
// one advance, and every font draws the prices and counts the game writes in
// English, French and German.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "NuvFont.h"
#include "NuvFontImage.h"
#include "NuvLocaleInterface.h"
#include "NuvPriceFormatter.h"
#include "NuvUTF8.h"
#include "QirLocaliseCurrency.h"
#include "ZovTestSupport.h"

namespace {

// Loads one font of the bundle by name. The file's bytes are kept as a member because the font is
// built from a header pointer obtained from them. If validation fails, font stays empty, so each
// test asserts on it before use.
class BundleFont {
public:
    explicit BundleFont(const char* name) {
        // Binary mode keeps the bytes as they are on every platform. A file that cannot be opened
        // leaves the text empty, and it is then up to Validate to report it.
        std::ifstream in(std::string(zovtest::BundleDir()) + "/fonts/" + name + ".fnt", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        m_image.assign(text.begin(), text.end());
        NuvString error;
        const uint8_t* header = NuvFontImage::Validate(m_image.data(), m_image.size(), error);
        EXPECT_NE(header, nullptr) << name << ": " << error.c_str();
        // GoogleTest's fatal assertions cannot be used in a constructor, so the failure is
        // recorded above and the constructor simply returns.
        if (!header) return;
        // Runs after validation and before the font is built, so the font starts from decoded
        // codes.
        NuvFontImage::DecodePackedCodes(header);
        font = std::make_unique<NuvFont>(0, header);
    }
    std::unique_ptr<NuvFont> font;

private:
    NuvVector<uint8_t> m_image;
};

TEST(ProjectFonts, CoverEveryStringTable) {
    for (const char* name : {"regular", "bold"}) {
        BundleFont file(name);
        ASSERT_TRUE(file.font) << name;
        EXPECT_EQ(file.font->GetPageCount(), 2);
        EXPECT_GT(file.font->GetLineHeight(), 20.0f);
        EXPECT_EQ(file.font->GetTextures().size(), 1u);
        // The directory is listed instead of naming languages, so a string table added there is
        // covered with no change here.
        for (const auto& entry : std::filesystem::directory_iterator(zovtest::SourcePath("data/strings"))) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (int position = 0; position < (int)s.size();) {
                int next = position + 1;
                const uint32_t c = NuvUTF8DecodeAt(s.data(), (int)s.size(), position, next);
                // The decoder sets next past the character, for example two bytes on for an
                // accented Latin letter. Should it not move forward, stepping one byte still
                // guarantees that the loop ends.
                position = next > position ? next : position + 1;
                // Line breaks, tabs and other control characters are not drawn and need no glyph.
                if (c < 32) continue;
                EXPECT_NE(file.font->FindGlyph(c, 0), nullptr) << name << " page 0 lacks U+" << std::hex << c;
                EXPECT_NE(file.font->FindGlyph(c, 1), nullptr) << name << " page 1 lacks U+" << std::hex << c;
            }
        }
    }
    BundleFont digits("digits");
    ASSERT_TRUE(digits.font);
    const float advance = digits.font->GetAdvance('0', 0);
    // Equal advances keep a counter's width steady while its digits change; '0' serves as the
    // reference.
    for (uint32_t c = '0'; c <= '9'; ++c) EXPECT_FLOAT_EQ(digits.font->GetAdvance(c, 0), advance);
}

// Prices and counts may land in any of the three fonts (the digits font's
// counters, the buttons' bold price labels, the rows' regular values).
TEST(ProjectFonts, DrawEveryPriceAndCount) {
    std::vector<std::string> texts;
    for (const char* currency : {"USD", "GBP", "EUR"}) {
        NuvString price;
        // The amount has a thousands digit and a fraction, so whatever separators the formatter
        // writes, along with each currency's sign, end up in the checked text.
        NuvPriceFormatter::Format(price, 1234.99f, NuvString(currency));
        texts.push_back(price.c_str());
    }
    const NuvLocaleEnglishUS english;
    const NuvLocaleFrench french;
    const NuvLocaleGerman german;
    // The casts give the braced list one element type, which it could not deduce from three
    // different locale pointers. The count is negative and seven digits long, so the minus sign
    // and any grouping marks are covered too.
    for (const NuvLocaleInterface* locale :
         {(const NuvLocaleInterface*)&english, (const NuvLocaleInterface*)&french,
          (const NuvLocaleInterface*)&german})
        texts.push_back(QirLocaliseCurrency(-1234567, locale).c_str());
    for (const char* name : {"digits", "regular", "bold"}) {
        BundleFont file(name);
        ASSERT_TRUE(file.font) << name;
        for (const std::string& text : texts)
            for (int position = 0; position < (int)text.size();) {
                int next = position + 1;
                const uint32_t c = NuvUTF8DecodeAt(text.data(), (int)text.size(), position, next);
                position = next > position ? next : position + 1;
                // Both pages must have the glyph, in the digits font as well.
                for (int page = 0; page < 2; ++page)
                    EXPECT_NE(file.font->FindGlyph(c, page), nullptr)
                        << name << " page " << page << " lacks U+" << std::hex << c << " of '" << text << "'";
            }
    }
}

}  // namespace
