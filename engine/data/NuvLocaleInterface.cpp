/*
 * Holds the texts and number patterns of the languages and turns numbers into text by them. The
 * language constructors, stamped out by one macro, hand their constants to Set, which replaces the
 * base defaults. FormatNumber picks the pattern by sign and has FormatFixed build the digits from
 * right to left: first the decimals, then the separator, then the grouped integer part through
 * FormatGroupedInteger, which puts its digits before whatever output already holds.
 */
#include "NuvLocaleInterface.h"

#include <cmath>
#include <cstdlib>

NuvLocaleNumberFormat::NuvLocaleNumberFormat(const char* decimal, const char* group, const char* third,
                                             const char* fourth, const char* fifth, int32_t decimalCount,
                                             int32_t groupDigits, int32_t minimumDigits)
    : decimalSeparator(decimal),
      groupSeparator(group),
      symbol(third),
      positivePattern(fourth),
      negativePattern(fifth),
      decimals(decimalCount),
      groupSize(groupDigits),
      minimumIntegerDigits(minimumDigits) {}

// The two default formats are matched by position, not by name. The first has a currency symbol
// and no minimum of integer digits, the second the signs and a minimum of one.
NuvLocaleInterface::NuvLocaleInterface()
    : m_openingQuote("\""),
      m_closingQuote("\""),
      m_quoteFlag(0),
      m_formats{NuvLocaleNumberFormat(".", ",", "$", "$n", "-$n", 2, 3, 0),
                NuvLocaleNumberFormat(".", ",", "+", "-", "-n", 2, 3, 1)},
      m_timeFormat("%I:%M %p"),
      m_shortDateFormat("%d/%m/%Y"),
      m_longDateFormat("%A, %B %d, %Y") {}

NuvLocaleInterface::~NuvLocaleInterface() = default;

// The quotes and the quote flag are not touched, so they keep the constructor's values.
void NuvLocaleInterface::Set(const char* code, const char* name, const char* loadingText, const char* time,
                             const char* shortDate, const char* longDate, const NuvLocaleNumberFormat& number,
                             const NuvLocaleNumberFormat& currency) {
    m_code = code;
    m_name = name;
    m_loadingText = loadingText;
    m_timeFormat = time;
    m_shortDateFormat = shortDate;
    m_longDateFormat = longDate;
    m_formats.number = number;
    m_formats.currency = currency;
}

void NuvLocaleInterface::FormatGroupedInteger(int64_t value, NuvString& output, int32_t minimumDigits,
                                              int32_t groupSize, const NuvString& groupSeparator) {
    // Magnitude without overflow for the most negative value.
    uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Zero with no minimum writes nothing, so output keeps just what it held: a fraction already
    // there stays as ".50".
    if (v == 0 && minimumDigits <= 0) return;
    NuvString digits;
    int32_t countdown = groupSize > 0 ? groupSize - 1 : 0;
    int32_t written = 0;
    do {
        const char digit = static_cast<char>('0' + v % 10);
        v /= 10;
        digits.insert(0, NuvString(&digit, 1).c_str());
        ++written;
        if (groupSize > 0) {
            // When grouping by 3, countdown runs 2, 1, 0 and then -1, -2, 0, because % keeps the
            // sign of a negative left side; it is zero at each third digit. 1234567 thus becomes
            // 1,234,567. The test of v keeps a separator from leading the number or splitting
            // padding zeros.
            if (v != 0 && countdown == 0) digits.insert(0, groupSeparator.c_str());
            countdown = (countdown - 1) % groupSize;
        }
    } while (v != 0 || written < minimumDigits);
    digits.append(output);
    output = digits;
}

void NuvLocaleInterface::FormatFixed(NuvString& output, int64_t integerPart, float fraction,
                                     int32_t minimumIntegerDigits, int32_t decimals,
                                     const NuvString& decimalSeparator, int32_t groupSize,
                                     const NuvString& groupSeparator) {
    output.clear();
    if (decimals > 0) {
        // More digits than a float carries would overflow the integer scale.
        const int32_t places = decimals > 9 ? 9 : decimals;
        // pow may be slightly off; rounding gives a whole power of ten, which the remainder below
        // needs.
        const float scale = std::floor(std::pow(10.0f, static_cast<float>(places)) + 0.5f);
        // NaN, infinity and values beyond int64_t would make the cast undefined, so they count as
        // zero; 9.0e18 lies just under the limit of about 9.22e18.
        const float scaled = std::isfinite(fraction) ? scale * fraction : 0.0f;
        const float limit = 9.0e18f;
        const int64_t whole = (scaled > -limit && scaled < limit) ? static_cast<int64_t>(scaled) : 0;
        // Decimals are cut, not rounded, and the remainder drops any whole part: with two decimals
        // 1.25 gives 125 % 100 = 25, and 0.0625 gives 6, padded to "06" by the minimum of two
        // digits.
        const int64_t f = std::llabs(whole % static_cast<int64_t>(scale));
        FormatGroupedInteger(f, output, decimals, 0, NuvString());
        output.insert(0, decimalSeparator.c_str());
    }
    FormatGroupedInteger(integerPart, output, minimumIntegerDigits, groupSize, groupSeparator);
}

void NuvLocaleInterface::FormatNumber(NuvString& output, const NuvLocaleFormats& formats, int64_t integerPart,
                                      float fraction) {
    const NuvLocaleNumberFormat& n = formats.number;
    // The number formats built here keep "+" and "-" in their symbol and positive pattern slots,
    // so the pattern for positive values is the literal "n".
    NuvString pattern = integerPart >= 0 ? NuvString("n") : n.negativePattern;
    NuvString m_signed;
    // The sign goes in before the digits, so a '-' used as a separator cannot be taken for it. For
    // German, -1234 and 0.5 give "1.234,50", and "-n" puts the sign before it.
    NuvString::Replace(m_signed, pattern, "-", n.NegativeSign());
    NuvString number;
    FormatFixed(number, integerPart, fraction, n.minimumIntegerDigits, n.decimals, n.decimalSeparator,
                n.groupSize, n.groupSeparator);
    NuvString::Replace(output, m_signed, "n", number);
}

// code, name, loading text, time, short date, long date,
// number {decimal, group, "+", "-", negative pattern, decimals, 3, 1},
// currency {decimal, group, symbol, positive, negative, 2, 3, 0}.
#define NUV_LOCALE(ClassName, code, name, loading, time, shortDate, longDate, nDec, nGroup, nNeg, nDecimals, \
                   cDec, cGroup, cSym, cPos, cNeg)                                                           \
    ClassName::ClassName() {                                                                                 \
        Set(code, name, loading, time, shortDate, longDate,                                                  \
            NuvLocaleNumberFormat(nDec, nGroup, "+", "-", nNeg, nDecimals, 3, 1),                            \
            NuvLocaleNumberFormat(cDec, cGroup, cSym, cPos, cNeg, 2, 3, 0));                                 \
    }

// The split literals in the French names end the escape: \xA7 followed by 'a' would be read as one
// longer hex escape. Japanese has zero decimals, so FormatFixed adds no decimal separator and 1234
// becomes "1,234".
NUV_LOCALE(NuvLocaleDutch, "nl", "Nederlands", "Bezig met Laden", "%H:%02M", "%d-%m-%Y", "%A %d %B %Y", ",",
           ".", "-n", 2, ",", ".", "\xE2\x82\xAC", "$ n", "$ -n")
NUV_LOCALE(NuvLocaleEnglishUK, "uk", "English (UK)", "Loading", "%02H:%02M", "%02d/%02m/%Y", "%02d %B %Y",
           ".", ",", "-n", 2, ".", ",", "\xC2\xA3", "$n", "-$n")
NUV_LOCALE(NuvLocaleEnglishUS, "us", "English (US)", "Loading", "%I:%02M %p", "%m/%d/%Y", "%A, %B %02d, %Y",
           ".", ",", "-n", 2, ".", ",", "$", "$n", "-$n")
NUV_LOCALE(NuvLocaleFrench, "fr",
           "Fran\xC3\xA7"
           "ais",
           "Chargement", "%02H:%02M", "%02d/%02m/%Y", "%A %d %B %Y", ",", " ", "-n", 2, ",", " ",
           "\xE2\x82\xAC", "n $", "-n $")
// The language's name is stored as valid UTF-8 (the cedilla as C3 A7).
NUV_LOCALE(NuvLocaleFrenchCanadian, "fc",
           "Fran\xC3\xA7"
           "ais",
           "Chargement", "%02H:%02M", "%Y-%02m-%02d", "%d %B %Y", ",", " ", "-n", 2, ",", " ", "$", "n $",
           "-n $")
NUV_LOCALE(NuvLocaleGerman, "de", "Deutsch", "Wird geladen", "%02H:%02M", "%02d.%02m.%Y", "%A, %d. %B %Y",
           ",", ".", "-n", 2, ",", ".", "\xE2\x82\xAC", "n $", "-n $")
NUV_LOCALE(NuvLocaleItalian, "it", "Italiano", "Caricamento in corso", "%H:%02M", "%02d/%02m/%Y",
           "%A %d %B %Y", ",", ".", "- n", 2, ",", ".", "\xE2\x82\xAC", "$ n", "-$ n")
NUV_LOCALE(NuvLocaleJapanese, "ja", "Japanese", "Loading", "%H:%02M", "%Y/%02m/%02d", "%Y %m %d", ".", ",",
           "-n", 0, ".", ",", "\xC2\xA5", "$n", "-$n")
NUV_LOCALE(NuvLocalePortuguese, "pr", "Portugu\xC3\xAAse", "Carregando", "%H:%02M", "%02d-%02m-%Y",
           "%A, %d de %B de %Y", ",", ".", "-n", 2, ",", ".", "\xE2\x82\xAC", "n $", "-n $")
NUV_LOCALE(NuvLocaleSpanish, "sp", "Espa\xC3\xB1ol", "Cargando", "%H:%02M", "%02d/%02m/%Y",
           "%A, %d de %B de %Y", ",", ".", "-n", 2, ",", ".", "\xE2\x82\xAC", "n $", "-n $")
NUV_LOCALE(NuvLocaleSwedish, "sv", "svenska", "ladda", "%H:%02M", "%02d/%02m/%Y", "%A %d %B %Y", ",", " ",
           "-n", 2, ",", ".", "kr", "n ", "n ")
NUV_LOCALE(NuvLocaleSimplifiedChinese, "zh", "SimplifiedChinese", "Loading", "%02H:%02M", "%02d/%02m/%Y",
           "%02d %B %Y", ".", ",", "-n", 2, ".", ",", "", "$n", "-$n")

#undef NUV_LOCALE
