#include "HuxPropertyList.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "NuvLog.h"
#include "NuvString.h"

namespace HuxPropertyList {

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    // The next tag's name ("dict", "/dict", "string/" for an empty one), or ""
    // at the end or on a malformed document. Comments, the declaration and
    // the document type are skipped.
    std::string NextTag() {
        for (;;) {
            const size_t open = m_text.find('<', m_pos);
            if (open == std::string::npos) return std::string();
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
            const bool empty = !tag.empty() && tag.back() == '/';
            if (empty) tag.pop_back();
            tag = tag.substr(0, tag.find_first_of(" \t\r\n"));
            return empty ? tag + "/" : tag;
        }
    }
    // The text up to the closing tag of name, entities decoded.
    bool TextUntil(const std::string& name, std::string& out) {
        const std::string closing = "</" + name + ">";
        const size_t end = m_text.find(closing, m_pos);
        if (end == std::string::npos) return false;
        out = Decode(m_text.substr(m_pos, end - m_pos));
        m_pos = end + closing.size();
        return true;
    }

private:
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
                        i += std::strlen(entity) - 1;
                        replaced = true;
                        break;
                    }
            if (!replaced) out += text[i];
        }
        return out;
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

bool ReadValue(Reader& reader, const std::string& tag, int depth, Value& out);

bool ReadScalar(Reader& reader, const std::string& tag, Value::Kind kind, Value& out) {
    out.kind = kind;
    if (!tag.empty() && tag.back() == '/') return true;
    return reader.TextUntil(tag, out.text);
}

bool ReadValue(Reader& reader, const std::string& tag, int depth, Value& out) {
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
        return tag.back() == '/' || reader.NextTag() == "/" + name;
    }
    if (tag == "array/" || tag == "dict/") {
        out.kind = name == "array" ? Value::ARRAY : Value::DICT;
        return true;
    }
    if (tag == "array") {
        out.kind = Value::ARRAY;
        for (std::string next = reader.NextTag(); next != "/array"; next = reader.NextTag()) {
            if (next.empty()) return false;
            out.array.emplace_back();
            if (!ReadValue(reader, next, depth + 1, out.array.back())) return false;
        }
        return true;
    }
    if (tag == "dict") {
        out.kind = Value::DICT;
        for (std::string next = reader.NextTag(); next != "/dict"; next = reader.NextTag()) {
            std::string key;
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

void WriteValue(const Value& value, std::string& out) {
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

bool Value::operator==(const Value& other) const {
    if (kind != other.kind || text != other.text || array != other.array || dict.size() != other.dict.size())
        return false;
    // Entry by entry, in key order; a repeated key keeps its document order
    // among its namesakes (Find answers the first of them).
    const auto byKey = [](const std::vector<Member>& members) {
        std::vector<const Member*> sorted;
        sorted.reserve(members.size());
        for (const Member& member : members) sorted.push_back(&member);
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

bool Parse(const std::string& bytes, Value& out) {
    out = Value();
    if (bytes.compare(0, 6, "bplist") == 0) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "HuxPropertyList: binary property lists are not read");
        return false;
    }
    if (bytes.size() > kMaxDocumentBytes) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_WARN, "HuxPropertyList: a document of %zu bytes is over the limit",
               bytes.size());
        return false;
    }
    Reader reader(bytes);
    if (reader.NextTag() != "plist") return false;
    const std::string tag = reader.NextTag();
    Value value;
    if (tag.empty() || !ReadValue(reader, tag, 1, value) || reader.NextTag() != "/plist") return false;
    out = std::move(value);
    return true;
}

std::string Write(const Value& value) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    WriteValue(value, out);
    out += "</plist>\n";
    return out;
}

}  // namespace HuxPropertyList
