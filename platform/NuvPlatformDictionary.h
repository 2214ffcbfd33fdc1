#pragma once
// A platform dictionary: named values of the platform's own kinds, as a local
// notification's user info carries them. Entries keep the order they were set
// in; setting a present name replaces its value.
//
//     NuvPlatformDictionary info;
//     info.Set("identifier", NuvPlatformDictionary::Value::Text("daily"));
//     info.Set("count", NuvPlatformDictionary::Value::Number(NuvPlatformDictionary::INT32, 3));
//     NuvNamedValueList list;
//     NuvNamedValueListFromDictionary(info, list);   // identifier, count (int)

#include <cstdint>
#include <utility>
#include <vector>

#include "NuvNamedValueList.h"
#include "NuvString.h"

class NuvPlatformDictionary {
public:
    enum Kind {
        BOOLEAN,  // a number that holds a truth value
        INT8,
        INT16,
        INT32,
        LONG,
        INT64,
        FLOAT,
        DOUBLE,
        PLATFORM_FLOAT,
        STRING,
        ARRAY,
        DATE,  // any other object: not converted
    };

    struct Value {
        Kind kind = STRING;
        int64_t integer = 0;       // boolean and integer kinds
        double real = 0.0;         // floating kinds
        NuvString text;            // STRING
        std::vector<Value> items;  // ARRAY

        static Value Number(Kind kind, double number);
        static Value Text(const NuvString& text);
        static Value Array(std::vector<Value> items);
        bool IsNumber() const { return kind <= PLATFORM_FLOAT; }
        double AsReal() const;
    };

    void Set(const NuvString& name, const Value& value);
    const Value* Find(const NuvString& name) const;
    const std::vector<std::pair<NuvString, Value>>& GetEntries() const { return m_entries; }

private:
    std::vector<std::pair<NuvString, Value>> m_entries;
};

// Adds every convertible entry to the list: a boolean number as a bool;
// 8-bit numbers as a char, 16-bit as a short, int, long and 32-bit as an int,
// 64-bit as a 64-bit integer, the floating kinds as a float; a text as a
// string; an array of exactly three or four numbers as a three- or four-float
// vector. Anything else is skipped.
void NuvNamedValueListFromDictionary(const NuvPlatformDictionary& dictionary, NuvNamedValueList& out);
