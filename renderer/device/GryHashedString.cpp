/*
 * Keeps a name's hash, its text pointer and an optional heap copy together: m_name points at the
 * caller's text or at m_owned, and heap copies are freed with NuvMemFree.
 */
#include "GryHashedString.h"

#include <cstring>

#include "GryMurmurHash.h"
#include "NuvMem.h"

GryHashedString::GryHashedString(const char* text, int own) {
    if (!text) return;
    m_hash = GryMurmurHash::Of(text);
    m_name = text;
    if (own == 1) CopyText(*this, text);
}

GryHashedString::~GryHashedString() {
    Release(*this);
}

void GryHashedString::Assign(GryHashedString& dst, const GryHashedString& src) {
    if (&dst == &src) return;
    dst.m_hash = src.m_hash;
    if (src.m_owned) {
        CopyText(dst, src.m_owned);
        return;
    }
    if (dst.m_owned) NuvMemFree(dst.m_owned);
    dst.m_owned = nullptr;
    dst.m_name = src.m_name;
}

void GryHashedString::CopyText(GryHashedString& value, const char* text) {
    if (!text) return;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(NuvMemAlloc(length + 1, NuvMemGetCurrentHeap()));
    // When allocation fails, value keeps its former text and owned buffer.
    if (!copy) return;
    std::memcpy(copy, text, length + 1);
    // The old buffer is freed only after copying, so text may point into it.
    if (value.m_owned) NuvMemFree(value.m_owned);
    value.m_owned = copy;
    value.m_name = copy;
}

void GryHashedString::Release(GryHashedString& value) {
    if (value.m_owned) NuvMemFree(value.m_owned);
    value.m_owned = nullptr;
    value.m_name = nullptr;
}

void GryHashedString::SetHashOnly(uint32_t hash) {
    // Release leaves m_hash alone, so only the text is lost before the new hash goes in.
    Release(*this);
    m_hash = hash;
}
