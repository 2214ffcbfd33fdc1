#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "NuvParseListener.h"
#include "NuvString.h"

class NuvStream;

// A generic name/value tree node; a whole tree is its root node. Values are
// texts (numbers and booleans included). Children are held by value, so a
// reference to a child stays valid only until another child is added to the
// same node. Failed look-ups answer the shared invalid node.
//
//     NuvDataTree body;
//     body.GetOrAddChild("user").GetOrAddChild("id").SetInt(42);
//     body.WriteJSON(&stream);  // {"user":{"id":"42"}}
//
// Storage: a node made by the caller (on the stack, as a member) is the root of
// its tree and owns one block store. Every node below it, every child array
// and every name and value text is carved out of that store, and all of it is
// freed at once with the root; nodes below a root need no destruction of their
// own. Texts never change once written (a new value is a new text), and a
// child array that outgrows its room moves to a larger one, so the store only
// grows while the root lives (a root given a whole other tree starts a new
// store); copying a subtree into another tree copies its texts into that
// tree's store. Blocks of the usual size that a freed tree leaves (up to 1 MiB)
// are kept by the thread for its next tree. An array element read from JSON
// keeps its index instead of a name text; the text ("0", "1", ...) is made in
// the store the first time someone asks for the name as a view, once per index
// and tree.
//
// The destructor is not virtual: a listener below is never deleted through a
// pointer to this class.
class NuvDataTree {
public:
    enum {
        KIND_NONE = 0,
        KIND_VALUE = 1,
        KIND_ARRAY = 2,
        KIND_OBJECT = 3,
    };

    NuvDataTree();
    NuvDataTree(const NuvDataTree& other);
    // Takes over the other root's store; a node below a root is copied.
    NuvDataTree(NuvDataTree&& other) noexcept;
    NuvDataTree& operator=(const NuvDataTree& other);
    NuvDataTree& operator=(NuvDataTree&& other) noexcept;
    ~NuvDataTree();

    NuvDataTree& FindChild(const NuvString& name);
    const NuvDataTree& FindChild(const NuvString& name) const;
    NuvDataTree& GetOrAddChild(const NuvString& name);
    NuvDataTree& AddChild(const NuvString& name);
    NuvDataTree& AddArrayElement();
    NuvDataTree& GetChild(size_t index);
    const NuvDataTree& GetChild(size_t index) const;
    size_t GetChildCount() const { return m_node.childCount; }
    void ReserveChildren(size_t count);

    bool IsValid() const;

    // Copies kind, value and children; the name stays.
    NuvDataTree& Assign(const NuvDataTree& other);

    NuvDataTree& SetValue(const NuvString& value);
    NuvDataTree& SetValue(const char* value);
    NuvDataTree& SetInt(int value);
    NuvDataTree& SetInt64(int64_t value);

    bool GetString(NuvString& out) const;
    bool GetInt(int& out) const;
    bool GetInt64(int64_t& out) const;
    bool GetBool(bool& out) const;

    // Copies of the name and the value text; the views below read them in place
    // and stay valid as long as the tree.
    NuvString GetName() const;
    NuvString GetValue() const { return NuvString(m_node.value, TextSize(m_node.value)); }
    std::string_view GetNameView() const {
        if (IsIndexTag(m_node.name)) return IndexNameView();
        return std::string_view(m_node.name, TextSize(m_node.name));
    }
    std::string_view GetValueView() const { return std::string_view(m_node.value, TextSize(m_node.value)); }
    int32_t GetKind() const { return m_node.kind; }

    // Writes the node as a JSON object; true when every write succeeded.
    bool WriteJSON(NuvStream* stream) const;
    // Appends text as a JSON string: in double quotes, with quotes,
    // backslashes and control characters escaped.
    static void AppendQuoted(NuvString& out, const NuvString& text);

    // The shared node that every failed look-up answers.
    static NuvDataTree& Invalid();

protected:
    friend class NuvDataTreeListener;
    class Store;

    // A node's fields apart from its store: what a tree builder keeps of a node
    // before the node has its place in its parent's child array.
    struct Fields {
        const char* name;   // a text of the store (see TextSize) or an index tag
        const char* value;  // a text of the store
        NuvDataTree* children;
        uint32_t childCount;
        uint32_t childCapacity;
        int32_t kind;
    };

    // A text of the store: its bytes, NUL-terminated, with their count in the
    // eight bytes before them.
    static size_t TextSize(const char* text) {
        size_t size;
        std::memcpy(&size, text - sizeof(size_t), sizeof(size));
        return size;
    }
    static const char* EmptyText();

    // An array element's name as its index, in place of a text: texts are
    // aligned to eight bytes, so a tag is told apart by its lowest bit.
    static const char* IndexTag(size_t index) {
        return reinterpret_cast<const char*>((uintptr_t(index) << 1) | 1u);
    }
    static bool IsIndexTag(const char* name) { return (reinterpret_cast<uintptr_t>(name) & 1u) != 0; }
    static size_t TagIndex(const char* name) { return reinterpret_cast<uintptr_t>(name) >> 1; }
    // Whether a name (text or tag) is the given bytes.
    static bool NameIs(const char* name, std::string_view text);
    // The text of this node's index tag, made in the store when first asked.
    std::string_view IndexNameView() const;

    // A node below a root, in its tree's store.
    NuvDataTree(const Fields& fields, Store* store);
    Fields GetFields() const;
    // The store of this node's tree, made when a root first needs one.
    Store& GetStore();
    bool OwnsStore() const;
    // Frees the store of a root and makes the node empty.
    void Release();
    // Copy and move construction: the other node's contents, copied into this
    // tree's store, or with the store of the other root taken over.
    void CopyFrom(const NuvDataTree& other);
    void TakeFrom(NuvDataTree& other);
    // A new child at the end of the child array (grown when full).
    NuvDataTree& Append(const char* name);
    // The child array of a deep copy of source's children, in this tree's store.
    NuvDataTree* CopyChildren(const NuvDataTree& source);

    Fields m_node;
    Store* m_store;  // null for a root that has needed none yet
};

// Builds a NuvDataTree (itself, as the root) from parse events.
//
// Below the top level, an element is kept as a light record while its parent
// is open, and the parent's children become nodes, in one array of their exact
// number, when the parent closes; so each node is made once, in place. Parse
// closes whatever the input left open; a caller that runs a parser on the
// listener directly sees every element once it has closed. When the tree is
// emptied or replaced while elements are open, the listener forgets them and
// starts again from the root.
class NuvDataTreeListener : public NuvDataTree, public NuvParseListener {
public:
    explicit NuvDataTreeListener(int heap = 0);
    ~NuvDataTreeListener() override;

    NuvDataTreeListener(const NuvDataTreeListener&) = delete;
    NuvDataTreeListener& operator=(const NuvDataTreeListener&) = delete;

    typedef bool (*ParseFunction)(NuvStream*, NuvParseListener*, int);
    typedef void (*ParseProcedure)(NuvStream*, NuvParseListener*, int);
    // Runs the given parser over the stream into this tree; returns true.
    bool Parse(ParseFunction parse, NuvStream* stream);
    bool Parse(ParseProcedure parse, NuvStream* stream);

    void OnStartElement(const NuvString& name, const NuvParseAttributeList& attributes) override;
    void OnEndElement(const NuvString& name) override;
    void OnText(const NuvString& text) override;

    // Deepest nesting kept; deeper elements (and all inside them) are dropped.
    static const int kMaxDepth = 512;

private:
    friend class NuvJSONTreeSink;

    // The building steps behind the listener operations, which the JSON
    // parser also calls directly.
    void StartElement(std::string_view name);
    void EndElement(std::string_view name);
    void AddText(std::string_view text);
    // StartElement, AddText and EndElement in one step, for an element that
    // holds only a text (most members and array elements).
    void AddValue(std::string_view name, std::string_view text);

    // One open element: a top-level node (held by the root) or a record,
    // where its own children start among the records, and whether every
    // child so far is named by its own index ("0", "1", ...), so that the
    // next array element's index cannot be taken yet and needs no search.
    struct Open {
        NuvDataTree* topLevel;
        size_t record;
        size_t childrenStart;
        bool indexNames;
    };

    // Forgets the open elements when the tree's store is not the one they
    // were read into, and makes sure the tree has a store.
    void Follow();
    void Restart();
    // The name of a new child of parent called name (empty: the tag of the
    // next index), or null when parent has a child of that name already: its
    // record is then found.
    const char* NewChildName(Open& parent, std::string_view name, size_t& found);
    // Adds a record below parent (which becomes an object).
    void PushRecord(Open& parent, const Fields& fields);
    // Adds a new record below parent, with the given name, and opens it.
    void AddRecord(Open& parent, const char* name);
    // Opens an element met again: its children become records once more.
    void Reopen(NuvDataTree* topLevel, size_t record);
    void Close();
    void CloseAll();

    // Records of the children of the open elements, innermost last; the
    // stack is resized in place, so that a large one is remapped, not copied.
    class Records {
    public:
        Records() = default;
        Records(const Records&) = delete;
        Records& operator=(const Records&) = delete;
        ~Records();
        size_t size() const { return m_size; }
        Fields& operator[](size_t index) { return m_items[index].fields; }
        void push_back(const Fields& fields) {
            if (m_size == m_capacity) Grow();
            m_items[m_size].fields = fields;
            m_items[m_size].store = store;
            ++m_size;
        }
        // Drops the records from count on.
        void resize(size_t count) { m_size = count; }
        void clear() { m_size = 0; }
        // Makes the records from start on nodes of the store.
        void Settle(size_t start, NuvDataTree* nodes) const;
        // Gives every record, as a child array of nodes, to the store (its
        // block becomes one of the store's), and starts an empty stack.
        NuvDataTree* HandOver();

        Store* store = nullptr;  // of the tree the records belong to

    private:
        // A record has a node's layout, so that a whole stack can become a
        // child array where it lies.
        struct Entry {
            Fields fields;
            Store* store;
        };
        void Grow();
        void* m_block = nullptr;  // a store block's header, then the records
        Entry* m_items = nullptr;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

    // The path from the root to the current element. A top-level node moves
    // only when the root gains a child, which happens while none is open.
    std::vector<Open> m_open;
    Records m_records;
    // Which store the open elements were read into.
    uint64_t m_storeSerial = 0;
    // Elements opened below the depth cap and not yet closed.
    int m_dropped = 0;
    int m_heap;
};
