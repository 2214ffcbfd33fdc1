#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "NuvParseListener.h"
#include "NuvString.h"

class NuvParseTree;
class NuvStream;
struct NuvXMLAttributeView;

// One attribute of a parsed element: zero-terminated name and value, both
// kept by the tree that holds the element.
struct NuvParseTreeAttribute {
    const char* name;
    const char* value;
};

// One element of a parsed document. Nodes, their texts and their attributes
// belong to the tree that built them and live until it is cleared.
class NuvParseTreeNode {
public:
    NuvParseTreeNode* FindChild(const NuvString& name) const;
    NuvParseTreeNode* FindChild(const char* name) const;
    const char* GetAttribute(const char* name) const;
    NuvString GetAttributeString(const char* name) const;
    // The leading number of the value ("12 " gives 12, "3.0" gives 3); 0 when
    // the attribute is missing or starts with no number.
    int GetAttributeInt(const char* name) const;
    float GetAttributeFloat(const char* name) const;

    const NuvString& GetName() const { return *m_name; }
    // The element's trimmed text, zero-terminated.
    const char* GetText() const { return m_text; }
    int GetTextLength() const { return m_textLength; }
    int GetAttributeCount() const { return m_attributeCount; }
    const NuvParseTreeAttribute& GetAttributeAt(int index) const { return m_attributes[index]; }
    NuvParseTreeNode* GetParent() const { return m_parent; }
    int GetChildCount() const { return m_childCount; }
    NuvParseTreeNode* GetChild(int index) const;

private:
    friend class NuvParseTree;

    NuvParseTreeNode(const NuvString* name, NuvParseTreeNode* parent) : m_name(name), m_parent(parent) {}
    NuvParseTreeNode(const NuvParseTreeNode&) = delete;
    NuvParseTreeNode& operator=(const NuvParseTreeNode&) = delete;

    const NuvString* m_name;  // one shared copy per distinct name in the tree
    const char* m_text = "";
    int m_textLength = 0;
    int m_attributeCount = 0;
    const NuvParseTreeAttribute* m_attributes = nullptr;
    NuvParseTreeNode* m_parent;
    // Children in document order as a list while the element is open; the
    // index is filled when it closes (elements left open are walked).
    NuvParseTreeNode* m_firstChild = nullptr;
    NuvParseTreeNode* m_nextSibling = nullptr;
    NuvParseTreeNode** m_childIndex = nullptr;
    int m_childCount = 0;
};

// Listener that keeps a parsed document as a tree of nodes. Nodes, texts and
// attributes are carved out of a few large blocks owned by the tree, and each
// distinct element or attribute name is kept once, so building and freeing a
// document costs no allocation per element.
class NuvParseTree : public NuvParseListener {
public:
    // Deepest nesting of elements kept; a deeper document is refused whole.
    static const int kMaxDepth = 512;

    explicit NuvParseTree(int heap = -1);
    virtual ~NuvParseTree();

    void OnStartElement(const NuvString& name, const NuvParseAttributeList& attributes) override;
    void OnEndElement(const NuvString& name) override;
    void OnText(const NuvString& text) override;

    // The first top-level element; null when there is none or the document
    // was refused for its depth.
    NuvParseTreeNode* GetRoot() const { return m_root; }
    // The innermost element still open (the input ended inside it), or null
    // once every element was closed.
    NuvParseTreeNode* GetUnclosedNode() const { return m_open.empty() ? nullptr : m_open.back().node; }
    // True when the document nested deeper than kMaxDepth and was dropped.
    bool IsTooDeep() const { return m_tooDeep; }
    int GetTreeHeap() const { return m_heap; }
    // Destroys every node and makes the tree empty again.
    void ClearTree();
    // Name of the document being read (a file path), used in messages.
    void SetSourceName(const char* name) { m_sourceName = name ? name : ""; }
    const NuvString& GetSourceName() const { return m_sourceName; }
    // Clears the tree and reads the whole stream into it as XML (parser
    // scratch on the heap). Returns the root element; null when there is none
    // or the document ends inside an element or nests too deep (an error is
    // logged then).
    NuvParseTreeNode* ReadDocument(NuvStream* stream, int heap);

private:
    friend class NuvXMLTreeSink;

    NuvParseTree(const NuvParseTree&) = delete;
    NuvParseTree& operator=(const NuvParseTree&) = delete;

    // The building steps behind the listener operations, which the scanner
    // also calls directly.
    void BeginElement(std::string_view name, const NuvXMLAttributeView* attributes, size_t count);
    void EndElement();
    void SetText(const char* text, size_t length);

    // Bytes for nodes, texts, attributes and child indexes, aligned for
    // pointers.
    void* Allocate(size_t bytes);
    void* AllocateBlock(size_t bytes);  // Allocate, when the current block is full
    const char* CopyText(const char* text, size_t length);
    // The tree's one copy of a name, with the names last met beside it: the
    // names of an element's children and of its attributes mostly repeat
    // those of the element of the same name before it, and are tried first.
    static const int kRecentChildren = 4;
    static const int kRecentAttributes = 16;
    struct Name {
        Name(const char* text, size_t length);
        // True when the text is this name.
        bool Is(const char* other, size_t length) const;
        NuvString text;
        // The first and last eight bytes (overlapping, zero-padded when
        // shorter): with the length, they tell a name of up to 16 bytes.
        uint64_t head = 0, tail = 0;
        const Name* children[kRecentChildren] = {};
        int nextChild = 0;
        const Name* attributes[kRecentAttributes] = {};
    };
    Name* InternName(const char* text, size_t length);
    // InternName, trying the recent names first and remembering the result.
    Name* RecentName(const Name** recent, int count, int& next, std::string_view text);
    void IndexChildren(NuvParseTreeNode* node);

    NuvParseTreeNode* m_root;
    int m_heap;
    bool m_tooDeep = false;
    NuvString m_sourceName;
    // Open elements, innermost last, each with its name and its last child
    // so far.
    struct OpenNode {
        NuvParseTreeNode* node;
        NuvParseTreeNode* lastChild;
        Name* name;
    };
    std::vector<OpenNode> m_open;
    std::vector<NuvXMLAttributeView> m_attributeViews;

    // Distinct names, and an open-addressed index over them (a power of two
    // in size, at most half full).
    std::deque<Name> m_names;
    struct NameSlot {
        uint32_t hash;
        Name* name;
    };
    std::vector<NameSlot> m_nameIndex;
    // Recent names of top-level elements.
    const Name* m_topNames[kRecentChildren] = {};
    int m_nextTopName = 0;
    // Raw bytes: a list of blocks, the current one filled from m_bytesUsed.
    std::vector<char*> m_byteBlocks;
    char* m_bytes = nullptr;
    size_t m_bytesUsed = 0;
    size_t m_bytesSize = 0;
};
