/*
 * Derives device identifiers from three sources: a network interface's hardware address, a random
 * UUID kept in a file, and the system's machine id. The address goes from ReadMacAddress either
 * into formatted text or, as raw bytes, into SHA-1. The vendor path tries the stored UUID first
 * and makes and stores a new one only when that fails, so the identifier survives restarts.
 * Nothing is cached in memory, so a call reads its source afresh.
 */
#include "NuviOSDeviceIdentifierTools.h"

#include <unistd.h>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "NuvApplicationParameters.h"
#include "NuvDigest.h"
#include "NuvFileSystem.h"
#include "NuvLog.h"

namespace {
constexpr const char* kVendorIdentifierFile = "identifier_for_vendor";

NuvString HexLower(const unsigned char* bytes, size_t count) {
    NuvString out;
    NuvHexLower(out, bytes, count);
    return out;
}

bool IsUUID(const char* text) {
    // Checked first, so the loop cannot run past the end of a shorter text. Hex digits of either
    // case pass, and the version and variant digits are not examined.
    if (std::strlen(text) != 36) return false;
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit((unsigned char)text[i])) return false;
    }
    return true;
}

// First line of a small text file, without surrounding blanks; false when unreadable.
bool ReadLine(const char* path, char* out, size_t size) {
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    // fgets stores at most size - 1 characters, so a longer line arrives cut: in the 64-byte
    // buffer of the vendor file, a 100-character line becomes 63 characters and then fails the
    // length test of IsUUID.
    const bool got = std::fgets(out, (int)size, file) != nullptr;
    std::fclose(file);
    if (!got) return false;
    size_t length = std::strlen(out);
    while (length > 0 && std::isspace((unsigned char)out[length - 1])) out[--length] = '\0';
    return length > 0;
}
}  // namespace

NuvString NuviOSDeviceIdentifierTools::SHA1Digest(const void* bytes, size_t count) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes, count, digest, &length, EVP_sha1(), nullptr) != 1 || length != 20)
        return NuvString();
    return HexLower(digest, length);
}

NuvString NuviOSDeviceIdentifierTools::SHA1Digest(const char* text) {
    // Null is hashed like an empty text, so the result is still a full digest.
    return SHA1Digest(text ? text : "", text ? std::strlen(text) : 0);
}

NuvString NuviOSDeviceIdentifierTools::MD5Digest(const char* text) {
    NuvString out;
    NuvMD5Hex(out, text ? text : "", text ? std::strlen(text) : 0);
    return out;
}

bool NuviOSDeviceIdentifierTools::ReadMacAddress(uint8_t out[6], NuvString& reason) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        reason = "sysctl mgmtInfoBase failure";
        return false;
    }
    // The wired or wireless interface with the lowest index stands for "en0".
    unsigned bestIndex = 0;
    bool found = false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs lists an interface once per address and may leave ifa_addr null; on Linux the
        // AF_PACKET entries are the ones that carry the hardware address.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6) continue;
        bool zero = true;
        for (int i = 0; i < 6; ++i) zero = zero && link->sll_addr[i] == 0;
        if (zero) continue;
        const unsigned index = (unsigned)link->sll_ifindex;
        // The order of the list does not matter: with indexes 3, 2 and 5, the address of 3 is
        // copied first, that of 2 replaces it, and 5 is ignored.
        if (!found || index < bestIndex) {
            std::memcpy(out, link->sll_addr, 6);
            bestIndex = index;
            found = true;
        }
    }
    freeifaddrs(list);
    if (!found) reason = "if_nametoindex failure";
    return found;
}

NuvString NuviOSDeviceIdentifierTools::getMacAddress() {
    uint8_t address[6];
    NuvString reason;
    if (!ReadMacAddress(address, reason)) {
        NuvLog(LOGCHANNEL_SYSTEM, LOGTYPE_ERROR, "Error: %s", reason.c_str());
        return reason;
    }
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
    return NuvString(text);
}

NuvString NuviOSDeviceIdentifierTools::getStandardODIN1() {
    uint8_t address[6];
    NuvString reason;
    if (!ReadMacAddress(address, reason)) return NuvString();
    return SHA1Digest(address, sizeof(address));
}

NuvString NuvMakeUUID() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) return NuvString();
    // The masks keep the random low bits and force the high ones: 0xA7 becomes 0x47 here, and 0xF3
    // becomes 0xB3 in the next line, whose first digit is thus 8, 9, A or B.
    bytes[6] = (unsigned char)((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = (unsigned char)((bytes[8] & 0x3F) | 0x80);  // variant 1
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return NuvString(text);
}

NuvString NuvGetIdentifierForVendorIn(const char* folder) {
    if (!folder || folder[0] == '\0') return NuvString();
    NuvString path(folder);
    if (path.back() != '/') path += '/';
    path += kVendorIdentifierFile;

    char line[64];
    if (ReadLine(path.c_str(), line, sizeof(line)) && IsUUID(line)) return NuvString(line);
    // Has to be asked before the write below, which creates the file. An absent file is the normal
    // first run and gets no warning.
    const bool damaged = ::access(path.c_str(), F_OK) == 0;

    NuvString made = NuvMakeUUID();
    if (made.empty()) return made;
    // Replaced whole (temporary file, sync, rename): a crash leaves the old
    // file or the new one, never a torn identifier.
    const NuvString text = made + "\n";
    const NuvString target = NuvString("fs:") + path;
    if (!NuvFileSystem::WriteFileAtomic(target.c_str(), text.c_str(), text.size())) {
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_ERROR,
               "NuvGetIdentifierForVendor: cannot store the identifier in '%s'", path.c_str());
        // An identifier that was not stored would be a different one on the next call, so none is
        // handed out.
        return NuvString();
    }
    if (damaged)
        NuvLog(LOGCHANNEL_FILE, LOGTYPE_WARN,
               "NuvGetIdentifierForVendor: damaged identifier file '%s' replaced by a new identifier",
               path.c_str());
    return made;
}

NuvString NuvGetIdentifierForVendor() {
    const NuvApplicationParameters* parameters = NuvApplicationParameters::GetGlobal();
    return parameters ? NuvGetIdentifierForVendorIn(parameters->GetPrivateDocumentsPath().c_str())
                      : NuvString();
}

NuvString NuvGetAdvertisingIdentifier() {
    return NuvString();
}

NuvString NuvGetMacAddressHash() {
    // Hashes the upper-case text with its colons, so for the same interface the result differs
    // from NuvGetOdin1, which hashes the six raw bytes.
    return NuviOSDeviceIdentifierTools::SHA1Digest(NuviOSDeviceIdentifierTools::getMacAddress().c_str());
}

NuvString NuvGetOdin1() {
    return NuviOSDeviceIdentifierTools::getStandardODIN1();
}

NuvString NuvGetOpenUdid() {
    char line[128];
    // The second path is tried only when the first is unreadable or blank. ReadLine has removed
    // the newline, so it does not enter the digest.
    if (!ReadLine("/etc/machine-id", line, sizeof(line)) &&
        !ReadLine("/var/lib/dbus/machine-id", line, sizeof(line)))
        return NuvString();
    // The machine id itself is not handed out, only a digest of it.
    return NuviOSDeviceIdentifierTools::SHA1Digest(line);
}
