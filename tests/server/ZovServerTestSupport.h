// What the server's tests send: fresh nonces and the signed envelope, as the
// online client writes them.
#pragma once

#include <openssl/rand.h>

#include <cstdint>
#include <string>

#include "QirVantryBuildKeys.h"
#include "VantryHex.h"
#include "VantrySecureDigest.h"
#include "VantrySignedEnvelope.h"
#include "VantrySigningKey.h"

namespace zovservertest {

inline std::string Nonce() {
    uint8_t bytes[32];
    RAND_bytes(bytes, sizeof(bytes));
    return VantryHexLower(bytes, sizeof(bytes)).c_str();
}

// The envelope as the online client writes it.
inline std::string Envelope(const std::string& message,
                            const std::string& key = QirVantryBuildKeys::ApplicationKey().c_str()) {
    VantrySecureDigest signer(VantrySigningKey::FromBuild());
    signer.Reset();
    signer.Update(message.data(), message.size());
    const NuvString hash = signer.FinalHex();
    return std::string(VantrySignedEnvelope::Head(NuvString(key.c_str()), hash).c_str()) + message + "}";
}

}  // namespace zovservertest
