#include "NuvDataTree.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "NuvStream.h"

NuvDataTree& NuvDataTree::Invalid() {
    static NuvDataTree s_invalid;
    return s_invalid;
}

NuvDataTree::NuvDataTree() : m_kind(KIND_NONE) {}

NuvDataTree::NuvDataTree(const NuvString& name) : m_name(name), m_kind(KIND_NONE) {}

NuvDataTree::NuvDataTree(const NuvDataTree& other)
    : m_name(other.m_name), m_value(other.m_value), m_kind(other.m_kind), m_children(other.m_children) {}

NuvDataTree::NuvDataTree(NuvDataTree&& other) noexcept
    : m_name(std::move(other.m_name)),
      m_value(std::move(other.m_value)),
      m_kind(other.m_kind),
      m_children(std::move(other.m_children)) {}

NuvDataTree& NuvDataTree::operator=(NuvDataTree&& other) noexcept {
    if (this == &other || !IsValid()) return *this;
    if (!other.IsValid())  // the shared node is never emptied by a move
        return *this = static_cast<const NuvDataTree&>(other);
    m_name = std::move(other.m_name);
    m_value = std::move(other.m_value);
    m_kind = other.m_kind;
    m_children = std::move(other.m_children);
    return *this;
}

NuvDataTree& NuvDataTree::operator=(const NuvDataTree& other) {
    if (this == &other || !IsValid()) return *this;
    NuvString name = other.m_name;
    Assign(other);
    m_name = name;
    return *this;
}

NuvDataTree::~NuvDataTree() {}

bool NuvDataTree::IsValid() const {
    return this != &Invalid();
}

NuvDataTree& NuvDataTree::FindChild(const NuvString& name) {
    for (NuvDataTree& child : m_children) {
        if (child.m_name == name) return child;
    }
    return Invalid();
}

const NuvDataTree& NuvDataTree::FindChild(const NuvString& name) const {
    return const_cast<NuvDataTree*>(this)->FindChild(name);
}

NuvDataTree& NuvDataTree::GetOrAddChild(const NuvString& name) {
    NuvDataTree& found = FindChild(name);
    if (found.IsValid()) return found;
    return AddChild(name);
}

NuvDataTree& NuvDataTree::AddChild(const NuvString& name) {
    if (!IsValid()) return *this;
    m_kind = KIND_OBJECT;
    m_children.push_back(NuvDataTree(name));
    return m_children.back();
}

NuvDataTree& NuvDataTree::AddArrayElement() {
    if (!IsValid()) return *this;
    m_kind = KIND_ARRAY;
    m_children.emplace_back();
    return m_children.back();
}

NuvDataTree& NuvDataTree::GetChild(size_t index) {
    if (index >= m_children.size()) return Invalid();
    return m_children[index];
}

const NuvDataTree& NuvDataTree::GetChild(size_t index) const {
    return const_cast<NuvDataTree*>(this)->GetChild(index);
}

void NuvDataTree::ReserveChildren(size_t count) {
    if (IsValid()) m_children.reserve(count);
}

NuvDataTree& NuvDataTree::Assign(const NuvDataTree& other) {
    if (this == &other || !IsValid()) return *this;
    // Copy first: other may live inside this node's own subtree.
    std::vector<NuvDataTree> children = other.m_children;
    m_kind = other.m_kind;
    m_value = other.m_value;
    m_children.swap(children);
    return *this;
}

NuvDataTree& NuvDataTree::SetValue(const NuvString& value) {
    if (!IsValid()) return *this;
    m_value = value;
    m_kind = KIND_VALUE;
    return *this;
}

NuvDataTree& NuvDataTree::SetValue(const char* value) {
    return SetValue(NuvString(value));
}

NuvDataTree& NuvDataTree::SetInt(int value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d", value);
    return SetValue(text);
}

NuvDataTree& NuvDataTree::SetInt64(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%lli", (long long)value);
    return SetValue(text);
}

bool NuvDataTree::GetString(NuvString& out) const {
    if (!IsValid() || m_kind != KIND_VALUE) return false;
    out = m_value;
    return true;
}

bool NuvDataTree::GetInt(int& out) const {
    if (!IsValid() || m_kind != KIND_VALUE) return false;
    return NuvString::ToInt(m_value, out);
}

bool NuvDataTree::GetInt64(int64_t& out) const {
    if (!IsValid() || m_kind != KIND_VALUE) return false;
    return NuvString::ToInt64(m_value, out);
}

bool NuvDataTree::GetBool(bool& out) const {
    if (!IsValid() || m_kind != KIND_VALUE) return false;
    return NuvString::ToBool(m_value, out);
}

// ---------------------------------------------------------------------------
// JSON writer

namespace {

void WriteArray(NuvString& out, const NuvDataTree& node);

void WriteObject(NuvString& out, const NuvDataTree& node) {
    out += '{';
    for (size_t i = 0; i < node.GetChildCount(); ++i) {
        const NuvDataTree& child = node.GetChild(i);
        if (i > 0) out += ',';
        NuvDataTree::AppendQuoted(out, child.GetName());
        out += ':';
        if (child.GetKind() == NuvDataTree::KIND_OBJECT)
            WriteObject(out, child);
        else if (child.GetKind() == NuvDataTree::KIND_ARRAY)
            WriteArray(out, child);
        else
            NuvDataTree::AppendQuoted(out, child.GetValue());
    }
    out += '}';
}

void WriteArray(NuvString& out, const NuvDataTree& node) {
    out += '[';
    for (size_t i = 0; i < node.GetChildCount(); ++i) {
        const NuvDataTree& child = node.GetChild(i);
        if (i > 0) out += ',';
        if (child.GetKind() == NuvDataTree::KIND_OBJECT)
            WriteObject(out, child);
        else
            NuvDataTree::AppendQuoted(out, child.GetValue());
    }
    out += ']';
}

}  // namespace

void NuvDataTree::AppendQuoted(NuvString& out, const NuvString& text) {
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = (unsigned char)text[i];
        switch (c) {
            case '\b':
                out.append("\\b", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    int n = std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                    out.append(escaped, (size_t)n);
                } else {
                    out += (char)c;
                }
                break;
        }
    }
    out += '"';
}

bool NuvDataTree::WriteJSON(NuvStream* stream) const {
    if (stream == nullptr) return false;
    NuvString text;
    WriteObject(text, *this);
    return stream->Write(text.data(), text.size()) == text.size();
}

// ---------------------------------------------------------------------------
// Listener

NuvDataTreeListener::NuvDataTreeListener(int heap) : m_heap(heap) {}

NuvDataTreeListener::~NuvDataTreeListener() {}

bool NuvDataTreeListener::Parse(ParseFunction parse, NuvStream* stream) {
    CloseAll();
    if (parse) parse(stream, this, m_heap);
    CloseAll();
    return true;
}

bool NuvDataTreeListener::Parse(ParseProcedure parse, NuvStream* stream) {
    CloseAll();
    if (parse) parse(stream, this, m_heap);
    CloseAll();
    return true;
}

namespace {
bool IsRootName(const NuvString& name) {
    return name.size() == 4 && std::memcmp(name.data(), "ROOT", 4) == 0;
}

int IndexText(char (&digits)[24], size_t index) {
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = char('0' + index % 10);
        index /= 10;
    } while (index > 0);
    for (int i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    return n;
}

// Whether name is the decimal text of index.
bool IsIndexName(const NuvString& name, size_t index) {
    if (name.empty() || name[0] < '0' || name[0] > '9') return false;
    char digits[24];
    int n = IndexText(digits, index);
    return name.size() == (size_t)n && std::memcmp(name.data(), digits, (size_t)n) == 0;
}
}  // namespace

size_t NuvDataTreeListener::AddText(const char* text, size_t length) {
    const size_t at = m_texts.size();
    m_texts.append(text, length);
    return at;
}

bool NuvDataTreeListener::RecordNamed(const Record& record, const NuvString& name) const {
    return record.nameLength == name.size() &&
           std::memcmp(m_texts.data() + record.nameAt, name.data(), name.size()) == 0;
}

void NuvDataTreeListener::Reopen(NuvDataTree* topLevel, size_t record) {
    Open open{topLevel, record, m_records.size(), true};
    std::vector<NuvDataTree> children;
    children.swap(topLevel ? topLevel->m_children : m_records[record].children);
    for (size_t i = 0; i < children.size(); ++i) {
        NuvDataTree& child = children[i];
        open.indexNames = open.indexNames && IsIndexName(child.m_name, i);
        Record r{AddText(child.m_name.data(), child.m_name.size()),
                 child.m_name.size(),
                 AddText(child.m_value.data(), child.m_value.size()),
                 child.m_value.size(),
                 child.m_kind,
                 {}};
        r.children.swap(child.m_children);
        m_records.push_back(std::move(r));
    }
    m_open.push_back(open);
}

void NuvDataTreeListener::Close() {
    const Open open = m_open.back();
    m_open.pop_back();
    const size_t count = m_records.size() - open.childrenStart;
    if (count > 0) {
        std::vector<NuvDataTree> children(count);
        for (size_t i = 0; i < count; ++i) {
            Record& r = m_records[open.childrenStart + i];
            NuvDataTree& child = children[i];
            child.m_name.assign(m_texts.data() + r.nameAt, r.nameLength);
            if (r.valueLength > 0) child.m_value.assign(m_texts.data() + r.valueAt, r.valueLength);
            child.m_kind = r.kind;
            child.m_children.swap(r.children);
        }
        m_records.resize(open.childrenStart);
        (open.topLevel ? open.topLevel->m_children : m_records[open.record].children).swap(children);
    }
    if (m_open.empty()) m_texts.clear();
}

void NuvDataTreeListener::CloseAll() {
    while (!m_open.empty()) Close();
    m_dropped = 0;
}

void NuvDataTreeListener::OnStartElement(const NuvString& name, const NuvParseAttributeList&) {
    if (IsRootName(name)) return;
    if (m_dropped > 0 || (int)m_open.size() >= kMaxDepth) {
        ++m_dropped;
        return;
    }
    // An array element is named by the number of children its parent has.
    const NuvString* childName = &name;
    const bool byIndex = name.empty();
    auto nameByIndex = [&](size_t count) {
        char digits[24];
        m_indexName.assign(digits, (size_t)IndexText(digits, count));
        childName = &m_indexName;
    };

    if (m_open.empty()) {
        // A top-level node lives in the root at once.
        if (byIndex) nameByIndex(GetChildCount());
        NuvDataTree& found = FindChild(*childName);
        if (found.IsValid()) {
            Reopen(&found, 0);
        } else {
            NuvDataTree& child = AddChild(*childName);
            m_open.push_back(Open{&child, 0, m_records.size(), true});
        }
        return;
    }

    Open& parent = m_open.back();
    const size_t count = m_records.size() - parent.childrenStart;
    if (byIndex && parent.indexNames) {
        // The next index is no child's name yet: its digits go straight to the texts.
        char digits[24];
        const size_t length = (size_t)IndexText(digits, count);
        AddRecord(parent, AddText(digits, length), length);
        return;
    }
    if (byIndex) nameByIndex(count);
    for (size_t i = parent.childrenStart; i < m_records.size(); ++i) {
        if (RecordNamed(m_records[i], *childName)) {
            Reopen(nullptr, i);
            return;
        }
    }
    parent.indexNames = parent.indexNames && (byIndex || IsIndexName(*childName, count));
    AddRecord(parent, AddText(childName->data(), childName->size()), childName->size());
}

void NuvDataTreeListener::AddRecord(Open& parent, size_t nameAt, size_t nameLength) {
    if (parent.topLevel)
        parent.topLevel->m_kind = KIND_OBJECT;
    else
        m_records[parent.record].kind = KIND_OBJECT;
    m_records.push_back(Record{nameAt, nameLength, 0, 0, KIND_NONE, {}});
    m_open.push_back(Open{nullptr, m_records.size() - 1, m_records.size(), true});
}

void NuvDataTreeListener::OnEndElement(const NuvString& name) {
    if (IsRootName(name)) return;
    if (m_dropped > 0) {
        --m_dropped;
        return;
    }
    if (!m_open.empty()) Close();
}

void NuvDataTreeListener::OnText(const NuvString& text) {
    if (m_dropped > 0) return;
    if (m_open.empty() || m_open.back().topLevel) {
        NuvDataTree& node = m_open.empty() ? *this : *m_open.back().topLevel;
        node.m_value.append(text);
        node.m_kind = KIND_VALUE;
        return;
    }
    Record& record = m_records[m_open.back().record];
    if (record.valueLength > 0 && record.valueAt + record.valueLength != m_texts.size()) {
        // Joined with an earlier text that is no longer last: move it to the end.
        std::string earlier(m_texts, record.valueAt, record.valueLength);
        record.valueAt = AddText(earlier.data(), earlier.size());
    } else if (record.valueLength == 0) {
        record.valueAt = m_texts.size();
    }
    m_texts.append(text.data(), text.size());
    record.valueLength += text.size();
    record.kind = KIND_VALUE;
}
