/*
 * Wraps NuvHexLower so that the text is returned by value.
 */
#include "VantryHex.h"

#include "NuvDigest.h"

NuvString VantryHexLower(const uint8_t* bytes, size_t count) {
    NuvString hex;
    NuvHexLower(hex, bytes, count);
    return hex;
}
