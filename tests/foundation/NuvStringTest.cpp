/*
 * Pins down the exact behaviour of the string class, its static text helpers, the C-style text
 * functions and the UTF-8 routines. Most tests run a table of inputs and expected results through
 * one function. Output strings often start with a stale value, which shows whether a call
 * overwrites its target or leaves it alone on failure. Several helpers look alike but differ on
 * trailing separators, overlapping matches or the meaning of a mode number, and callers may depend
 * on those differences.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NuvString.h"
#include "NuvUTF8.h"

namespace {

std::vector<std::string> ToStd(const NuvVector<NuvString>& v) {
    std::vector<std::string> out;
    // Copies by length, so a zero byte inside a field would survive the conversion.
    for (const NuvString& s : v) out.emplace_back(s.c_str(), s.length());
    return out;
}

}  // namespace

TEST(NuvString, ConstructionAndIndependentCopies) {
    EXPECT_TRUE(NuvString(static_cast<const char*>(nullptr)).empty());
    // A null pointer gives the empty text even when a length is passed with it.
    EXPECT_TRUE(NuvString(nullptr, 4).empty());

    // With an explicit length the zero byte is ordinary content, so all five bytes count.
    NuvString bytes("ab\0cd", 5);
    EXPECT_EQ(bytes.length(), 5u);

    NuvString base("hello world");
    EXPECT_EQ(NuvString(base, 6), "world");
    EXPECT_EQ(NuvString(base, 0, 5), "hello");
    // The count is clipped to what is left: 5 characters remain after position 6, though 100 are
    // asked for.
    EXPECT_EQ(NuvString(base, 6, 100), "world");
    // A substring from past the end is the empty text, not a fault.
    EXPECT_TRUE(NuvString(base, 11).empty());
    EXPECT_TRUE(NuvString(base, 500, 3).empty());

    NuvString copy(base);
    // Writing through one string must not show up in the string it was copied from; clearing the
    // copy below checks the same for assignment.
    copy[0] = 'J';
    EXPECT_EQ(base, "hello world");
    EXPECT_EQ(copy, "Jello world");
    NuvString assigned;
    assigned = copy;
    copy.clear();
    EXPECT_EQ(assigned, "Jello world");
    NuvString moved(std::move(assigned));
    EXPECT_EQ(moved, "Jello world");

    EXPECT_EQ(NuvString("a") + "b" + NuvString("c"), "abc");
    EXPECT_TRUE(NuvString("abc") < NuvString("abd"));
    // Reading past the end yields a zero character and does not throw, unlike std::string::at.
    EXPECT_EQ(base.at(100), '\0');
}

TEST(NuvString, CountAndGetFields) {
    struct CountCase {
        const char* text;
        const char* sep;
        int expected;
    };
    // The count is the number of separators plus one, except that the empty text has no fields. A
    // trailing separator therefore adds an empty field. Separator matches may overlap: "aaa" holds
    // "aa" at positions 0 and 1, which makes 3.
    const CountCase counts[] = {
        {"", ",", 0}, {"a", ",", 1}, {"a,b,", ",", 3}, {"a::b::c", "::", 3}, {"aaa", "aa", 3},
    };
    for (const CountCase& c : counts) {
        EXPECT_EQ(NuvString::CountFields(c.text, c.sep), c.expected) << c.text;
    }

    struct FieldCase {
        const char* text;
        const char* sep;
        int index;
        const char* expected;
    };
    const FieldCase fields[] = {
        {"a::b::c", "::", 0, "a"}, {"a::b::c", "::", 1, "b"}, {"a::b::c", "::", 2, "c"},
        {"a::b::c", "::", 5, ""},  {"a,b,c", ",", -1, ""},    {"a,,c", ",", 1, ""},
        {"a,b,", ",", 2, ""},      {"x", ",", 0, "x"},        {"", ",", 0, ""},
    };
    for (const FieldCase& c : fields) {
        // An index below zero or past the last field must clear the output, so the old value may
        // not remain.
        NuvString out("stale");
        NuvString::GetField(out, c.text, c.index, c.sep);
        EXPECT_EQ(out, c.expected) << c.text << " #" << c.index;
    }
    NuvString self("p,q");
    // Output and input may be the same string, so the field has to be taken before the target is
    // overwritten.
    NuvString::GetField(self, self, 1);
    EXPECT_EQ(self, "q");
}

TEST(NuvString, FindAndContainFields) {
    // Blanks around a field are ignored. The last argument picks the comparison: 0 ignores case, 1
    // is exact. So " B " matches "b" only with 0, and the result is the field's index, here 1.
    EXPECT_EQ(NuvString::FindField(" a , B ,c", "b", ",", 0), 1);
    EXPECT_EQ(NuvString::FindField(" a , B ,c", "b", ",", 1), -1);
    EXPECT_EQ(NuvString::FindField(" a , B ,c", "B", ",", 1), 1);
    EXPECT_EQ(NuvString::FindField("a,b,c", "c"), 2);
    // An empty search text is never found, whereas an empty list of wanted fields further down
    // counts as fully contained.
    EXPECT_EQ(NuvString::FindField("a,b,c", ""), -1);
    EXPECT_EQ(NuvString::FindField("a,b,c", "d"), -1);

    // Neither order nor case matters. Each wanted field must occur somewhere in the first list.
    EXPECT_TRUE(NuvString::ContainsAllFields("ipad,retina,hd", "HD,ipad"));
    EXPECT_FALSE(NuvString::ContainsAllFields("ipad,retina", "ipad,hd"));
    // The two lists may use different separators, each given after its own list.
    EXPECT_TRUE(NuvString::ContainsAllFields("ipad|retina", "|", "retina;ipad", ";"));
    EXPECT_TRUE(NuvString::ContainsAllFields("ipad", ""));
}

TEST(NuvString, SplitQuoteRules) {
    struct Case {
        const char* text;
        char sep;
        std::vector<std::string> expected;
    };
    // Unquoted fields are trimmed. A quote protects separators only when it directly follows a
    // separator, and the enclosing quotes are then dropped. A trailing separator adds no field, so
    // "a,b," would split into two although CountFields reports three. A lone separator still gives
    // one empty field.
    const Case cases[] = {
        {"a, b ,,c,", ',', {"a", "b", "", "c"}},
        {"x,'p,q',y", ',', {"x", "p,q", "y"}},
        {"'p,q'", ',', {"'p", "q'"}},          // quote at the very start is ordinary
        {"a, 'p,q'", ',', {"a", "'p", "q'"}},  // quote after blank is ordinary
        {"a,\"say \\\"hi\\\", ok\",b", ',', {"a", "say \\\"hi\\\", ok", "b"}},  // escaped quote stays
        {"a,''", ',', {"a", ""}},  // closing quote last, empty field
        {"a;b", ';', {"a", "b"}},
        {"", ',', {}},
        {",", ',', {""}},
    };
    for (const Case& c : cases) {
        NuvVector<NuvString> out;
        // The list is cleared first; a leftover entry would make every comparison fail.
        out.push_back("stale");
        NuvString::Split(out, c.text, c.sep);
        EXPECT_EQ(ToStd(out), c.expected) << c.text;
    }
}

TEST(NuvString, JoinTrimEscapeReplace) {
    NuvVector<NuvString> items;
    NuvString out("stale");
    NuvString::Join(items, out, ", ");
    // Joining nothing still overwrites the target with the empty text.
    EXPECT_EQ(out, "");
    items.push_back("a");
    NuvString::Join(items, out, ", ");
    EXPECT_EQ(out, "a");
    items.push_back("b");
    items.push_back("c");
    NuvString::Join(items, out, ", ");
    EXPECT_EQ(out, "a, b, c");

    EXPECT_EQ(NuvString::TrimLeft(" \t x y \n"), "x y \n");
    EXPECT_EQ(NuvString::TrimRight(" \t x y \n"), " \t x y");
    EXPECT_EQ(NuvString::Trim(" \t x y \n"), "x y");
    EXPECT_EQ(NuvString::Trim(" \t\n "), "");
    NuvString t("  in place  ");
    NuvString::TrimInPlace(t);
    EXPECT_EQ(t, "in place");

    NuvString::EscapeQuotes(out, "say \"hi\"");
    EXPECT_EQ(out, "say \\\"hi\\\"");
    // Markup: the five entities, an entity already there escaped again, other bytes kept.
    EXPECT_EQ(NuvEscapeMarkup("<a href=\"x?a=1&b=2\">it's</a>"),
              "&lt;a href=&quot;x?a=1&amp;b=2&quot;&gt;it&apos;s&lt;/a&gt;");
    // Escaping is not idempotent, so it must be applied exactly once. Bytes above ASCII pass
    // through unchanged.
    EXPECT_EQ(NuvEscapeMarkup("&amp; caf\xC3\xA9"), "&amp;amp; caf\xC3\xA9");
    // The length of the view decides the extent, so the zero byte is kept; the expected value
    // needs an explicit length too.
    EXPECT_EQ(NuvEscapeMarkup(std::string_view("a\0b", 3)), std::string("a\0b", 3));

    struct ReplaceCase {
        const char* text;
        const char* search;
        const char* with;
        const char* expected;
    };
    // After a match the search resumes behind it: in "aaa" the first "aa" becomes "b" and the
    // single "a" left over stays. CountFields, by contrast, counts overlapping matches.
    const ReplaceCase replaces[] = {
        {"a.b.c", ".", "::", "a::b::c"}, {"aaa", "aa", "b", "ba"},  // no overlap
        {"abc", "x", "y", "abc"},        {"abc", "", "y", "abc"},   // empty search gives the copy
        {"abab", "ab", "", ""},
    };
    for (const ReplaceCase& c : replaces) {
        NuvString::Replace(out, c.text, c.search, c.with);
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(NuvString, CaseAndAffixes) {
    // Only ASCII letters change case; the two bytes of an accented letter are left as they are.
    EXPECT_EQ(NuvString::ToLower("AbC-\xC3\x89"), "abc-\xC3\x89");
    EXPECT_EQ(NuvString::ToUpper("AbC-\xC3\xA9"), "ABC-\xC3\xA9");
    // Text in square brackets, text between tildes and the letter after a backslash keep their
    // case.
    EXPECT_EQ(NuvString::ToUpperKeepMarkup("go [ID_ok] ~x~ \\y z"), "GO [ID_ok] ~x~ \\y Z");
    // A tilde that is never closed protects the rest of the text, so the "d" stays small.
    EXPECT_EQ(NuvString::ToUpperKeepMarkup("a[b]c~d"), "A[b]C~d");

    EXPECT_TRUE(NuvString::StartsWith("Prefix", "Pre"));
    // For StartsWith 1 means exact case and 0 ignores it. EndsWith below uses 2 to ignore case, so
    // the mode numbers cannot be carried over from one to the other.
    EXPECT_FALSE(NuvString::StartsWith("Prefix", "pre", 1));
    EXPECT_TRUE(NuvString::StartsWith("Prefix", "pRE", 0));
    EXPECT_FALSE(NuvString::StartsWith("Pr", "Pre", 0));
    EXPECT_TRUE(NuvString::EndsWith("file.XML", ".xml", 2));
    EXPECT_FALSE(NuvString::EndsWith("file.XML", ".xml", 1));
    EXPECT_TRUE(NuvString::EndsWith("x", ""));

    bool mark = true;
    NuvString name("name*");
    NuvString::StripRequiredMark(name, mark);
    EXPECT_TRUE(mark);
    EXPECT_EQ(name, "name");
    // The flag is written in both directions: with no star left, the call resets it to false.
    NuvString::StripRequiredMark(name, mark);
    EXPECT_FALSE(mark);
    NuvString none;
    // Set to true again so that the false below can only come from the call on the empty name.
    mark = true;
    NuvString::StripRequiredMark(none, mark);
    EXPECT_FALSE(mark);
}

TEST(NuvString, NumberAndBoolParsing) {
    struct IntCase {
        const char* text;
        bool isInt;
        bool isFloat;
    };
    // These checks look at form only. The empty text passes both, a minus sign is accepted only in
    // front, and exponents, blanks and a second point are refused.
    const IntCase forms[] = {
        {"", true, true},     {"12", true, true},    {"-7", true, true},
        {"1-", false, false}, {"-1.5", false, true}, {"1.2.3", false, false},
        {".5", false, true},  {"1e5", false, false}, {" 1", false, false},
    };
    for (const IntCase& c : forms) {
        EXPECT_EQ(NuvString::IsInt(c.text), c.isInt) << c.text;
        EXPECT_EQ(NuvString::IsFloat(c.text), c.isFloat) << c.text;
    }

    int i = 0;
    EXPECT_TRUE(NuvString::ToInt("-42", i));
    EXPECT_EQ(i, -42);
    // Failure does not protect the output here, so a caller must test the result before using the
    // value.
    EXPECT_FALSE(NuvString::ToInt("12abc", i));
    EXPECT_EQ(i, 12);  // the C library's value is still stored
    int64_t big = 0;
    // The value does not fit in 32 bits, so a conversion through int would fail this check.
    EXPECT_TRUE(NuvString::ToInt64("9000000000", big));
    EXPECT_EQ(big, 9000000000LL);
    float f = 0;
    EXPECT_TRUE(NuvString::ToFloat("-1.5", f));
    EXPECT_FLOAT_EQ(f, -1.5f);

    struct BoolCase {
        const char* text;
        bool ok;
        unsigned char value;
    };
    const BoolCase bools[] = {
        {"YES", true, 1},    {"true", true, 1}, {"On", true, 1},    {"1", true, 1},
        {"false", true, 0},  {"NO", true, 0},   {"off", true, 0},   {"0", true, 0},
        {"maybe", false, 7}, {"", false, 7},    {"yes ", false, 7},
    };
    for (const BoolCase& c : bools) {
        // The value 7 is neither true nor false; it has to survive for texts that are not
        // recognised. Case is ignored but blanks are not trimmed, which is why "yes " fails.
        unsigned char out = 7;
        EXPECT_EQ(NuvString::ToBool(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
        // IsTrue cannot tell a false word from an unknown one: both give false.
        EXPECT_EQ(NuvString::IsTrue(c.text), c.ok && c.value == 1) << c.text;
    }
}

TEST(NuvString, NumberToTextAndUrlEncoding) {
    EXPECT_EQ(NuvString::FromInt(-12), "-12");
    EXPECT_EQ(NuvString::FromLong(1234567L), "1234567");
    EXPECT_EQ(NuvString::FromInt64(-9000000000LL), "-9000000000");
    EXPECT_EQ(NuvString::FromFloat(1.5f), "1.500000");

    NuvString s("old");
    // The result is the encoded length: "a" and "b" take 1 each, the blank and the slash 3 each,
    // together 8.
    EXPECT_EQ(NuvString::UrlEncode(s, "a b/", 4), 8);
    EXPECT_EQ(s, "a%20b%2F");
    const unsigned char raw[] = {0x00, 0xFF, 'Z', '9', '-', '_', '.', '~'};
    NuvString::UrlEncode(s, raw, sizeof(raw));
    // Only letters and digits stay as they are. Even "-", "_", "." and "~" are encoded, with
    // capital hex digits, and the length argument lets the zero byte through.
    EXPECT_EQ(s, "%00%FFZ9%2D%5F%2E%7E");
}

namespace {
// VFormatInto takes a va_list, so this wrapper turns plain arguments into one; va_start and va_end
// have to pair up within the same function.
int FormatInto(NuvString& s, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = NuvString::VFormatInto(s, size, format, args);
    va_end(args);
    return r;
}
}  // namespace

TEST(NuvString, FormattingRetriesAtTheNeededSize) {
    const std::string long300(300, 'x');
    NuvString s("keep");
    // A first attempt at 256 bytes reports the size needed and keeps the text.
    EXPECT_EQ(FormatInto(s, 256, "%s", long300.c_str()), 301);
    EXPECT_EQ(s, "keep");
    // 301 is the 300 characters plus the terminator. A result above the offered size is the size
    // to retry with; on success the result is the length without the terminator.
    EXPECT_EQ(FormatInto(s, 301, "%s", long300.c_str()), 300);
    EXPECT_EQ(s.length(), 300u);

    NuvString f;
    // Format repeats the attempt by itself when the text is long, and returns the length: 300 + 2.
    EXPECT_EQ(NuvString::Format(f, "%s-%d", long300.c_str(), 7), 302);
    EXPECT_EQ(std::string(f.c_str()), long300 + "-7");
    NuvString::FormatSized(f, 1000, "%d/%s", 5, "x");
    EXPECT_EQ(f, "5/x");
    // The first argument is only a starting size; the text of 300 + 1 + 300 characters is not cut
    // to 10.
    NuvString made(10, "%s|%s", long300.c_str(), long300.c_str());
    EXPECT_EQ(made.length(), 601u);

    // An encoding error (a wide character outside the "C" locale) keeps the old text.
    NuvString kept("kept");
    NuvString::Format(kept, "%ls", L"\u00e9");
    EXPECT_EQ(kept, "kept");
}

TEST(NuvString, CTextHelpers) {
    // A length of -1 means up to the terminator. The caller owns the copy and must give it back
    // through NuvMemFree.
    char* dup = NuvStringDuplicate("pooled", -1);
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "pooled");
    NuvMemFree(dup);
    EXPECT_EQ(NuvStringDuplicate(nullptr), nullptr);

    struct CopyCase {
        int size;
        const char* src;
        int srcLen;
        const char* expected;
    };
    // The size includes the terminator, so 4 leaves room for three characters and 1 for none. A
    // source length of 2 limits the copy further, and a null source gives the empty text.
    const CopyCase copies[] = {
        {8, "abcdef", -1, "abcdef"}, {4, "abcdef", -1, "abc"}, {8, "abcdef", 2, "ab"},
        {1, "abc", -1, ""},          {8, nullptr, -1, ""},     {8, "ab\0cd", 5, "ab"},
    };
    for (const CopyCase& c : copies) {
        char buffer[8];
        // Filling the buffer with a visible character makes a missing terminator show up in the
        // comparison.
        std::memset(buffer, '#', sizeof(buffer));
        NuvStrNCopy(buffer, c.size, c.src, c.srcLen);
        EXPECT_STREQ(buffer, c.expected);
    }

    EXPECT_EQ(NuvHashString(""), 0u);
    // Each byte is added to 16 times the hash so far: 97 * 16 + 98 = 1650, then 1650 * 16 + 99 =
    // 26499.
    EXPECT_EQ(NuvHashString("abc"), 26499u);
    // Bytes are read as signed. -23 is 0xFFFFFFE9; the top four bits, shifted down by 24, are
    // 0xF0, and XOR with them turns E9 into 19.
    EXPECT_EQ(NuvHashString("\xE9"), 0xFFFFFF19u);  // starts from -23, not 233
    EXPECT_EQ(NuvHashString("\xE9"
                            "abc"),
              0xFFF10873u);
    // Unlike the classic ELF hash, the top four bits are not cleared after being folded in, so
    // results can use all 32 bits.
    EXPECT_EQ(NuvHashString("abcdefghijklmnop"), 0x7BB9A310u);  // top bits are kept
}

TEST(NuvUTF8, DecodeAndLegality) {
    struct DecodeCase {
        const char* bytes;
        int length;
        int position;
        uint32_t codePoint;
        int next;
    };
    // On any malformed sequence the code point is 0 and the next position is the end of the text,
    // so a decoding loop stops there and does not resynchronise. A valid example: E2 82 AC gives
    // 0x2000 + 0x80 + 0x2C = 0x20AC, and next moves on by 3.
    const DecodeCase cases[] = {
        {"A\xC3\xA9", 3, 0, 'A', 1},
        {"A\xC3\xA9", 3, 1, 0xE9, 3},
        {"\x80zz", 3, 0, 0, 3},  // stray continuation byte ends the text
        {"\xE2\x82\xAC!", 4, 0, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 4, 0, 0x1F600, 4},
        {"\xE2\x82", 2, 0, 0, 2},               // cut off
        {"\xC0\x80", 2, 0, 0, 2},               // overlong
        {"\xED\xA0\x80", 3, 0, 0, 3},           // surrogate
        {"\xF4\x90\x80\x80", 4, 0, 0, 4},       // above U+10FFFF
        {"\xF8\x88\x80\x80\x80z", 6, 0, 0, 6},  // five-byte form
        {"ab", 2, 2, 0, 2},                     // at the end
    };
    for (const DecodeCase& c : cases) {
        // A value no case expects, so the call must have written the position itself.
        int next = -5;
        EXPECT_EQ(NuvUTF8DecodeAt(c.bytes, c.length, c.position, next), c.codePoint) << c.bytes;
        EXPECT_EQ(next, c.next) << c.bytes;
    }

    const unsigned char good4[] = {0xF0, 0x90, 0x80, 0x80};
    const unsigned char mismatched[] = {'a', 0x80};
    // F0 90 80 80 is U+10000, the smallest value allowed in four bytes.
    EXPECT_TRUE(NuvUTF8IsLegal(good4, 4));
    // The length must agree with the first byte: "a" is complete on its own, so a sequence of two
    // is refused.
    EXPECT_FALSE(NuvUTF8IsLegal(mismatched, 2));

    NuvString lower;
    // Case changes are limited to ASCII here as well; the accented letters keep their bytes.
    NuvUTF8ToLower(lower, "\xC3\x89T\xC3\xA9");
    EXPECT_EQ(lower, "\xC3\x89t\xC3\xA9");
    NuvString upper;
    NuvUTF8ToUpper(upper, "\xC3\xA9t");
    EXPECT_EQ(upper, "\xC3\xA9T");
}
