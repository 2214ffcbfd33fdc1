#include "CommunityRequestSigner.h"

#include <cstring>
#include <string>
#include <string_view>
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
    // The decoder stops at the first character outside the alphabet: only a
    // signature that is exactly the encoding of what it decodes to holds, so
    // no byte past the signed ones rides along.
    NuvString canonical;
    NuvBase64Encode(canonical, bytes.data(), count);
    if (canonical.view() != signature.view()) return false;
    if (count < kDigestLength) return false;
    // Digested whole: every byte counts, and a NUL (which would end the text
    // for its readers) is refused.
    NuvString scrambled(reinterpret_cast<const char*>(bytes.data()), count);
    NuvXorBuffer(key, scrambled, scrambled.size());
    const std::string_view plain = scrambled.view().substr(0, count - kDigestLength);
    if (plain.find('\0') != std::string_view::npos) return false;
    std::string salted(plain);
    salted += salt ? salt : "";
    NuvString digest;
    NuvMD5Hex(digest, salted.data(), salted.size());
    if (digest.size() != kDigestLength ||
        std::memcmp(digest.data(), scrambled.data() + plain.size(), kDigestLength) != 0)
        return false;
    text.assign(plain.data(), plain.size());
    return true;
}
