/*
 * Keeps a variant's name as text interned in the global string pool and parses "name=value" items.
 * Every name change goes through SetName, which takes a pool reference for the new text and gives
 * back the old one; the destructor gives back the last. Copies intern the name again, so each
 * object releases only its own reference.
 */
#include "NuvNamedValue.h"

#include <cstring>

#include "NuvStringPool.h"

namespace {

NuvStringPool* NamePool() {
    NuvStringPool* pool = NuvStringPool::GetGlobal();
    if (!pool) pool = NuvStringPool::CreateGlobal();
    return pool;
}

}  // namespace

NuvNamedValue::NuvNamedValue(int heap) : NuvVariant(InHeap{heap}) {}

NuvNamedValue::NuvNamedValue(const NuvNamedValue& other) : NuvVariant(InHeap{-1}) {
    CopyFrom(other);
    SetName(other.m_Name);
}

NuvNamedValue::~NuvNamedValue() {
    if (m_Name) {
        // Looks the pool up without creating it, so an object destroyed after the pool is gone
        // does not bring up a new one.
        if (NuvStringPool* pool = NuvStringPool::GetGlobal()) pool->ReleaseString(m_Name);
        m_Name = nullptr;
    }
}

NuvNamedValue& NuvNamedValue::operator=(const NuvNamedValue& other) {
    if (this != &other) {
        CopyFrom(other);
        SetName(other.m_Name);
    }
    return *this;
}

void NuvNamedValue::SetName(const NuvString& name) {
    SetName(name.c_str());
}

void NuvNamedValue::SetName(const char* name) {
    if (name == m_Name) return;  // same pooled text (or both null)
    // Interned before the old name is released, so a name pointing inside the old pooled text is
    // still readable here.
    const char* pooled = name ? NamePool()->AddString(name) : nullptr;
    if (m_Name) {
        if (NuvStringPool* pool = NuvStringPool::GetGlobal()) pool->ReleaseString(m_Name);
    }
    m_Name = pooled;
}

const char* NuvNamedValue::GetName() const {
    return m_Name;
}

// Splits at the first '=', so a=b=c gives name a and value b=c. Without '=', the whole text
// becomes the name.
void NuvNamedValue::Parse(NuvNamedValue& out, const char* text) {
    if (!text) text = "";
    const char* equals = std::strchr(text, '=');
    if (!equals) {
        out.SetName(text);
        out.SetString("");
        return;
    }
    const char* nameStart = text;
    if (*nameStart == '"') ++nameStart;
    NuvString name(nameStart, size_t(equals > nameStart ? equals - nameStart : 0));

    const char* valueStart = equals + 1;
    size_t valueLength = std::strlen(valueStart);
    if (valueLength > 0) {
        if (*valueStart == '"') {
            ++valueStart;
            --valueLength;
        }
        // A quote may close the value alone or the whole item: "speed=10" in quotes loses its
        // first quote with the name and its last one here, leaving speed and 10.
        if (valueLength > 0 && valueStart[valueLength - 1] == '"') --valueLength;
    }
    NuvString value(valueStart, valueLength);
    out.SetName(name.c_str());
    out.SetString(value.c_str());
}
