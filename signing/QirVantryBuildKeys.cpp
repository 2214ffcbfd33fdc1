/*
 * Returns the online client's keys from build macros, decoding one of them from hexadecimal.
 */
#include "QirVantryBuildKeys.h"

#include <cctype>
#include <cstring>

#if !defined(ZOV_VANTRY_APPLICATION_KEY) || !defined(ZOV_VANTRY_DIGEST_SOURCE) || \
    !defined(ZOV_VANTRY_STORAGE_PASSWORD)
#error "the build configuration gives the online client's keys"
#endif

NuvString QirVantryBuildKeys::ApplicationKey() {
    return ZOV_VANTRY_APPLICATION_KEY;
}

bool QirVantryBuildKeys::DigestKeySource(uint8_t out[16]) {
    const char* text = ZOV_VANTRY_DIGEST_SOURCE;
    // Checked first, so the loop cannot read past the text.
    if (std::strlen(text) != 32) return false;
    for (int i = 0; i < 16; ++i) {
        uint8_t byte = 0;
        for (int half = 0; half < 2; ++half) {
            const int c = std::tolower(static_cast<unsigned char>(text[2 * i + half]));
            if (!std::isxdigit(c)) return false;
            // High half first: "a7" gives 10, then 10 * 16 + 7 = 167. Upper-case digits were
            // lowered above.
            byte = uint8_t(byte * 16 + (std::isdigit(c) ? c - '0' : c - 'a' + 10));
        }
        out[i] = byte;
    }
    return true;
}

NuvString QirVantryBuildKeys::StoragePassword() {
    return ZOV_VANTRY_STORAGE_PASSWORD;
}
