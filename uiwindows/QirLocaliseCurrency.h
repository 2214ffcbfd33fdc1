#pragma once
// The one formatter of whole numbers shown to the player (coins, scores,
// costs, ranks): the current locale's number format with no decimals, its
// group separator, minus sign and negative pattern. Without a current locale
// the number is written as plain digits.
//
//     QirLocaliseCurrency(1000000);   // "1,000,000" in English
//     QirLocaliseCurrency(-1500);     // "-1,500"

#include "NuvString.h"

class NuvLocaleInterface;

NuvString QirLocaliseCurrency(int amount);
// The same with a given locale (null: plain digits).
NuvString QirLocaliseCurrency(int amount, const NuvLocaleInterface* locale);
