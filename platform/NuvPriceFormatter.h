#pragma once
// Renders a price as currency text for a currency code, the way the device
// shows prices of its store: symbol, placement, separators and decimals per
// currency ("$0.99", "£1.49", "0,99 €", "¥120"; the blanks are no-break
// spaces). An unknown code is written before the amount with two decimals
// ("CHF 1.00").

#include "NuvString.h"

namespace NuvPriceFormatter {

void Format(NuvString& out, float value, const NuvString& currencyCode);
// The currency of the device's own locale.
const char* GetCurrentCurrencyCode();

}  // namespace NuvPriceFormatter
