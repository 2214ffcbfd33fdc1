#pragma once

#include <cstdint>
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
    NuvString m_name;
    NuvString m_value;
    int32_t m_kind;
    std::vector<NuvDataTree> m_children;
};

// Builds a NuvDataTree (itself, as the root) from parse events.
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

private:
    NuvDataTree& CurrentNode();

    std::vector<NuvString> m_path;
    // The nodes named by m_path. Adding a child only moves the children of
    // the deepest node, which are never on this stack, so the pointers hold.
    std::vector<NuvDataTree*> m_nodes;
    int m_heap;
};
