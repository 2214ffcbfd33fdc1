/*
 * Encrypts and decrypts whole buffers with one derived key. The constructor prepares a context for
 * each direction, and Run does the work for both, restarting its context for every buffer. A
 * pass-through cipher has neither context and never reaches Run.
 */
#include "VantryCipher.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>

#include "NuvLog.h"
#include "VantrySigningKey.h"

VantryCipher::VantryCipher(const uint8_t* password, size_t length, bool encrypt) : m_passThrough(!encrypt) {
    if (m_passThrough) return;
    m_encrypt = EVP_CIPHER_CTX_new();
    m_decrypt = EVP_CIPHER_CTX_new();
    if (!m_encrypt || !m_decrypt || length > INT_MAX) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantryCipher::VantryCipher() cannot create the contexts");
        return;
    }
    // The return value is the key length, 32 for AES-256. An MD5 digest has 16 bytes, so three
    // chained digests fill the 32 key bytes and the 16 vector bytes.
    if (EVP_BytesToKey(EVP_aes_256_cbc(), EVP_md5(), nullptr, password, int(length), 1, m_key, m_iv) != 32) {
        NuvLog(LOGCHANNEL_NETWORK, LOGTYPE_ERROR, "VantryCipher::VantryCipher() key derivation failed");
        return;
    }
    m_ready = EVP_EncryptInit_ex(m_encrypt, EVP_aes_256_cbc(), nullptr, m_key, m_iv) == 1 &&
              EVP_DecryptInit_ex(m_decrypt, EVP_aes_256_cbc(), nullptr, m_key, m_iv) == 1;
}

VantryCipher::~VantryCipher() {
    EVP_CIPHER_CTX_free(m_encrypt);
    EVP_CIPHER_CTX_free(m_decrypt);
    OPENSSL_cleanse(m_key, sizeof(m_key));
    OPENSSL_cleanse(m_iv, sizeof(m_iv));
}

// The data must not lie inside out, which is cleared first.
bool VantryCipher::Run(EVP_CIPHER_CTX* context, bool encrypt, const uint8_t* data, size_t length,
                       std::vector<uint8_t>& out) {
    out.clear();
    if (!m_ready || length > size_t(INT_MAX) - 32) return false;
    // Every buffer starts again from the same key and vector.
    if (EVP_CipherInit_ex(context, nullptr, nullptr, m_key, m_iv, encrypt ? 1 : 0) != 1) return false;
    // Padding adds 1 to 16 bytes, so 16 more is always enough. For 20 bytes the buffer has 36,
    // Update yields 16 and Final 16, and the result is cut to 32.
    out.resize(length + 16);
    int produced = 0;
    int tail = 0;
    if (EVP_CipherUpdate(context, out.data(), &produced, data, int(length)) != 1 ||
        EVP_CipherFinal_ex(context, out.data() + produced, &tail) != 1) {
        out.clear();
        return false;
    }
    out.resize(size_t(produced) + size_t(tail));
    return true;
}

bool VantryCipher::Encrypt(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    if (m_passThrough) {
        out.assign(data, data + length);
        return true;
    }
    return Run(m_encrypt, true, data, length, out);
}

bool VantryCipher::Decrypt(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    if (m_passThrough) {
        out.assign(data, data + length);
        return true;
    }
    return Run(m_decrypt, false, data, length, out);
}

void VantryCipher::CombinePassword(const uint8_t* password, size_t length, const char* constant,
                                   uint8_t out[16]) {
    VantrySigningKey::Combine(password, length, constant, out);
}
