/*
 * Turns an int into display text, through the locale's number format or, with a null locale,
 * through snprintf.
 */
#include "QirLocaliseCurrency.h"

#include <cinttypes>
#include <cstdio>

#include "NuvLocaleInterface.h"
#include "QirMenuLua.h"

NuvString QirLocaliseCurrency(int amount) {
    return QirLocaliseCurrency(amount, QirMenuLua::GetLocale());
}

NuvString QirLocaliseCurrency(int amount, const NuvLocaleInterface* locale) {
    // The magnitude is taken in 64 bits, so the most negative int is exact.
    const int64_t value = amount;
    if (!locale) {
        // The longest 64-bit value takes 20 characters with its sign, plus the terminator, so 24
        // are enough.
        char digits[24];
        std::snprintf(digits, sizeof digits, "%" PRId64, value);
        return NuvString(digits);
    }
    NuvLocaleFormats formats = locale->GetFormats();
    formats.number.decimals = 0;
    // At least one integer digit, so zero is not left blank.
    formats.number.minimumIntegerDigits = 1;
    NuvString text;
    NuvLocaleInterface::FormatNumber(text, formats, value, 0.0f);
    return text;
}
