/*
 * Turns an amount and a currency code into display text. The code selects a row of a fixed style
 * table, the amount is rounded and split into digits with that row's marks, and the symbol is then
 * placed before or after it. A code without a row gets a default style with the code itself in
 * front. The result is UTF-8.
 */
#include "NuvPriceFormatter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct CurrencyStyle {
    const char* code;
    const char* symbol;
    bool symbolAfter;  // "0,99 €" rather than "$0.99"
    char decimalMark;
    char groupMark;  // 0: no grouping
    int decimals;
};

const CurrencyStyle kStyles[] = {
    {"USD", "$", false, '.', ',', 2},   {"CAD", "CA$", false, '.', ',', 2}, {"AUD", "A$", false, '.', ',', 2},
    {"GBP", "£", false, '.', ',', 2},   {"EUR", "€", true, ',', '.', 2},    {"JPY", "¥", false, '.', ',', 0},
    {"SEK", "kr", true, ',', ' ', 2},   {"NOK", "kr", true, ',', ' ', 2},   {"DKK", "kr.", true, ',', '.', 2},
    {"CNY", "CN¥", false, '.', ',', 2}, {"KRW", "₩", false, '.', ',', 0},   {"INR", "₹", false, '.', ',', 2},
    {"BRL", "R$", false, ',', '.', 2},  {"MXN", "MX$", false, '.', ',', 2}, {"RUB", "₽", true, ',', ' ', 2},
};

const CurrencyStyle* FindStyle(const NuvString& code) {
    for (const CurrencyStyle& style : kStyles)
        if (code == style.code) return &style;
    return nullptr;
}

// The amount with the style's separators, no symbol.
void FormatAmount(NuvString& out, double value, char decimalMark, char groupMark, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // Rounds in the smallest unit before splitting, so a carry reaches the whole part: 1.999 with
    // two decimals gives 200 units, hence 2 and 00, not 1 and 100.
    long long units = std::llround(std::fabs(value) * scale);
    const long long whole = units / (long long)scale;
    const long long fraction = units % (long long)scale;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", whole);
    const size_t length = std::strlen(digits);
    out.clear();
    // The sign depends on the rounded amount too: -0.001 gives 0 units and prints "0.00", not
    // "-0.00".
    if (value < 0 && units != 0) out += '-';
    for (size_t i = 0; i < length; ++i) {
        // Counts the digits still to come: "1234567" gets a mark before the 2 and the 5, giving
        // "1,234,567".
        if (groupMark && i > 0 && (length - i) % 3 == 0) {
            // The no-break space takes two bytes in UTF-8 and doesn't fit the style's single char,
            // so ' ' stands for it.
            if (groupMark == ' ')
                out += "\xC2\xA0";  // no-break space
            else
                out += groupMark;
        }
        out += digits[i];
    }
    if (decimals > 0) {
        char tail[32];
        // Zero padding keeps the place value: a fraction of 5 with two decimals is "05".
        std::snprintf(tail, sizeof tail, "%0*lld", decimals > 9 ? 9 : decimals, fraction);
        out += decimalMark;
        out += tail;
    }
}

}  // namespace

namespace NuvPriceFormatter {

void Format(NuvString& out, float value, const NuvString& currencyCode) {
    NuvString amount;
    const CurrencyStyle* style = FindStyle(currencyCode);
    if (!style) {
        FormatAmount(amount, value, '.', ',', 2);
        // With no code there is nothing to put in front, so the amount stands alone.
        out = currencyCode.empty() ? amount
                                   : NuvString(64, "%s\xC2\xA0%s", currencyCode.c_str(), amount.c_str());
        return;
    }
    FormatAmount(amount, value, style->decimalMark, style->groupMark, style->decimals);
    if (style->symbolAfter)
        out = NuvString(64, "%s\xC2\xA0%s", amount.c_str(), style->symbol);
    else
        out = NuvString(64, "%s%s", style->symbol, amount.c_str());
}

const char* GetCurrentCurrencyCode() {
    return "USD";
}

}  // namespace NuvPriceFormatter
