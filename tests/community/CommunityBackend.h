// The community backend's side of the signed queries, written apart from the
// game's signer: the scramble key undone and the MD5 of the text and the salt
// checked with OpenSSL's digest.
#pragma once

#include <string>

#include "../store/StoreTestSupport.h"
#include "NuvDigest.h"
#include "NuvString.h"

namespace commtest {

inline constexpr const char* kSalt = "T4fQ9zLm2Wc7Xp1Rb8Nv3Kd6Hs0Jy5Ga";
inline constexpr const char* kKey = "pZ3wE8rT1yU6iO9aS2dF5gH7jK0lX4cV";

inline std::string Base64Decode(const std::string& text) {
    std::string out(text.size(), '\0');
    size_t count = 0;
    NuvBase64Decode(NuvString(text.c_str()), count, reinterpret_cast<uint8_t*>(out.data()), out.size());
    out.resize(count);
    return out;
}

inline std::string Md5Hex(const std::string& bytes) {
    return storetest::Md5(bytes);
}

// The plain query of a signed one; false when the signature does not hold.
inline bool DecodeQuery(const std::string& signature, std::string& text, std::string* scrambled = nullptr) {
    std::string bytes = Base64Decode(signature);
    if (scrambled) *scrambled = bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(bytes[i] ^ kKey[i % 32]);
    if (bytes.size() < 32) return false;
    text = bytes.substr(0, bytes.size() - 32);
    return bytes.substr(bytes.size() - 32) == Md5Hex(text + kSalt);
}

}  // namespace commtest
