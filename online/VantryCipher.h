// AES-256-CBC over whole buffers, used for the pages of the client's storage.
//
//     VantryCipher cipher(password, 16, true);
//     std::vector<uint8_t> sealed, opened;
//     if (cipher.Encrypt(data, size, sealed) && cipher.Decrypt(sealed.data(), sealed.size(), opened)) ...
//
// The key and the initialisation vector come from EVP_BytesToKey (MD5, no salt,
// one iteration) over the password, and every buffer is encrypted from the same
// vector. Stored files rely on this, so it stays; it means equal pages give
// equal cipher text and nothing detects tampering: the cipher hides the content
// from a casual reader, it does not protect its integrity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

class VantryCipher {
public:
    // encrypt false makes a pass-through cipher that copies buffers unchanged.
    VantryCipher(const uint8_t* password, size_t length, bool encrypt);
    ~VantryCipher();
    VantryCipher(const VantryCipher&) = delete;
    VantryCipher& operator=(const VantryCipher&) = delete;

    // out = the padded cipher text (PKCS#7); false when the cipher could not
    // be set up or OpenSSL failed.
    bool Encrypt(const uint8_t* data, size_t length, std::vector<uint8_t>& out);
    // out = the plain text; false for a wrong key or damaged data (the padding
    // check of the last block usually catches both).
    bool Decrypt(const uint8_t* data, size_t length, std::vector<uint8_t>& out);

    bool IsPassThrough() const { return m_passThrough; }

    // Combines 16 password bytes with a constant of the client by exclusive or,
    // the constant's bytes taken cyclically up to its first zero byte. Bytes
    // missing from a shorter password count as zero. The constant must not be
    // empty (its first byte not zero).
    static void CombinePassword(const uint8_t* password, size_t length, const char* constant,
                                uint8_t out[16]);

private:
    bool Run(EVP_CIPHER_CTX* context, bool encrypt, const uint8_t* data, size_t length,
             std::vector<uint8_t>& out);

    bool m_passThrough;
    bool m_ready = false;
    EVP_CIPHER_CTX* m_encrypt = nullptr;
    EVP_CIPHER_CTX* m_decrypt = nullptr;
    uint8_t m_key[32] = {};
    uint8_t m_iv[16] = {};
};
