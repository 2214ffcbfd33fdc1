// The signature that the community services put on their queries: base64 of
// (text + md5hex(text + salt)) XORed with the scramble key. The game signs
// with it and the game's server checks with it.
//
//     NuvString signature = CommunityRequestSigner::Sign(query, salt, key);
//     NuvString text;
//     bool genuine = CommunityRequestSigner::Verify(signature, salt, key, text);  // text == query
#pragma once

#include <cstddef>

#include "NuvString.h"

class CommunityRequestSigner {
public:
    static NuvString Sign(const NuvString& text, const char* salt, const char* key);
    // True when the signature decodes to a text whose digest holds; text
    // receives the signed text. Refused: a signature of more than
    // kMaxSignatureLength characters (without decoding), one with any
    // character past its base64 encoding, and a signed text holding a NUL.
    static bool Verify(const NuvString& signature, const char* salt, const char* key, NuvString& text);

    static constexpr size_t kMaxSignatureLength = 16384;
    // The pair the game is built with; a backend of its own uses its own.
    static constexpr const char* kBuildSalt = "T4fQ9zLm2Wc7Xp1Rb8Nv3Kd6Hs0Jy5Ga";
    static constexpr const char* kBuildKey = "pZ3wE8rT1yU6iO9aS2dF5gH7jK0lX4cV";
};
