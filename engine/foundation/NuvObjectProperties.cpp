/*
 * Holds properties as an unsorted array of hash and value pairs searched from the front. Names are
 * hashed on entry and not stored, so an entry can be listed by its hash but not by its name.
 * Setting looks for the hash first, which keeps each hash in the array at most once.
 */
#include "NuvObjectProperties.h"

#include "NuvString.h"

NuvObjectProperties::NuvObjectProperties(const NuvObjectProperties& other) : NuvObject(other) {
    m_Entries = other.m_Entries;
}

NuvObjectProperties& NuvObjectProperties::operator=(const NuvObjectProperties& other) {
    if (this != &other) {
        NuvObject::operator=(other);
        m_Entries = other.m_Entries;
    }
    return *this;
}

NuvObjectProperties::~NuvObjectProperties() {}

void NuvObjectProperties::SetValue(const char* name, const NuvAny& value) {
    // A null name is hashed as the empty name, the same as in Find, so both reach the same entry.
    SetValueByHash(NuvHashString(name ? name : ""), value);
}

void NuvObjectProperties::SetValueByHash(uint32_t hash, const NuvAny& value) {
    if (NuvAny* existing = FindByHash(hash)) {
        *existing = value;
        return;
    }
    Entry entry;
    entry.m_Hash = hash;
    entry.m_Value = value;
    // Appending may move the array, so value pointers obtained earlier must not be kept across a
    // new property.
    m_Entries.push_back(entry);
}

NuvAny* NuvObjectProperties::FindByHash(uint32_t hash) {
    for (Entry& entry : m_Entries) {
        if (entry.m_Hash == hash) return &entry.m_Value;
    }
    return nullptr;
}

NuvAny* NuvObjectProperties::Find(const char* name) {
    return FindByHash(NuvHashString(name ? name : ""));
}

const NuvAny* NuvObjectProperties::Find(const char* name) const {
    return const_cast<NuvObjectProperties*>(this)->Find(name);
}

uint32_t NuvObjectProperties::GetHashAt(int index) const {
    // A negative index also gives 0.
    if (index < 0 || index >= GetCount()) return 0;
    return m_Entries[size_t(index)].m_Hash;
}

NuvAny* NuvObjectProperties::GetValueAt(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    return &m_Entries[size_t(index)].m_Value;
}

const NuvAny* NuvObjectProperties::GetValueAt(int index) const {
    return const_cast<NuvObjectProperties*>(this)->GetValueAt(index);
}
