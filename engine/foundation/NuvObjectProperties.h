#pragma once
// Extra named properties of one object, keyed by the 32-bit hash of the name
// (two names with the same hash denote the same property).

#include <cstdint>

#include "NuvAny.h"
#include "NuvObject.h"
#include "NuvVector.h"

class NuvObjectProperties : public NuvObject {
    NUV_RUNTIME_TYPE(NuvObjectProperties, NuvObject)
public:
    struct Entry {
        uint32_t m_Hash = 0;
        NuvAny m_Value;
    };

    NuvObjectProperties() = default;
    NuvObjectProperties(const NuvObjectProperties& other);
    NuvObjectProperties& operator=(const NuvObjectProperties& other);
    ~NuvObjectProperties() override;

    // Replaces the value of the entry with the name's hash, or appends one.
    void SetValue(const char* name, const NuvAny& value);
    void SetValueByHash(uint32_t hash, const NuvAny& value);
    NuvAny* Find(const char* name);
    const NuvAny* Find(const char* name) const;
    NuvAny* FindByHash(uint32_t hash);

    int GetCount() const { return int(m_Entries.size()); }
    // 0 past the end.
    uint32_t GetHashAt(int index) const;
    // Null past the end.
    NuvAny* GetValueAt(int index);
    const NuvAny* GetValueAt(int index) const;

private:
    NuvVector<Entry> m_Entries;
};
