#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NuvParseListener.h"
#include "NuvString.h"

class NuvStream;

// A generic name/value tree node; a whole tree is its root node. Values are
// texts (numbers and booleans included). Children are held by value, so a
// reference to a child stays valid only until another child is added to the
// same node. Failed look-ups answer the shared invalid node.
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
    NuvDataTree(NuvDataTree&& other) noexcept;
    NuvDataTree& operator=(const NuvDataTree& other);
    NuvDataTree& operator=(NuvDataTree&& other) noexcept;
    virtual ~NuvDataTree();

    NuvDataTree& FindChild(const NuvString& name);
    const NuvDataTree& FindChild(const NuvString& name) const;
    NuvDataTree& GetOrAddChild(const NuvString& name);
    NuvDataTree& AddChild(const NuvString& name);
    NuvDataTree& AddArrayElement();
    NuvDataTree& GetChild(size_t index);
    const NuvDataTree& GetChild(size_t index) const;
    size_t GetChildCount() const { return m_children.size(); }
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

    const NuvString& GetName() const { return m_name; }
    const NuvString& GetValue() const { return m_value; }
    int32_t GetKind() const { return m_kind; }

    // Writes the node as a JSON object; true when every write succeeded.
    bool WriteJSON(NuvStream* stream) const;
    // Appends text as a JSON string: in double quotes, with quotes,
    // backslashes and control characters escaped.
    static void AppendQuoted(NuvString& out, const NuvString& text);

    // The shared node that every failed look-up answers.
    static NuvDataTree& Invalid();

protected:
    friend class NuvDataTreeListener;
    explicit NuvDataTree(const NuvString& name);

    NuvString m_name;
    NuvString m_value;
    int32_t m_kind;
    std::vector<NuvDataTree> m_children;
};

// Builds a NuvDataTree (itself, as the root) from parse events.
//
// Below the top level, an element is kept as a light record (its texts in one
// shared buffer) while its parent is open, and the parent's children become
// nodes, in one block of their exact number, when the parent closes; so each
// node is made once, in place, and each node's children cost one allocation.
// Parse closes whatever the input left open; a caller that runs a parser on
// the listener directly sees every element once it has closed.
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
    // A node below the top level while its parent is open.
    struct Record {
        size_t nameAt, nameLength;
        size_t valueAt, valueLength;
        int32_t kind;
        std::vector<NuvDataTree> children;  // made when the record closed
    };
    // One open element: a top-level node (held by the root) or a record,
    // where its own children start among the records, and whether every
    // child so far is named by its own index ("0", "1", ...), so that the
    // next array element's name cannot be taken yet and needs no search.
    struct Open {
        NuvDataTree* topLevel;
        size_t record;
        size_t childrenStart;
        bool indexNames;
    };

    size_t AddText(const char* text, size_t length);
    // Adds a new element below parent, named by the given texts, and opens it.
    void AddRecord(Open& parent, size_t nameAt, size_t nameLength);
    bool RecordNamed(const Record& record, const NuvString& name) const;
    // Opens an element met again: its children become records once more.
    void Reopen(NuvDataTree* topLevel, size_t record);
    void Close();
    void CloseAll();

    // The path from the root to the current element. A top-level node moves
    // only when the root gains a child, which happens while none is open.
    std::vector<Open> m_open;
    std::vector<Record> m_records;
    std::string m_texts;
    // Elements opened below the depth cap and not yet closed.
    int m_dropped = 0;
    NuvString m_indexName;
    int m_heap;
};
