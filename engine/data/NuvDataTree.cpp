#include "NuvDataTree.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "NuvStream.h"

NuvDataTree& NuvDataTree::Invalid() {
    static NuvDataTree s_invalid;
    return s_invalid;
}

NuvDataTree::NuvDataTree() : m_kind(KIND_NONE) {}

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
    m_children.emplace_back();
    m_children.back().m_name = name;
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
    m_path.clear();
    m_nodes.clear();
    if (parse) parse(stream, this, m_heap);
    return true;
}

bool NuvDataTreeListener::Parse(ParseProcedure parse, NuvStream* stream) {
    m_path.clear();
    m_nodes.clear();
    if (parse) parse(stream, this, m_heap);
    return true;
}

NuvDataTree& NuvDataTreeListener::CurrentNode() {
    if (m_nodes.empty()) return *this;
    return *m_nodes.back();
}

void NuvDataTreeListener::OnStartElement(const NuvString& name, const NuvParseAttributeList&) {
    if (name == "ROOT") return;
    NuvDataTree& current = CurrentNode();
    NuvString childName = name;
    if (childName.empty()) childName = NuvString::FromInt((int)current.GetChildCount());
    NuvDataTree* child = &current.FindChild(childName);
    if (!child->IsValid()) child = &current.AddChild(childName);
    m_path.push_back(childName);
    m_nodes.push_back(child);
}

void NuvDataTreeListener::OnEndElement(const NuvString& name) {
    if (name == "ROOT") return;
    if (!m_path.empty()) {
        m_path.pop_back();
        m_nodes.pop_back();
    }
}

void NuvDataTreeListener::OnText(const NuvString& text) {
    NuvDataTree& current = CurrentNode();
    NuvString value = current.GetValue();
    value.append(text);
    current.SetValue(value);
}
