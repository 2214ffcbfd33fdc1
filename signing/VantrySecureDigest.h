// HMAC-SHA1 under one key, for request signatures.
//
//     VantrySecureDigest signer("0123...");
//     signer.Reset();
//     signer.Update(bytes, count);
//     NuvString hex = signer.FinalHex();   // 40 lower-case hex digits
//
// One signer is used by one thread at a time (the client's worker).
#pragma once

#include <cstddef>

#include "NuvString.h"

typedef struct evp_mac_st EVP_MAC;
typedef struct evp_mac_ctx_st EVP_MAC_CTX;

class VantrySecureDigest {
public:
    explicit VantrySecureDigest(const NuvString& key);
    ~VantrySecureDigest();
    VantrySecureDigest(const VantrySecureDigest&) = delete;
    VantrySecureDigest& operator=(const VantrySecureDigest&) = delete;

    // Starts a new message under the same key; false when OpenSSL failed.
    bool Reset();
    bool Update(const void* bytes, size_t count);
    // The digest as lower-case hex; empty when the digest failed.
    NuvString FinalHex();

private:
    NuvString m_key;
    EVP_MAC* m_mac = nullptr;
    EVP_MAC_CTX* m_context = nullptr;
    bool m_ok = false;
};
