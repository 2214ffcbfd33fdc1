/*
 * Checks two value holders. NuvVariant keeps short values inside itself and longer text in a
 * block, and its getters convert the stored value in place, so reading one can change its type and
 * free its block; a failed conversion leaves it as it was. NuvAny owns a value of one fixed type
 * and hands it out only when asked for that type. Since a getter may rewrite a variant, the order
 * of reads within a test matters.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <limits>
#include <memory>

#include "NuvAny.h"
#include "NuvVariant.h"

namespace {

TEST(NuvVariantTest, TextStorageInlineUpToFifteenCharactersThenExactBlock) {
    NuvVariant v;
    v.SetString("abcdefghijklmno");  // 15 characters + NUL fit inline
    EXPECT_TRUE(v.IsInline());
    EXPECT_STREQ(v.GetText(), "abcdefghijklmno");

    v.SetString("abcdefghijklmnop");  // 16 characters: a 17-byte block
    EXPECT_FALSE(v.IsInline());
    EXPECT_EQ(v.GetTextCapacity(), 17);
    EXPECT_STREQ(v.GetText(), "abcdefghijklmnop");

    // The address is kept to tell a reused block from a new one with equal text.
    const void* block = v.GetText();
    v.SetString("abcdefghijklmnoq");  // fits the block: reused
    EXPECT_EQ(static_cast<const void*>(v.GetText()), block);
    // Twenty characters and the NUL need 21 bytes, more than the 17 of the current block.
    v.SetString("0123456789abcdefghij");  // too long: a new exact block
    EXPECT_EQ(v.GetTextCapacity(), 21);

    v.SetString("short");  // back inline, block freed
    EXPECT_TRUE(v.IsInline());
    EXPECT_STREQ(v.GetText(), "short");

    // Setting a variant from its own text survives the storage change.
    v.SetString("a text that is long enough for a block");
    // The source points into the variant's own block, at offset 31 where "a block" starts. Those 7
    // characters fit inline, so the block is given up, and the text must be copied out before that
    // happens.
    v.SetString(v.GetText() + 31);
    EXPECT_STREQ(v.GetText(), "a block");
}

TEST(NuvVariantTest, CopiesAreIndependent) {
    NuvVariant a("a text that is long enough for a block");
    NuvVariant b(a);
    NuvVariant c(5);
    c = a;
    a.SetString("changed");
    EXPECT_STREQ(b.GetText(), "a text that is long enough for a block");
    EXPECT_STREQ(c.GetText(), "a text that is long enough for a block");
    // Assigning a number over a long text brings the value back inline.
    c = NuvVariant(2.5f);
    EXPECT_TRUE(c.IsInline());
    EXPECT_EQ(c.GetType(), NuvVariant::TYPE_FLOAT);

    // A value the variant does not own is shared by a copy, not duplicated.
    NuvString shared("shared text");
    NuvVariant ref;
    // The variant keeps a pointer to this string, so the string must outlive the variant and each
    // copy of it.
    ref.SetStringReference(&shared);
    NuvVariant refCopy(ref);
    // Compares addresses and not contents: the copy points to the very same text.
    EXPECT_EQ(refCopy.GetText(), shared.c_str());
    EXPECT_EQ(refCopy.GetType(), NuvVariant::TYPE_STRING | NuvVariant::TYPE_NOT_OWNED);
}

// One text, the type asked for, the value expected and the type the variant should have
// afterwards. A double holds each expected value exactly, the 64-bit one included.
struct ConversionCase {
    const char* text;
    uint16_t requested;
    double expected;
    uint16_t typeAfter;
};

// Takes the variant by reference that is not const, because the getter may convert it and the
// caller then checks its type.
double Read(NuvVariant& v, uint16_t type) {
    switch (type) {
        case NuvVariant::TYPE_BOOL:
            return v.GetBool() ? 1 : 0;
        case NuvVariant::TYPE_INT:
            return v.GetInt();
        case NuvVariant::TYPE_FLOAT:
            return v.GetFloat();
        case NuvVariant::TYPE_INT64:
            return double(v.GetInt64());
    }
    // Matches no expected value, so a case with a type not listed above fails.
    return -999;
}

TEST(NuvVariantTest, ConvertingGettersRewriteTypeOnlyOnSuccess) {
    // A number at the start is enough, so "12abc" gives 12, while "abc" has none: the result is 0
    // and the text stays. A bool is different: "banana" counts as false and is converted. A number
    // too large for an int stops at the largest one.
    const ConversionCase cases[] = {
        {"12abc", NuvVariant::TYPE_INT, 12, NuvVariant::TYPE_INT},
        {"abc", NuvVariant::TYPE_INT, 0, NuvVariant::TYPE_TEXT},
        {"1.5", NuvVariant::TYPE_INT, 1, NuvVariant::TYPE_INT},
        {"banana", NuvVariant::TYPE_BOOL, 0, NuvVariant::TYPE_BOOL},
        {"YES", NuvVariant::TYPE_BOOL, 1, NuvVariant::TYPE_BOOL},
        {"2.25", NuvVariant::TYPE_FLOAT, 2.25, NuvVariant::TYPE_FLOAT},
        {"x", NuvVariant::TYPE_FLOAT, 0, NuvVariant::TYPE_TEXT},
        {"-9000000000", NuvVariant::TYPE_INT64, -9000000000.0, NuvVariant::TYPE_INT64},
        {"99999999999", NuvVariant::TYPE_INT, 2147483647, NuvVariant::TYPE_INT},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A new variant for each case, since the getter changes it.
        NuvVariant v(c.text);
        EXPECT_DOUBLE_EQ(Read(v, c.requested), c.expected);
        EXPECT_EQ(v.GetType(), c.typeAfter);
    }

    NuvVariant big(int64_t(5));  // int64 does not convert to float
    EXPECT_EQ(big.GetFloat(), 0.0f);
    EXPECT_EQ(big.GetType(), NuvVariant::TYPE_INT64);
    EXPECT_EQ(big.GetInt(), 0);
    // The two failed reads returned 0 but left the value alone, so it can still be read in its own
    // type.
    EXPECT_EQ(big.GetInt64(), 5);

    NuvVariant num(7);  // int does not convert to int64
    EXPECT_EQ(num.GetInt64(), 0);
    EXPECT_EQ(num.GetType(), NuvVariant::TYPE_INT);

    NuvVariant empty;
    // An empty variant becomes a real vector with w = 1, unlike the failed conversion below, which
    // returns w = 0 and changes no type.
    NuvVector4 v4 = empty.GetVector4();
    EXPECT_EQ(v4.w, 1.0f);
    EXPECT_EQ(empty.GetType(), NuvVariant::TYPE_VECTOR4);

    NuvVariant partial("1,2,3");  // three numbers do not make a vector4
    EXPECT_EQ(partial.GetVector4().w, 0.0f);
    EXPECT_EQ(partial.GetType(), NuvVariant::TYPE_TEXT);
    // The failed attempt kept the text, so the same variant can still be read as three numbers.
    NuvVector3 v3 = partial.GetVector3();
    EXPECT_EQ(v3.z, 3.0f);
    EXPECT_EQ(partial.GetType(), NuvVariant::TYPE_VECTOR3);

    // A long text's block is freed by the conversion.
    NuvVariant longText("42 and a long tail of characters");
    EXPECT_EQ(longText.GetInt(), 42);
    EXPECT_TRUE(longText.IsInline());
}

// Values outside the int range stop at its ends, fractions are cut towards zero, and NaN gives 0.
TEST(NuvVariantTest, FloatToIntSaturates) {
    const float cases[][2] = {
        {1e20f, 2147483647.0f},
        {-1e20f, -2147483648.0f},
        {-2.9f, -2.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases) {
        NuvVariant v(c[0]);
        // Compared as floats: 2147483647 has no exact float, so both sides round to 2147483648 and
        // still match.
        EXPECT_EQ(float(v.GetInt()), c[1]);
    }
}

TEST(NuvVariantTest, ColourTextRoundTrip) {
    NuvVariant v("255,128,0");
    NuvColour c = v.GetColour();
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    // The text holds bytes from 0 to 255 and the colour holds fractions: 128 / 255 is about 0.502.
    // A missing fourth number gives full alpha, written as 255 when the colour is turned back into
    // text.
    EXPECT_NEAR(c.g, 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    EXPECT_STREQ(v.GetAsString().c_str(), "255,128,0,255");

    // 256 becomes 0, while 511 and -1 both become 255; 2 stays as it is.
    NuvVariant wrapped("256,511,-1,2");  // components taken modulo 256
    NuvColour w = wrapped.GetColour();
    EXPECT_FLOAT_EQ(w.r, 0.0f);
    EXPECT_FLOAT_EQ(w.g, 1.0f);
    EXPECT_FLOAT_EQ(w.b, 1.0f);
    EXPECT_NEAR(w.a, 2.0f / 255.0f, 1e-6f);

    NuvVariant two("1,2");
    // Called only for its effect on the type: two numbers are too few for a colour, so the text
    // stays.
    two.GetColour();
    EXPECT_EQ(two.GetType(), NuvVariant::TYPE_TEXT);
}

TEST(NuvVariantTest, TextForms) {
    NuvVector4 q;
    q.Set(1, 2, 3, 4);
    struct {
        NuvVariant value;
        const char* text;
    } cases[] = {
        {NuvVariant(true), "1"},
        {NuvVariant(-3), "-3"},
        {NuvVariant(1.5f), "1.500000"},
        {NuvVariant(int64_t(-9000000000LL)), "-9000000000"},
        {NuvVariant(NuvVector3{1, 2, 3}), "1.000000,2.000000,3.000000"},
        {NuvVariant(q), "1.000000,2.000000,3.000000,4.000000"},
        {NuvVariant("as is"), "as is"},
    };
    for (auto& c : cases) {
        // Starts with other text, to show that the value replaces it and is not appended.
        NuvString out("old");
        EXPECT_TRUE(c.value.GetStringInto(out));
        EXPECT_STREQ(out.c_str(), c.text);
    }

    // An empty value reads as the empty text: success, the target kept.
    NuvString untouched("keep");
    NuvVariant empty;
    EXPECT_TRUE(empty.GetStringInto(untouched));
    EXPECT_STREQ(untouched.c_str(), "keep");
    EXPECT_STREQ(empty.GetAsString().c_str(), "");

    // The first four bytes are the length, here 3 with the low byte first, and the data follows
    // directly.
    unsigned char blockBytes[4 + 3] = {3, 0, 0, 0, 'x', 'y', 'z'};
    NuvVariant data;
    // Only a reference is stored, so the array must outlive the variant.
    data.SetDataReference(blockBytes);
    EXPECT_FALSE(data.GetStringInto(untouched));
    const void* bytes = nullptr;
    int length = 0;
    data.GetData(bytes, length);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(0, std::memcmp(bytes, "xyz", 3));
    EXPECT_EQ(data.GetInt(), 0);
    EXPECT_EQ(data.GetType(), NuvVariant::TYPE_DATA | NuvVariant::TYPE_NOT_OWNED);
}

TEST(NuvVariantTest, NumbersUseTheCNumericFormatUnderAnyLocale) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the text that the pointer
    // refers to.
    std::string saved = before ? before : "C";
    // A locale with a decimal comma, where one is installed.
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    NuvVariant v("2.5");
    float f = v.GetFloat();
    NuvString text = NuvVariant(0.25f).GetAsString();
    // The locale is put back before the checks, so it applies to the whole process no longer than
    // the two conversions need.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(f, 2.5f);
    EXPECT_STREQ(text.c_str(), "0.250000");
    // Comes last because it ends the test: the checks above have run either way, and the skip only
    // reports the weaker setting.
    if (!german) GTEST_SKIP() << "no decimal-comma locale installed; checked under the C locale only";
}

TEST(NuvAnyTest, TypeIdsAndNames) {
    struct {
        NuvAny value;
        int32_t id;
        const char* name;
    } cases[] = {
        {NuvAny(true), 2, "bool"},
        {NuvAny('c'), 3, "char"},
        {NuvAny(short(1)), 4, "short"},
        {NuvAny(1), 5, "int"},
        {NuvAny(int64_t(1)), 6, "int64"},
        {NuvAny((unsigned char)1), 8, "uchar"},
        {NuvAny((unsigned short)1), 9, "ushort"},
        {NuvAny(1u), 10, "uint"},
        {NuvAny(1.0f), 13, "float"},
        {NuvAny(1.0), 14, "double"},
        {NuvAny("text"), 15, "string"},
        {NuvAny(NuvVector3{}), 17, "vector3"},
        {NuvAny(NuvVector4{}), 18, "vector4"},
        {NuvAny(NuvQuaternion{}), 19, "quaternion"},
        {NuvAny(NuvVector<int>{}), 101, "intvector"},
        {NuvAny(NuvVector<float>{}), 102, "floatvector"},
        {NuvAny(NuvVector<NuvString>{}), 103, "stringvector"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.value.GetTypeId(), c.id) << c.name;
        EXPECT_STREQ(c.value.GetTypeName(), c.name);
    }

    NuvObject object;
    NuvAny pointer(static_cast<NuvObject*>(&object));
    // A pointer's id is the low 32 bits of the class token's address with the top bit set. That
    // makes the signed id negative, hence the comparison as unsigned.
    EXPECT_EQ(uint32_t(pointer.GetTypeId()),
              uint32_t(uintptr_t(NuvObject::GetStaticTypeToken())) | 0x80000000u);
    EXPECT_STREQ(pointer.GetTypeName(), "NuvObject");
    // Get returns the address of the held value, which is itself a pointer, so one dereference
    // gives the object.
    EXPECT_EQ(*pointer.Get<NuvObject*>(), &object);

    NuvAny shared(std::make_shared<NuvObject>());
    EXPECT_EQ(uint32_t(shared.GetTypeId()) & 0x80000000u, 0u);
    EXPECT_NE(shared.GetTypeId(), pointer.GetTypeId());
}

TEST(NuvAnyTest, CopiesOwnTheirValue) {
    NuvAny a("first");
    NuvAny b(a);
    *a.Get<NuvString>() = "changed";
    EXPECT_STREQ(b.Get<NuvString>()->c_str(), "first");
    // Asking for another type gives null and no conversion, unlike a variant.
    EXPECT_EQ(b.Get<int>(), nullptr);
    // Assignment replaces the type together with the value, so the string is gone and an int can
    // be read.
    b = NuvAny(3);
    EXPECT_EQ(*b.Get<int>(), 3);
    NuvAny empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetTypeId(), 0);
    b = empty;
    EXPECT_TRUE(b.IsEmpty());
}

}  // namespace
