#pragma once
// The currency and store functions of the "GA" group: the coins and the
// premium currency, their status bars and popups, store purchases (coin
// packs, the fourth wish, the coin doubler), the upsell counters, and the
// rank-up popup's buy and equip buttons. The ones other code calls are
// declared in GameScriptFunctions.h.
//
//     RegisterCurrencyScriptFunctions();   // by RegisterGameScriptFunctions
//     -- Lua: GALocaliseCurrency(1500) --> "1,500"  GARaiseBuyCurrencyPopup()

void RegisterCurrencyScriptFunctions();
