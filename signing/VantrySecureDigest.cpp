/*
 * Computes an HMAC-SHA1 over a message fed in pieces, through OpenSSL's EVP_MAC. The flag m_ok
 * carries the order of calls: Reset raises it, Update needs it and FinalHex drops it.
 */
#include "VantrySecureDigest.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "NuvLog.h"
#include "VantryHex.h"

VantrySecureDigest::VantrySecureDigest(const NuvString& key) : m_key(key) {
    m_mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    m_context = m_mac ? EVP_MAC_CTX_new(m_mac) : nullptr;
    if (!m_context) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantrySecureDigest() HMAC is not available");
        return;
    }
    // The first message therefore needs no Reset by the caller.
    Reset();
}

VantrySecureDigest::~VantrySecureDigest() {
    // Both calls accept null, as after a failed fetch.
    EVP_MAC_CTX_free(m_context);
    EVP_MAC_free(m_mac);
    if (!m_key.empty()) OPENSSL_cleanse(m_key.data(), m_key.length());
}

bool VantrySecureDigest::Reset() {
    m_ok = false;
    if (!m_context) return false;
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    m_ok = EVP_MAC_init(m_context, reinterpret_cast<const unsigned char*>(m_key.data()), m_key.length(),
                        params) == 1;
    return m_ok;
}

bool VantrySecureDigest::Update(const void* bytes, size_t count) {
    if (!m_ok) return false;
    // An empty piece succeeds without reaching OpenSSL.
    if (count == 0) return true;
    m_ok = EVP_MAC_update(m_context, static_cast<const unsigned char*>(bytes), count) == 1;
    return m_ok;
}

NuvString VantrySecureDigest::FinalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    // After a failed Update the result is empty, not the digest of part of a message.
    if (!m_ok || EVP_MAC_final(m_context, digest, &length, sizeof(digest)) != 1) {
        m_ok = false;
        return NuvString();
    }
    m_ok = false;  // a new message needs Reset
    // SHA1 gives 20 bytes, so 40 characters.
    return VantryHexLower(digest, length);
}
