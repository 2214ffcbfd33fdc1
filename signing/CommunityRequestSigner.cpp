#include "CommunityRequestSigner.h"

#include <cstring>
#include <vector>

#include "NuvDigest.h"

namespace {

constexpr size_t kDigestLength = 32;  // MD5 as hexadecimal text

}  // namespace

NuvString CommunityRequestSigner::Sign(const NuvString& text, const char* salt, const char* key) {
    NuvString salted = text;
    salted += salt ? salt : "";
    NuvString digest;
    NuvMD5Hex(digest, salted.data(), salted.size());
    NuvString scrambled = text;
    scrambled += digest;
    NuvXorBuffer(key, scrambled, scrambled.size());
    NuvString encoded;
    NuvBase64Encode(encoded, scrambled.data(), scrambled.size());
    return encoded;
}

bool CommunityRequestSigner::Verify(const NuvString& signature, const char* salt, const char* key,
                                    NuvString& text) {
    if (signature.size() > kMaxSignatureLength) return false;
    std::vector<uint8_t> bytes(signature.size() / 4 * 3 + 3);
    size_t count = 0;
    if (!NuvBase64Decode(signature, count, bytes.data(), bytes.size())) return false;
    NuvString scrambled(reinterpret_cast<const char*>(bytes.data()), count);
    NuvXorBuffer(key, scrambled, scrambled.size());
    if (scrambled.size() < kDigestLength) return false;
    const size_t textLength = scrambled.size() - kDigestLength;
    NuvString plain(scrambled.data(), textLength);
    NuvString salted = plain;
    salted += salt ? salt : "";
    NuvString digest;
    NuvMD5Hex(digest, salted.data(), salted.size());
    if (digest.size() != kDigestLength ||
        std::memcmp(digest.data(), scrambled.data() + textLength, kDigestLength) != 0)
        return false;
    text = plain;
    return true;
}
