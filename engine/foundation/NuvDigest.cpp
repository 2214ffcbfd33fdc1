/*
 * Turns bytes into hexadecimal or base64 text and back from base64, computes MD5 through OpenSSL,
 * and XORs a buffer with a repeating key. The functions keep no state between calls. NuvMD5Hex
 * builds its text with NuvHexLower, and the two base64 directions depend on one alphabet, held as
 * a table for encoding and as character ranges for decoding.
 */
#include "NuvDigest.h"

#include <openssl/evp.h>

#include <cstring>

#include "NuvLog.h"
#include "NuvString.h"

namespace {

// The position of a character is its six-bit value, so the order must match Base64Value: 'a'
// stands at 26 and decodes to 26.
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kBase64Pad = '=';

// Value of a base64 character, or -1 for anything outside the alphabet.
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

void NuvMD5Hex(NuvString& out, const void* bytes, size_t count) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    static const unsigned char kNothing = 0;
    // Null input is hashed as zero bytes, with a valid address passed in place of the null.
    const void* data = bytes ? bytes : &kNothing;
    if (!bytes) {
        count = 0;
    }
    // The length check guards the fixed 16 bytes read below. The digest is finished before out is
    // touched, so the input may be out's own data.
    if (EVP_Digest(data, count, digest, &digestLength, EVP_md5(), nullptr) != 1 || digestLength != 16) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvMD5Hex() - digest failed");
        out.clear();
        return;
    }
    NuvHexLower(out, digest, 16);
    std::memset(digest, 0, sizeof(digest));
}

void NuvHexLower(NuvString& out, const void* bytes, size_t count) {
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    // Clearing comes before the bytes are read, so they must not lie inside out. Null is
    // acceptable only with a count of 0.
    out.clear();
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // High half first: 0x3A becomes "3a".
        out.push_back(kHex[in[i] >> 4]);
        out.push_back(kHex[in[i] & 0x0F]);
    }
}

void NuvBase64Encode(NuvString& out, const void* bytes, size_t count) {
    out.clear();
    if (!bytes || count == 0) {
        return;
    }
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        // Three bytes form 24 bits, cut into four six-bit indices: "abc" is 0x616263, giving 24,
        // 22, 9, 35 and the text "YWJj".
        const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        out.push_back(kBase64Alphabet[(group >> 18) & 0x3F]);
        out.push_back(kBase64Alphabet[(group >> 12) & 0x3F]);
        out.push_back(kBase64Alphabet[(group >> 6) & 0x3F]);
        out.push_back(kBase64Alphabet[group & 0x3F]);
    }
    const size_t rest = count - i;
    if (rest > 0) {
        // Missing bytes count as zero bits and the output is padded to four characters: "a" gives
        // "YQ==", "ab" gives "YWI=".
        uint32_t group = uint32_t(in[i]) << 16;
        if (rest == 2) {
            group |= uint32_t(in[i + 1]) << 8;
        }
        out.push_back(kBase64Alphabet[(group >> 18) & 0x3F]);
        out.push_back(kBase64Alphabet[(group >> 12) & 0x3F]);
        out.push_back(rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : kBase64Pad);
        out.push_back(kBase64Pad);
    }
}

bool NuvBase64Decode(const NuvString& text, size_t& outCount, uint8_t* out, size_t outCapacity) {
    outCount = 0;
    // A null buffer has room for nothing, so the result is false as soon as the text yields a byte
    // and true if it yields none.
    if (!out) {
        outCapacity = 0;
    }
    const size_t length = text.length();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());

    uint32_t group = 0;
    int filled = 0;  // characters in the current group
    bool fits = true;
    for (size_t i = 0; i < length && fits; ++i) {
        const unsigned char c = in[i];
        if (c == static_cast<unsigned char>(kBase64Pad)) {
            break;
        }
        const int value = Base64Value(c);
        if (value < 0) {
            break;
        }
        group = (group << 6) | uint32_t(value);
        if (++filled == 4) {
            const uint8_t bytes[3] = {uint8_t(group >> 16), uint8_t(group >> 8), uint8_t(group)};
            for (int b = 0; b < 3; ++b) {
                if (outCount >= outCapacity) {
                    fits = false;
                    break;
                }
                out[outCount++] = bytes[b];
            }
            group = 0;
            filled = 0;
        }
    }
    if (fits && filled >= 2) {
        // 2 characters carry 1 byte, 3 carry 2; the low bits are padding.
        group <<= 6 * (4 - filled);
        // For "YQ" the group is 24 * 64 + 16 = 0x610; shifted by 12 it is 0x610000, whose top byte
        // 0x61 is the single byte written.
        const uint8_t bytes[2] = {uint8_t(group >> 16), uint8_t(group >> 8)};
        for (int b = 0; b < filled - 1; ++b) {
            if (outCount >= outCapacity) {
                fits = false;
                break;
            }
            out[outCount++] = bytes[b];
        }
    }
    if (!fits) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "NuvBase64Decode() - output buffer of %zu bytes too small",
               outCapacity);
    }
    return fits;
}

void NuvXorBuffer(const char* key, NuvString& buffer, size_t count) {
    if (!key || key[0] == '\0') {
        return;
    }
    const size_t keyLength = std::strlen(key);
    if (count > buffer.length()) {
        count = buffer.length();
    }
    char* data = buffer.data();
    for (size_t i = 0; i < count; ++i) {
        // A byte equal to its key byte becomes zero, so the result has to be handled by length and
        // not as a C string.
        data[i] = char(data[i] ^ key[i % keyLength]);
    }
}
