/*
 * Derives the request-signing key as text: FromBuild fetches the configured source bytes,
 * FromSource mixes them with the constant through Combine and writes the result as hex. Nothing is
 * cached, so each call derives it again.
 */
#include "VantrySigningKey.h"

#include <cstring>

#include "QirVantryBuildKeys.h"
#include "VantryHex.h"

namespace {

// Combined with the digest key source into the request-signing key. It is not
// the storage constant.
constexpr char kSigningConstant[16] = {'\x3c', '\x91', '\x0d', '\x6a', '\xe7', '\x28', '\xb4', '\x5f',
                                       '\x82', '\x17', '\xc9', '\x4e', '\x70', '\xa3', '\x1b', '\xd6'};
// Combine stops at the first zero byte, so a leading zero would leave the source bytes unchanged.
static_assert(kSigningConstant[0] != 0, "the signing constant must not be empty");

}  // namespace

void VantrySigningKey::Combine(const uint8_t* bytes, size_t length, const char* constant, uint8_t out[16]) {
    // The signing constant has no terminating zero; the limit of 16 keeps the read inside the
    // array.
    const size_t period = constant ? strnlen(constant, 16) : 0;
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t byte = i < length ? bytes[i] : 0;
        out[i] = period ? uint8_t(byte ^ uint8_t(constant[i % period])) : byte;
    }
}

NuvString VantrySigningKey::FromSource(const uint8_t* source) {
    uint8_t key[16];
    Combine(source, source ? 16 : 0, kSigningConstant, key);
    NuvString text = VantryHexLower(key, sizeof(key));
    std::memset(key, 0, sizeof(key));
    return text;
}

NuvString VantrySigningKey::FromBuild() {
    uint8_t source[16];
    if (!QirVantryBuildKeys::DigestKeySource(source)) return NuvString();
    NuvString key = FromSource(source);
    std::memset(source, 0, sizeof(source));
    return key;
}
