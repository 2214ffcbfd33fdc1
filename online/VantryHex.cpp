/*
 * Turns each byte into two digits, high half first, so 0x0A 0xF3 becomes "0af3".
 */
#include "VantryHex.h"

NuvString VantryHexLower(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    NuvString hex;
    hex.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 15]);
    }
    return hex;
}
