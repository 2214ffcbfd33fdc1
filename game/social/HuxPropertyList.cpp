/*
 * Reads XML and binary property lists into one Value tree and writes such a tree back as XML.
 * Parse looks at the first bytes and hands the document either to Reader, whose tags drive
 * ReadValue's descent, or to BinaryReader, which follows object references from the top object
 * named in the trailer. Both fill the same kinds and keep scalars as text, so Find, GetString,
 * comparison and Write need not know which form was read. Both descents count depth from 1 and
 * stop past kMaxDepth, and BinaryReader also budgets what shared objects unfold to. A document is
 * built in a local Value and moved out only once it has read completely.
 */
#include "HuxPropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "NuvLog.h"
#include "NuvString.h"

namespace HuxPropertyList {

namespace {

// A forward-only cursor over the XML text: NextTag and TextUntil each start at m_pos and leave it
// just past what they consumed. Text between tags is skipped unless TextUntil asks for it, so the
// callers decide where text matters.
class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    // The next tag's name ("dict", "/dict", "string/" for an empty one), or ""
    // at the end or on a malformed document. Comments, the declaration and
    // the document type are skipped.
    std::string NextTag() {
        // Loops because a skipped construct leads on to the next '<'; only a real tag, the end of
        // the text or a broken construct leaves the loop.
        for (;;) {
            const size_t open = m_text.find('<', m_pos);
            if (open == std::string::npos) return std::string();
            // A comment is tested before the general case because it may itself hold a '>', as in
            // <!-- a > b -->; looking for the first '>' would stop in the middle of it.
            if (m_text.compare(open, 4, "<!--") == 0) {
                const size_t end = m_text.find("-->", open);
                if (end == std::string::npos) return std::string();
                m_pos = end + 3;
                continue;
            }
            const size_t close = m_text.find('>', open);
            if (close == std::string::npos) return std::string();
            m_pos = close + 1;
            if (m_text[open + 1] == '?' || m_text[open + 1] == '!') continue;
            std::string tag = m_text.substr(open + 1, close - open - 1);
            // The slash is taken off before attributes are cut and put back at the end, so
            // <string/> and <string a="b"/> both give "string/". ReadValue and ReadScalar tell an
            // empty element by that last character.
            const bool empty = !tag.empty() && tag.back() == '/';
            if (empty) tag.pop_back();
            tag = tag.substr(0, tag.find_first_of(" \t\r\n"));
            return empty ? tag + "/" : tag;
        }
    }
    // The text up to the closing tag of name, entities decoded.
    bool TextUntil(const std::string& name, std::string& out) {
        // The closing tag must match exactly, with no space before its '>'. The text is taken raw
        // up to it, so markup inside a scalar is not interpreted. On failure the position stays
        // where it was.
        const std::string closing = "</" + name + ">";
        const size_t end = m_text.find(closing, m_pos);
        if (end == std::string::npos) return false;
        out = Decode(m_text.substr(m_pos, end - m_pos));
        m_pos = end + closing.size();
        return true;
    }

private:
    // Decodes in a single pass and does not look at its own output again: "&amp;lt;" becomes
    // "&lt;" and not "<". Any other '&' sequence, numeric references included, is copied as it
    // stands.
    static std::string Decode(const std::string& text) {
        static const std::pair<const char*, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            bool replaced = false;
            if (text[i] == '&')
                for (const auto& [entity, c] : kEntities)
                    if (text.compare(i, std::strlen(entity), entity) == 0) {
                        out += c;
                        // One less than the entity's length, since the loop's own increment steps
                        // over the last character.
                        i += std::strlen(entity) - 1;
                        replaced = true;
                        break;
                    }
            if (!replaced) out += text[i];
        }
        return out;
    }

    // Held by reference, so the document must outlive the reader; Parse's argument does.
    const std::string& m_text;
    size_t m_pos = 0;
};

bool ReadValue(Reader& reader, const std::string& tag, int depth, Value& out);

// The text is kept as written, surrounding whitespace included, and is not converted to a number
// or date here. An empty element returns before TextUntil, which would otherwise run on to some
// later closing tag.
bool ReadScalar(Reader& reader, const std::string& tag, Value::Kind kind, Value& out) {
    out.kind = kind;
    if (!tag.empty() && tag.back() == '/') return true;
    return reader.TextUntil(tag, out.text);
}

// Reads the value whose opening tag has already been taken, and consumes input through its closing
// tag, so the caller's next NextTag sees a sibling or the container's end. The tag must not be
// empty, because its last character is examined; the callers check that first. A false result
// leaves out partly filled, which is harmless because Parse discards it.
bool ReadValue(Reader& reader, const std::string& tag, int depth, Value& out) {
    // The root is at depth 1, so sixteen nested levels are read and a seventeenth is refused. This
    // bounds the recursion whatever the document holds.
    if (depth > kMaxDepth) return false;
    static const std::pair<const char*, Value::Kind> kScalars[] = {{"string", Value::STRING},
                                                                   {"integer", Value::INTEGER},
                                                                   {"real", Value::REAL},
                                                                   {"date", Value::DATE},
                                                                   {"data", Value::DATA}};
    const std::string name = tag.back() == '/' ? tag.substr(0, tag.size() - 1) : tag;
    for (const auto& [scalar, kind] : kScalars)
        if (name == scalar) return ReadScalar(reader, tag, kind, out);
    if (name == "true" || name == "false") {
        out.kind = Value::BOOLEAN;
        out.text = name;
        // Accepts both <true/> and <true></true>; in the second form the very next tag has to be
        // the closing one.
        return tag.back() == '/' || reader.NextTag() == "/" + name;
    }
    if (tag == "array/" || tag == "dict/") {
        out.kind = name == "array" ? Value::ARRAY : Value::DICT;
        return true;
    }
    if (tag == "array") {
        out.kind = Value::ARRAY;
        for (std::string next = reader.NextTag(); next != "/array"; next = reader.NextTag()) {
            // An empty tag means the text ended or broke off before </array>; without this test
            // the loop would have no end to reach.
            if (next.empty()) return false;
            // The element is made in place and filled through a reference. The recursion grows the
            // element's own vectors and not this one, so the reference stays valid.
            out.array.emplace_back();
            if (!ReadValue(reader, next, depth + 1, out.array.back())) return false;
        }
        return true;
    }
    if (tag == "dict") {
        out.kind = Value::DICT;
        for (std::string next = reader.NextTag(); next != "/dict"; next = reader.NextTag()) {
            std::string key;
            // Members must come strictly as a key followed by a value; a value without its key
            // fails the whole document.
            if (next != "key" || !reader.TextUntil("key", key)) return false;
            const std::string valueTag = reader.NextTag();
            if (valueTag.empty()) return false;
            Value member;
            if (!ReadValue(reader, valueTag, depth + 1, member)) return false;
            // No lookup can name a key holding a NUL (keys are looked up by C
            // string): the member is left out, the rest of the document kept.
            if (key.find('\0') != std::string::npos) {
                NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "HuxPropertyList: a key holding a NUL is left out");
                continue;
            }
            out.dict.push_back(Value::Member{std::move(key), std::move(member)});
        }
        return true;
    }
    return false;
}

// Appends the value recursively to out, members and elements in their stored order. Keys and
// scalar text go through NuvEscapeMarkup, so characters with a meaning in XML don't break the
// document.
void WriteValue(const Value& value, std::string& out) {
    // Indexed by Value::Kind, so its order must follow the enumeration. The empty string holds
    // BOOLEAN's place; booleans, arrays and dictionaries are handled by their own cases and don't
    // reach the table.
    static const char* const kNames[] = {"string", "integer", "real", "", "date", "data"};
    switch (value.kind) {
        case Value::BOOLEAN:
            out += value.text == "true" ? "<true/>" : "<false/>";
            break;
        case Value::ARRAY:
            out += "<array>";
            for (const Value& item : value.array) WriteValue(item, out);
            out += "</array>";
            break;
        case Value::DICT:
            out += "<dict>";
            for (const auto& [key, item] : value.dict) {
                out += "<key>" + NuvEscapeMarkup(key) + "</key>";
                WriteValue(item, out);
            }
            out += "</dict>";
            break;
        default:
            out += std::string("<") + kNames[value.kind] + ">" + NuvEscapeMarkup(value.text) + "</" +
                   kNames[value.kind] + ">";
    }
}

}  // namespace

// A linear search that returns the first member with the key, so a repeated key's later members
// are reached only by walking dict. The pointer points into this Value and is good until its dict
// changes or it is destroyed.
const Value* Value::Find(const char* key) const {
    if (kind != DICT) return nullptr;
    for (const auto& [name, value] : dict)
        if (name == key) return &value;
    return nullptr;
}

std::string Value::GetString(const char* key) const {
    const Value* value = Find(key);
    return value && value->kind == STRING ? value->text : std::string();
}

// The sizes are compared first, which lets the loop below index both sorted lists with one
// counter. Member values compare through this same operator, so key order is disregarded at every
// level. For example {a:1, b:2} equals {b:2, a:1}, but {a:1, a:2} differs from {a:2, a:1}.
bool Value::operator==(const Value& other) const {
    if (kind != other.kind || text != other.text || array != other.array || dict.size() != other.dict.size())
        return false;
    // Entry by entry, in key order; a repeated key keeps its document order
    // among its namesakes (Find answers the first of them).
    const auto byKey = [](const std::vector<Member>& members) {
        std::vector<const Member*> sorted;
        sorted.reserve(members.size());
        for (const Member& member : members) sorted.push_back(&member);
        // The sort has to be stable: an ordinary sort could swap members with the same key and
        // make two equal dictionaries differ. Pointers are sorted, so no member is copied.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Member* a, const Member* b) { return a->key < b->key; });
        return sorted;
    };
    const std::vector<const Member*> mine = byKey(dict);
    const std::vector<const Member*> theirs = byKey(other.dict);
    for (size_t i = 0; i < mine.size(); ++i)
        if (mine[i]->key != theirs[i]->key || mine[i]->value != theirs[i]->value) return false;
    return true;
}

namespace {

// The binary form ("bplist00"): a trailer at the end gives the size of the
// offsets and of the object references, the number of objects, the top
// object and where the offset table starts; each object begins with a marker
// byte (kind in the high four bits, a count or size in the low four). Every
// offset and reference is checked against the document; a reference back to
// an object being read (a cycle) is refused, as is a document whose shared
// objects would unfold to more than kMaxBinaryValues values or
// kMaxBinaryTextBytes of text.
class BinaryReader {
public:
    explicit BinaryReader(const std::string& bytes) : m_bytes(bytes) {}

    // Validates the trailer before any object is touched; the later range checks rely on the
    // limits set here. One reader serves one document, since the budget counters start at zero
    // only at construction.
    bool Read(Value& out) {
        constexpr size_t kHeader = 8, kTrailer = 32;
        // Header, trailer and at least one byte between them: anything under 41 bytes is refused,
        // which also keeps the subtraction below from wrapping.
        if (m_bytes.size() < kHeader + kTrailer + 1 || m_bytes.compare(0, 8, "bplist00") != 0) return false;
        const size_t trailer = m_bytes.size() - kTrailer;
        m_offsetSize = Byte(trailer + 6);
        m_refSize = Byte(trailer + 7);
        uint64_t objects = 0, top = 0, table = 0;
        if (!Number(trailer + 8, 8, objects) || !Number(trailer + 16, 8, top) ||
            !Number(trailer + 24, 8, table))
            return false;
        // The object count is compared by division because objects * m_offsetSize could overflow.
        // With 100 bytes the trailer starts at 68; a table at 60 with one-byte offsets has room
        // for 8 objects at most.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || objects == 0 ||
            top >= objects || table < kHeader || table > trailer ||
            objects > (trailer - table) / m_offsetSize)
            return false;
        m_objects = objects;
        m_table = table;
        // One flag per object; the check above has already bounded the count by the size of the
        // document.
        m_reading.assign(size_t(objects), false);
        return Object(top, 1, out);
    }

private:
    static constexpr size_t kMaxBinaryValues = 64 * 1024;
    // Four times the document limit, so 2 MiB of text after conversion, dictionary keys included.
    static constexpr size_t kMaxBinaryTextBytes = 4 * kMaxDocumentBytes;

    uint8_t Byte(size_t at) const { return uint8_t(m_bytes[at]); }
    // A big-endian unsigned number of size bytes at at, within the objects.
    bool Number(size_t at, size_t size, uint64_t& value) const {
        // The size is compared with the bytes that remain and not added to the position, so a huge
        // position cannot wrap round and pass.
        if (size > 8 || at > m_bytes.size() || size > m_bytes.size() - at) return false;
        value = 0;
        for (size_t i = 0; i < size; ++i) value = (value << 8) | Byte(at + i);
        return true;
    }
    // The offset of object index (the objects lie before the offset table).
    bool OffsetOf(uint64_t index, size_t& at) const {
        uint64_t offset = 0;
        // The index is tested first: only below m_objects is the table position known to lie
        // within the table. An offset into the eight header bytes or into the table itself is
        // refused.
        if (index >= m_objects || !Number(size_t(m_table + index * m_offsetSize), m_offsetSize, offset) ||
            offset < 8 || offset >= m_table)
            return false;
        at = size_t(offset);
        return true;
    }
    // The count in the marker's low bits, or (0xF) the integer object after it;
    // at moves past the count.
    bool Count(uint8_t marker, size_t& at, uint64_t& count) const {
        // For example, marker 0x5F followed by 0x10 0x14 is a string of 20 characters, and at
        // moves on by two bytes. The size byte must be an integer marker of at most eight bytes.
        count = marker & 0x0F;
        if (count != 0x0F) return true;
        if (at >= m_table) return false;
        const uint8_t next = Byte(at);
        if ((next & 0xF0) != 0x10 || (next & 0x0F) > 3) return false;
        const size_t size = size_t(1) << (next & 0x0F);
        // Number checks only against the end of the document; the Fits test that callers make
        // afterwards keeps the position and the contents before the offset table.
        if (!Number(at + 1, size, count)) return false;
        at += 1 + size;
        return true;
    }
    // Room for length bytes at at, before the offset table.
    bool Fits(size_t at, uint64_t length) const { return at <= m_table && length <= m_table - at; }
    // Charges one value and its text to the document's budget. An object reached through several
    // references is read and charged anew each time, so a small file whose arrays refer many times
    // to one another stops at the limit instead of filling memory.
    bool Spend(size_t text) {
        m_text += text;
        return ++m_values <= kMaxBinaryValues && m_text <= kMaxBinaryTextBytes;
    }

    bool Object(uint64_t index, int depth, Value& out);
    bool Scalar(uint8_t marker, size_t at, Value& out);

    const std::string& m_bytes;
    size_t m_offsetSize = 0, m_refSize = 0;
    uint64_t m_objects = 0, m_table = 0;
    // A flag is set only while its container is open, so an object may be used twice side by side
    // but may not contain itself.
    std::vector<bool> m_reading;  // objects on the path being read
    size_t m_values = 0, m_text = 0;
};

// Writes one code point in one to four bytes: 0xE9 becomes C3 A9. The caller has already replaced
// lone surrogates, which have no UTF-8 form.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Three bytes become four digits; a short last group is filled with zero bits and '='. The single
// byte 0x4D gives "TQ==", and empty input gives an empty string.
std::string Base64(const std::string& data) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(data[i])) << 16;
        if (i + 1 < data.size()) n |= uint32_t(uint8_t(data[i + 1])) << 8;
        if (i + 2 < data.size()) n |= uint32_t(uint8_t(data[i + 2]));
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < data.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// Seconds since 2001-01-01 as the XML form writes a date (UTC, whole seconds).
std::string DateText(double seconds) {
    // The bound is checked before the conversion to int64_t, which is undefined for values out of
    // range. The empty result is the failure signal Scalar tests for.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13) return std::string();
    int64_t total = int64_t(std::floor(seconds)) + 978307200;  // 1970 to 2001
    // Division rounds toward zero, so negative totals are shifted to round down. A total of -1
    // gives day -1 with 86399 seconds left, which is 23:59:59 on the last day of 1969.
    int64_t days = total >= 0 ? total / 86400 : (total - 86399) / 86400;
    const int64_t rest = total - days * 86400;
    // Civil date of a day count from 1970 (the proleptic Gregorian calendar).
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year that began the year before, hence the
    // added one.
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Room for six of the widest 64-bit numbers (20 characters with the sign)
    // and the separators: the bound above keeps the year to six digits, but
    // the buffer does not lean on it.
    char text[6 * 20 + 8];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", (long long)year,
                  (long long)month, (long long)day, (long long)(rest / 3600), (long long)(rest / 60 % 60),
                  (long long)(rest % 60));
    return text;
}

// Seventeen significant digits are enough to get the same double back when the text is parsed; the
// price is that 0.1 reads 0.10000000000000001.
std::string RealText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Turns one non-container object into the text the XML form would hold; at is the position just
// after the marker. Each case checks its length before it reads contents and charges its text with
// Spend, so a false result means either a malformed object or a spent budget.
bool BinaryReader::Scalar(uint8_t marker, size_t at, Value& out) {
    const uint8_t low = marker & 0x0F;
    switch (marker >> 4) {
        case 0x0:
            if (low != 0x08 && low != 0x09) return false;  // null and fill have no XML form
            out.kind = Value::BOOLEAN;
            out.text = low == 0x09 ? "true" : "false";
            return Spend(0);
        case 0x1: {
            if (low > 3) return false;  // 128-bit integers are not read
            const size_t size = size_t(1) << low;
            uint64_t raw = 0;
            if (!Fits(at, size) || !Number(at, size, raw)) return false;
            // Eight bytes are signed; fewer are unsigned.
            out.kind = Value::INTEGER;
            // One byte 0xFF reads as 255, while eight bytes of 0xFF read as -1.
            out.text = size == 8 ? std::to_string(int64_t(raw)) : std::to_string(raw);
            return Spend(out.text.size());
        }
        case 0x2: {
            uint64_t raw = 0;
            if ((low != 2 && low != 3) || !Fits(at, size_t(1) << low) || !Number(at, size_t(1) << low, raw))
                return false;
            double value = 0.0;
            if (low == 2) {
                const uint32_t bits = uint32_t(raw);
                float single = 0.0f;
                // The bits are copied because the number was assembled as an integer; a cast would
                // convert its value instead of reinterpreting it.
                std::memcpy(&single, &bits, sizeof single);
                value = single;
            } else {
                std::memcpy(&value, &raw, sizeof value);
            }
            out.kind = Value::REAL;
            out.text = RealText(value);
            return Spend(out.text.size());
        }
        case 0x3: {
            uint64_t raw = 0;
            if (marker != 0x33 || !Fits(at, 8) || !Number(at, 8, raw)) return false;
            double seconds = 0.0;
            std::memcpy(&seconds, &raw, sizeof seconds);
            out.kind = Value::DATE;
            out.text = DateText(seconds);
            return !out.text.empty() && Spend(out.text.size());
        }
        case 0x4: {
            uint64_t count = 0;
            if (!Count(marker, at, count) || !Fits(at, count)) return false;
            out.kind = Value::DATA;
            out.text = Base64(m_bytes.substr(at, size_t(count)));
            return Spend(out.text.size());
        }
        case 0x5: {
            uint64_t count = 0;
            if (!Count(marker, at, count) || !Fits(at, count)) return false;
            out.kind = Value::STRING;
            out.text = m_bytes.substr(at, size_t(count));
            for (char c : out.text)
                if (uint8_t(c) >= 0x80) return false;  // ASCII only in this form
            return Spend(out.text.size());
        }
        case 0x6: {
            uint64_t count = 0;
            // The count is in 16-bit units. Comparing it with m_table first keeps count * 2 from
            // overflowing before Fits sees it.
            if (!Count(marker, at, count) || count > m_table || !Fits(at, count * 2)) return false;
            out.kind = Value::STRING;
            for (uint64_t i = 0; i < count; ++i) {
                uint32_t unit = uint32_t(Byte(at + 2 * i)) << 8 | Byte(at + 2 * i + 1);
                if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
                    const uint32_t next = uint32_t(Byte(at + 2 * i + 2)) << 8 | Byte(at + 2 * i + 3);
                    if (next >= 0xDC00 && next < 0xE000) {
                        // A surrogate pair joins into one code point and uses up two units, hence
                        // the extra increment. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                        ++i;
                    }
                }
                // A surrogate left alone is no character.
                AppendUtf8(out.text, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
            }
            return Spend(out.text.size());
        }
        default:
            return false;  // identifiers and sets have no XML form
    }
}

// Resolves a reference to its object and reads it, descending into arrays and dictionaries.
// Scalars go straight to Scalar and need no reading flag, since they refer to nothing. The depth
// limit applies as in ReadValue, so both forms accept the same nesting.
bool BinaryReader::Object(uint64_t index, int depth, Value& out) {
    size_t at = 0;
    if (depth > kMaxDepth || !OffsetOf(index, at) || m_reading[size_t(index)]) return false;
    const uint8_t marker = Byte(at++);
    const uint8_t kind = marker >> 4;
    if (kind != 0xA && kind != 0xD) return Scalar(marker, at, out);
    uint64_t count = 0;
    const uint64_t refs = kind == 0xD ? 2 : 1;
    // Limiting count first keeps the product from overflowing. Fits then covers the whole
    // reference list, so the loops below read references without further checks against the table.
    if (!Count(marker, at, count) || count > m_table || !Fits(at, count * refs * m_refSize)) return false;
    if (!Spend(0)) return false;
    m_reading[size_t(index)] = true;
    const auto ref = [&](uint64_t i, uint64_t& target) {
        return Number(at + size_t(i) * m_refSize, m_refSize, target);
    };
    bool ok = true;
    if (kind == 0xA) {
        out.kind = Value::ARRAY;
        for (uint64_t i = 0; ok && i < count; ++i) {
            uint64_t target = 0;
            out.array.emplace_back();
            ok = ref(i, target) && Object(target, depth + 1, out.array.back());
        }
    } else {
        out.kind = Value::DICT;
        for (uint64_t i = 0; ok && i < count; ++i) {
            uint64_t keyRef = 0, valueRef = 0;
            Value key, member;
            // A dictionary stores all its key references first and then all its value references,
            // so entry i has its value at count + i. With two entries the order is key 0, key 1,
            // value 0, value 1. A key that isn't a string fails the document.
            ok = ref(i, keyRef) && ref(count + i, valueRef) && Object(keyRef, depth + 1, key) &&
                 key.kind == Value::STRING && Object(valueRef, depth + 1, member);
            // As in the XML form: a key holding a NUL is left out.
            if (ok && key.text.find('\0') == std::string::npos)
                out.dict.push_back(Value::Member{std::move(key.text), std::move(member)});
        }
    }
    // Cleared once the container is finished, so that a sibling may refer to the same object
    // again.
    m_reading[size_t(index)] = false;
    return ok;
}

}  // namespace

// The size limit comes before any reading, and out is reset first, so a caller that reuses a Value
// doesn't see old contents after a failure.
bool Parse(const std::string& bytes, Value& out) {
    out = Value();
    if (bytes.size() > kMaxDocumentBytes) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "HuxPropertyList: a document of %zu bytes is over the limit",
               bytes.size());
        return false;
    }
    // Only the "bplist" prefix is tested here; the version digits are left to Read, so another
    // version fails as binary and is not tried as XML.
    if (bytes.compare(0, 6, "bplist") == 0) {
        Value value;
        if (!BinaryReader(bytes).Read(value)) {
            NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN,
                   "HuxPropertyList: a binary property list that does not read");
            return false;
        }
        out = std::move(value);
        return true;
    }
    Reader reader(bytes);
    if (reader.NextTag() != "plist") return false;
    const std::string tag = reader.NextTag();
    Value value;
    // The root may be of any kind, but exactly one value may stand between the plist tags; a
    // second one turns up where /plist is expected. What follows the closing tag is not looked at.
    if (tag.empty() || !ReadValue(reader, tag, 1, value) || reader.NextTag() != "/plist") return false;
    out = std::move(value);
    return true;
}

// Always writes XML, also for a Value that came from the binary form, whose scalars already hold
// the text this form needs.
std::string Write(const Value& value) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    WriteValue(value, out);
    out += "</plist>\n";
    return out;
}

}  // namespace HuxPropertyList
