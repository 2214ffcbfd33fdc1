/*
 * Stores named values in a vector and converts them into the engine's named-value list. A value's
 * kind decides which of its fields holds the data, so the factories fill the matching field and
 * the readers pick it by kind. The conversion walks the entries in stored order and passes over
 * those it has no target type for, without reporting them.
 */
#include "NuvPlatformDictionary.h"

NuvPlatformDictionary::Value NuvPlatformDictionary::Value::Number(Kind kind, double number) {
    Value value;
    value.kind = kind;
    if (kind == FLOAT || kind == DOUBLE || kind == PLATFORM_FLOAT)
        value.real = number;
    else
        value.integer = int64_t(number);
    return value;
}

NuvPlatformDictionary::Value NuvPlatformDictionary::Value::Text(const NuvString& text) {
    Value value;
    value.kind = STRING;
    value.text = text;
    return value;
}

NuvPlatformDictionary::Value NuvPlatformDictionary::Value::Array(std::vector<Value> items) {
    Value value;
    value.kind = ARRAY;
    value.items = std::move(items);
    return value;
}

double NuvPlatformDictionary::Value::AsReal() const {
    // Meaningful for number kinds only: a text or array leaves both fields at zero and reads as 0.
    return (kind == FLOAT || kind == DOUBLE || kind == PLATFORM_FLOAT) ? real : double(integer);
}

void NuvPlatformDictionary::Set(const NuvString& name, const Value& value) {
    // A linear search keeps names unique without disturbing the order; a replaced entry stays in
    // its old position.
    for (std::pair<NuvString, Value>& entry : m_entries) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    m_entries.emplace_back(name, value);
}

const NuvPlatformDictionary::Value* NuvPlatformDictionary::Find(const NuvString& name) const {
    for (const std::pair<NuvString, Value>& entry : m_entries) {
        // The pointer leads into the entry vector, so a later Set that adds a name may invalidate
        // it.
        if (entry.first == name) return &entry.second;
    }
    return nullptr;
}

namespace {
bool AllNumbers(const std::vector<NuvPlatformDictionary::Value>& items) {
    for (const NuvPlatformDictionary::Value& item : items) {
        if (!item.IsNumber()) return false;
    }
    return true;
}
}  // namespace

void NuvNamedValueListFromDictionary(const NuvPlatformDictionary& dictionary, NuvNamedValueList& out) {
    typedef NuvPlatformDictionary D;
    for (const std::pair<NuvString, D::Value>& entry : dictionary.GetEntries()) {
        const char* name = entry.first.c_str();
        const D::Value& value = entry.second;
        switch (value.kind) {
            case D::BOOLEAN:
                out.SetValue(name, value.integer != 0);
                break;
            case D::INT8:
                out.SetValue(name, static_cast<signed char>(value.integer));
                break;
            case D::INT16:
                out.SetValue(name, static_cast<short>(value.integer));
                break;
            case D::INT32:
            case D::LONG:
                // LONG is stored in 64 bits but narrowed here: 4294967297 becomes 1.
                out.SetValue(name, static_cast<int>(value.integer));
                break;
            case D::INT64:
                out.SetValue(name, value.integer);
                break;
            case D::FLOAT:
            case D::DOUBLE:
            case D::PLATFORM_FLOAT:
                out.SetValue(name, static_cast<float>(value.real));
                break;
            case D::STRING:
                out.SetValue(name, value.text);
                break;
            case D::ARRAY: {
                const std::vector<D::Value>& items = value.items;
                // An empty array passes this test and is then dropped by the size checks below.
                if (!AllNumbers(items)) break;
                if (items.size() == 3)
                    out.SetValue(name, NuvVector3{float(items[0].AsReal()), float(items[1].AsReal()),
                                                  float(items[2].AsReal())});
                else if (items.size() == 4)
                    out.SetValue(name, NuvVector4{float(items[0].AsReal()), float(items[1].AsReal()),
                                                  float(items[2].AsReal()), float(items[3].AsReal())});
                break;
            }
            case D::DATE:
                break;
        }
    }
}
