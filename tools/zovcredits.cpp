// zovcredits: compiles a readable credits source into the credits data that
// the credits screen scrolls (layout in game/screens/QirUICreditsObject.h).
//
//   usage: zovcredits <source.credits.txt> <output.credits>
//
// Source format (UTF-8 text, one statement a line; blank lines and lines
// whose first non-blank character is '#' are ignored):
//   style <name> <key>=<value> ...   defines a line style; keys: font (a font
//                                    resource), colour ("r,g,b,a"), scale,
//                                    anchor ("x,y,z"), draw_point ("x,y,z"),
//                                    gap_before, gap_after (pixels)
//   <style>: <text>                  one credits line in that style; an empty
//                                    text makes an empty line that still
//                                    takes the style's gaps
// Errors are reported as "<source>:<line>: <message>" and the exit status is
// 1; nothing is written then.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Stride of one table entry in bytes. Build fills offsets 0 to 31 of each entry and leaves the
// last 8 bytes zero.
constexpr size_t kEntrySize = 40;

// The initial values apply to keys a style statement leaves out. An empty font means none was
// given, and Build then leaves that field zero.
struct Style {
    std::string font;
    std::string colour = "1,1,1,1";
    float scale = 1.0f;
    std::string anchor = "0.5,0,0";
    std::string drawPoint = "0.5,0,0";
    float gapBefore = 0.0f;
    float gapAfter = 0.0f;
};

struct Line {
    Style style;
    bool hasText = false;
    std::string text;
};

// The set includes '\r' so that sources with CRLF line ends parse the same; getline has already
// removed the '\n'. Blank text gives an empty string.
std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The result is always false, so a caller can report and give up in one return statement.
bool Fail(const char* source, int line, const std::string& message) {
    std::cerr << source << ":" << line << ": " << message << "\n";
    return false;
}

bool ParseFloat(const std::string& text, float* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtof(text.c_str(), &end);
    // strtof stops at the first character it cannot use, so the whole text must be consumed: "1.5"
    // passes, while "1.5px" stops at 'p' and is refused.
    return *end == 0;
}

// Expects words to be positioned just after the style name. Words split at whitespace, so a value
// cannot contain spaces; a repeated key keeps its last value.
bool ParseStyle(const char* source, int number, std::istringstream& words, Style* style) {
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos)
            return Fail(source, number, "expected <key>=<value>, got '" + word + "'");
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        // Stays null for the text keys, which are stored as written; only numeric keys go through
        // the shared parse below.
        float* number_value = nullptr;
        if (key == "font") {
            style->font = value;
        } else if (key == "colour") {
            style->colour = value;
        } else if (key == "anchor") {
            style->anchor = value;
        } else if (key == "draw_point") {
            style->drawPoint = value;
        } else if (key == "scale") {
            number_value = &style->scale;
        } else if (key == "gap_before") {
            number_value = &style->gapBefore;
        } else if (key == "gap_after") {
            number_value = &style->gapAfter;
        } else {
            return Fail(source, number, "unknown style key '" + key + "'");
        }
        if (number_value && !ParseFloat(value, number_value))
            return Fail(source, number, "'" + key + "' needs a number, got '" + value + "'");
    }
    return true;
}

bool ReadSource(const char* source, std::vector<Line>* lines) {
    std::ifstream in(source);
    if (!in) return Fail(source, 0, "cannot read");
    std::map<std::string, Style> styles;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        const std::string line = Trim(text);
        if (line.empty() || line[0] == '#') continue;
        // The trailing space is part of the match, so "style: text" is read as a credits line in a
        // style called "style".
        if (line.compare(0, 6, "style ") == 0) {
            std::istringstream words(line.substr(6));
            std::string name;
            words >> name;
            Style style;
            if (!ParseStyle(source, number, words, &style)) return false;
            // Defining a name again replaces it for later lines only, since earlier lines hold
            // their own copy. A style must therefore be defined before its first use.
            styles[name] = style;
            continue;
        }
        // Only the first colon separates, so "head: Act 2: Dawn" yields the text "Act 2: Dawn".
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return Fail(source, number, "expected <style>: <text>");
        const std::string name = Trim(line.substr(0, colon));
        const auto style = styles.find(name);
        if (style == styles.end()) return Fail(source, number, "unknown style '" + name + "'");
        Line entry;
        entry.style = style->second;
        entry.text = Trim(line.substr(colon + 1));
        entry.hasText = !entry.text.empty();
        lines->push_back(entry);
    }
    return true;
}

// Writes little-endian on any host: 40 becomes 28 00 00 00. It overwrites in place, so out must
// already reach at + 4 bytes.
void PutInt32(std::vector<uint8_t>& out, size_t at, int32_t value) {
    const uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(bits >> (8 * i));
}

void PutFloat(std::vector<uint8_t>& out, size_t at, float value) {
    int32_t bits;
    // Copies the bit pattern rather than converting the value, so 1.5 does not become 1.
    std::memcpy(&bits, &value, sizeof bits);
    PutInt32(out, at, bits);
}

// Appends the text to the string area (each distinct text once) and points
// the field at it.
void PutString(std::vector<uint8_t>& out, std::map<std::string, size_t>& pool, size_t field,
               const std::string& text) {
    auto found = pool.find(text);
    if (found == pool.end()) {
        // The position must be taken before the append, as out.size() is then where the text will
        // start.
        found = pool.emplace(text, out.size()).first;
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    // The offset is relative to the field itself. With one line, the strings start at 8 + 40 = 48,
    // so the text field at 8 stores 40.
    PutInt32(out, field, int32_t(int64_t(found->second) - int64_t(field)));
}

std::vector<uint8_t> Build(const std::vector<Line>& lines) {
    const size_t table = 8;
    // The whole table is allocated first, so strings appended later land behind it. Every string
    // offset is thus positive, and zero can mean "no string".
    std::vector<uint8_t> out(table + lines.size() * kEntrySize, 0);
    PutInt32(out, 0, lines.empty() ? 0 : int32_t(table));
    PutInt32(out, 4, int32_t(lines.size()));
    std::map<std::string, size_t> pool;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t at = table + i * kEntrySize;
        const Line& line = lines[i];
        if (line.hasText) PutString(out, pool, at + 0, line.text);
        if (!line.style.font.empty()) PutString(out, pool, at + 4, line.style.font);
        PutString(out, pool, at + 8, line.style.colour);
        PutFloat(out, at + 12, line.style.scale);
        PutString(out, pool, at + 16, line.style.anchor);
        PutString(out, pool, at + 20, line.style.drawPoint);
        PutFloat(out, at + 24, line.style.gapBefore);
        PutFloat(out, at + 28, line.style.gapAfter);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zovcredits <source.credits.txt> <output.credits>\n";
        return 2;
    }
    std::vector<Line> lines;
    // Parsing finishes before the output is opened, so a source error leaves an existing output
    // file untouched.
    if (!ReadSource(argv[1], &lines)) return 1;
    const std::vector<uint8_t> data = Build(lines);
    // Binary mode keeps platforms such as Windows from expanding 0x0A bytes, which would shift the
    // offsets.
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // A failed open also leaves the stream in a failed state, so it is reported here too.
    if (!out) {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
