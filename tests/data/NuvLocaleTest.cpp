/*
 * Checks how numbers become text and what each language supplies for it. FormatGroupedInteger
 * writes the digits of a magnitude, FormatFixed puts a fraction behind them, and FormatNumber adds
 * a language's separators and sign pattern, so the tests climb from bare digits to whole locales.
 * Later tests create locales by code through a factory, compare their data with a table and fill
 * the factory to its limit. Each test builds its own objects, so they share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "NuvLocaleFactory.h"
#include "NuvLocaleInterface.h"

namespace {

std::string Grouped(int64_t v, const char* initial, int minDigits, int groupSize, const char* sep) {
    // The seed stands for text already written, such as a fraction, which lets a number be built
    // from right to left.
    NuvString out(initial);
    NuvLocaleInterface::FormatGroupedInteger(v, out, minDigits, groupSize, NuvString(sep));
    return out.c_str();
}

// Zero has no digits of its own, so minDigits decides between "0" and "". A group size of 0 turns
// the separators off. The sign is dropped and left to the caller's pattern. INT64_MIN must still
// come out whole, although its magnitude is one above INT64_MAX and so cannot be negated within
// int64_t.
TEST(NuvLocale, FormatGroupedInteger) {
    EXPECT_EQ(Grouped(0, "", 1, 3, ","), "0");
    EXPECT_EQ(Grouped(0, "", 0, 3, ","), "");
    EXPECT_EQ(Grouped(5, "", 3, 0, ","), "005");
    EXPECT_EQ(Grouped(5, "", 5, 3, ","), "00005");  // no separators among padding zeros
    EXPECT_EQ(Grouped(123, "", 1, 3, ","), "123");
    EXPECT_EQ(Grouped(1234, "", 1, 3, ","), "1,234");
    EXPECT_EQ(Grouped(1234567, "", 1, 3, ","), "1,234,567");
    EXPECT_EQ(Grouped(123456, "", 1, 3, " "), "123 456");
    EXPECT_EQ(Grouped(123456, "", 1, 2, "."), "12.34.56");
    EXPECT_EQ(Grouped(1234567, "", 1, 0, ","), "1234567");
    EXPECT_EQ(Grouped(-42, "", 1, 3, ","), "42");
    EXPECT_EQ(Grouped(12, ".50", 1, 3, ","), "12.50");  // prepends to what is there
    EXPECT_EQ(Grouped(INT64_MIN, "", 1, 3, ","), "9,223,372,036,854,775,808");
}

// With no decimals the decimal separator goes too, and 0.05 must keep the zero after the point
// instead of becoming "0.5". A minDigits of 0 leaves nothing before the separator, as in ",50".
// Signs are dropped from both parts: -3 and -0.25 give "3.25".
TEST(NuvLocale, FormatFixed) {
    const struct {
        int64_t integer;
        float fraction;
        int minDigits, decimals;
        const char* decimalSep;
        int groupSize;
        const char* groupSep;
        const char* expected;
    } cases[] = {
        {3, 0.25f, 1, 2, ".", 3, ",", "3.25"},
        {3, 0.25f, 1, 0, ".", 3, ",", "3"},
        {0, 0.05f, 1, 2, ".", 3, ",", "0.05"},
        {0, 0.5f, 0, 2, ",", 3, ".", ",50"},
        {1234567, 0.5f, 1, 2, ",", 3, ".", "1.234.567,50"},
        {-3, -0.25f, 1, 2, ".", 3, ",", "3.25"},
        {7, 0.125f, 1, 3, ".", 3, ",", "7.125"},
    };
    for (const auto& c : cases) {
        // The old content must vanish: FormatFixed replaces its output, while FormatGroupedInteger
        // adds in front of it.
        NuvString out("junk");
        NuvLocaleInterface::FormatFixed(out, c.integer, c.fraction, c.minDigits, c.decimals,
                                        NuvString(c.decimalSep), c.groupSize, NuvString(c.groupSep));
        EXPECT_STREQ(out.c_str(), c.expected);
    }
}

std::string Number(const NuvLocaleInterface& locale, int64_t integer, float fraction, int decimals) {
    // The formats are copied so that the number of decimals can be changed while the locale,
    // passed as const, keeps its own.
    NuvLocaleFormats formats = locale.GetFormats();
    formats.number.decimals = decimals;
    NuvString out;
    NuvLocaleInterface::FormatNumber(out, formats, integer, fraction);
    return out.c_str();
}

// The sign comes from the negative pattern with the number in place of n: "-n" turns 5 into "-5",
// and the Italian "- n" turns 1.234 into "- 1.234". A negative integer takes a positive fraction
// here: -1234 with 0.75 is "-1.234,75".
TEST(NuvLocale, FormatNumberPerLanguage) {
    NuvLocaleEnglishUS us;
    NuvLocaleFrench fr;
    NuvLocaleItalian it;
    NuvLocaleSwedish sv;
    NuvLocaleGerman de;
    EXPECT_EQ(Number(us, 1234567, 0, 0), "1,234,567");
    EXPECT_EQ(Number(us, -5, 0, 0), "-5");
    EXPECT_EQ(Number(us, 12, 0.5f, 2), "12.50");
    EXPECT_EQ(Number(fr, 1234567, 0, 0), "1 234 567");
    EXPECT_EQ(Number(it, -1234, 0, 0), "- 1.234");
    EXPECT_EQ(Number(de, -1234, 0.75f, 2), "-1.234,75");
    EXPECT_EQ(Number(sv, 9876, 0, 0), "9 876");
}

TEST(NuvLocale, LanguageData) {
    NuvLocaleFactory factory(0);
    // Some names are split into two literals because a hex escape takes in every hex digit that
    // follows: without the break, the "a" of "ais" would become part of \xA7.
    const struct {
        const char* code;
        const char* name;
        const char* loading;
        const char* time;
        const char* numberGroup;
        const char* numberNegative;
        int numberDecimals;
        const char* symbol;
        const char* positive;
        const char* negative;
    } cases[] = {
        {"nl", "Nederlands", "Bezig met Laden", "%H:%02M", ".", "-n", 2, "\xE2\x82\xAC", "$ n", "$ -n"},
        {"uk", "English (UK)", "Loading", "%02H:%02M", ",", "-n", 2, "\xC2\xA3", "$n", "-$n"},
        {"us", "English (US)", "Loading", "%I:%02M %p", ",", "-n", 2, "$", "$n", "-$n"},
        {"fr",
         "Fran\xC3\xA7"
         "ais",
         "Chargement", "%02H:%02M", " ", "-n", 2, "\xE2\x82\xAC", "n $", "-n $"},
        {"fc",
         "Fran\xC3\xA7"
         "ais",
         "Chargement", "%02H:%02M", " ", "-n", 2, "$", "n $", "-n $"},
        {"de", "Deutsch", "Wird geladen", "%02H:%02M", ".", "-n", 2, "\xE2\x82\xAC", "n $", "-n $"},
        {"it", "Italiano", "Caricamento in corso", "%H:%02M", ".", "- n", 2, "\xE2\x82\xAC", "$ n", "-$ n"},
        {"ja", "Japanese", "Loading", "%H:%02M", ",", "-n", 0, "\xC2\xA5", "$n", "-$n"},
        {"pr", "Portugu\xC3\xAAse", "Carregando", "%H:%02M", ".", "-n", 2, "\xE2\x82\xAC", "n $", "-n $"},
        {"sp", "Espa\xC3\xB1ol", "Cargando", "%H:%02M", ".", "-n", 2, "\xE2\x82\xAC", "n $", "-n $"},
        {"sv", "svenska", "ladda", "%H:%02M", " ", "-n", 2, "kr", "n ", "n "},
        {"zh", "SimplifiedChinese", "Loading", "%02H:%02M", ",", "-n", 2, "", "$n", "-$n"},
    };
    for (const auto& c : cases) {
        // Create hands over a new object, so the caller owns it. The check that follows stops the
        // test before a null result is used.
        std::unique_ptr<NuvLocaleInterface> l(factory.Create(0, c.code));
        ASSERT_TRUE(l) << c.code;
        EXPECT_STREQ(l->GetCode().c_str(), c.code);
        EXPECT_STREQ(l->GetName().c_str(), c.name) << c.code;
        EXPECT_STREQ(l->GetLoadingText().c_str(), c.loading) << c.code;
        EXPECT_STREQ(l->GetTimeFormat().c_str(), c.time) << c.code;
        const NuvLocaleNumberFormat& n = l->GetNumberFormat();
        EXPECT_STREQ(n.groupSeparator.c_str(), c.numberGroup) << c.code;
        EXPECT_STREQ(n.negativePattern.c_str(), c.numberNegative) << c.code;
        EXPECT_EQ(n.decimals, c.numberDecimals) << c.code;
        // From here on, values without a column in the table must be the same for each language
        // listed.
        EXPECT_STREQ(n.symbol.c_str(), "+");
        EXPECT_STREQ(n.NegativeSign().c_str(), "-");
        EXPECT_EQ(n.groupSize, 3);
        EXPECT_EQ(n.minimumIntegerDigits, 1);
        const NuvLocaleNumberFormat& cur = l->GetCurrencyFormat();
        EXPECT_STREQ(cur.symbol.c_str(), c.symbol) << c.code;
        EXPECT_STREQ(cur.positivePattern.c_str(), c.positive) << c.code;
        EXPECT_STREQ(cur.negativePattern.c_str(), c.negative) << c.code;
        EXPECT_EQ(cur.decimals, 2);
        EXPECT_EQ(cur.groupSize, 3);
        // Amounts of money need no digit before the separator, whereas plain numbers have at least
        // one.
        EXPECT_EQ(cur.minimumIntegerDigits, 0);
        EXPECT_STREQ(l->GetOpeningQuote().c_str(), "\"");
        EXPECT_STREQ(l->GetClosingQuote().c_str(), "\"");
        EXPECT_EQ(l->GetQuoteFlag(), 0);
    }
    // A parameter string the locale does not know must not keep it from being created.
    std::unique_ptr<NuvLocaleInterface> us(factory.Create(0, "us", "ignored=1|"));
    ASSERT_TRUE(us);
    EXPECT_STREQ(us->GetShortDateFormat().c_str(), "%m/%d/%Y");
    EXPECT_STREQ(us->GetLongDateFormat().c_str(), "%A, %B %02d, %Y");
    std::unique_ptr<NuvLocaleInterface> sv(factory.Create(0, "sv"));
    EXPECT_STREQ(sv->GetCurrencyFormat().decimalSeparator.c_str(), ",");
    EXPECT_STREQ(sv->GetCurrencyFormat().groupSeparator.c_str(), ".");
    // An unknown code gives null, and the lookup is case-sensitive: "us" exists but "US" does not.
    EXPECT_EQ(factory.Create(0, "xx"), nullptr);
    EXPECT_EQ(factory.Create(0, "US"), nullptr);
}

TEST(NuvLocale, FactoryHoldsAtMost49Codes) {
    NuvLocaleFactory factory(0);
    EXPECT_EQ(factory.GetCount(), 12);
    // Twelve codes are built in, so this adds c12 to c48, 37 more, and reaches 49.
    for (int i = factory.GetCount(); i < 49; ++i) {
        const std::string code = "c" + std::to_string(i);
        EXPECT_TRUE(factory.AddInstancer(code.c_str(), new NuvLocaleInstancer<NuvLocaleGerman>())) << i;
    }
    auto* refused = new NuvLocaleInstancer<NuvLocaleGerman>();
    // The factory takes over an instancer only when it returns true. After a refusal the caller
    // still has to delete it.
    EXPECT_FALSE(factory.AddInstancer("c49", refused));
    delete refused;  // not taken
    std::unique_ptr<NuvLocaleInterface> last(factory.Create(0, "c48"));
    ASSERT_TRUE(last);
    // The locale reports the code of its own class, not the code it was registered under.
    EXPECT_STREQ(last->GetCode().c_str(), "de");
    EXPECT_EQ(factory.Create(0, "c49"), nullptr);
    std::unique_ptr<NuvLocaleInterface> first(factory.Create(0, "nl"));
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->GetName().c_str(), "Nederlands");
}

// The base class can be used by itself and carries working formats, but it has no name or code.
TEST(NuvLocale, BaseDefaults) {
    NuvLocaleInterface base;
    EXPECT_STREQ(base.GetTimeFormat().c_str(), "%I:%M %p");
    EXPECT_STREQ(base.GetCurrencyFormat().negativePattern.c_str(), "-$n");
    EXPECT_EQ(base.GetCurrencyFormat().minimumIntegerDigits, 0);
    EXPECT_EQ(base.GetNumberFormat().minimumIntegerDigits, 1);
    EXPECT_TRUE(base.GetName().empty());
    EXPECT_TRUE(base.GetCode().empty());
}

}  // namespace
