// Text and binary value serialisers, and the named-value list serialiser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "NuvColour.h"
#include "NuvMath.h"
#include "NuvNamedValueList.h"
#include "NuvSerialiser.h"
#include "NuvStreamMemory.h"
#include "NuvStringPool.h"
#include "NuvSubObjectSerialiserNamedValueList.h"
#include "NuvVariant.h"
#include "NuvVector.h"

namespace {

// The copy is built with an explicit length, so zero bytes inside binary output survive. A plain C
// string copy of the two bytes 02 00 would stop after the first one.
std::string Contents(NuvStreamMemory& s) {
    return std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.GetLength());
}

// Writes the value with the serialiser, then reads it back into out.
bool RoundTrip(int mode, uint32_t id, const void* in, void* out, std::string* written = nullptr) {
    // NuvCreateSerialiser returns null for a pair of mode and type id that has no serialiser, and
    // the caller owns what it does return. Such a pair makes the helper return false instead of
    // crashing on the Write.
    std::unique_ptr<NuvSerialiser> s(NuvCreateSerialiser(mode, id));
    if (!s) return false;
    NuvStreamMemory stream(0);
    if (!s->Write(in, &stream)) return false;
    // Taken before the read, so a test can look at the written bytes even when reading them back
    // fails. It stays unchanged if the write itself fails.
    if (written) *written = Contents(stream);
    // Write leaves the position behind its last byte. Without the rewind, Read would start at the
    // end and find no data.
    stream.Rewind();
    return s->Read(&stream, out);
}

// Reads a value of the given type from plain text. The stream borrows the bytes of the string, so
// no copy is made and the string has to outlive the call. There is no null check on the
// serialiser: the id must be one that has a text form.
bool ReadText(uint32_t id, const std::string& text, void* out) {
    std::unique_ptr<NuvSerialiser> s(NuvCreateSerialiser(NUV_SERIALISER_TEXT, id));
    NuvStreamMemory stream((void*)text.data(), text.size(), text.size(), 0);
    return s->Read(&stream, out);
}

}  // namespace

TEST(NuvSerialiser, TableOfRegisteredPairs) {
    // Ids 9 and 18 are expected in binary only and 21 in text only. Ids 4, 6, 8, 14 and 103 appear
    // in the loop but in neither table, so creating them must give null in both modes. Registering
    // a new pair means changing these tables as well.
    const uint32_t textYes[] = {2, 3, 5, 10, 13, 15, 16, 17, 19, 20, 21, 23, 101, 102};
    const uint32_t binaryYes[] = {2, 3, 5, 9, 10, 13, 15, 16, 17, 18, 19, 20, 23, 101, 102};
    for (uint32_t id : {2u,  3u,  4u,  5u,  6u,  8u,  9u,  10u,  13u,  14u, 15u,
                        16u, 17u, 18u, 19u, 20u, 21u, 23u, 101u, 102u, 103u}) {
        bool text = std::find(std::begin(textYes), std::end(textYes), id) != std::end(textYes);
        bool binary = std::find(std::begin(binaryYes), std::end(binaryYes), id) != std::end(binaryYes);
        std::unique_ptr<NuvSerialiser> t(NuvCreateSerialiser(NUV_SERIALISER_TEXT, id));
        std::unique_ptr<NuvSerialiser> b(NuvCreateSerialiser(NUV_SERIALISER_BINARY, id));
        EXPECT_EQ(t != nullptr, text) << "text id " << id;
        EXPECT_EQ(b != nullptr, binary) << "binary id " << id;
        // The query has to agree with what creation really does for the same id; text mode is the
        // one compared here.
        EXPECT_EQ(NuvHasBuiltinSerialiser(NUV_SERIALISER_TEXT, id), text);
    }
}

TEST(NuvSerialiser, TextRoundTripPerTypeId) {
    std::string w;
    {
        bool in = true, out = false;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_BOOL, &in, &out, &w));
        EXPECT_EQ(w, "1");
        EXPECT_TRUE(out);
    }
    {
        // A char round-trips as its character.
        char in = 'A', out = 0;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_CHAR, &in, &out, &w));
        EXPECT_EQ(w, "A");
        EXPECT_EQ(out, 'A');
    }
    {
        int in = -42, out = 0;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_INT, &in, &out, &w));
        EXPECT_EQ(w, "-42");
        EXPECT_EQ(out, -42);
    }
    {
        // The value lies above 2147483647, the largest signed 32-bit number, so going through a
        // signed int would not bring it back.
        unsigned in = 4000000000u, out = 0;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_UINT, &in, &out, &w));
        EXPECT_EQ(out, 4000000000u);
    }
    {
        float in = 1.5f, out = 0;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_FLOAT, &in, &out, &w));
        // Floats are written with six decimals, so the text form can lose precision. 1.5 is exact
        // in binary, which is why the plain equality below holds.
        EXPECT_EQ(w, "1.500000");
        EXPECT_EQ(out, 1.5f);
    }
    {
        NuvString in("hello world"), out;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_STRING, &in, &out, &w));
        EXPECT_STREQ(out.c_str(), "hello world");
    }
    {
        NuvVector2 in{1, 2}, out;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_VECTOR2, &in, &out, &w));
        EXPECT_EQ(w, "1.000000,2.000000");
        EXPECT_EQ(out.y, 2.0f);
    }
    {
        NuvVector3 in{1, 2, 3}, out;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_VECTOR3, &in, &out));
        EXPECT_EQ(out.z, 3.0f);
    }
    {
        // The initialiser order is x, y, z, w. Different values at both ends would expose
        // components that were swapped on the way.
        NuvQuaternion in{0.5f, 0, 0, 0.25f}, out;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_QUATERNION, &in, &out));
        EXPECT_EQ(out.x, 0.5f);
        EXPECT_EQ(out.w, 0.25f);
    }
    {
        // Components run from 0 to 1 in memory and from 0 to 255 in text: 128/255 is written as
        // 128 and divided by 255 again when read.
        NuvColour in{1.0f, 0.0f, 0.0f, 128.0f / 255.0f}, out;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_COLOUR, &in, &out, &w));
        EXPECT_EQ(w, "255,0,0,128");
        EXPECT_FLOAT_EQ(out.a, 128.0f / 255.0f);
    }
    {
        char buffer[16] = "abc";
        char copy[16] = {};
        // For C strings the serialiser is given the address of the char pointer, not the
        // characters. Read copies into the memory that pointer already refers to, so it must point
        // at a buffer that is large enough.
        char* in = buffer;
        char* out = copy;
        EXPECT_TRUE(RoundTrip(1, NUV_TYPEID_CSTRING, &in, &out));
        EXPECT_STREQ(copy, "abc");
    }
}

TEST(NuvSerialiser, TextReadingRules) {
    NuvColour c;
    EXPECT_TRUE(ReadText(NUV_TYPEID_COLOUR, "0,255,0", &c));
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.a, 1.0f);  // three numbers: opaque
    // 511 is 0x1FF and its low eight bits are 0xFF, so red becomes 255/255, which is 1.0. Numbers
    // that are too large wrap and are not reported.
    EXPECT_TRUE(ReadText(NUV_TYPEID_COLOUR, "511,0,0,0", &c));
    EXPECT_FLOAT_EQ(c.r, 1.0f);  // low 8 bits
    // Two numbers fit neither the three-number nor the four-number form, so the read fails.
    EXPECT_FALSE(ReadText(NUV_TYPEID_COLOUR, "1,2", &c));

    char ch = 0;
    EXPECT_TRUE(ReadText(NUV_TYPEID_CHAR, "65", &ch));  // the older decimal form
    EXPECT_EQ(ch, 'A');
    EXPECT_TRUE(ReadText(NUV_TYPEID_CHAR, "x", &ch));
    EXPECT_EQ(ch, 'x');

    // The start value is not zero so that the check below can tell a cleared result from an
    // untouched one. Callers cannot count on their old value after a failed read.
    int i = 7;
    EXPECT_FALSE(ReadText(NUV_TYPEID_INT, "abc", &i));
    EXPECT_EQ(i, 0);  // cleared before parsing
    float f = 3;
    EXPECT_FALSE(ReadText(NUV_TYPEID_FLOAT, "", &f));
    EXPECT_EQ(f, 0.0f);
    NuvVector3 v{9, 9, 9};
    EXPECT_FALSE(ReadText(NUV_TYPEID_VECTOR3, "1,2", &v));

    bool b = true;
    // A bool read succeeds for text it does not know and yields false, as "nonsense" shows below.
    // The return value therefore cannot be used to detect bad input.
    EXPECT_TRUE(ReadText(NUV_TYPEID_BOOL, "yes", &b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(ReadText(NUV_TYPEID_BOOL, "nonsense", &b));
    EXPECT_FALSE(b);

    NuvVector<float> floats;
    EXPECT_TRUE(ReadText(NUV_TYPEID_FLOATVECTOR, "1.5 2 -3", &floats));
    ASSERT_EQ(floats.size(), 3u);
    EXPECT_EQ(floats[2], -3.0f);
    // Four old values, then "5 x": a size of 2 rather than 4 or more shows that the list was
    // emptied first. The 5 and one element for the x that did not parse are left behind, so the
    // list is not usable after a failure.
    NuvVector<int> ints{1, 2, 3, 4};
    EXPECT_FALSE(ReadText(NUV_TYPEID_INTVECTOR, "5 x", &ints));
    EXPECT_EQ(ints.size(), 2u);  // emptied first
    // A serialiser exists for this pair because lists can be read from text. A non-null result
    // from NuvCreateSerialiser is thus no promise that Write works too.
    std::unique_ptr<NuvSerialiser> listText(NuvCreateSerialiser(1, NUV_TYPEID_FLOATVECTOR));
    NuvStreamMemory out(0);
    EXPECT_FALSE(listText->Write(&floats, &out));  // no text writer for lists

    // A long string is read whole.
    std::string longText(5000, 'q');
    NuvString s;
    EXPECT_TRUE(ReadText(NUV_TYPEID_STRING, longText, &s));
    EXPECT_EQ(s.length(), 5000u);
}

TEST(NuvSerialiser, CStringRespectsItsLimit) {
    // The limit counts characters without the terminator. With 4, the text takes bytes 0 to 3, the
    // zero goes to byte 4, and byte 5 is the first that must stay untouched.
    NuvSerialiserTextCString limited(4);
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    char* target = buffer;
    std::string text = "abcdefg";
    NuvStreamMemory in((void*)text.data(), text.size(), text.size(), 0);
    // Cutting "abcdefg" down to "abcd" still counts as success, so a caller is not told that text
    // was dropped.
    EXPECT_TRUE(limited.Read(&in, &target));
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], '#');  // nothing written past the limit and terminator
}

TEST(NuvSerialiser, BinaryFormsAreLittleEndianAndCounted) {
    {
        // All four bytes differ, so their order is visible: the low byte 04 has to come first.
        int in = 0x01020304, out = 0;
        NuvStreamMemory s(0);
        std::unique_ptr<NuvSerialiser> ser(NuvCreateSerialiser(0, NUV_TYPEID_INT));
        ASSERT_TRUE(ser->Write(&in, &s));
        EXPECT_EQ(Contents(s), std::string("\x04\x03\x02\x01", 4));
        s.Rewind();
        EXPECT_TRUE(ser->Read(&s, &out));
        EXPECT_EQ(out, in);
    }
    {
        NuvString in("hi"), out;
        NuvStreamMemory s(0);
        std::unique_ptr<NuvSerialiser> ser(NuvCreateSerialiser(0, NUV_TYPEID_STRING));
        ASSERT_TRUE(ser->Write(&in, &s));
        // The length 2 is stored as a 16-bit number, low byte first, and the characters follow
        // without a terminator. The expected string needs its explicit size because of the zero in
        // the middle.
        EXPECT_EQ(Contents(s), std::string("\x02\x00hi", 4));
        s.Rewind();
        EXPECT_TRUE(ser->Read(&s, &out));
        EXPECT_STREQ(out.c_str(), "hi");

        // Over 64 KiB does not fit the 16-bit length: refused, nothing written.
        NuvString huge(std::string(70000, 'z').c_str());
        NuvStreamMemory big(0);
        EXPECT_FALSE(ser->Write(&huge, &big));
        EXPECT_EQ(big.GetLength(), 0u);
    }
    {
        // The target starts with one element to show that reading replaces the contents instead of
        // adding to them. The size is a 4-byte count plus two 4-byte floats, 12 bytes in all.
        NuvVector<float> in{1.0f, 2.0f}, out{9.0f};
        std::string w;
        EXPECT_TRUE(RoundTrip(0, NUV_TYPEID_FLOATVECTOR, &in, &out, &w));
        EXPECT_EQ(w.size(), 4u + 8u);
        EXPECT_EQ(out, in);
    }
    {
        char* none = nullptr;
        NuvStreamMemory s(0);
        std::unique_ptr<NuvSerialiser> ser(NuvCreateSerialiser(0, NUV_TYPEID_CSTRING));
        // A null pointer makes Write return false, yet a zero length of two bytes still reaches
        // the stream. A false result therefore does not mean that nothing was written.
        EXPECT_FALSE(ser->Write(&none, &s));
        EXPECT_EQ(Contents(s), std::string("\0\0", 2));
    }
    // Fixed sizes, and a short stream fails.
    struct Size {
        uint32_t id;
        int bytes;
    } sizes[] = {{2, 1},  {3, 1},   {9, 2},   {5, 4},   {10, 4}, {13, 4},
                 {16, 8}, {17, 12}, {18, 16}, {19, 16}, {20, 16}};
    for (const Size& sz : sizes) {
        unsigned char in[16], out[16];
        // The bytes are 1, 2, 3 and so on, so a missing or swapped byte shows up in the
        // comparison.
        for (int i = 0; i < 16; ++i) in[i] = (unsigned char)(i + 1);
        std::string w;
        EXPECT_TRUE(RoundTrip(0, sz.id, in, out, &w)) << sz.id;
        EXPECT_EQ((int)w.size(), sz.bytes) << sz.id;
        // Only the bytes the type uses are compared, because the rest of the uninitialised output
        // array is never filled.
        EXPECT_EQ(std::memcmp(in, out, (size_t)sz.bytes), 0) << sz.id;
        std::unique_ptr<NuvSerialiser> ser(NuvCreateSerialiser(0, sz.id));
        EXPECT_EQ(ser->GetSize(), sz.bytes);
        // Lends the written bytes again with the last one left out. For a one-byte type this is an
        // empty stream, and the read must fail there as well.
        NuvStreamMemory shortStream((void*)w.data(), w.size() - 1, w.size() - 1, 0);
        EXPECT_FALSE(ser->Read(&shortStream, out)) << sz.id;
    }
}

TEST(NuvSerialiser, ByteSwaps) {
    // The swaps work in place through the pointer. Distinct bytes make a half-finished swap
    // visible: 0x0102 must become 0x0201.
    uint16_t a = 0x0102;
    uint32_t b = 0x01020304;
    uint64_t c = 0x0102030405060708ull;
    NuvSwapBytes16(&a);
    NuvSwapBytes32(&b);
    NuvSwapBytes64(&c);
    EXPECT_EQ(a, 0x0201);
    EXPECT_EQ(b, 0x04030201u);
    EXPECT_EQ(c, 0x0807060504030201ull);
}

TEST(NuvSerialiser, ByNameTableOfTheCentralDatabase) {
    for (const char* name : {"bool", "int", "char", "float", "string", "NuvVector2", "NuvVector3",
                             "NuvVector4", "NuvQuaternion", "NuvColour", "NuvVariant", "char*"}) {
        std::unique_ptr<NuvSerialiser> s(NuvCreateSerialiserByName(NUV_SERIALISER_TEXT, name));
        EXPECT_NE(s, nullptr) << name;
    }
    std::unique_ptr<NuvSerialiser> variantBinary(
        NuvCreateSerialiserByName(NUV_SERIALISER_BINARY, "NuvVariant"));
    // NuvVariant has a text serialiser, as the loop above shows, but no binary one, so callers
    // have to be ready for null here.
    EXPECT_EQ(variantBinary, nullptr);
    std::unique_ptr<NuvSerialiser> v4(NuvCreateSerialiserByName(NUV_SERIALISER_TEXT, "NuvVector4"));
    NuvVector4 in{1, 2, 3, 4}, out;
    NuvStreamMemory s(0);
    ASSERT_TRUE(v4->Write(&in, &s));
    s.Rewind();
    EXPECT_TRUE(v4->Read(&s, &out));
    EXPECT_EQ(out.w, 4.0f);
}

TEST(NuvSubObjectSerialiserNamedValueList, RepeatedTagKeepsTheLastText) {
    // The global pool may already exist from another test in the same process, so it is created
    // only when absent.
    if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
    NuvNamedValueList list(10);
    NuvSubObjectSerialiserNamedValueList ser;
    const char* texts[] = {"first", "second", "other"};
    const char* tags[] = {"key", "key", "more"};
    for (int i = 0; i < 3; ++i) {
        std::string t = texts[i];
        NuvStreamMemory s((void*)t.data(), t.size(), t.size(), 0);
        // The stream borrows a string that dies at the end of this loop pass. The text read back
        // after the loop shows that the list holds its own copy.
        EXPECT_TRUE(ser.ReadElement(nullptr, &list, i, 3, NuvString(tags[i]), &s));
    }
    EXPECT_EQ(ser.GetCount(&list), 2);
    EXPECT_STREQ(list.GetNamedValue("key")->GetAsString().c_str(), "second");
    NuvString name;
    NuvStreamMemory out(0);
    // The second "key" replaced the first entry instead of taking a slot, so "more" is at index 1
    // although it was read as element 2. WriteElement returns the tag through name and puts the
    // text into the stream.
    EXPECT_TRUE(ser.WriteElement(nullptr, &list, 1, name, &out));
    EXPECT_STREQ(name.c_str(), "more");
    EXPECT_EQ(Contents(out), "other");
    EXPECT_TRUE(ser.RemoveElement(&list, "key"));
    EXPECT_EQ(ser.GetCount(&list), 1);
}
