// The key that signs the online client's requests, made from the build's
// digest key source (QirVantryBuildKeys::DigestKeySource). The client signs
// with it and the game's server checks with it, so both take it from here.
//
//     uint8_t source[16];
//     if (QirVantryBuildKeys::DigestKeySource(source)) key = VantrySigningKey::FromSource(source);
#pragma once

#include <cstddef>
#include <cstdint>

#include "NuvString.h"

class VantrySigningKey {
public:
    // The 16 source bytes combined with the signing constant, as 32 lower-case
    // hexadecimal digits (the HMAC key is that text). A null source counts as
    // 16 zero bytes.
    static NuvString FromSource(const uint8_t* source);
    // The client's own key, from the build configuration; empty when the
    // configured source is not 32 hexadecimal digits.
    static NuvString FromBuild();

    // Combines up to 16 bytes with a constant by exclusive or, the constant's
    // bytes taken cyclically up to its first zero byte (at most 16). Bytes
    // missing from a shorter input count as zero.
    static void Combine(const uint8_t* bytes, size_t length, const char* constant, uint8_t out[16]);
};
