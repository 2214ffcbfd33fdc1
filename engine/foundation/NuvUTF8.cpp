/*
 * Checks and decodes UTF-8 one sequence at a time. The decoder takes the length from the lead
 * byte, has the whole sequence validated, and then joins the payload bits. The case helpers hand
 * their work to NuvString.
 */
#include "NuvUTF8.h"

namespace {

// Number of bytes that follow a lead byte.
int TrailingBytes(unsigned char lead) {
    // Continuation bytes 0x80 to 0xBF also give 0 here; NuvUTF8IsLegal rejects them as a lead with
    // its test against 0x80.
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

}  // namespace

bool NuvUTF8IsLegal(const unsigned char* bytes, int length) {
    if (!bytes || length < 1 || length > 4) {
        return false;
    }
    const unsigned char lead = bytes[0];
    if (TrailingBytes(lead) + 1 != length) {
        return false;
    }
    if (length == 1) {
        return lead < 0x80;
    }
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) {
        return false;
    }
    // Starts at the third byte, because the range of the second depends on the lead and is tested
    // below.
    for (int i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) return false;
    }
    const unsigned char second = bytes[1];
    switch (lead) {
        case 0xE0:
            return second >= 0xA0 && second <= 0xBF;  // no overlong forms
        case 0xED:
            return second >= 0x80 && second <= 0x9F;  // no surrogates
        case 0xF0:
            return second >= 0x90 && second <= 0xBF;  // no overlong forms
        case 0xF4:
            return second >= 0x80 && second <= 0x8F;  // nothing above U+10FFFF
        default:
            return second >= 0x80 && second <= 0xBF;
    }
}

uint32_t NuvUTF8DecodeAt(const char* bytes, int length, int position, int& next) {
    if (!bytes || position < 0 || position >= length) {
        next = length;
        return 0;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes) + position;
    const int trailing = TrailingBytes(p[0]);
    // The bounds test comes first so that the validation does not read past the end.
    if (position + trailing >= length || !NuvUTF8IsLegal(p, trailing + 1)) {
        next = length;
        return 0;
    }
    uint32_t cp;
    switch (trailing) {
        case 0:
            cp = p[0];
            break;
        case 1:
            // For example 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
            cp = (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
            break;
        case 2:
            cp = (uint32_t(p[0] & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            break;
        // Four bytes: longer forms were rejected by the validation above.
        default:
            cp = (uint32_t(p[0] & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) |
                 (uint32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            break;
    }
    next = position + trailing + 1;
    if (next > length) next = length;
    return cp;
}

void NuvUTF8ToLower(NuvString& out, const NuvString& text) {
    out = NuvString::ToLower(text);
}

void NuvUTF8ToUpper(NuvString& out, const NuvString& text) {
    out = NuvString::ToUpper(text);
}
