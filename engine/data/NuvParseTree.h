#pragma once

#include <vector>

#include "NuvParseListener.h"
#include "NuvStreamMemory.h"
#include "NuvString.h"

// One element of a parsed document.
class NuvParseTreeNode {
public:
    NuvParseTreeNode(const NuvString& name, const NuvParseAttributeList& attributes, NuvParseTreeNode* parent,
                     int heap);
    ~NuvParseTreeNode();

    NuvParseTreeNode* FindChild(const NuvString& name) const;
    NuvParseTreeNode* FindChild(const char* name) const;
    const char* GetAttribute(const char* name) const;
    NuvString GetAttributeString(const char* name) const;
    int GetAttributeInt(const char* name) const;
    float GetAttributeFloat(const char* name) const;

    const NuvString& GetName() const { return m_name; }
    // The element's trimmed text, zero-terminated.
    const char* GetText() const;
    int GetTextLength() const;
    NuvStreamMemory& GetTextStream() { return m_text; }
    void SetText(const char* text, int length);
    const NuvParseAttributeList& GetAttributes() const { return m_attributes; }
    NuvParseTreeNode* GetParent() const { return m_parent; }
    int GetChildCount() const { return (int)m_children.size(); }
    NuvParseTreeNode* GetChild(int index) const;
    void AddChild(NuvParseTreeNode* child) { m_children.push_back(child); }

private:
    NuvParseTreeNode(const NuvParseTreeNode&) = delete;
    NuvParseTreeNode& operator=(const NuvParseTreeNode&) = delete;

    NuvString m_name;
    NuvStreamMemory m_text;
    NuvParseAttributeList m_attributes;
    NuvParseTreeNode* m_parent;
    std::vector<NuvParseTreeNode*> m_children;
};

// Listener that keeps a parsed document as a tree of nodes.
class NuvParseTree : public NuvParseListener {
public:
    explicit NuvParseTree(int heap = -1);
    virtual ~NuvParseTree();

    void OnStartElement(const NuvString& name, const NuvParseAttributeList& attributes) override;
    void OnEndElement(const NuvString& name) override;
    void OnText(const NuvString& text) override;

    NuvParseTreeNode* GetRoot() const { return m_root; }
    // The innermost element still open (the input ended inside it), or null
    // once every element was closed.
    NuvParseTreeNode* GetUnclosedNode() const { return m_open.empty() ? nullptr : m_open.back(); }
    int GetTreeHeap() const { return m_heap; }
    // Destroys every node and makes the tree empty again.
    void ClearTree();
    // Clears the tree and reads the whole stream into it as XML (parser
    // scratch on the heap). Returns the root element; null when there is none
    // or the document ends inside an element (an error is logged then).
    NuvParseTreeNode* ReadDocument(class NuvStream* stream, int heap);

private:
    NuvParseTree(const NuvParseTree&) = delete;
    NuvParseTree& operator=(const NuvParseTree&) = delete;

    NuvParseTreeNode* m_root;
    int m_heap;
    std::vector<NuvParseTreeNode*> m_open;
    // Top-level elements after the first: parsed, unreachable from the root,
    // freed with the tree.
    std::vector<NuvParseTreeNode*> m_detached;
};
