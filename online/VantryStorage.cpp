/*
 * Turns typed any values into JSON text and back through a table that pairs two functions with
 * each type name. The constructor fills the table, and neither conversion changes it afterwards.
 * ToText picks the entry by the value's own type name, FromText by the name its caller passes.
 * Values are written in quotes whatever their type, so the text does not tell the type and whoever
 * reads it back must know it.
 */
#include "VantryStorage.h"

namespace {

// A value that does not hold a T gives empty text. An unsigned value passes through int:
// 4294967295 is written as -1, and IntFromText<unsigned int> turns -1 back into 4294967295.
template <class T>
NuvString IntText(const NuvAny& value) {
    const T* v = value.Get<T>();
    return v ? NuvString::FromInt(int(*v)) : NuvString();
}

template <class T>
NuvAny* IntFromText(const NuvString& text) {
    int v = 0;
    NuvString::ToInt(text, v);
    return new NuvAny(T(v));
}

NuvString FloatText(const NuvAny& value) {
    const float* v = value.Get<float>();
    return v ? NuvString::FromFloat(*v) : NuvString();
}

NuvAny* FloatFromText(const NuvString& text) {
    float v = 0;
    NuvString::ToFloat(text, v);
    return new NuvAny(v);
}

NuvString BoolText(const NuvAny& value) {
    const bool* v = value.Get<bool>();
    return v ? NuvString::FromInt(*v ? 1 : 0) : NuvString();
}

NuvAny* BoolFromText(const NuvString& text) {
    bool v = false;
    NuvString::ToBool(text, v);
    return new NuvAny(v);
}

NuvString StringText(const NuvAny& value) {
    const NuvString* v = value.Get<NuvString>();
    return v ? *v : NuvString();
}

NuvAny* StringFromText(const NuvString& text) {
    return new NuvAny(text);
}

NuvString Int64Text(const NuvAny& value) {
    const int64_t* v = value.Get<int64_t>();
    return v ? NuvString::FromInt64(*v) : NuvString();
}

NuvAny* Int64FromText(const NuvString& text) {
    int64_t v = 0;
    NuvString::ToInt64(text, v);
    return new NuvAny(v);
}

}  // namespace

VantryStorage::VantryStorage() {
    m_converters["int"] = {&IntText<int>, &IntFromText<int>};
    m_converters["uint"] = {&IntText<unsigned int>, &IntFromText<unsigned int>};
    m_converters["float"] = {&FloatText, &FloatFromText};
    m_converters["bool"] = {&BoolText, &BoolFromText};
    m_converters["string"] = {&StringText, &StringFromText};
    m_converters["int64"] = {&Int64Text, &Int64FromText};
}

NuvString VantryStorage::ToText(const std::map<NuvString, NuvAny>& values) const {
    NuvString pairs;
    for (const auto& [key, value] : values) {
        const char* type = value.GetTypeName();
        if (!type) continue;
        auto converter = m_converters.find(NuvString(type));
        if (converter == m_converters.end()) continue;
        NuvString escaped;
        NuvString::EscapeQuotes(escaped, converter->second.first(value));
        // Tests the text built so far and not the position in the map, so a skipped first value
        // leaves no leading comma.
        if (!pairs.empty()) pairs += ",";
        pairs += "\"";
        pairs += key;
        pairs += "\":\"";
        pairs += escaped;
        pairs += "\"";
    }
    return NuvString("{") + pairs + "}";
}

NuvAny* VantryStorage::FromText(const char* typeName, const NuvString& text) const {
    if (!typeName) return nullptr;
    auto converter = m_converters.find(NuvString(typeName));
    return converter == m_converters.end() ? nullptr : converter->second.second(text);
}
