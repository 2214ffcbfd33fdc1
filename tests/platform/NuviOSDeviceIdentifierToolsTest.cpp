#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

#include "NuvApplicationParameters.h"
#include "NuvPlatformServices.h"
#include "NuviOSDeviceIdentifierTools.h"
#include "ZovTestSupport.h"

namespace {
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
    const NuvString address = NuviOSDeviceIdentifierTools::getMacAddress();
    EXPECT_STREQ(NuvGetMacAddressHash().c_str(),
                 NuviOSDeviceIdentifierTools::SHA1Digest(address.c_str()).c_str());
    uint8_t raw[6];
    NuvString reason;
    if (NuviOSDeviceIdentifierTools::ReadMacAddress(raw, reason)) {
        EXPECT_EQ(address.size(), 17u);
        EXPECT_TRUE(IsLowerHex(NuvGetOdin1(), 40));
        EXPECT_STREQ(NuvGetOdin1().c_str(), NuviOSDeviceIdentifierTools::SHA1Digest(raw, 6).c_str());
    } else {
        // No interface address: the reason is hashed in its place, the ODIN is empty.
        EXPECT_STREQ(address.c_str(), reason.c_str());
        EXPECT_TRUE(NuvGetOdin1().empty());
    }
    EXPECT_TRUE(NuvGetAdvertisingIdentifier().empty());
}

TEST(DeviceIdentifierToolsTest, VendorIdentifierIsKeptInTheDocumentsFolder) {
    zovtest::TempDir docs("vendor");
    NuvApplicationParameters parameters;
    EXPECT_TRUE(NuvGetIdentifierForVendor().empty());  // no documents folder yet

    parameters.m_privateDocumentsPath = docs.dir().c_str();
    const NuvString first = NuvGetIdentifierForVendor();
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(first[14], '4');
    EXPECT_STREQ(NuvGetIdentifierForVendor().c_str(), first.c_str());

    // A damaged file is replaced by a fresh identifier.
    std::ofstream(docs.dir() + "identifier_for_vendor") << "garbage\n";
    const NuvString replaced = NuvGetIdentifierForVendor();
    EXPECT_EQ(replaced.size(), 36u);
    EXPECT_STRNE(replaced.c_str(), first.c_str());
    EXPECT_TRUE(NuvGetIdentifierForVendorIn((docs.path() + "/absent/deeper").c_str()).empty());
}

TEST(PlatformServicesTest, OtherAudioAndSystemTime) {
    EXPECT_TRUE(NuvIsOtherAudioIdle());
    NuvSetOtherAudioIdle(false);
    EXPECT_FALSE(NuvIsOtherAudioIdle());
    NuvSetOtherAudioIdle(true);
    const int64_t now = NuvGetSystemTime();
    EXPECT_GT(now, 1600000000);
    EXPECT_LE(now, (int64_t)time(nullptr));
}
