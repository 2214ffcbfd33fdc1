// strtabc: compiles a readable string-table source into the binary image the
// engine's string-table translator loads.
//
//   usage: strtabc <source.txt> <output.bin>
//
// Source format (UTF-8 text):
//   - One entry per line:   KEY = text
//     The key is everything before the first '=', with surrounding blanks
//     removed; it must be non-empty and hold no blank, '[' or ']'.
//     The text is everything after the '=', with surrounding blanks removed.
//     It is stored byte for byte: escapes such as \n, \t, \\, \xHH and
//     references such as [ID_OTHER] are left for the translation manager to
//     expand when the text is displayed.
//   - Empty lines and lines whose first non-blank character is '#' are ignored.
//   - A UTF-8 byte-order mark at the start of the file is skipped; line ends
//     may be "\n" or "\r\n".
//   - Each key may appear once. Every line must be valid UTF-8.
//
// Errors are reported as "<source>:<line>: <message>" and the exit status is 1;
// nothing is written then.
//
// Output image (all integers 32-bit signed little-endian; every offset is
// relative to the position of the field that holds it):
//   0   header offset (4)
//   4   header: unused word, entries offset, entry count
//   16  entries: {key offset, text offset} per entry, in source order
//   ..  key and text strings, each ended by a 0 byte

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string key;
    std::string text;
};

bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\f\v";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

void Put32(std::vector<unsigned char>& out, size_t at, int64_t value) {
    const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(value));
    out[at + 0] = static_cast<unsigned char>(v & 0xFF);
    out[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    out[at + 2] = static_cast<unsigned char>((v >> 16) & 0xFF);
    out[at + 3] = static_cast<unsigned char>((v >> 24) & 0xFF);
}

bool Parse(const std::string& name, const std::string& source, std::vector<Entry>& entries) {
    std::set<std::string> seen;
    size_t pos = 0;
    if (source.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    int lineNo = 0;
    bool ok = true;
    while (pos < source.size()) {
        size_t end = source.find('\n', pos);
        if (end == std::string::npos) end = source.size();
        std::string line = source.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        auto fail = [&](const char* message) {
            std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), lineNo, message);
            ok = false;
        };
        if (line.find('\0') != std::string::npos) {
            fail("NUL byte in line");
            continue;
        }
        if (!ValidUtf8(line)) {
            fail("line is not valid UTF-8");
            continue;
        }
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        const size_t eq = trimmed.find('=');
        if (eq == std::string::npos) {
            fail("expected KEY = text");
            continue;
        }
        Entry e{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
        if (e.key.empty()) {
            fail("empty key");
            continue;
        }
        if (e.key.find_first_of(" \t[]") != std::string::npos) {
            fail("key holds a blank or a bracket");
            continue;
        }
        if (!seen.insert(e.key).second) {
            fail(("duplicate key " + e.key).c_str());
            continue;
        }
        entries.push_back(std::move(e));
    }
    return ok;
}

std::vector<unsigned char> Build(const std::vector<Entry>& entries) {
    const size_t headerAt = 4;
    const size_t entriesAt = headerAt + 12;
    std::vector<unsigned char> out(entriesAt + 8 * entries.size(), 0);
    Put32(out, 0, static_cast<int64_t>(headerAt));
    Put32(out, headerAt + 4, static_cast<int64_t>(entriesAt) - static_cast<int64_t>(headerAt + 4));
    Put32(out, headerAt + 8, static_cast<int64_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t entry = entriesAt + 8 * i;
        const size_t keyAt = out.size();
        out.insert(out.end(), entries[i].key.begin(), entries[i].key.end());
        out.push_back(0);
        const size_t textAt = out.size();
        out.insert(out.end(), entries[i].text.begin(), entries[i].text.end());
        out.push_back(0);
        Put32(out, entry, static_cast<int64_t>(keyAt) - static_cast<int64_t>(entry));
        Put32(out, entry + 4, static_cast<int64_t>(textAt) - static_cast<int64_t>(entry + 4));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: strtabc <source.txt> <output.bin>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Entry> entries;
    if (!Parse(argv[1], source, entries)) return 1;
    const std::vector<unsigned char> image = Build(entries);
    if (image.size() > 0x7FFFFFFF || entries.size() >= 32768) {
        std::fprintf(stderr, "%s: too many entries or text for one table\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "%s: cannot create\n", argv[2]);
        return 1;
    }
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: write failed\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
