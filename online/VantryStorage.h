// The client's typed-value codec: engine any values to and from text, for the
// types "int", "uint", "float", "bool", "string" and "int64".
//
//     VantryStorage codec;
//     std::map<NuvString, NuvAny> values{{"coins", NuvAny(5)}};
//     NuvString json = codec.ToText(values);        // {"coins":"5"}
//     NuvAny* back = codec.FromText("int", "5");     // caller deletes
#pragma once

#include <map>

#include "NuvAny.h"
#include "NuvString.h"

class VantryStorage {
public:
    typedef NuvString (*ToTextFunction)(const NuvAny& value);
    // A new value; a text the type does not accept gives the type's zero.
    typedef NuvAny* (*FromTextFunction)(const NuvString& text);

    VantryStorage();

    // {"key":"value",...} in key order; values of types without a converter
    // are left out. Keys are written as they are, quotes in values escaped.
    NuvString ToText(const std::map<NuvString, NuvAny>& values) const;
    // A new value (the caller deletes it), or null for an unknown type name.
    // A text the type does not accept gives the type's zero.
    NuvAny* FromText(const char* typeName, const NuvString& text) const;

private:
    std::map<NuvString, std::pair<ToTextFunction, FromTextFunction>> m_converters;
};
