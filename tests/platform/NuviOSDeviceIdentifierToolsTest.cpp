/*
 * Checks the digest helpers against known values, the identifiers derived from the network
 * address, the vendor identifier kept in a file, and the audio and clock services. The address
 * test passes with or without a readable interface, because it branches on what ReadMacAddress
 * reports. The vendor tests work in a mounted tree whose documents folder receives the file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "NuvApplicationParameters.h"
#include "NuvPlatformServices.h"
#include "NuviOSDeviceIdentifierTools.h"
#include "../data/FileSystemFixture.h"
#include "ZovTestSupport.h"

namespace {
// The length is compared first, so the loop stays inside the text; isxdigit also accepts A to F,
// hence the second test.
bool IsLowerHex(const NuvString& text, size_t length) {
    if (text.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (!std::isxdigit((unsigned char)text[i]) || std::isupper((unsigned char)text[i])) return false;
    return true;
}
}  // namespace

TEST(DeviceIdentifierToolsTest, DigestsAreLowerCaseHex) {
    struct Case {
        const char* text;
        const char* sha1;
        const char* md5;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(NuviOSDeviceIdentifierTools::SHA1Digest(c.text).c_str(), c.sha1);
        EXPECT_STREQ(NuviOSDeviceIdentifierTools::MD5Digest(c.text).c_str(), c.md5);
    }
}

TEST(DeviceIdentifierToolsTest, AddressDigestsFollowTheAddressOrItsFailure) {
    // This is either the address as text or the reason it could not be read, and the hash is taken
    // over whichever came back.
    const NuvString address = NuviOSDeviceIdentifierTools::getMacAddress();
    EXPECT_STREQ(NuvGetMacAddressHash().c_str(),
                 NuviOSDeviceIdentifierTools::SHA1Digest(address.c_str()).c_str());
    uint8_t raw[6];
    NuvString reason;
    if (NuviOSDeviceIdentifierTools::ReadMacAddress(raw, reason)) {
        // Six pairs of hex digits and five separators make 17 characters.
        EXPECT_EQ(address.size(), 17u);
        EXPECT_TRUE(IsLowerHex(NuvGetOdin1(), 40));
        // The ODIN hashes the six raw bytes, not the 17-character text, so it differs from the
        // address hash.
        EXPECT_STREQ(NuvGetOdin1().c_str(), NuviOSDeviceIdentifierTools::SHA1Digest(raw, 6).c_str());
    } else {
        // No interface address: the reason is hashed in its place, the ODIN is empty.
        EXPECT_STREQ(address.c_str(), reason.c_str());
        EXPECT_TRUE(NuvGetOdin1().empty());
    }
    EXPECT_TRUE(NuvGetAdvertisingIdentifier().empty());
}

// The engine file system as the core mounts it; the identifier goes to docs.
using VendorIdentifierTest = filetest::MountedTree;

TEST_F(VendorIdentifierTest, KeptInTheDocumentsFolder) {
    NuvApplicationParameters parameters;
    EXPECT_TRUE(NuvGetIdentifierForVendor().empty());  // no documents folder yet

    parameters.m_privateDocumentsPath = (docs + "/").c_str();
    const NuvString first = NuvGetIdentifierForVendor();
    // A UUID's text form is 32 hex digits and 4 hyphens; index 14 opens the third group and holds
    // the version, 4 for a random one.
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(first[14], '4');
    EXPECT_STREQ(NuvGetIdentifierForVendor().c_str(), first.c_str());
    // Missing parent folders are not created: an identifier that cannot be kept comes back empty.
    EXPECT_TRUE(NuvGetIdentifierForVendorIn((docs + "/absent/deeper").c_str()).empty());
}

TEST_F(VendorIdentifierTest, DamagedFileIsReplacedWholeAndLogged) {
    const std::string path = docs + "/identifier_for_vendor";
    struct Case {
        const char* what;
        const char* content;
        bool damaged;
    } cases[] = {{"absent", nullptr, false}, {"garbage", "garbage\n", true}, {"empty", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left a valid identifier here, which would be read back instead of
        // replaced.
        std::remove(path.c_str());
        int held = -1;
        if (c.content) {
            std::ofstream(path) << c.content;
            // A reader that holds the old file keeps reading it: the new one
            // is renamed over the path, never written into the old file.
            held = open(path.c_str(), O_RDONLY);
            ASSERT_GE(held, 0);
        }
        // Capturing starts just before the call, and an absent file must not be logged as damaged.
        zovtest::LogCapture log;
        const NuvString made = NuvGetIdentifierForVendorIn(docs.c_str());
        ASSERT_EQ(made.size(), 36u);
        std::ifstream in(path);
        std::string stored;
        std::getline(in, stored);
        EXPECT_EQ(stored, made.c_str());
        EXPECT_FALSE(std::ifstream(path + ".tmp").good());
        if (held >= 0) {
            char old[32] = {};
            // One byte of the zeroed buffer stays unread as the terminator; the old file must
            // still give 8 bytes for "garbage\n" and 0 for the empty one.
            EXPECT_EQ(pread(held, old, sizeof(old) - 1, 0), ssize_t(std::strlen(c.content)));
            EXPECT_STREQ(old, c.content);
            close(held);
        }
        EXPECT_EQ(log.Contains("damaged identifier file '" + path + "' replaced"), c.damaged);
    }
}

TEST(PlatformServicesTest, OtherAudioAndSystemTime) {
    EXPECT_TRUE(NuvIsOtherAudioIdle());
    NuvSetOtherAudioIdle(false);
    EXPECT_FALSE(NuvIsOtherAudioIdle());
    // The flag is shared by the whole process, so it goes back to idle for later tests.
    NuvSetOtherAudioIdle(true);
    const int64_t now = NuvGetSystemTime();
    EXPECT_GT(now, 1600000000);
    // The clock is read after now was taken, so now cannot be larger if both count seconds;
    // milliseconds would fail here.
    EXPECT_LE(now, (int64_t)time(nullptr));
}
