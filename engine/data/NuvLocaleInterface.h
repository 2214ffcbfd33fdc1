#pragma once
#include <cstdint>

#include "NuvString.h"

// How one kind of value (amounts or plain numbers) is written.
struct NuvLocaleNumberFormat {
    NuvString decimalSeparator;
    NuvString groupSeparator;
    NuvString symbol;           // currency: the symbol; number: the positive sign "+"
    NuvString positivePattern;  // currency: '$' symbol, 'n' number; number: the negative sign "-"
    NuvString negativePattern;  // '-' the negative sign, 'n' the number
    int32_t decimals = 0;
    int32_t groupSize = 0;
    int32_t minimumIntegerDigits = 0;

    NuvLocaleNumberFormat() = default;
    NuvLocaleNumberFormat(const char* decimal, const char* group, const char* third, const char* fourth,
                          const char* fifth, int32_t decimals, int32_t groupSize,
                          int32_t minimumIntegerDigits);

    // In the number format the fourth text is the negative sign.
    const NuvString& NegativeSign() const { return positivePattern; }
};

// The pair of formats a locale holds, currency first.
struct NuvLocaleFormats {
    NuvLocaleNumberFormat currency;
    NuvLocaleNumberFormat number;
};

// How a language writes numbers, amounts and dates, and its name. The
// language classes fill the fields in their constructors; immutable after.
class NuvLocaleInterface {
public:
    NuvLocaleInterface();
    virtual ~NuvLocaleInterface();

    const NuvString& GetOpeningQuote() const { return m_openingQuote; }
    const NuvString& GetClosingQuote() const { return m_closingQuote; }
    uint8_t GetQuoteFlag() const { return m_quoteFlag; }
    const NuvLocaleFormats& GetFormats() const { return m_formats; }
    const NuvLocaleNumberFormat& GetCurrencyFormat() const { return m_formats.currency; }
    const NuvLocaleNumberFormat& GetNumberFormat() const { return m_formats.number; }
    const NuvString& GetTimeFormat() const { return m_timeFormat; }
    const NuvString& GetShortDateFormat() const { return m_shortDateFormat; }
    const NuvString& GetLongDateFormat() const { return m_longDateFormat; }
    const NuvString& GetName() const { return m_name; }
    const NuvString& GetCode() const { return m_code; }
    const NuvString& GetLoadingText() const { return m_loadingText; }

    // Writes integer part + fraction with the number format of the pair.
    static void FormatNumber(NuvString& output, const NuvLocaleFormats& formats, int64_t integerPart,
                             float fraction);

    // Integer part grouped, then (with decimals > 0) the separator and the
    // fraction's digits. Magnitudes only: no sign is written.
    static void FormatFixed(NuvString& output, int64_t integerPart, float fraction,
                            int32_t minimumIntegerDigits, int32_t decimals, const NuvString& decimalSeparator,
                            int32_t groupSize, const NuvString& groupSeparator);

    // Prepends the digits of |value| to the output, at least minimumDigits of
    // them, with the separator between groups of groupSize digits.
    static void FormatGroupedInteger(int64_t value, NuvString& output, int32_t minimumDigits,
                                     int32_t groupSize, const NuvString& groupSeparator);

protected:
    NuvString m_openingQuote;
    NuvString m_closingQuote;
    uint8_t m_quoteFlag = 0;
    NuvLocaleFormats m_formats;
    NuvString m_timeFormat;
    NuvString m_shortDateFormat;
    NuvString m_longDateFormat;
    NuvString m_name;
    NuvString m_code;
    NuvString m_loadingText;

    // Fills every language-specific field (used by the language classes).
    void Set(const char* code, const char* name, const char* loadingText, const char* time,
             const char* shortDate, const char* longDate, const NuvLocaleNumberFormat& number,
             const NuvLocaleNumberFormat& currency);
};

#define NUV_DECLARE_LOCALE(ClassName)             \
    class ClassName : public NuvLocaleInterface { \
    public:                                       \
        ClassName();                              \
    };

NUV_DECLARE_LOCALE(NuvLocaleDutch)
NUV_DECLARE_LOCALE(NuvLocaleEnglishUK)
NUV_DECLARE_LOCALE(NuvLocaleEnglishUS)
NUV_DECLARE_LOCALE(NuvLocaleFrench)
NUV_DECLARE_LOCALE(NuvLocaleFrenchCanadian)
NUV_DECLARE_LOCALE(NuvLocaleGerman)
NUV_DECLARE_LOCALE(NuvLocaleItalian)
NUV_DECLARE_LOCALE(NuvLocaleJapanese)
NUV_DECLARE_LOCALE(NuvLocalePortuguese)
NUV_DECLARE_LOCALE(NuvLocaleSpanish)
NUV_DECLARE_LOCALE(NuvLocaleSwedish)
NUV_DECLARE_LOCALE(NuvLocaleSimplifiedChinese)

#undef NUV_DECLARE_LOCALE
