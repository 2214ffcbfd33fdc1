#pragma once
// Property lists as the news feed reads and archives them: the XML form and
// the binary one ("bplist00"; its values read as the XML form writes them:
// integers and reals as decimal text, dates as "YYYY-MM-DDTHH:MM:SSZ", data
// as base64), within a size and a nesting limit; archives are written in the
// XML form. A dictionary keeps a repeated key's members; a member whose key
// holds a NUL is left out.
//
//     HuxPropertyList::Value root;
//     if (HuxPropertyList::Parse(bytes, root)) root.Find("items");
//     std::string xml = HuxPropertyList::Write(root);

#include <string>
#include <vector>

namespace HuxPropertyList {

constexpr size_t kMaxDocumentBytes = 512 * 1024;
constexpr int kMaxDepth = 16;

struct Value {
    enum Kind { STRING, INTEGER, REAL, BOOLEAN, DATE, DATA, ARRAY, DICT };
    struct Member;  // a dictionary's key and value (defined below: it holds a Value)

    Kind kind = STRING;
    std::string text;  // the scalar's text ("true"/"false" for booleans)
    std::vector<Value> array;
    std::vector<Member> dict;  // in document order

    // A dictionary's member, or null.
    const Value* Find(const char* key) const;
    // A dictionary's string member, or "" (missing or not a string).
    std::string GetString(const char* key) const;
    // Same kind and contents; dictionaries compare without regard to key order
    // (a repeated key's members in their order).
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }
};

struct Value::Member {
    std::string key;
    Value value;
};

// False (out is left empty) for a document that is too large, too deep or
// not a well-formed property list of either form.
bool Parse(const std::string& bytes, Value& out);
std::string Write(const Value& value);

}  // namespace HuxPropertyList
