/*
 * Checks the MD5, Base64 and XOR helpers against known results and at their limits. Encoders are
 * given a string that already holds text, to show that output replaces it. Base64 decoding goes
 * through one helper that also watches the bytes behind the buffer. Encoding then decoding, or
 * applying the same XOR key twice, must give the input back, including NUL bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NuvDigest.h"
#include "NuvString.h"

namespace {

// Decodes into a buffer with 8 extra bytes of 0xAB behind the stated capacity and checks that
// these are unchanged. fitted, when given, receives the decoder's result: false if the output was
// cut short.
std::string Decode(const char* text, size_t capacity = 64, bool* fitted = nullptr) {
    std::vector<uint8_t> out(capacity + 8, 0xAB);
    // An unlikely starting value, so a decoder that failed to set the count would be noticed.
    size_t count = 12345;
    const bool ok = NuvBase64Decode(NuvString(text), count, out.data(), capacity);
    if (fitted) {
        *fitted = ok;
    }
    // Nothing beyond the capacity is touched.
    for (size_t i = capacity; i < out.size(); ++i) {
        EXPECT_EQ(out[i], 0xAB) << "byte " << i << " written past the capacity for '" << text << "'";
    }
    // Built from the count, not up to a NUL, so decoded zero bytes are kept.
    return std::string(reinterpret_cast<const char*>(out.data()), count);
}

}  // namespace

TEST(NuvDigest, MD5MatchesTheRfc1321Suite) {
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        NuvString out("stale text");
        NuvMD5Hex(out, c.input, std::strlen(c.input));
        EXPECT_STREQ(out.c_str(), c.digest) << '"' << c.input << '"';
        EXPECT_EQ(out.length(), 32u);
    }
    // Bytes, not C text: an embedded NUL is digested.
    const char withNul[] = {'a', '\0', 'b'};
    NuvString a, b;
    // If the digest stopped at the NUL, both calls would digest just "a" and give equal texts.
    NuvMD5Hex(a, withNul, 3);
    NuvMD5Hex(b, "a", 1);
    EXPECT_STRNE(a.c_str(), b.c_str());
}

// Lengths are given apart from the text because one input ends in a NUL. Bytes ff fe 00 split into
// the 6-bit values 63, 63, 56, 0, which are "//4A"; fb ff gives 62, 63, 60 and one pad, "+/8=".
TEST(NuvDigest, Base64EncodePadsFinalGroup) {
    const struct {
        const char* input;
        size_t length;
        const char* text;
    } cases[] = {
        {"", 0, ""},
        {"f", 1, "Zg=="},
        {"fo", 2, "Zm8="},
        {"foo", 3, "Zm9v"},
        {"foob", 4, "Zm9vYg=="},
        {"foobar", 6, "Zm9vYmFy"},
        {"\xff\xfe\x00", 3, "//4A"},
        {"\xfb\xff", 2, "+/8="},
    };
    for (const auto& c : cases) {
        NuvString out("stale");
        NuvBase64Encode(out, c.input, c.length);
        EXPECT_STREQ(out.c_str(), c.text) << c.length << " bytes";
    }
    // No line breaks, however long the input.
    std::string big(300, 'x');
    NuvString out;
    NuvBase64Encode(out, big.data(), big.size());
    // 300 bytes are 100 groups of three, each giving four characters.
    EXPECT_EQ(out.length(), 400u);
    EXPECT_EQ(out.find('\n'), NuvString::npos);
}

// Decoding stops at the first character outside the alphabet, "=" included, and keeps the whole
// bytes gathered so far. In "Zm=9v" two characters come before the stop: 12 bits, so one byte,
// "f".
TEST(NuvDigest, Base64DecodeStopRules) {
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"Zm9v", "foo"},
        {"Zm9vYmFy", "foobar"},
        {"Zm8=", "fo"},  // last of four is "=": 2 bytes
        {"Zg==", "f"},
        {"Zg", "f"},    // 2 characters: 1 byte
        {"Zm8", "fo"},  // 3 characters: 2 bytes
        {"Z", ""},      // a lone character gives nothing
        {"", ""},
        {"Zg!x", "f"},          // outside the alphabet ends decoding there
        {"Zm9v\nYmFy", "foo"},  // so does a line break
        {"Zm=9v", "f"},         // the first "=" ends decoding
        {"Zm9vY", "foo"},       // left-over single character dropped
        {"//4A", std::string("\xff\xfe\x00", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.text), c.bytes) << "'" << c.text << "'";
    }
}

TEST(NuvDigest, Base64RoundTripAndCapacity) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(char(i));
    }
    // Steps of 37 give lengths 0, 37, 74 and so on to 222. Since 37 leaves 1 when divided by 3,
    // all three endings of the final group are covered.
    for (size_t n = 0; n <= all.size(); n += 37) {
        NuvString text;
        NuvBase64Encode(text, all.data(), n);
        EXPECT_EQ(Decode(text.c_str(), 400), all.substr(0, n)) << n;
    }

    // The decoder never writes past the caller's capacity and says so.
    bool fitted = true;
    // The text holds six bytes and four fit, so the first four are delivered and the result is
    // false. Four bytes into a capacity of four, just below, is an exact fit and succeeds.
    EXPECT_EQ(Decode("Zm9vYmFy", 4, &fitted), "foob");
    EXPECT_FALSE(fitted);
    EXPECT_EQ(Decode("Zm9vYg", 4, &fitted), "foob");
    EXPECT_TRUE(fitted);
    EXPECT_EQ(Decode("Zm9vYmE", 5, &fitted), "fooba");
    EXPECT_TRUE(fitted);
    EXPECT_EQ(Decode("Zm9vYmE", 4, &fitted), "foob");
    EXPECT_FALSE(fitted);
    // With no room at all nothing is written, and the result is still false because three bytes
    // were due.
    EXPECT_EQ(Decode("Zm9v", 0, &fitted), "");
    EXPECT_FALSE(fitted);
}

TEST(NuvDigest, XorRepeatsTheKey) {
    const char plain[] = {0x10, 0x20, 0x30, 0x40, 0x50};
    NuvString buffer(plain, 5);
    NuvXorBuffer("\x01\x02", buffer, 5);
    const char expected[] = {0x11, 0x22, 0x31, 0x42, 0x51};  // key bytes 0, 1, 0, 1, 0
    ASSERT_EQ(buffer.length(), 5u);
    EXPECT_EQ(std::memcmp(buffer.data(), expected, 5), 0);
    NuvXorBuffer("\x01\x02", buffer, 5);
    EXPECT_EQ(std::memcmp(buffer.data(), plain, 5), 0);

    // Results may contain NUL bytes; the length is kept.
    NuvString text("secret payload");
    const NuvString original = text;
    NuvXorBuffer("secret", text, text.length());
    EXPECT_EQ(text.length(), original.length());
    // The first key byte meets the same letter in the text, and a value XORed with itself is 0.
    EXPECT_EQ(text[0], '\0');
    NuvXorBuffer("secret", text, text.length());
    EXPECT_TRUE(text == original);
}

// An empty or null key leaves the buffer as it was, since there is no key byte to repeat.
TEST(NuvDigest, XorGuardsItsArguments) {
    NuvString buffer("abcde");
    NuvXorBuffer("", buffer, 5);
    NuvXorBuffer(nullptr, buffer, 5);
    EXPECT_STREQ(buffer.c_str(), "abcde");

    // Only the first count bytes change; a count past the end is clamped.
    NuvXorBuffer(" ", buffer, 2);
    // A space is 0x20, the bit that separates upper and lower case in ASCII: 'a' is 0x61 and
    // becomes 0x41, 'A'.
    EXPECT_STREQ(buffer.c_str(), "ABcde");
    // Clamped to the five characters present, this turns "AB" back to "ab" and raises "cde" to
    // "CDE".
    NuvXorBuffer(" ", buffer, 1000);
    EXPECT_STREQ(buffer.c_str(), "abCDE");
    EXPECT_EQ(buffer.length(), 5u);
}
