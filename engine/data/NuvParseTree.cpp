#include "NuvParseTree.h"

#include <cstring>

#include "NuvLog.h"
#include "NuvMem.h"
#include "NuvXMLFlexParser.h"

NuvParseTreeNode::NuvParseTreeNode(const NuvString& name, const NuvParseAttributeList& attributes,
                                   NuvParseTreeNode* parent, int heap)
    : m_name(name), m_text(16, heap), m_attributes(attributes), m_parent(parent) {
    const char zero = 0;
    m_text.Write(&zero, 1);
}

NuvParseTreeNode::~NuvParseTreeNode() {
    for (NuvParseTreeNode* child : m_children) delete child;
}

NuvParseTreeNode* NuvParseTreeNode::FindChild(const NuvString& name) const {
    return FindChild(name.c_str());
}

NuvParseTreeNode* NuvParseTreeNode::FindChild(const char* name) const {
    if (!name) return nullptr;
    for (NuvParseTreeNode* child : m_children)
        if (std::strcmp(child->m_name.c_str(), name) == 0) return child;
    return nullptr;
}

const char* NuvParseTreeNode::GetAttribute(const char* name) const {
    if (!name) return nullptr;
    for (const NuvParseAttribute& attribute : m_attributes)
        if (std::strcmp(attribute.first.c_str(), name) == 0) return attribute.second.c_str();
    return nullptr;
}

NuvString NuvParseTreeNode::GetAttributeString(const char* name) const {
    const char* value = GetAttribute(name);
    return NuvString(value ? value : "");
}

int NuvParseTreeNode::GetAttributeInt(const char* name) const {
    const char* value = GetAttribute(name);
    int result = 0;
    if (!value || !NuvString::ToInt(NuvString(value), result)) return 0;
    return result;
}

float NuvParseTreeNode::GetAttributeFloat(const char* name) const {
    const char* value = GetAttribute(name);
    float result = 0.0f;
    if (!value || !NuvString::ToFloat(NuvString(value), result)) return 0.0f;
    return result;
}

const char* NuvParseTreeNode::GetText() const {
    const uint8_t* data = m_text.GetBuffer();
    return data ? reinterpret_cast<const char*>(data) : "";
}

int NuvParseTreeNode::GetTextLength() const {
    size_t length = m_text.GetLength();
    return length > 0 ? (int)std::strlen(GetText()) : 0;
}

void NuvParseTreeNode::SetText(const char* text, int length) {
    m_text.Clear();
    if (length > 0) m_text.Write(text, (size_t)length);
    const char zero = 0;
    m_text.Write(&zero, 1);
}

NuvParseTreeNode* NuvParseTreeNode::GetChild(int index) const {
    if (index < 0 || index >= (int)m_children.size()) return nullptr;
    return m_children[(size_t)index];
}

NuvParseTree::NuvParseTree(int heap)
    : m_root(nullptr), m_heap(heap == -1 ? NuvMemGetHeapOfPointerOrCurrent(this) : heap) {}

NuvParseTree::~NuvParseTree() {
    ClearTree();
}

void NuvParseTree::ClearTree() {
    delete m_root;
    m_root = nullptr;
    for (NuvParseTreeNode* node : m_detached) delete node;
    m_detached.clear();
    m_open.clear();
}

void NuvParseTree::OnStartElement(const NuvString& name, const NuvParseAttributeList& attributes) {
    NuvParseTreeNode* parent = m_open.empty() ? m_root : m_open.back();
    NuvParseTreeNode* node = new NuvParseTreeNode(name, attributes, parent, m_heap);
    if (!m_open.empty())
        m_open.back()->AddChild(node);
    else if (!m_root)
        m_root = node;
    else
        m_detached.push_back(node);  // a second top-level element
    m_open.push_back(node);
}

void NuvParseTree::OnEndElement(const NuvString& /*name*/) {
    if (!m_open.empty()) m_open.pop_back();
}

void NuvParseTree::OnText(const NuvString& text) {
    if (m_open.empty()) return;
    const char* begin = text.c_str();
    const char* end = begin + text.length();
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (begin < end && isSpace(*begin)) ++begin;
    while (end > begin && isSpace(end[-1])) --end;
    m_open.back()->SetText(begin, (int)(end - begin));
}

NuvParseTreeNode* NuvParseTree::ReadDocument(NuvStream* stream, int heap) {
    ClearTree();
    NuvXMLFlexParser::Parse(stream, this, heap);
    NuvParseTreeNode* root = GetRoot();
    if (!root || root->GetName().empty()) return nullptr;
    if (NuvParseTreeNode* open = GetUnclosedNode()) {
        // A truncated document: refuse it rather than read half of it.
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "XML document ends inside element '%s'.",
               open->GetName().c_str());
        return nullptr;
    }
    return root;
}
