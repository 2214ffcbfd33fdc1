// Every number the player sees: grouped by the current locale with no
// decimals, the locale's minus sign and negative pattern; plain digits when
// there is no locale.

#include <gtest/gtest.h>

#include <climits>

#include "NuvLocaleInterface.h"
#include "QirLocaliseCurrency.h"

namespace {

// A locale with a pattern and signs of its own, to show they are used.
class TestLocale : public NuvLocaleInterface {
public:
    TestLocale() {
        Set("tt", "Test", "...", "%H:%M", "%d/%m/%Y", "%d %B %Y",
            NuvLocaleNumberFormat(",", " ", "+", "~", "(n-)", 2, 3, 1),
            NuvLocaleNumberFormat(",", " ", "$", "$n", "-$n", 2, 3, 0));
    }
};

TEST(LocaliseCurrencyTest, NumbersInTheLocale) {
    const NuvLocaleEnglishUK english;
    const NuvLocaleGerman german;
    const TestLocale test;
    struct Case {
        const NuvLocaleInterface* locale;
        int amount;
        const char* text;
    };
    const Case cases[] = {
        {&english, 0, "0"},
        {&english, 999, "999"},
        {&english, 1000, "1,000"},
        {&english, 1000000, "1,000,000"},
        {&english, -1500, "-1,500"},
        {&english, INT_MAX, "2,147,483,647"},
        {&english, INT_MIN, "-2,147,483,648"},
        {&german, 1234567, "1.234.567"},
        {&test, -1500, "(1 500~)"},
        {&test, 42, "42"},
        {nullptr, 1000000, "1000000"},
        {nullptr, -1500, "-1500"},
        {nullptr, INT_MIN, "-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(QirLocaliseCurrency(c.amount, c.locale).c_str(), c.text) << c.amount;
}

}  // namespace
