/*
 * Copies the caller's bytes into a vector of its own and renders them as hex text.
 */
#include "NuvPlatformData.h"

NuvPlatformData::NuvPlatformData(const void* bytes, size_t count)
    : m_bytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count) {}

NuvString NuvPlatformData::GetDescription() const {
    static const char kDigits[] = "0123456789abcdef";
    NuvString text = "<";
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        // The space precedes bytes 4, 8 and so on, so none trails; no bytes give "<>".
        if (i > 0 && i % 4 == 0) text += ' ';
        text += kDigits[m_bytes[i] >> 4];
        text += kDigits[m_bytes[i] & 15];
    }
    text += '>';
    return text;
}
