// zovfont: renders the glyphs of a TrueType font into the game's font image
// format and its luminance atlases.
//
//     zovfont <description.font.txt> <output folder>
//
// The description is "key=value" lines ('#' starts a comment):
//     name=regular                        output: <name>.fnt, <name>_<n>.png (default: the
//                                         description's file name before ".font.txt")
//     font=DejaVuSans.ttf                 absolute, or looked up in the system font folders
//     page=0,22                           page id, pixel size (the first page is the reference line)
//     page=1,30
//     strings=../strings/ui_en.strtab.txt every character of these files gets a glyph (repeatable;
//                                         relative to the description)
//     chars=0123456789                    only these (and the strings') instead of printable ASCII
//     also=\u00A0€                        these as well, whichever of the two sets is taken
//                                         (in chars and also, "\uXXXX" is the code point XXXX)
//     atlas=512                           atlas width in texels (height grows to fit, up to 2048)
//     directory=fonts/                    put before each atlas name in the image
//
// Glyph metrics: x offset = the bitmap's left bearing, extra advance = the
// pen advance less the bitmap width and bearing, y offset = the bitmap's top
// above the first page's ascender (so every page shares one baseline).

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NuvFontImage.h"
#include "NuvUTF8.h"

namespace {

// One "page=" line of the description. Both fields are read by a single sscanf whose "%hu" needs
// id to stay a 16-bit unsigned type.
struct PageSpec {
    uint16_t id = 0;
    int size = 16;
};

// The parsed description, filled by ReadDescription and only read by Build. charsGiven is kept
// apart from chars because an empty "chars=" must still replace the printable ASCII set.
struct Description {
    std::string name;
    std::string font;
    std::vector<PageSpec> pages;
    std::vector<std::string> stringFiles;
    std::set<uint32_t> chars;
    std::set<uint32_t> also;
    bool charsGiven = false;
    int atlasWidth = 512;
    std::string directory = "fonts/";
};

// Blit allocates this full height for an atlas and Finish cuts it back. Being a power of two, it
// is also the largest height that Finish's doubling reaches.
constexpr int kMaxAtlasHeight = 2048;
// Empty texels kept around the atlas edge and between neighbouring glyphs, so that no two pictures
// touch.
constexpr int kPadding = 1;

// Returns false so that a caller can report and give up in one statement.
bool Fail(const std::string& message) {
    std::fprintf(stderr, "zovfont: %s\n", message.c_str());
    return false;
}

// "\r" is in the set so that descriptions with Windows line ends parse the same. Past the early
// return there is at least one kept character, so the second search finds one.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Every code point of the UTF-8 text, control characters left out; with
// escapes, "\uXXXX" (four hexadecimal digits) stands for code point XXXX.
void AddCodePoints(std::set<uint32_t>& out, const std::string& text, bool escapes = false) {
    for (int position = 0; position < (int)text.size();) {
        if (escapes && text.compare((size_t)position, 2, "\\u") == 0 && position + 6 <= (int)text.size() &&
            std::all_of(text.begin() + position + 2, text.begin() + position + 6,
                        [](char c) { return std::isxdigit((unsigned char)c) != 0; })) {
            out.insert((uint32_t)std::stoul(text.substr((size_t)position + 2, 4), nullptr, 16));
            position += 6;
            continue;
        }
        int next = position + 1;
        const uint32_t c = NuvUTF8DecodeAt(text.data(), (int)text.size(), position, next);
        if (c >= 32 && c != 127) out.insert(c);
        // Moves on by at least one byte even if the decoder leaves next where it was, so malformed
        // text cannot stall the loop.
        position = next > position ? next : position + 1;
    }
}

// Stops at the first bad line, so after a false return d may be partly filled.
bool ReadDescription(const std::filesystem::path& path, Description& d) {
    std::ifstream in(path);
    if (!in) return Fail("cannot read " + path.string());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        // A '#' is a comment only at the start of the line; "chars=#+" keeps it as a character.
        if (line.empty() || line[0] == '#') continue;
        // Only the first '=' splits the line, so "chars=+-=" has the value "+-=".
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return Fail(path.string() + ":" + std::to_string(number) + ": expected key=value");
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (key == "name") {
            d.name = value;
        } else if (key == "font") {
            d.font = value;
        } else if (key == "page") {
            PageSpec page;
            if (std::sscanf(value.c_str(), "%hu,%d", &page.id, &page.size) != 2 || page.size < 4)
                return Fail(path.string() + ":" + std::to_string(number) + ": page=<id>,<pixel size>");
            d.pages.push_back(page);
        } else if (key == "strings") {
            // An absolute value replaces the description's folder here, as the path operator /
            // does.
            d.stringFiles.push_back((path.parent_path() / value).string());
        } else if (key == "chars") {
            AddCodePoints(d.chars, value, true);
            d.charsGiven = true;
        } else if (key == "also") {
            AddCodePoints(d.also, value, true);
        } else if (key == "atlas") {
            // atoi gives 0 for text that is no number, which the lower bound turns into 64.
            d.atlasWidth = std::max(64, std::atoi(value.c_str()));
        } else if (key == "directory") {
            d.directory = value;
        } else {
            return Fail(path.string() + ":" + std::to_string(number) + ": unknown key " + key);
        }
    }
    // Without a name the file name is cut at its first dot: "regular.font.txt" gives "regular".
    if (d.name.empty()) {
        d.name = path.filename().string();
        d.name = d.name.substr(0, d.name.find('.'));
    }
    // Build relies on at least one page: the first sets the reference line, and the page count is
    // a divisor.
    if (d.font.empty() || d.pages.empty()) return Fail(path.string() + ": needs font and page");
    return true;
}

// The first folder holding the file wins. A name found nowhere comes back unchanged, so FreeType
// tries it from the working directory and the error message shows it.
std::string FindFont(const std::string& font) {
    if (std::filesystem::path(font).is_absolute()) return font;
    for (const char* folder :
         {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/", "/usr/share/fonts/"}) {
        const std::string candidate = std::string(folder) + font;
        if (std::filesystem::exists(candidate)) return candidate;
    }
    return font;
}

// One byte per pixel, rows stored without gaps. While Atlases is packing, height is the part used
// so far and width is unset; Finish gives both their final values.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Shelf packing into atlases of a fixed width.
class Atlases {
public:
    // Starts with one atlas, so back() is valid from the first Place, and a font of blank glyphs
    // still gets a texture.
    explicit Atlases(int width) : m_width(width) { m_atlases.push_back({}); }

    // Where a w x h picture goes: atlas index and top-left corner; false when
    // it cannot fit any atlas.
    bool Place(int w, int h, uint16_t& atlas, int& x, int& y) {
        // Tests against an empty atlas, before any state changes. At width 512 the widest picture
        // is 510.
        if (w + 2 * kPadding > m_width || h + 2 * kPadding > kMaxAtlasHeight) return false;
        // Starts a new shelf below the tallest picture of this one. At width 512, with m_x at 500,
        // a picture 12 wide needs 513 and wraps.
        if (m_x + w + kPadding > m_width) {
            m_x = kPadding;
            m_y += m_shelf + kPadding;
            m_shelf = 0;
        }
        // Has to follow the wrap, which may have moved m_y. Earlier atlases are not revisited, so
        // room left in them stays empty.
        if (m_y + h + kPadding > kMaxAtlasHeight) {
            m_atlases.push_back({});
            m_x = m_y = kPadding;
            m_shelf = 0;
        }
        atlas = (uint16_t)(m_atlases.size() - 1);
        x = m_x;
        y = m_y;
        m_x += w + kPadding;
        m_shelf = std::max(m_shelf, h);
        Bitmap& b = m_atlases.back();
        b.height = std::max(b.height, m_y + h + kPadding);
        return true;
    }
    // x and y must come from Place, as nothing is checked here. Copies one byte per pixel, the
    // format of FreeType's normal rendering.
    void Blit(uint16_t atlas, int x, int y, const FT_Bitmap& glyph) {
        Bitmap& b = m_atlases[atlas];
        // The full height is allocated at the first glyph, so later shelves need no growing; at
        // width 512 that is 1 MiB.
        if ((int)b.pixels.size() < m_width * kMaxAtlasHeight)
            b.pixels.resize((size_t)m_width * kMaxAtlasHeight, 0);
        // Row by row, because the glyph's pitch may differ from its width and the atlas has its
        // own row length.
        for (unsigned row = 0; row < glyph.rows; ++row)
            std::memcpy(&b.pixels[(size_t)(y + (int)row) * (size_t)m_width + (size_t)x],
                        glyph.buffer + (ptrdiff_t)row * glyph.pitch, glyph.width);
    }
    // Heights rounded up to powers of two.
    std::vector<Bitmap> Finish() {
        std::vector<Bitmap> out;
        for (Bitmap& b : m_atlases) {
            // A used height of 45 becomes 64. Place keeps the used height within kMaxAtlasHeight,
            // so the doubling ends there at the latest.
            int height = 16;
            while (height < b.height) height *= 2;
            b.width = m_width;
            b.height = height;
            // The row length is unchanged, so this only cuts unused rows off the bottom, or
            // creates a black picture for an atlas that got no glyph.
            b.pixels.resize((size_t)m_width * (size_t)height, 0);
            // The pixels are moved out, so Finish can be called only once, after the last Blit.
            out.push_back(std::move(b));
        }
        return out;
    }

private:
    int m_width;
    // m_x and m_y are the next free corner in the last atlas.
    int m_x = kPadding;
    int m_y = kPadding;
    // Height of the tallest picture on the current shelf; the next shelf starts below it.
    int m_shelf = 0;
    std::vector<Bitmap> m_atlases;
};

bool WritePNG(const std::string& path, const Bitmap& bitmap) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Fail("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must precede the writing calls. Avoid
    // adding objects with destructors below it, since the jump would skip them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return Fail("cannot encode " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)bitmap.width, (png_uint_32)bitmap.height, 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < bitmap.height; ++y)
        png_write_row(png, (png_const_bytep)&bitmap.pixels[(size_t)y * (size_t)bitmap.width]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // fclose flushes the last bytes, so a full disk may show only here.
    return std::fclose(f) == 0 || Fail("cannot close " + path);
}

// Collects the code points, renders and packs them for each page, then writes the atlases and the
// font image. A failure while writing leaves the files already written in place.
bool Build(const Description& d, const std::filesystem::path& outDir) {
    // The set drops duplicates and gives every page its glyphs in ascending code point order.
    std::set<uint32_t> codes;
    if (d.charsGiven) {
        codes = d.chars;
    } else {
        for (uint32_t c = 32; c < 127; ++c) codes.insert(c);
    }
    codes.insert(d.also.begin(), d.also.end());
    for (const std::string& file : d.stringFiles) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return Fail("cannot read " + file);
        std::stringstream text;
        text << in.rdbuf();
        AddCodePoints(codes, text.str());
    }

    FT_Library library;
    if (FT_Init_FreeType(&library)) return Fail("FreeType did not start");
    FT_Face face;
    const std::string fontPath = FindFont(d.font);
    if (FT_New_Face(library, fontPath.c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        return Fail("cannot open font " + fontPath);
    }

    Atlases atlases(d.atlasWidth);
    NuvFontImage::FontDesc font;
    int referenceAscender = 0;
    size_t missing = 0;
    for (size_t p = 0; p < d.pages.size(); ++p) {
        FT_Set_Pixel_Sizes(face, 0, (FT_UInt)d.pages[p].size);
        // FreeType's metrics are in 1/64 pixel, so 1344 becomes 21.
        const int ascender = (int)(face->size->metrics.ascender >> 6);
        if (p == 0) referenceAscender = ascender;
        NuvFontImage::PageDesc page;
        page.id = d.pages[p].id;
        for (uint32_t code : codes) {
            const FT_UInt index = FT_Get_Char_Index(face, code);
            // Index 0 means the font lacks the character. A space goes on regardless, so that the
            // page has an entry for it.
            if (index == 0 && code != ' ') {
                ++missing;
                continue;
            }
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER)) continue;
            // The slot is reused by the next FT_Load_Glyph, so the bitmap has to be copied before
            // the loop goes round.
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            uint16_t atlas = 0;
            int x = 0, y = 0;
            // Blank glyphs such as the space take no atlas room; their rectangle is empty and only
            // the advance matters.
            if (bitmap.width && bitmap.rows) {
                if (!atlases.Place((int)bitmap.width, (int)bitmap.rows, atlas, x, y)) {
                    FT_Done_Face(face);
                    FT_Done_FreeType(library);
                    return Fail("glyph too large for the atlas");
                }
                atlases.Blit(atlas, x, y, bitmap);
            }
            const int advance = (int)(slot->advance.x >> 6);
            NuvFontGlyph glyph{};
            glyph.code = NuvFontImage::PackCode(code);
            glyph.texture = atlas;
            glyph.left = (uint16_t)x;
            glyph.top = (uint16_t)y;
            glyph.right = (uint16_t)(x + (int)bitmap.width);
            glyph.bottom = (uint16_t)(y + (int)bitmap.rows);
            glyph.xOffset = bitmap.width ? (int16_t)slot->bitmap_left : 0;
            // Offset, width and extra advance add up to the pen advance: 13 with width 10 and
            // bearing 1 leaves 2. For a blank glyph it is the whole advance.
            glyph.extraAdvance = (int16_t)(advance - (int)bitmap.width - glyph.xOffset);
            // Zero or negative for a glyph no higher than the first page's ascender: top 16 under
            // ascender 21 gives -5.
            glyph.yOffset = bitmap.rows ? (int16_t)(slot->bitmap_top - referenceAscender) : 0;
            page.glyphs.push_back(glyph);
        }
        font.pages.push_back(std::move(page));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    std::vector<Bitmap> textures = atlases.Finish();
    // The order of names must match the atlas indices stored in glyph.texture.
    std::string list;
    for (size_t i = 0; i < textures.size(); ++i) {
        const std::string file = d.name + "_" + std::to_string(i) + ".png";
        if (!WritePNG((outDir / file).string(), textures[i])) return false;
        list += (i ? "," : "") + file;
    }
    // list and d.directory both outlive the Write call below, so these pointers stay valid for it.
    font.textureList = list.c_str();
    font.textureDirectory = d.directory.c_str();
    const NuvVector<uint8_t> image = NuvFontImage::Write(font);
    const std::string out = (outDir / (d.name + ".fnt")).string();
    std::ofstream file(out, std::ios::binary);
    file.write((const char*)image.data(), (std::streamsize)image.size());
    // A stream that failed to open also fails this test.
    if (!file) return Fail("cannot write " + out);
    // Missing characters are only a warning. They were counted once per page, so 6 over two pages
    // is reported as 3.
    if (missing)
        std::fprintf(stderr, "zovfont: %s: %zu characters have no glyph in %s\n", d.name.c_str(),
                     missing / d.pages.size(), fontPath.c_str());
    return true;
}

}  // namespace

// Exit code 2 is wrong usage, 1 a failure already reported through Fail, 0 success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zovfont <description.font.txt> <output folder>\n");
        return 2;
    }
    Description description;
    if (!ReadDescription(argv[1], description)) return 1;
    return Build(description, argv[2]) ? 0 : 1;
}
